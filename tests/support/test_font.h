// The font that pixel and layout tests draw with: DejaVu Sans of the Debian
// package fonts-dejavu-core (scripts/setup installs it).  Tests that measure
// text ask for this face and check first that fontconfig gives them exactly
// that file, so that widths and glyphs are the same on every machine; a
// missing or substituted font fails the test with the file it got instead.
// Link the test with fontconfig (pkg-config fontconfig).
#pragma once

#include <fontconfig/fontconfig.h>

#include <string>

namespace norv_test {

inline constexpr const char16_t* kTestFontFace = u"DejaVu Sans";
inline constexpr const char* kTestFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The file fontconfig resolves a family to (regular weight), empty when none.
inline std::string resolved_font_file(const char* family) {
    std::string out;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    if (!pattern) return out;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
        out = reinterpret_cast<const char*>(file);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return out;
}

// True when the test face is the pinned file.
inline bool test_font_is_pinned(std::string* got = nullptr) {
    std::string file = resolved_font_file("DejaVu Sans");
    if (got) *got = file;
    return file == kTestFontFile;
}

}  // namespace norv_test
