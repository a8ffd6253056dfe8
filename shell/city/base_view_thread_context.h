// The per-city service context: one object for every city window that is
// open or being opened.  It owns the open city data file and the window's
// services, and every part of that window reaches the data file, the frame,
// the options and the services through it.  It lives on the main thread
// (despite its name it has no thread of its own).
//
// Services are made on first use by their accessors.  Lifecycle:
// constructed (file open, no frame) -> started (RunStartUp: frame, options,
// help, plug-ins, idle handler) -> shut down (ShutDown, while the frame's
// window goes) -> finished (FinishShutDown: no frame, the view object
// unlinked, forgotten by the root) -> destroyed with its last shared
// pointer.  A start-up that fails goes through DiscardFrame instead.
//
// Invariants: the data file is open for the whole life of the context; the
// frame exists from the main-window step until FinishShutDown; the view
// object answers E_FAIL once FinishShutDown or the destructor has run.
#pragma once

#include <cstdint>
#include <memory>

#include "api/base_collection.h"
#include "api/base_view.h"
#include "api/menus.h"
#include "api/norv.h"
#include "platform/com/variant_t.h"
#include "platform/win32/message_pump.h"
#include "platform/win32/window_types.h"
#include "shell/options/runtime_options.h"
#include "shell/splash/splash_host.h"
#include "storage/base_file.h"

namespace NorvMap {
class MapInfoLayerDataTree;
class MapInfoLayersWindow;
}  // namespace NorvMap
namespace NorvRouter {
class Network;
}
namespace NorvUtil {
class ActionContainer;
}

namespace NorvShell {

class NorvBaseViewFrame;
class BaseViewThreadCOMObject;
class StartUpProgress;
class CityMapView;
class BaseQueryCache;
class BaseViewActions;
class BaseStatCollector;
class CHelpSvc;
class MapOverview;
class CentroidCaches;
class ViewModeSwitcher;
class PrintService;
class DatabaseHolder;
class BusyIndicator;
class NorvActionContainer;
class MapViewAdapter;

class BaseViewThreadContext : public RuntimeOptionsHost, public SplashHost {
public:
    // Opens the data file of ref (its FullPath), makes the busy indicator
    // and takes the root object; throws what opening the file throws.
    explicit BaseViewThreadContext(NorvCore::IBaseReference* ref);
    ~BaseViewThreadContext() override;
    BaseViewThreadContext(const BaseViewThreadContext&) = delete;
    BaseViewThreadContext& operator=(const BaseViewThreadContext&) = delete;

    // The idle pass of the window: the query cache goes (it is made again
    // on the next use); no more idle time wanted.
    bool OnIdle();

    // ---- start-up and shut-down

    // The start-up steps, reporting to the splash window.  True when the
    // window is ready; false when a tstd::texception (the splash's abort
    // among them) stopped it; other exceptions propagate.  A splash that
    // does not answer (no window, or one that is gone) stops the start-up.
    bool RunStartUp(HWND splash);
    // Shows the started window: the directory pane, the ribbon, the frame
    // maximised.
    void ShowFrame();
    // Gives up a window whose start-up failed or was abandoned: no
    // shut-down splash, no trace of use.
    void DiscardFrame();
    // The window closes: the services go, behind the shut-down splash when
    // show_splash is set.
    void ShutDown(bool show_splash);
    // Whether ShutDown has begun: the window is closing and cannot be
    // shown again.
    bool IsShuttingDown() const { return shutting_down_; }
    // The last of the closing: the city is stamped as used, the view
    // object unlinked, the frame forgotten and the root's hold on this
    // context handed back, so that the caller decides when it goes.
    std::shared_ptr<BaseViewThreadContext> FinishShutDown();

    // Shows the frame with the show command and brings it to the front.
    void Activate(int show_command);
    // Runs the start-up commands of the command line; the VARIANT of what
    // they found (empty when nothing).
    _variant_t ExecuteCommandLine(NorvCore::ICommandLine* command_line);

    // ---- plain accessors (never throw; null while not made)

