// Russian phrases of a number and a noun: "1 пересадка", "3 перехода",
// "от 2 до 5 этажей".  With the html flag the blank is "&nbsp;".
#pragma once

#include <string>
#include <string_view>

namespace unicore {

// n, a blank and form1 (n ends in 1, not 11), form2 (ends in 2-4, not 12-14)
// or form5 (everything else, every negative number included).
std::u16string plural_phrase(int n, std::u16string_view form1, std::u16string_view form2,
                             std::u16string_view form5, bool html);

// The same with the flag before the forms, as other subsystems call it.
inline std::u16string plural_phrase(int n, bool html, std::u16string_view form1,
                                    std::u16string_view form2, std::u16string_view form5) {
    return plural_phrase(n, form1, form2, form5, html);
}

std::u16string transfers_phrase(int n, bool html);
std::u16string passages_phrase(int n, bool html);
// "от lower до upper этажей" when lower < upper, else the count of upper.
std::u16string floors_phrase(int lower, int upper, bool html);

}  // namespace unicore
