/*
 * Splits the searched text once, at construction, into a digit run and an optional pattern, so
 * that each stored number is only tested against the two.
 */
#include "data/phone_filter.h"

#include "util/phone_format.h"
#include "util/text.h"

namespace NorvData {

phone_matcher::phone_matcher(std::u16string_view text) {
    for (char16_t c : text) {
        if (is_phone_digit(c))
            digits_ += c;
        else
            use_pattern_ = true;
    }
    // "12-34" gives the digits 1234 and the pattern "12-34", and both must match; plain "1234"
    // sets no pattern, and an empty text matches everything.
    if (use_pattern_) pattern_ = std::u16string(text);
}

namespace {

// True when the digits of stored, skipping other characters, contain run.
bool digits_contain(std::u16string_view stored, std::u16string_view run) {
    std::u16string d;
    d.reserve(stored.size());
    for (char16_t c : stored)
        if (is_phone_digit(c)) d += c;
    return d.find(run) != std::u16string::npos;
}

}  // namespace

bool phone_matcher::matches(std::u16string_view stored) const {
    if (!digits_.empty() && !digits_contain(stored, digits_)) return false;
    if (use_pattern_) {
        std::u16string shown = unicore::phone_digits_text(stored);
        if (unicore::text_find(shown, pattern_) < 0) return false;
    }
    return true;
}

}  // namespace NorvData
