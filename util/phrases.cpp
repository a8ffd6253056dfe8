/*
 * Builds Russian count phrases by picking a noun form from the number's last two digits and
 * joining number, blank and noun. The transfer, passage and floor phrases all end in plural_phrase
 * and differ in the forms they hand it.
 */
#include "util/phrases.h"

#include "util/text.h"

namespace unicore {
namespace {

std::u16string_view blank(bool html) {
    return html ? u"&nbsp;" : u" ";
}

}  // namespace

std::u16string plural_phrase(int n, std::u16string_view form1, std::u16string_view form2,
                             std::u16string_view form5, bool html) {
    // Remainders of truncating division: negative numbers never match 1 to 4.
    int last = n % 10, last_two = n % 100;
    // 11 to 19 take form5 whatever their last digit: 111 leaves 11 and gets form5, while 121
    // leaves 21 and gets form1.
    bool teen = last_two >= 11 && last_two <= 19;
    std::u16string_view form = form5;
    if (last == 1 && !teen) {
        form = form1;
    } else if (last >= 2 && last <= 4 && !teen) {
        form = form2;
    }
    std::u16string out = decimal_text(n);
    out += blank(html);
    out += form;
    return out;
}

std::u16string transfers_phrase(int n, bool html) {
    return plural_phrase(n, u"пересадка", u"пересадки", u"пересадок", html);
}

std::u16string passages_phrase(int n, bool html) {
    return plural_phrase(n, u"переход", u"перехода", u"переходов", html);
}

std::u16string floors_phrase(int lower, int upper, bool html) {
    if (lower < upper) {
        std::u16string out = u"от";
        out += blank(html);
        out += decimal_text(lower);
        out += u" до";
        out += blank(html);
        // After "до" the noun is genitive, so 2-4 share the plural with form5: "до 21 этажа", but
        // "до 22 этажей".
        out += plural_phrase(upper, u"этажа", u"этажей", u"этажей", html);
        return out;
    }
    return plural_phrase(upper, u"этаж", u"этажа", u"этажей", html);
}

}  // namespace unicore
