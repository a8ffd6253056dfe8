// Block directory, container and table cache, read from writer-made files.
#include <gtest/gtest.h>

#include <algorithm>

#include "fuzz/city_file_checksums.h"
#include "storage/base_file.h"
#include "storage/block_directory.h"
#include "storage/table_cache.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/city_file_writer.h"

using citywriter::bytes;

namespace {

// Turns a call's outcome into text: the message of a std::exception, or an empty string when
// nothing was thrown, so an unexpected success fails the comparison too.
template <class F>
std::string error_of(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The view needs the file to exist, so file must stay declared before view: members are
// initialised in declaration order. Destruction runs the other way and drops the view first.
struct opened {
    explicit opened(const bytes& data) : file(data), view(unicore::file_view::open(file.wpath())) {}
    norv_test::temp_file file;
    unicore::file_view view;
};

std::string text_of(const unicore::file_view& v) {
    auto b = v.read_all();
    return std::string(b.begin(), b.end());
}

bytes b(std::string_view s) {
    return bytes(s.begin(), s.end());
}

TEST(BlockDirectory, FindsEntriesWhateverTheirStoredOrder) {
    citywriter::block_directory_writer w;
    // "data" goes in before "dat", yet entries() must list "dat" first. One name begins the other,
    // so a lookup comparing only the shared letters would return the wrong block.
    w.add("data", b("DATA")).add("dat", b("D")).add("map", b("MAPBYTES")).add_uint("n", 5);
    opened o(w.finish());
    NorvData::block_directory d(o.view);
    ASSERT_EQ(d.entries().size(), 4u);
    EXPECT_EQ(d.entries()[0].name, "dat");
    EXPECT_EQ(d.entries()[1].name, "data");
    EXPECT_EQ(text_of(*d.find("data")), "DATA");
    EXPECT_EQ(text_of(*d.find("dat")), "D");
    EXPECT_EQ(text_of(d.at("map")), "MAPBYTES");
    EXPECT_EQ(d.find("Map"), nullptr);
    EXPECT_EQ(error_of([&] { d.at("opt"); }), "unavailable part requested");
    uint32_t v = 99;
    EXPECT_TRUE(d.read_uint("n", v));
    EXPECT_EQ(v, 5u);
    // Resetting to 99 tells a failed read that leaves the value alone from one that writes zero.
    v = 99;
    EXPECT_FALSE(d.read_uint("absent", v));
    EXPECT_EQ(v, 99u);
}

TEST(BlockDirectory, EmptyAndDamagedDirectories) {
    {
        opened o(bytes{0x00, 0x55});
        NorvData::block_directory d(o.view);
        EXPECT_TRUE(d.empty());
        EXPECT_EQ(d.find("x"), nullptr);
    }
    // A directory starts with the packed length of its name table; an entry there is a name
    // length, the name and a data length. In the first case 03 covers 02 'a' 'b', and the table
    // ends before the data length. In the third the entry asks for 05 bytes and only 'x' follows.
    // In the fourth an empty window would start exactly at the end, which is refused even at
    // length zero.
    struct {
        const char* what;
        bytes data;
        const char* error;
    } cases[] = {
        {"name table ends inside an entry", {0x03, 0x02, 'a', 'b'}, "read beyond EOF"},
        {"name table longer than the window", {0x09, 0x01, 'a'}, "invalid file view bounds"},
        {"entry data past the window", {0x03, 0x01, 'a', 0x05, 'x'}, "invalid file view bounds"},
        {"empty entry exactly at the end", {0x03, 0x01, 'a', 0x00}, "invalid file view bounds"},
        {"bad packed length", {0xFC}, "invalid compressed integral format"},
        {"nothing at all", {}, "read beyond EOF"},
    };
    for (const auto& c : cases) {
        opened o(c.data);
        EXPECT_EQ(error_of([&] { NorvData::block_directory d(o.view); }), c.error) << c.what;
    }
}

// Returns the writer unfinished so that with_quick() can add to it before the bytes are made.
citywriter::city_file_writer sample_city() {
    citywriter::city_file_writer w;
    w.header.name = u"Новоград (Novograd)";
    w.header.bd = 39000;
    w.header.bvd = 39100;
    w.header.mpd = 39500;
    w.header.arch = 33538;
    w.header.ic16 = bytes{0x3c, 0x00, 0xff};
    w.header.cpt = u"© 2008";
    citywriter::block_directory_writer data;
    data.add("street", citywriter::block_directory_writer().add("name", b("x")).finish());
    // As a directory this byte promises a nine-byte name table that is not there: the section
    // exists but cannot be opened, which tbl_broken relies on.
    data.add("broken", bytes{0x09});
    w.blocks.add("map", b("MAP"));
    w.blocks.add("data", data.finish());
    citywriter::option_keys opt;
    opt.maaon = 1;
    opt.trchc = 123456;
    // The second pair's empty first text ends the list on reading, though that pair still counts;
    // the third is there to be left out.
    opt.dphcr = {{u"Ленина", u"Lenina"}, {u"", u"end"}, {u"after", u"ignored"}};
    opt.msref =
        citywriter::option_keys::spatial_reference{"PROJCS[\"x\"]", {100, 100, -1234567, 7654321}};
    w.blocks.add("opt", opt.finish());
    return w;
}

TEST(BaseFile, ReadsHeaderOptionsAndBlocks) {
    norv_test::temp_file f(sample_city().finish());
    NorvData::base_file file(f.wpath());
    const auto& h = file.header();
    EXPECT_EQ(h.name, u"Новоград (Novograd)");
    EXPECT_EQ(h.bd, 39000);
    EXPECT_EQ(h.bvd, 39100);
    EXPECT_EQ(h.mpd, 39500);
    EXPECT_EQ(h.arch, 33538);
    EXPECT_EQ(h.ic16, (bytes{0x3c, 0x00, 0xff}));
    EXPECT_TRUE(h.ic32.empty());
    EXPECT_EQ(h.cpt, u"© 2008");
    EXPECT_EQ(text_of(file.map_block()), "MAP");
    const auto& o = file.options();
    EXPECT_TRUE(o.maaon);
    EXPECT_FALSE(o.mp3d);
    EXPECT_EQ(o.trchc, 123456u);
    EXPECT_EQ(o.abtct, 0u);
    ASSERT_EQ(o.dphcr.size(), 2u);  // reading stops after the pair with an empty first text
    EXPECT_EQ(o.dphcr[1].second, u"end");
    EXPECT_EQ(o.msref_text, "PROJCS[\"x\"]");
    EXPECT_EQ(o.msref[2], -1234567);
    EXPECT_EQ(error_of([&] { file.quick_tables(); }), "quickdata block is absent");
}

TEST(BaseFile, DefaultsWhenOptionalPartsAreAbsent) {
    citywriter::city_file_writer w;  // no bvd, cpt, opt
    w.blocks.add("data", bytes{0x00});
    norv_test::temp_file f(w.finish());
    NorvData::base_file file(f.wpath());
    EXPECT_EQ(file.header().bvd, file.header().bd);
    EXPECT_TRUE(file.header().cpt.empty());
    const auto& o = file.options();
    EXPECT_FALSE(o.maaon);
    EXPECT_EQ(o.maalc, 0u);
    // Not every default is zero, so a 0 here cannot be taken to mean unset.
    EXPECT_EQ(o.trchc, 5000u);
    EXPECT_EQ(error_of([&] { file.map_block(); }), "unavailable part requested");
}

bytes with_quick(bool good_crc) {
    citywriter::city_file_writer w = sample_city();
    w.quick.emplace();
    w.quick->add("data",
                 citywriter::block_directory_writer().add("front_splash", bytes{0}).finish());
    bytes file = w.finish();
    // Quick data sits at the end of the file, so flipping a bit of the last byte spoils its
    // checksum and leaves the header intact.
    if (!good_crc) file.back() ^= 0x01;
    return file;
}

TEST(BaseFile, QuickData) {
    {
        norv_test::temp_file f(with_quick(true));
        NorvData::base_file file(f.wpath());
        EXPECT_NE(file.quick_tables().directory().find("front_splash"), nullptr);
    }
    {
        norv_test::temp_file f(with_quick(false));
        NorvData::base_file file(f.wpath());
        // The first call finds the bad checksum and gives up the quick data for this object, so
        // the second reports the part as absent. The header has its own checksum and still reads.
        EXPECT_EQ(error_of([&] { file.quick_tables(); }), "crc check failed");
        EXPECT_EQ(error_of([&] { file.quick_tables(); }), "quickdata block is absent");
        EXPECT_EQ(file.header().name, u"Новоград (Novograd)");
    }
    {
        // Exactly 4 bytes after the directory: no quick data, no error at open.
        bytes data = sample_city().finish();
        citywriter::put_u32le(data, 0);
        norv_test::temp_file f(data);
        NorvData::base_file file(f.wpath());
        EXPECT_EQ(error_of([&] { file.quick_tables(); }), "quickdata block is absent");
    }
    {
        // Q larger than what follows: no quick data either.
        bytes data = sample_city().finish();
        citywriter::put_u32le(data, 1000);
        data.push_back(0);
        norv_test::temp_file f(data);
        NorvData::base_file file(f.wpath());
        EXPECT_EQ(error_of([&] { file.quick_tables(); }), "quickdata block is absent");
    }
}

// Offsets into a writer-made file: 13 + header section + directory section.
struct layout {
    // Section lengths, not positions: the header section starts at byte 13 and fills a bytes, and
    // the directory section fills the b bytes after it.
    uint32_t a, b;
};
layout layout_of(const bytes& f) {
    // Builds a little-endian number byte by byte, independent of the host's byte order. Widening
    // before the shift keeps a high byte out of an int's sign bit. The reads are unchecked, so f
    // needs at least 13 bytes.
    auto u32 = [&](std::size_t at) {
        return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 |
               uint32_t(f[at + 3]) << 24;
    };
    return {u32(5), u32(9)};
}

TEST(BaseFile, DamagedFiles) {
    const bytes good = sample_city().finish();
    const layout l = layout_of(good);
    struct row {
        const char* what;
        bytes data;
        const char* error;
        int stage;  // how far to go: 0 open, 1 header, 2 header and tables
    };
    std::vector<row> rows;
    // Works on a fresh copy, so a row carries one change only; XOR with a non-zero x is certain to
    // alter the byte.
    auto changed = [&](std::size_t at, uint8_t x) {
        bytes d = good;
        d[at] ^= x;
        return d;
    };
    rows.push_back({"wrong signature", changed(1, 0xFF), "invalid file format", 0});
    rows.push_back({"four bytes", bytes(good.begin(), good.begin() + 4), "invalid file format", 0});
    rows.push_back({"12 bytes", bytes(good.begin(), good.begin() + 12), "invalid file format", 0});
    {
        // The header length says 10 but only 9 bytes follow the fixed 13, and the constructor
        // already compares the two.
        bytes d = {0x07, 0x51, 0x54, 0x58, 0xEF, 10, 0, 0, 0, 0, 0, 0, 0};
        d.resize(13 + 9);
        rows.push_back({"A past the end", d, "file is too short", 0});
    }
    // Zero lengths pass the size check at open; the failure comes when header() reads from an
    // empty section.
    rows.push_back({"13 bytes, empty sections",
                    bytes{0x07, 0x51, 0x54, 0x58, 0xEF, 0, 0, 0, 0, 0, 0, 0, 0}, "read beyond EOF",
                    1});
    // Hits the last byte of the header section. Its checksum is compared when header() is called,
    // not at open.
    rows.push_back({"header payload byte", changed(13 + l.a - 1, 0x01), "crc check failed", 1});
    rows.push_back(
        {"directory payload byte", changed(13 + l.a + l.b - 1, 0x01), "crc check failed", 2});
    {
        // A header section holding only its CRC: its payload would be empty.
        citywriter::bytes d = {0x07, 0x51, 0x54, 0x58, 0xEF, 1, 0, 0, 0, 0, 0, 0, 0, 0x00};
        rows.push_back({"header of only a CRC", d, "invalid file view bounds", 1});
    }
    {
        // The payload opens with a two-byte version, low byte first, then a checksummed key
        // directory, and is itself wrapped in a second checksum. Both checksums are right, so the
        // version is what stops the reading.
        citywriter::bytes payload = {2, 0};
        citywriter::put_bytes(payload, citywriter::crc_section(bytes{0}));
        bytes head = citywriter::crc_section(payload);
        bytes d = {0x07, 0x51, 0x54, 0x58, 0xEF};
        citywriter::put_u32le(d, static_cast<uint32_t>(head.size()));
        citywriter::put_u32le(d, 0);
        citywriter::put_bytes(d, head);
        rows.push_back({"header version 2", d, "unsupported header version", 1});
    }
    for (const auto& r : rows) {
        norv_test::temp_file f(r.data);
        std::string err = error_of([&] {
            NorvData::base_file file(f.wpath());
            if (r.stage >= 1) file.header();
            if (r.stage >= 2) file.tables();
        });
        EXPECT_EQ(err, r.error) << r.what;
    }
}

TEST(BaseFile, HeaderWithoutNameFails) {
    citywriter::block_directory_writer keys;
    // The name is left out while version and checksums are right, so only the lookup of the
    // missing key can fail.
    keys.add_uint("bd", 1).add_uint("mpd", 2);
    bytes payload = {1, 0};
    citywriter::put_bytes(payload, citywriter::crc_section(keys.finish()));
    bytes head = citywriter::crc_section(payload);
    bytes dir =
        citywriter::crc_section(citywriter::block_directory_writer().add("data", {0}).finish());
    bytes d = {0x07, 0x51, 0x54, 0x58, 0xEF};
    citywriter::put_u32le(d, static_cast<uint32_t>(head.size()));
    citywriter::put_u32le(d, static_cast<uint32_t>(dir.size()));
    citywriter::put_bytes(d, head);
    citywriter::put_bytes(d, dir);
    norv_test::temp_file f(d);
    NorvData::base_file file(f.wpath());
    // quick_tables() changes its message after a failure; header() does not, because it tries the
    // read again.
    EXPECT_EQ(error_of([&] { file.header(); }), "unavailable part requested");
    // The failed header is not kept; the tables are still reachable.
    EXPECT_EQ(error_of([&] { file.header(); }), "unavailable part requested");
    EXPECT_NO_THROW(file.tables());
}

// Table types for the cache.
int constructed = 0;
// The table types share one counter, so a test has to reset it before counting. Here the column is
// fetched first, and a section without "name" would throw before being counted.
struct tbl_street : NorvData::table_base {
    static constexpr const char* section_name = "street";
    tbl_street(const NorvData::block_directory& columns, NorvData::table_cache*) {
        columns.at("name");
        ++constructed;
    }
};
// Its own section is present, since it borrows street; only the table named in needs is missing.
struct tbl_needs_missing : NorvData::table_base {
    static constexpr const char* section_name = "street";
    struct absent : NorvData::table_base {
        static constexpr const char* section_name = "absent";
    };
    using needs = NorvData::table_list<absent>;
    tbl_needs_missing(const NorvData::block_directory&, NorvData::table_cache*) { ++constructed; }
};
// Counts before it throws, so the counter shows attempts at construction, not successes.
struct tbl_failing : NorvData::table_base {
    static constexpr const char* section_name = "street";
    tbl_failing(const NorvData::block_directory& columns, NorvData::table_cache*) {
        ++constructed;
        columns.at("missing column");
    }
};
struct tbl_broken : NorvData::table_base {
    static constexpr const char* section_name = "broken";
    tbl_broken(const NorvData::block_directory&, NorvData::table_cache*) { ++constructed; }
};
// The reverse case: the table it needs can be opened, but its own section is not there.
struct tbl_absent : NorvData::table_base {
    static constexpr const char* section_name = "nothing";
    using needs = NorvData::table_list<tbl_street>;
    tbl_absent(const NorvData::block_directory&, NorvData::table_cache*) { ++constructed; }
};

TEST(TableCache, OpensOnceAndRemembersMissingTables) {
    norv_test::temp_file f(sample_city().finish());
    NorvData::base_file file(f.wpath());
    auto& cache = file.tables();
    constructed = 0;
    auto* s = cache.get<tbl_street>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(cache.get<tbl_street>(), s);
    EXPECT_EQ(constructed, 1);
    EXPECT_TRUE(cache.exists<tbl_street>());

    EXPECT_FALSE(cache.exists<tbl_needs_missing>());
    EXPECT_EQ(cache.get<tbl_needs_missing>(), nullptr);
    EXPECT_EQ(constructed, 1);  // not constructed: a table it needs is missing

    EXPECT_EQ(cache.get<tbl_failing>(), nullptr);
    // Both calls together raise the counter from 1 to 2: the failure is remembered, and the
    // exception does not leave get().
    EXPECT_EQ(cache.get<tbl_failing>(), nullptr);
    EXPECT_EQ(constructed, 2);  // tried once only

    EXPECT_EQ(cache.get<tbl_broken>(), nullptr);  // its section is no block directory
    EXPECT_EQ(constructed, 2);
    EXPECT_FALSE(cache.exists<tbl_absent>());
    EXPECT_EQ(cache.get<tbl_absent>(), nullptr);
}

}  // namespace

namespace {

// The container fuzz target reads each input again with its checksums made
// right: a city file whose header key, option or quick data was changed
// after writing must then read as the change says.
TEST(FuzzChecksumWrapper, ChangedSectionsReadAfterTheFix) {
    citywriter::city_file_writer w;
    w.header.name = u"Abc";
    w.header.cpt = u"Caption";
    citywriter::option_keys opt;
    opt.trchc = 77;
    w.blocks.add("opt", opt.finish());
    w.blocks.add("data", citywriter::block_directory_writer().add("x", {1}).finish());
    w.quick = citywriter::block_directory_writer();
    w.quick->add("data", citywriter::block_directory_writer().add("y", {2}).finish());
    bytes file = w.finish();
    // Overwrites the first match in place. Both texts must have the same length, because no stored
    // length is adjusted and only the checksums may go stale. EXPECT_NE does not leave the lambda,
    // so the second test keeps copy from writing at the end.
    auto change = [&](const std::string& from, const std::string& to) {
        bytes b = file;
        auto it = std::search(b.begin(), b.end(), from.begin(), from.end());
        EXPECT_NE(it, b.end()) << from;
        if (it != b.end()) std::copy(to.begin(), to.end(), it);
        return b;
    };
    bytes renamed = change("Abc", "Xyz"), captioned = change("Caption", "Kaption");
    bytes renamed_option = change("trchc", "trchd");
    // The comma runs header() before options(), so one statement catches the bad checksum in
    // whichever of the two sections it lies. Opening stands outside the check and has to succeed.
    for (const bytes* b : {&renamed, &captioned, &renamed_option}) {
        norv_test::temp_file raw(*b);
        NorvData::base_file f(raw.wpath());
        EXPECT_THROW((f.header(), f.options()), std::runtime_error);
    }
    // The unique_ptr lets the file outlive this lambda; callers hold it in a variable while a
    // base_file reads it.
    auto open_fixed = [](const bytes& b) {
        auto f = std::make_unique<norv_test::temp_file>(
            norv_fuzz::with_checksums_fixed(b.data(), b.size()));
        return f;
    };
    auto a = open_fixed(renamed);
    EXPECT_EQ(NorvData::base_file(a->wpath()).header().name, u"Xyz");
    auto c = open_fixed(captioned);
    EXPECT_EQ(NorvData::base_file(c->wpath()).header().cpt, u"Kaption");
    auto o = open_fixed(renamed_option);
    NorvData::base_file of(o->wpath());
    EXPECT_EQ(of.options().trchc, 5000u);  // the default: "trchc" is gone
    // The quick data was not edited, and repairing the directory in front of it must leave it
    // readable.
    EXPECT_NE(of.quick_tables().directory().find("y"), nullptr);
    // A file the writer made comes back as it was; bytes that are no city
    // file are left alone.
    EXPECT_EQ(norv_fuzz::with_checksums_fixed(file.data(), file.size()), file);
    bytes junk = {1, 2, 3};
    EXPECT_EQ(norv_fuzz::with_checksums_fixed(junk.data(), junk.size()), junk);
}

}  // namespace
