// norv-inspect geo, local and utm on writer-made city files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/temp_file.h"
#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/utm_projection_writer.h"

namespace {

// Runs the norv-inspect program as a child process on small generated city files and compares its
// exit status and printed text with tables of expected results. city() builds a file holding one
// option block, temp_file puts it on disk, and run() starts the program through the shell and
// collects both output streams. One test covers good conversions, one very long numbers, one the
// failures.
struct run_result {
    int status;
    std::string out;  // standard output and standard error
};

run_result run(const std::string& args) {
    std::string cmd = std::string(NORV_INSPECT) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    run_result r{-1, ""};
    if (!p) return r;
    std::array<char, 256> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    // Reading to the end of the pipe comes first, so the child can write all its output. pclose
    // gives a wait status, not an exit code; a child ended by a signal becomes -1.
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

citywriter::bytes city(std::optional<citywriter::option_keys::spatial_reference> msref) {
    citywriter::city_file_writer w;
    citywriter::option_keys opt;
    // With nullopt the option block carries no spatial reference, which the Errors test relies on.
    opt.msref = msref;
    w.blocks.add("opt", opt.finish());
    return w.finish();
}

TEST(InspectGeo, CommandsPrintThroughTheTransformation) {
    citywriter::utm_system s;  // zone 43N, WGS 84
    norv_test::temp_file f(city({{citywriter::utm_projection_text(s), {100, 100, -40000000, 0}}}));
    // Local = 100 * UTM + offset; the point is easting 657939.018, northing
    // 4791159.6913 (the series gives it back within a tenth of a millimetre).
    struct row {
        std::string args;
        std::string out;
    } rows[] = {
        {"geo " + f.path() + " 25793901.8 479115969.13", "76.9458000 43.2567000\n"},
        {"local " + f.path() + " 76.9458 43.2567", "25793901.796 479115969.153\n"},
        {"local " + f.path() + " 436.9458 43.2567", "25793901.796 479115969.153\n"},
        {"utm " + f.path() + " 25793901.8 479115969.13", "43N 657939.018 4791159.691\n"},
        {"utm " + f.path() + " -40000000 0", "43N 0.000 0.000\n"},
    };
    // 436.9458 is 76.9458 + 360, so both longitudes must give the same local point. Local x
    // -40000000 equals the offset and comes back as easting 0.
    for (const auto& r : rows) {
        run_result got = run(r.args);
        EXPECT_EQ(got.status, 0) << r.args << "\n" << got.out;
        EXPECT_EQ(got.out, r.out) << r.args;
    }
}

TEST(InspectGeo, LongNumbersArePrintedWhole) {
    citywriter::utm_system s;
    norv_test::temp_file f(city({{citywriter::utm_projection_text(s), {100, 100, -40000000, 0}}}));
    // An easting of 1e306 metres has 307 digits before the point; the
    // northing after it used to be cut off.
    run_result got = run("utm " + f.path() + " 1e308 5");
    EXPECT_EQ(got.status, 0) << got.out;
    // Expected length: 4 for "43N ", 307 digits, 4 for ".000" and 7 for the northing with its
    // newline, 322 in all. The assertion also keeps size() - 11 below from wrapping.
    ASSERT_GT(got.out.size(), 320u);
    EXPECT_EQ(got.out.substr(0, 5), "43N 1");
    EXPECT_EQ(got.out.substr(got.out.size() - 11), ".000 0.050\n");
}

TEST(InspectGeo, Errors) {
    citywriter::utm_system s;
    norv_test::temp_file good(city({{citywriter::utm_projection_text(s), {1, 1, 0, 0}}}));
    norv_test::temp_file none(city(std::nullopt));
    // A zero x scale cannot be inverted, yet the forward command "local" must refuse it too.
    norv_test::temp_file zero(city({{citywriter::utm_projection_text(s), {0, 1, 0, 0}}}));
    norv_test::temp_file gk(
        city({{"PROJCS[\"Pulkovo 1942 / Gauss-Kruger zone 14\",GEOGCS[\"Pulkovo 1942\"]]",
               {100, 100, -1234567, 7654321}}}));
    struct row {
        std::string args;
        std::string out;
    } rows[] = {
        {"geo " + none.path() + " 1 2", "error: no coordinate transformation\n"},
        {"local " + zero.path() + " 1 2", "error: no coordinate transformation\n"},
        {"utm " + gk.path() + " 1 2", "error: no coordinate transformation\n"},
        {"geo " + good.path() + " 1 x", "error: invalid number: x\n"},
        {"local " + good.path() + " 10 91",
         "error: coordinate transformation failed: 0x80070057\n"},
    };
    for (const auto& r : rows) {
        run_result got = run(r.args);
        EXPECT_EQ(got.status, 1) << r.args;
        EXPECT_EQ(got.out, r.out) << r.args;
    }
    // One coordinate is missing here; just the status is checked.
    EXPECT_EQ(run("geo " + good.path() + " 1").status, 1);
}

}  // namespace
