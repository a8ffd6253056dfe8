// RoundRect: the corners are cut along their ellipse, the sides are the
// rectangle's, and the pen outlines it; MulDiv rounds as the system's does.
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"

namespace {

TEST(GdiRoundRect, CornersFollowTheirEllipseAndTheSidesStayStraight) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(nullptr, 60, 40);
    HGDIOBJ old = SelectObject(dc, bm);
    RECT all{0, 0, 60, 40};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(dc, red);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    ASSERT_TRUE(RoundRect(dc, 10, 5, 50, 35, 16, 16));
    // Inside: the brush; the middle of each side: the pen; the very corner
    // is cut off.
    EXPECT_EQ(GetPixel(dc, 30, 20), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 30, 5), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 10, 20), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 10, 5), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 49, 34), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 60 - 1, 20), RGB(255, 255, 255));
    // Corners larger than the rectangle are halved to its sides.
    ASSERT_TRUE(RoundRect(dc, 0, 0, 8, 8, 100, 100));
    EXPECT_FALSE(RoundRect(nullptr, 0, 0, 8, 8, 2, 2));
    SelectObject(dc, old);
    DeleteObject(red);
    DeleteObject(bm);
    DeleteDC(dc);
}

TEST(MulDiv, RoundsHalvesAwayFromZeroAndRefusesZeroAndOverflow) {
    EXPECT_EQ(MulDiv(1, 1, 2), 1);
    EXPECT_EQ(MulDiv(-1, 1, 2), -1);
    EXPECT_EQ(MulDiv(10, 3, 4), 8);  // 7.5
    EXPECT_EQ(MulDiv(10, 3, -4), -8);
    EXPECT_EQ(MulDiv(7, 2, 3), 5);  // 4.67
    EXPECT_EQ(MulDiv(50, 96, 2540), 2);
    EXPECT_EQ(MulDiv(5, 6, 0), -1);
    EXPECT_EQ(MulDiv(0x7FFFFFFF, 4, 1), -1);
    EXPECT_EQ(MulDiv(0x40000000, 4, 2), -1);
    EXPECT_EQ(MulDiv(0x40000000, 2, 4), 0x20000000);
}

}  // namespace
