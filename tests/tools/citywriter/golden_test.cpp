// Golden bytes of the writer side, pinned without any reader.
#include <gtest/gtest.h>

#include "tools/citywriter/block_directory_writer.h"
#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/packed_writer.h"

using citywriter::bytes;

namespace {

TEST(PackedWriter, GoldenBytes) {
    struct {
        uint32_t value;
        bytes encoded;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x80, 0x80}},
        {0x3FFF, {0xBF, 0xFF}},
        {0x4000, {0xC0, 0x40, 0x00}},
        {0x200000, {0xE0, 0x20, 0x00, 0x00}},
        {0x10000000, {0xF0, 0x10, 0x00, 0x00, 0x00}},
        {4294967295u, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) EXPECT_EQ(citywriter::packed_uint(c.value), c.encoded) << c.value;
}

TEST(PackedWriter, WideStrings) {
    EXPECT_EQ(citywriter::packed_wstring(u""), bytes{0x00});
    EXPECT_EQ(citywriter::packed_wstring(u"abc"), (bytes{0x04, 0x03, 0x61, 0x62, 0x63}));
    // All Cyrillic: one table entry 04 and one run "all the rest".
    EXPECT_EQ(citywriter::packed_wstring(u"мир"),
              (bytes{0x07, 0x03, 0x3C, 0x38, 0x40, 0x01, 0x04, 0x00}));
    // Latin then Cyrillic then Latin: table 00 04, runs (1,0) (1,1) (rest,0).
    EXPECT_EQ(citywriter::packed_wstring(u"aбc"),
              (bytes{0x0A, 0x03, 0x61, 0x31, 0x63, 0x02, 0x00, 0x04, 0x02, 0x03, 0x00}));
}

TEST(BlockDirectoryWriter, Layout) {
    citywriter::block_directory_writer w;
    w.add("c", {}).add("ab", {1, 2});
    // S = 7: 01 'c' 00, 02 'a' 'b' 02; then the data 01 02.
    EXPECT_EQ(w.finish(), (bytes{0x07, 0x01, 'c', 0x00, 0x02, 'a', 'b', 0x02, 0x01, 0x02}));
    EXPECT_EQ(citywriter::block_directory_writer().finish(), bytes{0x00});
    // Empty entries with nothing after them would start at the very end of
    // the directory, which a reader refuses: the writer refuses them first.
    for (auto add : {+[](citywriter::block_directory_writer& d) { d.add("x", {}); },
                     +[](citywriter::block_directory_writer& d) { d.add("x", {1}).add("y", {}); },
                     +[](citywriter::block_directory_writer& d) { d.add("y", {}).add("z", {}); }}) {
        citywriter::block_directory_writer d;
        add(d);
        EXPECT_THROW(d.finish(), std::invalid_argument);
    }
    // A header whose last key is empty.
    citywriter::city_file_writer city;
    city.header.ic32 = bytes{};
    EXPECT_THROW(city.finish(), std::invalid_argument);
}

TEST(CityFileWriter, SignatureAndSectionSizes) {
    citywriter::city_file_writer w;
    w.blocks.add("data", {0x00});
    bytes f = w.finish();
    ASSERT_GT(f.size(), 13u);
    EXPECT_EQ(bytes(f.begin(), f.begin() + 5), (bytes{0x07, 0x51, 0x54, 0x58, 0xEF}));
    uint32_t a = f[5] | f[6] << 8 | f[7] << 16 | uint32_t(f[8]) << 24;
    uint32_t b = f[9] | f[10] << 8 | f[11] << 16 | uint32_t(f[12]) << 24;
    EXPECT_EQ(13u + a + b, f.size());
    // The directory section: the packed CRC of its payload, then the payload.
    bytes payload = citywriter::block_directory_writer().add("data", {0x00}).finish();
    bytes tail(f.end() - payload.size(), f.end());
    EXPECT_EQ(tail, payload);
    EXPECT_EQ(citywriter::crc32_of("123456789", 9), 0xCBF43926u);
}

}  // namespace
