// The screen transform: matrix, scale limits, supersampling, device limits,
// zooming, constraining and clipping, on a screen of stated device size.
#include <gtest/gtest.h>

#include "map/screen/screen.h"
#include "map/screen/screen_clipper.h"

namespace {

// 10 pixels per millimetre: 1:250 needs 0.25 map units (of 1 cm) per pixel.
TScreen make_screen(int w, int h) {
    // The page starts at device (0, 0), so the device coordinates in these tests are pixel offsets
    // from its top left corner.
    RECT page{0, 0, w, h};
    return TScreen(nullptr, 10.0, page, 10000);
}

// The rectangle is twice as wide as it is high while the window is square, so only one axis can
// fit exactly. Width needs 800 / 100 = 8 units per pixel and height 400 / 100 = 4; the larger
// value wins, so the whole rectangle stays visible.
TEST(Screen, VisibleRectAnchorsTheTopLeftCorner) {
    TScreen s = make_screen(100, 100);
    s.SetVisibleRect(GeoRect(0, 0, 800, 400));
    EXPECT_DOUBLE_EQ(s.GetUnitsPerPixel(), 8);
    POINT d[1] = {{0, 0}};
    GeoPoint m[1];
    s.DeviceToMap(d, m, 1);
    // Device y grows downward and map y upward, so device (0, 0) is the rectangle's minX and maxY.
    EXPECT_EQ(m[0].x, 0);
    EXPECT_EQ(m[0].y, 400);
    GeoRect v = s.GetVisibleRect();
    EXPECT_EQ(v.minX, 0);
    // The spare height goes below the rectangle: 100 pixels of 8 units are 800 units, and 400 -
    // 800 = -400.
    EXPECT_EQ(v.minY, -400);
    EXPECT_EQ(v.maxX, 800);
    EXPECT_EQ(v.maxY, 400);
}

TEST(Screen, NoScaleBelowTheMinimum) {
    TScreen s = make_screen(100, 100);
    // Two units over 100 pixels would be 0.02 units per pixel, far below the limit, so the scale
    // is held at that of 1:250.
    s.SetVisibleRect(GeoRect(0, 0, 2, 2));
    EXPECT_DOUBLE_EQ(s.GetUnitsPerPixel(), s.UnitsPerPixelForScale(250));
    // One pixel is 0.1 mm, which at 1:250 stands for 25 mm, that is 2.5 units of 1 cm.
    EXPECT_DOUBLE_EQ(s.UnitsPerPixelForScale(250), 2.5);
}

TEST(Screen, SupersamplingDoublesAxisAlignedPoints) {
    TScreen s = make_screen(100, 100);
    s.SetVisibleRect(GeoRect(0, 0, 1000, 1000));  // 10 units per pixel, y up
    GeoPoint p{107, 1000 - 107};                  // device (10.7, 10.7)
    POINT d;
    s.MapToDevice(&p, &d, 1);
    // 10.7 is cut to 10 on both axes, not rounded to 11.
    EXPECT_EQ(d.x, 10);
    EXPECT_EQ(d.y, 10);
    s.SetSupersampling(true);
    s.MapToDevice(&p, &d, 1);
    // The axes differ here. In x the doubling comes before the cut, 10.7 * 2 = 21.4 giving 21; the
    // y of 20 equals twice the already cut 10. A change that treats both axes alike fails one of
    // these two lines.
    EXPECT_EQ(d.x, 21);
    EXPECT_EQ(d.y, 20);
}

TEST(Screen, DeviceCoordinatesAreLimited) {
    TScreen s = make_screen(100, 100);
    s.SetVisibleRect(GeoRect(0, 0, 1000, 1000));
    // At 10 units per pixel these points lie 600000 pixels from the origin: 6000000 / 10 in x, and
    // (1000 - 6001000) / 10 = -600000 in y. Each such coordinate is held at 500000 with its sign
    // kept.
    GeoPoint far[2] = {{6000000, 1000}, {-6000000, 1000 + 6000000}};
    POINT d[2];
    s.MapToDevice(far, d, 2);
    EXPECT_EQ(d[0].x, 500000);
    EXPECT_EQ(d[1].x, -500000);
    EXPECT_EQ(d[1].y, -500000);
}

TEST(Screen, RelativeZoomHalvesAroundThePoint) {
    TScreen s = make_screen(100, 100);
    s.SetVisibleRect(GeoRect(0, 0, 1000, 1000));
    GeoRect out;
    // The factor multiplies the visible size, 1000 * 0.5 = 500, so the result is 250 to 750 on
    // both axes. The rectangle comes back through out, and the screen itself must still be at 10
    // units per pixel afterwards.
    s.ZoomRect(500, 500, &out, 0.5, false, false);
    EXPECT_EQ(out.maxX - out.minX, 500);
    EXPECT_EQ(out.maxY - out.minY, 500);
    EXPECT_EQ((out.minX + out.maxX) / 2, 500);
    EXPECT_EQ((out.minY + out.maxY) / 2, 500);
    EXPECT_DOUBLE_EQ(s.GetUnitsPerPixel(), 10);  // restored
}

// Zooming about points at the ends of the coordinates' range, on a window
// a pixel wide and a tall one, gives a rectangle about the point, clamped to
// the range, never a wrapped (empty) one.
TEST(Screen, ZoomRectanglesAtTheRangesEndsAreClampedNotWrapped) {
    // The window size and the map point to zoom about.
    struct zoom_case {
        int w, h;
        int32_t x, y;
    };
    // In the square window the visible side is 1000000 units, or 500000 after the zoom, so a point
    // at the end of the range has 250000 units beyond it that 32 bits can't hold. The one pixel
    // wide window needs 1000000 units per pixel, and 4096 rows of that are about 4.1 billion
    // units, more than INT32_MAX, before the zoom halves them.
    for (zoom_case c : {zoom_case{100, 100, INT32_MAX, INT32_MAX},
                        zoom_case{100, 100, INT32_MIN + 1, INT32_MIN + 1},
                        zoom_case{1, 4096, 5000000, 5000000}, zoom_case{1, 4096, INT32_MAX, 0}}) {
        TScreen s = make_screen(c.w, c.h);
        s.SetVisibleRect(GeoRect(0, 0, 1000000, 1000000));
        GeoRect out;
        s.ZoomRect(c.x, c.y, &out, 0.5, false, false);
        // An edge that wrapped round would land at the other end of the range and put the minimum
        // above the maximum.
        ASSERT_LT(out.minX, out.maxX) << c.x << "," << c.y << " at " << c.w << "x" << c.h;
        EXPECT_LT(out.minY, out.maxY) << c.x << "," << c.y;
        // Both ends count as inside. With x at INT32_MAX this holds only if maxX is exactly
        // INT32_MAX.
        EXPECT_TRUE(out.minX <= c.x && c.x <= out.maxX) << out.minX << ".." << out.maxX;
        EXPECT_TRUE(out.minY <= c.y && c.y <= out.maxY) << out.minY << ".." << out.maxY;
    }
}

TEST(Screen, MovesByWholePixelsKeepTheScaleAndZoomRectanglesLeaveNoTrace) {
    TScreen s = make_screen(640, 400);
    // The width is 6417 units over 640 pixels, about 10.03 per pixel, against 4000 / 400 = 10 for
    // the height. The uneven width therefore sets the scale, and rounding errors would show.
    s.SetVisibleRect(GeoRect(3, 7, 6403 + 17, 4007));  // a scale of no round number
    GeoMatrix before = s;
    GeoRect out;
    s.ZoomRect(1000, 1000, &out, 0.5, false, true);
    // These compare doubles exactly on purpose: a matrix that was recomputed instead of put back
    // could differ in the last bits.
    EXPECT_EQ(s.tx_, before.tx_);
    EXPECT_EQ(s.ty_, before.ty_);
    EXPECT_EQ(s.a_, before.a_);
    double u = s.GetUnitsPerPixel();
    int32_t scale = s.CalcScale();
    // The map point now under device (30, -12) must lie under the window's origin once the screen
    // has moved by the same amount.
    POINT p{30, -12};
    GeoPoint m;
    s.DeviceToMap(&p, &m, 1);
    s.MoveByPixels(30, -12);
    POINT now;
    s.MapToDevice(&m, &now, 1);
    // A pixel of tolerance is needed because map and device coordinates are both whole numbers, so
    // the round trip loses fractions.
    EXPECT_NEAR(now.x, 0, 1);
    EXPECT_NEAR(now.y, 0, 1);
    // Only the offsets change, and by whole pixels, which is why the scale below can be compared
    // for equality.
    EXPECT_EQ(s.tx_, before.tx_ - 30);
    EXPECT_EQ(s.ty_, before.ty_ + 12);
    EXPECT_EQ(s.GetUnitsPerPixel(), u);
    EXPECT_EQ(s.CalcScale(), scale);
    GeoRect v = s.GetVisibleRect();
    RECT d;
    s.GetDeviceRect(&d);
    GeoRect shown;
    s.DeviceRectToMap(d, &shown);
    // The visible rectangle must agree with mapping the device rectangle, so both have to follow
    // the move.
    EXPECT_EQ(v.minX, shown.minX);
    EXPECT_EQ(v.maxY, shown.maxY);
}

TEST(Screen, ClippedPolylineKeepsExitAndReentryTogether) {
    ScreenClipper c(GeoRect(0, 0, 100, 100));
    // The line leaves through x = 100 at y = 50, runs outside, and returns at y = 80. The outer
    // corner points vanish, but the result is one line of four points, with the exit joined to the
    // re-entry along the edge, not two separate pieces.
    GeoPoint line[] = {{10, 50}, {200, 50}, {200, 80}, {10, 80}};
    const auto& out = c.ClipPolyline(line, 4);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].x, 10);
    EXPECT_EQ(out[1].x, 100);
    EXPECT_EQ(out[1].y, 50);
    EXPECT_EQ(out[2].x, 100);
    EXPECT_EQ(out[2].y, 80);
    EXPECT_EQ(out[3].x, 10);
}

TEST(Screen, ClippedPolygonIsCutToTheRectangle) {
    ScreenClipper c(GeoRect(0, 0, 100, 100));
    // The ring is passed open and surrounds the rectangle. The result must be closed, so the four
    // corners and the repeated first point make at least five points.
    GeoPoint ring[] = {{-50, -50}, {150, -50}, {150, 150}, {-50, 150}};
    const auto& out = c.ClipPolygon(ring, 4);
    ASSERT_GE(out.size(), 5u);
    EXPECT_TRUE(out.front() == out.back());
    for (const GeoPoint& p : out) {
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.x, 100);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.y, 100);
    }
}

TEST(Screen, ClippingDropsFarPolygons) {
    ScreenClipper c(GeoRect(0, 0, 100, 100));
    GeoPoint ring[] = {{500, 500}, {600, 500}, {600, 600}, {500, 500}};
    // A ring wholly outside leaves nothing, not a flat outline pressed against the rectangle's
    // edge.
    EXPECT_TRUE(c.ClipPolygon(ring, 4).empty());
}

}  // namespace
