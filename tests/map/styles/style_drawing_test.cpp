// Style drawing through GraphLibrary, checked on the recording DC.
#include <gtest/gtest.h>

#include "map/style/graph_library.h"
#include "platform/gdi/recorder.h"
#include "map/screen/screen.h"
#include "tools/citywriter/default_styles.h"
#include "tools/citywriter/graphlib_writer.h"

namespace {

using namespace citywriter;

struct fixture {
    GraphLibrary lib;
    HDC dc = gdi::CreateRecordingDC(120, 120);
    fixture() {
        bytes s = default_graphlib();
        lib.Load(s.data(), s.size());
        // Style units are tenths of a millimetre: scale 1 unit per 0.1 mm.
        SetMapMode(dc, MM_LOMETRIC);
        // Back to pixels before SetScale, because UnitsPerTenthMm depends on the map mode in
        // force.
        SetMapMode(dc, MM_TEXT);
        // The scale cancels the DC's own factor, so one style unit becomes one pixel and a 2 mm
        // street is 20 pixels wide. The widths expected in the tests rest on this.
        lib.SetScale(1.0 / UnitsPerTenthMm(dc), dc);
    }
    ~fixture() {
        // The library lets go of its GDI objects while the DC still exists; the reverse order
        // would hand ResetGdi a deleted DC.
        lib.ResetGdi(dc);
        DeleteDC(dc);
    }
    // Returns copies in drawing order. A result survives ClearRecordedCalls but does not see later
    // drawing, so tests call this again after each step.
    std::vector<gdi::gdi_call> named(const std::string& n) const {
        std::vector<gdi::gdi_call> out;
        for (const auto& c : gdi::RecordedCalls(dc))
            if (c.name == n) out.push_back(c);
        return out;
    }
};

TEST(UnitsPerTenthMm, ByMapMode) {
    HDC dc = gdi::CreateRecordingDC(1024, 100);
    // 1024 pixels at 96 dpi are 271 mm.
    EXPECT_NEAR(UnitsPerTenthMm(dc), 1024.0 / 271 / 10, 1e-9);
    SetMapMode(dc, MM_LOMETRIC);
    // One MM_LOMETRIC unit is 0.1 mm and one MM_HIMETRIC unit is 0.01 mm, giving 1 and 10 whatever
    // the screen size.
    EXPECT_EQ(UnitsPerTenthMm(dc), 1.0);
    SetMapMode(dc, MM_HIMETRIC);
    EXPECT_EQ(UnitsPerTenthMm(dc), 10.0);
    DeleteDC(dc);
}

TEST(StyleDrawing, PenIsScaledAndReusedUntilTheIdChanges) {
    fixture f;
    POINT line[2] = {{10, 10}, {100, 10}};
    f.lib.DrawPolyline(f.dc, line, 2, 2, false);  // street, 2 mm
    f.lib.DrawPolyline(f.dc, line, 2, 2, false);
    auto calls = f.named("Polyline");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].pen.lopnWidth.x, 20);
    EXPECT_EQ(calls[0].pen.lopnColor, RGB(160, 160, 160));
    EXPECT_EQ(calls[0].bk_mode, TRANSPARENT);
    EXPECT_EQ(f.lib.CurrentPenId(), 2);
    f.lib.DrawPolyline(f.dc, line, 2, 2, true);
    // The highlight colour changes between two draws of the same pen id. A highlighted pen kept
    // under its id would still have the old colour, so the current id becomes -1 and the pen is
    // made anew.
    f.lib.SetHighlight(RGB(255, 0, 0), 0, false);
    f.lib.DrawPolyline(f.dc, line, 2, 2, true);
    calls = f.named("Polyline");
    EXPECT_EQ(calls.back().pen.lopnColor, RGB(255, 0, 0));
    EXPECT_EQ(f.lib.CurrentPenId(), -1);  // highlighted objects are not reused
}

