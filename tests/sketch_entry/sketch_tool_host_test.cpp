// A drawing tool on a map as the host calls it: added and made current, the
// map window's events through ITool, drawing on the device's DC, another
// tool made current, the tool's end giving the map its former tool back, a
// host that keeps the tool object longer than the tool, and a map without a
// geographic transformation.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/gdi/recorder.h"
#include "platform/win32/input.h"
#include "platform/win32/window_constants.h"
#include "sketchlayer/plugin/sketch_tool_object.h"
#include "sketchlayer/plugin/sketch_map_tool.h"

using namespace NorvCore;
using sketch::CursorImage;
using sketch::GeoPoint;
using sketch::SketchCursor;
using sketch::SketchCursorImage;
using sketch::SketchChange;
using sketch::SketchMapTool;
using sketch::SketchToolKind;

namespace {

// A null tool, a failed get_Tag and a null tag all give an empty string. The view is copied into
// out before the BSTR is freed, and SysFreeString accepts null, so one exit serves each case.
std::u16string tag_of(IToolBase* t) {
    BSTR b = nullptr;
    std::u16string out;
    if (t && SUCCEEDED(t->get_Tag(&b)) && b) out = std::u16string(bstr_view(b));
    SysFreeString(b);
    return out;
}

// A tool of the host itself, current before the plug-in's.
class HostTool final : public com_object<HostTool, IToolBase> {
public:
    // Hands the caller a new string that the caller frees, as tag_of does.
    HRESULT get_Tag(BSTR* out) override {
        *out = bstr_from(u"host-default");
        return S_OK;
    }
};

// One object serves as both a map point and a device point: the double and int32_t overloads read
// and write the same pair of doubles. The conversions in FakeMap can therefore create either
// interface from the same class.
class ValuePoint final : public com_object<ValuePoint, IMapPoint, IDevPoint> {
public:
    ValuePoint(double x, double y) : x_(x), y_(y) {}
    HRESULT get_X(double* o) override { return *o = x_, S_OK; }
    HRESULT put_X(double v) override { return x_ = v, S_OK; }
    HRESULT get_Y(double* o) override { return *o = y_, S_OK; }
    HRESULT put_Y(double v) override { return y_ = v, S_OK; }
    HRESULT Set(double x, double y) override { return x_ = x, y_ = y, S_OK; }
    // The cast drops the fraction towards zero: a stored 250.5 is read as pixel 250 here, while
    // the double getter still gives 250.5.
    HRESULT get_X(int32_t* o) override { return *o = int32_t(x_), S_OK; }
    HRESULT put_X(int32_t v) override { return x_ = v, S_OK; }
    HRESULT get_Y(int32_t* o) override { return *o = int32_t(y_), S_OK; }
    HRESULT put_Y(int32_t v) override { return y_ = v, S_OK; }
    HRESULT Set(int32_t x, int32_t y) override { return x_ = x, y_ = y, S_OK; }

private:
    double x_, y_;
};

// The result of get_X is not checked; v starts at 0, so a getter that writes nothing yields 0.
double x_of(IMapPoint* p) {
    double v = 0;
    p->get_X(&v);
    return v;
}
double y_of(IMapPoint* p) {
    double v = 0;
    p->get_Y(&v);
    return v;
}

// The map: 10 map units a pixel with y upwards on a 300-pixel device, and
// geographic degrees of a thousand map units; its tool list makes a tool
// current as the host does (the old one deactivated, the new one activated).
class FakeMap final
    : public com_object<FakeMap, IMap, IMapDevice, IMapTools, IMapCoordinateTransformationGeo> {
public:
    // Attach takes over the reference that create returns, without adding one. The host's tool is
    // put in the list and made current directly, so no activation happens for it here.
    explicit FakeMap(bool geographic) : geographic_(geographic) {
        dc = gdi::CreateRecordingDC(300, 300);
        host_default.Attach(HostTool::create<IToolBase>());
        tools.push_back(host_default);
        current = host_default;
    }
    ~FakeMap() override { DeleteDC(dc); }

    // IMap
    HRESULT get_FullExtent(IMapRect**) override { return E_NOTIMPL; }
    HRESULT ShowFullExtent() override { return E_NOTIMPL; }
    // Only counts the requests, so that a test can see that the tool asked for a redraw; nothing
    // is painted.
    HRESULT Invalidate(VARIANT_BOOL) override {
        ++invalidations;
        return S_OK;
    }
    HRESULT ShowPos(IMapPoint*, int32_t, VARIANT_BOOL, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT SetMapVisibleRect(IMapRect*, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT GetMapVisibleRect(IMapRect**) override { return E_NOTIMPL; }
    HRESULT get_HWindow(OLE_HANDLE*) override { return E_NOTIMPL; }
    HRESULT get_Layers(ILayerCollection**) override { return E_NOTIMPL; }
    HRESULT get_Tools(IMapTools** out) override {
        // The map is its own tool list, so the caller gets a counted reference to this same object
        // and has to release it.
        AddRef();
        *out = this;
        return S_OK;
    }
    HRESULT get_ContextMenu(IPopupMenu**) override { return E_NOTIMPL; }
    HRESULT CopyMap(IDevRect*, HDC, IDevPoint*) override { return E_NOTIMPL; }
    HRESULT get_CoordinateTransformation(IUnknown** out) override {
        *out = nullptr;
        // The one place where the constructor's flag matters: without it the caller gets a null
        // pointer and a failure code, which is how a test makes a map with no geographic
        // transformation.
        if (!geographic_) return E_NOTIMPL;
        *out = static_cast<IMapCoordinateTransformationGeo*>(this);
        // Pays for the reference just stored in out. The cast above is needed because several
        // interface bases each lead to IUnknown, so one has to be named.
        AddRef();
        return S_OK;
    }
    HRESULT get_MapInfoControllers(IMapInfoControllers**) override { return E_NOTIMPL; }
    HRESULT GetSelection(BSTR, VARIANT_BOOL, ISelection**) override { return E_NOTIMPL; }

    // IMapDevice
    HRESULT get_Type(DeviceType* out) override {
        *out = DeviceTypeWindow;
        return S_OK;
    }
    // The DC is lent: the map keeps it, tests read its pixels afterwards, and the destructor
    // deletes it.
    HRESULT get_SafeDC(HDC* out) override {
        *out = dc;
        return S_OK;
    }
    HRESULT get_DeviceRect(IDevRect**) override { return E_NOTIMPL; }
    HRESULT get_Scale(int32_t*) override { return E_NOTIMPL; }
    // Scales by ten and turns y over, since device rows count downwards: map point (2500, 2500)
    // becomes pixel (250, 50).
    HRESULT MapToDevice(IMapPoint* p, IDevPoint** out) override {
        *out = ValuePoint::create<IDevPoint>(x_of(p) / 10, 300 - y_of(p) / 10);
        return S_OK;
    }
    // The inverse of MapToDevice: pixel (250, 50) becomes (2500, 2500), from 250 * 10 and (300 -
    // 50) * 10.
    HRESULT DeviceToMap(IDevPoint* p, IMapPoint** out) override {
        int32_t x = 0, y = 0;
        p->get_X(&x);
        p->get_Y(&y);
        *out = ValuePoint::create<IMapPoint>(x * 10.0, (300 - y) * 10.0);
        return S_OK;
    }
    HRESULT MapToDeviceMeasure(double, int32_t*) override { return E_NOTIMPL; }
    HRESULT DeviceToMapMeasure(int32_t, double*) override { return E_NOTIMPL; }

    // IMapTools
    HRESULT AddTool(IToolBase* t) override {
        if (!t) return E_INVALIDARG;
        tools.push_back(_com_ptr_t<IToolBase>(t));
        return S_OK;
    }
    // Removing the current tool deactivates it and leaves no current tool at all. No successor is
    // chosen here, so a test that finds host_default current afterwards shows that the plug-in's
    // side put it back.
    HRESULT RemoveTool(IToolBase* t) override {
        auto it = std::find_if(tools.begin(), tools.end(), [&](const _com_ptr_t<IToolBase>& x) { return x == t; });
        if (it == tools.end()) return E_FAIL;
        if (current == t) {
            activate(current, false);
            current = nullptr;
        }
        tools.erase(it);
        return S_OK;
    }
    // Refuses null and tools that were not added, before anything changes. Choosing the tool that
    // is already current deactivates it and activates it again.
    HRESULT putref_CurrentTool(IToolBase* t) override {
        if (!t) return E_INVALIDARG;
        if (std::none_of(tools.begin(), tools.end(), [&](const _com_ptr_t<IToolBase>& x) { return x == t; }))
            return E_FAIL;
        // Runs before current changes, so a tool told of its deactivation can still find itself as
        // the map's current tool.
        activate(current, false);
        current = t;
        activate(current, true);
        return S_OK;
    }
    HRESULT get_CurrentTool(IToolBase** out) override {
        *out = current.GetInterfacePtr();
        // The caller receives its own reference. With no current tool it gets null and S_FALSE,
        // which still passes SUCCEEDED, so the pointer has to be checked too.
        if (*out) (*out)->AddRef();
        return *out ? S_OK : S_FALSE;
    }
    HRESULT FindTool(BSTR, IToolBase**) override { return E_NOTIMPL; }
    HRESULT SetDefaultTool() override { return putref_CurrentTool(host_default); }

    // IMapCoordinateTransformationGeo
    HRESULT LocalToGeo(IMapPoint* p, IMapPoint** out) override {
        *out = ValuePoint::create<IMapPoint>(x_of(p) / 1000, y_of(p) / 1000);
        return S_OK;
    }
    // The inverse of LocalToGeo: 2.5 degrees becomes 2500 map units, which MapToDevice puts at x =
    // 250.
    HRESULT GeoToLocal(IMapPoint* p, IMapPoint** out) override {
        *out = ValuePoint::create<IMapPoint>(x_of(p) * 1000, y_of(p) * 1000);
        return S_OK;
    }
    HRESULT get_Spheroid(BSTR*) override { return E_NOTIMPL; }

    // The plug-in's tool object as the host keeps it.
    _com_ptr_t<ITool> plugin_tool() {
        // Takes the first entry that is not the host's own, so it suits a map with one plug-in
        // tool. The returned pointer holds its own reference and keeps the object alive after the
        // tool leaves the list.
        for (auto& t : tools)
            if (t != host_default) return _com_ptr_t<ITool>(t.GetInterfacePtr());
        return nullptr;
    }

    HDC dc = nullptr;
    int invalidations = 0;
    std::vector<_com_ptr_t<IToolBase>> tools;
    // current is null after the current tool has been removed and until another is chosen.
    _com_ptr_t<IToolBase> current, host_default;

private:
    // Asks the tool for ITool and skips it if there is none. HostTool offers only IToolBase, so
    // switching to or from it calls Activate on the plug-in's tool alone.
    static void activate(IToolBase* t, bool on) {
        _com_ptr_t<ITool> tool(t);
        VARIANT_BOOL ok = VARIANT_FALSE;
        if (tool) tool->Activate(on ? VARIANT_TRUE : VARIANT_FALSE, &ok);
    }
    bool geographic_;
};

struct host_fixture : ::testing::Test {
    // Borrowed from map, which holds the reference; valid only as long as map keeps the object.
    FakeMap* fake = nullptr;
    _com_ptr_t<IMap> map;
    std::optional<std::vector<GeoPoint>> points = std::vector<GeoPoint>{};
    std::vector<SketchChange> notices;

    void make(bool geographic) {
        IMap* m = FakeMap::create<IMap>(geographic);
        fake = static_cast<FakeMap*>(m);
        map.Attach(m);
    }
    // Both callbacks capture the fixture, so the tool has to end before it does; the tests keep it
    // in a local variable. Points are handed out by address, so what the tool writes shows up in
    // points. The result is null when no tool can be made.
    std::shared_ptr<SketchMapTool> tool(const std::shared_ptr<sketch_plugin::ToolHost>& host, SketchToolKind kind) {
        return SketchMapTool::Create(
            host, kind, [this]() -> std::vector<GeoPoint>* { return points ? &*points : nullptr; },
            [this](SketchChange c, GeoPoint) { notices.push_back(c); });
    }
    // Success alone is not enough: a tool that leaves an event to the host also returns S_OK, but
    // with VARIANT_FALSE.
    static bool handled(HRESULT hr, VARIANT_BOOL v) { return SUCCEEDED(hr) && v == VARIANT_TRUE; }
    // Sends the move a real mouse would make before the press. A failed ASSERT leaves only this
    // function, so the calling test carries on and fails at its own checks.
    static void click(ITool* t, int x, int y) {
        VARIANT_BOOL v = VARIANT_FALSE;
        t->OnMouseMove(0, x, y, &v);
        ASSERT_TRUE(handled(t->OnMouseDown(MouseButtonLeft, 0, x, y, &v), v));
        ASSERT_TRUE(handled(t->OnMouseUp(MouseButtonLeft, 0, x, y, &v), v));
    }
};

TEST_F(host_fixture, a_polygon_drawn_with_clicks_through_the_hosts_tool_calls) {
    make(true);
    auto host = sketch_plugin::MakeToolHost(map);
    ASSERT_TRUE(host);
    auto t = tool(host, SketchToolKind::Polygon);
    ASSERT_TRUE(t);
    // Added and current; its tag names it.
    ASSERT_EQ(fake->tools.size(), 2u);
    _com_ptr_t<ITool> object = fake->plugin_tool();
    ASSERT_TRUE(object);
    EXPECT_EQ(fake->current, _com_ptr_t<IToolBase>(object.GetInterfacePtr()));
    std::string tag = t->Tag();
    // Widens the tag char by char, which matches only while the tag is plain ASCII.
    EXPECT_EQ(tag_of(object), std::u16string(tag.begin(), tag.end()));
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // tag is left open.
    EXPECT_EQ(tag_of(object).rfind(u"1001SketchlayersTool", 0), 0u);

    // Taken after the tool was made, so redraws asked for during its creation do not count.
    int before = fake->invalidations;
    click(object, 50, 50);
    click(object, 250, 50);
    click(object, 250, 250);
    EXPECT_GT(fake->invalidations, before);
    ASSERT_EQ(t->tool().points().size(), 3u);
    // The right button and a double click are left to the host.
    VARIANT_BOOL v = VARIANT_TRUE;
    // v starts as VARIANT_TRUE, so finding VARIANT_FALSE proves that the call wrote its answer.
    object->OnMouseDown(MouseButtonRight, 0, 10, 10, &v);
    EXPECT_EQ(v, VARIANT_FALSE);
    object->OnMouseDblClk(MouseButtonLeft, 0, 10, 10, &v);
    EXPECT_EQ(v, VARIANT_FALSE);

    // The cursor over a vertex is the tools' own move cursor: the picture
    // with its hot spot at the arrow's tip.
    object->OnMouseMove(0, 250, 250, &v);
    OLE_HANDLE cursor = 0;
    ASSERT_EQ(object->get_Cursor(&cursor), S_OK);
    {
        // OLE_HANDLE is a 32-bit integer; it is widened to pointer size before it becomes a
        // handle.
        HCURSOR shown = reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(cursor));
        int w = 0, hgt = 0, hx = -1, hy = -1;
        std::vector<uint32_t> px;
        ASSERT_TRUE(cursor_pixels(shown, &w, &hgt, &hx, &hy, &px)) << "a standard cursor";
        const CursorImage& move = SketchCursorImage(SketchCursor::Move);
        EXPECT_EQ(w, move.width);
        EXPECT_EQ(hgt, move.height);
        EXPECT_EQ(hx, move.hot_x);
        EXPECT_EQ(hy, move.hot_y);
        // Has to hold before the loop below, which indexes px row by row as y * w + x.
        ASSERT_EQ(px.size(), static_cast<std::size_t>(w) * hgt);
        for (int y = 0; y < hgt; ++y)
            for (int x = 0; x < w; ++x) {
                char c = move.rows[y][x];
                // A '#' is opaque black, a '.' opaque white, and any other character a fully
                // transparent pixel.
                uint32_t want = c == '#' ? 0xFF000000u : c == '.' ? 0xFFFFFFFFu : 0u;
                ASSERT_EQ(px[static_cast<std::size_t>(y) * w + x], want) << x << "," << y;
            }
    }

    // Drawn on the device's DC: the area in white, the vertices in red.
    ASSERT_EQ(object->OnDraw(static_cast<IMapDevice*>(fake)), S_OK);
    EXPECT_EQ(GetPixel(fake->dc, 250, 50), RGB(255, 0, 0));
    // The triangle's long side runs along y = x, so (200, 100) lies inside it, away from edges and
    // vertices. The next probe, (150, 50), is halfway along the top edge, 100 pixels from either
    // vertex.
    EXPECT_EQ(GetPixel(fake->dc, 200, 100), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(fake->dc, 150, 50), RGB(0, 0, 0));  // the black contour

    // Written back as geographic positions.
    ASSERT_TRUE(t->SetPoints());
    ASSERT_EQ(points->size(), 3u);
    // Follows the second click: pixel (250, 50) is map point (2500, 2500), and a thousand units to
    // the degree gives 2.5 for both values.
    EXPECT_DOUBLE_EQ((*points)[1].lon, 2.5);
    EXPECT_DOUBLE_EQ((*points)[1].lat, 2.5);
}

TEST_F(host_fixture, another_tool_made_current_and_the_tools_end) {
    make(true);
    auto host = sketch_plugin::MakeToolHost(map);
    auto t = tool(host, SketchToolKind::Line);
    ASSERT_TRUE(t);
    _com_ptr_t<ITool> object = fake->plugin_tool();
    // Becoming current on creation sends the owner no notice, so the single one counted below
    // comes from the switch.
    ASSERT_TRUE(notices.empty());
    // The user picks the host's tool: the owner hears it.
    ASSERT_EQ(fake->putref_CurrentTool(fake->host_default), S_OK);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], SketchChange::Deactivated);
    // Made current again, then ended: off the map, the former tool back.
    ASSERT_EQ(fake->putref_CurrentTool(object), S_OK);
    t.reset();
    EXPECT_EQ(fake->tools.size(), 1u);
    // RemoveTool leaves current empty, so this holds only if the ending tool's side makes the
    // former tool current again.
    EXPECT_EQ(fake->current, fake->host_default);
    // The host still holds the object: its calls are answered, as not
    // handled, without the tool.
    VARIANT_BOOL v = VARIANT_TRUE;
    EXPECT_EQ(object->OnMouseDown(MouseButtonLeft, 0, 5, 5, &v), S_OK);
    EXPECT_EQ(v, VARIANT_FALSE);
    EXPECT_EQ(object->OnKeyDown(27, 0, &v), S_OK);
    EXPECT_EQ(v, VARIANT_FALSE);
    EXPECT_EQ(object->OnDraw(static_cast<IMapDevice*>(fake)), S_OK);
    // Starts at 1 so that the 0 expected below must have been written by the call.
    OLE_HANDLE cursor = 1;
    object->get_Cursor(&cursor);
    EXPECT_EQ(cursor, 0u);
}