    NorvCore::INorv* GetRoot() const { return root_; }
    NorvCore::IBaseReference* GetBaseReference() const override { return base_ref_; }
    NorvData::base_file* GetBaseFile() const override { return file_.get(); }
    NorvBaseViewFrame* GetFrame() const { return frame_; }
    RuntimeOptions* GetRuntimeOptions() const { return options_.get(); }
    StartUpProgress* GetStartUpProgress() const { return progress_; }
    NorvCore::IPluginManager* GetPluginManager() const { return plugin_manager_; }
    BusyIndicator* GetBusyIndicator() const { return busy_indicator_.get(); }
    // The view object, when made (no reference added).
    BaseViewThreadCOMObject* GetViewObject() const { return view_object_; }
    // Expires when the context goes: objects that clients may keep longer
    // (queries) look at it before they touch the context's data.
    std::weak_ptr<void> Lifetime() const { return lifetime_; }

    // ---- services made on first use

    BaseViewActions* GetViewActions() override;
    // The legend tree of the map's information layers: the frame's
    // window holds it (its parts are the tree's), so null without a frame.
    NorvMap::MapInfoLayerDataTree* GetMapInfoLayerDataTree();
    CentroidCaches* GetCentroidCaches();
    ViewModeSwitcher* GetViewModeSwitcher();
    PrintService* GetPrintService();
    DatabaseHolder* GetDatabaseHolder();
    BaseQueryCache* GetQueryCache();
    BaseStatCollector* GetStatCollector();
    // The frame's window's container while the frame lives, else the
    // context's own.
    std::shared_ptr<NorvUtil::ActionContainer> GetActionContainer();
    // The accelerator table over the action container (no reference added).
    NorvCore::IAcceleratorTable* GetAcceleratorTable();
    std::shared_ptr<CHelpSvc> GetHelpService() override;
    // The city's view object linked to this context, with a new reference.
    NorvCore::IBaseViewThreadPtr GetBaseViewThread();
    // With create false, null when not made yet.
    MapOverview* GetMapOverview(bool create);
    // The floating layers window, which the frame's window holds: null
    // without a frame (or a map window to own it).
    NorvMap::MapInfoLayersWindow* GetMapInfoLayersWindow(bool create);

    // Whether the file carries transport data (the table "tr_route").
    bool HasRouterData();
    // The transport network of the file, built on first use; null for a
    // file without transport data.  Errors of building it propagate (and it
    // is tried again on the next call).
    std::shared_ptr<const NorvRouter::Network> GetRouter();

    // ---- through the frame (unicore::exception "main frame is absent"
    // without one)

    message_pump& GetMessageLoop();
    // The standard view's map view ("view is absent" without a standard
    // view).
    CityMapView* GetMapView();

    // ---- what the options act on

    NorvData::base_file& OptionsBaseFile() override { return *file_; }
    CityMapView* OptionsMapView() override;
    void SetMinimizeToTray(bool on) override;
    void SetAnimationEnabled(bool on) override;
    void LayoutBaseView() override;

    // ---- what the splashes ask (the rest of SplashHost is above)

    bool IsCityOpen(const std::u16string& full_name) const override;

private:
    void release_view_object();
    void release_commands();

    bool shutting_down_ = false;
    // Members in the order of the service table; they go in the reverse
    // order.
    NorvCore::INorvPtr root_;
    StartUpProgress* progress_ = nullptr;
    NorvCore::IBaseReferencePtr base_ref_;
    NorvBaseViewFrame* frame_ = nullptr;
    std::unique_ptr<RuntimeOptions> options_;
    std::unique_ptr<MapOverview> overview_;
    class ActionsHost;
    std::unique_ptr<ActionsHost> actions_host_;
    std::unique_ptr<BaseViewActions> view_actions_;
    std::shared_ptr<const NorvRouter::Network> router_;
    std::unique_ptr<CentroidCaches> centroid_caches_;
    std::unique_ptr<ViewModeSwitcher> view_mode_switcher_;
    std::unique_ptr<PrintService> print_service_;
    std::unique_ptr<DatabaseHolder> database_holder_;
    std::unique_ptr<BaseQueryCache> query_cache_;
    std::unique_ptr<BaseStatCollector> stat_collector_;
    std::shared_ptr<NorvActionContainer> action_container_;
    NorvCore::IAcceleratorTablePtr accelerator_table_;
    std::shared_ptr<CHelpSvc> help_service_;
    BaseViewThreadCOMObject* view_object_ = nullptr;
    NorvCore::IBaseViewThreadPtr view_ref_;
    NorvCore::IPluginManagerPtr plugin_manager_;
    std::unique_ptr<NorvData::base_file> file_;
    std::unique_ptr<BusyIndicator> busy_indicator_;
    std::unique_ptr<MapViewAdapter> map_adapter_;  // over the frame's map window
    int idle_handler_ = 0;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace NorvShell
