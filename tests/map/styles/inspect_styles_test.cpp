// norv-inspect styles and stylesample on writer-made city files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/image/picture.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/graphlib_writer.h"
#include "tools/citywriter/mapdb_container_writer.h"

namespace {

std::pair<int, std::string> inspect(const std::string& args) {
    // The shell splits args at spaces, so paths given here must contain none. Standard error is
    // merged into the output, which lets the tests compare error messages as well.
    std::string cmd = std::string(NORV_INSPECT) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    if (!p) return {-1, out};
    std::array<char, 256> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    // The exit code is valid only if the process ended by itself. A tool killed by a signal gives
    // -1, which no test expects, so a crash can't pass for an ordinary error status of 1.
    int st = pclose(p);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

// With nullopt the city has a map without any _GRAPHLIB entry, unlike one whose library is present
// but empty.
citywriter::bytes city_with(const std::optional<citywriter::bytes>& graphlib) {
    citywriter::container_writer map;
    // The project entry is there in both cases, so the style library is the only difference
    // between the two kinds of city.
    map.add_file("_PROJECT", 0, citywriter::bytes{'<', 'p', '/', '>'});
    if (graphlib) map.add_file("_GRAPHLIB", 0, *graphlib);
    citywriter::city_file_writer w;
    w.blocks.add("map", map.finish());
    return w.finish();
}

TEST(InspectStyles, ListsTheLibrary) {
    norv_test::temp_file f(city_with(citywriter::default_graphlib()));
    auto [status, out] = inspect("styles " + f.path());
    EXPECT_EQ(status, 0) << out;
    // The whole text is compared, so the order of the kinds, the numbers, the names and the tabs
    // between them are all fixed. A change to the default library must be repeated here.
    EXPECT_EQ(out,
              "symbol\t1\tStop\nsymbol\t2\tMarker\nsymbol\t3\tArrow\n"
              "pen\t1\tThin\npen\t2\tStreet\npen\t3\tRailway\npen\t4\tTram\npen\t5\tBuilding outline\n"
              "brush\t1\tBuilding\nbrush\t2\tPark\nbrush\t3\tWater\nbrush\t4\tHollow\n"
              "font\t1\tStreet label\nfont\t2\tDistrict label\nfont\t3\tCaption\n");
    // A city without a style library is not an error: the status is 0 and nothing is printed, not
    // even a message.
    norv_test::temp_file none(city_with(std::nullopt));
    auto [s2, o2] = inspect("styles " + none.path());
    EXPECT_EQ(s2, 0);
    EXPECT_EQ(o2, "");
}

TEST(InspectStyles, SampleIsAPng) {
    norv_test::temp_file f(city_with(citywriter::default_graphlib()));
    // All five runs write to this one path, so each has to replace the picture before it.
    norv_test::temp_file png(".png");
    // The kind may be a word or a number, as the last entry shows. Style 2 exists in each of the
    // four lists.
    for (const char* kind : {"symbol", "pen", "brush", "font", "2"}) {
        auto [status, out] = inspect("stylesample " + f.path() + " " + kind + " 2 --out " + png.path());
        EXPECT_EQ(status, 0) << kind << " " << out;
        std::ifstream in(png.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        imaging::picture p;
        ASSERT_TRUE(imaging::decode(bytes.data(), bytes.size(), p)) << kind;
        EXPECT_EQ(p.width, 320);
        bool inked = false;
        // The mask drops the top byte, so a pixel counts as inked only if its colour is not pure
        // white.
        for (uint32_t px : p.pixels) inked = inked || (px & 0xFFFFFF) != 0xFFFFFF;
        EXPECT_TRUE(inked) << kind;
    }
    // Each row must end with status 1 and exactly this message. An unknown kind such as colour is
    // taken for a number and reported as an invalid one, and a missing --out gives the usage line.
    struct row {
        std::string args;
        std::string out;
    } rows[] = {
        {"stylesample " + f.path() + " pen 99 --out " + png.path(), "error: no pen style 99\n"},
        {"stylesample " + f.path() + " colour 1 --out " + png.path(), "error: invalid number: colour\n"},
        {"stylesample " + f.path() + " pen 1", "error: usage: stylesample FILE KIND ID --out PNG\n"},
    };
    for (const row& r : rows) {
        auto [status, out] = inspect(r.args);
        EXPECT_EQ(status, 1) << r.args;
        EXPECT_EQ(out, r.out) << r.args;
    }
}

}  // namespace
