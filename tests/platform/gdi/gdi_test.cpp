// Pixel probes and recorded calls of the GDI substitute.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/recorder.h"
#include "util/utf8.h"

namespace {

// Draws through GDI calls on small off-screen device contexts and compares single pixels, metrics,
// extents and region boxes with expected values. Most tests draw on a canvas, which begins white
// with a black one-pixel pen; the test itself owns the pens, brushes, fonts and bitmaps it makes,
// and swaps out what it selected there before deleting it. The text tests share a chain of
// helpers: a base LOGFONTW gets another face name, and a face and a string then become a picture,
// an extent and an ink count that can be compared between faces.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Owns its DC and deletes it at the end of the scope. Pass it by reference, since a copy would
// delete the same DC again.
struct canvas {
    HDC dc;
    explicit canvas(int w = 64, int h = 64) : dc(gdi::CreateRecordingDC(w, h)) {}
    ~canvas() { DeleteDC(dc); }
    COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
};

TEST(GdiFill, PolygonCoversInsideNotOutside) {
    canvas c;
    HBRUSH red = CreateSolidBrush(kRed);
    HGDIOBJ old_brush = SelectObject(c.dc, red);
    // Without a pen only the fill is painted; the default black outline would otherwise cover the
    // corner probed at (10, 10).
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    POINT tri[3] = {{10, 10}, {50, 10}, {10, 50}};
    Polygon(c.dc, tri, 3);
    // The slanted side is the line x + y = 60, so (15, 15) with a sum of 30 is inside and (45, 45)
    // with 90 is outside.
    EXPECT_EQ(c.at(15, 15), kRed);
    EXPECT_EQ(c.at(45, 45), kWhite);
    EXPECT_EQ(c.at(10, 10), kRed);
    // GDI leaves the right and bottom edges of a fill out.
    EXPECT_EQ(c.at(50, 10), kWhite);
    SelectObject(c.dc, old_brush);
    DeleteObject(red);
}

TEST(GdiFill, RectangleWithPenOutlinesAndFills) {
    canvas c;
    HBRUSH red = CreateSolidBrush(kRed);
    SelectObject(c.dc, red);
    Rectangle(c.dc, 10, 10, 20, 20);
    // The outline lies inside the rectangle, whose right and bottom edges are exclusive: from 10
    // to 20 the last black column and row are 19.
    EXPECT_EQ(c.at(10, 10), kBlack);
    EXPECT_EQ(c.at(19, 19), kBlack);
    EXPECT_EQ(c.at(15, 15), kRed);
    EXPECT_EQ(c.at(20, 20), kWhite);
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(red);
}

TEST(GdiLine, CosmeticPenCoversItsPixels) {
    canvas c;
    POINT line[2] = {{5, 5}, {30, 5}};
    Polyline(c.dc, line, 2);
    EXPECT_EQ(c.at(5, 5), kBlack);
    EXPECT_EQ(c.at(20, 5), kBlack);
    // The one-pixel line has to fill row 5 alone; a stroke placed half a pixel off would spill
    // into row 4 or 6.
    EXPECT_EQ(c.at(20, 6), kWhite);
    EXPECT_EQ(c.at(20, 4), kWhite);
}

TEST(GdiLine, WidePenIsCentredOnTheLine) {
    canvas c;
    HPEN wide = CreatePen(PS_SOLID, 5, kRed);
    SelectObject(c.dc, wide);
    POINT line[2] = {{10, 20}, {40, 20}};
    Polyline(c.dc, line, 2);
    // Five pixels centred on row 20 reach two rows each way, from 18 to 22.
    EXPECT_EQ(c.at(25, 18), kRed);
    EXPECT_EQ(c.at(25, 22), kRed);
    EXPECT_EQ(c.at(25, 24), kWhite);
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    DeleteObject(wide);
}

TEST(GdiLine, DashedPenPaintsGapsInOpaqueMode) {
    canvas c;
    HPEN dash = CreatePen(PS_DASH, 1, kRed);
    SelectObject(c.dc, dash);
    SetBkColor(c.dc, RGB(0, 0, 255));
    // In opaque mode the gaps of a dashed pen are painted in the background colour; in transparent
    // mode they leave what is there.
    SetBkMode(c.dc, OPAQUE);
    POINT line[2] = {{0, 5}, {60, 5}};
    Polyline(c.dc, line, 2);
    EXPECT_EQ(c.at(2, 5), kRed);
    EXPECT_EQ(c.at(20, 5), RGB(0, 0, 255));  // inside the first gap (18..24)
    SetBkMode(c.dc, TRANSPARENT);
    // A fresh row is used because row 5 already holds blue in its gaps.
    POINT line2[2] = {{0, 9}, {60, 9}};
    Polyline(c.dc, line2, 2);
    EXPECT_EQ(c.at(20, 9), kWhite);
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    DeleteObject(dash);
}

TEST(GdiRop2, XorTwiceRestores) {
    for (int rop : {R2_XORPEN, R2_NOTXORPEN}) {
        canvas c;
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x12, 0x34, 0x56));
        SelectObject(c.dc, pen);
        SetROP2(c.dc, rop);
        POINT line[2] = {{0, 10}, {40, 10}};
        Polyline(c.dc, line, 2);
        // On white, XOR gives the pen's complement (0xFF ^ 0x12 = 0xED), while NOTXOR inverts that
        // once more and gives the pen's own colour (0x12).
        COLORREF once = c.at(20, 10);
        if (rop == R2_XORPEN)
            EXPECT_EQ(once, RGB(0xFF ^ 0x12, 0xFF ^ 0x34, 0xFF ^ 0x56));
        else
            EXPECT_EQ(once, RGB(0x12, 0x34, 0x56));
        // The second pass undoes the first in both modes: 0xED ^ 0x12 = 0xFF, and the complement
        // of 0x12 ^ 0x12 is 0xFF too.
        Polyline(c.dc, line, 2);
        EXPECT_EQ(c.at(20, 10), kWhite) << rop;
        SelectObject(c.dc, GetStockObject(BLACK_PEN));
        DeleteObject(pen);
    }
}

