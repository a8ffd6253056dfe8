// The drawing tools of points, lines and polygons without a window: hit
// tests of vertices and segments, clicks, drags, free-hand points, Esc, the
// owner's notices, the write-back into the edited points, and what the tools
// draw on a memory DC.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/recorder.h"
#include "sketchlayer/sketch_ui_tools.h"

using namespace sketch;

namespace {

// 10 map units a pixel, the map's y axis upwards (device y downwards);
// geographic degrees are map units / 1000.
class LinearTransform : public SketchTransform {
public:
    MapXY MapToDevice(MapXY m) const override { return {m.x / 10, 1000 - m.y / 10}; }
    MapXY DeviceToMap(MapXY d) const override { return {d.x * 10, (1000 - d.y) * 10}; }
    MapXY GeoToMap(GeoPoint g) const override { return {g.lon * 1000, g.lat * 1000}; }
    GeoPoint MapToGeo(MapXY m) const override { return {m.x / 1000, m.y / 1000}; }
};

// The geographic position of a device pixel.
GeoPoint geo_at(double x, double y) {
    return {x / 100, (1000 - y) / 100};
}

struct Notice {
    SketchChange code;
    GeoPoint where;
};

struct tool_fixture : ::testing::Test {
    LinearTransform transform;
    std::optional<std::vector<GeoPoint>> points = std::vector<GeoPoint>{};
    std::vector<Notice> notices;

    SketchPointsResolver resolver() {
        return [this]() -> std::vector<GeoPoint>* { return points ? &*points : nullptr; };
    }
    SketchChangeCallback callback() {
        return [this](SketchChange c, GeoPoint g) { notices.push_back({c, g}); };
    }
    // Device points of the edited object.
    void set_device(std::vector<MapXY> device) {
        points->clear();
        for (MapXY d : device) points->push_back(geo_at(d.x, d.y));
    }
    std::vector<MapXY> device_of(const SketchTool& t) {
        std::vector<MapXY> out;
        for (MapXY m : t.points()) out.push_back(transform.MapToDevice(m));
        return out;
    }
    void click(SketchTool& t, MapXY p) {
        t.MouseMove(p);
        t.MouseDown(p, true);
        t.MouseUp(p, true);
    }
};

TEST_F(tool_fixture, tags_count_up_across_tools_and_kinds) {
    SketchLineTool a(transform, resolver(), callback());
    SketchPointTool b(transform, resolver(), callback());
    const std::string prefix = "1001SketchlayersTool";
    ASSERT_EQ(a.tag().rfind(prefix, 0), 0u);
    ASSERT_EQ(b.tag().rfind(prefix, 0), 0u);
    EXPECT_EQ(std::stoul(b.tag().substr(prefix.size())), std::stoul(a.tag().substr(prefix.size())) + 1);
}

TEST_F(tool_fixture, vertex_box_is_three_pixels_each_way_left_and_top_inside) {
    set_device({{100, 100}, {200, 100}});
    SketchLineTool t(transform, resolver(), callback());
    struct Case {
        MapXY p;
        int vertex;
    };
    const Case cases[] = {
        {{100, 100}, 0}, {{102, 102}, 0}, {{97, 97}, 0},   {{103, 100}, -1},
        {{100, 103}, -1}, {{96, 100}, -1}, {{202, 98}, 1}, {{150, 150}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(t.VertexAt(c.p), c.vertex) << c.p.x << "," << c.p.y;
}

TEST_F(tool_fixture, segment_hits_within_two_pixels_of_the_line) {
    // A horizontal, a diagonal and a vertical segment.
    set_device({{0, 100}, {100, 100}, {200, 200}, {200, 300}});
    SketchLineTool t(transform, resolver(), callback());
    struct Case {
        MapXY p;
        bool hit;
        int index;
    };
    const Case cases[] = {
        {{50, 101}, true, 1},   {{50, 102}, false, -1},  // the box of a flat segment is 1 pixel
        {{150, 152}, true, 2},  {{150, 148}, true, 2},   {{150, 153}, false, -1},
        {{201, 250}, true, 3},  {{202, 250}, false, -1}, {{200, 301}, true, 3},
        {{200, 302}, false, -1},
    };
    for (const Case& c : cases) {
        bool hit = true;
        int index = t.SegmentAt(c.p, hit);
        EXPECT_EQ(hit, c.hit) << c.p.x << "," << c.p.y;
        if (c.hit) {
            EXPECT_EQ(index, c.index) << c.p.x << "," << c.p.y;
        }
    }
    // Fewer than two points: no segment.
    set_device({{0, 0}});
    SketchLineTool one(transform, resolver(), callback());
    bool hit = true;
    one.SegmentAt({0, 0}, hit);
    EXPECT_FALSE(hit);
}

TEST_F(tool_fixture, clicks_add_points_insert_into_segments_and_grab_vertices) {
    SketchLineTool t(transform, resolver(), callback());
    click(t, {10, 10});
    click(t, {110, 10});
    ASSERT_EQ(t.points().size(), 2u);
    EXPECT_TRUE(t.point_added());
    // Into the segment: the new point goes between the two.
    t.MouseMove({60, 11});
    EXPECT_EQ(t.cursor(), SketchCursor::Add);
    t.MouseDown({60, 11}, true);
    t.MouseUp({60, 11}, true);
    std::vector<MapXY> d = device_of(t);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[1], (MapXY{60, 11}));
    // Over a vertex: the move cursor, and a drag moves that vertex only.
    t.MouseMove({111, 11});
    EXPECT_EQ(t.cursor(), SketchCursor::Move);
    t.MouseDown({111, 11}, true);
    t.MouseMove({140, 40});
    t.MouseUp({140, 40}, true);
    d = device_of(t);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[2], (MapXY{140, 40}));
    // Elsewhere: the tool's own cursor; the right button does nothing.
    t.MouseMove({300, 300});
    EXPECT_EQ(t.cursor(), SketchCursor::Line);
    EXPECT_FALSE(t.MouseDown({300, 300}, false));
    EXPECT_EQ(t.points().size(), 3u);
}

TEST_F(tool_fixture, a_click_on_the_closing_segment_appends_the_point) {
    set_device({{100, 100}, {200, 100}, {200, 200}});
    SketchPolyTool t(transform, resolver(), callback());
    // The closing segment runs from (200, 200) back to (100, 100).
    click(t, {150, 151});
    std::vector<MapXY> d = device_of(t);
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[3], (MapXY{150, 151}));
    // A line has no closing segment: the same click appends too, but as a
    // new end, not as a hit.
    SketchLineTool line(transform, resolver(), callback());
    line.MouseMove({150, 151});
    EXPECT_EQ(line.cursor(), SketchCursor::Line);
}

