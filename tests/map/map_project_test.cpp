// The map project over map databases written by citywriter: loading and the
// layer registry, scale ranges, selections, drawing into a memory DC, hit
// tests (flat and raised), the table view, and the faults the loader mends.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <tuple>

#include "map/buildings/building_renderer.h"
#include "map/labels/label_point.h"
#include "map/project/base_layer.h"
#include "map/project/dynamic_layer.h"
#include "map/project/map_project_impl.h"
#include "map/screen/screen.h"
#include "map/style/supersampling_buffer.h"
#include "platform/gdi/recorder.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/graphlib_writer.h"
#include "tools/citywriter/map_tables_writer.h"

using namespace citywriter;

namespace {

// A map database of one building table and a project of the given layers.
bytes small_database(const std::string& project_text, bool with_graphlib = true) {
    map_database_writer w;
    shape b1;
    b1.layer = 30;
    shape_part r;
    r.kind = 2;
    r.points = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    r.height = 40;
    b1.parts.push_back(r);
    shape b2 = b1;
    for (auto& p : b2.parts[0].points) p.x += 1000;
    map_table t;
    t.name = "building";
    t.fields.push_back(map_field::oid_field({7, 9}));
    t.fields.push_back(map_field::shape_field("SHAPE", {b1, b2}));
    t.fields.push_back(map_field::text_field("name", {"A-1", "b-2"}, "CharString"));
    t.fields.push_back(map_field::integer_field("level", {-7, 3000}));
    w.add_table(t);
    w.add_file("_PROJECT", bytes(project_text.begin(), project_text.end()));
    if (with_graphlib) w.add_file("_GRAPHLIB", default_graphlib());
    return w.finish();
}

const char* kTwoLayers =
    "<p name=\"t\" MinX=\"-1000\" MinY=\"-1000\" MaxX=\"3000\" MaxY=\"3000\">"
    "<layer ID=\"30\" table=\"building\" SgnArea=\"1\" Label=\"true\" titlefld=\"name\" "
    "SgnTitle=\"1\"/>"
    "<LAYER ID=\"4\" id=\"99\"/>"
    "</p>";

struct opened {
    std::unique_ptr<norv_test::temp_file> file;
    std::unique_ptr<VLMapProjectImpl> project;
};

opened open_project(const std::string& text) {
    opened o;
    o.file = std::make_unique<norv_test::temp_file>(small_database(text), ".vldb");
    o.project = std::make_unique<VLMapProjectImpl>();
    EXPECT_EQ(o.project->OpenFile(o.file->wpath(), 0), 0) << o.project->LoadError();
    return o;
}

// A desktop of 200 x 200 pixels at 96 dpi and a memory DC over a bitmap of
// that size, both put back when the test ends.
struct desktop_canvas {
    desktop_canvas() {
        ScreenDevice d;
        d.width_px = 200, d.height_px = 200;
        d.width_mm = 200 * 25.4 / 96, d.height_mm = d.width_mm;
        SetDesktopDevice(d);
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(nullptr, 200, 200);
        old = SelectObject(dc, bitmap);
    }
    ~desktop_canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        SetDesktopDevice(ScreenDevice{});
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

std::unique_ptr<TScreen> screen_of(VLMapProjectImpl& p, int w, int h, GeoRect visible) {
    RECT page{0, 0, w, h};
    auto s = std::make_unique<TScreen>(&p, 96 / 25.4, page, p.GetStartScale());
    s->SetVisibleRect(visible);
    s->PrepareClipping();
    return s;
}

TEST(MapProject, LoadsLayersInDocumentOrderWithDefaults) {
    opened o = open_project(kTwoLayers);
    VLMapProjectImpl& p = *o.project;
    ASSERT_EQ(p.Layers().size(), 2u);
    EXPECT_EQ(p.Layers()[0]->GetId(), 30);
    EXPECT_EQ(p.Layers()[1]->GetId(), 4);  // "id" in lower case is not read
    EXPECT_EQ(p.GetStartScale(), 10000);
    EXPECT_EQ(p.GetXAxis(), 2);
    EXPECT_EQ(p.GetYAxis(), 1);
    EXPECT_DOUBLE_EQ(p.GetUnitFactor(), 0.01);
    EXPECT_EQ(p.NextLayerId(), 31);
    EXPECT_EQ(p.AntiAliasedLayerCount(), 2);
    int32_t dx = 0, dy = 0;
    p.GetPseudo3DOffset(100, &dx, &dy);
    EXPECT_EQ(dx, 34);
    EXPECT_EQ(dy, 93);
    p.GetPseudo3DOffset(-10, &dx, &dy);
    EXPECT_EQ(dx, -3);
    EXPECT_EQ(dy, -9);
}

TEST(MapProject, ReopeningDoesNotDuplicateLayers) {
    opened o = open_project(kTwoLayers);
    EXPECT_EQ(o.project->OpenFile(o.file->wpath(), 0), 0);
    EXPECT_EQ(o.project->Layers().size(), 2u);
}

TEST(MapProject, LoadFailures) {
    struct row {
        const char* what;
        std::string text;
    };
    const row rows[] = {
        {"no layer element", "<p name=\"x\"></p>"},
        {"a comment", "<!-- x --><p><layer ID=\"1\"/></p>"},
        {"no closing tag", "<p><layer ID=\"1\"/>"},
    };
    for (const row& r : rows) {
        norv_test::temp_file f(small_database(r.text), ".vldb");
        VLMapProjectImpl p;
        EXPECT_EQ(p.OpenFile(f.wpath(), 0), 1) << r.what;
    }
    VLMapProjectImpl p;
    EXPECT_EQ(p.OpenFile(u"/nonexistent/map.vldb", 0), 1);
}

TEST(MapProject, InsertBeforeAndAfterNull) {
    opened o = open_project(kTwoLayers);
    VLDynamicFeatureLayerImpl* d = o.project->CreateDynamicLayer();
    EXPECT_EQ(d->GetId(), 31);
    EXPECT_EQ(o.project->Layers().back(), d);
    o.project->RemoveLayer(d);
    EXPECT_EQ(o.project->Layers().size(), 2u);
    EXPECT_EQ(o.project->GetLayerById(31), nullptr);
}

TEST(MapLayer, ScaleRanges) {
    opened o = open_project(
        "<p><layer ID=\"1\" StartDrawObjScale=\"10000\" EndDrawObjScale=\"2000\"/>"
        "<layer ID=\"2\" StartDrawObjScale=\"25000\" StartDrawObjScalePrint=\"-1\"/>"
        "<layer ID=\"3\" table=\"building\" StartDrawObjScaleField=\"level\"/>"
        "<layer ID=\"5\" ScaleSign=\"true\" StartScale=\"-10000\"/></p>");
    IVLMapLayer* l1 = o.project->GetLayerById(1);
    struct row {
        int32_t scale;
        bool visible;
    };
    for (row r :
         {row{5000, true}, row{10000, false}, row{2000, false}, row{2001, true}, row{9999, true}})
        EXPECT_EQ(l1->IsVisibleAtScale(r.scale, 0, 0, false), r.visible) << r.scale;
    EXPECT_FALSE(o.project->GetLayerById(2)->IsVisibleAtScale(25000, 0, 2, false));
    EXPECT_TRUE(o.project->GetLayerById(2)->IsVisibleAtScale(24999, 0, 2, false));
    IVLMapLayer* l3 = o.project->GetLayerById(3);
    EXPECT_TRUE(l3->IsVisibleAtScale(2999, 9, 0, false));
    EXPECT_FALSE(l3->IsVisibleAtScale(3000, 9, 0, false));
    IVLMapLayer* l5 = o.project->GetLayerById(5);
    EXPECT_DOUBLE_EQ(l5->GetSymbolScale(5000), 2.0);
    EXPECT_DOUBLE_EQ(l5->GetSymbolScale(20000), 1.0);
}

TEST(MapProject, TableView) {
    opened o = open_project(kTwoLayers);
    VLMapProjectImpl& p = *o.project;
    int t = p.FindTable("building");
    ASSERT_GE(t, 0);
    EXPECT_EQ(p.FindTable("BUILDING"), -1);
    std::u16string text;
    int shape = -1, level = -1, name = -1;
    for (int f = 0; f < p.GetFieldCount(t); ++f) {
        FieldInfoRecord info;
        p.GetFieldInfo(t, f, &info);
        if (info.field_name == "SHAPE") shape = f;
        if (info.field_name == "level") level = f;
        if (info.field_name == "name") name = f;
    }
    ASSERT_TRUE(p.GetFieldText(t, 7, shape, &text));
    EXPECT_EQ(text, u"SHAPE");
    ASSERT_TRUE(p.GetFieldText(t, 7, level, &text));
    EXPECT_EQ(text, u"-7");
    EXPECT_EQ(p.FindRecord(t, u"a-", name, false, 0), 7);
    EXPECT_EQ(p.FindRecord(t, u"a-", name, true, 0), 0);
    EXPECT_EQ(p.FindRecord(t, u"B", name, false, 8), 9);
}

TEST(Selections, SetBehaviour) {
    opened o = open_project(kTwoLayers);
    ISelectionSet* set = o.project->GetSelectionSet();
    EXPECT_EQ(set->GetSelection(nullptr)->GetName(), "default");
    EXPECT_EQ(set->GetSelection("identify")->GetName(), "identify");
    IVLSelection* s = set->GetOrCreateSelection("found");
    EXPECT_EQ(set->GetOrCreateSelection("found"), s);
    s->AddObject(30, 7);
    s->AddObject(30, 7);
    EXPECT_EQ(s->GetCount(), 2);
    s->RemoveObject(30, -1);
    EXPECT_EQ(s->GetCount(), 0);
    set->GetSelection("identify")->AddObject(30, 9);
    EXPECT_TRUE(set->IsHighlighted(30, -1));
    GeoRect r;
    EXPECT_TRUE(set->GetSelection("identify")->GetExtent(&r));
    set->ClearAll();
    EXPECT_FALSE(set->HasHighlight());
    EXPECT_FALSE(set->GetSelection("identify")->GetExtent(&r));
}

// One ownership rule for objects handed to selections: a plain selection
// and the identify selection both keep the object they are given (the
// sanitizer build sees a leak or a double free otherwise).
TEST(Selections, GivenObjectsBelongToTheSet) {
    opened o = open_project(kTwoLayers);
    ISelectionSet* set = o.project->GetSelectionSet();
    auto object = [&](int32_t oid) {
        auto g = std::unique_ptr<GeoObject>(o.project->GetObject(30, oid, true));
        EXPECT_NE(g, nullptr);
        return g;
    };
    IVLSelection* plain = set->GetOrCreateSelection("found");
    plain->AddGeoObject(object(7));
    plain->AddGeoObject(nullptr);
    EXPECT_EQ(plain->GetCount(), 1);
    auto nine = object(9);
    GeoObject* given = nine.get();
    set->GetSelection("identify")->AddGeoObject(std::move(nine));
    EXPECT_EQ(set->GetHighlight(), given);  // adopted, not copied
    EXPECT_TRUE(set->IsHighlighted(30, 9));
    set->SetHighlight(*given);  // a copy of the highlighted object replaces it
    EXPECT_NE(set->GetHighlight(), given);
    EXPECT_TRUE(set->IsHighlighted(30, 9));
    set->SetHighlight(object(7));
    EXPECT_TRUE(set->IsHighlighted(30, 7));
    set->ClearAll();
    EXPECT_EQ(set->GetObjectCount(), 0);
}

TEST(MapProject, HitTestFindsTheBuildingAndRespectsCapacity) {
    opened o = open_project(kTwoLayers);
    auto screen = screen_of(*o.project, 200, 200, GeoRect(-500, -500, 1500, 1500));
    TScreen& s = *screen;
    HitResult hits[4];
    int n = o.project->HitTest(&s, {50, 50}, 1, hits, 4, false, false);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(hits[0].layer_id, 30);
    EXPECT_EQ(hits[0].oid, 7);
    EXPECT_EQ(hits[0].part, 1);
    o.project->GetSelectionSet()->GetOrCreateSelection("x")->AddObject(30, 7);
    EXPECT_EQ(o.project->HitTest(&s, {50, 50}, 1, hits, 4, false, false), 2);
    EXPECT_EQ(o.project->HitTest(&s, {50, 50}, 1, hits, 1, false, false), 1);
    EXPECT_EQ(o.project->HitTest(&s, {500, 500}, 1, hits, 4, false, false), 0);
}

// Drawing into a memory DC and reading pixels back: the building fill, a
// selection's colour, and the same picture with anti-aliasing.
TEST(MapProject, DrawsBuildingsAndSelections) {
    opened o = open_project(kTwoLayers);
    desktop_canvas canvas;
    HDC dc = canvas.dc;
    auto screen = screen_of(*o.project, 200, 200, GeoRect(-500, -500, 1500, 1500));
    TScreen& s = *screen;
    s.SetDrawingDC(dc);
    for (bool aa : {false, true}) {
        o.project->SetAntiAliasing(aa);
        RECT all{0, 0, 200, 200};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        o.project->Draw(&s, 0, kDrawScreen, nullptr);
        GeoPoint centre{50, 50};
        POINT c;
        s.MapToDevice(&centre, &c, 1);
        EXPECT_NE(GetPixel(dc, c.x, c.y), 0xFFFFFFu) << aa;
        EXPECT_EQ(o.project->PendingTitles(), 0u);
    }
    o.project->SetAntiAliasing(false);
    IVLSelection* sel = o.project->GetSelectionSet()->GetOrCreateSelection("blue");
    sel->SetColour(RGB(0, 0, 255));
    sel->AddObject(30, 9);
    o.project->Draw(&s, 0, kDrawScreen, nullptr);
    // The building's label covers its middle: most of the rest of the
    // footprint is in the selection's colour, and the fill of the other
    // building is not.
    auto blue_share = [&](int x0) {
        GeoPoint corners[2] = {{x0 + 10, 10}, {x0 + 90, 90}};
        POINT d[2];
        s.MapToDevice(corners, d, 2);
        int blue = 0, all = 0;
        for (int y = std::min(d[0].y, d[1].y); y <= std::max(d[0].y, d[1].y); ++y)
            for (int x = std::min(d[0].x, d[1].x); x <= std::max(d[0].x, d[1].x); ++x, ++all)
                if (GetPixel(dc, x, y) == RGB(0, 0, 255)) ++blue;
        return all ? static_cast<double>(blue) / all : 0.0;
    };
    EXPECT_GT(blue_share(1000), 0.4);
    EXPECT_EQ(blue_share(0), 0.0);
    EXPECT_EQ(o.project->GetOption(kOptSelectionColour), 0x00FFFF);  // restored
}

// Drawing into one DC and then another gives both the same picture: the
// second starts with its own pens and brushes, not the ones the style
// library left selected in the first.
TEST(MapProject, DrawsAlikeIntoDCsInTurn) {
    // Areas without labels: the last thing drawn leaves the area's brush selected.
    opened o = open_project(
        "<p name=\"t\" MinX=\"-1000\" MinY=\"-1000\" MaxX=\"3000\" MaxY=\"3000\">"
        "<layer ID=\"30\" table=\"building\" SgnArea=\"1\"/></p>");
    desktop_canvas first, second;
    auto screen = screen_of(*o.project, 200, 200, GeoRect(-500, -500, 1500, 1500));
    HDC dcs[2] = {first.dc, second.dc};
    for (HDC dc : dcs) {
        screen->SetDrawingDC(dc);
        RECT all{0, 0, 200, 200};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        o.project->Draw(screen.get(), 0, kDrawScreen, nullptr);
    }
    int drawn = 0, different = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            COLORREF a = GetPixel(first.dc, x, y);
            drawn += a != 0xFFFFFFu;
            different += a != GetPixel(second.dc, x, y);
        }
    EXPECT_GT(drawn, 100);
    EXPECT_EQ(different, 0);
}

// A street drawn anti-aliased is as wide as drawn plainly: in the buffer of
// twice the resolution its pen is twice as wide.
TEST(Supersampling, LinesKeepTheirWidth) {
    map_database_writer w;
    shape street;
    street.layer = 40;
    shape_part line;
    line.kind = 1;
    line.points = {{-400, 500}, {1400, 500}};
    street.parts.push_back(line);
    map_table t;
    t.name = "street";
    t.fields.push_back(map_field::oid_field({1}));
    t.fields.push_back(map_field::shape_field("SHAPE", {street}));
    w.add_table(t);
    std::string project =
        "<p name=\"t\" MinX=\"-1000\" MinY=\"-1000\" MaxX=\"3000\" MaxY=\"3000\">"
        "<layer ID=\"40\" table=\"street\" SgnLine=\"2\"/></p>";
    w.add_file("_PROJECT", bytes(project.begin(), project.end()));
    w.add_file("_GRAPHLIB", default_graphlib());
    norv_test::temp_file f(w.finish(), ".vldb");
    VLMapProjectImpl p;
    ASSERT_EQ(p.OpenFile(f.wpath(), 0), 0) << p.LoadError();
    desktop_canvas canvas;
    HDC dc = canvas.dc;
    auto screen = screen_of(p, 200, 200, GeoRect(-500, -500, 1500, 1500));
    screen->SetDrawingDC(dc);
    // The line's ink across one column, in pixels (grey levels summed).
    auto width = [&](bool aa) {
        p.SetAntiAliasing(aa);
        RECT all{0, 0, 200, 200};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        p.Draw(screen.get(), 0, kDrawScreen, nullptr);
        double ink = 0;
        for (int y = 0; y < 200; ++y) ink += (255 - GetRValue(GetPixel(dc, 100, y))) / 95.0;
        return ink;  // the street's grey is 160: 95 below white
    };
    double plain = width(false), smooth = width(true);
    EXPECT_GT(plain, 3);
    EXPECT_NEAR(smooth, plain, 1.0);
    p.SetAntiAliasing(false);
}

TEST(Supersampling, AveragesTwoByTwoBlocks) {
    uint8_t bits[2 * 8] = {10, 0, 0, 0, 11, 0, 0, 0, 12, 0, 0, 0, 13, 0, 0, 0};
    DownsampleInPlace(bits, 2, 2, 8);
    EXPECT_EQ(bits[0], 11);
}

// Every size and row padding against the average written out pixel by
// pixel: the colour bytes the truncated mean of their 2 x 2 block, the
// fourth byte and everything outside the reduced picture unchanged.
TEST(Supersampling, ReductionOfEverySizeAgreesWithThePlainAverage) {
    uint32_t state = 12345;
    auto next = [&] { return state = state * 1103515245u + 12345u, uint8_t(state >> 16); };
    for (int32_t w = 1; w <= 37; ++w)
        for (int32_t h = 1; h <= 6; ++h)
            for (int32_t pad : {0, 4, 12}) {
                int32_t stride = 4 * w + pad;
                std::vector<uint8_t> in(std::size_t(stride) * h);
                for (uint8_t& b : in) b = next();
                std::vector<uint8_t> want = in;
                for (int32_t k = 0; 2 * k + 1 < h; ++k)
                    for (int32_t j = 0; 2 * j + 1 < w; ++j)
                        for (int c = 0; c < 3; ++c) {
                            auto at = [&](int32_t row, int32_t col) {
                                return int(in[std::size_t(row) * stride + 4 * col + c]);
                            };
                            int sum = at(2 * k, 2 * j) + at(2 * k, 2 * j + 1) +
                                      at(2 * k + 1, 2 * j) + at(2 * k + 1, 2 * j + 1);
                            want[std::size_t(k) * stride + 4 * j + c] = uint8_t(sum / 4);
                        }
                std::vector<uint8_t> got = in;
                DownsampleInPlace(got.data(), w, h, stride);
                ASSERT_EQ(got, want) << w << " x " << h << " pad " << pad;
            }
}

// A part of the reduced picture is reduced as the whole reduction reduces
// it; the pixels outside the part keep what they held.  Parts reaching out of
// the picture are cut to it.
TEST(Supersampling, APartIsReducedAsTheWholeAndNothingElseIsTouched) {
    uint32_t state = 777;
    auto next = [&] { return state = state * 1103515245u + 12345u, uint8_t(state >> 16); };
    const int32_t w = 46, h = 20, stride = 4 * w + 8;
    const RECT parts[] = {{0, 0, 23, 10},  {3, 2, 17, 7},    {-5, -4, 6, 3},
                          {20, 8, 40, 30}, {9, 4, 9, 8},     {30, 2, 35, 5}};
    for (const RECT& part : parts) {
        std::vector<uint8_t> in(std::size_t(stride) * h);
        for (uint8_t& b : in) b = next();
        std::vector<uint8_t> full = in;
        DownsampleInPlace(full.data(), w, h, stride);
        std::vector<uint8_t> want = in;
        for (int32_t y = std::max<LONG>(part.top, 0); y < std::min<LONG>(part.bottom, h / 2); ++y)
            for (int32_t x = std::max<LONG>(part.left, 0); x < std::min<LONG>(part.right, w / 2);
                 ++x)
                for (int c = 0; c < 4; ++c) {
                    std::size_t at = std::size_t(h / 2 - 1 - y) * stride + 4 * x + c;
                    want[at] = full[at];
                }
        std::vector<uint8_t> got = in;
        DownsamplePartInPlace(got.data(), w, h, stride, part);
        ASSERT_EQ(got, want) << part.left << "," << part.top << "," << part.right << ","
                             << part.bottom;
    }
}

TEST(LabelPoint, ChordsOfScanLines) {
    struct row {
        std::vector<GeoPoint> ring;
        LabelSegment want;
    };
    const row rows[] = {
        {{{0, 0}, {100, 0}, {100, 40}, {60, 40}, {60, 100}, {0, 100}, {0, 0}}, {0, 25, 100, 25}},
        {{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}, {0, 50, 100, 50}},
    };
    for (const row& r : rows) {
        std::vector<GeoPoint> pts = r.ring;
        GeoComplex ring(2, pts.data(), int32_t(pts.size()), 0, true);
        LabelSegment s;
        FindLabelPointInPolygon(false, ring, &s);
        EXPECT_EQ(s.x1, r.want.x1);
        EXPECT_EQ(s.y1, r.want.y1);
        EXPECT_EQ(s.x2, r.want.x2);
        EXPECT_EQ(s.y2, r.want.y2);
    }
}

TEST(Pseudo3D, QuadKeyAndWallColour) {
    uint64_t p26 = 1;
    for (int i = 0; i < 26; ++i) p26 *= 5;
    EXPECT_EQ(QuadKey(0, 10, 0, 10), 3 * p26 + (p26 - 1) / 4);
    EXPECT_EQ(QuadKey(-5, 5, 0, 10), 0u);
    EXPECT_EQ(WallColour(RGB(200, 60, 100)), RGB(130, 0, 30));
}

// A building north of another on the screen is painted first, for both
// directions of the map's y axis; the raised roof is hit where it is drawn.
TEST(Pseudo3D, BackToFrontForBothAxisSettings) {
    for (int y_axis : {1, 4}) {
        std::string text = "<p yAsis=\"" + std::to_string(y_axis) +
                           "\" MinX=\"-1000\" MinY=\"-1000\" MaxX=\"3000\" MaxY=\"3000\">"
                           "<layer ID=\"30\" table=\"building\" SgnArea=\"1\"/></p>";
        opened o = open_project(text);
        int32_t sign = BuildingRenderer::ScreenYSign(o.project.get());
        GeoObject a, b;  // b lies behind a (up the screen) and is reached by a's walls
        GeoPoint ra[5] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}};
        GeoPoint rb[5];
        for (int i = 0; i < 5; ++i) rb[i] = {ra[i].x + 500, ra[i].y - sign * 1500};
        const uint8_t height[5] = {'H', 0xA0, 0x0F, 0, 0};  // 4000
        for (auto [o, ring] : {std::pair{&a, ra}, std::pair{&b, rb}}) {
            auto* part = new GeoComplex(2, ring, 5, 1, true);
            part->SetData(height, 5, true);
            o->AddPart(part, false);
        }
        a.oid = 1, b.oid = 2;
        BuildingRenderer r;
        r.Begin(o.project.get(), nullptr, nullptr, false);
        EXPECT_TRUE(r.Occludes(a, b, 4000, 4000)) << y_axis;
        EXPECT_FALSE(r.Occludes(b, a, 4000, 4000)) << y_axis;
        r.AddBuilding(&a, nullptr);
        r.AddBuilding(&b, nullptr);
        r.DrawAll();
        ASSERT_EQ(r.PaintedOrder().size(), 2u);
        EXPECT_EQ(r.PaintedOrder()[0], 2) << y_axis;
    }
}

