#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "platform/win32/clock.h"
#include "platform/win32/message_pump.h"
#include "platform/win32/window_constants.h"
#include "shell/stats/base_stat_collector.h"
#include "shell/stats/org_stat_file.h"
#include "shell/stats/stat_folder.h"
#include "shell/stats/usage_file.h"
#include "tests/shell/stats/stats_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/citywriter/packed_writer.h"
#include "util/utf8.h"

#include <zlib.h>

using namespace NorvShell;
using namespace stats_test;

namespace {

// The standard CRC-32, from zlib itself.
uint32_t zcrc(const uint8_t* data, std::size_t size) {
    return static_cast<uint32_t>(::crc32(0L, data, static_cast<uInt>(size)));
}

const std::u16string kCity = u"Веллоград";
const std::string kCityUtf8 = "Веллоград";

class Stats : public ::testing::Test {
protected:
    void SetUp() override {
        win32_clock::use_virtual(true);
        win32_clock::set(1000000);
        folder = dir / "Velmap/Stat";
        city = NorvCore::IBaseReferencePtr(FakeCity::create(kCity, date(2009, 3, 15)), false);
    }
    std::unique_ptr<BaseStatCollector> collector(message_pump* loop = nullptr,
                                                 NorvCore::IBaseReference* ref = nullptr) {
        auto c = std::make_unique<BaseStatCollector>(ref ? ref : city.GetInterfacePtr(), loop);
        c->set_folder(folder);
        c->set_start_date(date(2010, 5, 2));
        return c;
    }
    // A key press through the loop's message filters, as the frame's loop
    // offers every message.
    static void press(message_pump& loop) {
        MSG msg{};
        msg.message = WM_KEYDOWN;
        loop.pre_translate(msg);
    }
    UsageRecord record() { return read_usage(folder)[kCityUtf8]["2009.3.15"]; }

    norv_test::temp_dir dir;
    std::string folder;
    NorvCore::IBaseReferencePtr city;
};

OrgCounterMap read_counters(const std::string& folder, const std::string& name,
                            const std::u16string& city, const std::string& issue) {
    StatFolder f(folder);
    OrgStatFile file(StatFile::Open(f, name, StatFile::Disposition::OpenAlways));
    for (const auto& b : file.blocks()) {
        if (b.name != city || b.date != issue) continue;
        int fd = open((folder + "/" + name).c_str(), O_RDONLY);
        std::vector<uint8_t> data(b.size);
        EXPECT_EQ(pread(fd, data.data(), data.size(), static_cast<off_t>(b.offset)),
                  static_cast<ssize_t>(data.size()));
        close(fd);
        return OrgStatFile::DecodeRecords(data);
    }
    return {};
}

}  // namespace

TEST_F(Stats, DateTexts) {
    EXPECT_EQ(StatDateText(date(2009, 3, 15)), "2009.3.15");
    EXPECT_EQ(StatDateText(date(2010, 12, 1)), "2010.12.1");
    EXPECT_EQ(StatDateText(1e9), "-1.-1.-1");
}

TEST_F(Stats, AFirstRunMakesTheFolderAndOneUsageFileButNoCounterFile) {
    collector()->Flush();
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The temporary folder is the user's own, so the statistics stay private.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(files_with(folder, "bd_usage_new_").size(), 1u);
    EXPECT_TRUE(files_with(folder, "org_view_new_").empty());
    int records = 0;
    auto usage = read_usage(folder, nullptr, &records);
    EXPECT_EQ(records, 1);
    UsageRecord r = usage[kCityUtf8]["2009.3.15"];
    EXPECT_EQ(r.run_count, 1);
    EXPECT_FALSE(r.has_activity);
    EXPECT_EQ(r.first_run, "2010.5.2");
    EXPECT_EQ(r.last_run, "2010.5.2");
    // The file's own form: attributes in the order first set, no declaration.
    std::string text = read_text(folder + "/" + files_with(folder, "bd_usage_new_")[0]);
    EXPECT_EQ(text.rfind("<stat_bd_usage>", 0), 0u) << text;
    EXPECT_NE(text.find("<city_name>Веллоград</city_name>"), std::string::npos) << text;
    EXPECT_NE(text.find("<stat_data issue_date=\"2009.3.15\" run_count=\"1\" "
                        "first_run=\"2010.5.2\" last_run=\"2010.5.2\" />"),
              std::string::npos)
        << text;
}

