// Decoding with format detection, the bounded BMP reader and PNG round trips.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "platform/image/picture.h"
#include "tools/citywriter/bmp_writer.h"

namespace {

using imaging::image_format;
using imaging::picture;

// The same six colours go through each depth. A row of 3 pixels takes 9 bytes at 24 bpp, 3 at 8
// bpp and 2 at 4 bpp, and BMP rows are padded to a multiple of 4, so a decoder that mishandles the
// padding gets the second row wrong.
TEST(ImageBmp, DepthsDecodeToTheSamePixels) {
    // 3 x 2: red, green, blue / white, black, grey (top row first).
    std::vector<uint32_t> rgb = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
    // Holds the same colours in the same order as rgb, so index i resolves to rgb[i] and one
    // expectation serves both direct and indexed files.
    std::vector<uint32_t> palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
    std::vector<uint32_t> idx = {0, 1, 2, 3, 4, 5};
    struct row {
        int bpp;
        citywriter::bytes file;
    } rows[] = {
        {24, citywriter::bmp_file(3, 2, 24, rgb)},
        {32, citywriter::bmp_file(3, 2, 32, rgb)},
        {8, citywriter::bmp_file(3, 2, 8, idx, palette)},
        {4, citywriter::bmp_file(3, 2, 4, idx, palette)},
    };
    for (const row& r : rows) {
        picture p;
        std::string err;
        ASSERT_EQ(imaging::detect_format(r.file.data(), r.file.size()), image_format::bmp);
        // Passing unknown leaves decode to find the format from the bytes, the same detection
        // checked on its own just above.
        ASSERT_TRUE(imaging::decode(r.file.data(), r.file.size(), p, image_format::unknown, &err))
            << r.bpp << " " << err;
        EXPECT_EQ(p.width, 3);
        EXPECT_EQ(p.height, 2);
        EXPECT_EQ(p.bits_per_pixel, r.bpp);
        // The rgb values have zero in their top byte, yet decoded pixels must come out opaque at
        // each depth, 32 bpp included.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(p.pixels[i], 0xFF000000u | rgb[i]) << r.bpp << " " << i;
        // Indexed files also keep their indices, one entry per pixel with the top row first, even
        // at 4 bpp where two pixels share a byte. Entry 4 is row 1, column 1 (1 * 3 + 1), the
        // black pixel.
        if (r.bpp <= 8) {
            EXPECT_EQ(p.indices[4], 4);
        }
    }
}

TEST(ImageBmp, TopDownRows) {
    citywriter::bytes f = citywriter::bmp_file(1, 2, 24, {0xFF0000, 0x0000FF});
    // Negate the height: the stored rows now read top-down.
    int32_t h = -2;
    // The height sits at offset 22: 14 bytes of file header, then the 4-byte header size and
    // 4-byte width. The writer stored the blue bottom row first, so reading top-down puts blue at
    // pixels[0]. The copy uses host byte order, which matches the file on a little-endian machine.
    std::memcpy(f.data() + 22, &h, 4);
    picture p;
    ASSERT_TRUE(imaging::decode_bmp(f.data(), f.size(), p));
    EXPECT_EQ(p.pixels[0], 0xFF0000FFu);
    EXPECT_EQ(p.pixels[1], 0xFFFF0000u);
}

TEST(ImageBmp, DamagedFiles) {
    // Four 8 bpp pixels fill a row with no padding, so dropping even the last byte of the file
    // loses a real pixel.
    citywriter::bytes good =
        citywriter::bmp_file(4, 4, 8, std::vector<uint32_t>(16, 1), {0, 0xFFFFFF});
    // Patches the low n bytes of v into a fresh copy of the good file, so each case has a single
    // damaged field. n is the field's width: 2 for the bit count, 4 for the others.
    auto with = [&](size_t at, uint32_t v, int n) {
        citywriter::bytes f = good;
        std::memcpy(f.data() + at, &v, n);
        return f;
    };
    // The expected texts also fix the order of checks: the huge width must be refused for its size
    // before the missing bits are noticed. 255 colours is legal at 8 bpp but needs 1020 bytes of
    // table, while 1000 exceeds the 256 an index can reach. The offset 0xFFFFFFF0 plus the 16
    // bytes of pixels would wrap to 0 in 32-bit arithmetic and seem to fit.
    struct row {
        const char* what;
        citywriter::bytes file;
        const char* error;
    } rows[] = {
        {"truncated header", citywriter::bytes(good.begin(), good.begin() + 20),
         "BMP header truncated"},
        {"truncated bits", citywriter::bytes(good.begin(), good.end() - 1), "BMP bits truncated"},
        {"huge width", with(18, 100000, 4), "image too large"},
        {"zero height", with(22, 0, 4), "image has no pixels"},
        {"odd header size", with(14, 20, 4), "BMP info header size invalid"},
        {"colour table past the end", with(46, 255, 4), "BMP colour table truncated"},
        {"too many colours", with(46, 1000, 4), "BMP colour table too large"},
        {"bit count 7", with(28, 7, 2), "BMP bit count unsupported"},
        {"RLE compression", with(30, 1, 4), "BMP compression unsupported"},
        {"bits offset past the end", with(10, 0xFFFFFFF0u, 4), "BMP bits truncated"},
    };
    for (const row& r : rows) {
        picture p;
        std::string err;
        EXPECT_FALSE(imaging::decode_bmp(r.file.data(), r.file.size(), p, &err)) << r.what;
        // Comparing the message shows that the intended check refused the file, not some other
        // one.
        EXPECT_EQ(err, r.error) << r.what;
    }
}

TEST(ImagePng, EncodeDecodeRoundTrip) {
    picture p;
    p.width = 2;
    p.height = 2;
    // Covers opaque, half transparent and fully transparent pixels. The third has alpha 0 but blue
    // 0xFF, so the round trip passes only if colour under zero alpha survives.
    p.pixels = {0xFFFF0000u, 0x8000FF00u, 0x000000FFu, 0xFF123456u};
    p.has_alpha = true;
    std::vector<uint8_t> png = imaging::encode_png(p);
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(imaging::detect_format(png.data(), png.size()), image_format::png);
    picture q;
    ASSERT_TRUE(imaging::decode(png.data(), png.size(), q));
    EXPECT_EQ(q.pixels, p.pixels);
    EXPECT_TRUE(q.has_alpha);
    // Damaged: cut in the middle.
    std::string err;
    // The first half still has the PNG signature, so detection succeeds and the error comes from
    // the PNG decoder instead of being "unknown image format".
    EXPECT_FALSE(imaging::decode(png.data(), png.size() / 2, q, image_format::unknown, &err));
    EXPECT_EQ(err, "PNG data invalid");
}

// Output callback for giflib: UserData is the pointer given to EGifOpen, here the byte vector,
// which must outlive the encoder. Returning less than len would make giflib report a write
// failure.
int write_gif(GifFileType* gif, const GifByteType* data, int len) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + len);
    return len;
}