TEST(GdiBrush, HatchFollowsTheBrushOrigin) {
    canvas c;
    HBRUSH h = CreateHatchBrush(HS_HORIZONTAL, kRed);
    SetBkMode(c.dc, TRANSPARENT);
    RECT r{0, 0, 16, 16};
    FillRect(c.dc, &r, h);
    // The hatch repeats every 8 rows with its line on row 3 of the tile, so rows 3 and 11 are red.
    EXPECT_EQ(c.at(0, 3), kRed);
    EXPECT_EQ(c.at(5, 11), kRed);
    EXPECT_EQ(c.at(0, 4), kWhite);
    // Moving the origin down by 2 moves the line from row 3 to row 5. The new origin counts for
    // later fills only, so a second area is painted beside the first.
    SetBrushOrgEx(c.dc, 0, 2, nullptr);
    RECT r2{20, 0, 36, 16};
    FillRect(c.dc, &r2, h);
    EXPECT_EQ(c.at(20, 5), kRed);
    EXPECT_EQ(c.at(20, 3), kWhite);
    DeleteObject(h);
}

TEST(GdiBrush, MonochromePatternUsesTextAndBackgroundColours) {
    canvas c;
    // Row 0: the leftmost pixel set; every other row clear.
    uint16_t rows[8] = {0x0080, 0, 0, 0, 0, 0, 0, 0};
    // Each row is a 16-bit word whose low byte comes first in memory, and the high bit of a byte
    // is its leftmost pixel, so 0x0080 sets pixel 0.
    HBITMAP bits = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH b = CreatePatternBrush(bits);
    // The brush keeps its own copy of the pattern, so the bitmap may go before the brush is used.
    DeleteObject(bits);
    SetTextColor(c.dc, kRed);
    SetBkColor(c.dc, RGB(0, 0, 255));
    RECT r{0, 0, 8, 8};
    FillRect(c.dc, &r, b);
    // A set bit takes the background colour and a clear bit the text colour, so the single set
    // pixel is blue and its neighbour red.
    EXPECT_EQ(c.at(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(c.at(1, 0), kRed);
    DeleteObject(b);
}

TEST(GdiMapMode, LometricIsTenthsOfMillimetresYUp) {
    canvas c(200, 200);
    SetMapMode(c.dc, MM_LOMETRIC);
    // In the metric modes y grows upward, so a point below the origin has a negative logical y and
    // a positive device y.
    POINT p{100, -100};
    LPtoDP(c.dc, &p, 1);
    // 96 dpi: 10 mm = 37.8 px.
    EXPECT_NEAR(p.x, 38, 1);
    EXPECT_NEAR(p.y, 38, 1);
}

TEST(GdiMapMode, IsotropicKeepsAspect) {
    canvas c(200, 100);
    SetMapMode(c.dc, MM_ISOTROPIC);
    // The window extent has to be set before the viewport extent, because the viewport is shrunk
    // to fit the window's proportions: 200 / 1000 and 100 / 1000 differ, the smaller scale wins,
    // and 200 x 100 becomes 100 x 100.
    SetWindowExtEx(c.dc, 1000, 1000, nullptr);
    SetViewportExtEx(c.dc, 200, 100, nullptr);
    SIZE vp;
    GetViewportExtEx(c.dc, &vp);
    EXPECT_EQ(vp.cx, 100);
    EXPECT_EQ(vp.cy, 100);
}

TEST(GdiRegion, CombineAndClipBox) {
    HRGN a = CreateRectRgn(0, 0, 10, 10);
    HRGN b = CreateRectRgn(5, 5, 20, 20);
    // CombineRgn writes into a region that must already exist, so an empty one is made first and
    // overwritten by every row of the table.
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    // Each row pairs a mode with the expected type and box, a point that must be inside and one
    // that must not. For RGN_OR, (15, 2) lies within the bounding box but in neither square; for
    // RGN_XOR, (7, 7) lies in both and so drops out.
    struct row {
        int mode;
        int type;
        RECT box;
        POINT in, out;
    } rows[] = {
        {RGN_AND, SIMPLEREGION, {5, 5, 10, 10}, {7, 7}, {2, 2}},
        {RGN_OR, COMPLEXREGION, {0, 0, 20, 20}, {15, 15}, {15, 2}},
        {RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}, {2, 2}, {7, 7}},
        {RGN_XOR, COMPLEXREGION, {0, 0, 20, 20}, {2, 2}, {7, 7}},
    };
    for (const row& t : rows) {
        EXPECT_EQ(CombineRgn(r, a, b, t.mode), t.type) << t.mode;
        RECT box;
        GetRgnBox(r, &box);
        EXPECT_TRUE(EqualRect(&box, &t.box)) << t.mode;
        EXPECT_TRUE(PtInRegion(r, t.in.x, t.in.y)) << t.mode;
        EXPECT_FALSE(PtInRegion(r, t.out.x, t.out.y)) << t.mode;
    }
    canvas c;
    SelectClipRgn(c.dc, a);
    RECT box;
    EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 10);
    RECT all{0, 0, 64, 64};
    // The fill asks for the whole surface, so a white pixel at (15, 15) shows that the clip held
    // it back.
    FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(c.at(5, 5), kBlack);
    EXPECT_EQ(c.at(15, 15), kWhite);
    // A null region removes the clip, and the clip box grows back to the full 64-pixel surface.
    SelectClipRgn(c.dc, nullptr);
    EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 64);
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(r);
}

