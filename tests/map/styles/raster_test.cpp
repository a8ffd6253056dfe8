// Rasters, the image map and in-memory BMP images.
#include <gtest/gtest.h>

#include <functional>

#include "map/style/raster.h"
#include "platform/gdi/recorder.h"
#include "util/exception.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/bmp_writer.h"

namespace {

// The limit lies between 64999 and 65000 bytes. The accepted buffer is all zeros, so a successful
// load says nothing about the bytes being a picture.
TEST(CVLImage, SizeLimits) {
    std::vector<uint8_t> big(65000, 0);
    CVLImage img;
    EXPECT_FALSE(img.LoadFromMemory(big.data(), big.size(), true));
    EXPECT_EQ(img.size(), 0u);
    EXPECT_TRUE(img.LoadFromMemory(big.data(), 64999, false));
    EXPECT_EQ(img.size(), 64999u);
    // A refused load also drops the image held before: 64999 bytes were loaded a moment ago, and
    // now IsLoaded is false.
    EXPECT_FALSE(img.LoadFromMemory(big.data(), 0, true));
    EXPECT_FALSE(img.IsLoaded());
}

TEST(CVLImage, DrawsAndSerialises) {
    std::vector<uint8_t> bmp = citywriter::bmp_file(2, 1, 24, {0xFF0000, 0x00FF00});
    CVLImage img;
    ASSERT_TRUE(img.LoadFromMemory(bmp.data(), bmp.size(), true));
    EXPECT_EQ(img.Width(), 2);
    EXPECT_EQ(img.Height(), 1);
    HDC dc = gdi::CreateRecordingDC(10, 10);
    // Stretching 2x1 to 4x2 turns each source pixel into a 2x2 block, so (1, 1) lies in the red
    // one and (3, 0) in the green one.
    RECT dst{0, 0, 4, 2}, src{0, 0, 2, 1};
    EXPECT_TRUE(img.StretchDraw(dc, dst, src, SRCCOPY));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 3, 0), RGB(0, 255, 0));
    std::vector<uint8_t> buf(img.SerializedSize());
    // Serialize returns the position after the last byte written and Deserialize the one after the
    // last byte read, so records can be chained; null reports failure.
    EXPECT_EQ(img.Serialize(buf.data()), buf.data() + buf.size());
    CVLImage back;
    EXPECT_EQ(back.Deserialize(buf.data(), buf.size()), buf.data() + buf.size());
    EXPECT_EQ(back.size(), bmp.size());
    // With one byte cut off, the stored size reaches past the end. The call fails and the image
    // read just before is lost too.
    EXPECT_EQ(back.Deserialize(buf.data(), buf.size() - 1), nullptr);  // size beyond the buffer
    EXPECT_FALSE(back.IsLoaded());
    DeleteDC(dc);
}

TEST(VLRaster, ConstructorsAndBuffers) {
    std::vector<uint8_t> bmp = citywriter::bmp_file(1, 1, 24, {0x102030});
    VLRaster from_bmp(bmp.data(), static_cast<long>(bmp.size()));
    EXPECT_EQ(from_bmp.GetBufferSize(), bmp.size());
    // The 24-bit source has no alpha, so decoding fills in 0xFF.
    EXPECT_EQ(from_bmp.GetImage()->pixels[0], 0xFF102030u);

    HDC dc = gdi::CreateRecordingDC(3, 2);
    // A raster made from a bitmap handle has no encoded source to keep, so its buffer holds a PNG
    // made from the pixels.
    VLRaster from_bitmap(static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP)));
    std::vector<uint8_t> png(from_bitmap.GetBuffer(),
                             from_bitmap.GetBuffer() + from_bitmap.GetBufferSize());
    EXPECT_EQ(imaging::detect_format(png.data(), png.size()), imaging::image_format::png);
    DeleteDC(dc);

    // The flag chooses between sharing the given image object (false) and owning a separate copy
    // (true).
    VLRaster shared(from_bmp.GetImage(), false), copied(from_bmp.GetImage(), true);
    EXPECT_EQ(shared.GetImage(), from_bmp.GetImage());
    EXPECT_NE(copied.GetImage(), from_bmp.GetImage());

    struct row {
        const char* what;
        std::function<void()> make;
        const char* message;
    } rows[] = {
        {"null buffer", [] { VLRaster r(nullptr, 4); }, "invlaid image buffer"},
        {"empty buffer", [&] { VLRaster r(bmp.data(), 0); }, "invlaid image buffer"},
        {"junk",
         [] {
             uint8_t j[4] = {1, 2, 3, 4};
             VLRaster r(j, 4);
         },
         "invalid image format"},
        {"null bitmap", [] { VLRaster r(static_cast<HBITMAP>(nullptr)); }, "invalid bitmap handle"},
        {"no image", [] { VLRaster r(std::shared_ptr<VLImage>(), false); }, "invalid source image"},
        {"missing file", [] { VLRaster r(std::string("/nonexistent/x.png")); }, "can't open file"},
    };
    // Every constructor call must throw. Messages are compared character by character, so
    // rewording one in the class breaks its row here.
    for (const row& r : rows) {
        try {
            r.make();
            ADD_FAILURE() << r.what;
        } catch (const unicore::exception& e) {
            EXPECT_STREQ(e.what(), r.message) << r.what;
        }
    }
}

TEST(VLRaster, FromFile) {
    std::vector<uint8_t> bmp = citywriter::bmp_file(1, 1, 24, {0x102030});
    norv_test::temp_file f(bmp, ".bmp");
    VLRaster r(f.path());
    EXPECT_EQ(r.GetBufferSize(), bmp.size());
    // An empty file opens successfully, so the error concerns its format; it is neither the open
    // failure nor the message for an empty memory buffer.
    norv_test::temp_file empty(".bmp");
    try {
        VLRaster e(empty.path());
        ADD_FAILURE();
    } catch (const unicore::exception& e) {
        EXPECT_STREQ(e.what(), "invalid image format");
    }
}

TEST(ImageMap, FindAddRemove) {
    ImageMap m;
    auto a = std::make_shared<VLImage>(), b = std::make_shared<VLImage>();
    EXPECT_EQ(m.Find(u"x"), nullptr);
    m.Add(u"x", a);
    // Adding under an existing name keeps the first image. The second is not queued behind it
    // either: after Remove the name is gone.
    m.Add(u"x", b);
    EXPECT_EQ(m.Find(u"x"), a);
    m.Remove(u"x");
    EXPECT_EQ(m.Find(u"x"), nullptr);
}

}  // namespace