// Drawing into the double-size anti-aliasing buffer, where every coordinate
// is doubled, the pens are twice as wide: the street, the one-unit outline
// of a brush without an outline pen, and the logo leader.
TEST(StyleDrawing, PensAreDoubledInTheDoubleSizeBuffer) {
    fixture f;
    POINT line[2] = {{10, 10}, {100, 10}};
    POINT area[4] = {{10, 20}, {60, 20}, {60, 60}, {10, 60}};
    INT counts[1] = {4};
    for (bool doubled : {false, true}) {
        SCOPED_TRACE(doubled);
        gdi::ClearRecordedCalls(f.dc);
        // A pen is reused while its id stays the same, so the one from the previous pass must be
        // dropped or it could keep its undoubled width.
        f.lib.ResetGdi(f.dc);
        f.lib.SetDoubleSize(doubled);
        int k = doubled ? 2 : 1;
        f.lib.DrawPolyline(f.dc, line, 2, 2, false);      // street, 2 mm
        f.lib.FillArea(f.dc, area, counts, 1, 4, false);  // hollow: outlined by pen 1
        // Only the signature is filled in: the checks look at the leader's line and not at the
        // picture.
        uint8_t bmp[58] = {'B', 'M'};
        f.lib.DrawLeaderAndImage(f.dc, line, 2, bmp, sizeof bmp, 2, RGB(0, 128, 0), false);
        auto calls = f.named("Polyline");
        ASSERT_GE(calls.size(), 3u);
        // The calls come in drawing order: street first, then the area's outline, with the leader
        // last.
        EXPECT_EQ(calls[0].pen.lopnWidth.x, 20 * k);
        EXPECT_EQ(calls[1].pen.lopnWidth.x, 1 * k);
        EXPECT_EQ(calls.back().pen.lopnWidth.x, 2 * k);
    }
    f.lib.SetDoubleSize(false);
}

TEST(StyleDrawing, ModesOfDecoratedPens) {
    fixture f;
    POINT line[2] = {{10, 50}, {110, 50}};
    // Pen 4 is drawn with its decoration in mode 1 only; modes 2 and 0 reduce it to a single line
    // one pixel wide.
    struct row {
        int mode;
        bool decorated;
    } rows[] = {{1, true}, {2, false}, {0, false}};
    for (const row& r : rows) {
        gdi::ClearRecordedCalls(f.dc);
        f.lib.SetMode(r.mode);
        // The same pen id is used on every pass, so the pen made for the previous mode is
        // discarded first.
        f.lib.ResetGdi(f.dc);
        f.lib.DrawPolyline(f.dc, line, 2, 4, false);
        auto calls = f.named("Polyline");
        if (r.decorated) {
            EXPECT_GT(calls.size(), 2u) << r.mode;  // base line and ticks
        } else {
            ASSERT_EQ(calls.size(), 1u) << r.mode;
            EXPECT_EQ(calls[0].pen.lopnWidth.x, 1);
        }
    }
}

TEST(StyleDrawing, SymbolsAreCrossesInReducedMode) {
    fixture f;
    POINT at{50, 50};
    f.lib.SetMode(0);
    f.lib.DrawSymbols(f.dc, &at, 1, 1, false, 0);
    auto lines = f.named("Polyline");
    ASSERT_EQ(lines.size(), 2u);
    // The cross reaches two pixels to each side of the point: 50 - 2 = 48 and 50 + 2 = 52. Its two
    // strokes are the two Polyline calls.
    EXPECT_EQ(lines[0].points[0].x, 48);
    EXPECT_EQ(lines[0].points[1].x, 52);
    EXPECT_TRUE(f.named("Ellipse").empty());
    gdi::ClearRecordedCalls(f.dc);
    f.lib.SetMode(1);
    f.lib.DrawSymbols(f.dc, &at, 1, 1, false, 0);
    EXPECT_EQ(f.named("Ellipse").size(), 1u);
}

TEST(StyleDrawing, BrushesFillAndOutline) {
    fixture f;
    POINT sq[4] = {{20, 20}, {60, 20}, {60, 60}, {20, 60}};
    INT counts[1] = {4};
    f.lib.FillArea(f.dc, sq, counts, 1, 1, false);  // building, outline pen 5
    auto poly = f.named("Polygon");
    ASSERT_EQ(poly.size(), 1u);
    EXPECT_EQ(poly[0].brush.lbColor, RGB(230, 210, 180));
    EXPECT_EQ(poly[0].fill_mode, WINDING);
    // The outline is a separate Polyline with its own pen, not the border of the Polygon call, so
    // fill and outline can be checked apart.
    auto outline = f.named("Polyline");
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0].pen.lopnColor, RGB(120, 90, 60));
    EXPECT_EQ(GetPixel(f.dc, 40, 40), RGB(230, 210, 180));
    // Hatch 3 of the park brush: text colour = brush colour, background from the record.
    gdi::ClearRecordedCalls(f.dc);
    f.lib.FillArea(f.dc, sq, counts, 1, 2, false);
    poly = f.named("Polygon");
    ASSERT_EQ(poly.size(), 1u);
    // A monochrome pattern brush takes its colours from the DC, so the text and background colours
    // are checked here instead of lbColor.
    EXPECT_EQ(poly[0].brush.lbStyle, static_cast<UINT>(BS_PATTERN));
    EXPECT_EQ(poly[0].text_color, RGB(0, 140, 0));
    EXPECT_EQ(poly[0].bk_color, RGB(220, 255, 220));
    EXPECT_EQ(poly[0].bk_mode, OPAQUE);
}