// The painting order of a dense district equals the order the rule gives
// when every pair of buildings is tested: the neighbour search may skip only
// pairs that cannot occlude.  Tall, flat, two-ring and one building larger
// than the search grid (raised over the whole district) are among them.
namespace {

std::vector<int32_t> order_testing_every_pair(const BuildingRenderer& r,
                                              const std::vector<GeoObject*>& objects,
                                              const std::vector<int32_t>& heights, int32_t sign) {
    const std::size_t n = objects.size();
    std::vector<std::pair<int64_t, std::size_t>> order;
    for (std::size_t i = 0; i < n; ++i)
        order.push_back({sign > 0 ? objects[i]->minY : -int64_t(objects[i]->maxY), i});
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::vector<std::size_t>> waits(n), waited(n);
    std::vector<bool> drawn(n, false);
    std::vector<int32_t> out;
    auto paint = [&](std::size_t i) {
        drawn[i] = true;
        out.push_back(objects[i]->oid);
    };
    std::set<std::size_t> ready;
    std::size_t counted = 0;
    auto release = [&](std::size_t x) {
        for (std::size_t y : waited[x]) {
            auto it = std::find(waits[y].begin(), waits[y].end(), x);
            if (it == waits[y].end()) continue;
            waits[y].erase(it);
            if (waits[y].empty()) ready.insert(y);
        }
    };
    for (const auto& e : order) {
        std::size_t j = e.second;
        for (std::size_t u = 0; u < n; ++u) {
            if (u == j || drawn[u]) continue;
            if (r.Occludes(*objects[j], *objects[u], heights[j], heights[u])) {
                waits[j].push_back(u);
                waited[u].push_back(j);
            }
        }
        if (waits[j].empty() && !drawn[j]) paint(j), ++counted, release(j);
    }
    while (!ready.empty()) {
        std::set<std::size_t> batch;
        batch.swap(ready);
        for (std::size_t i : batch)
            if (!drawn[i]) paint(i), ++counted, release(i);
    }
    if (counted < n) {
        for (const auto& e : order) {
            std::size_t d = e.second;
            if (drawn[d]) continue;
            paint(d);
            for (std::size_t g : waited[d]) {
                if (drawn[g]) continue;
                auto it = std::find(waits[g].begin(), waits[g].end(), d);
                if (it != waits[g].end()) waits[g].erase(it);
                if (waits[g].empty()) paint(g);
            }
        }
    }
    return out;
}

}  // namespace

