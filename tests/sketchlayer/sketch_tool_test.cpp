// norv-sketch as later tests use it: read and convert of foreign KML files in
// the OGC namespace, and what GDAL reads of its exports.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

#include "sketch_test_util.h"
#include "sketchlayer/file_safety.h"
#include "sketchlayer/tree_text.h"

using namespace sketch;
using sketch_test::read_file;
using sketch_test::write_file;

namespace {

// Finds the folder of the running test program through /proc. readlink adds no closing zero, so
// one byte of the buffer is kept for it; a failed call gives an empty path.
std::string bin_dir() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    buf[n > 0 ? n : 0] = 0;
    return folder_of(buf);
}

// Without NORV_SOURCE_DIR the path is relative to the current folder, so the tests must then be
// started from the source root.
std::string data(const std::string& name) {
    const char* src = std::getenv("NORV_SOURCE_DIR");
    return std::string(src ? src : ".") + "/tests/sketchlayer/data/" + name;
}

struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Runs a command through the shell and collects its exit status and both output streams by way of
// files in a temporary folder. Each argument is put in single quotes, and a quote inside it
// closes, escapes and reopens them: it's becomes 'it'\''s'.
ToolRun run_command(const std::vector<std::string>& args) {
    PrivateTempFolder tmp;
    std::string cmd;
    for (const auto& a : args) {
        cmd += '\'';
        for (char c : a) cmd += c == '\'' ? std::string("'\\''") : std::string(1, c);
        cmd += "' ";
    }
    cmd += ">" + tmp.path() + "/out 2>" + tmp.path() + "/err";
    ToolRun r;
    int s = std::system(cmd.c_str());
    // A command ended by a signal has no exit status and is reported as -1.
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    r.out = read_file(tmp.path() + "/out");
    r.err = read_file(tmp.path() + "/err");
    return r;
}

ToolRun run_sketch(const std::vector<std::string>& args) {
    std::vector<std::string> all{bin_dir() + "/norv-sketch"};
    all.insert(all.end(), args.begin(), args.end());
    return run_command(all);
}

// Drops the lines of level 0, so that a top folder whose name changes in conversion does not count
// as a difference. Levels, names and coordinates below it are kept.
std::vector<std::string> lines_below_top(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.find("\t0\t") == std::string::npos) out.push_back(line);
    return out;
}

const char* kFiles[] = {"01_document_folders.kml", "02_styles.kml",         "03_stylemap.kml",
                        "04_multigeometry.kml",    "05_inline_styles.kml",  "06_placemarks_at_root.kml",
                        "07_holes_and_extended.kml", "08_cdata_description.kml", "09_case_and_whitespace.kml",
                        "10_open_ring.kml",        "11_atom_and_address.kml", "12_empty_names_and_scales.kml"};

}  // namespace

