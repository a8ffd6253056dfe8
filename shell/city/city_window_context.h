// CityWindowContext: the per-city context and the frame as the parts of the
// city window see them.  The map pane, the ribbon, the directory pane, the
// criteria line, the banners and the print preview are built below this
// folder, each with an interface of what it needs of its window; the frame
// owns one object that answers all of them from the context and from itself.
//
// It also holds the window's command services, which the context hands out
// while the frame lives: the action container (whose commands' icons go to
// the frame's image manager) and the accelerator table over it; and the
// factory of icons made from the program's PNG resources.  The view-mode
// switcher is the context's; the options, the view object's events and the
// tray mode come from the context's services.
//
// The map's information layers see the window through it too: it holds
// their legend tree (made on first use) and the floating layers window,
// which the context hands out while the frame lives; the points of map
// objects come from the context's centroid caches over the map window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "directory/delayed_search.h"
#include "directory/directory_context.h"
#include "mapview/infolayers/info_layer_context.h"
#include "mapview/map_city_context.h"
#include "mapview/resource_rasters.h"
#include "print/print_context.h"
#include "search/search_context.h"
#include "shell/dialogs/dialog_context.h"
#include "ui/ribbon/ribbon_context.h"

class CXTPControl;
class CXTPRibbonGroup;
namespace NorvSearch {
class NorvRouteSearchRibbonGroup;
}

namespace NorvPrint {
class PrintService;
class PreviewCheckBoxSet;
class IPrintElement;
}

