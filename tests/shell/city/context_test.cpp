// The per-city context with its start-up and shut-down: the progress
// arithmetic, the steps and their reports, an abort, the keyboard layout of
// the first window, the services made on first use, the query cache between
// idle passes, the view object's answers before and after the window, and
// its events.
#include <gtest/gtest.h>

#include <memory>

#include "map/layers/map_project.h"
#include "mapview/infolayers/map_info_layer_data_tree.h"
#include "mapview/infolayers/map_info_layers_window.h"
#include "mapview/infolayers/norv_map_info_layer.h"
#include "mapview/map_view.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch_sink.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "shell/city/base_query_cache.h"
#include "shell/city/base_view_com_object.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/city/city_services.h"
#include "shell/city/city_window_context.h"
#include "shell/city/plugin_manager.h"
#include "shell/splash/startup_progress.h"
#include "shell/city/view_mode_switcher.h"
#include "shell/dialogs/option_dialogs.h"
#include "shell/options/city_map_view.h"
#include "shell/options/runtime_options.h"
#include "tests/shell/city/city_fixture.h"
#include "tests/support/site_window.h"
#include "tests/support/window_city.h"
#include "transport/network.h"
#include "util/exception.h"
#include "util/resource_string.h"
#include "util/utf8.h"

namespace {

using namespace city_test;
using NorvShell::BaseViewThreadContext;
using NorvShell::StartUpProgress;

class Context : public CityWorld {
protected:
    std::shared_ptr<BaseViewThreadContext> make(const std::u16string& name) {
        std::string path = city("prog/" + unicore::to_utf8(name) + ".vldat", name);
        return std::make_shared<BaseViewThreadContext>(reference(path));
    }
    // Closes the window as its user would; the context stays with the test.
    static void close(BaseViewThreadContext& c) {
        DestroyWindow(c.GetFrame()->GetSafeHwnd());
        drain();
    }
};

TEST_F(Context, ProgressArithmetic) {
    scripted_splash splash;
    StartUpProgress p(splash.window());
    struct step {
        int from, to, sub;
        int expected;
    } steps[] = {
        {30, 67, 50, 49},                      // 30 + MulDiv(50, 37, 100): 18.5 rounds up
        {30, 67, 10, 34},                      // 3.7 rounds to 4
        {0, 10, 50, 5},     {67, 70, 50, 69},  // 1.5 rounds up
        {0, 100, 150, 100},                    // the sub-step's percent is clamped
        {120, -5, 50, 50},                     // from and to clamped to 100 and 0: 100 - 50
    };
    for (const step& s : steps) {
        p.BeginStep(367, s.from, s.to);
        p.SetSubStep(u"sub", s.sub);
        EXPECT_EQ(p.percent(), s.expected) << s.from << ".." << s.to << " at " << s.sub;
    }
    p.BeginStep(120u, 120, -5);
    EXPECT_EQ(splash.reports.back().percent, 100);
    // A sub-step with a text follows the step text; an empty one is the
    // bare step text; one from the string table likewise.
    p.BeginStep(367, 30, 67);
    p.SetSubStep(u"создание окна", 10);
    EXPECT_EQ(splash.reports.back().text, u"Создание главного окна программы: создание окна");
    p.SetSubStep(u"", 20);
    EXPECT_EQ(splash.reports.back().text, u"Создание главного окна программы");
    p.SetSubStep(372u, 30);
    EXPECT_EQ(splash.reports.back().text, u"Создание главного окна программы: создание окна");
    EXPECT_EQ(splash.reports.back().final, 0);
    p.Final(u"Загрузка завершена");
    EXPECT_EQ(splash.reports.back().percent, 100);
    EXPECT_EQ(splash.reports.back().final, 1);
}

TEST_F(Context, AReportThatIsRefusedAbortsAndOneWithoutWindowToo) {
    scripted_splash splash;
    splash.answer = [](const NorvShell::StartUpProgressRecord&) -> LRESULT { return 0; };
    StartUpProgress p(splash.window());
    try {
        p.BeginStep(364, 0, 10);
        FAIL() << "no abort";
    } catch (const tstd::tmsgexception& e) {
        EXPECT_EQ(e.wide_message(), u"initialization abort");
    }
    StartUpProgress none(nullptr);
    EXPECT_THROW(none.BeginStep(364, 0, 10), tstd::tmsgexception);
    // The messages waiting on this thread are dispatched after each report.
    splash.answer = nullptr;
    int seen = 0;
    struct counter {
        static LRESULT proc(HWND h, UINT m, WPARAM w, LPARAM l) {
            if (m == WM_APP + 7) ++*reinterpret_cast<int*>(GetWindowLongPtrW(h, GWLP_USERDATA));
            return DefWindowProcW(h, m, w, l);
        }
    };
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &counter::proc;
    wc.lpszClassName = u"city_test_counter";
    RegisterClassExW(&wc);
    HWND w = CreateWindowExW(0, u"city_test_counter", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             nullptr, nullptr);
    SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&seen));
    PostMessageW(w, WM_APP + 7, 0, 0);
    StartUpProgress q(splash.window());
    q.BeginStep(364, 0, 10);
    EXPECT_EQ(seen, 1);
    DestroyWindow(w);
}

