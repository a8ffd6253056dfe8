// The test behind the phone criterion of the organisation search.
//
// From the searched text: its digits (in order) and, when the text holds
// anything besides digits, the whole text as a pattern.  A stored number
// matches when
//   (a) the digits are empty, or the stored number's digits, read in order
//       and skipping every other character, contain them as one run; and
//   (b) there is no pattern, or the number's display form (the phone
//       formatter) contains the pattern ignoring case.
#pragma once

#include <string>
#include <string_view>

namespace NorvData {

class phone_matcher {
public:
    explicit phone_matcher(std::u16string_view text);

    bool matches(std::u16string_view stored) const;

    const std::u16string& digits() const { return digits_; }
    bool uses_pattern() const { return use_pattern_; }

private:
    std::u16string digits_;
    std::u16string pattern_;
    bool use_pattern_ = false;
};

// Digits as the C library classes them in the "C" locale.
inline bool is_phone_digit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

}  // namespace NorvData
