// The "ANSI code page" of the program, fixed to Windows-1251.
#pragma once

#include <string>
#include <string_view>

namespace unicore {

// One Windows-1251 byte to its UTF-16 character (0x98, unassigned, maps to U+FFFD).
char16_t ansi_char_to_wide(unsigned char c);

// A UTF-16 character to Windows-1251; characters without a code become '?'.
unsigned char wide_char_to_ansi(char16_t c);

std::u16string ansi_to_wide(std::string_view text);
std::string wide_to_ansi(std::u16string_view text);

}  // namespace unicore
