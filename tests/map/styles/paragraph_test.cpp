// Hyphenation marks, markup parsing and paragraph layout.
#include <gtest/gtest.h>

#include <cstring>

#include "map/labels/paragraph.h"
#include "platform/gdi/recorder.h"

namespace {

using NorvCommon::CParagraph;
using NorvCommon::DCTextState;

// Hyphenate inserts the control characters 31 and 30, which would be invisible in a failure
// message, so they are turned into '~' and '='. Everything else passes through unchanged, so a
// table row must not itself contain '~' or '='.
std::u16string marks(const std::u16string& s) {
    std::u16string out;
    for (char16_t c : CParagraph::Hyphenate(s)) out += c == 31 ? u'~' : c == 30 ? u'=' : c;
    return out;
}

// A mark follows the part that may stay on the line: "молоко" may break after "мо" and after
// "моло". An inner hyphen stays and is followed by mark 30 instead of 31, while a leading hyphen,
// Latin text and a word without vowels come back unmarked.
TEST(Hyphenation, Table) {
    struct row {
        std::u16string in, out;
    } rows[] = {
        {u"", u""},
        {u"молоко", u"мо~ло~ко"},
        {u"сестра", u"сестра"},  // the cluster after the vowel takes no mark
        {u"большой", u"боль~шой"},
        {u"северо-запад", u"се~ве~ро-=за~пад"},
        {u"-да", u"-да"},
        {u"hello world", u"hello world"},
        {u"вст", u"вст"},
    };
    for (const row& r : rows)
        EXPECT_EQ(marks(r.in), r.out) << std::string(r.in.begin(), r.in.end());
}

TEST(Paragraph, MarkupRuns) {
    CParagraph p;
    // Once C++ has unescaped the literal, Prepare sees a\ib/ic/pd\p\_e\\\q/ here. Italic opens
    // with a backslash and closes with a slash, but bold is the other way round: /p opens it and
    // \p closes it. Each change starts a new run, hence five.
    p.Prepare(u"a\\ib/ic/pd\\p\\_e\\\\\\q/", RGB(1, 2, 3), 0, 0);
    const auto& runs = p.runs();
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0].text, u"a");
    EXPECT_EQ(runs[1].text, u"b");
    EXPECT_EQ(runs[1].style, NorvCommon::kStyleItalic);
    EXPECT_EQ(runs[2].text, u"c");
    EXPECT_EQ(runs[3].text, u"d");
    EXPECT_EQ(runs[3].style, NorvCommon::kStyleBold);
    // "\_" a non-breaking space, "\\" one backslash, "\q" both characters,
    // the trailing '/' dropped.
    EXPECT_EQ(runs[4].text, std::u16string(1, char16_t(1)) + u"e\\\\q");
    EXPECT_EQ(runs[4].style, 0u);
    EXPECT_EQ(CParagraph::FormatText(u"a b"), u"a\\_b");
}

struct text_dc {
    HDC dc = gdi::CreateRecordingDC(400, 300);
    HFONT font;
    text_dc() {
        LOGFONTW lf{};
        // A negative height asks for a character height of 16 units without the internal leading;
        // a positive one would mean the cell height.
        lf.lfHeight = -16;
        const char16_t face[] = u"Arial";
        std::memcpy(lf.lfFaceName, face, sizeof(face));
        font = CreateFontIndirectW(&lf);
        SelectObject(dc, font);
    }
    ~text_dc() {
        // GDI does not delete a font that is still selected into a DC, so a stock font takes its
        // place first.
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
        DeleteDC(dc);
    }
    int width(const std::u16string& s) {
        SIZE sz;
        GetTextExtentPoint32W(dc, s.data(), static_cast<int>(s.size()), &sz);
        return sz.cx;
    }
};

TEST(Paragraph, WrapsAtSpacesAndKeepsNonBreakingPairs) {
    text_dc t;
    // Two spare units let "aaa bbb" fit but leave no room for a third word.
    int w = t.width(u"aaa bbb") + 2;
    CParagraph p;
    p.Prepare(u"aaa bbb ccc\\_ddd eee", 0, 0, 0);
    DCTextState s(t.dc);
    int h = p.Draw(s, w, 0, 1);
    ASSERT_EQ(p.lines().size(), 3u);
    EXPECT_EQ(h, p.line_height() * 3);
    EXPECT_EQ(p.lines()[0]->segments[0].text, u"aaa bbb");
    EXPECT_EQ(p.lines()[1]->segments[0].text, u"ccc ddd");
    EXPECT_EQ(p.lines()[2]->segments[0].text, u"eee");
    // Trailing spaces do not count.
    EXPECT_EQ(p.lines()[0]->width(), t.width(u"aaa bbb"));
}

