// The font families installed here, as the font dialogs offer them (what
// EnumFontFamiliesEx lists of the screen's fonts): every family fontconfig
// has a scalable font of, each once, in alphabetical order without regard to
// case.  Families whose names begin with a dot (hidden ones) are left out.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace gdi {

// At most max_count names (a machine with an unusual number of fonts gives
// the first ones), UTF-8.  Empty when fontconfig has no configuration.
std::vector<std::string> installed_font_families(std::size_t max_count = 4096);

}  // namespace gdi