namespace NorvShell {

class BaseViewThreadContext;
class CHelpSvc;
class BaseViewActions;
class BusyIndicator;
class NorvBaseViewFrame;
class ViewModeSwitcher;

class CityWindowContext : public NorvMap::MapCityContext,
                          public NorvRibbonContext,
                          public NorvStandardRibbonParts,
                          public NorvDirectory::DirectoryCityContext,
                          public NorvPrint::PrintCityContext,
                          public NorvMap::InfoLayerContext,
                          public NorvSearch::SearchContext,
                          public IDialogContext {
public:
    CityWindowContext(BaseViewThreadContext* context, NorvBaseViewFrame* frame);
    ~CityWindowContext() override;
    CityWindowContext(const CityWindowContext&) = delete;
    CityWindowContext& operator=(const CityWindowContext&) = delete;

    BaseViewThreadContext* GetCityContext() const { return context_; }
    NorvBaseViewFrame* GetFrame() const { return frame_; }
    ViewModeSwitcher& GetViewModeSwitcher();
    // The window's shared actions (searches from cards and map objects,
    // transport on the map, addresses, articles), made on first use.
    BaseViewActions& GetViewActions();
    // The ribbon's route search group, null when the ribbon has none.
    NorvSearch::NorvRouteSearchRibbonGroup* GetRouteSearchGroup();
    // How long the route group stays lit after a stop was sent to it (the
    // next idle pass after that puts the light out).
    static constexpr uint32_t kRouteGroupHighlightMs = 1200;
    // The route group lit by the last stop sent to it, null when none is.
    CXTPRibbonGroup* GetHighlightedRouteGroup() const {
        return highlighted_life_.expired() ? nullptr : highlighted_;
    }
    // The commands' icons become the frame's from now on (the command bars
    // exist).
    void AttachImageManager(CXTPImageManager* images) { images_ = images; }
    // Lets go of the commands and their services (the window is closing).
    void Release();
    // The window is closing: the legend tree is emptied (without telling
    // its windows) and the layers window goes, while the map window and the
    // command bars whose theme the layers windows borrow are still there.
    // No layers window is made afterwards.
    void ReleaseInfoLayers();

    // ---- what the frame and the view-mode switch ask of the window's
    // services (options, statistics, the view object's events, printing,
    // the information-layers window)
    // The view options of the window, applied once its views exist.
    void ApplyViewOptions();
    bool IsMinimizeToTray();
    // The frame became the active window (or stopped being it).
    void OnFrameActivation(bool active);
    // Before (and after) the view mode changes.
    void OnViewModeChange(bool before, int mode);
    // The print service prepares the preview of what the window shows.
    void PreparePrint();
    // Hides the information-layers window when it shows (true then), and
    // shows it again.
    bool HideInfoLayersWindow();
    void ShowInfoLayersWindow();

    // ---- shared by several parts
    NorvData::base_file* GetBaseFile() override;
    message_pump* GetMessageLoop() override;
    std::shared_ptr<NorvUtil::ActionContainer> GetActionContainer() override;
    NorvPaintManager& GetPaintManager() override;
    NorvUtil::ResourceRasterFactory& GetResourceRasterFactory() override { return rasters_; }
    bool IsFrameCompact() override;
    bool HasRouterData() override;

    // ---- the map pane
    NorvMap::MapView* GetMapView() override;
    CXTPImageManager* GetImageManager() override { return images_; }
    HWND GetFrameWindow() override;
    NorvRibbonContext* GetTooltipsRibbonContext() override { return this; }
    bool IsActiveCityWindow() override;
    bool GetPseudo3DOption() override;
    void SetPseudo3DOption(bool on) override;
    void SearchLogoOrganisation(uint32_t map_oid, const char* index_table,
                                const std::u16string& description) override;
    void PickRouteStation(uint32_t map_oid) override;
    void SendStopToRouteSearch(const std::u16string& name, bool start) override;
    void OnMapControlAdded(IUnknown* command, uint16_t command_id) override;
    NorvUtil::ZoomSliderControl& GetZoomSlider() override;
    bool IsOverviewVisible() override;
    void SetOverviewVisible(bool visible) override;
    void UpdateBannerPosition() override;
    NorvUtil::PrintPreviewControl& GetPrintPreview() override;
    void LeavePrintPreview() override;
    void SearchWithCriteria(uint32_t org, bool open_article, const std::u16string& caption,
                            const std::u16string& description) override;
    HWND GetMenuOwnerWindow() override;
    HWND GetCommandWindow() override;

    // ---- the ribbon
    NorvUtil::AcceleratorTable* GetAcceleratorTable() override;
    CXTPCommandBars* GetCommandBars() override;
    bool SetCommandIcon(uint16_t id, IUnknown* icon) override;
    void RemoveCommandIcon(uint16_t id) override;
    void ShowHelpTopic(const std::string& topic) override;
    std::u16string GetCurrentCityName() override;
    std::vector<std::u16string> GetRecentCities() override;
    bool IsKnownCompatibleCity(const std::u16string& name) override;
    void OpenCity(const std::u16string& name) override;
    NorvStandardRibbonParts* GetStandardParts() override { return this; }

    // ---- the standard ribbon's parts made by other subsystems
    std::unique_ptr<NorvRibbonGroup> CreateGroup(NorvStandardGroupKind kind, NorvRibbonTab* tab,
                                                 const std::u16string& caption,
                                                 const std::u16string& tag,
                                                 const std::u16string& placement_code,
                                                 uint16_t id) override;
    void BuildGroup(NorvStandardGroupKind kind, NorvRibbonGroup& group) override;
    void AddOwnControls(const std::u16string& group_tag, NorvRibbonGroup& group) override;
    std::vector<_com_ptr_t<IUnknown>> GetCommands(const std::u16string& group_tag) override;
    _com_ptr_t<IUnknown> CreatePrintMenuCommand(int32_t accelerator) override;

    // ---- the directory pane and the criteria line
    NorvDirectory::DirectoryCollection* GetDirectoryCollection() override;
    NorvDirectory::NorvCriteriaView* GetCriteriaView() override;
    NorvRibbonContext* GetRibbonContext() override { return this; }
    NorvCore::IDirectoryPtr CreateDirectoryOrg() override;
    NorvCore::IDirectoryPtr CreateDirectoryTransport() override;
    void BeginBusy() override;
    void EndBusy() override;
    void ShowRubricLayer(uint32_t rubric) override;
    void PostDelayedSearch(std::weak_ptr<NorvDirectory::DelayedSearch> search) override;
    // ---- what the organisation cards do
    void ShowBuildingOnMap(uint32_t building) override;
    void RegisterBuildingBlock(NorvCore::IMapInfoLayerBlock* block) override;
    void AddMapPopupCommand(IUnknown* command) override;
    void OpenWebSite(const std::u16string& site) override;
    void OpenMailTo(const std::u16string& address) override;
    void OpenOrgArticle(uint32_t org) override;
    void SearchByRubric(uint32_t rubric, const std::u16string& description) override;
    void SearchAtAddress(uint32_t address, const std::u16string& description) override;
    void CountOrgUse(OrgUse use, uint32_t org_id) override;
    bool CanCountOrgOpen() override;
    bool GetAdArticleAutoOpenMark() override;
    void SetAdArticleAutoOpenMark(bool on) override;
    std::shared_ptr<const imaging::picture> GetOrgBanner(uint32_t org) override;
    // ---- the result grids of the pages
    NorvCore::IContextBase* GetExecContext(bool create) override;
    NorvShell::IOptionValueT<bool>* GetAnimationOption() override;
    void SetStatOpenCounterBlockMark(bool on) override;

    // ---- the print preview
    void SwitchViewMode(int mode) override;
    std::u16string GetCityFullName() override;
    bool GetPrintableCards(std::vector<NorvPrint::PrintableCard>* cards) override;
    std::u16string GetCurrentSearchDescription() override;
    IVLMapView* GetPrintMapView() override { return GetEngineView(); }
    NorvPrint::PrintService* GetPrintService() override;
    HWND GetPrintDialogOwner() override { return GetFrameWindow(); }
    int GetViewMode() override;
    void RefreshPrintPreview() override;
    void OnPrintElementSwitched(const NorvPrint::IPrintElement* element, bool on) override;
    NorvPrint::PreviewCheckBoxSet& GetPreviewCheckBoxes();

    // ---- the dialogs
    NorvCore::IBaseReferencePtr GetDialogBaseReference() override;
    HWND GetDialogOwner() override;

    // ---- the map's information layers
    IVLMapView* GetEngineView() override;
    IVLMapProject* GetMapProject() override;
    HWND GetMapWindow() override;
    void RedrawMap() override;
    RECT GetTopRightPanelRect() override;
    std::shared_ptr<NorvMap::MapInfoLayerDataTree> GetMapInfoLayerDataTree() override;
    NorvMap::MapInfoLayersWindow* GetMapInfoLayersWindow(bool create) override;
    NorvCore::IPopupMenu* CreatePopupMenu() override;
    NorvCore::IMapInfoControllers* GetMapInfoControllers() override;
    // The callout of an identified map object: the feature of the object,
    // a callout at the point with the close and pin buttons, filled by the
    // callout controllers; shown only when a controller gave it a tab.
    bool OpenObjectCallout(GeoPoint point, int32_t layer_id, int32_t oid) override;
    bool GetFeaturePoint(int32_t layer_id, int32_t oid, GeoPoint* out) override;
    NorvUtil::CommandButtonContext* GetCommandButtonContext() override { return this; }
    NorvPaintManager* GetWindowTheme() override;
    void PostDelayedAction(DelayedAction* action) override;

private:
    class Container;
    class LayersAction;

    void HighlightRouteGroup(CXTPRibbonGroup* group);
    void ClearRouteGroupHighlight();

    BaseViewThreadContext* context_;
    NorvBaseViewFrame* frame_;
    NorvMap::PngResourceRasterFactory rasters_;
    CXTPImageManager* images_ = nullptr;
    std::shared_ptr<CHelpSvc> help_;  // made by the first help topic
    // The window's shared actions, made on first use, and what they reach
    // of the window.
    class ActionsSite;
    std::unique_ptr<ActionsSite> actions_site_;
    // What the transport cards reach of the map, made with the page.
    class TransportMapSite;
    std::shared_ptr<TransportMapSite> transport_map_;
    std::unique_ptr<BaseViewActions> actions_;
    std::unique_ptr<BusyIndicator> busy_;  // the wait cursor of long actions
    std::shared_ptr<NorvUtil::ActionContainer> container_;
    NorvUtil::AcceleratorTable* accelerators_ = nullptr;
    bool pseudo3d_ = true;
    // Ribbon controls made for the map buttons, for the quick-access row.
    std::vector<std::unique_ptr<CXTPControl>> map_controls_;
    // The information layers' delayed action, handed to the frame.
    std::unique_ptr<LayersAction> layers_action_;
    // The callout controllers of the map, made on first use, with what the
    // program's own controller reaches of the window (dropped on release,
    // after which that controller answers E_FAIL).
    class MapInfoSite;
    std::shared_ptr<MapInfoSite> map_info_site_;
    NorvCore::IMapInfoControllers* map_info_controllers_ = nullptr;
    std::vector<NorvCore::IMapInfoControllerPtr> own_controllers_;
    int map_info_idle_ = 0;
    // The window's delayed search, handed to the frame.
    std::unique_ptr<NorvDirectory::DelayedSearchSlot> search_slot_;
    int busy_depth_ = 0;
    bool released_ = false;
    // The object of the last callout opened for an identified map object.
    NorvCore::ICalloutPtr object_callout_;
    std::shared_ptr<NorvMap::MapInfoLayerDataTree> tree_;
    std::unique_ptr<NorvMap::MapInfoLayersWindow> layers_window_;
    bool layers_released_ = false;
    // The route group lit by a stop callout's link, while its life token
    // lasts, and when; the idle handler that puts the light out.
    CXTPRibbonGroup* highlighted_ = nullptr;
    std::weak_ptr<int> highlighted_life_;
    DWORD highlight_time_ = 0;
    int highlight_idle_ = 0;
    // The window's printing (made by the first print preview; goes with
    // the window's release, before the map it prints).
    std::unique_ptr<NorvPrint::PrintService> print_service_;
    std::unique_ptr<NorvPrint::PreviewCheckBoxSet> check_boxes_;
};

}  // namespace NorvShell
