// norv-inspect's map commands on writer-made files, bare and embedded.
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

#include "mapdb_fixture.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/city_file_writer.h"
#include "util/ansi.h"

using namespace mapdb_test;
using citywriter::map_database_writer;
using citywriter::map_field;
using citywriter::map_table;
using citywriter::shape;
using citywriter::shape_part;

namespace {

// Map texts are Windows-1251.
std::string ansi(const char* utf8) {
    return unicore::wide_to_ansi(citywriter::u16(utf8));
}

// The exit status and everything the command printed. The status stays -1 when popen fails, so a
// tool that never started can't pass for exit code 0 or 1.
struct result {
    int status;
    std::string out;
};

// Runs the tool through the shell and collects its output until end of file. The args string is
// pasted in unquoted, so spaces separate arguments. Standard error is folded into the same text,
// which lets the error tests compare messages through out.
result run(const std::string& args) {
    // norv-inspect lands beside the test programs (NORV_BIN_DIR when set).
    std::string dir;
    if (const char* bin = std::getenv("NORV_BIN_DIR")) {
        dir = bin;
    } else {
        char self[4096];
        // readlink writes no terminating zero, so the string is built from the returned length. If
        // it fails, the fallback path still has a slash for the erase below, which turns
        // build/bin/x into build/bin.
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        dir = n > 0 ? std::string(self, n) : std::string("build/bin/x");
        dir.erase(dir.rfind('/'));
    }
    std::string cmd = dir + "/norv-inspect " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    result r{-1, ""};
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // pclose waits for the child and returns a wait status, from which WEXITSTATUS takes the exit
    // code. It has to follow the read loop, since p is gone afterwards.
    r.status = WEXITSTATUS(pclose(p));
    return r;
}

// Two tables whose exact contents the expected strings below spell out, so a change here means
// changing those too.
bytes sample_db() {
    map_table streets;
    streets.name = "Streets";
    streets.caption = "Улицы";
    streets.block_size = 2;
    streets.fields.push_back(map_field::oid_field(ints({5, 6, 7})));
    streets.fields.push_back(
        map_field::text_field("NAME", {ansi("Невский\tпр."), ansi("Садовая"), ""}));
    shape a;
    a.layer = 4;
    shape_part line;
    line.kind = 1;
    // The lowest int32 value checks that extreme coordinates survive storage and printing.
    line.points = {{0, 0}, {10, -2147483648}};
    shape_part ring;
    ring.kind = 2;
    ring.height = 30;
    // The ring is left open with three points. The listing shows a fourth, 0,0, because it comes
    // back closed.
    ring.points = {{0, 0}, {0, 10}, {10, 10}};
    shape_part label;
    label.kind = 3;
    label.attributes = {0xAB, 0x01};
    label.points = {{3, 3}};
    a.parts = {line, ring, label};
    // The same shape goes to OIDs 5 and 7 and none to 6, which is why the full rectangle query
    // answers "5 7".
    streets.fields.push_back(map_field::shape_field("SHAPE", {a, std::nullopt, a}));
    map_table blocks;
    blocks.name = "Areas";
    // This table has no OID field, and mapvalues numbers its records 1 and 2.
    blocks.fields.push_back(map_field::integer_field("N", {-1, std::nullopt}));
    return map_database_writer().add_table(streets).add_table(blocks).finish();
}

}  // namespace

