// norv-inspect view: a script of input and calls played on a view over a
// city file, the saved window and the printed extent, and the errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <fstream>
#include <string>

#include "tests/support/damaged_map_city.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/city_generator.h"

namespace {

using norv_test::run_tool;
using norv_test::temp_file;

struct city_file {
    city_file() {
        citywriter::city_params p;
        p.seed = 3;
        p.size = 300;
        file = std::make_unique<temp_file>(citywriter::generate_city(p).finish());
    }
    std::unique_ptr<temp_file> file;
};

const city_file& the_city() {
    static city_file c;
    return c;
}

std::unique_ptr<temp_file> script(const std::string& text) {
    auto f = std::make_unique<temp_file>(".txt");
    f->write(citywriter::bytes(text.begin(), text.end()));
    return f;
}

struct extent_line {
    long min_x, min_y, max_x, max_y, scale;
};

// The line "extent=MINX,MINY,MAXX,MAXY scale=S\n", exactly.
bool parse(const std::string& out, extent_line* e) {
    extent_line v{};
    if (std::sscanf(out.c_str(), "extent=%ld,%ld,%ld,%ld scale=%ld", &v.min_x, &v.min_y, &v.max_x,
                    &v.max_y, &v.scale) != 5 ||
        v.scale < 0)
        return false;
    std::string again = "extent=" + std::to_string(v.min_x) + "," + std::to_string(v.min_y) + "," +
                        std::to_string(v.max_x) + "," + std::to_string(v.max_y) +
                        " scale=" + std::to_string(v.scale) + "\n";
    if (again != out) return false;
    *e = v;
    return true;
}

// The width and height in a PNG file's header.
bool png_size(const std::string& path, uint32_t* w, uint32_t* h) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24];
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
    if (head[0] != 0x89 || head[1] != 'P' || head[2] != 'N' || head[3] != 'G') return false;
    *w = uint32_t(head[16]) << 24 | head[17] << 16 | head[18] << 8 | head[19];
    *h = uint32_t(head[20]) << 24 | head[21] << 16 | head[22] << 8 | head[23];
    return true;
}

// Standard output alone, and the first line of standard error (a sanitizer
// build may add its report after it).
struct view_result {
    int status;
    std::string out;
    std::string error;
};

view_result run_view(const std::string& args) {
    temp_file err(".err");
    norv_test::tool_result r = run_tool(NORV_INSPECT, args, false, err.path());
    std::ifstream in(err.path());
    std::string first;
    std::getline(in, first);
    return {r.status, r.out, first};
}

std::string view_args(const std::string& script_path, const std::string& out,
                      const std::string& size = "320x200") {
    return "view " + the_city().file->path() + " --size " + size + " --script " + script_path +
           " --out " + out;
}

TEST(InspectView, PlaysEveryKindOfLineAndPrintsTheExtent) {
    temp_file png(".png");
    auto empty = script("");
    view_result start = run_view(view_args(empty->path(), png.path()));
    ASSERT_EQ(start.status, 0) << start.error;
    extent_line whole;
    ASSERT_TRUE(parse(start.out, &whole)) << start.out;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(png_size(png.path(), &w, &h));
    EXPECT_EQ(w, 320u);
    EXPECT_EQ(h, 200u);

    auto all = script(
        "# every command once\n"
        "wheel 160 100 240\n"
        "\n"
        "key 39\n"
        "drag 200 100 150 120\n"
        "drag 150 120 170 110 right\n"
        "click 100 100\n"
        "back\n"
        "forward\n"
        "pan 100 -50\n"
        "show " +
        std::to_string((whole.min_x + whole.max_x) / 2) + " " +
        std::to_string((whole.min_y + whole.max_y) / 2) +
        "\n"
        "resize 400 260\n");
    view_result r = run_view(view_args(all->path(), png.path()));
    ASSERT_EQ(r.status, 0) << r.error;
    extent_line e;
    ASSERT_TRUE(parse(r.out, &e)) << r.out;
    EXPECT_LT(e.scale, whole.scale);  // forward turns zoom in: the project reverses the wheel
    EXPECT_LT(e.max_x - e.min_x, whole.max_x - whole.min_x);
    ASSERT_TRUE(png_size(png.path(), &w, &h));
    EXPECT_EQ(w, 400u);
    EXPECT_EQ(h, 260u);
}

TEST(InspectView, AnArrowKeyMovesTheExtentByThirtyPixels) {
    temp_file png(".png");
    auto zoom = script("key 107\nkey 107\n");
    auto move = script("key 107\nkey 107\nkey 40\n");
    view_result a = run_view(view_args(zoom->path(), png.path()));
    view_result b = run_view(view_args(move->path(), png.path()));
    extent_line ea, eb;
    ASSERT_TRUE(parse(a.out, &ea)) << a.out;
    ASSERT_TRUE(parse(b.out, &eb)) << b.out;
    double upp = double(ea.max_x - ea.min_x) / 320;
    EXPECT_NEAR(ea.min_y - eb.min_y, 30 * upp, 1.5 * upp);
    EXPECT_EQ(eb.min_x, ea.min_x);
    EXPECT_EQ(eb.scale, ea.scale);
}