TEST(GdiRegion, PolygonRegionFollowsFillRule) {
    // A ring drawn twice in the same direction: winding fills the middle,
    // alternate leaves it out.
    POINT pts[8] = {{0, 0}, {30, 0}, {30, 30}, {0, 30}, {10, 10}, {20, 10}, {20, 20}, {10, 20}};
    INT counts[2] = {4, 4};
    HRGN w = CreatePolyPolygonRgn(pts, counts, 2, WINDING);
    HRGN a = CreatePolyPolygonRgn(pts, counts, 2, ALTERNATE);
    // Both squares run the same way round, so the middle has a winding number of 2, which is not
    // zero, but an even count of crossings, which ALTERNATE leaves empty.
    EXPECT_TRUE(PtInRegion(w, 15, 15));
    EXPECT_FALSE(PtInRegion(a, 15, 15));
    EXPECT_TRUE(PtInRegion(a, 5, 5));
    // The point at x = 30 is on the right edge, which belongs to the outside.
    EXPECT_FALSE(PtInRegion(a, 30, 5));
    DeleteObject(w);
    DeleteObject(a);
}

TEST(GdiRegion, HugePolygonWithinALimit) {
    POINT big[4] = {{-400000, -400000}, {400000, -400000}, {400000, 400000}, {-400000, 400000}};
    INT counts[1] = {4};
    RECT limit{0, 0, 100, 50};
    // The polygon covers the limit completely, so cutting it to the limit must leave exactly that
    // one rectangle.
    HRGN r = gdi::CreatePolyPolygonRgnWithin(big, counts, 1, WINDING, limit);
    RECT box;
    EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
    EXPECT_TRUE(EqualRect(&box, &limit));
    DeleteObject(r);
}

