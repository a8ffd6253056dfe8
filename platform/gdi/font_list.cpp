/*
 * Asks fontconfig for the family and scalability of its fonts and gathers the acceptable names in
 * an ordered set, which both sorts them and drops repeats such as the several styles of one
 * family. The cap is applied last, on the sorted names.
 */
#include "platform/gdi/font_list.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <set>

namespace gdi {

namespace {

// Changes A to Z only; the bytes of multi-byte UTF-8 characters are all above 127 and pass through
// intact.
std::string lower_ascii(const std::string& s) {
    std::string l = s;
    for (char& c : l)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return l;
}

// Equal lowered names fall back to exact bytes, so "Arial" sorts before "arial" and the set keeps
// both.
bool less_ignoring_case(const std::string& a, const std::string& b) {
    const std::string la = lower_ascii(a), lb = lower_ascii(b);
    return la != lb ? la < lb : a < b;
}

}  // namespace

std::vector<std::string> installed_font_families(std::size_t max_count) {
    std::set<std::string, decltype(&less_ignoring_case)> names(&less_ignoring_case);
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SCALABLE, nullptr);
    FcFontSet* fonts = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcBool scalable = FcFalse;
        // A font that doesn't state its scalability is kept.
        if (FcPatternGetBool(fonts->fonts[i], FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) continue;
        FcChar8* family = nullptr;
        // The first name of a family is its own (the others are translations).
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family) continue;
        // Copied because the string belongs to the font set destroyed below.
        std::string name(reinterpret_cast<const char*>(family));
        if (name.empty() || name.front() == '.') continue;
        names.insert(std::move(name));
    }
    if (fonts) FcFontSetDestroy(fonts);
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    std::vector<std::string> out;
    for (const auto& n : names) {
        if (out.size() >= max_count) break;
        out.push_back(n);
    }
    return out;
}

}  // namespace gdi