TEST(StyleDrawing, HighlightOfHollowAndFilledBrushes) {
    fixture f;
    POINT sq[4] = {{20, 20}, {60, 20}, {60, 60}, {20, 60}};
    INT counts[1] = {4};
    // With the last argument true a highlighted area is not filled: the brush is hollow, the
    // inside stays white and the outline takes the highlight colour.
    f.lib.SetHighlight(RGB(255, 0, 0), 0, true);
    f.lib.FillArea(f.dc, sq, counts, 1, 1, true);
    ASSERT_EQ(f.named("Polygon").size(), 1u);
    EXPECT_EQ(f.named("Polygon")[0].brush.lbStyle, static_cast<UINT>(BS_HOLLOW));
    EXPECT_EQ(GetPixel(f.dc, 40, 40), RGB(255, 255, 255));
    auto outline = f.named("Polyline");
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0].pen.lopnColor, RGB(255, 0, 0));
    gdi::ClearRecordedCalls(f.dc);
    // With false the roles swap: the fill takes the highlight colour.
    f.lib.SetHighlight(RGB(255, 0, 0), 0, false);
    f.lib.FillArea(f.dc, sq, counts, 1, 1, true);
    auto poly = f.named("Polygon");
    ASSERT_EQ(poly.size(), 1u);
    EXPECT_EQ(poly[0].brush.lbColor, RGB(255, 0, 0));
    outline = f.named("Polyline");
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0].pen.lopnColor, RGB(120, 90, 60));  // the outline keeps its colour
}

TEST(StyleDrawing, MissingOutlinePenAndMissingPatternPicture) {
    graphlib_writer w;
    // Pen 99 is not in this library, which holds nothing but the two brushes. The outline then
    // falls back to a black line one pixel wide.
    w.add(2, brush_style(1, "no outline", brush_data{0, 0, brush16{0, 0xFF, 0}, 99, 0}));
    // Style 3, hatch 0: needs the pattern picture, which is missing.
    w.add(2, brush_style(2, "no pattern", brush_data{0, 0, brush16{3, 0xFF00, 0}, 99, 0}));
    bytes s = w.build();
    GraphLibrary lib;
    lib.Load(s.data(), s.size());
    HDC dc = gdi::CreateRecordingDC(80, 80);
    POINT sq[4] = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};
    INT counts[1] = {4};
    for (int mode : {1, 0}) {
        lib.SetMode(mode);
        for (int id : {1, 2}) {
            // Clearing for each mode and brush keeps an outline from an earlier pass from
            // satisfying this one.
            gdi::ClearRecordedCalls(dc);
            lib.FillArea(dc, sq, counts, 1, id, false);
            bool outlined = false;
            for (const auto& c : gdi::RecordedCalls(dc))
                if (c.name == "Polyline") {
                    outlined = true;
                    EXPECT_EQ(c.pen.lopnWidth.x, 1);
                    EXPECT_EQ(c.pen.lopnColor, 0u);
                }
            EXPECT_TRUE(outlined) << mode << " " << id;
        }
    }
    lib.ResetGdi(dc);
    DeleteDC(dc);
}

