// norv-inspect search on the hand-made city: one line per organisation
// found, in order, with its branch rows; usage errors exit with status 1.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <array>
#include <cstdio>

#include "org_city.h"

namespace {

// A status of -1 means that the program could not be started or did not exit normally, which keeps
// a crash apart from the usage status 1.
struct result {
    int status;
    std::string out;
};

// The arguments go through the shell unquoted, so spaces separate them and shell characters would
// be interpreted. Error output is merged into the same stream, which lets the tests read messages
// from out.
result inspect(const std::string& args) {
    std::string cmd = std::string(NORV_INSPECT) + " search " + args + " 2>&1";
    result r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    // pclose waits for the program, so the pipe is read to its end first.
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

TEST(CmdSearch, PrintsRowsNamesAndBranches) {
    auto city = org_test::fixture_city();
    const std::string f = city->path();
    // The fields are separated by tabs. An organisation without listed branches keeps its last
    // tab, as row 2 does in the first case, and a search that finds nothing prints nothing yet
    // exits with 0.
    struct {
        std::string args, out;
    } cases[] = {
        {"--name ромаш", "1\tООО «Ромашка»\t1,2\n2\tРомашкин двор\t\n"},
        {"--rubric 1", "4\tШиномонтаж на Мира\t5,6\n5\tАвтоцентр «Колесо»\t8\n"},
        {"--phone 23-45", "3\tРоманов и сыновья\t4\n"},
        {"--web napoli", "3\tРоманов и сыновья\t3\n"},
        {"--mail romashka.ru", "1\tООО «Ромашка»\t2\n"},
        {"--street 1 --rect 0,0,15,15", "1\tООО «Ромашка»\t1\n5\tАвтоцентр «Колесо»\t7\n"},
        {"--address 5 --rect 0,0,15,15", ""},
        {"--circle 100,100,0", "3\tРоманов и сыновья\t4\n4\tШиномонтаж на Мира\t5\n"},
        {"--district 2 --limit 1", "3\tРоманов и сыновья\t4\n"},
        {"--limit 0", ""},
    };
    for (const auto& c : cases) {
        auto r = inspect(f + " " + c.args);
        EXPECT_EQ(r.status, 0) << c.args << ": " << r.out;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
}

TEST(CmdSearch, UsageErrors) {
    auto city = org_test::fixture_city();
    const std::string f = city->path();
    for (const char* bad : {"--rect 1,2,3", "--circle 1,2", "--circle 1,2,-5", "--street x",
                            "--rect 0,0,1,1 --circle 0,0,1", "--limit -1"}) {
        auto r = inspect(f + " " + bad);
        EXPECT_EQ(r.status, 1) << bad;
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(r.out.rfind("error: ", 0), 0u) << bad << ": " << r.out;
    }
    auto missing = inspect("/nonexistent/city.vldat");
    EXPECT_EQ(missing.status, 1);
}

}  // namespace
