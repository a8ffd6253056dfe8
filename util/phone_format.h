// Phone numbers written through a digit mask, from the right: the digits
// 1234567 read 123-45-67, 12345 read 1-23-45, 12 stays 12.
#pragma once

#include <string>
#include <string_view>

namespace unicore {

// In the mask '0' is a digit slot and every other character is copied.  A
// blank among the digits is written as space_replacement.  Mask characters
// before the last slot used are not written; digits left over when the mask
// runs out are put in front unchanged.
std::u16string format_phone_digits(std::u16string_view mask, std::u16string_view digits,
                                   std::u16string_view space_replacement);

// Mask "-00-00", blank " ".
std::u16string phone_digits_text(std::u16string_view digits);
// Mask "&minus;00&minus;00", blank "&nbsp;".
std::u16string phone_digits_html(std::u16string_view digits);

}  // namespace unicore