TEST(ImageGif, FirstFrameWithTransparency) {
    std::vector<uint8_t> bytes;
    int err = 0;
    GifFileType* gif = EGifOpen(&bytes, write_gif, &err);
    ASSERT_NE(gif, nullptr);
    GifColorType colors[2] = {{255, 0, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(2, colors);
    // Selects GIF89a, which graphics control extensions need. It has to precede EGifPutScreenDesc,
    // which writes the version into the file.
    EGifSetGifVersion(gif, true);
    ASSERT_EQ(EGifPutScreenDesc(gif, 2, 1, 1, 0, map), GIF_OK);
    GifByteType gce[4] = {1, 0, 0, 1};  // transparent index 1
    ASSERT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce), GIF_OK);
    ASSERT_EQ(EGifPutImageDesc(gif, 0, 0, 2, 1, false, nullptr), GIF_OK);
    GifPixelType line[2] = {0, 1};
    ASSERT_EQ(EGifPutLine(gif, line, 2), GIF_OK);
    // Closing writes the trailer, so bytes is complete only after this. The encoder keeps its own
    // copy of the colour map, hence the separate free.
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    picture p;
    std::string e;
    ASSERT_TRUE(imaging::decode(bytes.data(), bytes.size(), p, image_format::unknown, &e)) << e;
    EXPECT_EQ(p.pixels[0], 0xFFFF0000u);
    // Only the alpha is checked, leaving the colour under a transparent pixel open.
    EXPECT_EQ(p.pixels[1] >> 24, 0u);
    EXPECT_TRUE(p.has_alpha);
    // Header, screen descriptor and two-colour table take 6 + 7 + 6 = 19 bytes, so a 20-byte cut
    // ends before any frame.
    EXPECT_FALSE(imaging::decode(bytes.data(), 20, p));
}

// An animation of a 3 x 2 screen: frame 1 all red (kept), frame 2 a blue
// pixel at (1, 1) with index 2 transparent elsewhere (back to the
// background after it), frame 3 a green pixel at (2, 0) (back to what was
// before it), frame 4 nothing but a transparent pixel at (0, 0).
std::vector<uint8_t> animation() {
    std::vector<uint8_t> bytes;
    int err = 0;
    GifFileType* gif = EGifOpen(&bytes, write_gif, &err);
    GifColorType colors[4] = {{255, 0, 0}, {0, 0, 255}, {0, 0, 0}, {0, 255, 0}};
    ColorMapObject* map = GifMakeMapObject(4, colors);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 3, 2, 2, 0, map);
    // Writes one frame with its control block; transparent is -1 for none, and pixels must hold w
    // * h indices, row by row.
    auto frame = [&](int disposal, int delay, int transparent, int left, int top, int w, int h,
                     std::vector<GifPixelType> pixels) {
        // The disposal method starts at bit 2 and bit 0 flags a transparent index; the delay is
        // stored low byte first. Frame 2 gives (2 << 2) | 1 = 9, so its block is {9, 20, 0, 2}.
        GifByteType gce[4] = {GifByteType((disposal << 2) | (transparent >= 0 ? 1 : 0)),
                              GifByteType(delay & 0xFF), GifByteType(delay >> 8),
                              GifByteType(transparent >= 0 ? transparent : 0)};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
        EGifPutImageDesc(gif, left, top, w, h, false, nullptr);
        for (int y = 0; y < h; ++y) EGifPutLine(gif, pixels.data() + y * w, w);
    };
    frame(1, 10, -1, 0, 0, 3, 2, {0, 0, 0, 0, 0, 0});
    frame(2, 20, 2, 0, 0, 3, 2, {2, 2, 2, 2, 1, 2});
    frame(3, 0, -1, 2, 0, 1, 1, {3});
    frame(1, 5, 2, 0, 0, 1, 1, {2});
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    return bytes;
}

