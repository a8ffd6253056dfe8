// norv-inspect tables, rows and index on a generated city: the rows the
// model holds, the exact error texts on bad arguments.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/data/city_fixture.h"
#include "tools/citywriter/block_directory_writer.h"
#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/column_writer.h"

namespace {

// status is the exit code, or -1 if the program couldn't be started or didn't exit normally, for
// instance when a signal ended it.
struct run_result {
    std::string out;
    int status;
};

// norv-inspect lies beside the test program (or in NORV_BIN_DIR).
std::string bin_dir() {
    // The variable wins when set; otherwise the directory comes from the /proc link to the running
    // program, so /a/b/test gives /a/b. That link exists on Linux.
    if (const char* bin = std::getenv("NORV_BIN_DIR")) return bin;
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    return self.substr(0, self.rfind('/'));
}

run_result inspect(const std::string& args) {
    // stderr is merged into stdout, so the error texts can be compared through out. The shell
    // splits args at spaces into separate arguments.
    std::string cmd = bin_dir() + "/norv-inspect " + args + " 2>&1";
    run_result r{"", -1};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Encodes each 16-bit unit by itself as one, two or three bytes, so the text must lie in the Basic
// Multilingual Plane; surrogate pairs are not joined. U+0416 becomes D0 96, and U+2116 becomes E2
// 84 96.
std::string utf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The model and the file are produced by separate calls from the same parameters. The comparisons
// hold only as long as both calls yield the same city for a given seed and size.
class InspectTables : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        citywriter::city_params p;
        p.seed = 9;
        p.size = 400;
        model_ = new citywriter::city_model(citywriter::city_model_of(p));
        file_ = new norv_test::temp_file(citywriter::generate_city(p).finish());
    }
    static void TearDownTestSuite() {
        delete file_;
        delete model_;
    }
    static std::string path() { return file_->path(); }
    static citywriter::city_model* model_;
    static norv_test::temp_file* file_;
};
citywriter::city_model* InspectTables::model_ = nullptr;
norv_test::temp_file* InspectTables::file_ = nullptr;

TEST_F(InspectTables, TablesListsEverySection) {
    run_result r = inspect("tables " + path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("address_elem\t" + std::to_string(model_->addresses.size()) + "\n"),
              std::string::npos);
    // The expected count comes from bld_info_order(), not from the number of building rows.
    EXPECT_NE(r.out.find("bld_info\t" + std::to_string(model_->bld_info_order().size()) + "\n"),
              std::string::npos);
    // An index section is listed with the word "index" where a table has its row count.
    EXPECT_NE(r.out.find("map_to_street\tindex\n"), std::string::npos);
    EXPECT_NE(r.out.find("tr_route\t" + std::to_string(model_->routes.size()) + "\n"),
              std::string::npos);
}

TEST_F(InspectTables, RowsPrintTheModel) {
    run_result r = inspect("rows " + path() + " street");
    ASSERT_EQ(r.status, 0) << r.out;
    std::ostringstream expected;
    expected << "row\tcity\tname\tis_map\tis_dir\n";
    // Row numbers in the output start at 1. The flags print as 1 and 0, the stream's default for
    // bool.
    for (std::size_t i = 0; i < model_->streets.size(); ++i) {
        const auto& s = model_->streets[i];
        expected << i + 1 << "\t" << s.city << "\t" << utf8(s.name) << "\t" << s.is_map << "\t"
                 << s.is_dir << "\n";
    }
    // Compares the whole output, so an extra, missing or reordered row fails too.
    EXPECT_EQ(r.out, expected.str());
    r = inspect("rows " + path() + " tr_segment");
    ASSERT_EQ(r.status, 0);
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "row\troute\tendbay\tweight_std\tweight_avg");
    std::getline(lines, line);
    const auto& g = model_->segments[0];
    EXPECT_EQ(line, "1\t" + std::to_string(g.route) + "\t" + std::to_string(g.endbay) + "\t" +
                        std::to_string(g.weight_std) + "\t" + std::to_string(g.weight_avg));
}