TEST(Pseudo3D, ADenseDistrictIsPaintedInTheOrderOfTestingEveryPair) {
    for (int y_axis : {1, 4}) {
        SCOPED_TRACE(y_axis);
        std::string text = "<p yAsis=\"" + std::to_string(y_axis) +
                           "\" MinX=\"-200000\" MinY=\"-200000\" MaxX=\"400000\" MaxY=\"400000\">"
                           "<layer ID=\"30\" table=\"building\" SgnArea=\"1\"/></p>";
        opened o = open_project(text);
        int32_t sign = BuildingRenderer::ScreenYSign(o.project.get());
        uint32_t seed = 12345;
        auto next = [&](uint32_t range) {
            seed = seed * 1103515245u + 12345u;
            return int32_t((seed >> 8) % range);
        };
        auto ring_of = [](int32_t x, int32_t y, int32_t w, int32_t h, int32_t height) {
            GeoPoint pts[5] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}};
            auto* part = new GeoComplex(2, pts, 5, 1, true);
            uint8_t blob[5] = {'H', uint8_t(height), uint8_t(height >> 8), uint8_t(height >> 16),
                               uint8_t(height >> 24)};
            part->SetData(blob, 5, true);
            return part;
        };
        std::vector<std::unique_ptr<GeoObject>> owned;
        std::vector<GeoObject*> objects;
        std::vector<int32_t> heights;
        for (int i = 0; i < 400; ++i) {
            auto o = std::make_unique<GeoObject>();
            int32_t x = next(40000), y = next(40000), w = 300 + next(3000), h = 300 + next(3000);
            int32_t height = i % 7 == 0 ? 0 : i % 11 == 0 ? 20000 + next(20000) : next(6000);
            o->AddPart(ring_of(x, y, w, h, height), false);
            int32_t top = height;
            if (i % 13 == 0) {  // a second, lower wing beside the first
                int32_t lower = height / 2;
                o->AddPart(ring_of(x + w + 200, y, w / 2 + 100, h, lower), false);
            }
            o->oid = i + 1;
            objects.push_back(o.get());
            heights.push_back(top);
            owned.push_back(std::move(o));
        }
        {
            auto big = std::make_unique<GeoObject>();  // beyond the grid's reach
            big->AddPart(ring_of(-150000, 15000, 350000, 200, 50000), false);
            big->oid = 1000;
            objects.push_back(big.get());
            heights.push_back(50000);
            owned.push_back(std::move(big));
        }
        BuildingRenderer r;
        r.Begin(o.project.get(), nullptr, nullptr, false);
        std::vector<int32_t> want = order_testing_every_pair(r, objects, heights, sign);
        for (GeoObject* b : objects) r.AddBuilding(b, nullptr);
        r.DrawAll();
        EXPECT_EQ(r.PaintedOrder(), want);
        ASSERT_EQ(want.size(), objects.size());
    }
}

