// What a user sees: directory results marked on the buildings of the demo
// city in the map window, a crowded building's group icon, and the layers
// window with the legend tree, in windows of the X11 backend under a
// private Xvfb, read back from the server; screenshots kept as artefacts.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <set>

#include "api/raster_objects.h"
#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "mapview/centroid_cache.h"
#include "mapview/infolayers/info_layer_resources.h"
#include "mapview/infolayers/map_info_block.h"
#include "mapview/infolayers/map_info_layer_commands.h"
#include "mapview/infolayers/map_info_layer_data_tree.h"
#include "mapview/infolayers/map_info_layers_window.h"
#include "mapview/infolayers/norv_map_info_layer.h"
#include "mapview/resource_rasters.h"
#include "platform/win32/clock.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/x11_backend.h"
#include "tests/mapview/map_window_fixture.h"
#include "tests/support/test_font.h"
#include "tests/support/x11_display.h"
#include "tests/support/xvfb.h"
#include "ui/menus/popup_menu.h"
#include "ui/ribbon/delayed_action.h"
#include "ui/theme/norv_paint_manager.h"
#include "util/utf8.h"

using namespace NorvMap;

namespace {

// One server serves the whole run: SetUp calls start on this object for each test, and only the
// global environment's TearDown stops it.
norv_test::private_xvfb xvfb;

struct xvfb_env : ::testing::Environment {
    void TearDown() override { xvfb.stop(); }
};
// The initializer runs before main, so the environment is registered before any test starts.
// GoogleTest takes ownership of the object, which is why nothing here deletes it.
const auto* env = ::testing::AddGlobalTestEnvironment(new xvfb_env);

// The city window over the map window, as the information layers see it.
class info_city_context : public mapview_test::test_city_context, public InfoLayerContext {
public:
    using test_city_context::test_city_context;
    // The window goes first and the tree second, while the theme and the centroid registry still
    // exist. Left to the implicit order, the members declared later, theme and centroids, would be
    // destroyed ahead of the window, which was given a pointer to this context.
    ~info_city_context() override {
        window.reset();
        tree.reset();
    }
    // The getters that go through the map answer null, or an empty rectangle, once the fixture has
    // cleared the map pointer. That lets teardown code call them while the view is being
    // destroyed.
    IVLMapView* GetEngineView() override { return map ? map->GetEngineView() : nullptr; }
    IVLMapProject* GetMapProject() override { return map ? map->GetProject() : nullptr; }
    HWND GetMapWindow() override { return map ? map->GetSafeHwnd() : nullptr; }
    HWND GetFrameWindow() override { return frame; }
    void RedrawMap() override {
        if (map) map->Redraw();
    }
    RECT GetTopRightPanelRect() override { return map ? map->GetPanelRect(0) : RECT{}; }
    message_pump* GetMessageLoop() override { return &loop; }
    // The tree is made on the first request and then shared, so whoever asks this context for it
    // sees the same legend state.
    std::shared_ptr<MapInfoLayerDataTree> GetMapInfoLayerDataTree() override {
        if (!tree) tree = std::make_shared<MapInfoLayerDataTree>(this);
        return tree;
    }
    // With create false the answer stays null until some caller has asked with true. The context
    // keeps ownership, so callers must not delete the pointer.
    MapInfoLayersWindow* GetMapInfoLayersWindow(bool create) override {
        if (!window && create) window = std::make_unique<MapInfoLayersWindow>(this);
        return window.get();
    }
    NorvCore::IPopupMenu* CreatePopupMenu() override {
        return NorvUtil::NorvCOMPopupMenu::Create(this, container);
    }
    NorvCore::IMapInfoControllers* GetMapInfoControllers() override { return nullptr; }
    // An id without a point gives false: no map or project, no cache for the layer, a failed
    // lookup, or a standard exception thrown by the lookup itself. visible_buildings depends on
    // this, because it tries ids that mostly name no building.
    bool GetFeaturePoint(int32_t layer_id, int32_t oid, GeoPoint* out) override {
        if (!map || !map->GetProject()) return false;
        if (!centroids)
            centroids = std::make_unique<CentroidCacheRegistry>(file, map->GetProject());
        CentroidCache* c = centroids->GetLayerCache(layer_id);
        try {
            return c && c->GetCentroid(static_cast<uint32_t>(oid), out, true);
        } catch (const std::exception&) {
            return false;
        }
    }
    NorvUtil::CommandButtonContext* GetCommandButtonContext() override { return this; }
    NorvPaintManager* GetWindowTheme() override { return theme.get(); }
    // There is a single slot: an action posted before the last one has run replaces it. The
    // fixture's idle() empties the slot and runs the action.
    void PostDelayedAction(DelayedAction* a) override { pending = a; }

