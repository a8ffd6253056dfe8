// Shared pieces of the information-layer tests: a city window context over
// a map view on a headless window (the view tests' grid, its buildings in
// the table "UMLRHOUS"), a collection of callout controllers that records
// what it is told, and directory blocks with their group.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/map_info.h"
#include "mapview/infolayers/info_layer_context.h"
#include "mapview/infolayers/map_info_block.h"
#include "mapview/infolayers/map_info_layer_data_tree.h"
#include "mapview/infolayers/map_info_layers_window.h"
#include "mapview/infolayers/norv_map_info_layer.h"
#include "platform/com/com_object.h"
#include "platform/win32/message_pump.h"
#include "tests/map/view/view_fixture.h"
#include "tests/support/menu_script.h"
#include "ui/commands/action_container.h"
#include "ui/menus/command_button_context.h"
#include "ui/menus/popup_menu.h"
#include "ui/ribbon/delayed_action.h"

namespace info_test {

class test_controller : public com_object<test_controller, NorvCore::IMapInfoController> {
public:
    explicit test_controller(std::u16string title) : title_(std::move(title)) {}
    HRESULT Check(NorvCore::IFeature*, VARIANT_BOOL* out) override;
    HRESULT get_Title(BSTR* out) override;
    HRESULT Fill(NorvCore::IFeature*, NorvCore::ICalloutTab*) override { return S_OK; }
    HRESULT OnTabAction(NorvCore::ICalloutTab*, BSTR) override { return S_OK; }

private:
    std::u16string title_;
};

class test_controllers : public com_object<test_controllers, NorvCore::IMapInfoControllers,
                                           Private::IMapInfoControllersInternal> {
public:
    HRESULT AddController(NorvCore::IMapInfoController* c) override;
    HRESULT RemoveController(NorvCore::IMapInfoController* c) override;
    bool FillCallout(NorvCore::IFeature*, NorvCore::ICallout*) override { return false; }
    void SetPreferredController(NorvCore::IMapInfoController* c) override { preferred = c; }

    std::vector<NorvCore::IMapInfoController*> added;
    NorvCore::IMapInfoController* preferred = nullptr;
    bool fail_add = false;
};

// Icons of the program's PNG resources.
class test_rasters : public NorvUtil::ResourceRasterFactory {
public:
    NorvCore::IRaster* MakeRaster(uint32_t id, const char16_t*) override;
    NorvCore::IRasterBag* MakeRasterBag(const uint32_t* ids, int count, const char16_t*) override;
};

// The city window as the information layers see it.
class test_context : public NorvMap::InfoLayerContext,
                     public NorvUtil::CommandButtonContext,
                     public NorvUtil::PopupMenuOwner {
public:
    test_context();
    ~test_context() override;

    IVLMapView* GetEngineView() override { return view; }
    IVLMapProject* GetMapProject() override { return project; }
    HWND GetMapWindow() override { return map_window; }
    HWND GetFrameWindow() override { return frame_window; }
    void RedrawMap() override;
    RECT GetTopRightPanelRect() override { return panel; }
    message_pump* GetMessageLoop() override { return &loop; }
    std::shared_ptr<NorvMap::MapInfoLayerDataTree> GetMapInfoLayerDataTree() override;
    NorvMap::MapInfoLayersWindow* GetMapInfoLayersWindow(bool create) override;
    NorvCore::IPopupMenu* CreatePopupMenu() override;
    NorvCore::IMapInfoControllers* GetMapInfoControllers() override { return controllers; }
    bool GetFeaturePoint(int32_t layer_id, int32_t oid, GeoPoint* out) override;
    NorvUtil::CommandButtonContext* GetCommandButtonContext() override { return this; }
    CXTPCommandBars* GetCommandBars() override { return bars; }
    NorvPaintManager* GetWindowTheme() override { return theme; }
    void PostDelayedAction(DelayedAction* action) override { pending = action; }
    // Runs the pending delayed action, as the frame's idle pass does.
    bool run_delayed();

    NorvUtil::ResourceRasterFactory& GetResourceRasterFactory() override { return rasters; }
    NorvUtil::ZoomSliderControl& GetZoomSlider() override;
    bool IsFrameCompact() override { return false; }
    bool IsOverviewVisible() override { return false; }
    void SetOverviewVisible(bool) override {}
    void UpdateBannerPosition() override {}
    NorvUtil::PrintPreviewControl& GetPrintPreview() override;
    void LeavePrintPreview() override {}

    HWND GetMenuOwnerWindow() override { return menu_owner_window; }

    // Runs the idle handlers of the loop until they want no more time.
    void idle();

    IVLMapView* view = nullptr;
    IVLMapProject* project = nullptr;
    HWND map_window = nullptr, frame_window = nullptr, menu_owner_window = nullptr;
    RECT panel{0, 0, 0, 0};
    int redraws = 0;
    DelayedAction* pending = nullptr;
    CXTPCommandBars* bars = nullptr;
    NorvPaintManager* theme = nullptr;
    message_pump loop;
    std::shared_ptr<NorvUtil::ActionContainer> container;
    test_controllers* controllers;  // held
    test_rasters rasters;
    std::shared_ptr<NorvMap::MapInfoLayerDataTree> tree;
    std::unique_ptr<NorvMap::MapInfoLayersWindow> window;
};

// A directory block (and its group) with a caption and the red balloon.
_com_ptr_t<NorvCore::IMapInfoLayerBlock> make_block(
    const std::u16string& caption, IUnknown* parent = nullptr,
    NorvCore::IMapInfoController* controller = nullptr,
    const std::u16string& code = u"0001MapInfoLayerBlock:", uint32_t icon_id = 342);
_com_ptr_t<IUnknown> make_group(const std::u16string& caption);
NorvMap::MapInfoLayerBlockBase* as_block(NorvCore::IMapInfoLayerBlock* b);

// A view over the grid with the information layer of its buildings.
class info_fixture : public view_test::view_fixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // Opens the grid (table "UMLRHOUS") on w x h and wires the context.
    void open_city(view_test::grid_spec grid = {}, int w = 640, int h = 400);
    // Opens the map of a generated city of about that many addresses.
    void open_generated(uint32_t addresses, int w, int h);
    // The information layer (made on the first call).
    NorvMap::NorvMapInfoLayer& layer();
    // Registers blocks (trusted unless said otherwise) and answers them.
    _com_ptr_t<NorvCore::IMapInfoLayerBlock> add_block(const std::u16string& caption,
                                                       bool trusted = true,
                                                       IUnknown* parent = nullptr,
                                                       uint32_t icon_id = 342);
    // Renders the view's cache again and paints the window.
    void render();
    // The building oid of grid cell (i, j) of the default grid, and its point.
    static int32_t oid_of(int i, int j) { return 1 + j * 16 + i; }
    GeoPoint point_of(int32_t oid);

    void wire();

    std::unique_ptr<test_context> ctx;
    // The buildings of a generated city's model, in model order.
    std::vector<int32_t> building_oids;
    std::unique_ptr<norv_test::menu_owner> menus;
};

}  // namespace info_test