TEST_F(InspectTables, IndexPrintsOneGroup) {
    // Kept in a variable because the references on the next line point into it; taken from a
    // temporary map they would dangle.
    auto streets = model_->map_to_street();
    const auto& [oid, rows] = *streets.begin();
    run_result r = inspect("index " + path() + " map_to_street " + std::to_string(oid));
    std::string expected;
    // The separator is added only when something is already there, so {2, 3} gives "2 3" with no
    // space at the ends.
    for (uint32_t row : rows) expected += (expected.empty() ? "" : " ") + std::to_string(row);
    EXPECT_EQ(r.out, expected + "\n");
    // A key without a group is no error: it prints an empty line. The number still fits in 32
    // bits.
    EXPECT_EQ(inspect("index " + path() + " map_to_street 4000000000").out, "\n");
}

TEST_F(InspectTables, ErrorsOnBadArguments) {
    struct {
        std::string args;
        std::string out;
    } cases[] = {
        {"rows " + path() + " nowhere", "error: unknown table section: nowhere\n"},
        {"rows " + path() + " city --quick", "error: quickdata block is absent\n"},
        {"rows " + path(), "error: usage: norv-inspect rows FILE SECTION [--quick]\n"},
        {"tables", "error: usage: norv-inspect tables FILE [--quick]\n"},
    };
    for (const auto& c : cases) {
        run_result r = inspect(c.args);
        // Bad arguments end with status 1, and the message must be the entire output, with nothing
        // printed before it.
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
}

TEST(InspectDamagedTables, RowsOfATableClaimingMillionsOfRowsStreamOut) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit below";
#else
    // One picture row whose directory claims 41 million rows (every row
    // reads as that picture): its rows come out as they are read, within a
    // bounded memory, not gathered first (a gigabyte, then bad_alloc).
    citywriter::column_parts p = citywriter::column_files(
        citywriter::column::byte_vectors("pict", {citywriter::bytes(16, 0xAB)}));
    // The patch below relies on this layout, with the row count in bytes 8 to 11, so a directory
    // of another size must stop the test.
    ASSERT_EQ(p.dir.size(), 16u);
    const uint32_t claimed = 41000000;
    // Writes the count with its low byte first: 41000000 is 0x02719C40, stored as 40 9C 71 02.
    for (int i = 0; i < 4; ++i) p.dir[8 + i] = static_cast<uint8_t>(claimed >> (8 * i));
    citywriter::block_directory_writer column, table;
    column.add("data", p.data).add("dir", p.dir);
    // Two levels are nested: the column's own directory of data and dir becomes the entry "pict"
    // of the table section.
    table.add("pict", column.finish());
    data_test::city_file file(data_test::small_city(), [&](data_test::named_sections& s) {
        data_test::put(s, "org_banner", table.finish());
    });
    // Half a gigabyte of address space, and only the first rows are read.
    std::string cmd = "(ulimit -v 524288; exec " + bin_dir() + "/norv-inspect rows " + file.path() +
                      " org_banner) 2>&1 | head -n 1001";
    std::string out;
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
    // The pipeline's status is that of head, so it says nothing about norv-inspect; the output is
    // checked instead.
    pclose(pipe);
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "row\tpict");
    std::string hex;
    // The 16 bytes of 0xAB print as 32 hex digits.
    for (int i = 0; i < 16; ++i) hex += "ab";
    int rows = 0;
    long first = -1;
    while (std::getline(lines, line)) {
        std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        long row = std::stol(line.substr(0, tab));
        // The first number seen is the base, so the check asks for consecutive rows without fixing
        // where they start.
        if (first < 0) first = row;
        EXPECT_EQ(row, first + rows);
        ASSERT_EQ(line.substr(tab + 1), hex) << line;
        ++rows;
    }
    // Fewer rows mean the program gave up early; the start of the output is shown to tell why.
    EXPECT_EQ(rows, 1000) << out.substr(0, 200);
#endif
}

}  // namespace