TEST_F(Context, TheStepsTheirReportsAndTheShutDown) {
    auto c = make(u"Тверь");
    scripted_splash splash;
    NorvCore::IPluginManager* manager_during_step_370 =
        reinterpret_cast<NorvCore::IPluginManager*>(1);
    splash.answer = [&](const NorvShell::StartUpProgressRecord& r) -> LRESULT {
        if (r.text == u"Загрузка доп. модулей…" || r.text == u"Загрузка доп. модулей")
            manager_during_step_370 = c->GetPluginManager();
        EXPECT_EQ(c->GetStartUpProgress() != nullptr, true);
        return 1;
    };
    ASSERT_TRUE(c->RunStartUp(splash.window()));
    EXPECT_EQ(c->GetStartUpProgress(), nullptr);
    std::vector<std::pair<int, std::u16string>> seen;
    for (const auto& r : splash.reports) seen.emplace_back(r.percent, r.text);
    // The main window's sub-steps (strings 372 .. 379) at 10 .. 80 percent
    // of its range 30 .. 67.
    const std::u16string main_window = u"Создание главного окна программы";
    auto sub = [&](uint32_t id) { return main_window + u": " + unicore::load_resource_string(id); };
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::u16string>>{
                        {0, u"Проверка заголовка файла данных"},
                        {10, u"Проверка файла данных"},
                        {20, u"Инициализация раскладки клавиатуры"},
                        {30, main_window},
                        {34, sub(372)},  // 30 + MulDiv(10, 37, 100) = 30 + 3.7
                        {37, sub(373)},
                        {41, sub(374)},
                        {45, sub(376)},
                        {49, sub(377)},  // 30 + 18.5, the half rounded up
                        {52, sub(378)},
                        {60, sub(379)},
                        {67, u"Применение пользовательских настроек"},
                        {70, u"Загрузка справки"},
                        {75, u"Загрузка доп. модулей"},
                        // the plug-in manager's search, at 0 % of its step
                        {75, u"Загрузка доп. модулей: Поиск модулей в каталоге"},
                        {100, u"Загрузка завершена"}}));
    EXPECT_EQ(splash.reports.back().final, 1);
    EXPECT_EQ(manager_during_step_370, nullptr);  // not stored until the step has run
    ASSERT_TRUE(c->GetFrame());
    ASSERT_TRUE(c->GetRuntimeOptions());
    ASSERT_TRUE(c->GetPluginManager());
    EXPECT_TRUE(c->GetHelpService());
    HWND frame = c->GetFrame()->GetSafeHwnd();
    EXPECT_FALSE(IsWindowVisible(frame));
    c->ShowFrame();
    EXPECT_TRUE(IsWindowVisible(frame));
    EXPECT_TRUE(IsZoomed(frame));
    EXPECT_EQ(GetWindowTextLengthW(frame) > 0, true);

    // The plug-in manager holds the view until the shut-down unloads it.
    auto* manager = static_cast<NorvShell::PluginManager*>(
        static_cast<Private::IPluginManagerInternal*>(c->GetPluginManager()));
    Private::IPluginManagerInternalPtr keep(c->GetPluginManager());
    EXPECT_TRUE(manager->HoldsView());
    NorvCore::IBaseViewThreadPtr view = c->GetBaseViewThread();
    close(*c);
    EXPECT_FALSE(manager->HoldsView());
    EXPECT_EQ(c->GetFrame(), nullptr);
    EXPECT_EQ(c->GetPluginManager(), nullptr);
    EXPECT_EQ(c->GetRuntimeOptions(), nullptr);
    EXPECT_EQ(host_.forgotten, 1);
    EXPECT_EQ(host_.removed.size(), 1u);
    EXPECT_THROW(c->GetMessageLoop(), unicore::exception);
    EXPECT_THROW(c->GetMapView(), unicore::exception);
    // The kept view object answers E_FAIL, its out values cleared.
    OLE_HANDLE h = 77;
    NorvCore::IBaseViewFramePtr frame_face;
    EXPECT_EQ(view->get_Frame(&frame_face), E_FAIL);
    NorvCore::IBaseViewFramePtr face(view);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->get_HWindow(&h), E_FAIL);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(view->Activate(1), E_FAIL);
}