    std::shared_ptr<MapInfoLayerDataTree> tree;
    std::unique_ptr<MapInfoLayersWindow> window;
    std::unique_ptr<CentroidCacheRegistry> centroids;
    DelayedAction* pending = nullptr;
    std::unique_ptr<NorvPaintManager> theme;
};

LRESULT frame_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcW(h, m, w, l);
}

// The directory's icons come from the map window's raster factory, as the
// program makes them.
_com_ptr_t<IUnknown> icon_of(uint32_t id) {
    // The false argument makes the smart pointer take over the reference MakeRaster returned
    // instead of adding a second one, which would never be released.
    return _com_ptr_t<IUnknown>(NorvMap::PngResourceRasterFactory().MakeRaster(id, u"PNG"), false);
}

class InfoLayersOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip leaves SetUp at once, but GoogleTest still calls TearDown. The file, context,
        // map, frame and display are then all unset, hence the null checks there.
        if (!xvfb.start(1280, 900)) GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
        std::string error;
        // The backend is installed ahead of the first CreateWindowExW, since the test later asks
        // for the X window behind each top-level window.
        ASSERT_TRUE(win32_x11::install(xvfb.display(), &error)) << error;
        xvfb.leave_to_clients();
        setenv("NORV_REGISTRY_DIR", (dir / "registry").c_str(), 1);
        win32_clock::use_virtual(true);
        file = std::make_unique<NorvData::base_file>(unicore::from_utf8(NORV_DEMO_CITY));
        ctx = std::make_unique<info_city_context>(file.get());
        ctx->theme = std::make_unique<NorvPaintManager>();
        ctx->theme->SetFontFace(norv_test::kTestFontFace, 11);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &frame_proc;
        wc.lpszClassName = u"InfoLayersTestFrame";
        RegisterClassExW(&wc);
        // The frame is a borderless popup with the map at its origin, so a point in the map's
        // client area has the same coordinates in the frame. The balloon check relies on this when
        // it passes marker rectangles to shown() unconverted.
        frame = CreateWindowExW(0, u"InfoLayersTestFrame", u"Светлоярск", WS_POPUP | WS_VISIBLE, 0,
                                0, 1000, 700, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        // The frame is stored before the view is built, because the view's constructor receives
        // the context, and GetFrameWindow answers from this field.
        ctx->frame = frame;
        map = std::make_unique<MapView>(frame, ctx.get());
        ctx->map = map.get();
        map->GetProject()->SetOption(kOptAnimate, 0);
        MoveWindow(map->GetSafeHwnd(), 0, 0, 1000, 700, TRUE);
        // This is a second, independent client connection. Pixels are read and clicks are sent
        // through it, so they pass through the server and not through the backend's own
        // connection.
        x = XOpenDisplay(xvfb.display().c_str());
        ASSERT_NE(x, nullptr);
        idle();
    }
    // The order matters. The layers window goes while the map is still there, then the context
    // forgets the map before the map is destroyed. The drain comes while the context still exists,
    // because pre_translate belongs to its loop, and the file goes last since the context was
    // built on a raw pointer to it.
    void TearDown() override {
        if (x) XCloseDisplay(x);
        if (ctx) {
            ctx->window.reset();
            ctx->map = nullptr;
        }
        map.reset();
        if (frame) DestroyWindow(frame);
        drain();
        ctx.reset();
        file.reset();
    }
    // The count limits the loop, so a handler that keeps posting messages cannot hang the test. A
    // message that pre_translate accepts is not dispatched again.
    void drain() {
        MSG m;
        for (int i = 0; i < 100000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
            if (ctx && ctx->loop.pre_translate(m)) continue;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    void idle() {
        drain();
        if (ctx) {
            // The slot is cleared before the action runs, so an action that posts another one
            // during Run leaves it for the next idle() instead of having it wiped.
            if (DelayedAction* a = std::exchange(ctx->pending, nullptr)) a->Run(0);
            // Idle passes repeat with a rising count until the loop reports that no work is left;
            // the drain afterwards delivers whatever they posted.
            for (long n = 0; ctx->loop.on_idle(n); ++n) {
            }
        }
        drain();
    }
    bool pump_until(const std::function<bool()>& done) {
        return norv_test::pump_until([this] { idle(); }, done);
    }
    // The pixel the server shows in a top-level window, as 0xRRGGBB.
    long shown(HWND top, POINT p) {
        return norv_test::x_pixel(x, win32_x11::x_window_of(top), p.x, p.y);
    }
    // The point is in the window's client coordinates. Nothing is pumped here, so the click takes
    // effect only once the caller pumps messages, as the pump_until after each call does.
    void send_click(HWND top, POINT p) {
        Window w = win32_x11::x_window_of(top);
        norv_test::x_move(x, w, p.x, p.y);
        norv_test::x_click(x, w, p.x, p.y);
    }
    // The buildings whose points lie in the middle of the map window: the
    // objects of the buildings' table, asked by id (map object ids are
    // shared by all tables, so most ids name no building).
    std::vector<int32_t> visible_buildings(IVLMapLayer* buildings) {
        IVLMapProject* project = map->GetProject();
        // The record count lets the scan stop as soon as every building has been met, instead of
        // trying all ids up to the limit. The limit still ends it when some records have no point.
        const int32_t total = project->GetRecordCount(project->FindTable("UMLRHOUS"));
        GeoRect v = map->GetVisibleRect();
        // An eighth is trimmed from each side: a view 8000 units wide loses 1000 left and right
        // and keeps the middle 6000. Markers on the buildings found therefore stay away from the
        // window's edges.
        const int32_t mx = (v.maxX - v.minX) / 8, my = (v.maxY - v.minY) / 8;
        GeoRect middle(v.minX + mx, v.minY + my, v.maxX - mx, v.maxY - my);
        std::vector<int32_t> found;
        int32_t buildings_met = 0;
        for (int32_t oid = 1; oid < 400000 && buildings_met < total; ++oid) {
            GeoPoint p;
            if (!ctx->GetFeaturePoint(buildings->GetId(), oid, &p)) continue;
            ++buildings_met;
            if (middle.ContainsPoint(p)) found.push_back(oid);
        }
        return found;
    }

    norv_test::temp_dir dir;
    std::unique_ptr<NorvData::base_file> file;
    std::unique_ptr<info_city_context> ctx;
    std::unique_ptr<MapView> map;
    HWND frame = nullptr;
    Display* x = nullptr;
};

// This is the 0xRRGGBB layout that shown() returns. A COLORREF holds red in the low byte, so it
// has to be taken apart before the two can be compared.
long rgb(int r, int g, int b) {
    return long(r) << 16 | long(g) << 8 | b;
}

// Each channel is compared separately. For a wanted rgb(215, 45, 35) and the default tolerance,
// red may be 175 to 255, green 5 to 85 and blue 0 to 75. A negative value is no colour and never
// matches.
bool near(long v, long want, int tolerance = 40) {
    if (v < 0) return false;
    for (int shift : {0, 8, 16})
        if (std::abs(int((v >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

}  // namespace

TEST_F(InfoLayersOnX11,
       MarkersOfTheDirectoryStandOnTheDemoCitysBuildingsAndTheLayersWindowShowsThem) {
    IVLMapProject* project = map->GetProject();
    IVLMapLayer* buildings = project->FindLayerByTable("UMLRHOUS", true);
    ASSERT_NE(buildings, nullptr);
    // The town centre at a street scale.
    const GeoRect extent = project->GetExtent();
    // Each coordinate is halved before the addition, so the sum of two large ones cannot overflow.
    map->GetEngineView()->ShowPoint(extent.minX / 2 + extent.maxX / 2,
                                    extent.minY / 2 + extent.maxY / 2, false, 4000, false, true);
    idle();
    std::vector<int32_t> oids = visible_buildings(buildings);
    // The later counts need this many. With 41 buildings every third one gives 14 marks, 2 for the
    // advertisers' block and 12 for the common one, which leaves room for the more than five red
    // balloons expected below.
    ASSERT_GT(oids.size(), 40u);

    // The organisation directory's blocks under their group, and a plug-in.
    NorvMapInfoLayer* layer = BuildingsInfoLayer(*ctx, true);
    ASSERT_NE(layer, nullptr);
    _com_ptr_t<IUnknown> group(
        static_cast<NorvCore::IControlPlacement*>(
            MapInfoLayerBlockGroup::create<MapInfoLayerBlockGroup>(
                _bstr_t(u"Norv.DirOrg.ILBlockGroup"), _bstr_t(u"Организации"), _bstr_t(),
                icon_of(342).GetInterfacePtr(), _bstr_t(u"0001MapInfoLayerBlockGroup:"))),
        false);
    // The returned pointer takes over the reference from create. The plug-ins pass a null parent
    // and so stand outside the directory's group.
    auto make = [&](const char16_t* tag, const char16_t* caption, uint32_t icon,
                    const char16_t* code, IUnknown* parent) {
        auto* b = MapInfoLayerBlockBase::create<MapInfoLayerBlockBase>(
            _bstr_t(tag), _bstr_t(caption), _bstr_t(), icon_of(icon).GetInterfacePtr(),
            _bstr_t(code), parent, nullptr);
        return _com_ptr_t<NorvCore::IMapInfoLayerBlock>(
            static_cast<NorvCore::IMapInfoLayerBlock*>(b), false);
    };
    auto adv = make(u"Norv.DirOrg.ILBlockAdv", u"Организации (рекламодатели)", 408,
                    u"0001MapInfoLayerBlock:", group);
    auto common =
        make(u"Norv.DirOrg.ILBlockCommon", u"Организации", 342, u"0001MapInfoLayerBlock:", group);
    layer->RegisterBlock(adv, true);
    layer->RegisterBlock(common, true);
    std::vector<_com_ptr_t<NorvCore::IMapInfoLayerBlock>> plugins;
    // Nine is the most that one digit can number: u'1' + i runs from 1 to 9, and a tenth caption
    // would end in a colon.
    for (int i = 0; i < 9; ++i) {
        plugins.push_back(make(u"Test.Plugin",
                               (u"Плагин " + std::u16string(1, char16_t(u'1' + i))).c_str(), 408,
                               u"5000TestLayer:0100", nullptr));
        layer->RegisterBlock(plugins.back(), false);
    }
    // Every third building found, one in five of them an advertiser's; the
    // middle one carries every plug-in too.
    int marked = 0;
    for (size_t i = 0; i < oids.size(); i += 3, ++marked)
        static_cast<MapInfoLayerBlockBase*>(marked % 5 == 4 ? adv.GetInterfacePtr()
                                                            : common.GetInterfacePtr())
            ->AddObject(oids[i]);
    // The middle index is rounded down to a multiple of three so that it is one the loop above
    // marked. With 50 buildings, 25 becomes 24, the ninth mark, which went to the common block;
    // the nine plug-ins then make ten blocks on one building.
    const int32_t crowded = oids[oids.size() / 2 / 3 * 3];
    for (auto& p : plugins)
        static_cast<MapInfoLayerBlockBase*>(p.GetInterfacePtr())->AddObject(crowded);
    idle();

    // The crowded building: its group icon east, seen on the server.
    GeoPoint c;
    ASSERT_TRUE(ctx->GetFeaturePoint(buildings->GetId(), crowded, &c));
    POINT d;
    map->GetEngineView()->GetScreen()->MapToDevice(&c, &d, 1);
    bool group_icon = false;
    // The comparison is in map units and exact, so a group icon on a neighbouring building cannot
    // pass for this one.
    for (const DrawnMarker& m : layer->GetDrawnMarkers(map->GetEngineView()->GetScreen()))
        if (m.key == kGroupMarkerKey && m.x == c.x && m.y == c.y) group_icon = true;
    EXPECT_TRUE(group_icon);
    // The red balloon of the common block stands on a building: somewhere a
    // marked building shows the balloon's red.
    size_t red = 0;
    ASSERT_TRUE(pump_until([&] {
        // The condition may be evaluated many times, so the count restarts on each round;
        // otherwise the same few markers would add up to a pass.
        red = 0;
        for (const DrawnMarker& m : layer->GetDrawnMarkers(map->GetEngineView()->GetScreen())) {
            if (m.key != layer->KeyOfBlock(common)) continue;
            POINT at{(m.rect.left + m.rect.right) / 2, m.rect.top + 2};
            if (near(shown(frame, at), rgb(215, 45, 35))) ++red;
        }
        return red > 5;
    }));
    EXPECT_TRUE(save_window_png(frame, norv_test::artefact_path("infolayer-markers-demo.png")));

    // The layers window over the map, with the directory's group expanded.
    IUnknown* out = nullptr;
    ASSERT_EQ(ShowMapInfoLayerWindow::Create(ctx.get(), &out), S_OK);
    NorvCore::ICommandActionPtr show(out);
    // The smart pointer holds its own reference by now, so the one handed out by Create is dropped
    // and the command lives as long as show does.
    out->Release();
    ASSERT_EQ(show->OnCommand(), S_OK);
    // The field is read directly, because GetMapInfoLayersWindow(true) would create a missing
    // window and hide a command that had failed to.
    MapInfoLayersWindow* w = ctx->window.get();
    ASSERT_TRUE(w && w->IsVisible());
    TreeContainer& tc = *w->Container();
    ASSERT_EQ(tc.SectionCount(), 1u);
    PopupTreeCtrl& tree = *tc.SectionTree(0);
    PopupTreeCtrl::Item org = tree.FindItem(LegendKeyOf(group));
    ASSERT_NE(org, PopupTreeCtrl::kNoItem);
    tree.Expand(org, true);
    idle();
    // The caption band in the theme's look, seen on the server: the colour
    // the theme gives a caption band above its text.
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(mem, 200, TreeContainerLabel::kHeight);
    HGDIOBJ old = SelectObject(mem, bmp);
    // The caption is drawn with empty text so that no glyph can touch the sampled pixel, which
    // lies at the same offset, 30 and 2, as the point read from the real label.
    ctx->theme->DrawPanelCaption(mem, u"", RECT{0, 0, 200, TreeContainerLabel::kHeight});
    COLORREF face = GetPixel(mem, 30, 2);
    // The old bitmap is selected back first, because GDI does not delete a bitmap that is still
    // selected into a device context.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    POINT band{30, 2};  // above the caption text
    MapWindowPoints(tc.SectionLabel(0)->Window(), w->Window(), &band, 1);
    EXPECT_TRUE(pump_until([&] {
        return shown(w->Window(), band) == rgb(GetRValue(face), GetGValue(face), GetBValue(face));
    }));
    // A click on the common block's check box, sent through the server,
    // hides its markers.
    PopupTreeCtrl::Item item = tree.FindItem(LegendKeyOf(common));
    ASSERT_NE(item, PopupTreeCtrl::kNoItem);
    RECT text = tree.GetItemRect(item, true);
    // The box is found by stepping left from the text. With icons and a text starting at 60 this
    // gives 60 + 2 - 3 - 18 - 8 = 33; without the icon column it gives 51.
    POINT box{text.left + 2 - 3 - (tree.ImageCount() ? 18 : 0) - 8, (text.top + text.bottom) / 2};
    MapWindowPoints(tree.Window(), w->Window(), &box, 1);
    EXPECT_TRUE(
        save_window_png(w->Window(), norv_test::artefact_path("infolayer-layers-window.png")));
    send_click(w->Window(), box);
    // The three waits follow the click through its effects: the layer's visibility flag, the drawn
    // markers, and the tree's image, which changes only in a later idle pass.
    EXPECT_TRUE(pump_until([&] { return !layer->IsBlockVisible(LegendKeyOf(common)); }));
    EXPECT_TRUE(pump_until([&] {
        for (const DrawnMarker& m : layer->GetDrawnMarkers(map->GetEngineView()->GetScreen()))
            if (m.key == layer->KeyOfBlock(common)) return false;
        return true;
    }));
    EXPECT_TRUE(pump_until([&] { return tree.GetStateImage(item) == 1; }));
    // Image 3 is the mixed state: the advertisers' block under the same group is still shown.
    EXPECT_EQ(tree.GetStateImage(org), 3);

    // The map's "show all results" button, clicked through the server: every
    // marked building comes back into view after the map moved away.
    map->GetEngineView()->ShowPoint(extent.minX + (extent.maxX - extent.minX) / 10,
                                    extent.minY + (extent.maxY - extent.minY) / 10, false, 2000,
                                    false, true);
    idle();
    auto all_in_view = [&] {
        GeoRect v = map->GetVisibleRect();
        bool all = true;
        // An empty storage would also count as all in view. The ASSERT_FALSE below rules that out
        // and proves that the map really moved away before the button is clicked.
        layer->GetDataStorage()->QueryRect(project->GetExtent(), [&](const StoredPosition& p) {
            all = all && v.ContainsPoint(GeoPoint{p.x, p.y});
        });
        return all;
    };
    ASSERT_FALSE(all_in_view());
    RECT results = map->GetPanelRect(4);
    POINT at{(results.left + results.right) / 2, (results.top + results.bottom) / 2};
    MapWindowPoints(map->GetSafeHwnd(), frame, &at, 1);
    send_click(frame, at);
    EXPECT_TRUE(pump_until(all_in_view));
}
