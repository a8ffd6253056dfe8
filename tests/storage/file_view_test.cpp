/*
 * Checks the lowest layer of reading: packed numbers and strings, windows onto a file, and the
 * running checksum. Fixed byte sequences pin down the stored forms and the errors for damaged
 * ones, and values made by the writer then go through the same decoders. Those take either a
 * memory_reader over bytes or a view_reader over a window, so the rules tested on memory serve
 * files too. Windows can be cut from windows, with bounds checked against the enclosing one.
 */
#include "storage/file_view.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/block_directory_writer.h"
#include "tools/citywriter/packed_writer.h"
#include "util/utf8.h"

using citywriter::bytes;

namespace {

template <class F>
std::string error_of(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Also requires the decoder to use up all the bytes: a right value from a wrong length would shift
// everything read after it.
uint32_t packed(const bytes& b) {
    unicore::memory_reader r(b);
    uint32_t v = unicore::read_packed_uint(r);
    EXPECT_EQ(r.position(), b.size());
    return v;
}

std::u16string wide(const bytes& b) {
    unicore::memory_reader r(b);
    return unicore::read_packed_wstring(r);
}

TEST(PackedUint, DecodesEveryLength) {
    // The first byte gives the length: 7F is the last one-byte value, and 80 80 is 128 in two
    // bytes, 6 bits from the first and 8 from the second. Up to four bytes, both ends of each
    // length are tried; F0 is followed by the full 32 bits.
    struct {
        bytes in;
        uint32_t value;
    } cases[] = {
        {{0x00}, 0},
        {{0x7F}, 127},
        {{0x80, 0x80}, 128},
        {{0xBF, 0xFF}, 0x3FFF},
        {{0xC0, 0x40, 0x00}, 0x4000},
        {{0xDF, 0xFF, 0xFF}, 0x1FFFFF},
        {{0xE0, 0x20, 0x00, 0x00}, 0x200000},
        {{0xEF, 0xFF, 0xFF, 0xFF}, 0x0FFFFFFF},
        {{0xF0, 0xFF, 0xFF, 0xFF, 0xFF}, 4294967295u},
    };
    for (const auto& c : cases) EXPECT_EQ(packed(c.in), c.value);
}

TEST(PackedUint, RejectsBadForms) {
    // F8 and FB are refused with no bytes behind them, so the first byte alone decides, and the
    // error is overflow rather than the end of data.
    struct {
        bytes in;
        const char* error;
    } cases[] = {
        {{0xF1, 0, 0, 0, 0}, "integer overflow"},
        {{0xF8}, "integer overflow"},
        {{0xFB}, "integer overflow"},
        {{0xFC}, "invalid compressed integral format"},
        {{0xFF}, "invalid compressed integral format"},
        {{0xC0, 0x01}, "read beyond EOF"},
        {{}, "read beyond EOF"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of([&] { packed(c.in); }), c.error);
    // The overflow forms are errors of the standard overflow type.
    EXPECT_THROW(packed({0xF8}), std::overflow_error);
}

TEST(PackedUint, WriterRoundTripsAtEveryBoundary) {
    for (uint32_t v : {0u, 1u, 127u, 128u, 0x3FFFu, 0x4000u, 0x1FFFFFu, 0x200000u, 0xFFFFFFFu,
                       0x10000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(packed(citywriter::packed_uint(v)), v) << v;
    }
}

TEST(PackedWideString, DecodesTheStoredForms) {
    // In the last example 06 counts the bytes behind it and 02 the characters. 2F and 30 are the
    // low bytes and 04 the high byte for both, giving U+042F and U+0430. Text without high bytes,
    // such as abc, ends after its low bytes.
    EXPECT_EQ(wide({0x00}), u"");
    EXPECT_EQ(wide({0x04, 0x03, 0x61, 0x62, 0x63}), u"abc");
    // All Cyrillic: k = 1, table 04, one run value 0 meaning all the rest.
    EXPECT_EQ(wide({0x06, 0x02, 0x2F, 0x30, 0x01, 0x04, 0x00}), u"Яа");
}

TEST(PackedWideString, RejectsDamagedForms) {
    struct {
        bytes in;
        const char* error;
    } cases[] = {
        {{0x02, 0x03, 0x61}, "invalid wide string format"},  // n > L
        {{0x02, 0x00, 0x61}, "invalid wide string format"},  // n = 0
        {{0x05, 0x01, 0x61, 0x01, 0x04, 0x04},
         "invalid wide string format"},  // run longer than text
        {{0x05, 0x02, 0x61, 0x62, 0x00, 0x00}, "invalid wide string format"},  // k = 0
        {{0x05, 0x01, 0x61, 0x00, 0x00, 0x00}, "invalid wide string format"},  // k = 0, extra bytes
        {{0x06, 0x01, 0x61, 0x01, 0x04, 0x00, 0x00},
         "invalid wide string format"},           // extra byte before end
        {{0x04, 0x03, 0x61}, "read beyond EOF"},  // cut short
    };
    for (const auto& c : cases) EXPECT_EQ(error_of([&] { wide(c.in); }), c.error);
}

TEST(PackedWideString, WriterRoundTripsMixedScripts) {
    // The emoji is a surrogate pair and travels as two separate units; 70000 characters need a
    // three-byte count.
    const std::u16string texts[] = {
        u"",
        u"a",
        u"Новоград (Novograd)",
        u"Ленина 1/2",
        u"пр. Мира",
        u"\U0001F600 emoji",
        std::u16string(70000, u'ж'),
        u"x\u00A0y\u2116z",
    };
    for (const auto& t : texts) EXPECT_EQ(wide(citywriter::packed_wstring(t)), t);
    // Many distinct high bytes take the heap table.
    std::u16string many;
    // Gives 199 high bytes, 01 to C7, with no two alike, so each character needs a table slot and
    // a run of its own. Stopping at C7 also stays below the surrogates.
    for (int i = 1; i < 200; ++i) many.push_back(static_cast<char16_t>(i << 8 | 0x41));
    EXPECT_EQ(wide(citywriter::packed_wstring(many)), many);
}

TEST(PackedWideString, WriterGoldenBytes) {
    EXPECT_EQ(citywriter::packed_wstring(u"abc"), (bytes{0x04, 0x03, 0x61, 0x62, 0x63}));
    EXPECT_EQ(citywriter::packed_wstring(u"Яа"), (bytes{0x06, 0x02, 0x2F, 0x30, 0x01, 0x04, 0x00}));
    // Mixed: the table holds 0 for the Latin run.
    EXPECT_EQ(citywriter::packed_wstring(u"aЯ"),
              (bytes{0x08, 0x02, 0x61, 0x2F, 0x02, 0x00, 0x04, 0x02, 0x01}));
}

TEST(FileView, WindowsAndSubWindows) {
    norv_test::temp_file f(bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    auto whole = unicore::file_view::open(f.wpath());
    EXPECT_EQ(whole.length(), 10u);
    auto w = whole.sub_view(2, 5);  // bytes 3..7
    uint8_t buf[8] = {};
    // read_at() cuts a request to what the window holds and gives 0 from its end on;
    // read_exact_at() throws instead of returning part.
    EXPECT_EQ(w.read_at(0, buf, 8), 5u);
    EXPECT_EQ(buf[0], 3);
    EXPECT_EQ(buf[4], 7);
    EXPECT_EQ(w.read_at(5, buf, 1), 0u);
    EXPECT_EQ(w.read_at(100, buf, 1), 0u);
    EXPECT_EQ(error_of([&] { w.read_exact_at(4, buf, 2); }), "read beyond EOF");

    EXPECT_NO_THROW(whole.sub_view(0, 0));
    // An empty window may start inside its parent but not at the end, so an empty block at the
    // very end of a directory is refused as well.
    EXPECT_EQ(error_of([&] { whole.sub_view(10, 0); }), "invalid file view bounds");
    EXPECT_EQ(error_of([&] { whole.sub_view(3, 8); }), "invalid file view bounds");
    EXPECT_EQ(error_of([&] { w.sub_view(0xFFFFFFF0u, 1); }), "invalid file view bounds");
    // A window copied out stays readable after the one it came from is gone.
    unicore::file_view copy;
    {
        auto tmp = unicore::file_view::open(f.wpath());
        copy = tmp.sub_view(9, 1);
    }
    EXPECT_EQ(copy.read_all(), bytes{10});
}

TEST(FileView, ViewReaderReadsPackedValues) {
    bytes data = citywriter::packed_uint(300);
    citywriter::put_packed_wstring(data, u"Мир");
    norv_test::temp_file f(data);
    auto whole = unicore::file_view::open(f.wpath());
    unicore::view_reader r(whole);
    EXPECT_EQ(unicore::read_packed_uint(r), 300u);
    EXPECT_EQ(unicore::read_packed_wstring(r), u"Мир");
    EXPECT_EQ(error_of([&] { r.read_byte(); }), "read beyond EOF");
    // Returns the value with the offset behind it: 300 takes two bytes, so the string starts at 2.
    auto [v, next] = whole.read_packed_uint_at(0);
    EXPECT_EQ(v, 300u);
    EXPECT_EQ(next, 2u);
}

TEST(FileView, OpenFailureIsInvalidHandle) {
    EXPECT_EQ(error_of([] { unicore::file_view::open(u"/nonexistent/norv/file.vldat"); }),
              "invalid handle");
}

TEST(FileView, OnlyRegularFilesAreOpened) {
    // A FIFO without a writer used to block the open for good; a device or a
    // folder has no size to read up to.
    norv_test::temp_dir dir;
    std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/null"), dir.path()})
        EXPECT_EQ(error_of([&] { unicore::file_view::open(unicore::from_utf8(path)); }),
                  "not a regular file")
            << path;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_EQ(error_of([&] { unicore::file_view::from_handle(fds[0]); }), "not a regular file");
    ::close(fds[1]);
    // A regular file still reads, with blocking reads.
    norv_test::temp_file f(bytes{1, 2, 3}, ".bin");
    unicore::file_view v = unicore::file_view::open(f.wpath());
    EXPECT_EQ(v.length(), 3u);
    EXPECT_EQ(v.read_all(), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(Crc32, StandardValues) {
    NorvData::crc32 c;
    c.reset();
    EXPECT_EQ(c.value(), 0u);
    c.update("123456789", 9);
    EXPECT_EQ(c.value(), 0xCBF43926u);
}

}  // namespace

namespace {

TEST(Crc32, ChainedPiecesAgreeWithTheWritersCrc) {
    std::vector<uint8_t> data(300000);
    uint32_t x = 12345;
    for (auto& b : data) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    // The checksum must not depend on how the data is cut. Pieces of 4093 bytes leave a last one
    // of 1211, which is why the length is clipped.
    for (std::size_t piece : {1u, 7u, 64u, 4093u, 65536u, 300000u}) {
        NorvData::crc32 c;
        c.reset();
        for (std::size_t at = 0; at < data.size(); at += piece)
            c.update(data.data() + at, std::min(piece, data.size() - at));
        EXPECT_EQ(c.value(), citywriter::crc32_of(data.data(), data.size())) << piece;
    }
}

}  // namespace