TEST(Paragraph, LongWordAndForcedBreakEmitEmptyLines) {
    text_dc t;
    CParagraph p;
    p.Prepare(u"xxxxxxxxxxxxxxxxxxxx", 0, 0, 0);
    DCTextState s(t.dc);
    // The word is far wider than 20 units, so the first line is closed empty and the whole word
    // goes to the second instead of being cut up.
    p.Draw(s, 20, 0, 1);
    ASSERT_EQ(p.lines().size(), 2u);
    EXPECT_TRUE(p.lines()[0]->segments.empty());
    CParagraph q;
    q.Prepare(u"\\nabc", 0, 0, 0);
    q.Draw(s, 200, 0, 1);
    ASSERT_EQ(q.lines().size(), 2u);
    EXPECT_EQ(q.lines()[0]->width(), 0);
}

TEST(Paragraph, HangingIndentAndAlignment) {
    text_dc t;
    std::u16string text = u"one two three four five six seven eight nine ten";
    CParagraph p;
    p.Prepare(text, 0, 0, 0);
    DCTextState s(t.dc);
    p.Draw(s, 200, -20, 1);
    ASSERT_GE(p.lines().size(), 2u);
    EXPECT_LE(p.lines()[0]->width(), 200);
    for (size_t i = 1; i < p.lines().size(); ++i) EXPECT_LE(p.lines()[i]->width(), 180);
    gdi::ClearRecordedCalls(t.dc);
    // The rectangle is wider than the layout width of 200. Lines keep their breaks from Draw and
    // are only placed from its left edge: 10 for the first, 10 + 20 for the rest.
    RECT r{10, 10, 390, 290};
    p.DrawLines(s, r);
    std::vector<gdi::gdi_call> draws;
    for (const auto& c : gdi::RecordedCalls(t.dc))
        if (c.name == "DrawTextW") draws.push_back(c);
    ASSERT_GE(draws.size(), 2u);
    EXPECT_EQ(draws[0].points[0].x, 10);
    EXPECT_EQ(draws[1].points[0].x, 30);  // the other lines move right by 20
    EXPECT_EQ(draws[1].points[0].y, 10 + p.line_height());
    // Right alignment ends on the last visible character.
    CParagraph right;
    right.Prepare(u"end   ", 0, 0, 0);
    right.Draw(s, 300, 0, 2);
    gdi::ClearRecordedCalls(t.dc);
    right.DrawLines(s, r);
    ASSERT_FALSE(gdi::RecordedCalls(t.dc).empty());
    // Three trailing spaces must not push the word left, and the edge used is the rectangle's 390,
    // not the layout width of 300.
    EXPECT_EQ(gdi::RecordedCalls(t.dc)[0].points[0].x, 390 - t.width(u"end"));
}

TEST(Paragraph, HyphenatedWrapAddsTheHyphen) {
    text_dc t;
    CParagraph p;
    p.Prepare(u"молоко", 0, 0, 1);
    DCTextState s(t.dc);
    // The hyphen has to fit as well: "моло-" does, so the break falls at the second mark, not the
    // first.
    p.Draw(s, t.width(u"моло-") + 1, 0, 1);
    ASSERT_EQ(p.lines().size(), 2u);
    EXPECT_EQ(p.lines()[0]->segments[0].text, u"моло-");
    EXPECT_EQ(p.lines()[1]->segments[0].text, u"ко");
}

TEST(DCTextState, RestoresFontAndColour) {
    text_dc t;
    // A colour other than the default black shows that the earlier value is restored, not merely
    // reset.
    SetTextColor(t.dc, RGB(1, 1, 1));
    {
        DCTextState s(t.dc);
        s.Apply(RGB(200, 0, 0), NorvCommon::kStyleBold | NorvCommon::kStyleItalic);
        LOGFONTW lf;
        GetObjectW(GetCurrentObject(t.dc, OBJ_FONT), sizeof lf, &lf);
        EXPECT_EQ(lf.lfWeight, FW_BOLD);
        EXPECT_EQ(lf.lfItalic, 1);
        EXPECT_EQ(GetTextColor(t.dc), RGB(200, 0, 0));
        s.Apply(0, 0);
    }
    // Handles are compared, so an equal copy of the font would not pass.
    EXPECT_EQ(GetCurrentObject(t.dc, OBJ_FONT), t.font);
    EXPECT_EQ(GetTextColor(t.dc), RGB(1, 1, 1));
}

}  // namespace
