/*
 * Trims the Cyrillic suffix from a face name, then looks the lowered name up in a fixed table; a
 * name without an entry is returned trimmed but in its own case.
 */
#include "platform/gdi/font_substitute.h"

#include <algorithm>
#include <cctype>

namespace gdi {

std::string substitute_face(const std::string& face) {
    std::string f = face;
    // The suffix must match in case and have something before it: "Arial Cyr" (9 bytes) is cut to
    // 5, "Arial".
    if (f.size() > 4 && f.compare(f.size() - 4, 4, " Cyr") == 0) f.resize(f.size() - 4);
    std::string key = f;
    // Taking unsigned char keeps UTF-8 bytes above 127 from reaching tolower as negative values,
    // which is undefined.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    struct entry {
        const char* windows;
        const char* here;
    };
    static const entry table[] = {
        {"arial", "Liberation Sans"},
        {"helvetica", "Liberation Sans"},
        {"microsoft sans serif", "Liberation Sans"},
        {"times new roman", "Liberation Serif"},
        {"times", "Liberation Serif"},
        {"courier new", "Liberation Mono"},
        {"courier", "Liberation Mono"},
        {"tahoma", "DejaVu Sans"},
        {"ms sans serif", "DejaVu Sans"},
        {"ms shell dlg", "DejaVu Sans"},
        {"ms shell dlg 2", "DejaVu Sans"},
        {"verdana", "DejaVu Sans"},
        {"segoe ui", "DejaVu Sans"},
        {"system", "DejaVu Sans"},
        {"", "DejaVu Sans"},
    };
    // Whole names are compared, so "Arial Black" doesn't match "arial".
    for (const entry& e : table)
        if (key == e.windows) return e.here;
    return f;
}

}  // namespace gdi