// The square footprint listed (0,0), (0,1000), (1000,1000), (1000,0) gets
// walls on its two edges that face the viewer, the left and the bottom one on
// the screen, whichever way map y grows; when y grows down the screen these
// are the edges (0,0)->(0,1000) and (0,1000)->(1000,1000).  A courtyard (a
// hole) shows its far walls: its top and right edges.
TEST(Pseudo3D, WallsStandOnTheEdgesThatFaceTheViewer) {
    for (int y_axis : {1, 4}) {
        SCOPED_TRACE(y_axis);
        std::string text = "<p yAsis=\"" + std::to_string(y_axis) +
                           "\" MinX=\"-1000\" MinY=\"-1000\" MaxX=\"3000\" MaxY=\"3000\">"
                           "<layer ID=\"30\" table=\"building\" SgnArea=\"1\"/></p>";
        opened o = open_project(text);
        auto screen = screen_of(*o.project, 200, 200, GeoRect(-500, -500, 1500, 1500));
        HDC dc = gdi::CreateRecordingDC(200, 200);
        screen->SetDrawingDC(dc);
        const uint8_t height[5] = {'H', 0x2C, 0x01, 0, 0};  // 300 map units: 30 pixels
        GeoObject building;
        GeoPoint outer[5] = {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}, {0, 0}};
        GeoPoint hole[5] = {{300, 300}, {700, 300}, {700, 700}, {300, 700}, {300, 300}};
        for (auto [ring, orientation] : {std::pair{outer, 1}, std::pair{hole, -1}}) {
            auto* part = new GeoComplex(2, ring, 5, orientation, true);
            part->SetData(height, 5, true);
            building.AddPart(part, false);
        }
        ASSERT_EQ(building.Part(0)->Points()[1], (GeoPoint{0, 1000}));  // kept as listed
        BuildingRenderer r;
        r.Begin(o.project.get(), nullptr, screen.get(), false);
        r.AddBuilding(&building, nullptr);
        r.DrawAll();
        // The walls are the four-point polygons; their middle points are
        // the ground edge.  Name each by the screen side it stands on.
        auto side_of = [&](const GeoPoint* ring, POINT a, POINT b) -> std::string {
            POINT d[5];
            screen->MapToDevice(ring, d, 5);
            for (int j = 1; j < 5; ++j) {
                POINT p = d[j - 1], q = d[j];
                bool same = (p.x == a.x && p.y == a.y && q.x == b.x && q.y == b.y) ||
                            (p.x == b.x && p.y == b.y && q.x == a.x && q.y == a.y);
                if (!same) continue;
                if (p.x == q.x) return p.x == std::min({d[0].x, d[1].x, d[2].x}) ? "left" : "right";
                return p.y == std::max({d[0].y, d[1].y, d[2].y}) ? "bottom" : "top";
            }
            return "?";
        };
        std::vector<std::string> outer_walls, hole_walls;
        for (const gdi::gdi_call& c : gdi::RecordedCalls(dc)) {
            if (c.name != "Polygon" || c.points.size() != 4) continue;
            std::string o_side = side_of(outer, c.points[1], c.points[2]);
            if (o_side != "?") outer_walls.push_back(o_side);
            std::string h_side = side_of(hole, c.points[1], c.points[2]);
            if (h_side != "?") hole_walls.push_back(h_side);
        }
        std::sort(outer_walls.begin(), outer_walls.end());
        std::sort(hole_walls.begin(), hole_walls.end());
        EXPECT_EQ(outer_walls, (std::vector<std::string>{"bottom", "left"}));
        EXPECT_EQ(hole_walls, (std::vector<std::string>{"right", "top"}));
        if (y_axis == 4) {
            // Map y down the screen: the edges the rule names.
            POINT d[5];
            screen->MapToDevice(outer, d, 5);
            EXPECT_EQ(d[0].x, d[1].x);
            EXPECT_LT(d[0].y, d[1].y);  // (0,0)->(0,1000) runs down the left side
        }
        // What the user sees: the left and bottom walls in the wall colour,
        // just outside the raised roof.
        POINT c[5];
        screen->MapToDevice(outer, c, 5);
        int left = std::min(c[0].x, c[2].x), right = std::max(c[0].x, c[2].x);
        int top = std::min(c[0].y, c[2].y), bottom = std::max(c[0].y, c[2].y);
        COLORREF wall = WallColour(0xC0C0C0);
        EXPECT_EQ(GetPixel(dc, left + 5, (top + bottom) / 2 - 14), wall);
        EXPECT_EQ(GetPixel(dc, (left + right) / 2, bottom - 14), wall);
        EXPECT_EQ(GetPixel(dc, (left + right) / 2, top - 14), COLORREF(0xC0C0C0));  // roof
        DeleteDC(dc);
    }
}

