// A polygon drawn on the program's map window of a generated city: the
// plug-in's tool added through the map object's tools and made current,
// points placed by scripted clicks on the window, the shape painted by the
// map's own paint (red vertex squares, the area in its fill colour), and the
// former tool current again once the tool ends.  The map object gives no
// geographic transformation yet, so the test's map object adds a linear one
// and hands everything else to the program's.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "map/view/map_view.h"
#include "mapview/objects/map_object.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_object.h"
#include "platform/win32/input.h"
#include "platform/win32/paint.h"
#include "sketchlayer/plugin/sketch_map_tool.h"
#include "sketchlayer/plugin/sketch_tool_object.h"
#include "tests/mapview/map_window_fixture.h"

using namespace NorvCore;

namespace {

class Point final : public com_object<Point, IMapPoint> {
public:
    Point(double x, double y) : x_(x), y_(y) {}
    HRESULT get_X(double* o) override { return *o = x_, S_OK; }
    HRESULT put_X(double v) override { return x_ = v, S_OK; }
    HRESULT get_Y(double* o) override { return *o = y_, S_OK; }
    HRESULT put_Y(double v) override { return y_ = v, S_OK; }
    HRESULT Set(double x, double y) override { return x_ = x, y_ = y, S_OK; }

private:
    double x_, y_;
};

// The program's map object with a geographic transformation of its own
// (degrees are map units / 100,000).
class GeoMap final : public com_object<GeoMap, IMap, IMapCoordinateTransformationGeo> {
public:
    explicit GeoMap(IMap* map) : map_(map) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        HRESULT hr = com_object::QueryInterface(iid, out);
        // The map's other faces (its device and tools) are the program's.
        return hr == E_NOINTERFACE ? map_->QueryInterface(iid, out) : hr;
    }
    HRESULT get_FullExtent(IMapRect** o) override { return map_->get_FullExtent(o); }
    HRESULT ShowFullExtent() override { return map_->ShowFullExtent(); }
    HRESULT Invalidate(VARIANT_BOOL f) override { return map_->Invalidate(f); }
    HRESULT ShowPos(IMapPoint* p, int32_t s, VARIANT_BOOL f, VARIANT_BOOL d) override { return map_->ShowPos(p, s, f, d); }
    HRESULT SetMapVisibleRect(IMapRect* r, VARIANT_BOOL d) override { return map_->SetMapVisibleRect(r, d); }
    HRESULT GetMapVisibleRect(IMapRect** o) override { return map_->GetMapVisibleRect(o); }
    HRESULT get_HWindow(OLE_HANDLE* o) override { return map_->get_HWindow(o); }
    HRESULT get_Layers(ILayerCollection** o) override { return map_->get_Layers(o); }
    HRESULT get_Tools(IMapTools** o) override { return map_->get_Tools(o); }
    HRESULT get_ContextMenu(IPopupMenu** o) override { return map_->get_ContextMenu(o); }
    HRESULT CopyMap(IDevRect* s, HDC dc, IDevPoint* d) override { return map_->CopyMap(s, dc, d); }
    HRESULT get_CoordinateTransformation(IUnknown** o) override {
        *o = static_cast<IMapCoordinateTransformationGeo*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT get_MapInfoControllers(IMapInfoControllers** o) override { return map_->get_MapInfoControllers(o); }
    HRESULT GetSelection(BSTR t, VARIANT_BOOL f, ISelection** o) override { return map_->GetSelection(t, f, o); }
    HRESULT LocalToGeo(IMapPoint* p, IMapPoint** o) override {
        double x = 0, y = 0;
        p->get_X(&x);
        p->get_Y(&y);
        *o = Point::create<IMapPoint>(x / 1e5, y / 1e5);
        return S_OK;
    }
    HRESULT GeoToLocal(IMapPoint* p, IMapPoint** o) override {
        double x = 0, y = 0;
        p->get_X(&x);
        p->get_Y(&y);
        *o = Point::create<IMapPoint>(x * 1e5, y * 1e5);
        return S_OK;
    }
    HRESULT get_Spheroid(BSTR* o) override { return *o = nullptr, E_NOTIMPL; }

private:
    IMapPtr map_;
};

class SketchOnMapWindow : public mapview_test::map_window_fixture {
protected:
    void SetUp() override {
        map_window_fixture::SetUp();
        open({}, 640, 480);
        owner = std::make_unique<NorvMap::MapObjectOwner>(*map);
        object.Attach(owner->GetMapObject());
        ASSERT_TRUE(object);
        geo.Attach(GeoMap::create<IMap>(object.GetInterfacePtr()));
        drain();
    }
    void TearDown() override {
        geo = nullptr;
        object = nullptr;
        owner.reset();
        map_window_fixture::TearDown();
    }
    // What the map window shows at a point of its client area.
    uint32_t pixel(int x, int y) {
        POINT p = to_frame(POINT{x, y});
        frame_buffer_view fb = window_frame_buffer(frame);
        if (!fb.pixels || p.x < 0 || p.y < 0 || p.x >= fb.width || p.y >= fb.height) return 0xFFFFFFFF;
        return fb.pixels[p.y * fb.stride + p.x] & 0xFFFFFF;
    }
    std::unique_ptr<NorvMap::MapObjectOwner> owner;
    IMapPtr object, geo;
};

TEST_F(SketchOnMapWindow, a_polygon_drawn_with_clicks_and_painted_by_the_map) {
    IMapToolsPtr tools;
    ASSERT_EQ(object->get_Tools(&tools), S_OK);
    IToolBasePtr before;
    ASSERT_EQ(tools->get_CurrentTool(&before), S_OK);
    _bstr_t before_tag;
    before->get_Tag(before_tag.GetAddress());

    auto host = sketch_plugin::MakeToolHost(geo);
    ASSERT_TRUE(host);
    std::vector<sketch::GeoPoint> points;
    auto tool = sketch::SketchMapTool::Create(
        host, sketch::SketchToolKind::Polygon, [&]() { return &points; }, [](sketch::SketchChange, sketch::GeoPoint) {});
    ASSERT_TRUE(tool);
    IToolBasePtr current;
    ASSERT_EQ(tools->get_CurrentTool(&current), S_OK);
    _bstr_t tag;
    current->get_Tag(tag.GetAddress());
    std::string expected = tool->Tag();
    EXPECT_EQ(std::u16string(tag.view()), std::u16string(expected.begin(), expected.end()));

    // Round a block: three clicks on the window.
    click(200, 150);
    click(400, 150);
    click(400, 300);
    ASSERT_EQ(tool->tool().points().size(), 3u);
    auto* poly = dynamic_cast<sketch::SketchPolyTool*>(&tool->tool());
    ASSERT_TRUE(poly);
    poly->fill_color = RGB(0, 160, 0);
    object->Invalidate(VARIANT_TRUE);
    drain();
    // The map's paint drew the tool: red squares on the vertices (within a
    // pixel of the clicks: the map rounds its coordinates), the area green.
    auto red_near = [&](int x, int y) {
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) n += pixel(x + dx, y + dy) == 0xFF0000;
        return n;
    };
    EXPECT_EQ(red_near(200, 150), 9);
    EXPECT_EQ(red_near(400, 150), 9);
    EXPECT_EQ(red_near(400, 300), 9);
    EXPECT_EQ(pixel(360, 180), 0x00A000u);
    EXPECT_NE(pixel(250, 280), 0x00A000u);  // outside the triangle
    // Written back as geographic positions.
    ASSERT_TRUE(tool->SetPoints());
    ASSERT_EQ(points.size(), 3u);