TEST(StyleDrawing, FontSizesByPlacement) {
    graphlib_writer w;
    font_data tiny;
    tiny.height = 2;
    w.add(3, font_style(1, "tiny", tiny, 0xFF));
    bytes s = w.build();
    GraphLibrary lib;
    lib.Load(s.data(), s.size());
    HDC dc = gdi::CreateRecordingDC(100, 100);
    POINT p[2] = {{10, 50}, {90, 50}};
    // Two points place the text along a line, where a font this small is skipped altogether.
    lib.DrawText(dc, p, 2, "ab", 1, false, 0);
    EXPECT_TRUE(gdi::RecordedCalls(dc).empty());  // height 2 is below 3
    // With a single point the same font is drawn at height 2, so the lower limit of 3 does not
    // hold for this placement.
    lib.DrawText(dc, p, 1, "ab", 1, false, 10);
    ASSERT_EQ(gdi::RecordedCalls(dc).size(), 1u);
    EXPECT_EQ(gdi::RecordedCalls(dc)[0].name, "TextOutW");
    EXPECT_EQ(gdi::RecordedCalls(dc)[0].font.lfHeight, 2);
    EXPECT_EQ(gdi::RecordedCalls(dc)[0].text_color, 0xFFu);
    gdi::ClearRecordedCalls(dc);
    // Only the last argument differs from the call that drew: 10 gives text, 13 gives none.
    lib.DrawText(dc, p, 1, "ab", 1, false, 13);
    EXPECT_TRUE(gdi::RecordedCalls(dc).empty());
    // Mode 0 suppresses the label even with the arguments that drew it in the default mode.
    lib.SetMode(0);
    lib.DrawText(dc, p, 1, "ab", 1, false, 10);
    EXPECT_TRUE(gdi::RecordedCalls(dc).empty());
    lib.ResetGdi(dc);
    DeleteDC(dc);
}

TEST(StyleDrawing, LabelColourUnderXor) {
    fixture f;
    f.lib.SetHighlight(0, RGB(0, 0, 255), false);
    SetROP2(f.dc, R2_XORPEN);
    POINT p[2] = {{10, 50}, {110, 50}};
    f.lib.DrawText(f.dc, p, 2, "AB", 1, false, 0);
    auto texts = f.named("TextOutW");
    ASSERT_FALSE(texts.empty());
    // Under R2_XORPEN the expected colour is the complement of the label colour given to
    // SetHighlight: (0, 0, 255) becomes (255, 255, 0).
    EXPECT_EQ(texts[0].text_color, RGB(255, 255, 0));
    EXPECT_EQ(texts[0].text_align, static_cast<UINT>(TA_BASELINE));
}

}  // namespace

namespace {

// A stop's name in the city style is readable on the screen: its capital
// letters are at least 9 pixels high (the ink of a capital, measured).
TEST(CityStyle, StopNamesAreAtLeastNinePixelsHigh) {
    citywriter::bytes s = citywriter::city_graphlib();
    GraphLibrary lib;
    ASSERT_TRUE(lib.Load(s.data(), s.size()));
    ScreenDevice d;
    // The millimetre sizes follow from the pixels at 96 dpi: 200 * 25.4 / 96 is about 52.9 mm.
    // Fixing the device makes the measured height independent of the machine.
    d.width_px = 200, d.height_px = 100, d.width_mm = 200 * 25.4 / 96, d.height_mm = 100 * 25.4 / 96;
    SetDesktopDevice(d);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(nullptr, 200, 100);
    // A new memory DC has only a 1x1 bitmap, so a real one must be selected before anything is
    // drawn or read back.
    HGDIOBJ old = SelectObject(dc, bm);
    RECT all{0, 0, 200, 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    lib.SetMode(1);
    lib.SetScale(1.0, dc);
    POINT at{20, 20};
    // The text repeats one letter, so the ink height of the whole label is that of a single
    // capital.
    lib.DrawText(dc, &at, 1, "\xCD\xCD", citywriter::city_style::kStopName, false, 10);
    int top = -1, bottom = -1;
    // Rows are scanned from the top down: the first one with ink sets top, and each later one
    // moves bottom. Faint anti-aliased edges fall short of the threshold and add no height.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if ((GetPixel(dc, x, y) & 0xFF) < 0x80) {  // at least half the text colour
                if (top < 0) top = y;
                bottom = y;
            }
    // Without any ink both values stay -1 and the height below would come out as 1, hiding the
    // real cause, so this case is reported separately.
    ASSERT_GE(top, 0) << "no stop name drawn";
    // Both rows count, hence the + 1: ink from row 20 to row 28 is 9 pixels high.
    EXPECT_GE(bottom - top + 1, 9);
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    // The desktop device is shared by the whole process, so the default goes back for the tests
    // that follow.
    SetDesktopDevice(ScreenDevice{});
}

}  // namespace
