// The order of placement codes and their group parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ui/commands/placement_code.h"

using NorvUtil::PlacementCodeGroup;
using NorvUtil::PlacementCodeLess;

namespace {

bool less(const _bstr_t& a, const _bstr_t& b) {
    return PlacementCodeLess()(a, b);
}

TEST(PlacementCode, OrdersByGroupThenItemUnitByUnitShorterFirst) {
    struct row {
        const char16_t* a;
        const char16_t* b;
    };
    // Each pair: a sorts strictly before b.
    const row rows[] = {
        {u"1000Map:0300", u"1000Map:0400"},
        {u"1000Map:0200", u"1000Map:1000"},
        {u"1000Map:1000", u"1000Map:200"},  // items compare as text
        {u"0100NorvMapTools:0100", u"5500NorvMapInfo:0200"},
        {u"10:9", u"100:1"},  // the shorter group wins first
        {u"0010NorvSearch", u"0020NorvTools"},
        {u"0010B", u"0020A"},
        {u"", u"0010"},                      // empty after null, before the rest
        {u"zzz", u"1000Map:0100"},           // no colon: empty group sorts first
        {u":5", u"1:0"},                     // leading colon: empty group, item "5"
        {u"1000Map:", u"1000Map:0"},         // empty item first
        {u"1000Map:0300", u"1000Мар:0100"},  // unsigned units: Cyrillic above Latin
    };
    for (const row& r : rows) {
        EXPECT_TRUE(less(r.a, r.b)) << "a=" << _bstr_t(r.a).utf8() << " b=" << _bstr_t(r.b).utf8();
        EXPECT_FALSE(less(r.b, r.a)) << "a=" << _bstr_t(r.a).utf8() << " b=" << _bstr_t(r.b).utf8();
    }
}

TEST(PlacementCode, NullSortsFirstAndEqualItemsAreEquivalent) {
    _bstr_t null;
    EXPECT_TRUE(less(null, u"1000Map:0100"));
    EXPECT_TRUE(less(null, u""));
    EXPECT_FALSE(less(u"1000Map:0100", null));
    EXPECT_FALSE(less(null, null));
    // Only the text before the first colon is the group: "a:b:c" has item "b:c".
    EXPECT_FALSE(less(u"a:b:c", u"a:b:c"));
    EXPECT_TRUE(less(u"a:b:c", u"a:b:d"));
    // "abc" (no colon) and ":abc" have the same group and item.
    EXPECT_FALSE(less(u"abc", u":abc"));
    EXPECT_FALSE(less(u":abc", u"abc"));
}

TEST(PlacementCode, SortsAListAsMenusDo) {
    std::vector<_bstr_t> codes = {u"5500NorvMapInfo:0200", u"0100NorvMapTools:0300", _bstr_t(),
                                  u"1500NorvMapShow:0500", u"0100NorvMapTools:0100", u"9"};
    std::sort(codes.begin(), codes.end(), PlacementCodeLess());
    std::vector<std::u16string> got;
    for (auto& c : codes) got.emplace_back(c.raw() ? c.view() : u"<null>");
    EXPECT_EQ(got, (std::vector<std::u16string>{u"<null>", u"9", u"0100NorvMapTools:0100",
                                                u"0100NorvMapTools:0300", u"1500NorvMapShow:0500",
                                                u"5500NorvMapInfo:0200"}));
}

TEST(PlacementCode, GroupPart) {
    EXPECT_EQ(PlacementCodeGroup(u"1500Map:1400").view(), u"1500Map");
    EXPECT_EQ(PlacementCodeGroup(u"a:b:c").view(), u"a");
    for (const _bstr_t& code : {_bstr_t(u"0010NorvSearch"), _bstr_t(u":0100"), _bstr_t()}) {
        _bstr_t g = PlacementCodeGroup(code);
        ASSERT_NE(g.raw(), nullptr);  // the empty text, never null
        EXPECT_EQ(g.length(), 0u);
    }
}

}  // namespace
