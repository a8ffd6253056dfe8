/*
 * Pins down the conversions between UTF-8, UTF-16 and a single-byte Cyrillic code page, with exact
 * expected bytes or units. Malformed UTF-8 and broken surrogate pairs are reported by an empty
 * result, not by an exception, so the tests compare with an empty string. The reader of UTF-16
 * with a byte order mark reports by a bool instead. The exception tests rely on the same code
 * page, since what() returns the narrow form of a wide message.
 */
#include "util/utf8.h"

#include <gtest/gtest.h>

#include "util/ansi.h"
#include "util/exception.h"

using namespace unicore;

namespace {

TEST(Utf8, RoundTrips) {
    // The built string holds 0x7F, 0x80, 0x7FF, 0x800 and 0xFFFF, the edges of the one-, two- and
    // three-byte forms. The last text needs its explicit length 3, or it would end at the NUL.
    const std::u16string texts[] = {
        u"",
        u"plain",
        u"Пермь, ул. Ленина",
        u"€ ₽ №",
        u"\U0001F600 \U0010FFFF",
        std::u16string(1, char16_t(0x7F)) + char16_t(0x80) + char16_t(0x7FF) + char16_t(0x800) +
            char16_t(0xFFFF),
        std::u16string(u"a\0b", 3),
    };
    for (const auto& t : texts) EXPECT_EQ(from_utf8(to_utf8(t)), t);
}

TEST(Utf8, Encodes) {
    // U+044F splits into 0x11 and 0x0F, six low bits in the second part: 0xC0+0x11 is D1 and
    // 0x80+0x0F is 8F.
    EXPECT_EQ(to_utf8(u"я"), "\xD1\x8F");
    EXPECT_EQ(to_utf8(u"\u20AC"), "\xE2\x82\xAC");
    EXPECT_EQ(to_utf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // A lone low surrogate is encoded like any other unit.
    EXPECT_EQ(to_utf8(std::u16string(1, char16_t(0xDC00))), "\xED\xB0\x80");
}

TEST(Utf8, BrokenSurrogatePairsGiveEmpty) {
    // A high surrogate must be followed directly by a low one. In the last text the second and
    // third units form a valid pair, yet the first unit still spoils the whole result.
    const std::u16string bad[] = {
        std::u16string(1, char16_t(0xD800)),
        std::u16string(u"a") + char16_t(0xD83D),
        std::u16string(1, char16_t(0xD83D)) + u"x",
        std::u16string(1, char16_t(0xD83D)) + char16_t(0xD83D) + char16_t(0xDE00),
    };
    for (const auto& t : bad) EXPECT_EQ(to_utf8(t), "");
}

TEST(Utf8, InvalidInputGivesEmpty) {
    const char* bad[] = {
        "\xC3\x28",          // a following byte that is not a continuation
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\x80",              // a continuation as a lead
        "\xF8\x88\x80\x80\x80",
        "\xC3",  // the text ends inside a sequence
        "ok\xE2\x82",
        "\xC0\xAF",  // overlong '/', which would slip past path checks
        "\xC1\xBF",
        "\xE0\x80\xAF",
        "\xF0\x80\x80\xAF",
        "\xE0\x9F\xBF",  // overlong U+07FF
        "\xED\xA0\x80",  // an encoded surrogate
        "\xED\xBF\xBF",
    };
    for (const char* b : bad) EXPECT_EQ(from_utf8(b), u"") << b;
}

TEST(Utf8, AcceptsTheBoundaries) {
    // These are the neighbours of the rejected sequences: the lowest value of each multi-byte
    // length, the highest of the longer two, and U+E000, the first after the surrogates.
    EXPECT_EQ(from_utf8("\xC2\x80"), std::u16string(1, char16_t(0x80)));
    EXPECT_EQ(from_utf8("\xE0\xA0\x80"), std::u16string(1, char16_t(0x800)));
    EXPECT_EQ(from_utf8("\xEF\xBF\xBF"), std::u16string(1, char16_t(0xFFFF)));
    EXPECT_EQ(from_utf8("\xF0\x90\x80\x80"), u"\U00010000");
    EXPECT_EQ(from_utf8("\xF4\x8F\xBF\xBF"), u"\U0010FFFF");
    EXPECT_EQ(from_utf8("\xEE\x80\x80"), std::u16string(1, char16_t(0xE000)));
}

TEST(Ansi, EveryByteRoundTrips) {
    // Starts at 1 because the conversions stop at NUL, so byte 0 would give an empty string.
    for (int b = 1; b < 256; ++b) {
        std::string s(1, static_cast<char>(b));
        std::u16string w = ansi_to_wide(s);
        ASSERT_EQ(w.size(), 1u) << b;
        EXPECT_EQ(wide_to_ansi(w), s) << b;
    }
}

TEST(Ansi, KnownCharacters) {
    EXPECT_EQ(ansi_to_wide("\xC0\xFF\xA8\xB8\xB9\x88"), u"АяЁё№€");
    EXPECT_EQ(wide_to_ansi(u"Привет, мир"), "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0");
    // 0x98 has no character in this code page; it maps to the unit of the same number, which lets
    // the round trip above hold.
    EXPECT_EQ(ansi_char_to_wide(0x98), char16_t(0x98));
}

TEST(Ansi, MissingCharactersBecomeTheDefault) {
    EXPECT_EQ(wide_to_ansi(u"a\u4E2Dб"), "a?\xE1");
    // A surrogate pair is one character and gives one default character.
    EXPECT_EQ(wide_to_ansi(u"\U0001F600!"), "?!");
}

TEST(Ansi, ConversionsEndAtNul) {
    EXPECT_EQ(ansi_to_wide(std::string("ab\0cd", 5)), u"ab");
    EXPECT_EQ(wide_to_ansi(std::u16string(u"ab\0cd", 5)), "ab");
    EXPECT_EQ(ansi_to_wide(""), u"");
}

TEST(Exceptions, MessagesAndCopies) {
    tstd::tmsgexception e(u"data corrupted: Ёж");
    EXPECT_STREQ(e.what(), "data corrupted: \xA8\xE6");
    tstd::tmsgexception copy = e;
    EXPECT_STREQ(copy.what(), e.what());
    EXPECT_EQ(copy.wide_message(), u"data corrupted: Ёж");
    try {
        throw tstd::tmsgexception(u"invalid directory size");
    } catch (const std::exception& caught) {
        EXPECT_STREQ(caught.what(), "invalid directory size");
    }
    unicore::exception u("integer overflow");
    EXPECT_STREQ(u.what(), "integer overflow");
}

TEST(Utf16, TextsWithAByteOrderMark) {
    // Literals are split after the mark because a hex escape would swallow a following A or B as
    // another digit.
    struct row {
        std::string bytes;
        bool read;
        std::u16string text;
    } rows[] = {
        {std::string("\xFF\xFE" "A\0\x16\x04", 6), true, u"AЖ"},
        {std::string("\xFE\xFF" "\0A\x04\x16", 6), true, u"AЖ"},
        {std::string("\xFE\xFF" "\xD8\x3D\xDE\x00", 6), true, u"\U0001F600"},
        {std::string("\xFF\xFE" "A\0B", 5), true, u"A"},  // the odd last byte goes
        {"\xFF\xFE", true, u""},
        {"\xEF\xBB\xBF" "A", false, u""},
        {"AB", false, u""},
        {"\xFE", false, u""},
    };
    for (const row& r : rows) {
        // The preset text shows that a refused input leaves the output alone, while a bare mark
        // must clear it.
        std::u16string out = u"untouched";
        EXPECT_EQ(unicore::from_utf16_with_mark(r.bytes, out), r.read);
        EXPECT_EQ(out, r.read ? r.text : u"untouched");
    }
}

}  // namespace