TEST_F(tool_fixture, esc_removes_the_vertex_under_the_mouse_or_the_last_point) {
    SketchLineTool empty(transform, resolver(), callback());
    int before = empty.repaints();
    EXPECT_TRUE(empty.KeyDown(27));
    EXPECT_TRUE(empty.points().empty());
    EXPECT_EQ(empty.repaints(), before);

    set_device({{10, 10}, {50, 10}, {90, 10}});
    SketchLineTool t(transform, resolver(), callback());
    t.MouseMove({300, 300});
    t.KeyDown(27);
    std::vector<MapXY> d = device_of(t);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[1], (MapXY{50, 10}));
    t.MouseMove({10, 10});
    t.KeyDown(27);
    d = device_of(t);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0], (MapXY{50, 10}));
    EXPECT_FALSE(t.KeyDown('A'));
}

TEST_F(tool_fixture, removing_point_zero_reports_the_former_point_one) {
    set_device({{10, 10}, {50, 20}, {90, 30}});
    SketchLineTool t(transform, resolver(), callback());
    t.MouseMove({10, 10});
    t.KeyDown(27);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].code, SketchChange::FirstPoint);
    EXPECT_DOUBLE_EQ(notices[0].where.lon, geo_at(50, 20).lon);
    EXPECT_DOUBLE_EQ(notices[0].where.lat, geo_at(50, 20).lat);
    // Moving point 0 and the first point of an empty line report too.
    notices.clear();
    t.MouseMove({50, 20});
    t.MouseDown({50, 20}, true);
    t.MouseMove({55, 25});
    t.MouseUp({55, 25}, true);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_DOUBLE_EQ(notices[0].where.lon, geo_at(55, 25).lon);
    points->clear();
    SketchPolyTool p(transform, resolver(), callback());
    notices.clear();
    click(p, {5, 5});
    click(p, {50, 5});
    ASSERT_EQ(notices.size(), 1u);  // the second point is not point 0
    EXPECT_DOUBLE_EQ(notices[0].where.lat, geo_at(5, 5).lat);
}

TEST_F(tool_fixture, a_held_button_adds_a_point_every_fifth_move_in_drawing_order) {
    SketchLineTool t(transform, resolver(), callback());
    t.MouseDown({0, 0}, true);
    for (int i = 1; i <= 10; ++i) t.MouseMove({i * 10.0, 0});
    t.MouseUp({100, 0}, true);
    std::vector<MapXY> d = device_of(t);
    ASSERT_EQ(d.size(), 3u);  // the click's and two free-hand points
    EXPECT_EQ(d[1], (MapXY{50, 0}));
    EXPECT_EQ(d[2], (MapXY{100, 0}));

    // Begun on a segment, the free-hand points go into it one after the
    // other, as they are drawn.
    set_device({{0, 100}, {300, 100}});
    SketchLineTool s(transform, resolver(), callback());
    s.MouseMove({50, 100});
    s.MouseDown({50, 100}, true);
    for (int i = 1; i <= 10; ++i) s.MouseMove({50 + i * 10.0, 120});
    s.MouseUp({150, 120}, true);
    d = device_of(s);
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(d[0], (MapXY{0, 100}));
    EXPECT_EQ(d[1], (MapXY{50, 100}));
    EXPECT_EQ(d[2], (MapXY{100, 120}));
    EXPECT_EQ(d[3], (MapXY{150, 120}));
    EXPECT_EQ(d[4], (MapXY{300, 100}));
}

