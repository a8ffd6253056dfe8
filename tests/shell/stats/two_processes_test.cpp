// Two instances writing statistics of two cities into one folder at once:
// the test program starts itself again as the second instance.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/win32/clock.h"
#include "shell/stats/base_stat_collector.h"
#include "shell/stats/stat_folder.h"
#include "tests/shell/stats/stats_fixture.h"
#include "tests/support/temp_dir.h"
#include "util/utf8.h"

extern char** environ;

using namespace NorvShell;
using namespace stats_test;

namespace {

constexpr int kRuns = 150;
constexpr uint32_t kOrgs = 50;

// One instance's work: kRuns city windows, each counting every organisation
// once as shown and its own number of times as opened.
void run_instance(const std::string& folder, const std::u16string& city) {
    auto ref = NorvCore::IBaseReferencePtr(FakeCity::create(city, date(2012, 6, 1)), false);
    for (int run = 0; run < kRuns; ++run) {
        BaseStatCollector c(ref, nullptr);
        c.set_folder(folder);
        c.set_start_date(date(2012, 6, 1 + run % 20));
        for (uint32_t org = 0; org < kOrgs; ++org) {
            c.CountOrgShown(org);
            for (uint32_t k = 0; k < org % 3; ++k) c.CountOrgOpened(org);
        }
    }
}

// The second instance; with a gate it waits on its standard input until the
// gate is opened (a byte written or the pipe closed), so that both instances
// write at the same time.
pid_t start_second_instance(const std::string& folder, const char* city, int* gate = nullptr) {
    int fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (gate) {
        if (pipe(fds) != 0) return -1;
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        setenv("NORV_STATS_INSTANCE_GATE", "1", 1);
    }
    std::string exe(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    exe.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    setenv("NORV_STATS_INSTANCE_FOLDER", folder.c_str(), 1);
    setenv("NORV_STATS_INSTANCE_CITY", city, 1);
    std::string filter = "--gtest_filter=StatsSecondInstance.Run";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    unsetenv("NORV_STATS_INSTANCE_FOLDER");
    unsetenv("NORV_STATS_INSTANCE_CITY");
    unsetenv("NORV_STATS_INSTANCE_GATE");
    if (gate) {
        close(fds[0]);
        *gate = fds[1];
    }
    return rc == 0 ? pid : -1;
}

int wait_for(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Sums of every counter file's block of the city.
OrgCounterMap counters_of(const std::string& folder, const std::u16string& city, bool* sound) {
    OrgCounterMap sum;
    StatFolder f(folder);
    for (const std::string& name : files_with(folder, "org_view_new_")) {
        try {
            OrgStatFile file(StatFile::Open(f, name, StatFile::Disposition::OpenAlways));
            for (const auto& b : file.blocks()) {
                if (b.name != city) continue;
                std::string all = read_text(folder + "/" + name);
                std::vector<uint8_t> data(all.begin() + static_cast<long>(b.offset),
                                          all.begin() + static_cast<long>(b.offset + b.size));
                OrgCounterMap part = OrgStatFile::DecodeRecords(data);
                if (part.empty()) *sound = false;
                for (auto& [id, c] : part)
                    for (int i = 0; i < 3; ++i) sum[id][i] += c[i];
            }
        } catch (const std::exception&) {
            *sound = false;
        }
    }
    return sum;
}

}  // namespace

// Runs only as the second instance started by the tests below.
TEST(StatsSecondInstance, Run) {
    const char* folder = std::getenv("NORV_STATS_INSTANCE_FOLDER");
    const char* city = std::getenv("NORV_STATS_INSTANCE_CITY");
    if (!folder || !city) GTEST_SKIP() << "started by the two-instance tests only";
    if (std::getenv("NORV_STATS_INSTANCE_GATE")) {
        char go = 0;
        (void)!read(0, &go, 1);
    }
    run_instance(folder, unicore::from_utf8(city));
}

TEST(StatsTwoInstances, BothCitiesAreWrittenWholeAndNothingIsLost) {
    norv_test::temp_dir dir;
    const std::string folder = dir / "Velmap/Stat";
    int gate = -1;
    pid_t other = start_second_instance(folder, "Первый", &gate);
    ASSERT_GT(other, 0);
    close(gate);  // both instances go
    run_instance(folder, u"Второй");
    ASSERT_EQ(wait_for(other), 0);

    bool sound = true;
    int records = 0;
    auto usage = read_usage(folder, &sound, &records);
    EXPECT_TRUE(sound) << "a usage file that does not parse";
    for (const char* city : {"Первый", "Второй"}) {
        SCOPED_TRACE(city);
        UsageRecord r = usage[city]["2012.6.1"];
        EXPECT_EQ(r.run_count, kRuns);
        EXPECT_EQ(r.first_run, "2012.6.1");
        EXPECT_EQ(r.last_run, "2012.6.20");
        OrgCounterMap c = counters_of(folder, unicore::from_utf8(city), &sound);
        EXPECT_TRUE(sound);
        ASSERT_EQ(c.size(), kOrgs);
        for (uint32_t org = 0; org < kOrgs; ++org)
            EXPECT_EQ(c[org], (OrgCounters{kRuns, kRuns * (org % 3), 0})) << org;
    }
}

// Two instances counting the same city: every run and every count of both
// arrives (each rewrite reads what the other wrote last).
TEST(StatsTwoInstances, TheSameCityCountedByBothLosesNothing) {
    norv_test::temp_dir dir;
    const std::string folder = dir / "Velmap/Stat";
    int gate = -1;
    pid_t other = start_second_instance(folder, "Общий", &gate);
    ASSERT_GT(other, 0);
    close(gate);
    run_instance(folder, u"Общий");
    ASSERT_EQ(wait_for(other), 0);
    bool sound = true;
    int records = 0;
    auto usage = read_usage(folder, &sound, &records);
    EXPECT_TRUE(sound);
    EXPECT_EQ(usage["Общий"]["2012.6.1"].run_count, 2 * kRuns);
    OrgCounterMap c = counters_of(folder, u"Общий", &sound);
    EXPECT_TRUE(sound);
    ASSERT_EQ(c.size(), kOrgs);
    for (uint32_t org = 0; org < kOrgs; ++org)
        EXPECT_EQ(c[org], (OrgCounters{2 * kRuns, 2 * kRuns * (org % 3), 0})) << org;
}

// A file that one instance holds is not touched by the other, which writes
// into a file of its own.
TEST(StatsTwoInstances, AHeldFileIsLeftToItsHolder) {
    norv_test::temp_dir dir;
    const std::string folder = dir / "Velmap/Stat";
    const std::string held_text = "<stat_bd_usage />";
    { StatFolder f(folder); }
    write_text(folder + "/bd_usage_new_1.xml", held_text);
    write_text(folder + "/org_view_new_1.bin", "");
    StatFolder f(folder);
    auto held = StatFile::Open(f, "bd_usage_new_1.xml", StatFile::Disposition::OpenAlways);
    auto held_counters = StatFile::Open(f, "org_view_new_1.bin", StatFile::Disposition::OpenAlways);
    ASSERT_TRUE(held && held_counters);
    pid_t other = start_second_instance(folder, "Первый");
    ASSERT_GT(other, 0);
    ASSERT_EQ(wait_for(other), 0);
    EXPECT_EQ(read_text(folder + "/bd_usage_new_1.xml"), held_text);
    EXPECT_EQ(read_text(folder + "/org_view_new_1.bin"), "");
    EXPECT_EQ(files_with(folder, "bd_usage_new_").size(), 2u);
    EXPECT_EQ(files_with(folder, "org_view_new_").size(), 2u);
    held.reset();
    held_counters.reset();
    EXPECT_EQ(read_usage(folder)["Первый"]["2012.6.1"].run_count, kRuns);
}