TEST(GdiBlit, RasterOperations) {
    canvas src(8, 8), dst(8, 8);
    SetPixel(src.dc, 1, 1, RGB(0x0F, 0xF0, 0x33));
    SetPixel(dst.dc, 1, 1, RGB(0xFF, 0x0F, 0x11));
    // The expected colours follow channel by channel from source 0F F0 33 and destination FF 0F
    // 11. SRCINVERT gives 0F ^ FF = F0, F0 ^ 0F = FF and 33 ^ 11 = 22; MERGEPAINT ORs the inverted
    // source in, so blue is CC | 11 = DD.
    struct row {
        DWORD rop;
        COLORREF expect;
    } rows[] = {
        {SRCCOPY, RGB(0x0F, 0xF0, 0x33)},    {SRCAND, RGB(0x0F, 0x00, 0x11)},
        {SRCPAINT, RGB(0xFF, 0xFF, 0x33)},   {SRCINVERT, RGB(0xF0, 0xFF, 0x22)},
        {MERGEPAINT, RGB(0xFF, 0x0F, 0xDD)}, {NOTSRCCOPY, RGB(0xF0, 0x0F, 0xCC)},
    };
    for (const row& t : rows) {
        // Each operation may read the destination, so the pixel is put back before every blit;
        // otherwise a row would start from the result of the one before.
        SetPixel(dst.dc, 1, 1, RGB(0xFF, 0x0F, 0x11));
        BitBlt(dst.dc, 0, 0, 8, 8, src.dc, 0, 0, t.rop);
        EXPECT_EQ(dst.at(1, 1), t.expect) << std::hex << t.rop;
    }
    PatBlt(dst.dc, 0, 0, 8, 8, BLACKNESS);
    EXPECT_EQ(dst.at(3, 3), kBlack);
    // This step relies on the black left by BLACKNESS, whose inverse is white.
    PatBlt(dst.dc, 0, 0, 8, 8, DSTINVERT);
    EXPECT_EQ(dst.at(3, 3), kWhite);
}

// Plain copies at size between colour bitmaps of both layouts, reaching
// past both bitmaps and cut by a clip: each destination pixel takes the
// source pixel under it, or keeps its own.
TEST(GdiBlit, PlainCopiesBetweenLayoutsKeepEveryPixelInPlace) {
    // A positive height makes a bottom-up bitmap and a negative one top-down. The bits pointer is
    // dropped because this test reaches the pixels through the DCs only, where both layouts share
    // the same coordinates.
    auto section = [](int w, int h, bool bottom_up) {
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, bottom_up ? h : -h, 1, 32, BI_RGB, 0, 0, 0,
                        0, 0};
        void* bits = nullptr;
        return CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    };
    const int sw = 16, sh = 12, dw = 14, dh = 10;
    for (bool src_up : {false, true})
        for (bool dst_up : {false, true}) {
            HDC s = CreateCompatibleDC(nullptr), d = CreateCompatibleDC(nullptr);
            HBITMAP sb = section(sw, sh, src_up), db = section(dw, dh, dst_up);
            HGDIOBJ so = SelectObject(s, sb), dold = SelectObject(d, db);
            // Every source pixel gets a colour of its own: the largest values, 10 * 15 = 150 and
            // 20 * 11 = 220, still fit a byte, and blue 77 never matches the destination's 3. A
            // pixel taken from the wrong place therefore shows.
            for (int y = 0; y < sh; ++y)
                for (int x = 0; x < sw; ++x) SetPixel(s, x, y, RGB(10 * x, 20 * y, 77));
            for (int y = 0; y < dh; ++y)
                for (int x = 0; x < dw; ++x) SetPixel(d, x, y, RGB(1, 2, 3));
            HRGN clip = CreateRectRgn(1, 1, 12, 9);
            SelectClipRgn(d, clip);
            const int x0 = -3, y0 = 2, sx = 5, sy = -4, w = 20, h = 20;
            ASSERT_TRUE(BitBlt(d, x0, y0, w, h, s, sx, sy, SRCCOPY));
            for (int y = 0; y < dh; ++y)
                for (int x = 0; x < dw; ++x) {
                    // Destination (x, y) takes source (x + 8, y - 6). The source ends at column
                    // 15, so x stops at 7, and it begins at row 0, so y starts at 6; with the clip
                    // this leaves columns 1 to 7 of rows 6 to 8 copied.
                    int fx = x - x0 + sx, fy = y - y0 + sy;
                    bool copied = x >= 1 && x < 12 && y >= 1 && y < 9 && x >= x0 && x < x0 + w &&
                                  y >= y0 && y < y0 + h && fx >= 0 && fx < sw && fy >= 0 &&
                                  fy < sh;
                    COLORREF want = copied ? RGB(10 * fx, 20 * fy, 77) : RGB(1, 2, 3);
                    ASSERT_EQ(GetPixel(d, x, y), want)
                        << x << "," << y << " layouts " << src_up << dst_up;
                }
            SelectClipRgn(d, nullptr);
            DeleteObject(clip);
            SelectObject(s, so);
            SelectObject(d, dold);
            DeleteObject(sb);
            DeleteObject(db);
            DeleteDC(s);
            DeleteDC(d);
        }
}