TEST(InspectView, ErrorsNameTheirScriptLine) {
    temp_file png(".png");
    struct row {
        std::string text;
        std::string error;
    } rows[] = {
        {"wheel 1 2 3\nkey 40\njump 4\n", "error: script line 3: unknown command \"jump\"\n"},
        {"wheel a 2 3\n", "error: script line 1: invalid number: a\n"},
        {"\n# note\nkey\n", "error: script line 3: expected \"key VK\"\n"},
        {"drag 1 2 3 4 left\n", "error: script line 1: expected \"right\"\n"},
        {"key 300\n", "error: script line 1: invalid number: 300\n"},
        {"resize 0 10\n", "error: script line 1: invalid number: 0\n"},
        {"click 1 99999\n", "error: script line 1: invalid number: 99999\n"},
    };
    for (const row& r : rows) {
        auto s = script(r.text);
        view_result got = run_view(view_args(s->path(), png.path()));
        EXPECT_EQ(got.status, 1) << r.text;
        EXPECT_EQ(got.error + "\n", r.error) << r.text;
        EXPECT_EQ(got.out, "") << r.text;
    }
    auto ok = script("");
    for (const std::string& args :
         {view_args(ok->path(), png.path(), "0x10"), view_args(ok->path(), png.path(), "5000x10"),
          view_args(ok->path(), "out.bmp"), view_args("/nonexistent/script", png.path()),
          view_args("/dev/null", png.path()),
          std::string("view ") + the_city().file->path() + " --size 10x10 --out " + png.path()}) {
        view_result got = run_view(args);
        EXPECT_EQ(got.status, 1) << args;
        EXPECT_EQ(got.error.rfind("error: ", 0), 0u) << args << "\n" << got.error;
    }
}

// A drawing error of the map ends the command as every other error does:
// status 1 and "error: <text>", no extent printed as if all went well.
TEST(InspectView, ADrawingErrorFailsTheCommand) {
    citywriter::bytes bytes = norv_test::city_with_a_damaged_map();
    ASSERT_FALSE(bytes.empty());
    temp_file city(bytes);
    auto lines = script("wheel 50 50 120\n");
    temp_file png(".png");
    view_result r = run_view("view " + city.path() + " --size 100x100 --script " + lines->path() +
                             " --out " + png.path());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.error.rfind("error: ", 0), 0u) << r.error;
    EXPECT_EQ(r.out, "");
}

}  // namespace

// A view of one pixel keeps the scale of its resolution: its width rounds
// to 0 mm, and a scale made of that size would be the largest number.
TEST(InspectView, AOnePixelViewHasTheScaleOfItsResolution) {
    temp_file png(".png");
    auto zoom = script("key 107\nkey 107\n");
    view_result one = run_view(view_args(zoom->path(), png.path(), "1x1"));
    view_result wide = run_view(view_args(zoom->path(), png.path(), "320x200"));
    ASSERT_EQ(one.status, 0) << one.error;
    extent_line e1, e2;
    ASSERT_TRUE(parse(one.out, &e1)) << one.out;
    ASSERT_TRUE(parse(wide.out, &e2)) << wide.out;
    EXPECT_LT(e1.scale, 2147483647L);
    // The same units per pixel give the same scale at 96 dpi, give or take
    // the rounding of the wider view's size to whole millimetres.
    double upp1 = double(e1.max_x - e1.min_x) / 1, upp2 = double(e2.max_x - e2.min_x) / 320;
    EXPECT_NEAR(double(e1.scale) / upp1, double(e2.scale) / upp2, 0.05 * double(e2.scale) / upp2);
}

// Each scripted event reaches the view after the one before it has been
// handled: a drag from the window's edge (the edge pan, a modal loop) that
// ends outside the window gets its release under the capture and ends, and
// a pan that ends one pixel past the bottom pans like one that ends on it.
TEST(InspectView, DragsEndingOutsideTheWindowEnd) {
    temp_file png(".png");
    auto run = [&](const std::string& text) {
        auto s = script(text);
        temp_file err(".err");
        // A hang shows as the timeout's status 124.
        norv_test::tool_result r =
            run_tool(std::string("timeout 120 ") + NORV_INSPECT,
                     view_args(s->path(), png.path(), "800x600"), false, err.path());
        extent_line e{};
        EXPECT_EQ(r.status, 0) << text;
        EXPECT_TRUE(parse(r.out, &e)) << r.out;
        return e;
    };
    const std::string zoom = "key 107\nkey 107\n";  // room to pan
    extent_line start = run(zoom);
    run(zoom + "drag 0 300 820 300\n");
    run(zoom + "drag 3 3 -50 -50\n");
    extent_line to_edge = run(zoom + "drag 400 300 400 599\n");
    extent_line past = run(zoom + "drag 400 300 400 600\n");
    double upp = double(start.max_x - start.min_x) / 800;
    EXPECT_GT(std::abs(double(start.min_y - to_edge.min_y)), 250 * upp);  // it panned
    EXPECT_NEAR(double(past.min_y), double(to_edge.min_y), 2 * upp);
}