TEST(SketchTool, ReadPrintsTheTreeInItsStableForm) {
    // Each printed line has four columns parted by tabs: kind, level, name and coordinates.
    // Folders leave the last one empty, and coordinates are longitude first with seven decimals.
    ToolRun r = run_sketch({"read", data("01_document_folders.kml")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "folder\t0\tПрогулка по городу\t\n"
              "folder\t1\tПарки\t\n"
              "point\t2\tЦентральный парк\t37.6173000,55.7558000\n"
              "folder\t2\tВложенная\t\n"
              "point\t3\tФонтан\t37.6100000,55.7500000\n"
              "point\t1\tВне папок\t-122.0822035,37.4222899\n");
    // Placemarks without a folder are put into a new top folder with a default name.
    r = run_sketch({"read", data("06_placemarks_at_root.kml")});
    EXPECT_EQ(r.out, "folder\t0\tНовый каталог\t\npoint\t1\tLonely\t-0.1276000,51.5072000\n");
    r = run_sketch({"read", data("10_open_ring.kml")});
    // Both rings print the same four corners: the point that closes a ring is not listed.
    EXPECT_EQ(r.out,
              "folder\t0\tRings\t\n"
              "polygon\t1\tOpen ring\t0.0000000,0.0000000 1.0000000,0.0000000 1.0000000,1.0000000 0.0000000,1.0000000\n"
              "polygon\t1\tClosed ring\t0.0000000,0.0000000 1.0000000,0.0000000 1.0000000,1.0000000 0.0000000,1.0000000\n");
    r = run_sketch({"read", data("07_holes_and_extended.kml")});
    EXPECT_EQ(r.out, "folder\t0\tDropped parts\t\n"
                     "polygon\t1\tCourtyard\t0.0000000,0.0000000 4.0000000,0.0000000 4.0000000,4.0000000 0.0000000,4.0000000\n");
}

TEST(SketchTool, ErrorsGoToStandardErrorWithStatusOne) {
    PrivateTempFolder tmp;
    write_file(tmp.path() + "/bad.kml", "<kml><Document>");
    write_file(tmp.path() + "/gpx.kml", "<gpx/>");
    // In order: no command, no file name, an unknown command, a file that does not exist, a folder
    // in place of a file, XML cut short, a root element that is not KML, and an output folder that
    // does not exist.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"read"},
        {"frobnicate", "x"},
        {"read", tmp.path() + "/missing.kml"},
        {"read", tmp.path()},
        {"read", tmp.path() + "/bad.kml"},
        {"read", tmp.path() + "/gpx.kml"},
        {"convert", data("02_styles.kml"), tmp.path() + "/no/such/out.kml"},
    };
    for (const auto& c : cases) {
        ToolRun r = run_sketch(c);
        EXPECT_EQ(r.status, 1) << (c.empty() ? "" : c.back());
        // rfind with position 0 looks only at the start of the text, so the message has to begin
        // with this prefix.
        EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(SketchTool, ConvertedFilesReadBackAsTheyWereInBothForms) {
    PrivateTempFolder tmp;
    for (std::size_t k = 0; k < std::size(kFiles); ++k) {
        const char* f = kFiles[k];
        ToolRun in = run_sketch({"read", data(f)});
        ASSERT_EQ(in.status, 0) << f << in.err;
        // Every third file also goes to a KMZ named in capitals.
        for (const char* ext : {".kml", k % 3 == 0 ? ".KMZ" : ".kmz"}) {
            std::string out = tmp.path() + "/out" + ext;
            ToolRun c = run_sketch({"convert", data(f), out});
            ASSERT_EQ(c.status, 0) << f << c.err;
            ToolRun back = run_sketch({"read", out});
            ASSERT_EQ(back.status, 0) << f << back.err;
            EXPECT_EQ(lines_below_top(back.out), lines_below_top(in.out)) << f << ext;
        }
    }
}

TEST(SketchTool, GdalReadsTheExportsWithTheSameNamesAndCoordinates) {
    if (std::system("command -v ogrinfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    PrivateTempFolder tmp;
    for (const char* f : kFiles) {
        std::string out = tmp.path() + "/" + f;
        ASSERT_EQ(run_sketch({"convert", data(f), out}).status, 0);
        // What norv-sketch lists: name and first point of every drawn object.
        std::multimap<std::string, std::string> ours, theirs;
        std::istringstream listed(run_sketch({"read", out}).out);
        std::string line;
        while (std::getline(listed, line)) {
            std::vector<std::string> cols;
            std::stringstream ls(line);
            std::string col;
            while (std::getline(ls, col, '\t')) cols.push_back(col);
            // A folder line ends in a tab, and getline gives no column for the emptiness behind
            // it, so it has only three. Objects without a name are left out here and on the GDAL
            // side.
            if (cols.size() == 4 && cols[0] != "folder" && cols[0] != "group" && !cols[2].empty())
                ours.emplace(cols[2], cols[3].substr(0, cols[3].find(' ')));
        }
        ToolRun g = run_command({"ogrinfo", "-ro", "-al", out});
        ASSERT_EQ(g.status, 0) << g.err;
        std::istringstream gin(g.out);
        std::string name;
        while (std::getline(gin, line)) {
            // Cleared at each feature, so that one without a name does not inherit the name of the
            // feature before it.
            if (line.rfind("OGRFeature(", 0) == 0) name.clear();
            // 18 is the length of the prefix, so the rest of the line is the name.
            if (line.rfind("  Name (String) = ", 0) == 0) name = line.substr(18);
            for (const char* kind : {"  POINT", "  LINESTRING", "  POLYGON"}) {
                if (line.rfind(kind, 0) != 0 || name.empty()) continue;
                std::string nums = line.substr(line.find('(') );
                // Turns brackets and commas into blanks, so "(1 2,3 4)" reads as plain numbers and
                // the first two are the first point.
                std::replace_if(nums.begin(), nums.end(), [](char c) { return c == '(' || c == ')' || c == ','; }, ' ');
                std::istringstream ns(nums);
                double x = 0, y = 0;
                ns >> x >> y;
                // Both sides go through the same coordinate format as text, so rounding in
                // ogrinfo's notation matters only if it reaches the printed decimals.
                theirs.emplace(collapse_space(name), format_coordinate(x) + "," + format_coordinate(y));
            }
        }
        EXPECT_EQ(theirs, ours) << f;
    }
}
