// Logo balloons, run-time points and the render and hit commands, over
// generated city maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "map/project/bullon_layer.h"
#include "map/project/dynamic_layer.h"
#include "map/project/map_project_impl.h"
#include "map/screen/screen.h"
#include "platform/image/picture.h"
#include "platform/shell/message_box.h"
#include "tests/support/damaged_map_city.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/graphlib_writer.h"
#include "tools/citywriter/map_tables_writer.h"
#include "tools/citywriter/mapdb_table_writer.h"

using namespace citywriter;

namespace {

// Checks logo balloons and run-time points in process, then the render and hit commands through
// norv-inspect. The in-process tests use map_fixture, which writes a generated city's map to a
// temporary file, opens it as a project and supplies screens over a 400 x 300 memory bitmap. The
// command tests write a whole city file, run the program through inspect() and judge its status,
// its text and the colours of its pictures. The error reporter and the message box hook are shared
// by the whole process, so tests that replace them install others before they end.
struct map_fixture {
    explicit map_fixture(bool drop_logo_file = false) {
        city_params params;
        params.size = 400;
        model = city_model_of(params);
        // The grid has to be arranged before city_map_of reads the model, so that the map holds
        // the final coordinates.
        arrange_city_grid(model);
        city_map map = city_map_of(model);
        if (drop_logo_file) map.logos.clear();  // the table stays, its pictures go
        file = std::make_unique<norv_test::temp_file>(map.database(), ".vldb");
        // Fatal gtest assertions cannot be used in a constructor, so a failed open is recorded
        // here and the test runs on.
        EXPECT_EQ(project.OpenFile(file->wpath(), 0), 0) << project.LoadError();
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(nullptr, 400, 300);
        old = SelectObject(dc, bitmap);
    }
    ~map_fixture() {
        // The first bitmap goes back into the context before ours is deleted, since a GDI bitmap
        // must not be deleted while it is selected.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    std::unique_ptr<TScreen> screen(GeoRect visible) {
        RECT page{0, 0, 400, 300};
        // 96 / 25.4 is the resolution in pixels per millimetre, about 3.78. The screen keeps using
        // the fixture's project and context, so it must be destroyed before the fixture; tests get
        // this by declaring it later.
        auto s = std::make_unique<TScreen>(&project, 96 / 25.4, page, project.GetStartScale());
        s->SetDrawingDC(dc);
        s->SetVisibleRect(visible);
        s->PrepareClipping();
        return s;
    }
    city_model model;
    // Declared before project, so it is destroyed after it: the file outlives the project that
    // opened it.
    std::unique_ptr<norv_test::temp_file> file;
    VLMapProjectImpl project;
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

TEST(LogoLayer, BalloonIsDrawnAndHitWhereItIs) {
    map_fixture f;
    IVLMapLayer* logos = f.project.FindLayerByTable("logo", true);
    ASSERT_NE(logos, nullptr);
    EXPECT_TRUE(logos->DrawsAfterTitles());
    // Find a logo object through the table: the logo table's first record.
    VLTable* t = f.project.Database()->find_table("logo", true);
    ASSERT_NE(t, nullptr);
    t->open();
    // The query covers the whole extent, so next_in_rect can return the first logo wherever it
    // lies.
    t->set_rect_query(f.project.GetExtent(), -1);
    uint32_t oid = 0;
    GeoObject* o = t->next_in_rect(&oid, -1);
    ASSERT_NE(o, nullptr);
    GeoPoint anchor = o->Part(0)->Points()[0];
    // A copy, so that the balloon can be computed after Draw without relying on the object the
    // table handed out.
    GeoObject logo(*o);
    auto s = f.screen(GeoRect(anchor.x - 150, anchor.y - 150, anchor.x + 150, anchor.y + 150));
    f.project.Draw(s.get(), 0, kDrawScreen, nullptr);
    EXPECT_TRUE(f.project.DrawingErrors().empty());
    POINT d[2];
    // Computes the balloon's two device points from the same geometry the layer draws. The second
    // is the balloon's centre, about 70 pixels from the first; the tolerance of 2 leaves room for
    // rounding to whole pixels.
    VLBullonLayerImpl::BalloonPoints(s.get(), logo.Part(0)->Points(), logo.Part(0)->Count(), d);
    double len = std::hypot(double(d[1].x - d[0].x), double(d[1].y - d[0].y));
    EXPECT_NEAR(len, 70, 2);
    GeoPoint centre;
    // HitTest takes map coordinates, so the centre is converted back from pixels. Hitting there,
    // and not at the anchor, shows that the balloon itself responds.
    s->DeviceToMap(&d[1], &centre, 1);
    HitResult hits[8];
    int n = f.project.HitTest(s.get(), centre, 1, hits, 8, false, false);
    ASSERT_GE(n, 1);
    EXPECT_EQ(hits[0].layer_id, kLayerLogos);  // the topmost layer comes first
    EXPECT_EQ(uint32_t(hits[0].oid), oid);
    // Parts in a hit count from 1, while the object's own first part is Part(0).
    EXPECT_EQ(hits[0].part, 1);
    // Printing and picture export draw no logos: nothing reported, nothing failed.
    f.project.Draw(s.get(), 0, kDrawPrinter, nullptr);
    f.project.Draw(s.get(), 0, kDrawDevice, nullptr);
    EXPECT_TRUE(f.project.DrawingErrors().empty());
}

TEST(LogoLayer, MissingPicturesAreReportedOnce) {
    map_fixture f(true);
    int reports = 0;
    // The reporter is static and this one holds a reference to the local counter, so it has to be
    // replaced before the counter goes out of scope.
    VLMapProjectImpl::SetErrorReporter(
        [&](const std::u16string&, const std::u16string&) { ++reports; });
    GeoRect e = f.project.GetExtent();
    int32_t x = (e.minX + e.maxX) / 2, y = (e.minY + e.maxY) / 2;
    auto s = f.screen(GeoRect(x - 150, y - 150, x + 150, y + 150));  // logos show at this scale
    f.project.Draw(s.get(), 0, kDrawScreen, nullptr);
    // The second draw meets the same missing pictures; the count must stay at 1 and the error list
    // at one entry.
    f.project.Draw(s.get(), 0, kDrawScreen, nullptr);
    EXPECT_EQ(reports, 1);
    ASSERT_EQ(f.project.DrawingErrors().size(), 1u);
    EXPECT_EQ(f.project.DrawingErrors()[0], u"Can not find Logotip data");
    VLMapProjectImpl::SetErrorReporter([](const std::u16string&, const std::u16string&) {});
}

// Without a reporter of its own the program tells the user of a drawing
// error in a message box, once for the map, not at every redraw.
TEST(LogoLayer, TheFirstDrawingErrorGoesToAMessageBoxOnce) {
    map_fixture f(true);
    std::vector<std::string> boxes;
    VLMapProjectImpl::SetErrorReporter(nullptr);  // the program's own
    auto previous = platform::set_message_box_hook(
        [&](const std::string& caption, const std::string& text, unsigned) {
            boxes.push_back(caption + ": " + text);
        });
    GeoRect e = f.project.GetExtent();
    int32_t x = (e.minX + e.maxX) / 2, y = (e.minY + e.maxY) / 2;
    auto s = f.screen(GeoRect(x - 150, y - 150, x + 150, y + 150));
    f.project.Draw(s.get(), 0, kDrawScreen, nullptr);
    f.project.Draw(s.get(), 0, kDrawScreen, nullptr);
    // Hook and reporter are put back before ASSERT_EQ, which leaves the test when it fails.
    // Otherwise the hook would still refer to the destroyed boxes vector.
    platform::set_message_box_hook(previous);
    VLMapProjectImpl::SetErrorReporter([](const std::u16string&, const std::u16string&) {});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Can not find Logotip data"), std::string::npos) << boxes[0];
}

TEST(DynamicLayer, ZOrderDecidesDrawingAndHits) {
    map_fixture f;
    VLDynamicFeatureLayerImpl* d = f.project.CreateDynamicLayer();
    std::vector<int> drawn;
    // Stands in for real pictures: the callback notes the image index, so drawn shows which points
    // were painted and in what order.
    ImageList images{16, 16, [&](HDC, int index, int, int) { drawn.push_back(index); }};
    d->SetImageList(&images);
    GeoRect e = f.project.GetExtent();
    int32_t x = (e.minX + e.maxX) / 2, y = (e.minY + e.maxY) / 2;
    // The arguments after the position are the normal image, the highlighted image and the
    // z-order. All three points share one place, so the z-order and, for equal values, the order
    // of adding decide.
    d->AddPoint(101, x, y, 1, 11, 5);
    d->AddPoint(102, x, y, 2, 12, 1);
    d->AddPoint(103, x, y, 3, 13, 5);
    auto s = f.screen(GeoRect(x - 100, y - 100, x + 100, y + 100));
    d->Draw(s.get(), 0, kDrawScreen, nullptr);
    // Point 102 has z-order 1 and is painted first; 101 and 103 both have 5 and follow in the
    // order they were added. Hits run from the top down, so 103 leads until 102 is raised to 9.
    EXPECT_EQ(drawn, (std::vector<int>{2, 1, 3}));
    HitResult hits[4];
    ASSERT_EQ(d->HitTest(s.get(), {x, y}, 1, hits, 4, 0, false, false), 3);
    EXPECT_EQ(hits[0].oid, 103);
    d->SetZOrder(102, 9);
    d->HitTest(s.get(), {x, y}, 1, hits, 4, 0, false, false);
    EXPECT_EQ(hits[0].oid, 102);
    drawn.clear();
    d->DrawHighlighted(d->GetObject(101, false), s.get(), 1, false);
    EXPECT_EQ(drawn, (std::vector<int>{11}));
    f.project.GetSelectionSet()->GetOrCreateSelection("pins")->AddObject(d->GetId(), 101);
    EXPECT_TRUE(f.project.GetSelectionSet()->FindObject(d->GetId(), 101, nullptr));
    // Clearing the layer must also drop its points from the selections, or a selection would name
    // an object that no longer exists.
    d->Clear();
    EXPECT_FALSE(f.project.GetSelectionSet()->FindObject(d->GetId(), 101, nullptr));
}

// ---- the commands ------------------------------------------------------------

struct command_result {
    int status = -1;
    std::string out;
};

command_result inspect(const std::string& args) {
    norv_test::temp_file out(".txt");
    // Standard output is redirected first and standard error then joined to it; in the other order
    // errors would miss the file. The arguments are not quoted, so the shell splits them at
    // spaces.
    std::string cmd = std::string(NORV_INSPECT) + " " + args + " >" + out.path() + " 2>&1";
    int st = std::system(cmd.c_str());
    command_result r;
    // A program ended by a signal gives -1, which no test takes for the ordinary failure status 1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream in(out.path());
    std::stringstream text;
    text << in.rdbuf();
    r.out = text.str();
    return r;
}

// What a rendered picture shows: the share of its pixels in each colour.
struct rendered {
    imaging::picture pic;
    double share(uint32_t rgb) const {
        std::size_t n = 0;
        // The mask drops the top byte, so just red, green and blue are compared. An empty picture
        // gives 0 instead of a division by zero.
        for (uint32_t p : pic.pixels) n += (p & 0xFFFFFF) == rgb;
        return pic.pixels.empty() ? 0 : double(n) / pic.pixels.size();
    }
    // A map: mostly not the background, with buildings and streets in it.
    bool shows_the_city() const {
        return !pic.empty() && share(0xFFFFFF) < 0.85 && share(kBuildingFill) > 0.04 &&
               share(kStreetGrey) > 0.03;
    }
    // Red is in the high byte here, the reverse of a COLORREF, where RGB(230, 210, 180) is
    // 0xB4D2E6.
    static constexpr uint32_t kBuildingFill = 0xE6D2B4;  // RGB(230, 210, 180)
    static constexpr uint32_t kBuildingWall = 0xA08C6E;  // 70 darker in each channel
    static constexpr uint32_t kStreetGrey = 0xA0A0A0;
};

rendered read_png(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    rendered r;
    // A picture that fails to decode is left empty, so shows_the_city() is false for it.
    if (!imaging::decode(bytes.data(), bytes.size(), r.pic)) r.pic = {};
    return r;
}

TEST(RenderCommand, DrawsTheCityAndReportsFrameTimes) {
    city_params params;
    params.size = 300;
    norv_test::temp_file city(generate_city(params).finish());
    // 800 x 600 map units on 320 x 240 pixels: 2.5 units to a pixel in both directions.
    const std::string extent = " --extent 0,-100,800,500 --size 320x240";
    struct row {
        const char* flags;
        bool walls;
    } rows[] = {{"", false},         {" --aa", false},        {" --3d", true},
                {" --aa --3d", true}, {" --no-labels", false}, {" --aa --no-labels", false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.flags);
        // A new file for each row, so a picture left by an earlier run cannot pass for this one.
        norv_test::temp_file png(".png");
        command_result got =
            inspect("render " + city.path() + extent + r.flags + " --repeat 2 --out " + png.path());
        EXPECT_EQ(got.status, 0) << got.out;
        EXPECT_NE(got.out.find("frame_ms="), std::string::npos) << got.out;
        rendered pic = read_png(png.path());
        EXPECT_TRUE(pic.shows_the_city())
            << pic.share(0xFFFFFF) << " " << pic.share(rendered::kBuildingFill) << " "
            << pic.share(rendered::kStreetGrey) << " " << pic.share(rendered::kBuildingWall);
        if (r.walls) {
            EXPECT_GT(pic.share(rendered::kBuildingWall), 0.03);  // raised: walls are seen
        } else {
            // Exactly zero: flat drawing must not produce the wall colour, even where
            // anti-aliasing blends neighbouring colours.
            EXPECT_EQ(pic.share(rendered::kBuildingWall), 0.0);
        }
    }
    // The check itself fails on a map with nothing in it.
    norv_test::temp_file png(".png");
    command_result got =
        inspect("render " + city.path() +
                " --extent 900000,900000,903200,902400 --size 320x240 --out " + png.path());
    // An extent far from the city is no error: the command succeeds and writes a picture without
    // buildings or streets.
    EXPECT_EQ(got.status, 0) << got.out;
    EXPECT_FALSE(read_png(png.path()).shows_the_city());
}

TEST(RenderCommand, PrintsAPdfPage) {
    city_params params;
    params.size = 100;
    norv_test::temp_file city(generate_city(params).finish());
    norv_test::temp_file pdf(".pdf");
    // The options are those of a PNG render; the .pdf ending of the output name is what asks for a
    // page.
    command_result r = inspect("render " + city.path() +
                               " --extent -200,-600,2000,2000 --size 620x877 --out " + pdf.path());
    EXPECT_EQ(r.status, 0) << r.out;
    std::ifstream in(pdf.path(), std::ios::binary);
    // Five zeroed bytes for four read: the last one ends the string, even if the file is shorter.
    char sig[5] = {};
    in.read(sig, 4);
    EXPECT_EQ(std::string(sig), "%PDF");
}

TEST(RenderCommand, HitReportsTheBuildingUnderThePoint) {
    city_params params;
    params.size = 300;
    // Rebuilds the model that generate_city makes from the same parameters. The test needs both to
    // agree, because it takes coordinates and object ids from here and looks them up in the
    // generated file.
    city_model model = city_model_of(params);
    arrange_city_grid(model);  // as the generator lays it out
    const city_model::address_row* a = nullptr;
    for (const auto& row : model.addresses)
        if (row.map_oid && row.priority == 0) {
            a = &row;
            break;
        }
    ASSERT_NE(a, nullptr);
    norv_test::temp_file city(generate_city(params).finish());
    // The building lies from y + 14 to y + 70 above its address; a square
    // view of 200 x 200 units on 200 x 200 pixels puts (x, y + 40) at
    // (100, 60).
    std::string extent = std::to_string(a->x - 100) + "," + std::to_string(a->y - 60) + "," +
                         std::to_string(a->x + 100) + "," + std::to_string(a->y + 140);
    // Pixel row 100 lies 140 - 100 = 40 units above the address, inside the building's 14 to 70.
    // The expected text is layer, object id and part.
    command_result r =
        inspect("hit " + city.path() + " --extent " + extent + " --size 200x200 --at 100,100");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(std::to_string(kLayerBuildings) + " " + std::to_string(a->map_oid) + " 1"),
              std::string::npos)
        << r.out;
}

// With --3d a point over a raised roof, above the building's footprint on
// the screen, hits the building; drawn flat it does not.
TEST(RenderCommand, HitFindsRaisedBuildingsWithThreeD) {
    city_params params;
    params.size = 300;
    city_model model = city_model_of(params);
    arrange_city_grid(model);
    const city_model::address_row* a = nullptr;
    for (const auto& b : model.buildings) {
        if (b.elev_min < 3) continue;  // 18 units high at least: the roof rises 16
        for (const auto& row : model.addresses)
            if (row.map_oid == b.map_oid) {
                a = &row;
                break;
            }
        // The inner break leaves just the address loop; this one ends the search once a building
        // with an address is found.
        if (a) break;
    }
    ASSERT_NE(a, nullptr);
    norv_test::temp_file city(generate_city(params).finish());
    // The footprint spans y + 14 ... y + 70; (x, y + 74) lies 4 units above
    // it, at the device point (100, 66) of this view.
    std::string extent = std::to_string(a->x - 100) + "," + std::to_string(a->y - 60) + "," +
                         std::to_string(a->x + 100) + "," + std::to_string(a->y + 140);
    // The trailing space ends the object id, so 12 does not match 123. The flat run must not show
    // the building with any part number; the raised run must show part 1.
    std::string triple = std::to_string(kLayerBuildings) + " " + std::to_string(a->map_oid) + " ";
    std::string args = "hit " + city.path() + " --extent " + extent + " --size 200x200 --at 100,66";
    command_result flat = inspect(args);
    EXPECT_EQ(flat.status, 0) << flat.out;
    EXPECT_EQ(flat.out.find(triple), std::string::npos) << flat.out;
    // The same point again with --3d. The roof rises at least 16 units, so its upper edge reaches
    // y + 86 or more and covers y + 74.
    command_result raised = inspect(args + " --3d");
    EXPECT_EQ(raised.status, 0) << raised.out;
    EXPECT_NE(raised.out.find(triple + "1"), std::string::npos) << raised.out;
}

// A city whose map draws a table with a damaged shape block.
bytes city_with_a_damaged_map() {
    // The namespace is needed: without it this function would call itself.
    bytes city = norv_test::city_with_a_damaged_map();
    EXPECT_FALSE(city.empty());
    return city;
}

// A drawing error of the map fails the command: status 1, "error: <text>",
// no picture claimed.
TEST(RenderCommand, DrawingErrorsFailTheCommand) {
    norv_test::temp_file city(city_with_a_damaged_map());
    norv_test::temp_file png(".png");
    const std::string view = " --extent -500,-500,500,500 --size 100x100";
    // Plain drawing, anti-aliased drawing and hit testing must all pass the error on. The hit
    // point is map (50, 50): -500 + 55 * 10 across and 500 - 45 * 10 up.
    for (const std::string& args : {"render " + city.path() + view + " --out " + png.path(),
                                    "render " + city.path() + view + " --aa --out " + png.path(),
                                    "hit " + city.path() + view + " --at 55,45"}) {
        command_result got = inspect(args);
        EXPECT_EQ(got.status, 1) << args << "\n" << got.out;
        // Searching backwards from position 0 can match just at the start, so this checks that the
        // output begins with "error: ".
        EXPECT_EQ(got.out.rfind("error: ", 0), 0u) << args << "\n" << got.out;
        EXPECT_EQ(got.out.find("wrote"), std::string::npos) << got.out;
        EXPECT_EQ(got.out.find("Drwaing error"), std::string::npos) << got.out;
    }
}

// Hit tests at the edges of the coordinate range: the test rectangles are
// cut at the limits, never wrapped (the sanitizer build checks the sums).
TEST(RenderCommand, HitAtTheCoordinateLimits) {
    city_params params;
    params.size = 50;
    norv_test::temp_file city(generate_city(params).finish());
    // The first two views are 7 units wide, at the top and bottom of the 32-bit range. The third
    // spans all of it, and its width of 4294967295 does not fit a signed 32-bit integer.
    for (const char* extent : {"2147483640,2147483640,2147483647,2147483647",
                               "-2147483648,-2147483648,-2147483641,-2147483641",
                               "-2147483648,-2147483648,2147483647,2147483647"})
        for (const char* flags : {"", " --3d"}) {
            command_result got = inspect("hit " + city.path() + " --extent " + extent +
                                         " --size 10x10 --at 5,5" + flags);
            EXPECT_EQ(got.status, 0) << extent << flags << "\n" << got.out;
        }
}

TEST(RenderCommand, UsageErrors) {
    struct row {
        const char* args;
    };
    // In order: complete arguments for a file that does not exist, no extent, an extent of three
    // numbers, and an extent whose second corner lies below and left of the first.
    const row rows[] = {
        {"render /nonexistent.vldat --extent 0,0,1,1 --size 10x10 --out /tmp/x.png"},
        {"render /nonexistent.vldat --size 10x10 --out /tmp/x.png"},
        {"hit /nonexistent.vldat --extent 0,0,1 --size 10x10 --at 1,1"},
        {"hit /nonexistent.vldat --extent 5,5,1,1 --size 10x10 --at 1,1"},
    };
    for (const row& r : rows) {
        command_result got = inspect(r.args);
        EXPECT_EQ(got.status, 1) << r.args;
        EXPECT_EQ(got.out.rfind("error: ", 0), 0u) << got.out;
    }
}

}  // namespace
