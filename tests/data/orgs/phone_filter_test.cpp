#include "data/phone_filter.h"

#include <gtest/gtest.h>

namespace {

using NorvData::phone_matcher;

struct phone_case {
    const char16_t* text;
    const char16_t* stored;
    bool matches;
};

TEST(PhoneMatcher, DigitsAndPattern) {
    const phone_case cases[] = {
        // Four digits: a consecutive run of the stored digits, separators skipped.
        {u"2345", u"9123456", true},
        {u"2345", u"2-3-4-5", true},
        {u"2345", u"+7 (23) 45", true},
        {u"2345", u"23645", false},
        {u"2345", u"234", false},
        // Digits and a hyphen: the digits and the display form must both hold.
        {u"23-45", u"1112345", true},   // 111-23-45
        {u"23-45", u"2345000", false},  // 234-50-00
        {u"23-45", u"9123456", false},
        // No digit at all: the display form alone.
        {u"-", u"7654321", true},
        {u"-", u"12", false},
        // Empty text matches everything.
        {u"", u"12", true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(phone_matcher(cases[i].text).matches(cases[i].stored), cases[i].matches)
            << "case " << i;
}

TEST(PhoneMatcher, SplitsTheText) {
    phone_matcher digits(u"2345");
    EXPECT_EQ(digits.digits(), u"2345");
    EXPECT_FALSE(digits.uses_pattern());
    phone_matcher mixed(u"23-45");
    EXPECT_EQ(mixed.digits(), u"2345");
    EXPECT_TRUE(mixed.uses_pattern());
    phone_matcher none(u"abc");
    EXPECT_TRUE(none.digits().empty());
    EXPECT_TRUE(none.uses_pattern());
}

}  // namespace