TEST_F(tool_fixture, another_tool_made_current_tells_the_owner) {
    SketchPolyTool t(transform, resolver(), callback());
    t.Activate(true);
    EXPECT_TRUE(notices.empty());
    t.MouseDown({5, 5}, true);
    ASSERT_EQ(notices.size(), 1u);  // the click's point 0
    t.Activate(false);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].code, SketchChange::Deactivated);
    EXPECT_FALSE(t.dragging());
}

TEST_F(tool_fixture, set_points_writes_back_and_a_vanished_object_is_refused) {
    set_device({{10, 10}});
    SketchLineTool t(transform, resolver(), callback());
    click(t, {20, 30});
    ASSERT_TRUE(t.SetPoints());
    ASSERT_EQ(points->size(), 2u);
    EXPECT_DOUBLE_EQ((*points)[1].lon, geo_at(20, 30).lon);
    EXPECT_DOUBLE_EQ((*points)[1].lat, geo_at(20, 30).lat);
    // The object went (deleted, or its group reloaded): nothing is written
    // and the tool goes on without touching it.
    points.reset();
    click(t, {40, 40});
    EXPECT_FALSE(t.SetPoints());
    EXPECT_FALSE(t.Reload());
    EXPECT_TRUE(t.points().empty());
}

TEST_F(tool_fixture, the_point_tool_places_drags_and_hovers_its_icon) {
    // A point without coordinates: hover and drag find nothing, the click
    // makes point 0.
    SketchPointTool t(transform, resolver(), callback());
    t.icon_width = 20;
    t.icon_height = 10;
    t.hot_x = 0.5;
    t.hot_y = 1.0;
    int l, tp, r, b;
    EXPECT_FALSE(t.IconRect(l, tp, r, b));
    t.MouseMove({50, 50});
    EXPECT_FALSE(t.over_icon());
    t.MouseDown({100, 100}, true);
    t.MouseUp({100, 100}, true);
    ASSERT_EQ(t.points().size(), 1u);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_DOUBLE_EQ(notices[0].where.lon, geo_at(100, 100).lon);
    ASSERT_TRUE(t.IconRect(l, tp, r, b));
    EXPECT_EQ(l, 90);
    EXPECT_EQ(tp, 90);
    EXPECT_EQ(r, 110);
    EXPECT_EQ(b, 100);
    // Left and top edges inside, right and bottom outside.
    const std::pair<MapXY, bool> hovers[] = {
        {{90, 90}, true}, {{109, 99}, true}, {{110, 95}, false}, {{100, 100}, false}, {{89, 95}, false}};
    for (const auto& [p, over] : hovers) {
        t.MouseMove(p);
        EXPECT_EQ(t.over_icon(), over) << p.x << "," << p.y;
    }
    // A drag of the icon moves the point by the mouse's movement.
    t.MouseDown({95, 95}, true);
    t.MouseMove({105, 90});
    t.MouseMove({115, 80});
    t.MouseUp({115, 80}, true);
    EXPECT_EQ(device_of(t)[0], (MapXY{120, 85}));
    // Elsewhere the point jumps to the click; Esc leaves it.
    click(t, {300, 200});
    EXPECT_EQ(device_of(t)[0], (MapXY{300, 200}));
    EXPECT_FALSE(t.KeyDown(27));
    EXPECT_EQ(t.points().size(), 1u);
}

TEST(SketchCursors, hot_spots_are_the_pixels_the_cursors_point_at) {
    struct Case {
        SketchCursor cursor;
        int hot_x, hot_y;
    };
    const Case cases[] = {{SketchCursor::Point, 5, 11},
                          {SketchCursor::Line, 7, 7},
                          {SketchCursor::Poly, 7, 7},
                          {SketchCursor::Move, 0, 0},
                          {SketchCursor::Add, 0, 0}};
    for (const Case& c : cases) {
        const CursorImage& img = SketchCursorImage(c.cursor);
        EXPECT_EQ(img.hot_x, c.hot_x);
        EXPECT_EQ(img.hot_y, c.hot_y);
        ASSERT_EQ(static_cast<int>(img.rows.size()), img.height);
        EXPECT_EQ(img.rows[img.hot_y][img.hot_x], '#');
    }
}