TEST_F(Context, AnAbortDuringTheMainWindowDiscardsTheHalfMadeWindow) {
    auto c = make(u"Тверь");
    scripted_splash splash;
    splash.answer = [](const NorvShell::StartUpProgressRecord& r) -> LRESULT {
        return r.text.find(u"создание окна") == std::u16string::npos ? 1 : 0;
    };
    EXPECT_FALSE(c->RunStartUp(splash.window()));
    EXPECT_EQ(c->GetStartUpProgress(), nullptr);
    ASSERT_TRUE(c->GetFrame());  // the caller discards it
    HWND frame = c->GetFrame()->GetSafeHwnd();
    c->DiscardFrame();
    drain();
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_EQ(c->GetFrame(), nullptr);
    EXPECT_EQ(host_.forgotten, 0);  // no shut-down for a window never opened
}

TEST_F(Context, TheKeyboardLayoutOfTheFirstWindowOnly) {
    auto a = make(u"Азов");
    scripted_splash splash;
    LoadKeyboardLayoutW(u"00000409", KLF_ACTIVATE);
    ASSERT_TRUE(a->RunStartUp(splash.window()));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetKeyboardLayout(0)), 0x04190419u);
    // Another window while one is the main window: the layout stays.
    LoadKeyboardLayoutW(u"00000409", KLF_ACTIVATE);
    host_.has_main_window = true;
    auto b = make(u"Бийск");
    ASSERT_TRUE(b->RunStartUp(splash.window()));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetKeyboardLayout(0)), 0x04090409u);
    EXPECT_EQ(LoadKeyboardLayoutW(u"0419", 0), nullptr);
    EXPECT_EQ(LoadKeyboardLayoutW(u"0000041x", 0), nullptr);
    close(*a);
    close(*b);
}

// A plug-in's layer that draws itself (nothing).
class OwnLayer final : public com_object<OwnLayer, NorvCore::ILayer, NorvCore::IPluginCustomDrawLayer,
                                         NorvCore::IControlAppearance, NorvCore::IControlPlacement> {
public:
    HRESULT get_VisibleState(VARIANT_BOOL* out) override { return *out = VARIANT_TRUE, S_OK; }
    HRESULT put_VisibleState(VARIANT_BOOL) override { return S_OK; }
    HRESULT CheckVisible(int32_t, NorvCore::DeviceType, VARIANT_BOOL* out) override {
        return *out = VARIANT_TRUE, S_OK;
    }
    HRESULT Draw(NorvCore::IMapDevice*) override { return S_OK; }
    HRESULT get_Tag(BSTR* out) override { return *out = SysAllocString(u"own"), S_OK; }
    HRESULT get_Caption(BSTR* out) override { return *out = SysAllocString(u"Свой слой"), S_OK; }
    HRESULT get_Description(BSTR* out) override { return *out = nullptr, S_OK; }
    HRESULT get_Icon(IUnknown** out) override { return *out = nullptr, S_OK; }
    HRESULT get_PlacementCode(BSTR* out) override {
        return *out = SysAllocString(u"5000PluginLayer:1"), S_OK;
    }
};

