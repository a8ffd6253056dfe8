// Labels along polylines, per vertex and with leaders, on the recording DC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "map/labels/polyline_text.h"
#include "platform/gdi/recorder.h"

namespace {

LOGFONTW arial(LONG height) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    const char16_t face[] = u"Arial";
    std::memcpy(lf.lfFaceName, face, sizeof(face));
    return lf;
}

struct label_dc {
    HDC dc = gdi::CreateRecordingDC(300, 200);
    ~label_dc() { DeleteDC(dc); }
    std::vector<gdi::gdi_call> texts() const {
        std::vector<gdi::gdi_call> out;
        for (const auto& c : gdi::RecordedCalls(dc))
            if (c.name == "TextOutW") out.push_back(c);
        return out;
    }
    int width(const char16_t* s) const {
        // Measured with the same font as the label.
        LOGFONTW lf = arial(20);
        HFONT f = CreateFontIndirectW(&lf);
        HGDIOBJ old = SelectObject(dc, f);
        SIZE sz;
        GetTextExtentPoint32W(dc, s, static_cast<int>(std::char_traits<char16_t>::length(s)), &sz);
        SelectObject(dc, old);
        DeleteObject(f);
        return sz.cx;
    }
};

TEST(DirectionAngle, Table) {
    struct row {
        double x2, y2;
        int angle;
    } rows[] = {{10, 0, 1},     {0, -10, 900}, {0, 10, 2700},
                {-10, 0, 1800}, {0, 0, 0},     {10, -10, 450}};
    for (const row& r : rows)
        EXPECT_EQ(DirectionAngle(0, 0, r.x2, r.y2), r.angle) << r.x2 << "," << r.y2;
}

TEST(PolylineText, StraightLineAdvancesOneUnitMorePerCharacter) {
    label_dc d;
    POINT line[2] = {{10, 100}, {280, 100}};
    DrawPolylineText(d.dc, line, 2, arial(20), "AV", 0);
    auto t = d.texts();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text, u"A");
    EXPECT_EQ(t[0].points[0].x, 10);
    EXPECT_EQ(t[0].points[0].y, 100);
    EXPECT_EQ(t[0].font.lfEscapement, 0);
    EXPECT_EQ(t[1].points[0].x, 10 + d.width(u"A") + 1);
    EXPECT_EQ(t[0].text_align, static_cast<UINT>(TA_BASELINE));
}

TEST(PolylineText, OnePointStacksLines) {
    label_dc d;
    POINT at{50, 100};
    DrawPolylineText(d.dc, &at, 1, arial(20), "A|B", 0);
    auto t = d.texts();
    ASSERT_EQ(t.size(), 2u);
    SIZE sz;
    LOGFONTW lf = arial(20);
    HFONT f = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(d.dc, f);
    GetTextExtentPoint32W(d.dc, u"A|B", 3, &sz);
    SelectObject(d.dc, old);
    DeleteObject(f);
    EXPECT_EQ(t[1].text, u"B");
    EXPECT_EQ(t[1].points[0].y, 100);
    EXPECT_EQ(t[0].text, u"A");
    EXPECT_EQ(t[0].points[0].y, 100 - sz.cy);
}

TEST(PolylineText, VerticalLineTurnsCharacters) {
    label_dc d;
    POINT line[2] = {{100, 180}, {100, 10}};
    DrawPolylineText(d.dc, line, 2, arial(20), "ab", 0);
    auto t = d.texts();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].font.lfEscapement, 900);
    EXPECT_LT(t[1].points[0].y, t[0].points[0].y);
}

TEST(PolylineText, CornerAndOverrun) {
    label_dc d;
    POINT line[3] = {{10, 100}, {60, 100}, {60, 50}};
    DrawPolylineText(d.dc, line, 3, arial(20), "abcdefghijklmnop", 0);
    auto t = d.texts();
    ASSERT_FALSE(t.empty());
    // The text is longer than the path: the rest goes in one piece upward.
    EXPECT_GT(t.back().text.size(), 1u);
    EXPECT_EQ(t.back().font.lfEscapement, 900);
    EXPECT_EQ(t.front().font.lfEscapement, 0);
}

TEST(PolylineText, OneCharacterPerVertex) {
    label_dc d;
    POINT pts[3] = {{10, 10}, {50, 10}, {50, 60}};
    DrawPolylineText(d.dc, pts, 3, arial(20), "abcd", 1);
    auto t = d.texts();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].text, u"a");
    EXPECT_EQ(t[1].text, u"b");
    EXPECT_EQ(t[2].text, u"cd");
    EXPECT_EQ(t[2].points[0].x, 50);
    EXPECT_EQ(t[2].points[0].y, 60);
    EXPECT_EQ(t[2].font.lfEscapement, 2700);
}