TEST_F(host_fixture, the_host_going_first_takes_its_tools_off_the_map) {
    make(true);
    auto host = sketch_plugin::MakeToolHost(map);
    auto t = tool(host, SketchToolKind::Point);
    ASSERT_TRUE(t);
    ASSERT_EQ(fake->tools.size(), 2u);
    // The tool is still held by t here, so its object leaves the map because the host ends, not
    // because the tool does.
    host.reset();
    EXPECT_EQ(fake->tools.size(), 1u);
    EXPECT_EQ(fake->current, fake->host_default);
    // The tool outlives its host: it writes nothing and ends quietly.
    EXPECT_FALSE(t->SetPoints());
    // Input is still accepted with the host gone; only the writing back of points is refused.
    EXPECT_TRUE(t->MouseDown(true, 10, 10));
    t.reset();
}

TEST_F(host_fixture, a_map_without_geographic_positions_gets_no_tool) {
    make(false);
    auto host = sketch_plugin::MakeToolHost(map);
    ASSERT_TRUE(host);
    // The host object can be made for such a map; it is the creation of the tool that fails. The
    // next two checks show that the failed attempt leaves neither an extra entry nor a changed
    // current tool.
    EXPECT_FALSE(tool(host, SketchToolKind::Polygon));
    EXPECT_EQ(fake->tools.size(), 1u);
    EXPECT_EQ(fake->current, fake->host_default);
    EXPECT_FALSE(sketch_plugin::MakeToolHost(nullptr));
}

}  // namespace
