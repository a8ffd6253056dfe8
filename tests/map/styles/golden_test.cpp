// A few drawings compared with stored PNG images, with a tolerance: the
// fonts are pinned by the substitution table (Arial is Liberation Sans).
// NORV_UPDATE_GOLDEN=1 writes the images instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "map/style/graph_library.h"
#include "platform/gdi/picture_bitmap.h"
#include "platform/gdi/recorder.h"
#include "tools/citywriter/graphlib_writer.h"

namespace {

std::string golden_path(const std::string& name) {
    // Without the variable the path is relative to the working directory, so the tests must then
    // be started from the source root.
    const char* root = std::getenv("NORV_SOURCE_DIR");
    return std::string(root ? root : ".") + "/tests/map/styles/golden/" + name + ".png";
}

// Pixels differing by more than 64 in a channel may be at most 0.5 % of all.
void expect_golden(HDC dc, const std::string& name) {
    std::string path = golden_path(name);
    // Only the variable's presence counts: an empty value or 0 also overwrites the stored image.
    if (std::getenv("NORV_UPDATE_GOLDEN")) {
        // A failed ASSERT returns from this helper only. The calling test goes on and still
        // deletes its device context.
        ASSERT_TRUE(gdi::save_png(dc, path));
        return;
    }
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    imaging::picture want;
    ASSERT_TRUE(imaging::decode(bytes.data(), bytes.size(), want)) << path;
    // The pixels come from the bitmap selected into the device context, so it must still be
    // selected when this runs.
    imaging::picture got =
        gdi::picture_from_bitmap(static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP)));
    // The sizes must match before the loop, which uses one index for both pixel arrays.
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    size_t off = 0;
    // Shifts 0, 8 and 16 visit the three colour channels; the top byte is ignored. The break ends
    // the channel loop, so a pixel counts once however many of its channels differ.
    for (size_t i = 0; i < got.pixels.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8) {
            int a = (got.pixels[i] >> shift) & 0xFF, b = (want.pixels[i] >> shift) & 0xFF;
            if (std::abs(a - b) > 64) {
                ++off;
                break;
            }
        }
    // For the 160 x 120 drawing this allows 19200 / 200 = 96 differing pixels.
    EXPECT_LE(off, got.pixels.size() / 200) << name << ": " << off << " pixels differ";
}

TEST(Golden, Shapes) {
    HDC dc = gdi::CreateRecordingDC(160, 120);
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 200));
    HGDIOBJ old_brush = SelectObject(dc, hatch);
    // The background mode is still opaque here, so this colour fills the gaps between the hatch
    // lines.
    SetBkColor(dc, RGB(255, 255, 180));
    // The points visit every second tip, so the edges cross. Winding mode fills the centre too,
    // which alternate mode would leave empty.
    POINT star[5] = {{40, 10}, {65, 80}, {5, 35}, {75, 35}, {15, 80}};
    SetPolyFillMode(dc, WINDING);
    Polygon(dc, star, 5);
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    SelectObject(dc, green);
    HPEN wide = CreatePen(PS_SOLID, 3, RGB(120, 0, 0));
    HGDIOBJ old_pen = SelectObject(dc, wide);
    Ellipse(dc, 85, 10, 150, 55);
    // The two last points give the radials, to the right and to the top of the box's centre. Arcs
    // run counterclockwise by default, so this is the upper right quarter.
    Pie(dc, 85, 60, 150, 115, 150, 88, 118, 60);
    SelectObject(dc, old_pen);
    HPEN dash = CreatePen(PS_DASHDOT, 1, RGB(0, 0, 0));
    SelectObject(dc, dash);
    // Otherwise the gaps of the dash-dot pen would be painted in the background colour.
    SetBkMode(dc, TRANSPARENT);
    POINT zig[4] = {{5, 110}, {30, 90}, {55, 110}, {80, 90}};
    Polyline(dc, zig, 4);
    // The original pen and brush go back first, because a GDI object must not be deleted while it
    // is selected.
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(hatch);
    DeleteObject(green);
    DeleteObject(wide);
    DeleteObject(dash);
    expect_golden(dc, "shapes");
    DeleteDC(dc);
}

TEST(Golden, DefaultStyles) {
    citywriter::bytes s = citywriter::default_graphlib();
    GraphLibrary lib;
    lib.Load(s.data(), s.size());
    HDC dc = gdi::CreateRecordingDC(240, 160);
    // Dividing by the device's own units per tenth of a millimetre cancels its resolution, so the
    // image doesn't depend on it.
    lib.SetScale(1.0 / UnitsPerTenthMm(dc), dc);  // one pixel per tenth of a millimetre
    POINT park[4] = {{10, 10}, {110, 10}, {110, 70}, {10, 70}};
    POINT water[4] = {{130, 10}, {230, 20}, {220, 70}, {140, 60}};
    // One polygon of four points; the array holds one count for each polygon.
    INT counts[1] = {4};
    // The style numbers are those of the default library: brushes 2 and 3 are Park and Water, pen
    // 4 is Tram, symbols 1 and 3 are Stop and Arrow.
    lib.FillArea(dc, park, counts, 1, 2, false);
    lib.FillArea(dc, water, counts, 1, 3, false);
    POINT tram[3] = {{10, 100}, {120, 85}, {230, 110}};
    lib.DrawPolyline(dc, tram, 3, 4, false);
    POINT stops[3] = {{30, 140}, {90, 140}, {150, 140}};
    lib.DrawSymbols(dc, stops, 3, 1, false, 0);
    POINT arrows[2] = {{190, 130}, {230, 150}};
    lib.DrawSymbols(dc, arrows, 2, 3, false, 1);
    lib.ResetGdi(dc);
    expect_golden(dc, "default_styles");
    DeleteDC(dc);
}

TEST(Golden, LabelAlongACurve) {
    citywriter::bytes s = citywriter::default_graphlib();
    GraphLibrary lib;
    lib.Load(s.data(), s.size());
    HDC dc = gdi::CreateRecordingDC(240, 120);
    lib.SetScale(1.0 / UnitsPerTenthMm(dc), dc);
    POINT street[4] = {{10, 100}, {80, 60}, {160, 60}, {230, 20}};
    // The same points carry the line and the label. The line goes first so that the text lies on
    // top.
    lib.DrawPolyline(dc, street, 4, 1, false);
    // A hex escape takes as many hex digits as follow it, so the space after the last escape is
    // what ends it.
    lib.DrawText(dc, street, 4, "\xD3\xEB\xE8\xF6\xE0 Street", 1, false, 0);
    lib.ResetGdi(dc);
    expect_golden(dc, "label_curve");
    DeleteDC(dc);
}

}  // namespace
