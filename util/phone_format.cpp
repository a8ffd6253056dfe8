#include "util/phone_format.h"

namespace unicore {

std::u16string format_phone_digits(std::u16string_view mask, std::u16string_view digits,
                                   std::u16string_view space_replacement) {
    std::u16string out;  // built back to front, reversed at the end
    std::size_t pos = mask.size();
    for (std::size_t i = digits.size(); i-- > 0;) {
        while (pos > 0 && mask[pos - 1] != u'0') {
            out.push_back(mask[pos - 1]);
            --pos;
        }
        if (pos > 0) --pos;  // the '0' slot this digit fills
        char16_t c = digits[i];
        if (c == u' ') {
            out.append(space_replacement.rbegin(), space_replacement.rend());
        } else {
            out.push_back(c);
        }
    }
    // Mask literals were pushed one character at a time, so reversing the
    // whole output restores every multi-character literal too.
    return std::u16string(out.rbegin(), out.rend());
}

std::u16string phone_digits_text(std::u16string_view digits) {
    return format_phone_digits(u"-00-00", digits, u" ");
}

std::u16string phone_digits_html(std::u16string_view digits) {
    return format_phone_digits(u"&minus;00&minus;00", digits, u"&nbsp;");
}

}  // namespace unicore