TEST(GdiBlit, StretchDoublesPixels) {
    canvas src(4, 4), dst(16, 16);
    SetPixel(src.dc, 1, 1, kRed);
    StretchBlt(dst.dc, 0, 0, 8, 8, src.dc, 0, 0, 4, 4, SRCCOPY);
    // At twice the size source pixel 1 covers destination pixels 2 and 3 each way; 1 still belongs
    // to source pixel 0, and 4 to source pixel 2.
    EXPECT_EQ(dst.at(2, 2), kRed);
    EXPECT_EQ(dst.at(3, 3), kRed);
    EXPECT_EQ(dst.at(4, 4), kWhite);
    EXPECT_EQ(dst.at(1, 1), kWhite);
}

TEST(GdiBlit, MonochromeSourceTakesTextAndBackground) {
    HDC mono = CreateCompatibleDC(nullptr);
    uint16_t rows[2] = {0x0080, 0x0000};  // pixel (0,0) white, the rest black
    HBITMAP bm = CreateBitmap(2, 2, 1, 1, rows);
    HGDIOBJ old = SelectObject(mono, bm);
    canvas dst(4, 4);
    // The two colours are set on the destination, because that is the DC whose colours a
    // monochrome source takes: set bits become its background colour and clear bits its text
    // colour.
    SetTextColor(dst.dc, kRed);
    SetBkColor(dst.dc, RGB(0, 255, 0));
    BitBlt(dst.dc, 0, 0, 2, 2, mono, 0, 0, SRCCOPY);
    EXPECT_EQ(dst.at(0, 0), RGB(0, 255, 0));
    EXPECT_EQ(dst.at(1, 0), kRed);
    SelectObject(mono, old);
    DeleteObject(bm);
    DeleteDC(mono);
}

TEST(GdiDib, BottomUpAndTopDownLayouts) {
    for (int sign : {1, -1}) {
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, sign * 4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(bm, nullptr);
        HDC dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bm);
        SetPixel(dc, 0, 0, kRed);  // the top-left pixel
        // The next lines read memory through the section's pointer and not through the DC, so
        // pending drawing has to be finished first.
        GdiFlush();
        auto* px = static_cast<uint32_t*>(bits);
        // Bottom-up: the top row is the last in memory.
        uint32_t top_left = sign > 0 ? px[3 * 4] : px[0];
        // Memory holds red in bits 16 to 23, the reverse of a COLORREF, where red is the low byte.
        // The mask drops the unused top byte.
        EXPECT_EQ(top_left & 0xFFFFFF, 0xFF0000u) << sign;
        // Drawing through cairo lands in the same layout.
        HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
        RECT r{0, 3, 4, 4};  // the bottom row
        FillRect(dc, &r, b);
        uint32_t bottom_left = sign > 0 ? px[0] : px[3 * 4];
        EXPECT_EQ(bottom_left & 0xFFFFFF, 0x0000FFu) << sign;
        DeleteObject(b);
        // The bitmap is still selected here, so the DC is deleted before it.
        DeleteDC(dc);
        DeleteObject(bm);
    }
}

