// Conversion between UTF-16 and UTF-8.  Both directions return an empty
// string when the input is not valid.
#pragma once

#include <string>
#include <string_view>

namespace unicore {

std::string to_utf8(std::u16string_view text);
std::u16string from_utf8(std::string_view text);

}  // namespace unicore