// The demo-sized generated city: its map opens and a hit in the middle of a
// building reports that building's map object id, the one the directory uses.
TEST(GeneratedCity, MapObjectsMatchTheDirectory) {
    city_params params;
    params.size = 200;
    city_model model = city_model_of(params);
    city_map map = city_map_of(model);
    norv_test::temp_file f(map.database(), ".vldb");
    VLMapProjectImpl p;
    ASSERT_EQ(p.OpenFile(f.wpath(), 0), 0) << p.LoadError();
    const city_model::address_row* a = nullptr;
    for (const auto& row : model.addresses)
        if (row.map_oid && row.priority == 0) {
            a = &row;
            break;
        }
    ASSERT_NE(a, nullptr);
    auto screen = screen_of(p, 400, 400, GeoRect(a->x - 300, a->y - 300, a->x + 300, a->y + 300));
    TScreen& s = *screen;
    HitResult hits[8];
    int n = p.HitTest(&s, {a->x, a->y + 40}, 1, hits, 8, false, false);
    bool found = false;
    for (int i = 0; i < n; ++i)
        found |= hits[i].layer_id == kLayerBuildings && uint32_t(hits[i].oid) == a->map_oid;
    EXPECT_TRUE(found);
}

}  // namespace

namespace {

// The buffer's background and a shape drawn into it come back averaged at
// the right place and in the right colours.
TEST(Supersampling, BufferRoundTrip) {
    ScreenDevice d;
    d.width_px = 100, d.height_px = 80, d.width_mm = 100 * 25.4 / 96, d.height_mm = 80 * 25.4 / 96;
    SetDesktopDevice(d);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(nullptr, 100, 80);
    HGDIOBJ old = SelectObject(dc, bm);
    RECT page{0, 0, 100, 80};
    TScreen s(nullptr, 96 / 25.4, page, 10000);
    s.SetDrawingDC(dc);
    SupersamplingBuffer b;
    b.in_use = true;
    ASSERT_TRUE(b.Begin(&s, RGB(255, 0, 0)));
    EXPECT_TRUE(s.GetSupersampling());
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT r{20, 40, 60, 100};  // doubled coordinates of (10, 20)-(30, 50)
    FillRect(dc, &r, blue);
    DeleteObject(blue);
    b.End(&s);
    EXPECT_FALSE(s.GetSupersampling());
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 15, 30), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 35, 30), RGB(255, 0, 0));
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    SetDesktopDevice(ScreenDevice{});
}

