/*
 * Fixes the order in which texts sort and the rules for finding one text inside another.
 * Comparison goes by character class first and by the case-folded character within a class; the
 * natural order also compares runs of digits as numbers. The tables run through the pointer
 * overloads, and rows without a null go through the string overloads as well, so the two forms
 * must agree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "util/text.h"

using namespace unicore;

namespace {

// Comparisons return differences of varying size, so the tables compare signs only.
int sign(int v) {
    return (v > 0) - (v < 0);
}

// A lower class sorts first. The letter ё has a class of its own because its code lies outside the
// а to я range, and this puts it between е and ж. The tab and the no-break space do not count as
// spaces.
TEST(TextCollation, ClassesInOrder) {
    struct {
        char16_t c;
        int cls;
    } cases[] = {
        {u' ', 0}, {u'а', 1},  {u'Е', 1},   {u'е', 1},  {u'ё', 2},  {u'Ё', 2},
        {u'ж', 3}, {u'Я', 3},  {u'я', 3},   {u'a', 4},  {u'Z', 4},  {u'0', 5},
        {u'9', 5}, {u'-', 10}, {u'\t', 10}, {u'є', 10}, {u'_', 10}, {0x00A0, 10},
    };
    for (auto& c : cases) EXPECT_EQ(text_collation_class(c.c), c.cls) << int(c.c);
}

TEST(TextCollation, CaseFolding) {
    EXPECT_EQ(to_lower_copy(u"ABC xyz АБВЯ ЁЖ Іі"), u"abc xyz абвя ёж Іі");
    EXPECT_EQ(to_upper_copy(u"abc XYZ абвя ёж Іі"), u"ABC XYZ АБВЯ ЁЖ Іі");
    // Only the Russian letters fold: Ђ (U+0402) and ђ (U+0452) stay.
    EXPECT_EQ(to_lower_copy(u"Ђ"), u"Ђ");
    EXPECT_EQ(to_upper_copy(u"ђ"), u"ђ");
}

TEST(TextCompare, Order) {
    // Each text sorts strictly before the next one.
    std::vector<std::u16string> order = {
        u" ", u"а", u"Б", u"еда", u"ёлка", u"Ёлки", u"жук", u"Я",
        u"a", u"B", u"z", u"0",   u"9",    u"-",    u"~",
    };
    // Only neighbours are compared, in both directions, so a swapped sign is caught as well.
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        EXPECT_LT(text_compare(order[i], order[i + 1]), 0) << i;
        EXPECT_GT(text_compare(order[i + 1], order[i]), 0) << i;
        EXPECT_LT(text_compare(order[i].c_str(), order[i + 1].c_str()), 0) << i;
    }
}

// A null on either side compares equal to anything, unlike an empty text, which sorts before "a".
// Null pointers would therefore break a sort.
TEST(TextCompare, Cases) {
    struct {
        const char16_t* p;
        const char16_t* q;
        int sign;
    } cases[] = {
        {u"ёлка", u"еда", 1},  {u"ёлка", u"жук", -1}, {u"Москва", u"МОСКВА", 0},
        {u"ёж", u"ЁЖ", 0},     {u"abc", u"ABC", 0},   {u"ab", u"abc", -1},
        {u"abc", u"ab", 1},    {u"", u"", 0},         {u"", u"a", -1},
        {u"a", u"", 1},        {u"я", u"a", -1},      {u"z", u"1", -1},
        {u"a b", u"ab", -1},   {nullptr, u"x", 0},    {u"x", nullptr, 0},
        {nullptr, nullptr, 0}, {u"10", u"9", -1},     {u"a-", u"a1", 1},
    };
    for (auto& c : cases) {
        EXPECT_EQ(sign(text_compare(c.p, c.q)), c.sign) << (c.p ? to_lower_copy(c.p).size() : 0);
        if (c.p && c.q) {
            EXPECT_EQ(sign(text_compare(std::u16string(c.p), std::u16string(c.q))), c.sign);
        }
    }
}

// Across classes the result is the class difference: space 0 minus я 3 is -3, and digit 5 minus
// Latin 4 is 1. Within a class the folded characters are subtracted, so 'b' against 'A' gives 1.
TEST(TextCompare, ClassDifferenceIsTheResult) {
    EXPECT_EQ(text_compare_char(u' ', u'я'), -3);
    EXPECT_EQ(text_compare_char(u'1', u'a'), 1);
    EXPECT_EQ(text_compare_char(u'b', u'A'), 1);
    EXPECT_EQ(text_compare_char(u'Ё', u'ё'), 0);
}

// A text that ends within the first n characters sorts first: "ab" against "abc" is equal for n =
// 2 and less for n = 3.
TEST(TextCompareN, Cases) {
    struct {
        const char16_t* p;
        const char16_t* q;
        std::size_t n;
        int sign;
    } cases[] = {
        {u"abcd", u"ABCX", 3, 0}, {u"abcd", u"ABCX", 4, -1}, {u"ab", u"abc", 3, -1},
        {u"abc", u"ab", 3, 1},    {u"ab", u"ab", 10, 0},     {u"x", u"y", 0, 0},
        {nullptr, u"y", 1, 0},    {u"x", nullptr, 1, 0},     {u"ab", u"abc", 2, 0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(sign(text_compare_n(c.p, c.q, c.n)), c.sign) << c.n;
        if (c.p && c.q) {
            EXPECT_EQ(sign(text_compare_n(std::u16string_view(c.p), std::u16string_view(c.q), c.n)),
                      c.sign);
        }
    }
}

// Leading zeros do not count, so "a01" equals "a1" and "0100" is above "99". Outside number
// against number the class order holds, which puts "1a" after "a".
TEST(TextCompareNatural, Cases) {
    struct {
        const char16_t* p;
        const char16_t* q;
        int sign;
    } cases[] = {
        {u"10", u"9", 1},          {u"2", u"10", -1},
        {u"a01", u"a1", 0},        {u"007", u"7", 0},
        {u"дом 9", u"дом 10", -1}, {u"12а", u"12б", -1},
        {u"12", u"12а", -1},       {u"12 к1", u"12к1", -1},
        {u"123", u"124", -1},      {u"0", u"", 1},
        {u"00", u"0", 0},          {u"1a", u"a", 1},
        {u"a", u"1", -1},          {u"Дом", u"дом", 0},
        {u"9/1", u"9/2", -1},      {u"100", u"99", 1},
        {u"0100", u"99", 1},       {u"12/10", u"12/9", 1},
        {nullptr, u"1", 0},        {u"", u"", 0},
        {u"x2y", u"x2z", -1},
    };
    for (auto& c : cases) {
        EXPECT_EQ(sign(text_compare_natural(c.p, c.q)), c.sign);
        if (c.p && c.q) {
            EXPECT_EQ(sign(text_compare_natural(std::u16string(c.p), std::u16string(c.q))), c.sign);
            // Swapping the arguments must flip the sign, or sorting with this comparison would be
            // undefined.
            EXPECT_EQ(sign(text_compare_natural(std::u16string(c.q), std::u16string(c.p))),
                      -c.sign);
        }
    }
}

TEST(TextCompareNatural, SortsHouseNumbers) {
    std::vector<std::u16string> v = {u"10", u"2а", u"1", u"2", u"100", u"9", u"2/1", u"01"};
    // "1" and "01" compare equal, so only a stable sort keeps them in their input order. "2а"
    // precedes "2/1" because a letter's class is below that of '/'.
    std::stable_sort(v.begin(), v.end(), text_natural_less());
    std::vector<std::u16string> want = {u"1", u"01", u"2", u"2а", u"2/1", u"9", u"10", u"100"};
    EXPECT_EQ(v, want);
}

// A null needle acts like an empty one and is found at 0, while a null text contains nothing. Case
// is ignored, but е and ё stay different letters.
TEST(TextFind, Cases) {
    struct {
        const char16_t* h;
        const char16_t* n;
        std::ptrdiff_t pos;
    } cases[] = {
        {u"Запрос", u"ПРО", 2}, {u"abc", u"", 0},    {u"", u"", 0},        {u"ab", u"abc", -1},
        {u"abcabc", u"CA", 2},  {u"ёлка", u"ЁЛ", 0}, {u"еда", u"ё", -1},   {u"xyz", u"Z", 2},
        {nullptr, u"a", -1},    {u"a", nullptr, 0},  {u"aaab", u"aab", 1},
    };
    for (auto& c : cases) {
        EXPECT_EQ(text_find(c.h, c.n), c.pos);
        if (c.h && c.n) {
            EXPECT_EQ(text_find(std::u16string(c.h), std::u16string(c.n)), c.pos);
        }
    }
}

}  // namespace
