// Conversion between UTF-16 and UTF-8.  Both directions return an empty
// string when the input is not valid.
#pragma once

#include <string>
#include <string_view>

namespace unicore {

std::string to_utf8(std::u16string_view text);
std::u16string from_utf8(std::string_view text);

// The UTF-16 text of bytes that start with a UTF-16 byte-order mark (FF FE
// little-endian, FE FF big-endian), the mark left out and an odd last byte
// dropped; false (out untouched) when they start with neither.
bool from_utf16_with_mark(std::string_view bytes, std::u16string& out);

}  // namespace unicore
