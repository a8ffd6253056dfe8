#include "util/text_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "util/text.h"

namespace {

using unicore::folded_needle;

// text_find as the collation defines it: the first position at which the
// needle's characters compare equal one by one.
std::ptrdiff_t find_by_comparing(std::u16string_view h, std::u16string_view n) {
    if (h.size() < n.size()) return -1;
    for (std::size_t i = 0; i + n.size() <= h.size(); ++i)
        if (unicore::text_compare(h.substr(i, n.size()), n) == 0) return std::ptrdiff_t(i);
    return -1;
}

// Texts over a small alphabet with both cases, the letters next to the folded
// ranges and characters that fold to nothing else, so that matches, near
// misses and every alignment of the eight-position steps occur.
std::u16string random_text(std::mt19937& rng, std::size_t max_len) {
    static const char16_t alphabet[] = {u'a', u'A', u'b', u'B', u'z',   u'Z',         u'@', u'[',
                                        u'е', u'Е', u'ё', u'Ё', u'я',   u'Я',         u'ж', u' ',
                                        u'Ѐ', u'ѐ', u'Ђ', u'1', 0x0000, 0x042F + 0x21};
    std::size_t len = rng() % (max_len + 1);
    std::u16string t;
    for (std::size_t i = 0; i < len; ++i) t += alphabet[rng() % std::size(alphabet)];
    return t;
}

TEST(TextSearch, FoldingIsTheCollationsLowerCase) {
    std::vector<char16_t> all(0x10000 + 3);
    for (uint32_t c = 0; c < 0x10000; ++c) {
        ASSERT_EQ(unicore::fold_char(char16_t(c)), unicore::to_lower_char(char16_t(c))) << c;
        all[c + 3] = char16_t(c);
    }
    // In place, from an odd start so that the vector steps are unaligned.
    unicore::fold_in_place(all.data() + 3, 0x10000);
    for (uint32_t c = 0; c < 0x10000; ++c)
        ASSERT_EQ(all[c + 3], unicore::to_lower_char(char16_t(c))) << c;
}

TEST(TextSearch, FindAgreesWithComparingAtEveryPosition) {
    std::mt19937 rng(2024);
    for (int k = 0; k < 40000; ++k) {
        std::u16string h = random_text(rng, 40);
        std::u16string n = random_text(rng, k % 3 == 0 ? 2 : 7);
        // Needles taken from the text with their case changed hit more often.
        if (k % 2 && !h.empty()) {
            std::size_t at = rng() % h.size();
            n = unicore::to_upper_copy(h.substr(at, 1 + rng() % 9));
        }
        ASSERT_EQ(unicore::text_find(h, n), find_by_comparing(h, n))
            << "haystack size " << h.size() << " needle size " << n.size();
    }
}

TEST(TextSearch, FindInFoldedTextsIsAPlainSearch) {
    std::mt19937 rng(77);
    for (int k = 0; k < 20000; ++k) {
        std::u16string h = unicore::to_lower_copy(random_text(rng, 48));
        std::u16string n = random_text(rng, 5);
        if (k % 2 && !h.empty()) n = h.substr(rng() % h.size(), 1 + rng() % 6);
        folded_needle needle(unicore::to_upper_copy(n));
        std::u16string folded_n = unicore::to_lower_copy(n);
        std::size_t from = h.empty() ? 0 : rng() % (h.size() + 2);
        ASSERT_EQ(needle.find_in_folded(h, from), std::u16string_view(h).find(folded_n, from))
            << "haystack size " << h.size() << " from " << from;
    }
}

TEST(TextSearch, EdgeCases) {
    folded_needle empty(u"");
    EXPECT_EQ(empty.find_in(u""), 0);
    EXPECT_EQ(empty.find_in_folded(u"abc", 3), 3u);
    EXPECT_EQ(empty.find_in_folded(u"abc", 4), std::u16string_view::npos);
    folded_needle pro(u"ПРО");
    EXPECT_EQ(pro.text(), u"про");
    EXPECT_EQ(pro.find_in(u"Запрос"), 2);
    EXPECT_EQ(pro.find_in_folded(u"запрос про", 3), 7u);
    EXPECT_EQ(pro.find_in_folded(u"пр", 0), std::u16string_view::npos);
    // A long text with the only match at its very end, past every full step.
    std::u16string long_text(1001, u'x');
    long_text += u"ПрО";
    EXPECT_EQ(pro.find_in(long_text), 1001);
}

}  // namespace
