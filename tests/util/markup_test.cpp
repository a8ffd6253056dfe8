/*
 * Tests the text helpers that prepare content for display: replacement, HTML escaping, conversion
 * between an HTML subset and a compact markup, Russian plural phrases, phone numbers, addresses,
 * dates and decimal numbers. Most tests run a table of inputs and exact expected texts through one
 * function. Several conversions are also chained, since the output of one must be valid input for
 * the next: escaped HTML is unescaped again, and markup made from HTML is turned into both HTML
 * and plain text. The order of replacements inside a conversion therefore matters, and many rows
 * exist to pin it down.
 */
#include "util/markup.h"

#include <gtest/gtest.h>

#include <cmath>

#include "util/address_html.h"
#include "util/date_ru.h"
#include "util/phone_format.h"
#include "util/phrases.h"
#include "util/text.h"

using namespace unicore;

namespace {

TEST(ReplaceAll, Cases) {
    // Matches are taken from left to right without overlap, so "aaaa" with "aa" replaced by "b"
    // gives "bb". An empty pattern changes nothing.
    struct {
        std::u16string text, pattern, replacement, want;
    } cases[] = {
        {u"aaa", u"a", u"aa", u"aaaaaa"},  // the inserted text is not searched again
        {u"abc", u"", u"x", u"abc"},      {u"abcabc", u"bc", u"", u"aa"},
        {u"Abc", u"a", u"x", u"Abc"},  // case-sensitive
        {u"", u"a", u"b", u""},           {u"{name} и {name}", u"{name}", u"Дом", u"Дом и Дом"},
        {u"aaaa", u"aa", u"b", u"bb"},
    };
    for (auto& c : cases) {
        // replace_all edits its argument in place, so each row works on a copy.
        std::u16string s = c.text;
        replace_all(s, c.pattern, c.replacement);
        EXPECT_EQ(s, c.want);
    }
}

TEST(HtmlEscape, Cases) {
    // The ampersand must be escaped before the other characters, or the "&" of a fresh "&lt;"
    // would be escaped again. A CR LF pair becomes one <br>, not two.
    struct {
        std::u16string in, escaped;
    } cases[] = {
        {u"<a href=\"x\">&</a>", u"&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;"},
        {u"&lt;", u"&amp;lt;"},
        {u"a\r\nb", u"a<br>b"},
        {u"плain", u"плain"},
    };
    for (auto& c : cases) EXPECT_EQ(html_escape(c.in), c.escaped);
}

TEST(HtmlUnescape, Cases) {
    // Only one layer is undone: "&amp;amp;" ends as "&amp;", not as a bare ampersand.
    EXPECT_EQ(html_unescape(u"&lt;b&gt; &quot;x&quot; &amp;amp;<br>"), u"<b> \"x\" &amp;\n");
    // "&amp;" is undone before "&nbsp;": an escaped &nbsp; becomes a space.
    EXPECT_EQ(html_unescape(u"a&amp;nbsp;b&nbsp;c"), u"a b c");
    EXPECT_EQ(html_unescape(u"<BR>"), u"<BR>");
    // The round trip holds for a plain LF. A CR LF would come back as LF, since both are written
    // as <br>.
    EXPECT_EQ(html_unescape(html_escape(u"x < y & \"z\"\n")), u"x < y & \"z\"\n");
}

TEST(Markup, FromHtml) {
    // Bold runs opposite to the other tokens: <b> becomes "/p" and </b> becomes "\p", because
    // markup text is bold unless marked otherwise. Literal slashes and backslashes get a backslash
    // in front so that they cannot be read as tokens.
    struct {
        std::u16string html, markup;
    } cases[] = {
        {u"a/b", u"a\\/b"},
        {u"<i>x</i>", u"\\ix/i"},
        {u"<b>x</b>", u"/px\\p"},
        {u"<u>x</u>", u"\\ux/u"},
        {u"a&nbsp;b<br>c", u"a\\_b\\nc"},
        {u"back\\slash", u"back\\\\slash"},
        {u"&#92;&#47;", u"\\\\\\/"},
        {u"1 &lt; 2 &amp; 3", u"1 < 2 & 3"},
    };
    for (auto& c : cases) EXPECT_EQ(markup_from_html(c.html), c.markup);
}

TEST(Markup, ToHtml) {
    // The whole result is wrapped in <b>, so "\p" closes bold and "/p" opens it again. That is why
    // a text starting with "\p" yields an empty <b></b> pair first.
    struct {
        std::u16string markup, html;
    } cases[] = {
        {u"\\px/p y", u"<b></b>x<b> y</b>"},
        {u"a<b", u"<b>a&lt;b</b>"},
        {u"\\ix/i\\nz", u"<b><i>x</i><br>z</b>"},
        {u"\\ux/u\\_y", u"<b><u>x</u>&nbsp;y</b>"},
        {u"a\\\\b\\/c", u"<b>a&#92;b&#47;c</b>"},
        // An escaped backslash before a letter is a literal, not a token.
        {u"\\\\i", u"<b>&#92;i</b>"},
    };
    for (auto& c : cases) EXPECT_EQ(markup_to_html(c.markup), c.html);
}

TEST(Markup, ToPlainText) {
    // Style tokens vanish, a line break becomes CR LF, and the numeric references for backslash
    // and slash turn into the characters themselves.
    struct {
        std::u16string markup, plain;
    } cases[] = {
        {u"x\\_y\\nz", u"x y\r\nz"}, {u"\\ia/i \\pb/p \\uc/u", u"a b c"},
        {u"a\\\\b\\/c", u"a\\b/c"},  {u"&#92;&#47;", u"\\/"},
        {u"\\\\i", u"\\i"},
    };
    for (auto& c : cases) EXPECT_EQ(markup_to_plain_text(c.markup), c.plain);
}

TEST(Markup, HtmlRoundTrip) {
    // The HTML subset goes to markup and back to the same structure.
    std::u16string markup = markup_from_html(u"Часы: <i>пн-пт</i> 9/18<br><b>обед</b>");
    EXPECT_EQ(markup, u"Часы: \\iпн-пт/i 9\\/18\\n/pобед\\p");
    // The bold word ends up inside the outer <b>, so the tags nest and the result is not the input
    // letter for letter.
    EXPECT_EQ(markup_to_html(markup), u"<b>Часы: <i>пн-пт</i> 9&#47;18<br><b>обед</b></b>");
    EXPECT_EQ(markup_to_plain_text(markup), u"Часы: пн-пт 9/18\r\nобед");
}

TEST(Phrases, PluralForms) {
    // The last digit picks the form, except that 11 to 14 take the third: 22 ends in 2 and takes
    // the second form, 112 ends in 12 and takes the third. Negative numbers take the third form
    // whatever their digits.
    struct {
        int n;
        const char16_t* want;
    } cases[] = {
        {1, u"1 пересадка"},     {21, u"21 пересадка"},   {101, u"101 пересадка"},
        {2, u"2 пересадки"},     {3, u"3 пересадки"},     {4, u"4 пересадки"},
        {22, u"22 пересадки"},   {0, u"0 пересадок"},     {5, u"5 пересадок"},
        {11, u"11 пересадок"},   {12, u"12 пересадок"},   {14, u"14 пересадок"},
        {111, u"111 пересадок"}, {112, u"112 пересадок"}, {-1, u"-1 пересадок"},
        {-2, u"-2 пересадок"},
    };
    for (auto& c : cases) EXPECT_EQ(transfers_phrase(c.n, false), c.want) << c.n;
    EXPECT_EQ(passages_phrase(3, true), u"3&nbsp;перехода");
    // The smallest int cannot be negated without overflow, so its digits need separate care. It is
    // written as a subtraction because 2147483648 does not fit an int.
    EXPECT_EQ(plural_phrase(-2147483647 - 1, u"a", u"b", u"c", false), u"-2147483648 c");
    // This overload takes the HTML flag before the word forms, the one above after them.
    EXPECT_EQ(plural_phrase(22, true, u"a", u"b", u"c"), u"22&nbsp;b");
}

TEST(Phrases, Floors) {
    // In a range the noun follows the upper number in the genitive: 21 gives "этажа", 3 gives
    // "этажей". When the lower number equals or exceeds the upper, only the upper is written, as a
    // plain count, so 3 and 3 give "3 этажа".
    struct {
        int lower, upper;
        bool html;
        const char16_t* want;
    } cases[] = {
        {2, 5, false, u"от 2 до 5 этажей"},
        {1, 21, false, u"от 1 до 21 этажа"},
        {1, 3, true, u"от&nbsp;1 до&nbsp;3&nbsp;этажей"},
        {1, 1, false, u"1 этаж"},
        {3, 3, false, u"3 этажа"},
        {9, 12, false, u"от 9 до 12 этажей"},
        {12, 5, false, u"5 этажей"},
        {0, 0, false, u"0 этажей"},
    };
    for (auto& c : cases) EXPECT_EQ(floors_phrase(c.lower, c.upper, c.html), c.want);
}

TEST(PhoneFormat, Cases) {
    // Digits fill the mask from the right, in two pairs with the rest in front: "12345" gives 45,
    // then 23, then 1. A dash appears only if a digit stands before it, and surplus digits join
    // the first group.
    struct {
        const char16_t* digits;
        const char16_t* text;
    } cases[] = {
        {u"1234567", u"123-45-67"},
        {u"12345", u"1-23-45"},
        {u"12", u"12"},
        {u"123", u"1-23"},
        {u"", u""},
        {u"12 34567", u"12 3-45-67"},
        {u"123456789", u"12345-67-89"},
    };
    for (auto& c : cases) EXPECT_EQ(phone_digits_text(c.digits), c.text);
    EXPECT_EQ(phone_digits_html(u"1234567"), u"123&minus;45&minus;67");
    EXPECT_EQ(phone_digits_html(u"1 234567"), u"1&nbsp;23&minus;45&minus;67");
    // Mask characters before the last slot used are not written.
    EXPECT_EQ(format_phone_digits(u"(000) 00", u"12345", u"_"), u"123) 45");
}

TEST(AddressHtml, Texts) {
    // The fields are street, city and house. The city is written only together with a street, so
    // the record without one gives just the house.
    address_record full{u"Ленина", u"Пермь", u"5<а>"};
    EXPECT_EQ(address_text_html(full), u"Ленина,&nbsp;5&lt;а&gt;");
    EXPECT_EQ(address_text_with_city_html(full), u"Пермь, Ленина,&nbsp;5&lt;а&gt;");
    address_record no_street{u"", u"Пермь", u"5"};
    EXPECT_EQ(address_text_html(no_street), u"5");
    EXPECT_EQ(address_text_with_city_html(no_street), u"5");
    address_record street_only{u"Мира", u"", u""};
    EXPECT_EQ(address_text_html(street_only), u"Мира");
    EXPECT_EQ(address_text_html(address_record{}), u"");
}

TEST(AddressHtml, Lists) {
    // Only the first address carries the city. With a third argument given, as in the second
    // check, it separates the two addresses in place of the second argument.
    std::vector<address_record> two = {{u"Ленина", u"Пермь", u"5"}, {u"Мира", u"Пермь", u"7"}};
    EXPECT_EQ(address_list_html(two, u"; ", nullptr), u"Пермь, Ленина,&nbsp;5; Мира,&nbsp;7");
    EXPECT_EQ(address_list_html(two, u"; ", u" | "), u"Пермь, Ленина,&nbsp;5 | Мира,&nbsp;7");
    // A null separator writes the first address only, still with its city.
    EXPECT_EQ(address_list_html(two, nullptr, nullptr), u"Пермь, Ленина,&nbsp;5");
    // The city is not repeated when it is the street's own name (a village).
    std::vector<address_record> village = {{u"Кама", u"Кама", u"1"}, {u"Кама", u"Кама", u"2"}};
    EXPECT_EQ(address_list_html(village, u", ", nullptr), u"Кама,&nbsp;1, Кама,&nbsp;2");
    EXPECT_EQ(address_list_html({}, u", ", nullptr), u"");
    // A first record with a city but no address text: the city alone.
    std::vector<address_record> bare = {{u"", u"Пермь", u""}, {u"Мира", u"", u"7"}};
    EXPECT_EQ(address_list_html(bare, u"; ", nullptr), u"Пермь; Мира,&nbsp;7");
    EXPECT_EQ(address_list_text(two, u"; "), address_list_html(two, u"; ", nullptr));
}

TEST(DateRu, Formats) {
    // Day 0 is 30 December 1899. The time of day is cut towards zero, so -1.5 is day -1, 29
    // December. A value within a tiny fraction of the next midnight counts as that day:
    // 39479.99999999 becomes 39480, 2 February. Day 60 is 28 February because 1900 was not a leap
    // year.
    struct {
        double date;
        bool month_only;
        const char16_t* want;
    } cases[] = {
        {39452.0, false, u"5 января 2008"},   {39452.75, true, u"январь 2008"},
        {0.0, false, u"30 декабря 1899"},     {1.0, false, u"31 декабря 1899"},
        {2.0, false, u"1 января 1900"},       {60.0, false, u"28 февраля 1900"},
        {61.0, false, u"1 марта 1900"},       {-1.5, false, u"29 декабря 1899"},
        {36585.0, false, u"29 февраля 2000"}, {2958465.0, false, u"31 декабря 9999"},
        {-657434.0, true, u"январь 100"},     {39479.99999999, false, u"2 февраля 2008"},
    };
    for (auto& c : cases) EXPECT_EQ(format_date_ru(c.date, c.month_only), c.want) << c.date;
}

TEST(DateRu, OutsideTheRangeGivesAnEmptyText) {
    // The first two values lie one day beyond each end of the range. The huge ones and NaN must be
    // rejected before any conversion to an integer, which would be undefined for them; NaN also
    // fails every ordered comparison.
    for (double d : {2958466.0, -657435.0, 1e300, -1e300, std::nan(""), HUGE_VAL}) {
        EXPECT_EQ(format_date_ru(d, false), u"") << d;
        EXPECT_EQ(format_date_ru(d, true), u"") << d;
        calendar_date c;
        EXPECT_FALSE(ole_date_to_calendar(d, c));
        // On failure all three fields are set to -1, so no partial date is left behind.
        EXPECT_EQ(c.year, -1);
        EXPECT_EQ(c.month, -1);
        EXPECT_EQ(c.day, -1);
    }
}

TEST(DecimalText, Cases) {
    EXPECT_EQ(decimal_text(0), u"0");
    EXPECT_EQ(decimal_text(-45), u"-45");
    // The smallest value has no positive counterpart in 64 bits, so negating it first would
    // overflow.
    EXPECT_EQ(decimal_text(-9223372036854775807LL - 1), u"-9223372036854775808");
}

}  // namespace