    // The tool ends: off the map, the former tool current again.
    tool.reset();
    IToolBasePtr after;
    ASSERT_EQ(tools->get_CurrentTool(&after), S_OK);
    _bstr_t after_tag;
    after->get_Tag(after_tag.GetAddress());
    EXPECT_EQ(std::u16string(after_tag.view()), std::u16string(before_tag.view()));
    IToolBasePtr gone;
    EXPECT_EQ(tools->FindTool(tag.raw(), &gone), S_FALSE);
    object->Invalidate(VARIANT_TRUE);
    drain();
    EXPECT_EQ(red_near(400, 300), 0);
}

// The tools show cursors of their own, made from their pictures with the
// window system's cursor facility: the map's cursor is the polygon tool's
// cross hairs, the move cursor over a vertex (its box is 3 pixels each way
// of the very pixel clicked: no shift), the add cursor over a segment; the
// former tool's cursor comes back when the tool ends and its cursors go.
TEST_F(SketchOnMapWindow, the_tools_cursors_are_their_own_with_the_hot_spot_where_they_point) {
    auto move_to = [&](int x, int y) {
        POINT p = to_frame(POINT{x, y});
        win32_input::mouse_move(frame, p.x, p.y);
        drain();
    };
    move_to(110, 110);
    HCURSOR before = GetCursor();
    auto host = sketch_plugin::MakeToolHost(geo);
    ASSERT_TRUE(host);
    std::vector<sketch::GeoPoint> points;
    auto tool = sketch::SketchMapTool::Create(
        host, sketch::SketchToolKind::Polygon, [&]() { return &points; }, [](sketch::SketchChange, sketch::GeoPoint) {});
    ASSERT_TRUE(tool);
    // The cursor on the screen as a picture: rows of '#', '.' and ' ' like
    // the tool's own pictures, and its hot spot.
    struct Shown {
        sketch::CursorImage image;
        bool made = false;
    };
    auto shown = [] {
        Shown s;
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        s.made = cursor_pixels(GetCursor(), &w, &h, &s.image.hot_x, &s.image.hot_y, &px);
        s.image.width = w;
        s.image.height = h;
        for (int y = 0; y < h; ++y) {
            std::string row;
            for (int x = 0; x < w; ++x) {
                uint32_t p = px[static_cast<std::size_t>(y) * w + x];
                row += (p >> 24) == 0 ? ' ' : (p & 0xFFFFFF) == 0 ? '#' : '.';
            }
            s.image.rows.push_back(row);
        }
        return s;
    };
    auto expect_cursor = [&](sketch::SketchCursor which, const char* where) {
        SCOPED_TRACE(where);
        Shown s = shown();
        ASSERT_TRUE(s.made) << "a standard cursor shows";
        const sketch::CursorImage& want = sketch::SketchCursorImage(which);
        EXPECT_EQ(s.image.rows, want.rows);
        EXPECT_EQ(s.image.hot_x, want.hot_x);
        EXPECT_EQ(s.image.hot_y, want.hot_y);
    };

    move_to(100, 100);
    expect_cursor(sketch::SketchCursor::Poly, "the tool's own cursor");
    HCURSOR own = GetCursor();
    click(200, 150);
    click(400, 150);
    ASSERT_EQ(tool->tool().points().size(), 2u);
    // The vertex is at the clicked pixel: 2 pixels off it is still on it,
    // 3 pixels to the right is not (the box is v - 3 <= p < v + 3).
    const struct {
        int x, y;
        sketch::SketchCursor cursor;
    } cases[] = {
        {200, 150, sketch::SketchCursor::Move}, {198, 148, sketch::SketchCursor::Move},
        {202, 152, sketch::SketchCursor::Move}, {203, 150, sketch::SketchCursor::Add},
        {300, 151, sketch::SketchCursor::Add},  {300, 160, sketch::SketchCursor::Poly},
        {186, 136, sketch::SketchCursor::Poly},
    };
    for (const auto& c : cases) {
        move_to(c.x, c.y);
        expect_cursor(c.cursor, (std::to_string(c.x) + "," + std::to_string(c.y)).c_str());
    }
    // A click 2 pixels off the vertex grabs it (no new point).
    click(202, 152);
    EXPECT_EQ(tool->tool().points().size(), 2u);

    tool.reset();
    move_to(120, 120);
    EXPECT_EQ(GetCursor(), before) << "the former tool's cursor shows";
    EXPECT_FALSE(cursor_pixels(own, nullptr, nullptr, nullptr, nullptr, nullptr)) << "the tool's cursors are gone";
}

}  // namespace
