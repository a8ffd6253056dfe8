/*
 * Looks up compiled-in resources by walking the generated table; the first match wins, and the
 * result points into the table's own bytes.
 */
#include "resources/builtin_resources.h"

namespace norv_resources {

namespace {

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Only ASCII letters are folded, so the result does not depend on the locale.
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

resource find(std::string_view type, uint32_t id) {
    size_t n = 0;
    const entry* t = table(&n);
    // Named entries are skipped because they carry id 0, which a search for number 0 would
    // otherwise match.
    for (size_t i = 0; i < n; ++i)
        if (!t[i].name && t[i].id == id && type == t[i].type) return resource{t[i].data, t[i].size};
    return {};
}

resource find(std::string_view type, std::string_view name) {
    size_t n = 0;
    const entry* t = table(&n);
    // The null test comes first, since a numbered entry has no name to compare. The type must
    // match in case too.
    for (size_t i = 0; i < n; ++i)
        if (t[i].name && type == t[i].type && same_name(name, t[i].name))
            return resource{t[i].data, t[i].size};
    return {};
}

}  // namespace norv_resources
