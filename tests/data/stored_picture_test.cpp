// Pictures stored in tables: GIF first, then BMP; anything else is no picture.
#include <gtest/gtest.h>

#include "data/stored_picture.h"
#include "platform/image/picture.h"
#include "tools/citywriter/picture_writer.h"

using citywriter::bytes;

namespace {

// 5 x 9: odd sizes catch row padding and interlace passes.
citywriter::palette_picture sample() {
    citywriter::palette_picture p;
    p.width = 5;
    p.height = 9;
    // Colours are 0xRRGGBB. The index is (x + 2 * y) % 4, so the pixel at x 3, y 1 has index 5 % 4
    // = 1, which is red.
    p.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) p.indices.push_back(uint8_t((x + 2 * y) % 4));
    return p;
}

// Sizes are asserted before the pixels so that the index stays inside the decoded picture. Decoded
// pixels are opaque, with alpha in the top byte: palette entry 0xFF0000 must come back as
// 0xFFFF0000.
void expect_sample(const std::shared_ptr<NorvData::stored_picture>& got) {
    ASSERT_NE(got, nullptr);
    citywriter::palette_picture p = sample();
    ASSERT_EQ(uint32_t(got->width), p.width);
    ASSERT_EQ(uint32_t(got->height), p.height);
    for (uint32_t i = 0; i < p.indices.size(); ++i)
        ASSERT_EQ(got->pixels[i], 0xFF000000u | p.palette[p.indices[i]]) << "pixel " << i;
}

TEST(StoredPicture, DecodesEveryWrittenForm) {
    expect_sample(NorvData::image_from_blob(citywriter::gif_bytes(sample())));
    expect_sample(NorvData::image_from_blob(citywriter::gif_bytes(sample(), true)));
    expect_sample(NorvData::image_from_blob(citywriter::bmp24_bytes(sample())));
    expect_sample(NorvData::image_from_blob(citywriter::bmp8_bytes(sample())));
}

TEST(StoredPicture, OtherBytesAreNoPicture) {
    imaging::picture real;
    // The temporary that owns the data lives until the call ends. The size comes from a second
    // encoding of the same sample.
    ASSERT_TRUE(imaging::decode_gif(citywriter::gif_bytes(sample()).data(),
                                    citywriter::gif_bytes(sample()).size(), real));
    bytes png = imaging::encode_png(real);  // a real PNG: decodable, but no stored picture
    // An empty PNG would merely repeat the empty case.
    ASSERT_FALSE(png.empty());
    bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
    bytes gif = citywriter::gif_bytes(sample());
    bytes bmp = citywriter::bmp24_bytes(sample());
    bytes huge = bmp;
    // The width is a little-endian 32-bit field at bytes 18 to 21, so this gives 0x00FFFFFF, or
    // 16777215.
    huge[18] = huge[19] = huge[20] = 0xFF;  // width 16 million
    bytes negative_width = bmp;
    // The top byte of the width sets the sign: 5 becomes 0xFF000005, which is negative.
    negative_width[21] = 0xFF;
    bytes rle = bmp;
    // Byte 30 starts the compression field, where 1 means run-length coding.
    rle[30] = 1;
    bytes bad_offset = bmp;
    // The top byte of the pixel offset moves the rows to 0x7F000000 or beyond, far past the end of
    // the data.
    bad_offset[13] = 0x7F;
    struct {
        const char* what;
        bytes data;
    } cases[] = {
        {"empty", {}},
        {"png", png},
        {"jpeg", jpeg},
        {"gif cut in the image data", bytes(gif.begin(), gif.begin() + gif.size() / 2)},
        {"gif header only", bytes(gif.begin(), gif.begin() + 13)},
        {"bmp cut in the rows", bytes(bmp.begin(), bmp.end() - 10)},
        {"bmp header only", bytes(bmp.begin(), bmp.begin() + 30)},
        {"bmp too large", huge},
        {"bmp negative width", negative_width},
        {"bmp compressed", rle},
        {"bmp pixels beyond the end", bad_offset},
    };
    for (const auto& c : cases) EXPECT_EQ(NorvData::image_from_blob(c.data), nullptr) << c.what;
}

}  // namespace
