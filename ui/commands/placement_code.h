// Placement codes: the texts that order commands, controls and menu items.
//
// A code has the form group part, colon, item part ("1000Map:0300",
// "5500NorvMapInfo:0200").  The group part is the text before the first
// colon, empty when the code has no colon or begins with one; the item part
// is the text after the first colon, or the whole code when it has none.
// Codes are ordered by group part, then by item part, each compared unit by
// unit as unsigned numbers with the shorter text first on a tie; a null code
// sorts before every code with a text.  So a code with group "10" sorts
// before one with group "100" whatever their items, where a plain text
// comparison of the whole codes would not (':' is above the digits).
#pragma once

#include <string_view>

#include "platform/com/bstr_t.h"

namespace NorvUtil {

// The strict weak order of placement codes: true when a sorts before b.
struct PlacementCodeLess {
    bool operator()(const _bstr_t& a, const _bstr_t& b) const {
        return less(a.raw(), SysStringLen(a.raw()), b.raw(), SysStringLen(b.raw()));
    }
    // The same over raw texts (null text: a null code).
    static bool less(const char16_t* a, size_t a_len, const char16_t* b, size_t b_len);
};

// The group part as a new shared string; a shared empty text when the group
// part is empty or the code is null.
_bstr_t PlacementCodeGroup(const _bstr_t& code);

// The two parts of a code (views into it).
std::u16string_view placement_group_part(std::u16string_view code);
std::u16string_view placement_item_part(std::u16string_view code);

}  // namespace NorvUtil
