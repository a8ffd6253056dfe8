/*
 * Builds, runs and takes down what one city window needs. The constructor opens the data file,
 * RunStartUp adds the frame, options and plug-ins, and ShutDown followed by FinishShutDown takes
 * them away again, with DiscardFrame as the way out of a failed start. Nearly everything turns on
 * frame_: while it is set, view actions, the action container and the accelerator table come from
 * the frame's window, and otherwise from fallbacks the context makes for itself. The teardown
 * order matters, because services point into the data file, the frame's map and its message loop.
 */
#include "shell/city/base_view_thread_context.h"

#include "platform/com/bstr_t.h"
#include "platform/com/com_error.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/threading.h"
#include "platform/win32/window.h"
#include "shell/city/base_query_cache.h"
#include "shell/stats/base_stat_collector.h"
#include "shell/services/busy_indicator.h"
#include "shell/city/base_view_com_object.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/city_host.h"
#include "shell/city/city_services.h"
#include "shell/city/city_window_context.h"
#include "shell/help/help_service.h"
#include "shell/city/map_view_adapter.h"
#include "shell/city/plugin_manager.h"
#include "shell/splash/shutdown_dlg.h"
#include "shell/splash/startup_progress.h"
#include "shell/services/view_actions.h"
#include "shell/city/view_commands.h"
#include "shell/city/view_mode_switcher.h"
#include "shell/collection/known_bases.h"
#include "shell/collection/root_object.h"
#include "transport/network.h"
#include "ui/commands/accelerator_table.h"
#include "util/exception.h"
#include "util/resource_string.h"