TEST_F(Context, ServicesOnFirstUse) {
    auto c = make(u"Азов");
    EXPECT_EQ(c->GetMapOverview(false), nullptr);
    NorvShell::MapOverview* o = c->GetMapOverview(true);
    ASSERT_TRUE(o);
    EXPECT_EQ(c->GetMapOverview(false), o);
    EXPECT_EQ(c->GetMapOverview(true), o);
    // The layers window and the legend tree are the frame's window's: none
    // before the frame.
    EXPECT_EQ(c->GetMapInfoLayersWindow(true), nullptr);
    EXPECT_EQ(c->GetMapInfoLayerDataTree(), nullptr);
    EXPECT_EQ(c->GetViewActions(), c->GetViewActions());
    EXPECT_EQ(c->GetStatCollector(), c->GetStatCollector());
    EXPECT_EQ(c->GetViewModeSwitcher()->GetMode(), NorvCore::BaseFrameViewModeStandard);
    EXPECT_EQ(c->GetBaseViewThread(), c->GetBaseViewThread());
    EXPECT_FALSE(c->HasRouterData());  // no "tr_route" in this file
    EXPECT_EQ(c->GetRouter(), nullptr);
    EXPECT_EQ(c->GetRouter(), nullptr);
    // Before the main window: the frame's accessors have nothing to give.
    EXPECT_THROW(c->GetMessageLoop(), unicore::exception);
    try {
        c->GetMapView();
        FAIL();
    } catch (const unicore::exception& e) {
        EXPECT_STREQ(e.what(), "main frame is absent");
    }
    scripted_splash splash;
    ASSERT_TRUE(c->RunStartUp(splash.window()));
    // The frame's standard view and its map window, the same each time.
    NorvShell::CityMapView* map_view = c->GetMapView();
    ASSERT_TRUE(map_view);
    EXPECT_EQ(c->GetMapView(), map_view);
    // The frame's window makes the layers window when asked, once; its
    // legend tree is the one the window's parts see.
    EXPECT_EQ(c->GetMapInfoLayersWindow(false), nullptr);
    NorvMap::MapInfoLayersWindow* layers = c->GetMapInfoLayersWindow(true);
    ASSERT_TRUE(layers);
    EXPECT_EQ(c->GetMapInfoLayersWindow(false), layers);
    EXPECT_EQ(c->GetMapInfoLayersWindow(true), layers);
    ASSERT_TRUE(c->GetMapInfoLayerDataTree());
    EXPECT_EQ(c->GetMapInfoLayerDataTree(),
              c->GetFrame()->GetCityWindowContext()->GetMapInfoLayerDataTree().get());
    // The accelerator table and the execution context through the view.
    NorvCore::IBaseViewFramePtr face(c->GetBaseViewThread());
    NorvCore::IAcceleratorTablePtr table;
    EXPECT_EQ(face->get_AcceleratorTable(&table), S_OK);
    EXPECT_EQ(table.GetInterfacePtr(), c->GetAcceleratorTable());
    NorvCore::IContextBasePtr exec;
    EXPECT_EQ(face->get_ExecContext(&exec), S_OK);
    EXPECT_TRUE(exec);
    NorvCore::BaseFrameViewMode mode{};
    EXPECT_EQ(face->get_ViewMode(&mode), S_OK);
    EXPECT_EQ(mode, NorvCore::BaseFrameViewModeStandard);
    // The map's public object: the same each time, over the frame's map.
    NorvCore::IMapPtr map, again;
    ASSERT_EQ(face->get_Map(&map), S_OK);
    ASSERT_EQ(face->get_Map(&again), S_OK);
    EXPECT_EQ(map.GetInterfacePtr(), again.GetInterfacePtr());
    NorvCore::IMapRectPtr visible;
    EXPECT_EQ(map->GetMapVisibleRect(&visible), S_OK);
    EXPECT_TRUE(visible);
    EXPECT_EQ(face->get_Map(nullptr), E_POINTER);
    // Its buildings layer gives the city database's buildings table and
    // the window's information layer.
    NorvCore::ILayerCollectionPtr map_layers;
    ASSERT_EQ(map->get_Layers(&map_layers), S_OK);
    NorvCore::ILayerPtr houses;
    ASSERT_EQ(map_layers->FindLayer(_bstr_t(u"Norv_Map_UMLRHOUS").raw(), &houses), S_OK);
    NorvCore::INorvLayerPtr norv_houses(houses);
    ASSERT_TRUE(norv_houses);
    NorvCore::ITablePtr buildings;
    ASSERT_EQ(norv_houses->get_Table(&buildings), S_OK);
    int32_t rows = 0;
    EXPECT_EQ(buildings->get_RecordCount(&rows), S_OK);
    EXPECT_GT(rows, 0);
    NorvCore::IMapInfoLayer* info = nullptr;
    ASSERT_EQ(map_layers->get_MapInfoLayer(norv_houses, &info), S_OK);
    NorvCore::IMapInfoLayerPtr info_layer(info, false);
    NorvMap::NorvMapInfoLayer* window_info =
        NorvMap::BuildingsInfoLayer(*c->GetFrame()->GetCityWindowContext(), false);
    ASSERT_TRUE(window_info);
    NorvCore::IMapInfoLayerPtr window_object(window_info->GetCOMObject(), false);
    EXPECT_EQ(info_layer.GetInterfacePtr(), window_object.GetInterfacePtr());
    // A plug-in's layer has its item in the window's legend tree.
    NorvCore::ILayerPtr own(static_cast<NorvCore::ILayer*>(OwnLayer::create()), false);
    ASSERT_EQ(map_layers->AddLayer(own), S_OK);
    NorvMap::MapInfoLayerDataTree* legend = c->GetMapInfoLayerDataTree();
    bool listed = false;
    for (const NorvMap::LegendTreeNode& n : legend->GetChildren(legend->GetRootItem()))
        listed = listed || (n.item && n.item->GetName() == u"Свой слой");
    EXPECT_TRUE(listed);
    close(*c);
    // Kept past the window's end, it answers E_FAIL and touches nothing.
    visible = nullptr;
    EXPECT_EQ(map->GetMapVisibleRect(&visible), E_FAIL);
    EXPECT_FALSE(visible);
    EXPECT_EQ(map->Invalidate(VARIANT_TRUE), E_FAIL);
    NorvCore::IMap* none = reinterpret_cast<NorvCore::IMap*>(1);
    EXPECT_EQ(face->get_Map(&none), E_FAIL);
    EXPECT_EQ(none, nullptr);
}