TEST(ImageGif, FramesOfAnAnimationWithTheirDisposalAndDelays) {
    std::vector<uint8_t> bytes = animation();
    std::vector<imaging::animation_frame> frames;
    std::string e;
    ASSERT_TRUE(imaging::decode_gif_frames(bytes.data(), bytes.size(), frames, &e)) << e;
    ASSERT_EQ(frames.size(), 4u);
    const uint32_t R = 0xFFFF0000u, B = 0xFF0000FFu, G = 0xFF00FF00u, none = 0;
    // Each entry is the whole composed 3 x 2 screen, not just the frame's own rectangle. Going
    // back to the background yields transparent pixels, although the file names colour 0, red, as
    // its background.
    const std::vector<uint32_t> expected[4] = {
        {R, R, R, R, R, R},
        {R, R, R, R, B, R},           // drawn over frame 1, index 2 left it
        {none, none, G, none, none, none},  // frame 2 went back to the background
        {none, none, none, none, none, none},  // frame 3 went back to before it
    };
    // Delays come back as stored, and a zero is not replaced by a default.
    const int delays[4] = {10, 20, 0, 5};
    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(frames[f].image.width, 3);
        EXPECT_EQ(frames[f].image.height, 2);
        EXPECT_EQ(frames[f].image.pixels, expected[f]);
        EXPECT_EQ(frames[f].delay, delays[f]);
    }
    EXPECT_FALSE(frames[0].image.has_alpha);
    EXPECT_TRUE(frames[2].image.has_alpha);
    // At most the frames asked for; a cut file gives the frames before the
    // cut; a cut header gives an error.
    ASSERT_TRUE(imaging::decode_gif_frames(bytes.data(), bytes.size(), frames, nullptr, 2));
    EXPECT_EQ(frames.size(), 2u);
    // Starts just after the 6-byte signature and 7-byte screen descriptor, then tries each longer
    // cut. Success must mean exactly that at least one frame was recovered.
    for (size_t cut = 13; cut < bytes.size(); ++cut) {
        std::vector<imaging::animation_frame> part;
        bool ok = imaging::decode_gif_frames(bytes.data(), cut, part);
        EXPECT_EQ(ok, !part.empty()) << cut;
        EXPECT_LE(part.size(), 4u);
    }
    // Ten bytes end inside the screen descriptor. The failed call must also empty the two frames
    // left from before.
    EXPECT_FALSE(imaging::decode_gif_frames(bytes.data(), 10, frames, &e));
    EXPECT_TRUE(frames.empty());
}

TEST(ImageJpeg, DecodesGrey) {
    jpeg_compress_struct c;
    jpeg_error_mgr jerr;
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it.
    c.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // With mem null, libjpeg allocates the buffer itself; mem and size are valid only after
    // jpeg_finish_compress, and the caller frees the buffer.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = 8;
    c.image_height = 8;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // Picks defaults from in_color_space, so that must be set first, and quality is adjusted
    // afterwards.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(24, 128);
    // jpeg_write_scanlines advances next_scanline, which ends the loop; the same 24-byte row (8
    // pixels of 3 bytes) is sent each time.
    while (c.next_scanline < 8) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    picture p;
    ASSERT_EQ(imaging::detect_format(mem, size), image_format::jpeg);
    ASSERT_TRUE(imaging::decode(mem, size, p));
    EXPECT_EQ(p.width, 8);
    // JPEG is lossy, so the blue byte of the pixel at row 1, column 1 may differ from 128 by up to
    // 3.
    EXPECT_NEAR(static_cast<int>(p.pixels[9] & 0xFF), 128, 3);
    EXPECT_FALSE(imaging::decode(mem, size / 3, p));
    std::free(mem);
}

// Bytes matching no signature are refused at detection, with an error distinct from those of the
// individual decoders.
TEST(ImageDetect, UnknownBytes) {
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    picture p;
    std::string err;
    EXPECT_EQ(imaging::detect_format(junk, sizeof junk), image_format::unknown);
    EXPECT_FALSE(imaging::decode(junk, sizeof junk, p, image_format::unknown, &err));
    EXPECT_EQ(err, "unknown image format");
}

}  // namespace