// A drawing narrowed to a part of the device (a strip the view redraws) is
// reduced and copied in that part only: the picture around it is kept; a
// move of the screen widens the next pass to the whole device again; a clip
// region of the context narrows the pass too and is still there after it.
TEST(Supersampling, ANarrowedDrawingCopiesOnlyItsPart) {
    ScreenDevice d;
    d.width_px = 100, d.height_px = 80, d.width_mm = 100 * 25.4 / 96, d.height_mm = 80 * 25.4 / 96;
    SetDesktopDevice(d);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(nullptr, 100, 80);
    HGDIOBJ old = SelectObject(dc, bm);
    RECT page{0, 0, 100, 80};
    TScreen s(nullptr, 96 / 25.4, page, 10000);
    s.SetDrawingDC(dc);
    auto fill = [&](RECT r, COLORREF c) {
        HBRUSH b = CreateSolidBrush(c);
        FillRect(dc, &r, b);
        DeleteObject(b);
    };
    fill(page, RGB(0, 255, 0));
    s.PrepareClippingWithin(RECT{-10, 20, 30, 50});
    SupersamplingBuffer b;
    b.in_use = true;
    ASSERT_TRUE(b.Begin(&s, RGB(255, 0, 0)));
    fill(RECT{40, 60, 200, 160}, RGB(0, 0, 255));  // doubled: (20, 30) to the far corner
    b.End(&s);
    EXPECT_EQ(b.Part().left, 0);
    EXPECT_EQ(b.Part().right, 30);
    for (auto [x, y, want] : {std::tuple{5, 25, RGB(255, 0, 0)}, {25, 40, RGB(0, 0, 255)},
                              {29, 49, RGB(0, 0, 255)}, {30, 40, RGB(0, 255, 0)},
                              {5, 19, RGB(0, 255, 0)}, {5, 50, RGB(0, 255, 0)},
                              {60, 60, RGB(0, 255, 0)}})
        EXPECT_EQ(GetPixel(dc, x, y), want) << x << "," << y;
    s.MoveByPixels(1, 0);
    b.in_use = true;
    ASSERT_TRUE(b.Begin(&s, RGB(255, 0, 0)));
    b.End(&s);
    EXPECT_EQ(GetPixel(dc, 60, 60), RGB(255, 0, 0));
    EXPECT_EQ(b.Part().right, 100);
    // A clip on the context narrows the pass to its box and is kept.
    fill(page, RGB(0, 255, 0));
    HRGN clip = CreateRectRgn(10, 5, 50, 40);
    SelectClipRgn(dc, clip);
    DeleteObject(clip);
    b.in_use = true;
    ASSERT_TRUE(b.Begin(&s, RGB(255, 0, 0)));
    b.End(&s);
    RECT kept{};
    GetClipBox(dc, &kept);
    EXPECT_TRUE(EqualRect(&b.Part(), &kept));
    EXPECT_EQ(kept.left, 10);
    EXPECT_EQ(kept.bottom, 40);
    SelectClipRgn(dc, nullptr);
    EXPECT_EQ(GetPixel(dc, 20, 20), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 60, 60), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 5, 20), RGB(0, 255, 0));
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    SetDesktopDevice(ScreenDevice{});
}

}  // namespace