TEST_F(Context, TheTransportNetworkOfAFileWithRoutes) {
    std::string path = dir_ / "prog/routes.vldat";
    norv_test::write_window_city(path);  // a generated city with its transport
    auto c = std::make_shared<BaseViewThreadContext>(reference(path));
    EXPECT_TRUE(c->HasRouterData());
    auto network = c->GetRouter();
    ASSERT_TRUE(network);
    EXPECT_FALSE(network->Routes().empty());
    EXPECT_EQ(c->GetRouter(), network);  // made once
}

TEST_F(Context, TheQueryCacheLivesUntilTheNextIdlePass) {
    std::string path = city("prog/s.vldat", u"Сочи", 4, 3, true);
    auto c = std::make_shared<BaseViewThreadContext>(reference(path));
    NorvShell::BaseQueryCache* cache = c->GetQueryCache();
    auto* city = &cache->city_query();
    auto* address = &cache->address_query();
    EXPECT_EQ(&cache->city_query(), city);
    EXPECT_EQ(&cache->address_query(), address);
    EXPECT_EQ(c->GetQueryCache(), cache);
    // Tables the file lacks: the query's text, every time.
    for (int i = 0; i < 2; ++i) {
        try {
            cache->org_query_cardscan();
            FAIL();
        } catch (const unicore::exception& e) {
            EXPECT_STREQ(e.what(), "org::query_cardscan is unaccessible");
        }
        EXPECT_THROW(cache->rub1_query_name(), unicore::exception);
        EXPECT_THROW(cache->idx_id_to_org(), unicore::exception);
    }
    // The idle pass of the window drops the cache.
    scripted_splash splash;
    ASSERT_TRUE(c->RunStartUp(splash.window()));
    EXPECT_FALSE(c->GetFrame()->OnIdle(0));
    NorvShell::BaseQueryCache* again = c->GetQueryCache();
    EXPECT_EQ(&again->city_query(), &again->city_query());
    close(*c);
}