// ---- drawing

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);

struct draw_fixture : tool_fixture {
    HDC dc = nullptr;
    void SetUp() override {
        dc = gdi::CreateRecordingDC(300, 300);
        clear();
    }
    void clear() {
        RECT all{0, 0, 300, 300};
        HBRUSH white = CreateSolidBrush(kWhite);
        FillRect(dc, &all, white);
        DeleteObject(reinterpret_cast<HGDIOBJ>(white));
    }
    void TearDown() override { DeleteDC(dc); }
};

TEST_F(draw_fixture, a_polygon_by_fill_kind_with_red_vertex_squares) {
    set_device({{50, 50}, {250, 50}, {250, 250}, {50, 250}});
    struct Case {
        int fill_kind;
        COLORREF inside, on_edge;
    };
    const Case cases[] = {{0, kWhite, RGB(0, 0, 255)},
                          {1, RGB(0, 255, 0), RGB(0, 0, 255)},
                          {2, RGB(0, 255, 0), RGB(0, 255, 0)}};
    for (const Case& c : cases) {
        clear();
        SketchPolyTool t(transform, resolver(), callback());
        t.line_color = RGB(0, 0, 255);
        t.fill_color = RGB(0, 255, 0);
        t.fill_kind = c.fill_kind;
        t.Draw(dc);
        EXPECT_EQ(GetPixel(dc, 150, 150), c.inside) << c.fill_kind;
        EXPECT_EQ(GetPixel(dc, 150, 50), c.on_edge) << c.fill_kind;
        // The vertex squares: 6 x 6 from (x - 3, y - 3).
        EXPECT_EQ(GetPixel(dc, 250, 250), kRed);
        EXPECT_EQ(GetPixel(dc, 247, 247), kRed);
        EXPECT_EQ(GetPixel(dc, 252, 252), kRed);
        EXPECT_EQ(GetPixel(dc, 40, 40), kWhite);
    }
}

TEST_F(draw_fixture, a_line_in_its_colour_and_nothing_without_points) {
    SketchLineTool none(transform, resolver(), callback());
    gdi::ClearRecordedCalls(dc);
    none.Draw(dc);
    EXPECT_TRUE(gdi::RecordedCalls(dc).empty());

    set_device({{20, 100}, {280, 100}});
    SketchLineTool t(transform, resolver(), callback());
    t.line_color = RGB(0, 0, 255);
    t.line_width = 3;
    t.Draw(dc);
    EXPECT_EQ(GetPixel(dc, 150, 100), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 150, 101), RGB(0, 0, 255));  // 3 pixels wide
    EXPECT_EQ(GetPixel(dc, 150, 110), kWhite);
    EXPECT_EQ(GetPixel(dc, 20, 100), kRed);
}

TEST_F(draw_fixture, the_point_icon_at_its_hot_spot_framed_by_hover) {
    set_device({{100, 100}});
    SketchPointTool t(transform, resolver(), callback());
    t.icon_width = 20;
    t.icon_height = 20;
    t.hot_x = 0;
    t.hot_y = 0;
    t.icon_bgra.assign(400, 0xFF00FF00);  // opaque green
    t.Draw(dc);
    EXPECT_EQ(GetPixel(dc, 110, 110), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 100, 110), RGB(128, 0, 128));  // the purple frame
    EXPECT_EQ(GetPixel(dc, 95, 95), kWhite);
    t.MouseMove({105, 105});
    ASSERT_TRUE(t.over_icon());
    t.Draw(dc);
    EXPECT_EQ(GetPixel(dc, 100, 110), RGB(255, 255, 0));  // yellow while hovered
}

TEST_F(draw_fixture, a_polygon_of_a_million_vertices_and_far_points_draw_and_hit_test) {
    std::vector<MapXY> device;
    device.reserve(1000000);
    for (int i = 0; i < 1000000; ++i) device.push_back({50 + (i % 200) * 1.0, 50 + (i / 5000) * 1.0});
    set_device(device);
    SketchPolyTool t(transform, resolver(), callback());
    ASSERT_EQ(t.points().size(), 1000000u);
    t.MouseMove({290, 290});
    EXPECT_EQ(t.cursor(), SketchCursor::Poly);
    t.Draw(dc);
    EXPECT_EQ(GetPixel(dc, 100, 100), kRed);
    // Points a continent away are clamped on the device, not overflowed.
    set_device({{-1e12, -1e12}, {1e12, 5}, {150, 1e13}});
    SketchPolyTool far(transform, resolver(), callback());
    far.Draw(dc);
    click(far, {10, 10});
    EXPECT_EQ(far.points().size(), 4u);
}

}  // namespace
