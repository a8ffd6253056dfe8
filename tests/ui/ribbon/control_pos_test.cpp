// Position records: the control_pos grammar, its errors, and plain codes.
#include <gtest/gtest.h>

#include "ui/ribbon/control_pos.h"
#include "util/exception.h"
#include "util/utf8.h"

using ControlsPositionsUtils::IsControlPosXml;
using ControlsPositionsUtils::panel_pos;

namespace {

// Reads position records from text, either as control_pos XML or as a plain column and row code,
// and compares the fields and error texts that come out. XML goes through parse, which lets an
// exception from panel_pos::Parse escape; error_of turns that exception into its text, so failures
// compare as strings. Plain codes and records made by code skip both helpers and call
// FromPlacementCode or a constructor directly. No record is shared between tests.
panel_pos parse(const std::u16string& xml) {
    panel_pos p;
    p.Parse(xml);
    return p;
}

// Text that parses gives "no error", which never equals kPrefix plus a reason, so input accepted
// by mistake fails the comparison. Only unicore::exception is caught; any other type escapes to
// the test.
std::string error_of(const std::u16string& xml) {
    try {
        parse(xml);
    } catch (const unicore::exception& e) {
        return e.what();
    }
    return "no error";
}

const std::string kPrefix = "Ошибка при разборе XML позиции контрола: ";

TEST(ControlPos, MinimalRecordHasTheDefaults) {
    // The size element has to be present even when it says nothing: its missing numbers read as 0,
    // while the three position attributes have no default.
    panel_pos p = parse(
        u"<control_pos><size/><position column_id=\"1\" row_id=\"1\" "
        u"order_in_row=\"1\"/></control_pos>");
    EXPECT_FALSE(p.is_default);
    EXPECT_EQ(p.min_width, 0u);
    EXPECT_EQ(p.max_width, 0u);
    EXPECT_EQ(p.height_in_rows, 0u);
    EXPECT_FALSE(p.take_full_height);
    EXPECT_FALSE(p.draw_external_caption);
    EXPECT_TRUE(p.links.empty());
    EXPECT_EQ(p.SortCode(), u"1:1:1");
}

TEST(ControlPos, EveryFieldAndOnlyExactTrueCounts) {
    // Unknown attributes (extra, foo) and the unknown element are passed over without an error, so
    // a record may carry more than the reader knows.
    panel_pos p = parse(
        u"<control_pos default=\"TRUE\" extra=\"x\">"
        u"<size min_width=\"80\" max_width=\"200\" height_in_rows=\"2\" foo=\"1\"/>"
        u"<position column_id=\"Поиск\" row_id=\"02\" order_in_row=\"100\" "
        u"take_full_height=\"true\""
        u" draw_external_caption=\"yes\"/>"
        u"<links><link type=\"left_of\"/><link type=\"down_of\"/><link/><link type=\"under\"/>"
        u"<link type=\"top_of\"/><link type=\"right_of\"/></links><unknown/></control_pos>");
    EXPECT_FALSE(p.is_default);  // "TRUE" is not "true"
    EXPECT_EQ(p.min_width, 80u);
    EXPECT_EQ(p.max_width, 200u);
    EXPECT_EQ(p.height_in_rows, 2u);
    EXPECT_TRUE(p.take_full_height);
    EXPECT_FALSE(p.draw_external_caption);
    EXPECT_EQ(p.column_id, u"Поиск");
    // The parts are joined as text, just as written: "02" keeps its zero.
    EXPECT_EQ(p.SortCode(), u"Поиск:02:100");
    // Six link elements give four numbers in document order: left_of 0, down_of 2, top_of 3,
    // right_of 1. The link without a type and the one of type "under" are dropped, not reported.
    EXPECT_EQ(p.links, (std::vector<int32_t>{0, 2, 3, 1}));
    EXPECT_TRUE(parse(u"<control_pos default=\"true\"><size/><position column_id=\"a\" row_id=\"b\""
                      u" order_in_row=\"c\"/></control_pos>")
                    .is_default);
}

TEST(ControlPos, ErrorsSayWhatIsWrong) {
    struct error_case {
        std::u16string xml;
        std::string message;
    };
    // A valid position, so that in the size cases the only fault is the one under test.
    const std::u16string pos = u"<position column_id=\"1\" row_id=\"1\" order_in_row=\"1\"/>";
    // A plain code such as 1000Map:0200 is a syntax error here, as only FromPlacementCode reads
    // it. An empty min_width is an error although a missing one means 0, and "-5" is refused, not
    // wrapped round. 4294967296 is 2^32, one more than 32 bits hold.
    for (const error_case& c : std::vector<error_case>{
             {u"<control_pos><size></control_pos>", "неправильный синтаксис"},
             {u"", "неправильный синтаксис"},
             {u"1000Map:0200", "неправильный синтаксис"},
             {u"<other><size/>" + pos + u"</other>", "не найден базовый элемент - control_pos"},
             {u"<control_pos>" + pos + u"</control_pos>", "не найдено описание размеров - size"},
             {u"<control_pos><size/></control_pos>", "не найдено описание положения - position"},
             {u"<control_pos><size/><position row_id=\"1\" order_in_row=\"1\"/></control_pos>",
              "не найден атрибут - column_id"},
             {u"<control_pos><size/><position column_id=\"1\" order_in_row=\"1\"/></control_pos>",
              "не найден атрибут - row_id"},
             {u"<control_pos><size/><position column_id=\"1\" row_id=\"1\"/></control_pos>",
              "не найден атрибут - order_in_row"},
             {u"<control_pos><size min_width=\"-5\"/>" + pos + u"</control_pos>",
              "неверное число в атрибуте - min_width"},
             {u"<control_pos><size max_width=\"12px\"/>" + pos + u"</control_pos>",
              "неверное число в атрибуте - max_width"},
             {u"<control_pos><size height_in_rows=\"4294967296\"/>" + pos + u"</control_pos>",
              "неверное число в атрибуте - height_in_rows"},
             {u"<control_pos><size min_width=\"\"/>" + pos + u"</control_pos>",
              "неверное число в атрибуте - min_width"},
         })
        EXPECT_EQ(error_of(c.xml), kPrefix + c.message) << unicore::to_utf8(c.xml);
    // The largest number that fits is taken.
    EXPECT_EQ(
        parse(u"<control_pos><size min_width=\"4294967295\"/>" + pos + u"</control_pos>").min_width,
        4294967295u);
}

TEST(ControlPos, HostileTextsAreRefusedWithoutDeepParsing) {
    // Deep nesting far beyond any real record, in a text over the limit.
    std::u16string deep;
    // 100000 tags of 3 characters make 300000 characters, none of them closed.
    for (int i = 0; i < 100000; ++i) deep += u"<a>";
    EXPECT_EQ(error_of(deep), kPrefix + "неправильный синтаксис");
    EXPECT_FALSE(IsControlPosXml(deep));
    std::u16string long_attr = u"<control_pos><size/><position column_id=\"" +
                               std::u16string(ControlsPositionsUtils::kMaxControlPosText, u'x') +
                               u"\" row_id=\"1\" order_in_row=\"1\"/></control_pos>";
    // Apart from its length this record is well formed: column_id alone fills kMaxControlPosText
    // and the markup goes beyond it. So the syntax message here can only come from the limit.
    EXPECT_EQ(error_of(long_attr), kPrefix + "неправильный синтаксис");
}

TEST(ControlPos, PlainCodesGiveColumnAndRow) {
    panel_pos p = panel_pos::FromPlacementCode(u"1000Map:0200");
    EXPECT_EQ(p.column_id, u"1000Map");
    EXPECT_EQ(p.row_id, u"0200");
    EXPECT_EQ(p.order_in_row, u"");
    EXPECT_FALSE(p.draw_external_caption);
    // Without a colon the whole code is the row (nothing is cut off).
    panel_pos q = panel_pos::FromPlacementCode(u"ABC");
    EXPECT_EQ(q.column_id, u"");
    EXPECT_EQ(q.row_id, u"ABC");
    EXPECT_EQ(panel_pos::FromPlacementCode(u"").row_id, u"");
    // The split is at the first colon only, so later ones stay in the row: "a:b:c" gives "a" and
    // "b:c".
    EXPECT_EQ(panel_pos::FromPlacementCode(u"a:b:c").row_id, u"b:c");
    // A true answer does not promise a record that parses: x is not the control_pos root that
    // Parse asks for.
    EXPECT_TRUE(IsControlPosXml(u"<x/>"));
    EXPECT_FALSE(IsControlPosXml(u"1000Map:0200"));
    EXPECT_FALSE(IsControlPosXml(u""));
    // Records made by code.
    panel_pos c(u"1", u"2", u"3", u"Адрес", true, false);
    // No argument asks for the caption to be drawn; passing its text turns the flag on. The two
    // booleans after it are is_default, then take_full_height.
    EXPECT_TRUE(c.draw_external_caption);
    EXPECT_EQ(c.external_caption, u"Адрес");
    EXPECT_TRUE(c.is_default);
    panel_pos d(u"1", u"2", u"3", false, true);
    EXPECT_FALSE(d.draw_external_caption);
    EXPECT_TRUE(d.take_full_height);
    EXPECT_EQ(d.min_width, 0u);
}

}  // namespace
