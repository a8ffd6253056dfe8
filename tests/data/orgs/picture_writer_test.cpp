// The GIF and BMP encoders of citywriter, checked by decoding the GIF with
// giflib and the BMP by its documented header fields.
#include <gif_lib.h>

#include <cstring>

#include <gtest/gtest.h>

#include "tools/citywriter/picture_writer.h"

namespace {

struct mem_source {
    const citywriter::bytes* data;
    std::size_t pos = 0;
};

int read_mem(GifFileType* gif, GifByteType* dst, int n) {
    auto* src = static_cast<mem_source*>(gif->UserData);
    std::size_t left = src->data->size() - src->pos;
    std::size_t take = std::min<std::size_t>(left, std::size_t(n));
    std::memcpy(dst, src->data->data() + src->pos, take);
    src->pos += take;
    return int(take);
}

TEST(PictureWriter, GifDecodesToTheSamePixels) {
    // Sizes that cross the encoder's clear-code interval and a single pixel.
    for (auto [w, h] : {std::pair<uint16_t, uint16_t>{1, 1}, {16, 16}, {37, 29}, {251, 3}}) {
        std::vector<uint8_t> px(std::size_t(w) * h);
        for (std::size_t i = 0; i < px.size(); ++i) px[i] = uint8_t((i * 7) % 256);
        std::vector<citywriter::rgb> pal(256);
        for (int i = 0; i < 256; ++i) pal[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
        citywriter::bytes gif = citywriter::gif_picture(w, h, px, pal);
        mem_source src{&gif};
        int err = 0;
        GifFileType* g = DGifOpen(&src, read_mem, &err);
        ASSERT_NE(g, nullptr) << err;
        ASSERT_EQ(DGifSlurp(g), GIF_OK) << g->Error;
        ASSERT_EQ(g->ImageCount, 1);
        EXPECT_EQ(g->SWidth, w);
        EXPECT_EQ(g->SHeight, h);
        const SavedImage& im = g->SavedImages[0];
        EXPECT_EQ(0, std::memcmp(im.RasterBits, px.data(), px.size())) << w << "x" << h;
        EXPECT_EQ(g->SColorMap->Colors[5].Red, 5);
        EXPECT_EQ(g->SColorMap->Colors[5].Green, 250);
        DGifCloseFile(g, &err);
    }
}

TEST(PictureWriter, BmpHeaderAndBottomUpPaddedRows) {
    std::vector<citywriter::rgb> px = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    citywriter::bytes bmp = citywriter::bmp_picture(1, 4, px);
    // 54-byte headers, then 4 rows of 3 bytes padded to 4.
    ASSERT_EQ(bmp.size(), 54u + 16u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(bmp[2], 70);   // file size
    EXPECT_EQ(bmp[10], 54);  // pixel offset
    EXPECT_EQ(bmp[28], 24);  // bits per pixel
    // The first stored row is the bottom one, in B, G, R order.
    EXPECT_EQ(bmp[54], 12);
    EXPECT_EQ(bmp[55], 11);
    EXPECT_EQ(bmp[56], 10);
    EXPECT_EQ(bmp[57], 0);
    EXPECT_EQ(bmp[66], 3);
}

}  // namespace