namespace {

// A raised roof is hit where it is drawn: up the screen, whichever way map y
// grows; drawn flat, the same point misses.
TEST(Pseudo3D, RoofIsHitWhereItIsDrawn) {
    for (int y_axis : {1, 4}) {
        std::string text = "<p yAsis=\"" + std::to_string(y_axis) +
                           "\" MinX=\"-1000\" MinY=\"-1000\" MaxX=\"3000\" MaxY=\"3000\">"
                           "<layer ID=\"30\" table=\"building\" SgnArea=\"1\"/></p>";
        opened o = open_project(text);
        auto screen = screen_of(*o.project, 200, 200, GeoRect(-300, -300, 300, 300));
        int32_t sign = BuildingRenderer::ScreenYSign(o.project.get());
        // Building 7 covers (0, 0)-(100, 100) with height 40: its roof moves
        // by (13, 37) up the screen.
        GeoPoint on_roof{108, sign > 0 ? -30 : 130};
        HitResult hits[4];
        EXPECT_EQ(o.project->HitTest(screen.get(), on_roof, 1, hits, 4, false, false), 0);
        o.project->GetLayerById(30)->SetPseudo3D(true, true);
        ASSERT_EQ(o.project->HitTest(screen.get(), on_roof, 1, hits, 4, false, false), 1) << y_axis;
        EXPECT_EQ(hits[0].oid, 7);
        EXPECT_EQ(hits[0].part, 1);
        // The drawn roof covers the same device point.
        POINT d;
        screen->MapToDevice(&on_roof, &d, 1);
        GeoPoint ground{50, 50};
        POINT g;
        screen->MapToDevice(&ground, &g, 1);
        EXPECT_LT(d.y, g.y) << "roof above the ground on the screen";
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bm = CreateCompatibleBitmap(nullptr, 200, 200);
        HGDIOBJ old = SelectObject(dc, bm);
        RECT all{0, 0, 200, 200};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        screen->SetDrawingDC(dc);
        o.project->Draw(screen.get(), 0, kDrawScreen, nullptr);
        EXPECT_NE(GetPixel(dc, d.x, d.y), RGB(255, 255, 255)) << y_axis;
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
}

}  // namespace

namespace {

// Point labels (stop names) are placed clear of each other: a label that
// would overprint one already placed moves beside its point, or is left out
// when no side is free.
TEST(MapProject, PointLabelsDoNotOverlap) {
    map_database_writer w;
    auto stop = [](int32_t x, int32_t y) {
        shape g;
        g.layer = 40;
        shape_part p;
        p.kind = 0;
        p.points = {{x, y}};
        g.parts.push_back(p);
        return g;
    };
    // Two stops at one place, one just below them, four more at one place,
    // and one far away.
    std::vector<shape> stops = {stop(0, 0),       stop(0, 0),        stop(0, -60),
                                stop(2000, 2000), stop(2000, 2000),  stop(2000, 2000),
                                stop(2000, 2000), stop(-2000, 2000)};
    map_table t;
    t.name = "stop";
    std::vector<std::optional<int32_t>> oids;
    std::vector<std::optional<shape>> shapes;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        oids.push_back(static_cast<int32_t>(i + 1));
        shapes.push_back(stops[i]);
        names.push_back("Stop name " + std::to_string(i + 1));
    }
    t.fields.push_back(map_field::oid_field(oids));
    t.fields.push_back(map_field::shape_field("SHAPE", shapes));
    t.fields.push_back(map_field::text_field("name", names, "CharString"));
    w.add_table(t);
    std::string project =
        "<p name=\"t\" MinX=\"-3000\" MinY=\"-3000\" MaxX=\"3000\" MaxY=\"3000\">"
        "<layer ID=\"40\" table=\"stop\" Label=\"true\" titlefld=\"name\" SgnTitle=\"1\"/>"
        "</p>";
    w.add_file("_PROJECT", bytes(project.begin(), project.end()));
    w.add_file("_GRAPHLIB", default_graphlib());
    norv_test::temp_file f(w.finish(), ".vldb");
    VLMapProjectImpl p;
    ASSERT_EQ(p.OpenFile(f.wpath(), 0), 0) << p.LoadError();
    desktop_canvas canvas;
    auto screen = screen_of(p, 200, 200, GeoRect(-3000, -3000, 3000, 3000));
    screen->SetDrawingDC(canvas.dc);
    p.Draw(screen.get(), 0, kDrawScreen, nullptr);
    const std::vector<RECT>& placed = p.PlacedPointLabels();
    // Stops 1 and 2 take the right and the left side of their point, and
    // stop 3 just below them finds no free side; of the four at one place
    // three find one (right, left, above: below overlaps the right one);
    // the far one keeps its place right of its point.
    ASSERT_EQ(placed.size(), 6u);
    for (std::size_t i = 0; i < placed.size(); ++i)
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
            const RECT& a = placed[i];
            const RECT& b = placed[j];
            bool overlap =
                a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
            EXPECT_FALSE(overlap) << "labels " << i << " and " << j;
        }
    GeoPoint far{-2000, 2000};
    POINT at;
    screen->MapToDevice(&far, &at, 1);
    EXPECT_EQ(placed.back().left, at.x);
    EXPECT_EQ(placed.back().top, at.y);
}


