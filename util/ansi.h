// The "ANSI code page" of the program, fixed to Windows-1251.
#pragma once

#include <string>
#include <string_view>

namespace unicore {

// One Windows-1251 byte to its UTF-16 character.  0x98, unassigned in the code
// page, maps to U+0098 as the system conversion does, so every byte round-trips.
char16_t ansi_char_to_wide(unsigned char c);

// A UTF-16 character to Windows-1251; characters without a code become '?'.
unsigned char wide_char_to_ansi(char16_t c);

// Both conversions end at the first NUL character, as the system conversions of
// zero-terminated texts do.  wide_to_ansi writes '?', the code page's default
// character, for characters the code page lacks.
std::u16string ansi_to_wide(std::string_view text);
std::string wide_to_ansi(std::u16string_view text);

}  // namespace unicore
