// Key directory checks and the interpolation search over skewed keys.
#include "storage/key_directory.h"

#include <gtest/gtest.h>

#include <random>

#include "storage/cache_buffer.h"
#include "tests/storage/table_fixture.h"

using citywriter::bytes;
using norv_test::error_of;
using NorvData::directory_reader;
using NorvData::key_directory;

namespace {

// Holds the key directory's search against a slow linear scan, then feeds it malformed directories
// and tries the cache buffer. The bytes under test are written to a temporary file and read back
// through dir_file's view. The file is declared before the view because members are built in that
// order and the view opens the file's path; on destruction the view goes first.
struct dir_file {
    explicit dir_file(const bytes& b) : file(b), view(unicore::file_view::open(file.wpath())) {}
    norv_test::temp_file file;
    unicore::file_view view;
};

// The entry offset the search must give: the last entry whose key is at most x.
uint32_t expected_offset(const std::vector<uint32_t>& keys, uint32_t end_key, uint32_t x) {
    // Entries are 8 bytes, so L is the offset just past the last one and means that no entry was
    // found. With keys {100, 100, 107} and end 110, x = 110 gives 24, x = 100 gives 8 and x = 99
    // gives 0.
    uint32_t L = uint32_t(keys.size()) * 8;
    if (keys.empty() || x >= end_key || keys.front() == end_key) return L;
    if (x < keys.front()) return 0;
    uint32_t e = 0;
    // There is no early exit, so among equal keys the highest index wins.
    for (uint32_t i = 0; i < keys.size(); ++i)
        if (keys[i] <= x) e = i * 8;
    return e;
}

TEST(KeyDirectory, SearchFindsTheLastEntryAtMostTheKey) {
    std::mt19937 rng(11);
    struct shape {
        const char* what;
        std::vector<uint32_t> keys;
    };
    std::vector<shape> shapes;
    {
        shape s{"even", {}};
        for (uint32_t i = 0; i < 3000; ++i) s.keys.push_back(1 + i * 16);
        shapes.push_back(s);
    }
    {
        shape s{"exponential gaps", {}};
        uint64_t k = 1;
        // The gaps grow with the keys: 1, 2, 4, 7, 11, 17. The fiftieth key is near one billion,
        // so the cast loses nothing.
        for (uint32_t i = 0; i < 50; ++i, k = k * 3 / 2 + 1) s.keys.push_back(uint32_t(k));
        shapes.push_back(s);
    }
    {
        shape s{"one huge gap", {}};
        for (uint32_t i = 0; i < 1000; ++i) s.keys.push_back(1 + i);
        // A guess in proportion to the key fails badly here: key 900 lies within the first
        // millionth of the key range but nine tenths of the way through the entries.
        s.keys.push_back(4000000000u);
        shapes.push_back(s);
    }
    {
        shape s{"equal keys", {}};
        // Integer division gives ten runs of fifty equal keys, from 100 to 163. A search for 100
        // must land on entry 49, offset 392.
        for (uint32_t i = 0; i < 500; ++i) s.keys.push_back(100 + i / 50 * 7);
        shapes.push_back(s);
    }
    {
        shape s{"random", {}};
        uint32_t k = 5;
        for (uint32_t i = 0; i < 2000; ++i) s.keys.push_back(k += rng() % 300);
        shapes.push_back(s);
    }
    shapes.push_back({"one block", {42}});
    for (const shape& s : shapes) {
        std::vector<citywriter::key_entry> entries;
        // The data offset equals the index, so a found offset divided by 8 predicts it.
        for (uint32_t i = 0; i < s.keys.size(); ++i) entries.push_back({s.keys[i], i});
        uint32_t end_key = s.keys.back() + 3;
        dir_file f(citywriter::key_directory8(entries, end_key, uint32_t(s.keys.size())));
        auto dir = std::make_shared<key_directory>(f.view, 8, uint32_t(s.keys.size()));
        EXPECT_EQ(dir->first_key(), s.keys.front());
        EXPECT_EQ(dir->end_key(), end_key);
        directory_reader r(dir, 8192);
        std::vector<uint32_t> probes = {0,       s.keys.front() - 1, s.keys.front(), end_key - 1,
                                        end_key, 0xFFFFFFFFu};
        for (int i = 0; i < 3000; ++i) {
            uint32_t pick = s.keys[rng() % s.keys.size()];
            // A third of the probes hit a key, a third lie up to 39 above and a third up to 4
            // below. Under a key of 1 the subtraction can wrap to a huge value, which counts as
            // past the end.
            probes.push_back(i % 3 == 0 ? pick : i % 3 == 1 ? pick + rng() % 40 : pick - rng() % 5);
        }
        for (uint32_t x : probes) {
            uint32_t want = expected_offset(s.keys, end_key, x);
            uint32_t got = r.search(x);
            ASSERT_EQ(got, want) << s.what << " x=" << x;
            // L has no entry behind it, so there is nothing to read at that position.
            if (got == dir->end_offset()) continue;
            ASSERT_EQ(r.offset(), got);
            ASSERT_EQ(r.key(), s.keys[got / 8]);
            ASSERT_EQ(r.data_offset(), got / 8) << s.what;
            uint32_t next = got / 8 + 1;
            ASSERT_EQ(r.next_key(), next < s.keys.size() ? s.keys[next] : end_key);
            ASSERT_EQ(r.next_data_offset(), next < s.keys.size() ? next : s.keys.size());
        }
    }
}

TEST(KeyDirectory, ChecksTheStoredForm) {
    struct {
        const char* what;
        bytes dir;
        uint32_t entry, data_length;
        const char* error;
    } cases[] = {
        {"12 bytes", bytes(12, 0), 8, 0, "invalid directory size"},
        {"6 bytes of 4-byte entries", bytes(6, 0), 4, 0, "invalid directory size"},
        {"4-byte keys decreasing", citywriter::key_directory4({5, 4}, 9), 4, 0,
         "invalid directory order"},
        {"end below the last key", citywriter::key_directory4({5}, 4), 4, 0,
         "invalid directory order"},
        {"offset beyond data", citywriter::key_directory8({{1, 0}, {2, 11}}, 3, 0), 8, 10,
         "invalid directory offset"},
    };
    for (const auto& c : cases) {
        dir_file f(c.dir);
        EXPECT_EQ(error_of([&] { key_directory d(f.view, c.entry, c.data_length); }), c.error)
            << c.what;
    }
    // A directory holding only its end key is valid. L is then 0, the same number as the first
    // entry's offset elsewhere.
    dir_file f(citywriter::key_directory8({}, 7, 0));
    key_directory only_end(f.view, 8, 0);
    EXPECT_EQ(only_end.blocks(), 0u);
    directory_reader r(std::make_shared<key_directory>(f.view, 8, 0), 8192);
    EXPECT_EQ(r.search(7), 0u);
    EXPECT_EQ(r.search(6), 0u);  // L = 0: nothing is found
}

TEST(CacheBuffer, KeepsOverlappingBytesAtEitherEnd) {
    bytes content;
    // 7 is odd, so the pattern repeats only after 256 bytes and a smaller shift in the returned
    // bytes shows up.
    for (uint32_t i = 0; i < 1000; ++i) content.push_back(uint8_t(i * 7));
    dir_file f(content);
    NorvData::cache_buffer b;
    auto check = [&](uint32_t p, uint32_t n, uint32_t ws, uint32_t we) {
        std::vector<uint8_t> out(n);
        uint32_t got = b.read(f.view, p, out.data(), n, ws, we);
        uint32_t want = p >= 1000 ? 0 : std::min(n, 1000 - p);
        ASSERT_EQ(got, want) << p;
        for (uint32_t i = 0; i < got; ++i) ASSERT_EQ(out[i], content[p + i]) << p + i;
    };
    // The calls share one buffer and their order matters: each window is chosen to overlap what
    // the call before it left.
    check(100, 10, 100, 200);
    check(150, 100, 150, 300);  // keeps [150, 200) at the start
    check(120, 40, 50, 160);    // keeps [150, 160) at the end
    check(990, 20, 990, 1100);  // short at the end of the file
    EXPECT_EQ(b.end(), 1000u);
    check(0, 1000, 0, 1000);
    NorvData::cache_buffer x(0x3C);
    uint8_t one;
    ASSERT_EQ(x.read(f.view, 5, &one, 1, 0, 16), 1u);
    // The constructor's value is XORed into the bytes read: 5 * 7 = 0x23 becomes 0x1F.
    EXPECT_EQ(one, content[5] ^ 0x3C);
}

}  // namespace
