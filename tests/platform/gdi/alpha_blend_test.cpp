// AlphaBlend: premultiplied per-pixel alpha, constant alpha, and stretched
// sources whose edges keep their colour (no seams between stretched parts).
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"

namespace {

struct dib {
    HBITMAP bm = nullptr;
    uint32_t* px = nullptr;
    int w, h;
    dib(int width, int height, uint32_t fill) : w(width), h(height) {
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        px = static_cast<uint32_t*>(bits);
        for (int i = 0; i < w * h; ++i) px[i] = fill;
    }
    ~dib() { DeleteObject(bm); }
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF; }
};

// Draws `src` into a white 40 x 40 target at (x, y, w, h).
void blend_into(dib& target, const dib& src, int x, int y, int w, int h, BLENDFUNCTION bf) {
    HDC td = CreateCompatibleDC(nullptr), sd = CreateCompatibleDC(nullptr);
    HGDIOBJ ot = SelectObject(td, target.bm), os = SelectObject(sd, src.bm);
    ASSERT_TRUE(AlphaBlend(td, x, y, w, h, sd, 0, 0, src.w, src.h, bf));
    GdiFlush();
    SelectObject(td, ot);
    SelectObject(sd, os);
    DeleteDC(td);
    DeleteDC(sd);
}

TEST(GdiAlphaBlend, PerPixelAndConstantAlpha) {
    dib target(40, 40, 0xFFFFFFFF);
    dib half(4, 4, 0x80800000);  // red at half opacity, premultiplied
    blend_into(target, half, 0, 0, 4, 4, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    uint32_t p = target.at(1, 1);
    EXPECT_NEAR(int((p >> 16) & 0xFF), 255, 1);
    EXPECT_NEAR(int((p >> 8) & 0xFF), 127, 2);
    dib red(4, 4, 0xFFFF0000);
    blend_into(target, red, 10, 10, 4, 4, BLENDFUNCTION{AC_SRC_OVER, 0, 128, AC_SRC_ALPHA});
    EXPECT_NEAR(int((target.at(11, 11) >> 8) & 0xFF), 127, 2);
    EXPECT_EQ(target.at(20, 20), 0xFFFFFFu);
}

TEST(GdiAlphaBlend, StretchedSourceKeepsItsEdgeColour) {
    dib target(40, 40, 0xFFFFFFFF);
    dib blue(2, 2, 0xFF0000FF);
    blend_into(target, blue, 5, 5, 30, 30, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    // Every pixel of the stretched area, its border rows and columns too.
    for (int y = 5; y < 35; ++y)
        for (int x = 5; x < 35; ++x) ASSERT_EQ(target.at(x, y), 0x0000FFu) << x << "," << y;
    EXPECT_EQ(target.at(4, 20), 0xFFFFFFu);
    EXPECT_EQ(target.at(35, 20), 0xFFFFFFu);
}

}  // namespace

namespace {

// A source of the destination's size at whole pixels is composed in place:
// premultiplied over, within the clip and the image, the same as the
// general path gives.
TEST(GdiAlphaBlend, SameSizeBlendsKeepTheClipAndTheImageBounds) {
    dib target(40, 40, 0xFF204060);
    dib src(8, 8, 0x80400000);  // (128, 64, 0, 0) premultiplied
    src.px[0] = 0x00000000;     // transparent: the target stays
    HDC td = CreateCompatibleDC(nullptr), sd = CreateCompatibleDC(nullptr);
    HGDIOBJ ot = SelectObject(td, target.bm), os = SelectObject(sd, src.bm);
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    IntersectClipRect(td, 0, 0, 34, 40);
    ASSERT_TRUE(AlphaBlend(td, 30, -4, 8, 8, sd, 0, 0, 8, 8, bf));  // cut by image and clip
    ASSERT_TRUE(AlphaBlend(td, 2, 2, 8, 8, sd, 0, 0, 8, 8, bf));
    GdiFlush();
    SelectObject(td, ot);
    SelectObject(sd, os);
    DeleteDC(td);
    DeleteDC(sd);
    // 0x40 + 0x20 * 127/255, 0x40 * 127/255, 0x60 * 127/255
    const uint32_t mixed = (uint32_t(0x40 + (0x20 * 127 + 127) / 255) << 16) |
                           (uint32_t((0x40 * 127 + 127) / 255) << 8) | ((0x60 * 127 + 127) / 255);
    EXPECT_EQ(target.at(5, 5), mixed);
    EXPECT_EQ(target.at(2, 2), 0x204060u);  // the transparent pixel
    EXPECT_EQ(target.at(31, 1), mixed);
    EXPECT_EQ(target.at(34, 1), 0x204060u);  // beyond the clip
    EXPECT_EQ(target.at(31, 4), 0x204060u);  // beyond the source
    EXPECT_EQ(target.at(12, 12), 0x204060u);
}

}  // namespace