// A map drawn without labels is the map whose layers have none: the stops'
// symbols are drawn, their names are not, and turning labels on again
// places them as before.
TEST(MapProject, DrawnWithoutLabelsIsTheMapOfNoLabels) {
    auto map_of = [](const char* layer) {
        map_database_writer w;
        map_table t;
        t.name = "stop";
        std::vector<std::optional<int32_t>> oids;
        std::vector<std::optional<shape>> shapes;
        std::vector<std::string> names;
        for (int i = 0; i < 5; ++i) {
            shape g;
            g.layer = 40;
            shape_part part;
            part.kind = 0;
            part.points = {{-2000 + 1000 * i, 300 * i - 600}};
            g.parts.push_back(part);
            oids.push_back(i + 1);
            shapes.push_back(g);
            names.push_back("Stop name " + std::to_string(i + 1));
        }
        t.fields.push_back(map_field::oid_field(oids));
        t.fields.push_back(map_field::shape_field("SHAPE", shapes));
        t.fields.push_back(map_field::text_field("name", names, "CharString"));
        w.add_table(t);
        std::string project =
            std::string("<p name=\"t\" MinX=\"-3000\" MinY=\"-3000\" MaxX=\"3000\" "
                        "MaxY=\"3000\">") +
            layer + "</p>";
        w.add_file("_PROJECT", bytes(project.begin(), project.end()));
        w.add_file("_GRAPHLIB", default_graphlib());
        return std::make_unique<norv_test::temp_file>(w.finish(), ".vldb");
    };
    auto labelled = map_of(
        "<layer ID=\"40\" table=\"stop\" Label=\"true\" titlefld=\"name\" SgnTitle=\"1\"/>");
    auto bare = map_of("<layer ID=\"40\" table=\"stop\"/>");
    auto draw = [](norv_test::temp_file& file, desktop_canvas& canvas, bool titles) {
        VLMapProjectImpl p;
        EXPECT_EQ(p.OpenFile(file.wpath(), 0), 0) << p.LoadError();
        p.SetTitlesDrawn(titles);
        RECT all{0, 0, 200, 200};
        FillRect(canvas.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        auto screen = screen_of(p, 200, 200, GeoRect(-3000, -3000, 3000, 3000));
        screen->SetDrawingDC(canvas.dc);
        p.Draw(screen.get(), 0, kDrawScreen, nullptr);
        EXPECT_EQ(p.PendingTitles(), 0u);
        return p.PlacedPointLabels().size();
    };
    auto differing = [](desktop_canvas& a, desktop_canvas& b) {
        int n = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) n += GetPixel(a.dc, x, y) != GetPixel(b.dc, x, y);
        return n;
    };
    desktop_canvas with, without, none;
    EXPECT_EQ(draw(*labelled, with, true), 5u);
    EXPECT_EQ(draw(*labelled, without, false), 0u);
    EXPECT_EQ(draw(*bare, none, true), 0u);
    EXPECT_EQ(differing(without, none), 0);
    EXPECT_GT(differing(with, none), 5 * 20);  // five names of ten letters and more
}

}  // namespace

namespace {

// Labels are drawn above raised buildings: a street name written across a
// raised block stays visible over the block, with and without
// anti-aliasing, though its layer comes before the buildings.
TEST(Pseudo3D, LabelsStayAboveRaisedBlocks) {
    map_database_writer w;
    shape b;
    b.layer = 30;
    shape_part r;
    r.kind = 2;
    r.points = {{0, 0}, {150, 0}, {150, 150}, {0, 150}};
    r.height = 60;
    b.parts.push_back(r);
    map_table buildings;
    buildings.name = "building";
    buildings.fields.push_back(map_field::oid_field({7}));
    buildings.fields.push_back(map_field::shape_field("SHAPE", {b}));
    w.add_table(buildings);
    shape l;
    l.layer = 20;
    shape_part t;
    t.kind = 3;
    t.points = {{-150, 60}, {300, 60}};
    t.attributes = {0, 0};
    std::string text = "WWWWWWWWWWWWWWWW";
    t.attributes.insert(t.attributes.end(), text.begin(), text.end());
    t.attributes.push_back(0);
    l.parts.push_back(t);
    map_table labels;
    labels.name = "label";
    labels.fields.push_back(map_field::oid_field({3}));
    labels.fields.push_back(map_field::shape_field("SHAPE", {l}));
    w.add_table(labels);
    std::string project =
        "<p name=\"t\" MinX=\"-1000\" MinY=\"-1000\" MaxX=\"3000\" MaxY=\"3000\">"
        "<layer ID=\"20\" table=\"label\" SgnTitle=\"1\"/>"
        "<layer ID=\"30\" table=\"building\" SgnArea=\"1\"/>"
        "</p>";
    w.add_file("_PROJECT", bytes(project.begin(), project.end()));
    w.add_file("_GRAPHLIB", default_graphlib());
    norv_test::temp_file f(w.finish(), ".vldb");
    VLMapProjectImpl p;
    ASSERT_EQ(p.OpenFile(f.wpath(), 0), 0) << p.LoadError();
    p.GetLayerById(30)->SetPseudo3D(true, true);
    desktop_canvas canvas;
    auto screen = screen_of(p, 200, 200, GeoRect(-300, -300, 300, 300));
    screen->SetDrawingDC(canvas.dc);
    // The part of the block the label crosses: the footprint's middle band.
    GeoPoint corners[2] = {{20, 40}, {130, 110}};
    POINT d[2];
    screen->MapToDevice(corners, d, 2);
    RECT band{std::min(d[0].x, d[1].x), std::min(d[0].y, d[1].y), std::max(d[0].x, d[1].x),
              std::max(d[0].y, d[1].y)};
    auto picture = [&] {
        RECT all{0, 0, 200, 200};
        FillRect(canvas.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        p.Draw(screen.get(), 0, kDrawScreen, nullptr);
        std::vector<COLORREF> out;
        for (LONG y = band.top; y < band.bottom; ++y)
            for (LONG x = band.left; x < band.right; ++x) out.push_back(GetPixel(canvas.dc, x, y));
        return out;
    };
    for (bool aa : {false, true}) {
        p.SetAntiAliasing(aa);
        p.GetLayerById(20)->SetVisible(false, true);
        std::vector<COLORREF> block = picture();
        p.GetLayerById(20)->SetVisible(true, true);
        std::vector<COLORREF> labelled = picture();
        ASSERT_EQ(block.size(), labelled.size());
        // The block alone fills the band; the label's dark glyphs lie over it.
        int white = 0, darker = 0;
        for (std::size_t i = 0; i < block.size(); ++i) {
            white += block[i] == RGB(255, 255, 255);
            auto lum = [](COLORREF c) { return GetRValue(c) * 3 + GetGValue(c) * 6 + GetBValue(c); };
            darker += lum(labelled[i]) + 300 < lum(block[i]);
        }
        EXPECT_LT(white, int(block.size()) / 10) << "the band lies on the block, aa " << aa;
        EXPECT_GT(darker, int(block.size()) / 20) << "the label is hidden by the block, aa " << aa;
    }
}

}  // namespace