// A sink of the view's events: the event numbers and their arguments.
struct event_log {
    std::vector<std::pair<DISPID, int32_t>> events;
    _com_ptr_t<IUnknown> sink() {
        return _com_ptr_t<IUnknown>(
            dispatch_sink::create<IDispatch>(
                NorvCore::DIID__IBaseViewFrameEvents,
                [this](DISPID id, const std::vector<VARIANT*>& args, VARIANT*) -> HRESULT {
                    events.emplace_back(id, args.empty() ? -1 : args[0]->lVal);
                    return S_OK;
                }),
            false);
    }
};

TEST_F(Context, TheViewsEventsReachItsSinksInOrder) {
    auto c = make(u"Азов");
    NorvCore::IBaseViewThreadPtr view = c->GetBaseViewThread();
    _com_ptr_t<IConnectionPointContainer> container(view);
    ASSERT_TRUE(container);
    IConnectionPoint* none = reinterpret_cast<IConnectionPoint*>(1);
    constexpr IID IID_IPropertyNotifySink = make_guid("{9BFBBC02-EFF1-101A-84ED-00AA00341D07}");
    EXPECT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, &none),
              CONNECT_E_NOCONNECTION);
    EXPECT_EQ(none, nullptr);
    _com_ptr_t<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(NorvCore::DIID__IBaseViewFrameEvents, &point), S_OK);
    event_log first, second;
    uint32_t c1 = 0, c2 = 0;
    ASSERT_EQ(point->Advise(first.sink(), &c1), S_OK);
    ASSERT_EQ(point->Advise(second.sink(), &c2), S_OK);
    // The enumerators: the one point, and the two sinks with their cookies.
    _com_ptr_t<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
    IConnectionPoint* got[2] = {};
    uint32_t fetched = 0;
    EXPECT_EQ(points->Next(2, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(got[0], point.GetInterfacePtr());
    got[0]->Release();
    _com_ptr_t<IEnumConnections> connections;
    ASSERT_EQ(point->EnumConnections(&connections), S_OK);
    CONNECTDATA data[3] = {};
    EXPECT_EQ(connections->Next(3, data, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(data[0].dwCookie, c1);
    EXPECT_EQ(data[1].dwCookie, c2);
    for (uint32_t i = 0; i < fetched; ++i) data[i].pUnk->Release();
    EXPECT_EQ(connections->Reset(), S_OK);
    EXPECT_EQ(connections->Skip(5), S_FALSE);

    // Activation and deactivation of the window, and the view modes.
    scripted_splash splash;
    ASSERT_TRUE(c->RunStartUp(splash.window()));
    c->ShowFrame();
    HWND frame = c->GetFrame()->GetSafeHwnd();
    win32_input::window_focus(frame, true);
    win32_input::window_focus(frame, false);
    NorvShell::ViewModeSwitcher* modes = c->GetViewModeSwitcher();
    modes->SwitchTo(2);
    modes->SwitchTo(2);  // no change, no events
    EXPECT_THROW(modes->SwitchTo(3), std::runtime_error);
    EXPECT_EQ(modes->GetMode(), NorvCore::BaseFrameViewModePrintPreview);
    std::vector<std::pair<DISPID, int32_t>> expected{{NorvCore::DISPID_OnActivate, -1},
                                                     {NorvCore::DISPID_OnDeactivate, -1},
                                                     {NorvCore::DISPID_OnBeforeViewModeChange, 2},
                                                     {NorvCore::DISPID_OnAfterViewModeChange, 2},
                                                     {NorvCore::DISPID_OnBeforeViewModeChange, 3}};
    EXPECT_EQ(first.events, expected);
    EXPECT_EQ(second.events, expected);
    EXPECT_EQ(point->Unadvise(c1), S_OK);
    close(*c);
}

TEST_F(Context, TheViewObjectOutlivesItsContext) {
    NorvCore::IBaseViewThreadPtr view;
    NorvCore::IBaseReferencePtr ref;
    NorvCore::IDatabasePtr database;
    NorvCore::ITablePtr city_table;
    {
        auto c = make(u"Азов");
        view = c->GetBaseViewThread();
        ASSERT_EQ(view->get_BaseReference(&ref), S_OK);
        EXPECT_EQ(view->get_BaseReference(nullptr), E_POINTER);
        NorvCore::IPluginManager* manager = reinterpret_cast<NorvCore::IPluginManager*>(1);
        EXPECT_EQ(view->get_PluginManager(&manager), S_FALSE);  // before the plug-ins step
        EXPECT_EQ(manager, nullptr);
        NorvCore::IDatabase* raw_db = nullptr;
        ASSERT_EQ(view->get_Database(&raw_db), S_OK);
        database = NorvCore::IDatabasePtr(raw_db, false);
        NorvCore::IDatabase* second = nullptr;
        ASSERT_EQ(view->get_Database(&second), S_OK);
        EXPECT_EQ(second, raw_db);  // one database object per city
        second->Release();
        NorvCore::ITable* cities = nullptr;
        ASSERT_EQ(database->get_Table(_bstr_t(u"norv_city").raw(), &cities), S_OK);
        city_table = NorvCore::ITablePtr(cities, false);
        VARIANT r;
        EXPECT_EQ(view->ExecuteCommandLine(nullptr, &r), E_INVALIDARG);
    }
    // The context is gone (it was never started): everything answers E_FAIL
    // without touching it.
    NorvCore::IBaseReferencePtr again;
    EXPECT_EQ(view->get_BaseReference(&again), E_FAIL);
    EXPECT_FALSE(again);
    EXPECT_EQ(view->Activate(1), E_FAIL);
    // So do the database and its tables that a client kept.
    NorvCore::ITable* t = nullptr;
    EXPECT_EQ(database->get_Table(_bstr_t(u"norv_city").raw(), &t), E_FAIL);
    int32_t count = 0;
    EXPECT_EQ(city_table->get_RecordCount(&count), E_FAIL);
    NorvCore::IBaseViewFramePtr face(view);
    NorvCore::IAcceleratorTable* table = reinterpret_cast<NorvCore::IAcceleratorTable*>(1);
    EXPECT_EQ(face->get_AcceleratorTable(&table), E_FAIL);
    EXPECT_EQ(table, nullptr);
    NorvCore::BaseFrameViewMode mode = NorvCore::BaseFrameViewModePrintPreview;
    EXPECT_EQ(face->get_ViewMode(&mode), E_FAIL);
    EXPECT_EQ(mode, NorvCore::BaseFrameViewMode{});
    EXPECT_EQ(face->get_ViewMode(nullptr), E_POINTER);
}

TEST_F(Context, OptionsOfTwoWindowsHearTheSameChange) {
    auto a = make(u"Азов");
    auto b = make(u"Бийск");
    scripted_splash splash;
    ASSERT_TRUE(a->RunStartUp(splash.window()));
    ASSERT_TRUE(b->RunStartUp(splash.window()));
    host_.tray.clear();
    // A common change: each window's options apply it (the tray mode goes
    // to the application once per window).
    EXPECT_TRUE(a->GetRuntimeOptions()->MinimizeToTray()->Set(true));
    EXPECT_EQ(host_.tray, (std::vector<bool>{true, true}));
    // On the windows' maps: smooth panning turned off in one window's
    // options reaches both maps' engine (option 11 := not the value); the
    // city's own anti-aliasing only its own map.
    auto project = [](NorvShell::BaseViewThreadContext& c) {
        NorvMap::MapView* map = c.GetFrame() ? c.GetFrame()->GetMapViewWindow() : nullptr;
        return map ? map->GetProject() : nullptr;
    };
    ASSERT_TRUE(project(*a) && project(*b));
    EXPECT_EQ(project(*a)->GetOption(NorvShell::kEngineNoSmoothPan), 0);
    EXPECT_TRUE(b->GetRuntimeOptions()->SmoothPan()->Set(false));
    EXPECT_EQ(project(*a)->GetOption(NorvShell::kEngineNoSmoothPan), 1);
    EXPECT_EQ(project(*b)->GetOption(NorvShell::kEngineNoSmoothPan), 1);
    bool aliased_a = project(*a)->IsAntiAliasing(), aliased_b = project(*b)->IsAntiAliasing();
    EXPECT_TRUE(a->GetRuntimeOptions()->AntiAliasingOn()->Set(!aliased_a));
    EXPECT_EQ(project(*a)->IsAntiAliasing(), !aliased_a);
    EXPECT_EQ(project(*b)->IsAntiAliasing(), aliased_b);
    // What the window's parts ask of it comes from the options: the tray
    // mode, and the pseudo-3D buildings of the city (the map pane's switch).
    NorvShell::CityWindowContext* window_a = a->GetFrame()->GetCityWindowContext();
    ASSERT_TRUE(window_a);
    EXPECT_TRUE(window_a->IsMinimizeToTray());
    bool solid = window_a->GetPseudo3DOption();
    window_a->SetPseudo3DOption(!solid);
    EXPECT_EQ(a->GetRuntimeOptions()->Pseudo3DOn()->Get(), !solid);
    EXPECT_EQ(b->GetRuntimeOptions()->Pseudo3DOn()->Get(), solid);
    // Closing one window writes the change; the other keeps hearing.
    close(*a);
    uint32_t stored = 0;
    EXPECT_TRUE(stored_dword(u"Software\\Velloran\\Norv\\Common", u"MinimizeToTray", &stored));
    EXPECT_EQ(stored, 1u);
    host_.tray.clear();
    EXPECT_TRUE(b->GetRuntimeOptions()->MinimizeToTray()->Set(false));
    EXPECT_EQ(host_.tray, (std::vector<bool>{false}));
    close(*b);
}

// What the user does in the general options dialog, from a window that the
// dialog's own message loop serves: turn smooth panning over, then OK.
struct options_user {
    static inline bool saw_dialog = false;
    static LRESULT proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == WM_USER + 7) {
            HWND dialog = FindWindowW(nullptr, u"Общие настройки");
            saw_dialog = dialog != nullptr;
            if (dialog) {
                HWND box = GetDlgItem(dialog, NorvShell::kIdcSmoothPan);
                bool on = SendMessageW(box, NorvShell::BM_GETCHECK, 0, 0) == NorvShell::BST_CHECKED;
                SendMessageW(box, NorvShell::BM_SETCHECK,
                             on ? NorvShell::BST_UNCHECKED : NorvShell::BST_CHECKED, 0);
                SendMessageW(dialog, WM_COMMAND, NorvShell::IDOK, 0);
            }
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    }
};

TEST_F(Context, TheOptionsCommandOpensTheGeneralDialogOverTheWindow) {
    auto c = make(u"Омск");
    scripted_splash splash;
    ASSERT_TRUE(c->RunStartUp(splash.window()));
    bool smooth = c->GetRuntimeOptions()->SmoothPan()->Get();
    HWND user = norv_test::make_site_window(u"OptionsUser", options_user::proc, 10, 10);
    HWND frame = c->GetFrame()->GetSafeHwnd();
    options_user::saw_dialog = false;
    // The command opens the dialog modally; the user's message waits in the
    // queue behind it and is served by the dialog's loop.
    PostMessageW(frame, WM_COMMAND, 32808, 0);
    PostMessageW(user, WM_USER + 7, 0, 0);
    drain();
    EXPECT_TRUE(options_user::saw_dialog);
    EXPECT_EQ(FindWindowW(nullptr, u"Общие настройки"), nullptr);
    EXPECT_EQ(c->GetRuntimeOptions()->SmoothPan()->Get(), !smooth);
    EXPECT_TRUE(IsWindowEnabled(frame));
    DestroyWindow(user);
    close(*c);
}

}  // namespace