TEST(GdiDib, StretchDIBitsFromABottomUpDib) {
    canvas dst(8, 8);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // Bottom-up rows of 2 pixels (6 bytes, padded to 8): bottom red/red, top blue/green.
    const uint8_t bits[16] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
    // The result counts the scan lines taken from the source, 2, and not the 4 rows painted.
    EXPECT_EQ(StretchDIBits(dst.dc, 0, 0, 4, 4, 0, 0, 2, 2, bits, &bi, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(dst.at(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(dst.at(3, 1), RGB(0, 255, 0));
    EXPECT_EQ(dst.at(1, 3), RGB(255, 0, 0));
    EXPECT_EQ(dst.at(5, 5), kWhite);
}

LOGFONTW arial(LONG height) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    const char16_t face[] = u"Arial";
    // The copied size includes the terminating zero.
    std::memcpy(lf.lfFaceName, face, sizeof(face));
    return lf;
}

LOGFONTW face_font(const char16_t* face, LONG height) {
    LOGFONTW lf = arial(height);
    // The old name is cleared first, so a shorter name leaves no letters of Arial behind it. The
    // loop below stops one short of LF_FACESIZE and so keeps a terminating zero.
    std::memset(lf.lfFaceName, 0, sizeof(lf.lfFaceName));
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
    return lf;
}

// Rows of the canvas that hold ink of a black "H" drawn at (4, 4), top-left.
int ink_rows_of_h(canvas& c) {
    SetTextColor(c.dc, kBlack);
    SetBkMode(c.dc, TRANSPARENT);
    SetTextAlign(c.dc, TA_TOP | TA_LEFT);
    TextOutW(c.dc, 4, 4, u"H", 1);
    int top = -1, bottom = -1;
    // The scan is fixed at 120 x 120, so the canvas passed in must be at least that large. Without
    // ink top stays -1 and the result is 0.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
            if (c.at(x, y) != kWhite) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

// A positive height is the character cell, a negative one the em; the cell
// splits into ascent and descent in the face's design proportion, each
// rounded apart as GDI does (Liberation Sans stands for Arial: 1854 and 434
// font units of a 2048 em; DejaVu Sans for Tahoma: 1901 and 483), and the
// glyphs are drawn at the em the cell implies, not at a hinted guess.
TEST(GdiText, HeightsGiveTheFacesCellSplitAndGlyphSize) {
    // A negative height is the em itself: for Arial at -40 the descent is 40 * 434 / 2048 = 8.5,
    // rounded to 8. A positive one is shared out first: at 40 the em is 40 * 2048 / (1854 + 434) =
    // 35.8, which leaves a descent of 7.6, rounded to 8.
    struct row {
        const char16_t* face;
        LONG height;
        LONG ascent, descent, internal_leading;
    } rows[] = {
        {u"Arial", -40, 36, 8, 4},                              // 36.2 + 8.5, em 40
        {u"Arial", 40, 32, 8, 4},                               // cell 40: em 35.8, ascent 32.4
        {u"Arial", 16, 13, 3, 2},                               // ascent 12.97
        {u"Arial", -12, 11, 3, 2},                              // 10.9 + 2.5
        {u"Tahoma", -40, 37, 9, 6}, {u"Tahoma", 40, 32, 8, 6},  // em 34.4, ascent 31.9
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.height);
        canvas c(120, 120);
        LOGFONTW lf = face_font(r.face, r.height);
        HFONT f = CreateFontIndirectW(&lf);
        SelectObject(c.dc, f);
        TEXTMETRICW tm;
        ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
        EXPECT_EQ(tm.tmAscent, r.ascent);
        EXPECT_EQ(tm.tmDescent, r.descent);
        EXPECT_EQ(tm.tmHeight, r.ascent + r.descent);
        // Internal leading is what the cell has beyond the em: 36 + 8 - 40 = 4 for Arial at -40.
        EXPECT_EQ(tm.tmInternalLeading, r.internal_leading);
        // Only a positive height fixes the cell; at -40 the cell comes out as 44.
        if (r.height > 0) {
            EXPECT_EQ(tm.tmHeight, r.height);
        }
        SIZE one, two;
        GetTextExtentPoint32W(c.dc, u"W", 1, &one);
        GetTextExtentPoint32W(c.dc, u"WW", 2, &two);
        EXPECT_NEAR(two.cx, 2 * one.cx, 1);
        EXPECT_EQ(one.cy, tm.tmHeight);
        // Capital letters stand about 0.7 em tall in both faces.
        double em = tm.tmHeight - tm.tmInternalLeading;
        int ink = ink_rows_of_h(c);
        // The margins allow for the face and for rounding to whole rows: with an em of 40 the
        // limits are 25.4 and 31.4, so 26 to 31 rows pass.
        EXPECT_GE(ink, 0.66 * em - 1) << ink;
        EXPECT_LE(ink, 0.76 * em + 1) << ink;
        // Top-left alignment puts the ink below the origin, inside the ascent.
        EXPECT_EQ(c.at(60, 3), kWhite);
        SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(f);
    }
}

TEST(GdiText, CellHeightScalesWithTheMappingMode) {
    canvas c(120, 120);
    SetMapMode(c.dc, MM_ANISOTROPIC);
    SetWindowExtEx(c.dc, 1, 1, nullptr);
    // Two device pixels to each logical unit, so the font is made at a cell of 40 pixels and its
    // ascent of 32 comes back as 16 logical units.
    SetViewportExtEx(c.dc, 2, 2, nullptr);
    LOGFONTW lf = arial(20);
    HFONT f = CreateFontIndirectW(&lf);
    SelectObject(c.dc, f);
    TEXTMETRICW tm;
    ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
    EXPECT_EQ(tm.tmHeight, 20);  // logical units: 40 device pixels
    EXPECT_EQ(tm.tmAscent, 16);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

TEST(GdiText, PrefixExtents) {
    canvas c;
    LOGFONTW lf = arial(-20);
    HFONT f = CreateFontIndirectW(&lf);
    SelectObject(c.dc, f);
    const char16_t text[] = u"Wi\U0001F600x";  // a surrogate pair in the middle
    // The count is in UTF-16 units: W, i, the two halves of the pair, and x.
    int n = 5;
    INT dx[5], fit = 0;
    SIZE all, wi;
    // A maximum extent of -1 means no limit, so all 5 units fit. Entry i of dx is the width of the
    // first i + 1 units.
    ASSERT_TRUE(GetTextExtentExPointW(c.dc, text, n, -1, &fit, dx, &all));
    GetTextExtentPoint32W(c.dc, text, 2, &wi);
    EXPECT_EQ(dx[1], wi.cx);
    EXPECT_EQ(dx[2], dx[3]);  // both halves of the pair
    EXPECT_EQ(dx[4], all.cx);
    EXPECT_EQ(fit, 5);
    // The limit equals the width of the first two units exactly, and a prefix that just reaches
    // the limit still counts as fitting.
    GetTextExtentExPointW(c.dc, text, n, dx[1], &fit, nullptr, nullptr);
    EXPECT_EQ(fit, 2);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

// The pixels of one text drawn black on white with a face at an em of 40
// on a baseline, and its extent.
struct drawn_text {
    std::vector<COLORREF> pixels;
    SIZE extent{};
    int ink = 0;
    // Only pixels are compared, so a test that cares about the extent has to check it apart.
    bool operator==(const drawn_text& o) const { return pixels == o.pixels; }
};
drawn_text draw_with(const char16_t* face, const std::u16string& text) {
    canvas c(160, 60);
    LOGFONTW lf = face_font(face, -40);
    HFONT f = CreateFontIndirectW(&lf);
    SelectObject(c.dc, f);
    SetTextColor(c.dc, kBlack);
    SetBkMode(c.dc, TRANSPARENT);
    // On one baseline whatever the faces' ascents.
    SetTextAlign(c.dc, TA_BASELINE | TA_LEFT);
    TextOutW(c.dc, 10, 45, text.data(), static_cast<int>(text.size()));
    drawn_text d;
    GetTextExtentPoint32W(c.dc, text.data(), static_cast<int>(text.size()), &d.extent);
    // Pixels are stored row by row, which makes (x, y) entry y * 160 + x.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 160; ++x) {
            d.pixels.push_back(c.at(x, y));
            if (c.at(x, y) != kWhite) ++d.ink;
        }
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
    return d;
}

// Whether fontconfig knows a font of the family.
bool face_installed(const char* family) {
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    // Listing returns only fonts that carry the family name, whereas a best-match query would
    // offer a substitute for a missing one. The set, the object list and the pattern all have to
    // be destroyed here.
    FcFontSet* fonts = FcFontList(nullptr, p, os);
    bool found = fonts && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(os);
    FcPatternDestroy(p);
    return found;
}

// Characters the chosen face lacks are drawn and measured with a face of the
// system that has them (found through fontconfig), not as the chosen face's
// empty box: with Liberation Sans (no rouble, telephone, envelope, star or
// check mark) each comes out as the sans fallback draws it, and a text that
// mixes them with Latin letters is as wide as its pieces.
TEST(GdiText, MissingCharactersFallBackToAFaceThatHasThem) {
    if (!face_installed("Liberation Sans") || !face_installed("DejaVu Sans"))
        GTEST_SKIP() << "needs fonts-liberation2 and fonts-dejavu-core";
    // A character no font has: the chosen face's box.
    const drawn_text box = draw_with(u"Liberation Sans", u"\U000F0000");
    // The box must leave ink, or differing from it would prove nothing more than that something
    // was drawn.
    ASSERT_GT(box.ink, 0);
    for (const char16_t* c : {u"\u20BD", u"\u260E", u"\u2709", u"\u2605", u"\u2713"}) {
        SCOPED_TRACE(unicore::to_utf8(c));
        const drawn_text chosen = draw_with(u"Liberation Sans", c);
        const drawn_text fallback = draw_with(u"DejaVu Sans", c);
        EXPECT_FALSE(chosen == box);
        // Both pictures share one baseline and one em, so the fallback glyph can be compared pixel
        // for pixel with the same glyph drawn by its own face.
        EXPECT_TRUE(chosen == fallback);
        EXPECT_EQ(chosen.extent.cx, fallback.extent.cx);
        // Mixed with letters of the chosen face: the pieces side by side.
        std::u16string mixed = std::u16string(u"a") + c + u"b";
        const drawn_text whole = draw_with(u"Liberation Sans", mixed);
        const drawn_text a = draw_with(u"Liberation Sans", u"a");
        const drawn_text b = draw_with(u"Liberation Sans", u"b");
        EXPECT_EQ(whole.extent.cx, a.extent.cx + chosen.extent.cx + b.extent.cx);
        // The prefix extents step over the fallback character by its width.
        {
            // This canvas only measures text, so its size does not matter.
            canvas c(10, 10);
            LOGFONTW lf = face_font(u"Liberation Sans", -40);
            HFONT f = CreateFontIndirectW(&lf);
            SelectObject(c.dc, f);
            INT dx[3] = {};
            INT fit = 0;
            // The five characters tested are one UTF-16 unit each, so the mixed text has exactly 3
            // units.
            ASSERT_TRUE(GetTextExtentExPointW(c.dc, mixed.data(), 3, -1, &fit, dx, nullptr));
            EXPECT_EQ(dx[0], a.extent.cx);
            EXPECT_NEAR(dx[1], a.extent.cx + chosen.extent.cx, 1);
            EXPECT_EQ(dx[2], whole.extent.cx);
            SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
            DeleteObject(f);
        }
        // The same letters around a character no font has give another picture, so the fallback
        // also works in the middle of a run.
        EXPECT_FALSE(whole == draw_with(u"Liberation Sans", u"a\U000F0000b"));
    }
    // The star is solid at its middle; the box is hollow there.
    const drawn_text star = draw_with(u"Liberation Sans", u"\u2605");
    auto middle = [](const drawn_text& d) {
        // The bounds start beyond the picture on the opposite sides, so the first ink pixel sets
        // all four. With no ink they average to the white pixel at (79, 29), which the star's
        // check for black would reject.
        int left = 160, right = -1, top = 60, bottom = -1;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 160; ++x)
                if (d.pixels[static_cast<std::size_t>(y) * 160 + x] != kWhite) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        return d.pixels[static_cast<std::size_t>((top + bottom) / 2) * 160 + (left + right) / 2];
    };
    EXPECT_EQ(middle(star), kBlack);
    EXPECT_EQ(middle(box), kWhite);
}

TEST(GdiText, TextInkAndEscapementRecorded) {
    canvas c(100, 60);
    LOGFONTW lf = arial(-30);
    // Escapement is in tenths of a degree, counter-clockwise, so 900 turns the baseline to run
    // straight up.
    lf.lfEscapement = 900;
    HFONT f = CreateFontIndirectW(&lf);
    SelectObject(c.dc, f);
    SetTextColor(c.dc, kBlack);
    SetBkMode(c.dc, TRANSPARENT);
    SetTextAlign(c.dc, TA_BASELINE);
    // Setting up the font and colours comes before this, so the single record counted below is the
    // text call alone.
    ClearRecordedCalls(c.dc);
    TextOutW(c.dc, 40, 55, u"I", 1);
    ASSERT_EQ(RecordedCalls(c.dc).size(), 1u);
    const gdi::gdi_call& call = RecordedCalls(c.dc)[0];
    EXPECT_EQ(call.name, "TextOutW");
    EXPECT_EQ(call.font.lfEscapement, 900);
    EXPECT_EQ(call.text, u"I");
    // A vertical "I" rotated by 90 degrees lies as a horizontal bar left of
    // x = 40 ... its ink runs upward from the baseline point.
    int ink = 0;
    // The window ends at the baseline point (40, 55). An upright letter would stand to the right
    // of that point and leave too little ink here.
    for (int y = 20; y < 56; ++y)
        for (int x = 15; x < 41; ++x)
            if (c.at(x, y) != kWhite) ++ink;
    EXPECT_GT(ink, 10);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

TEST(GdiSave, RestoreBringsBackState) {
    canvas c;
    int level = SaveDC(c.dc);
    SetTextColor(c.dc, kRed);
    SetMapMode(c.dc, MM_LOMETRIC);
    // The saved level is passed back, which undoes both changes at once and returns to the
    // defaults of a new DC.
    RestoreDC(c.dc, level);
    EXPECT_EQ(GetTextColor(c.dc), kBlack);
    EXPECT_EQ(GetMapMode(c.dc), MM_TEXT);
}

}  // namespace