TEST(PolylineText, LeaderSideLines) {
    label_dc d;
    POINT pts[2] = {{10, 150}, {100, 100}};
    DrawPolylineText(d.dc, pts, 2, arial(20), "Main|^up|<left|>right", 2);
    auto t = d.texts();
    ASSERT_EQ(t.size(), 4u);
    int W = d.width(u"Main");
    EXPECT_EQ(t[0].points[0].x, 100);                       // the plain line fills W
    EXPECT_EQ(t[1].points[0].x, 100 - d.width(u"up") / 2);  // centred on the leader's end
    EXPECT_EQ(t[2].points[0].x, 100 - d.width(u"left"));    // ends at it
    EXPECT_EQ(t[3].points[0].x, 100 + W);                   // starts at the underline's end
    bool underline = false;
    for (const auto& c : gdi::RecordedCalls(d.dc))
        if (c.name == "Polyline" && c.points[0].x == 100 && c.points[1].x == 100 + W)
            underline = true;
    EXPECT_TRUE(underline);
    gdi::ClearRecordedCalls(d.dc);
    DrawPolylineText(d.dc, pts, 2, arial(20), "x", 4);
    EXPECT_TRUE(gdi::RecordedCalls(d.dc).empty());
}

}  // namespace

namespace {

// Points of an arc about (cx, cy) of radius r from angle a0 to a1 (degrees,
// counter-clockwise on the screen), n segments.
std::vector<POINT> arc(double cx, double cy, double r, double a0, double a1, int n) {
    std::vector<POINT> out;
    for (int i = 0; i <= n; ++i) {
        double a = (a0 + (a1 - a0) * i / n) * M_PI / 180;
        out.push_back({static_cast<LONG>(std::lround(cx + r * std::cos(a))),
                       static_cast<LONG>(std::lround(cy - r * std::sin(a)))});
    }
    return out;
}

// Whether two convex quadrilaterals share more than an edge or a corner.
bool quads_overlap(const GlyphBox& p, const GlyphBox& q) {
    for (const GlyphBox* b : {&p, &q})
        for (int e = 0; e < 4; ++e) {
            const auto& u = b->corner[e];
            const auto& v = b->corner[(e + 1) % 4];
            double ax = -(v.y - u.y), ay = v.x - u.x;
            double p_lo = 1e300, p_hi = -1e300, q_lo = 1e300, q_hi = -1e300;
            for (const auto& c : p.corner)
                p_lo = std::min(p_lo, c.x * ax + c.y * ay), p_hi = std::max(p_hi, c.x * ax + c.y * ay);
            for (const auto& c : q.corner)
                q_lo = std::min(q_lo, c.x * ax + c.y * ay), q_hi = std::max(q_hi, c.x * ax + c.y * ay);
            if (p_hi <= q_lo + 1e-9 || q_hi <= p_lo + 1e-9) return false;
        }
    return true;
}

}  // namespace

TEST(PolylineText, CurveTooShortForItsTextIsNotDrawn) {
    // A small square's ring, the text far longer than its upper half: the
    // rest would run straight off the ring into the glyphs along it.
    label_dc d;
    std::vector<POINT> ring = arc(150, 120, 30, 180, 0, 12);
    const char* text = "Sobornaya ploshchad";
    DrawPolylineText(d.dc, ring.data(), static_cast<int>(ring.size()), arial(20), text, 0);
    EXPECT_TRUE(d.texts().empty());
    EXPECT_TRUE(TextAlongPolylineBoxes(d.dc, ring.data(), static_cast<int>(ring.size()),
                                       arial(20), text)
                    .empty());
}

TEST(PolylineText, GlyphsAlongACurveDoNotOverlap) {
    struct row {
        double r, a0, a1;
        int segments;
    } rows[] = {
        {400, 120, 60, 24},  // a gentle arc, the text on its outer side
        {400, 240, 300, 24},  // and on its inner side
        {90, 180, 0, 10},     // a square's ring wide enough for the text
        {90, 180, 360, 10},   // its lower half, the text inside the ring
    };
    for (const row& r : rows) {
        label_dc d;
        std::vector<POINT> line = arc(150, 100, r.r, r.a0, r.a1, r.segments);
        std::vector<GlyphBox> boxes = TextAlongPolylineBoxes(
            d.dc, line.data(), static_cast<int>(line.size()), arial(20), "Sobornaya ploshchad");
        ASSERT_EQ(boxes.size(), 19u) << r.r << " " << r.a0;
        for (std::size_t i = 0; i + 1 < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size() && j <= i + 2; ++j)
                EXPECT_FALSE(quads_overlap(boxes[i], boxes[j]))
                    << "glyphs " << i << " and " << j << " on the arc of radius " << r.r;
        // What is drawn is what was laid out: one character a box.
        DrawPolylineText(d.dc, line.data(), static_cast<int>(line.size()), arial(20),
                         "Sobornaya ploshchad", 0);
        EXPECT_EQ(d.texts().size(), boxes.size());
    }
}

TEST(PolylineText, TurnTooSharpForTheTextIsRefused) {
    // A ring so tight that the glyphs inside it would be drawn into each
    // other: no label rather than a garbled one.
    label_dc d;
    std::vector<POINT> ring = arc(150, 100, 14, 200, 340, 12);
    EXPECT_TRUE(TextAlongPolylineBoxes(d.dc, ring.data(), static_cast<int>(ring.size()),
                                       arial(20), "abcdefgh")
                    .empty());
    DrawPolylineText(d.dc, ring.data(), static_cast<int>(ring.size()), arial(20), "abcdefgh", 0);
    EXPECT_TRUE(d.texts().empty());
}