TEST_F(Stats, RunsAddUpAndDatesWidenInNaturalOrder) {
    {
        auto c = collector();
        c->set_start_date(date(2010, 9, 3));
        c->Flush();
        c->Flush();  // one run per collector, whatever its flushes
    }
    {
        auto c = collector();
        c->set_start_date(date(2010, 10, 1));  // "2010.10.1" after "2010.9.3" by value
    }
    {
        auto c = collector();
        c->set_start_date(date(2010, 1, 20));
    }
    UsageRecord r = record();
    EXPECT_EQ(r.run_count, 3);
    EXPECT_EQ(r.first_run, "2010.1.20");
    EXPECT_EQ(r.last_run, "2010.10.1");
    // Another issue of the city gets a record of its own, in the same file.
    auto other = NorvCore::IBaseReferencePtr(FakeCity::create(kCity, date(2011, 1, 1)), false);
    collector(nullptr, other)->Flush();
    EXPECT_EQ(files_with(folder, "bd_usage_new_").size(), 1u);
    EXPECT_EQ(read_usage(folder)[kCityUtf8]["2011.1.1"].run_count, 1);
    EXPECT_EQ(record().run_count, 3);
}

// The activity measure on the virtual clock: stretches of input while
// active, a pause of a minute or more ending a stretch, whole minutes
// written and the remainder carried.
TEST_F(Stats, ActivityIsMeasuredInStretchesAndWrittenInWholeMinutes) {
    struct Case {
        const char* what;
        std::vector<DWORD> inputs;  // ms after the start, one key press each
        int seconds;                // measured
        int minutes;                // written (0: no attribute)
        int left;                   // carried
    };
    const Case cases[] = {
        {"29 s write nothing", {29000}, 29, 0, 29},
        {"90 s write 2 minutes, -30 s carried", {30000, 60000, 90000}, 90, 2, -30},
        {"a pause of exactly 60 s ends the stretch", {10000, 70000, 80000}, 20, 0, 20},
        {"a pause of 59.999 s does not", {10000, 69999, 80000}, 80, 1, 20},
        {"a new stretch after a long pause", {30000, 200000, 230000}, 60, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        norv_test::temp_dir d;
        message_pump loop;
        auto col = std::make_unique<BaseStatCollector>(city.GetInterfacePtr(), &loop);
        col->set_folder(d / "Velmap/Stat");
        const uint64_t start = win32_clock::now();
        col->Start();
        for (DWORD at : c.inputs) {
            win32_clock::set(start + at);
            press(loop);
        }
        col->Stop();
        EXPECT_EQ(col->activity_seconds(), c.seconds);
        col->Flush();
        EXPECT_EQ(col->activity_seconds(), c.left);
        UsageRecord r = read_usage(d / "Velmap/Stat")[kCityUtf8]["2009.3.15"];
        EXPECT_EQ(r.has_activity, c.minutes != 0);
        EXPECT_EQ(r.activity, c.minutes);
    }
}

TEST_F(Stats, OnlyAnActiveCollectorListensToTheLoop) {
    message_pump loop;
    auto c = collector(&loop);
    const uint64_t start = win32_clock::now();
    win32_clock::set(start + 40000);
    press(loop);  // not started: no filter, nothing counts
    c->Stop();
    EXPECT_EQ(c->activity_seconds(), 0);
    c->Start();
    win32_clock::set(start + 80000);
    press(loop);
    EXPECT_TRUE(c->active());
    c->Stop();
    EXPECT_FALSE(c->active());
    EXPECT_EQ(c->activity_seconds(), 40);
    win32_clock::set(start + 100000);
    press(loop);  // stopped again: the filter is gone
    c->Stop();
    EXPECT_EQ(c->activity_seconds(), 40);
    // Other messages are not input (had the move counted, the press 50 s
    // after it would go on its stretch), and no message is consumed.
    c->Start();
    MSG move{};
    move.message = WM_MOUSEMOVE;
    win32_clock::set(start + 150000);
    EXPECT_FALSE(loop.pre_translate(move));
    win32_clock::set(start + 200000);
    press(loop);
    c->Stop();
    EXPECT_EQ(c->activity_seconds(), 40);
}

TEST_F(Stats, TheIdleHandlerFlushesOnceAnHour) {
    message_pump loop;
    auto c = collector(&loop);
    c->Start();
    const uint64_t start = win32_clock::now();
    win32_clock::set(start + 3599999);
    loop.on_idle(0);
    EXPECT_TRUE(files_with(folder, "bd_usage_new_").empty());
    win32_clock::set(start + 3600000);
    EXPECT_FALSE(loop.on_idle(0));  // never asks for more idle time
    EXPECT_EQ(record().run_count, 1);
    EXPECT_EQ(c->pending_runs(), 0);
}

TEST_F(Stats, CountersAreMergedIntoTheCityBlock) {
    {
        auto c = collector();
        c->CountOrgShown(3);
        c->CountOrgShown(5);
        c->CountOrgOpened(5);
        c->CountOrgExpanded(0xFFFFFFFFu);
    }
    auto names = files_with(folder, "org_view_new_");
    ASSERT_EQ(names.size(), 1u);
    {
        auto c = collector();
        c->CountOrgShown(5);
    }
    ASSERT_EQ(files_with(folder, "org_view_new_"), names);
    OrgCounterMap got = read_counters(folder, names[0], kCity, "2009.3.15");
    OrgCounterMap want{{3, {1, 0, 0}}, {5, {2, 1, 0}}, {0xFFFFFFFFu, {0, 0, 1}}};
    EXPECT_EQ(got, want);
}

// The file's bytes, built with the city writer's independent encoders.
TEST(OrgStatFormat, BytesOfAFileWithTwoBlocks) {
    using citywriter::bytes;
    OrgCounterMap a{{3, {1, 0, 0}}, {200, {0, 70000, 1}}};
    std::vector<uint8_t> block_a = OrgStatFile::EncodeRecords(a);
    bytes records;
    for (uint32_t v : {3u, 1u, 0u, 0u, 200u, 0u, 70000u, 1u})
        citywriter::put_packed_uint(records, v);
    bytes want_a;
    citywriter::put_u32le(want_a, zcrc(records.data(), records.size()));
    citywriter::put_bytes(want_a, records);
    EXPECT_EQ(block_a, want_a);

    std::vector<OrgStatFile::DataBlock> blocks(2);
    blocks[0].name = u"Веллоград";
    blocks[0].date = "2009.3.15";
    blocks[0].data = block_a;
    blocks[1].name = u"Mixed Город ₽";
    blocks[1].date = "2010.1.1";
    blocks[1].data = OrgStatFile::EncodeRecords({});
    bytes entries;
    for (const auto& b : blocks) {
        citywriter::put_packed_wstring(entries, b.name);
        citywriter::put_packed_bytes(entries, b.date);
        citywriter::put_packed_uint(entries, static_cast<uint32_t>(b.data.size()));
    }
    bytes want(kOrgStatMagic, kOrgStatMagic + 9);
    citywriter::put_u32le(want, static_cast<uint32_t>(4 + entries.size()));
    citywriter::put_u32le(want, static_cast<uint32_t>(block_a.size() + 4));
    citywriter::put_u32le(want, zcrc(entries.data(), entries.size()));
    citywriter::put_bytes(want, entries);
    citywriter::put_bytes(want, block_a);
    citywriter::put_bytes(want, blocks[1].data);
    EXPECT_EQ(OrgStatFile::EncodeFile(blocks), want);
}

TEST(OrgStatFormat, RecordsThatDoNotHoldStartEmpty) {
    OrgCounterMap a{{3, {1, 2, 3}}, {5, {4, 5, 6}}};
    std::vector<uint8_t> good = OrgStatFile::EncodeRecords(a);
    EXPECT_EQ(OrgStatFile::DecodeRecords(good), a);
    std::vector<uint8_t> bad_crc = good;
    bad_crc.back() ^= 1;
    EXPECT_TRUE(OrgStatFile::DecodeRecords(bad_crc).empty());
    EXPECT_TRUE(OrgStatFile::DecodeRecords({1, 2, 3, 4}).empty());
    // A record cut short though its CRC holds.
    std::vector<uint8_t> cut(4, 0);
    cut.push_back(3);
    cut.push_back(1);
    for (int i = 0; i < 4; ++i) cut[i] = static_cast<uint8_t>(zcrc(cut.data() + 4, 2) >> (8 * i));
    EXPECT_TRUE(OrgStatFile::DecodeRecords(cut).empty());
    // Ids out of order or twice (a file of another writer): sorted and added.
    std::vector<uint8_t> twice(4, 0);
    for (uint32_t v : {5u, 1u, 0u, 0u, 3u, 1u, 1u, 1u, 5u, 0xFFFFFFFFu, 0u, 0u})
        PutPackedUint(twice, v);
    uint32_t c2 = zcrc(twice.data() + 4, twice.size() - 4);
    for (int i = 0; i < 4; ++i) twice[i] = static_cast<uint8_t>(c2 >> (8 * i));
    OrgCounterMap want{{3, {1, 1, 1}}, {5, {0xFFFFFFFFu, 0, 0}}};
    EXPECT_EQ(OrgStatFile::DecodeRecords(twice), want);
}

namespace {

// A counter file's bytes with its header fields set by hand.
std::vector<uint8_t> raw_file(uint32_t h, uint32_t d, const std::vector<uint8_t>& entries,
                              std::size_t data_bytes, bool good_crc = true) {
    std::vector<uint8_t> out(kOrgStatMagic, kOrgStatMagic + 9);
    citywriter::put_u32le(out, h);
    citywriter::put_u32le(out, d);
    uint32_t crc = zcrc(entries.data(), entries.size());
    citywriter::put_u32le(out, good_crc ? crc : crc ^ 1);
    out.insert(out.end(), entries.begin(), entries.end());
    out.resize(out.size() + data_bytes, 0);
    return out;
}

std::vector<uint8_t> entry(const std::u16string& name, const std::string& date, uint32_t size) {
    citywriter::bytes e;
    citywriter::put_packed_wstring(e, name);
    citywriter::put_packed_bytes(e, date);
    citywriter::put_packed_uint(e, size);
    return e;
}

}  // namespace

TEST(OrgStatFormat, DamagedFilesAreRefusedWithTheirErrors) {
    norv_test::temp_dir dir;
    std::string folder = dir / "Velmap/Stat";
    StatFolder f(folder);
    auto e8 = entry(u"A", "1.1.1", 8);
    std::vector<uint8_t> e_run_past = e8;
    e_run_past[0] = 0x30;  // the name claims 47 characters, more than the entries hold
    e_run_past[1] = 0x2F;
    std::vector<uint8_t> two = e8;
    auto e4 = entry(u"B", "2.2.2", 4);
    two.insert(two.end(), e4.begin(), e4.end());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    std::vector<uint8_t> bad_magic = raw_file(4 + uint32_t(e8.size()), 8, e8, 8);
    bad_magic[3] = 'X';
    const Case cases[] = {
        {"another magic", bad_magic, "OrgStatFile: invalid magic"},
        {"shorter than the magic", {'#', 'Q', 'Z'}, "OrgStatFile: invalid magic"},
        {"magic only", std::vector<uint8_t>(kOrgStatMagic, kOrgStatMagic + 9), "read beyond EOF"},
        {"H below 4", raw_file(3, 0, {}, 8), "OrgStatFile: invalid data"},
        {"D beyond the file", raw_file(4 + uint32_t(e8.size()), 4000, e8, 8),
         "OrgStatFile: invalid data"},
        // 17 + H + D wraps to a small number in 32 bits.
        {"H + D wrapping round", raw_file(0xFFFFFFF0u, 0x20, e8, 8), "OrgStatFile: invalid data"},
        {"header CRC wrong", raw_file(4 + uint32_t(e8.size()), 8, e8, 8, false),
         "OrgStatFile: invalid header"},
        {"block size below 4",
         raw_file(4 + uint32_t(entry(u"A", "1", 3).size()), 3, entry(u"A", "1", 3), 3),
         "OrgStatFile: invalid header data"},
        {"block beyond D", raw_file(4 + uint32_t(two.size()), 10, two, 12),
         "OrgStatFile: invalid header data"},
        {"D not used up", raw_file(4 + uint32_t(e8.size()), 12, e8, 12),
         "OrgStatFile: invalid header data"},
        {"an entry running past the entries", raw_file(4 + uint32_t(e8.size()), 8, e_run_past, 8),
         "read beyond EOF"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = "org_view_new_" + std::to_string(++n) + ".bin";
        write_text(folder + "/" + name, std::string(c.bytes.begin(), c.bytes.end()));
        auto file = StatFile::Open(f, name, StatFile::Disposition::OpenAlways);
        ASSERT_TRUE(file);
        try {
            OrgStatFile o(std::move(file));
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        EXPECT_EQ(read_text(folder + "/" + name), std::string(c.bytes.begin(), c.bytes.end()));
    }
}

TEST_F(Stats, CounterFilesAreChosenBySizeAndBlock) {
    std::filesystem::create_directories(folder);
    // Files of other cities: 600 KiB (passed over), 2 MiB (never used), and
    // a damaged one (skipped, untouched).
    auto big_file = [](const std::u16string& name, std::size_t bytes) {
        std::vector<OrgStatFile::DataBlock> blocks(1);
        blocks[0].name = name;
        blocks[0].date = "2009.3.15";
        OrgCounterMap many;
        for (uint32_t id = 0; many.size() * 7 < bytes; ++id) many[id * 1000] = {1, 1, 1};
        blocks[0].data = OrgStatFile::EncodeRecords(many);
        auto out = OrgStatFile::EncodeFile(blocks);
        return std::string(out.begin(), out.end());
    };
    std::string f600 = big_file(u"Другой", 600 << 10);
    std::string f2m = big_file(kCity, 2 << 20);
    ASSERT_GT(f600.size(), 0x7FFFFu);
    ASSERT_GE(f2m.size(), 0x200000u);
    write_text(folder + "/org_view_new_1.bin", f600);
    write_text(folder + "/org_view_new_2.bin", f2m);
    write_text(folder + "/org_view_new_3.bin", "#QZ:O:v2# not ours");
    {
        auto c = collector();
        c->CountOrgShown(7);
    }
    auto names = files_with(folder, "org_view_new_");
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(read_text(folder + "/org_view_new_1.bin"), f600);
    EXPECT_EQ(read_text(folder + "/org_view_new_2.bin"), f2m);
    EXPECT_EQ(read_text(folder + "/org_view_new_3.bin"), "#QZ:O:v2# not ours");
    std::string made;
    for (auto& n : names)
        if (n != "org_view_new_1.bin" && n != "org_view_new_2.bin" && n != "org_view_new_3.bin")
            made = n;
    EXPECT_EQ(read_counters(folder, made, kCity, "2009.3.15"), (OrgCounterMap{{7, {1, 0, 0}}}));

    // A large file that holds this city's block is taken, and its other
    // blocks are kept.
    std::filesystem::remove(folder + "/" + made);
    std::string ours = big_file(kCity, 600 << 10);
    write_text(folder + "/org_view_new_1.bin", ours);
    {
        auto c = collector();
        c->CountOrgShown(0);
    }
    EXPECT_EQ(files_with(folder, "org_view_new_").size(), 3u);
    OrgCounterMap got = read_counters(folder, "org_view_new_1.bin", kCity, "2009.3.15");
    EXPECT_EQ(got[0], (OrgCounters{2, 1, 1}));
    EXPECT_EQ(got[1000], (OrgCounters{1, 1, 1}));
}

// A usage file that does not parse may hold every other city's data: it is
// left as it is and the run goes into a new file.
TEST_F(Stats, ADamagedUsageFileIsLeftAsItIs) {
    std::filesystem::create_directories(folder);
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    const std::string damaged[] = {
        "<stat_bd_usage><bd_usage><city_name>Другой</city_name>",  // cut short
        "not xml at all",
        std::string("<stat_bd_usage/>\0<more/>", 24),  // a zero byte
        deep,                                          // nested beyond the bound
        "   ",
        // Texts the parser stops reading without an error: what follows
        // would be lost by a rewrite.
        "<a/>text between<stat_bd_usage><bd_usage><city_name>Другой</city_name></bd_usage>"
        "</stat_bd_usage>",
        "<!DOCTYPE stat_bd_usage [<!ENTITY e \"x\">]><stat_bd_usage><bd_usage><city_name>"
        "Другой</city_name></bd_usage></stat_bd_usage>",
        "<stat_bd_usage><bd_usage><city_name>Другой</city_name></bd_usage></stat_bd_usage>"
        "trailing text <bd_usage/>",
        "<stat_bd_usage/><stat_bd_usage><bd_usage><city_name>Другой</city_name></bd_usage>"
        "</stat_bd_usage>",
        "<stat_bd_usage><!unknown thing><bd_usage><city_name>Другой</city_name></bd_usage>"
        "</stat_bd_usage>",
    };
    for (std::size_t i = 0; i < std::size(damaged); ++i)
        write_text(folder + "/bd_usage_new_" + std::to_string(i) + ".xml", damaged[i]);
    collector()->Flush();
    for (std::size_t i = 0; i < std::size(damaged); ++i)
        EXPECT_EQ(read_text(folder + "/bd_usage_new_" + std::to_string(i) + ".xml"), damaged[i])
            << i;
    EXPECT_EQ(files_with(folder, "bd_usage_new_").size(), std::size(damaged) + 1);
    std::vector<std::string> old;
    for (std::size_t i = 0; i < std::size(damaged); ++i)
        old.push_back("bd_usage_new_" + std::to_string(i) + ".xml");
    EXPECT_EQ(read_usage(folder, nullptr, nullptr, old)[kCityUtf8]["2009.3.15"].run_count, 1);
}

// A rewrite never leaves a torn file: the new content goes into a new file
// that is renamed over the old one, and the old file is never written.
TEST_F(Stats, AReplacedFileIsWrittenAnewAndRenamedOver) {
    StatFolder f(folder);
    write_text(folder + "/bd_usage_new_7.xml", "the old content, whole");
    chmod((folder + "/bd_usage_new_7.xml").c_str(), 0640);
    ASSERT_EQ(link((folder + "/bd_usage_new_7.xml").c_str(), (folder + "/kept").c_str()), 0);
    {
        auto file = StatFile::Open(f, "bd_usage_new_7.xml", StatFile::Disposition::OpenAlways);
        ASSERT_TRUE(file);
        const std::string text = "new";
        file->Replace(text.data(), text.size());
        // The new file is held as the old one was, and read through it.
        EXPECT_FALSE(StatFile::Open(f, "bd_usage_new_7.xml", StatFile::Disposition::OpenAlways));
        EXPECT_EQ(file->Size(), 3u);
        std::vector<uint8_t> back = file->Read(0, 3);
        EXPECT_EQ(std::string(back.begin(), back.end()), "new");
    }
    EXPECT_EQ(read_text(folder + "/kept"), "the old content, whole");
    EXPECT_EQ(read_text(folder + "/bd_usage_new_7.xml"), "new");
    std::vector<std::string> all;
    for (auto& e : std::filesystem::directory_iterator(folder))
        all.push_back(e.path().filename().string());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"bd_usage_new_7.xml", "kept"}));
    struct stat st {};
    ASSERT_EQ(stat((folder + "/bd_usage_new_7.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the mode it had
}

// Another instance opened the file just before its holder renamed a new one
// over it, and gets the lock once the holder is done: it must read the new
// file, not the old one that no longer has the name (its rewrite would lose
// the holder's update).
TEST_F(Stats, ALockOnAFileReplacedMeanwhileGoesToTheNewFile) {
    StatFolder f(folder);
    write_text(folder + "/bd_usage_new_3.xml", "old");
    int early = openat(f.descriptor(), "bd_usage_new_3.xml", O_RDWR | O_CLOEXEC);
    ASSERT_GE(early, 0);
    {
        auto holder = StatFile::Open(f, "bd_usage_new_3.xml", StatFile::Disposition::OpenAlways);
        ASSERT_TRUE(holder);
        holder->Replace("updated", 7);
        // Still held: the late one is turned away, as any other.
        int again = openat(f.descriptor(), "bd_usage_new_3.xml", O_RDWR | O_CLOEXEC);
        EXPECT_FALSE(StatFile::Take(f, "bd_usage_new_3.xml", again));
    }
    auto late = StatFile::Take(f, "bd_usage_new_3.xml", early);
    ASSERT_TRUE(late);
    std::vector<uint8_t> seen = late->Read(0, static_cast<std::size_t>(late->Size()));
    EXPECT_EQ(std::string(seen.begin(), seen.end()), "updated");
}

TEST_F(Stats, UsageFilesOfOtherCitiesAreKept) {
    std::filesystem::create_directories(folder);
    const std::string other =
        "<stat_bd_usage>\n    <bd_usage>\n        <city_name>Другой &amp; город</city_name>\n"
        "        <stat_data issue_date=\"2008.1.1\" run_count=\"7\" activity=\"3\" extra=\"x\" />\n"
        "    </bd_usage>\n    <!-- note -->\n</stat_bd_usage>\n";
    write_text(folder + "/bd_usage_new_42.xml", other);
    collector()->Flush();
    EXPECT_EQ(files_with(folder, "bd_usage_new_"), std::vector<std::string>{"bd_usage_new_42.xml"});
    auto usage = read_usage(folder);
    EXPECT_EQ(usage["Другой & город"]["2008.1.1"].run_count, 7);
    EXPECT_EQ(usage["Другой & город"]["2008.1.1"].activity, 3);
    EXPECT_EQ(usage[kCityUtf8]["2009.3.15"].run_count, 1);
    std::string text = read_text(folder + "/bd_usage_new_42.xml");
    EXPECT_NE(text.find("extra=\"x\""), std::string::npos);
    EXPECT_NE(text.find("<!-- note -->"), std::string::npos);
}

// Names in the folder that are links, folders or FIFOs are not followed or
// written; a link in place of the folder itself stops the write.
TEST_F(Stats, LinksAndOtherFilesAreNotFollowed) {
    std::filesystem::create_directories(folder);
    std::string target = dir / "victim.xml";
    write_text(target, "precious");
    ASSERT_EQ(symlink(target.c_str(), (folder + "/bd_usage_new_1.xml").c_str()), 0);
    ASSERT_EQ(mkfifo((folder + "/bd_usage_new_2.xml").c_str(), 0600), 0);
    std::filesystem::create_directory(folder + "/bd_usage_new_3.xml");
    std::string counter_target = dir / "victim.bin";
    write_text(counter_target, "precious");
    ASSERT_EQ(symlink(counter_target.c_str(), (folder + "/org_view_new_1.bin").c_str()), 0);
    {
        auto c = collector();
        c->CountOrgShown(1);
    }
    EXPECT_EQ(read_text(target), "precious");
    EXPECT_EQ(read_text(counter_target), "precious");
    EXPECT_EQ(record().run_count, 1);
    EXPECT_EQ(files_with(folder, "org_view_new_").size(), 2u);

    // The folder "Stat" replaced by a link to a folder of someone else.
    norv_test::temp_dir other;
    std::filesystem::remove_all(folder);
    ASSERT_EQ(symlink(other.path().c_str(), folder.c_str()), 0);
    collector()->Flush();
    EXPECT_TRUE(std::filesystem::is_empty(other.path()));
    // A folder that others may write into without the sticky bit is refused.
    std::filesystem::remove(folder);
    std::filesystem::create_directory(folder);
    chmod(folder.c_str(), 0777);
    collector()->Flush();
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(Stats, AFileHeldByAnotherInstanceIsPassedOver) {
    collector()->Flush();
    auto names = files_with(folder, "bd_usage_new_");
    ASSERT_EQ(names.size(), 1u);
    std::string before = read_text(folder + "/" + names[0]);
    StatFolder f(folder);
    auto held = StatFile::Open(f, names[0], StatFile::Disposition::OpenAlways);
    ASSERT_TRUE(held);
    EXPECT_FALSE(StatFile::Open(f, names[0], StatFile::Disposition::OpenAlways));
    collector()->Flush();
    EXPECT_EQ(read_text(folder + "/" + names[0]), before);
    EXPECT_EQ(files_with(folder, "bd_usage_new_").size(), 2u);
    held.reset();
    EXPECT_EQ(record().run_count, 2);
}

TEST_F(Stats, AFailedFlushKeepsWhatWasGathered) {
    message_pump loop;
    auto c = collector(&loop);
    c->CountOrgOpened(9);
    // A file where the folder should be: nothing can be written.
    std::filesystem::create_directories(dir / "Velmap");
    write_text(folder, "in the way");
    c->Start();
    const uint64_t start = win32_clock::now();
    win32_clock::set(start + 45000);
    press(loop);
    c->Stop();
    c->Flush();
    EXPECT_EQ(c->pending_runs(), 1);
    EXPECT_EQ(c->activity_seconds(), 45);
    EXPECT_EQ(c->counters().size(), 1u);
    std::filesystem::remove(folder);
    c->Flush();
    EXPECT_EQ(c->pending_runs(), 0);
    EXPECT_EQ(c->activity_seconds(), -15);
    EXPECT_TRUE(c->counters().empty());
    EXPECT_EQ(record().activity, 1);
    // Without a city reference nothing is written and nothing is lost.
    BaseStatCollector none(nullptr, nullptr);
    none.set_folder(folder);
    none.CountOrgShown(1);
    none.Flush();
    EXPECT_EQ(none.pending_runs(), 1);
    EXPECT_EQ(none.counters().size(), 1u);
}

TEST(StatFolderNames, NewNamesUseTheWholeRange) {
    // The program's generator is uniform over 0..999999; with 32767 as the
    // assumed largest rand() the names would crowd at multiples of about 30.
    std::set<int> seen;
    int above = 0;
    for (int i = 0; i < 2000; ++i) {
        std::string n = RandomStatFileName("p", ".x");
        int v = std::stoi(n.substr(1, n.size() - 3));
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 999999);
        if (v > 500000) ++above;
        seen.insert(v % 30);
    }
    EXPECT_EQ(seen.size(), 30u);
    EXPECT_GT(above, 800);
    EXPECT_LT(above, 1200);
}