TEST(InspectMapdb, CommandsOnABareDatabaseAndACityFile) {
    norv_test::temp_file bare(sample_db(), ".db");
    citywriter::city_file_writer w;
    // Another block is added first, so the map doesn't simply sit at the first block of the city
    // file.
    w.blocks.add("data", bytes{0});
    w.blocks.add("map", sample_db());
    norv_test::temp_file city(w.finish());
    for (const std::string& prefix :
         {"--mapdb maptables " + bare.path(), "maptables " + city.path()}) {
        result r = run(prefix);
        EXPECT_EQ(r.status, 0);
        // Names come out sorted, not in the order added, each with its record count.
        EXPECT_EQ(r.out, "Areas\t2\nStreets\t3\n");
    }
    // The lower-case name still finds the table "Streets".
    result f = run("--mapdb mapfields " + bare.path() + " streets");
    EXPECT_EQ(f.out, "0\tOID\t4095\tInteger\n1\tNAME\t2\tCharWord\n2\tSHAPE\t4094\tShape\n");
    result v = run("mapvalues " + city.path() + " Streets NAME");
    // A tab inside a value is printed as a backslash and t, so it can't be mistaken for the column
    // separator. The empty name leaves nothing after its OID.
    EXPECT_EQ(v.out, "5\tНевский\\tпр.\n6\tСадовая\n7\t\n");
    result s = run("mapvalues " + city.path() + " Streets SHAPE");
    const std::string shape_line =
        "L4 | K1 O0 P 0,0 10,-2147483648 | K2 O+1 H30 P 0,0 0,10 10,10 0,0 | K3 O0 Aab01 P 3,3";
    EXPECT_EQ(s.out, "5\t" + shape_line + "\n6\tnull\n7\t" + shape_line + "\n");
    result n = run("--mapdb mapvalues " + bare.path() + " Areas N");
    EXPECT_EQ(n.out, "1\t-1\n2\tnull\n");
    result q =
        run("maprect " + city.path() + " Streets -2147483648 -2147483648 2147483647 2147483647");
    EXPECT_EQ(q.out, "5 7\n");
    // A query that hits nothing prints an empty line.
    result none = run("maprect " + city.path() + " Streets 100 100 200 200");
    EXPECT_EQ(none.out, "\n");
}

TEST(InspectMapdb, ErrorsGoToStandardError) {
    norv_test::temp_file bare(sample_db(), ".db");
    result r = run("--mapdb maprect " + bare.path() + " Areas 0 0 1 1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "error: There is no shape field\n");
    result m = run("--mapdb mapfields " + bare.path() + " Nowhere");
    EXPECT_EQ(m.status, 1);
    EXPECT_EQ(m.out, "error: no such map table: Nowhere\n");
}

TEST(InspectMapdb, AFileWithoutAnyEntryIsNoMapDatabase) {
    // An empty file, /dev/null's bytes, a city file given with --mapdb and a
    // city file whose block "map" holds no entry were all taken for empty
    // databases.
    norv_test::temp_file empty(bytes{}, ".db");
    norv_test::temp_file zeros(bytes(20, 0), ".db");
    citywriter::city_file_writer w;
    w.blocks.add("map", sample_db());
    norv_test::temp_file city(w.finish());
    citywriter::city_file_writer junk;
    junk.blocks.add("map", bytes{'n', 'o', 't', ' ', 'a', ' ', 'm', 'a', 'p'});
    norv_test::temp_file junk_city(junk.finish());
    for (const std::string& args :
         {"--mapdb maptables " + empty.path(), "--mapdb maptables " + zeros.path(),
          "--mapdb maptables " + city.path(), "--mapdb styles " + city.path(),
          "--mapdb mapfields " + empty.path() + " T", "maptables " + junk_city.path(),
          "styles " + junk_city.path()}) {
        result r = run(args);
        EXPECT_EQ(r.status, 1) << args;
        // rfind starting at position 0 can match only there, which makes it a test for the prefix.
        EXPECT_EQ(r.out.rfind("error: not a map database: ", 0), 0u) << args << "\n" << r.out;
    }
    EXPECT_EQ(run("--mapdb maptables " + empty.path()).out,
              "error: not a map database: " + empty.path() + "\n");
}

TEST(InspectMapdb, OnlyRegularFilesAreRead) {
    // A FIFO made every command wait for a writer.
    norv_test::temp_file any(bytes{}, ".db");
    std::string fifo = any.path() + ".fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct {
        std::string args, out;
    } rows[] = {
        {"--mapdb maptables " + fifo, "error: Can not open file: " + fifo + "\n"},
        {"header " + fifo, "error: not a regular file\n"},
        {"maptables /dev/zero", "error: not a regular file\n"},
        {"styles " + fifo, "error: not a regular file\n"},
    };
    for (const auto& row : rows) {
        result r = run(row.args);
        EXPECT_EQ(r.status, 1) << row.args;
        EXPECT_EQ(r.out, row.out) << row.args;
    }
    ::unlink(fifo.c_str());
}