namespace NorvShell {

BaseViewThreadContext::BaseViewThreadContext(NorvCore::IBaseReference* ref) : base_ref_(ref) {
    if (!ref) throw unicore::exception("base reference is absent");
    _bstr_t path;
    check_hresult(ref->get_FullPath(path.GetAddress()));
    file_ = std::make_unique<NorvData::base_file>(std::u16string(path.view()));
    busy_indicator_ = std::make_unique<BusyIndicator>();
    root_ = GetRootObject();
}

// The services are reset by hand because file_ is declared after them in the class: members go in
// reverse order, so left to themselves these would outlive the file they read.
BaseViewThreadContext::~BaseViewThreadContext() {
    // From here each weak pointer handed out by Lifetime() is expired, before a single service has
    // gone. WindowMapSource, for one, then answers 0 or an empty string and leaves the context
    // alone.
    lifetime_.reset();  // queries kept by clients stop here
    DiscardFrame();     // a window still there goes without coming back here
    release_view_object();
    // The services that read the data file go before it.
    options_.reset();
    router_.reset();
    overview_.reset();
    centroid_caches_.reset();
    database_holder_.reset();
    query_cache_.reset();
    stat_collector_.reset();
    // The rest goes with the members, in the reverse order of the table.
}

// The cache behind a pointer from GetQueryCache dies here, so callers must not keep that pointer
// across a return to the message loop.
bool BaseViewThreadContext::OnIdle() {
    query_cache_.reset();
    return false;
}

// ---- start-up

bool BaseViewThreadContext::RunStartUp(HWND splash) {
    StartUpProgress progress(splash);
    // progress lives on this stack frame, so progress_ must not outlast the call. The guard below
    // clears it on a normal return and on exceptions the catch does not take.
    progress_ = &progress;
    struct clear_progress {
        StartUpProgress*& p;
        ~clear_progress() { p = nullptr; }
    } clear{progress_};
    try {
        // The last two arguments share out 0 to 100 without gaps, the window step taking the
        // largest part, 30 to 67. A new step has to split a neighbour's range.
        progress.BeginStep(364, 0, 10);  // the data file's header
        file_->header();
        progress.BeginStep(363, 10, 20);  // the data file's table directory
        file_->tables();
        progress.BeginStep(365, 20, 30);  // the keyboard layout, for the first window
        ICityHost* host = city_host();
        // With a main window already open the layout is left alone, so opening a second city does
        // not switch what the user is typing with. A missing host counts as no window.
        if (!host || !host->HasMainWindow())
            LoadKeyboardLayoutW(u"00000419", KLF_SUBSTITUTE_OK | KLF_ACTIVATE);
        progress.BeginStep(367, 30, 67);  // the main window
        // frame_ is set before Create runs: if Create throws, DiscardFrame still finds the frame,
        // and code called during creation can reach it through GetFrame.
        frame_ = new NorvBaseViewFrame(this);
        frame_->Create();
        progress.BeginStep(368, 67, 70);  // the user's settings
        // The old options go first; assignment alone would build the new object while the old one
        // still existed. The step follows the window because SetAnimationEnabled, LayoutBaseView
        // and OptionsMapView throw without a frame.
        options_.reset();
        options_ = std::make_unique<RuntimeOptions>(*this);
        options_->Apply();
        progress.BeginStep(369, 70, 75);  // help
        GetHelpService();
        progress.BeginStep(370, 75, 100);  // plug-ins
        NorvCore::IBaseViewThreadPtr view = GetBaseViewThread();
        plugin_manager_ = PluginManager::Create(view, this);
        progress.Final(unicore::load_resource_string(371));
    } catch (const tstd::texception&) {
        // Nothing is undone here: frame_ stays set if the window step was reached, and
        // DiscardFrame has to remove it.
        return false;
    }
    // The handler captures this, so it must leave the loop before the context dies; ShutDown and
    // DiscardFrame both see to that. An idle_handler_ of 0 means none is registered.
    idle_handler_ = GetMessageLoop().add_idle_handler([this](long) { return OnIdle(); });
    return true;
}

void BaseViewThreadContext::ShowFrame() {
    if (!frame_) return;
    if (HWND pane = frame_->GetDirectoryPaneWindow()) ShowWindow(pane, SW_SHOWNORMAL);
    frame_->ShowMainRibbonBar();
    ShowWindow(frame_->GetSafeHwnd(), SW_SHOWMAXIMIZED);
}

void BaseViewThreadContext::DiscardFrame() {
    if (!frame_) return;
    NorvBaseViewFrame* frame = frame_;
    // Cleared before anything is torn down, so that calls coming back while the window is
    // destroyed find no frame, and a second DiscardFrame returns at once.
    frame_ = nullptr;
    // The statistics leave the frame's loop before it goes.
    if (stat_collector_) stat_collector_->LeaveLoop();
    frame->Discard();
    // The caches point into the frame's map, which goes with it.
    centroid_caches_.reset();
    // What hooked itself into the frame's message loop leaves it first.
    release_commands();
    // Uses the local pointer, since the context's own GetMessageLoop would throw now that frame_
    // is null.
    if (idle_handler_) {
        frame->GetMessageLoop().remove_idle_handler(idle_handler_);
        idle_handler_ = 0;
    }
    // A frame with a window is not deleted here, as its end is left to the window's destruction.
    // Only a frame that never got a window is deleted directly.
    if (HWND hwnd = frame->GetSafeHwnd())
        DestroyWindow(hwnd);
    else
        delete frame;
}

// ---- shut-down

void BaseViewThreadContext::ShutDown(bool show_splash) {
    // Set before any other work, so that code running during the teardown already sees the window
    // as closing.
    shutting_down_ = true;
    std::shared_ptr<ShutDownDlg::ExecutionParams> splash;
    if (show_splash) splash = ShutDownDlg::Start(*this);
    // Zeroing the id keeps a later DiscardFrame from removing the same handler twice.
    if (idle_handler_ && frame_) {
        frame_->GetMessageLoop().remove_idle_handler(idle_handler_);
        idle_handler_ = 0;
    }
    // Plug-ins are unloaded while the services below still exist for them to call. The pointer is
    // null if the manager lacks the internal interface, and then only the release follows.
    if (Private::IPluginManagerInternalPtr internal{plugin_manager_.GetInterfacePtr()})
        internal->UnloadAll();
    plugin_manager_ = nullptr;
    // An accessor called after its reset makes the service anew; the destructor's own resets catch
    // such late ones. router_ is not dropped here and stays until the destructor.
    options_.reset();
    overview_.reset();
    centroid_caches_.reset();
    database_holder_.reset();
    query_cache_.reset();
    stat_collector_.reset();  // writes the usage statistics
    if (splash) ShutDownDlg::Finish(*splash);
}

std::shared_ptr<BaseViewThreadContext> BaseViewThreadContext::FinishShutDown() {
    try {
        GetRecentBases().RegisterUse(base_ref_);
    } catch (const std::exception&) {
        // Not being listed as used does not keep the window open.
    }
    release_commands();
    release_view_object();
    frame_ = nullptr;
    // The adapter refers to the frame's map window, so it is dropped together with the frame.
    map_adapter_.reset();
    ICityHost* host = city_host();
    // Kept as the last step: the pointer returned may be the only one left, and the context then
    // dies as soon as the caller lets go of it.
    return host ? host->ForgetView(base_ref_) : nullptr;
}

// Touches only the context's own table and container, not those of the frame's window. The cast
// holds because GetAcceleratorTable fills the member from AcceleratorTable::Create and nothing
// else does.
void BaseViewThreadContext::release_commands() {
    // Clients (plug-ins) may hold the table or the container longer than
    // the frame's message loop lives: both leave the loop first.
    if (accelerator_table_)
        static_cast<NorvUtil::AcceleratorTable*>(accelerator_table_.GetInterfacePtr())
            ->LeaveMessageLoop();
    if (action_container_) action_container_->LeaveMessageLoop();
    accelerator_table_ = nullptr;
    action_container_.reset();
}

void BaseViewThreadContext::release_view_object() {
    if (!view_object_) return;
    // Clients may hold references that keep the object alive after view_ref_ lets go, so it is cut
    // off from the context first.
    view_object_->Unlink();
    view_object_ = nullptr;
    view_ref_ = nullptr;
}

// ---- the window

void BaseViewThreadContext::Activate(int show_command) {
    if (!frame_) throw unicore::exception("main frame is absent");
    ShowWindow(frame_->GetSafeHwnd(), show_command);
    // Windows may refuse to change the foreground window; the result is ignored and the frame is
    // still shown.
    SetForegroundWindow(frame_->GetSafeHwnd());
}

_variant_t BaseViewThreadContext::ExecuteCommandLine(NorvCore::ICommandLine* command_line) {
    if (!command_line) throw unicore::exception("command line is absent");
    return ExecuteViewCommands(*this, command_line);
}

// ---- services

// What the context's own view actions reach before the frame is made (the
// start-up and shut-down splashes): the city file, the help service and the
// busy indicator; the map, the directory and the frame's parts are absent.
class BaseViewThreadContext::ActionsHost : public ViewActionsHost {
public:
    explicit ActionsHost(BaseViewThreadContext& context) : context_(context) {}
    NorvData::base_file* GetBaseFile() override { return context_.GetBaseFile(); }
    std::shared_ptr<CHelpSvc> GetHelpService() override { return context_.GetHelpService(); }
    ViewActionsMap* GetMapView() override { return nullptr; }
    ViewActionsDirectory* GetDirectoryPane() override { return nullptr; }
    std::optional<bool> GetOpenURLInNewWindow() override { return std::nullopt; }
    NorvCore::IContextBase* GetExecutionContext() override { return nullptr; }
    CXTPImageManager* GetImageManager() override { return nullptr; }
    BusyIndicator* GetBusyIndicator() override { return context_.GetBusyIndicator(); }
    void ApplyPickedStation(const std::u16string&) override {}

private:
    // The context owns this host through actions_host_, so the reference cannot dangle.
    BaseViewThreadContext& context_;
};

// The answer can change once the frame appears or goes, so callers should ask again rather than
// keep the pointer.
BaseViewActions* BaseViewThreadContext::GetViewActions() {
    // While the frame lives its window's actions are the city's (they reach
    // the map and the directory).
    if (CityWindowContext* window = frame_ ? frame_->GetCityWindowContext() : nullptr)
        return &window->GetViewActions();
    if (!view_actions_) {
        // The actions keep using the host they are given, so it is made first; the class declares
        // it first too, which makes it the later of the two to be destroyed.
        if (!actions_host_) actions_host_ = std::make_unique<ActionsHost>(*this);
        view_actions_ = std::make_unique<BaseViewActions>(*actions_host_);
    }
    return view_actions_.get();
}

NorvMap::MapInfoLayerDataTree* BaseViewThreadContext::GetMapInfoLayerDataTree() {
    CityWindowContext* window = frame_ ? frame_->GetCityWindowContext() : nullptr;
    return window ? window->GetMapInfoLayerDataTree().get() : nullptr;
}

// If the constructor throws, the member stays null and the next call tries again. The pointer is
// good only until ShutDown, DiscardFrame or the destructor resets the caches.
CentroidCaches* BaseViewThreadContext::GetCentroidCaches() {
    if (!centroid_caches_) centroid_caches_ = std::make_unique<CentroidCaches>(*this);
    return centroid_caches_.get();
}

// Like the print service, this is not reset by hand and goes with the members, after file_. Its
// destructor must therefore not read the data file.
ViewModeSwitcher* BaseViewThreadContext::GetViewModeSwitcher() {
    if (!view_mode_switcher_) view_mode_switcher_ = std::make_unique<ViewModeSwitcher>(*this);
    return view_mode_switcher_.get();
}

PrintService* BaseViewThreadContext::GetPrintService() {
    if (!print_service_) print_service_ = std::make_unique<PrintService>(*this);
    return print_service_.get();
}

DatabaseHolder* BaseViewThreadContext::GetDatabaseHolder() {
    if (!database_holder_) database_holder_ = std::make_unique<DatabaseHolder>(*this);
    return database_holder_.get();
}

BaseQueryCache* BaseViewThreadContext::GetQueryCache() {
    if (!query_cache_) query_cache_ = std::make_unique<BaseQueryCache>(*this);
    return query_cache_.get();
}

BaseStatCollector* BaseViewThreadContext::GetStatCollector() {
    // Joined to the frame's loop while the frame is active: its input
    // messages are the user's activity.
    if (!stat_collector_)
        stat_collector_ = std::make_unique<BaseStatCollector>(
            base_ref_, frame_ ? &frame_->GetMessageLoop() : nullptr);
    return stat_collector_.get();
}

std::shared_ptr<NorvUtil::ActionContainer> BaseViewThreadContext::GetActionContainer() {
    // While the frame lives its window holds the container (its commands'
    // icons go to the frame's command bars).
    if (CityWindowContext* window = frame_ ? frame_->GetCityWindowContext() : nullptr)
        return window->GetActionContainer();
    if (!action_container_)
        action_container_ = std::make_shared<NorvActionContainer>(*this, nullptr);
    return action_container_;
}

NorvCore::IAcceleratorTable* BaseViewThreadContext::GetAcceleratorTable() {
    if (CityWindowContext* window = frame_ ? frame_->GetCityWindowContext() : nullptr)
        return window->GetAcceleratorTable();
    // Reached only without a window context, so GetActionContainer returns the context's own
    // container and the two are later released as a pair. The false takes over the reference from
    // Create without adding one.
    if (!accelerator_table_)
        accelerator_table_ = NorvCore::IAcceleratorTablePtr(
            NorvUtil::AcceleratorTable::Create(GetActionContainer()), false);
    return accelerator_table_;
}

std::shared_ptr<CHelpSvc> BaseViewThreadContext::GetHelpService() {
    if (!help_service_) help_service_ = CHelpSvc::Instance();
    return help_service_;
}

NorvCore::IBaseViewThreadPtr BaseViewThreadContext::GetBaseViewThread() {
    if (!view_object_) {
        // The false adopts the reference that create returns; adding another would keep the object
        // from ever being freed.
        view_ref_ = NorvCore::IBaseViewThreadPtr(
            BaseViewThreadCOMObject::create<NorvCore::IBaseViewThread>(this), false);
        // A plain alias of view_ref_, kept for calls to the concrete class; the two are set and
        // cleared together.
        view_object_ = static_cast<BaseViewThreadCOMObject*>(view_ref_.GetInterfacePtr());
    }
    return view_ref_;
}

MapOverview* BaseViewThreadContext::GetMapOverview(bool create) {
    if (!overview_ && create) overview_ = std::make_unique<MapOverview>(*this);
    return overview_.get();
}

NorvMap::MapInfoLayersWindow* BaseViewThreadContext::GetMapInfoLayersWindow(bool create) {
    CityWindowContext* window = frame_ ? frame_->GetCityWindowContext() : nullptr;
    return window ? window->GetMapInfoLayersWindow(create) : nullptr;
}

bool BaseViewThreadContext::HasRouterData() {
    return file_->tables().directory().find("tr_route") != nullptr;
}

std::shared_ptr<const NorvRouter::Network> BaseViewThreadContext::GetRouter() {
    if (!router_ && HasRouterData()) router_ = NorvRouter::Network::Create(file_.get());
    return router_;
}

// ---- through the frame

message_pump& BaseViewThreadContext::GetMessageLoop() {
    if (!frame_) throw unicore::exception("main frame is absent");
    return frame_->GetMessageLoop();
}

CityMapView* BaseViewThreadContext::GetMapView() {
    if (!frame_) throw unicore::exception("main frame is absent");
    NorvMap::MapView* map = frame_->HasBaseView() ? frame_->GetMapViewWindow() : nullptr;
    if (!map) throw unicore::exception("view is absent");
    // If the frame has made its map window again, the adapter over the old one is replaced, and
    // pointers returned earlier become invalid.
    if (!map_adapter_ || &map_adapter_->View() != map)
        map_adapter_ = std::make_unique<MapViewAdapter>(*map);
    return map_adapter_.get();
}

CityMapView* BaseViewThreadContext::OptionsMapView() {
    if (!frame_) throw unicore::exception("main frame is absent");
    // Both conditions of GetMapView are tested beforehand, so a frame without a map gives null
    // instead of its "view is absent" exception.
    return frame_->HasBaseView() && frame_->GetMapViewWindow() ? GetMapView() : nullptr;
}

void BaseViewThreadContext::SetMinimizeToTray(bool on) {
    // The mode belongs to the whole application, so no frame is needed; without a host the call
    // does nothing.
    if (ICityHost* host = city_host()) host->SetMinimizeToTray(on);
}

void BaseViewThreadContext::SetAnimationEnabled(bool on) {
    if (!frame_) throw unicore::exception("main frame is absent");
    frame_->SetAnimationEnabled(on);
}

void BaseViewThreadContext::LayoutBaseView() {
    if (!frame_) throw unicore::exception("main frame is absent");
    if (frame_->HasBaseView()) frame_->LayoutBaseView();
}

bool BaseViewThreadContext::IsCityOpen(const std::u16string& full_name) const {
    ICityHost* host = city_host();
    return host && host->IsCityOpen(full_name);
}

}  // namespace NorvShell
