#include "ui/commands/placement_code.h"

namespace NorvUtil {
namespace {

// The length of the group part: the index of the first colon when it is
// above 0, else 0.
size_t group_length(std::u16string_view code) {
    size_t colon = code.find(u':');
    return colon == std::u16string_view::npos ? 0 : colon;
}

const _bstr_t& shared_empty() {
    static const _bstr_t empty(std::u16string_view{});
    return empty;
}

}  // namespace

std::u16string_view placement_group_part(std::u16string_view code) {
    return code.substr(0, group_length(code));
}

std::u16string_view placement_item_part(std::u16string_view code) {
    size_t colon = code.find(u':');
    return colon == std::u16string_view::npos ? code : code.substr(colon + 1);
}

bool PlacementCodeLess::less(const char16_t* a, size_t a_len, const char16_t* b, size_t b_len) {
    if (!a) return b != nullptr;
    if (!b) return false;
    std::u16string_view x(a, a_len), y(b, b_len);
    // Lexicographic order of char16_t views is exactly the rule: unit by
    // unit as unsigned numbers, the shorter first when one is a prefix.
    int by_group = placement_group_part(x).compare(placement_group_part(y));
    if (by_group != 0) return by_group < 0;
    return placement_item_part(x) < placement_item_part(y);
}

_bstr_t PlacementCodeGroup(const _bstr_t& code) {
    std::u16string_view group = placement_group_part(code.view());
    if (group.empty()) return shared_empty();
    return _bstr_t(group);
}

}  // namespace NorvUtil
