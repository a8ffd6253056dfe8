/*
 * Ties the parts of one city window together: the ribbon, the map pane, the directory, the print
 * preview and the callouts ask this object for what they need of one another. Many calls look the
 * wanted part up anew through the frame or the thread context and answer null, false or nothing
 * while it is absent; others make a service on first use and keep it. The nested classes give the
 * window to the actions, the transport page and the callout controllers through narrow interfaces.
 * ReleaseInfoLayers() and then Release() take these services apart, and the flags they set stop
 * late calls from making certain services again.
 */
#include "shell/city/city_window_context.h"

#include "shell/city/plugin_dialog.h"

#include "shell/stats/base_stat_collector.h"

#include <stdexcept>
#include <utility>

#include "directory/builtin_directories.h"
#include "directory/criteria_set.h"
#include "directory/directory_collection.h"
#include "directory/directory_org.h"
#include "map/layers/map_project.h"
#include "mapview/centroid_cache.h"
#include "mapview/infolayers/layers_panel.h"
#include "mapview/infolayers/map_info_layer_data_tree.h"
#include "mapview/infolayers/map_info_layers_window.h"
#include "mapview/infolayers/norv_map_info_layer.h"
#include "mapview/map_buttons.h"
#include "mapview/map_view.h"
#include "mapview/zoom_slider.h"
#include "platform/com/bstr_t.h"
#include "platform/com/variant_t.h"
#include "platform/toolkit/command_bars.h"
#include "platform/toolkit/control.h"
#include "platform/win32/clock.h"
#include "platform/win32/window.h"
#include "print/print_check_boxes.h"
#include "print/print_commands.h"
#include "print/print_html.h"
#include "print/print_preview.h"
#include "print/print_service.h"
#include "print/printer_settings.h"
#include "directory/html_param_context.h"
#include "directory/page_view.h"
#include "directory/directory_result_list.h"
#include "shell/city/base_view.h"
#include "shell/city/base_view_com_object.h"
#include "shell/city/plugin_dialog.h"
#include "shell/city/base_view_first_pane.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/services/busy_indicator.h"
#include "shell/help/help_service.h"
#include "shell/services/view_actions.h"
#include "shell/city/city_services.h"
#include "shell/city/view_mode_switcher.h"
#include "shell/dialogs/find_route_dialog.h"
#include "directory/directory_transport.h"
#include "platform/shell/message_box.h"
#include "search/main_search_group.h"
#include "search/transport_search_groups.h"
#include "ui/ribbon/norv_ribbon_tab.h"
#include "shell/collection/base_reference.h"
#include "shell/collection/known_bases.h"
#include "shell/collection/root_object.h"
#include "shell/options/runtime_options.h"
#include "storage/base_file.h"
#include "data/objects/map_info_controllers.h"
#include "data/objects/map_info_default_controller.h"
#include "data/objects/map_info_plugin_controller.h"
#include "mapview/objects/map_object.h"
#include "mapview/objects/plugin_layer.h"
#include "shell/city/plugin_shape_feature.h"
#include "api/map_point.h"
#include "map/layers/map_layer.h"
#include "map/layers/map_project.h"
#include "platform/com/variant.h"
#include "platform/win32/clock.h"
#include "ui/commands/accelerator_table.h"
#include "ui/commands/action_container.h"
#include "ui/menus/standard_buttons.h"
#include "ui/ribbon/delayed_action.h"
#include "ui/ribbon/norv_main_ribbon_bar.h"
#include "ui/ribbon/norv_ribbon_group.h"
#include "ui/theme/norv_paint_manager.h"
#include "util/ansi.h"
#include "util/exception.h"
#include "util/resource_string.h"
#include "util/utf8.h"

namespace NorvShell {

// The window's action container: a command's icon goes to the frame's image
// manager under its id while the command is registered.
class CityWindowContext::Container : public NorvUtil::ActionContainer {
public:
    // The owner is held by reference while the container itself is shared, so the container can
    // live longer than the window's context. Release() therefore empties it before it gives up its
    // own pointer.
    Container(message_pump* loop, CityWindowContext& owner)
        : ActionContainer(loop), owner_(owner) {}
    // The commands are unregistered here and not left to the base class: once this destructor has
    // ended, a virtual call no longer reaches the OnUnregister() below and the icons would stay
    // behind.
    ~Container() override { UnregisterAll(); }

protected:
    // A command that has no appearance interface, or gives no icon, is registered all the same,
    // just without a picture. The reference that get_Icon() hands out is given back as soon as
    // SetCommandIcon() returns.
    void OnRegister(IUnknown* object, uint16_t id) override {
        NorvCore::IControlAppearancePtr appearance(object);
        IUnknown* icon = nullptr;
        if (appearance && SUCCEEDED(appearance->get_Icon(&icon)) && icon) {
            owner_.SetCommandIcon(id, icon);
            icon->Release();
        }
    }
    // RemoveCommandIcon() does nothing without images_. Release() clears images_ before it
    // unregisters the commands, so this call does not touch command bars that may already be gone.
    void OnUnregister(IUnknown*, uint16_t id) override { owner_.RemoveCommandIcon(id); }

private:
    CityWindowContext& owner_;
};

// The frame keeps actions of its own kind: this one runs the information
// layers' action handed to it last (the layers group's rebuild), once.
class CityWindowContext::LayersAction : public NorvUtil::DelayedAction {
public:
    // The target is cleared before it runs, not after: an action that posts itself again while
    // running sets a new target, and clearing afterwards would lose it. With no target, as after
    // Release(), the run does nothing.
    void Run(int32_t argument) override {
        if (::DelayedAction* action = std::exchange(target, nullptr)) action->Run(argument);
    }
    ::DelayedAction* target = nullptr;
};

namespace {

// Makes one button of the type T and appends it. A button that cannot be made is left out and the
// others still appear. Create() gives a reference that the smart pointer takes over, hence the
// false: adding another one would keep the button alive for good.
template <class T>
void give_button(NorvUtil::CommandButtonContext* context, std::vector<_com_ptr_t<IUnknown>>& out) {
    IUnknown* made = nullptr;
    if (SUCCEEDED(T::Create(context, &made)) && made)
        out.push_back(_com_ptr_t<IUnknown>(made, false));
}

}  // namespace

// What the window's actions reach of it: its file, help, map view and
// directory pane (while they exist), the commands' context and icons.
class CityWindowContext::ActionsSite : public ViewActionsHost,
                                       public ViewActionsMap,
                                       public ViewActionsDirectory {
public:
    explicit ActionsSite(CityWindowContext& w) : w_(w) {}

    NorvData::base_file* GetBaseFile() override { return w_.GetBaseFile(); }
    // Shares help_ with ShowHelpTopic(): whichever of the two is called first fetches the service,
    // and Release() lets it go.
    std::shared_ptr<CHelpSvc> GetHelpService() override {
        if (!w_.help_) w_.help_ = CHelpSvc::Instance();
        return w_.help_;
    }
    // The same object serves as the map interface, but it is given out only while a map view
    // exists. The methods below look the view up again at each call, so a caller that keeps the
    // pointer gets calls without effect once the map is gone.
    ViewActionsMap* GetMapView() override { return w_.GetMapView() ? this : nullptr; }
    ViewActionsDirectory* GetDirectoryPane() override {
        return w_.GetDirectoryCollection() ? this : nullptr;
    }
    // The window's options come with the runtime options; until then the
    // option's default (a new browser window).
    std::optional<bool> GetOpenURLInNewWindow() override { return true; }
    // The context pointer is borrowed. The local shared pointer may go at the end of the call
    // because container_ holds the container as well, until Release() detaches the context and
    // drops it.
    NorvCore::IContextBase* GetExecutionContext() override {
        std::shared_ptr<NorvUtil::ActionContainer> c = w_.GetActionContainer();
        return c ? c->GetExecContext(true) : nullptr;
    }
    // Null before the window has an image manager and again after Release().
    CXTPImageManager* GetImageManager() override { return w_.images_; }
    // Making the indicator here also brings BeginBusy() and EndBusy() to life, since both do
    // nothing while busy_ is empty.
    BusyIndicator* GetBusyIndicator() override {
        if (!w_.busy_) w_.busy_ = std::make_unique<BusyIndicator>();
        return w_.busy_.get();
    }
    void ApplyPickedStation(const std::u16string& name) override {
        if (auto* group = w_.GetRouteSearchGroup()) group->ApplyPickedStation(name);
    }

    // ---- the map view
    void SelectOnLayer(const std::string& table, const std::vector<uint32_t>& ids,
                       bool close_up) override {
        if (NorvMap::MapView* m = w_.GetMapView()) m->SelectOnLayer(table, oids(ids), close_up);
    }
    // The map view takes the kind before the ids, the interface takes it after them; mind the
    // order when changing either call.
    void SelectObjects(const std::string& table, const std::vector<uint32_t>& ids, int kind,
                       bool close_up) override {
        if (NorvMap::MapView* m = w_.GetMapView())
            m->SelectObjects(table, kind, oids(ids), close_up);
    }
    void ShowObjectCallout(const std::string& table, uint32_t id) override {
        if (NorvMap::MapView* m = w_.GetMapView())
            m->ShowObjectCallout(table, static_cast<int32_t>(id));
    }
    void StartSelection(int kind) override {
        if (NorvMap::MapView* m = w_.GetMapView()) m->StartSelection(kind);
    }
    // Zero stands for no such layer, and it is the answer without a map too, so callers need one
    // test for both.
    int32_t GetLayerIdByTable(const std::string& table) override {
        NorvMap::MapView* m = w_.GetMapView();
        return m ? m->GetLayerIdByTable(table) : 0;
    }
    void AddToSelection(int32_t layer, uint32_t id) override {
        if (NorvMap::MapView* m = w_.GetMapView())
            m->AddToSelection(layer, static_cast<int32_t>(id));
    }
    void ShowSelectionAndFocus(int min_scale, int max_scale) override {
        if (NorvMap::MapView* m = w_.GetMapView()) m->ShowSelectionAndFocus(min_scale, max_scale);
    }

    // ---- the directory pane
    void Search(NorvCore::ICriteriaSet* criteria, const std::u16string& caption,
                const std::u16string& description) override {
        if (auto* pane = w_.GetDirectoryCollection()) pane->Search(criteria, caption, description);
    }
    // A tag that no directory carries leaves the active directory as it is.
    void ActivateDirectory(const std::u16string& tag) override {
        auto* pane = w_.GetDirectoryCollection();
        if (IUnknown* page = pane ? pane->GetDirectoryByTag(tag) : nullptr)
            pane->ActivateDirectory(page);
    }

private:
    // The actions count ids as unsigned, the map as signed 32-bit numbers. Each id is converted by
    // itself and the order is kept; values up to 2147483647 come through unchanged.
    static std::vector<int32_t> oids(const std::vector<uint32_t>& ids) {
        return std::vector<int32_t>(ids.begin(), ids.end());
    }
    CityWindowContext& w_;
};

// Both pointers are borrowed and either may be null, which is why the methods test them. The
// layers action is made at once and not on first use, because Release() and PostDelayedAction()
// use it without a test.
CityWindowContext::CityWindowContext(BaseViewThreadContext* context, NorvBaseViewFrame* frame)
    : context_(context), frame_(frame), layers_action_(std::make_unique<LayersAction>()) {}

// The site is made first because the actions are built on a reference to it. For the same reason
// Release() drops the actions before the site.
BaseViewActions& CityWindowContext::GetViewActions() {
    if (!actions_) {
        actions_site_ = std::make_unique<ActionsSite>(*this);
        actions_ = std::make_unique<BaseViewActions>(*actions_site_);
    }
    return *actions_;
}

// The information layers go before the rest, the tree last. Either call may have been made earlier
// by the window's closing; a second run finds empty pointers and zero handler ids and has nothing
// left to undo.
CityWindowContext::~CityWindowContext() {
    ReleaseInfoLayers();
    Release();
    // The tree leaves the frame's message loop, which outlives this object.
    tree_.reset();
}

// The flag is set first, so that a call arriving while the tree is being emptied cannot make the
// layers window again. The tree is only cleared here, since it is shared and
// GetMapInfoLayerDataTree() goes on returning it; the destructor gives up this object's hold on
// it.
void CityWindowContext::ReleaseInfoLayers() {
    layers_released_ = true;
    if (tree_) tree_->Clear();
    layers_window_.reset();
}

// Takes the services down so that what uses another goes before it, and gets all idle handlers off
// the frame's loop, because they call into this object or into things it made. Each pointer or id
// is cleared after use, so the method can run twice. It needs the frame still reachable to remove
// the handlers.
void CityWindowContext::Release() {
    object_callout_ = nullptr;
    // The handler holds a counted reference to the program's own controller. Removing it stops the
    // idle calls and drops that reference before the controllers themselves are let go.
    if (map_info_idle_) {
        if (message_pump* loop = GetMessageLoop()) loop->remove_idle_handler(map_info_idle_);
        map_info_idle_ = 0;
    }
    // Clients may hold the controllers longer: the program's own one then
    // finds the window gone.
    map_info_site_.reset();
    if (map_info_controllers_) {
        // A plug-in holding the collection no longer reaches the program's
        // own controllers.
        for (NorvCore::IMapInfoControllerPtr& own : own_controllers_)
            map_info_controllers_->RemoveController(own);
        // These references served only to name the two controllers for RemoveController(); they go
        // before the reference to the collection that GetMapInfoControllers() got from Create().
        own_controllers_.clear();
        map_info_controllers_->Release();
        map_info_controllers_ = nullptr;
    }
    // When this pointer goes, the weak ones captured in CreateDirectoryTransport() can no longer
    // be locked. A transport page that lives on then gets a null map and no routes and does not
    // reach a window that is gone.
    transport_map_.reset();
    print_service_.reset();
    actions_.reset();
    actions_site_.reset();
    busy_.reset();
    help_ = nullptr;
    images_ = nullptr;  // the command bars may be gone
    // The layers group, whose rebuild may wait in the frame, went with them.
    layers_action_->target = nullptr;
    // The slot is emptied but not destroyed, because PostDelayedSearch() may have handed its
    // address to the frame as a waiting action.
    if (search_slot_) search_slot_->Clear();
    // From here on GetPrintService() and GetMapInfoControllers() answer null instead of making
    // their objects anew, and BeginBusy(), the callouts and the route search take no more work.
    released_ = true;
    // The indicator is gone already. With the depth at zero, an EndBusy() that comes late for an
    // earlier BeginBusy() returns at once.
    busy_depth_ = 0;
    map_controls_.clear();
    ClearRouteGroupHighlight();
    if (highlight_idle_ != 0) {
        if (message_pump* loop = GetMessageLoop()) loop->remove_idle_handler(highlight_idle_);
        highlight_idle_ = 0;
    }
    // Clients (plug-ins) may hold the table or the container longer than
    // the frame's message loop lives: both leave the loop first.
    if (accelerators_) {
        accelerators_->LeaveMessageLoop();
        accelerators_->Release();
        accelerators_ = nullptr;
    }
    if (container_) {
        container_->LeaveMessageLoop();
        container_->SetExecContext(nullptr);
        // Done here and not left to the container's destructor: another holder may keep the
        // container after reset(), and unregistering calls back into this object through owner_.
        container_->UnregisterAll();
        container_.reset();
    }
}

// Answers with a reference, so a missing context is an exception and not a null. Callers that may
// run without a context have to expect it.
ViewModeSwitcher& CityWindowContext::GetViewModeSwitcher() {
    if (!context_) throw unicore::exception("context is absent");
    return *context_->GetViewModeSwitcher();
}

// ---- shared ---------------------------------------------------------------------------------

NorvData::base_file* CityWindowContext::GetBaseFile() {
    // Null without a context. The callers in this class test for it or pass the null on.
    return context_ ? context_->GetBaseFile() : nullptr;
}

// The loop belongs to the frame and is only pointed to. Without a frame there is none, and the
// callers then skip adding or removing their handlers.
message_pump* CityWindowContext::GetMessageLoop() {
    return frame_ ? &frame_->GetMessageLoop() : nullptr;
}

// Made on the first question, and only with a frame, whose loop it needs. It is shared because the
// accelerator table, the popup menus and outside clients are given it too, and may keep it.
std::shared_ptr<NorvUtil::ActionContainer> CityWindowContext::GetActionContainer() {
    if (!container_ && frame_) container_ = std::make_shared<Container>(GetMessageLoop(), *this);
    return container_;
}

// Built over the action container, so without a frame there is no table either. The pointer
// carries the reference from Create(), which Release() gives back after the table has left the
// loop.
NorvUtil::AcceleratorTable* CityWindowContext::GetAcceleratorTable() {
    if (!accelerators_)
        if (auto container = GetActionContainer())
            accelerators_ = NorvUtil::AcceleratorTable::Create(container);
    return accelerators_;
}

// Gives a usable theme in every case: the frame's own if it has one, else the fallback. The
// fallback is a function static, so all windows without a theme draw with the same object.
// GetWindowTheme() is the variant that answers null.
NorvPaintManager& CityWindowContext::GetPaintManager() {
    if (frame_)
        if (NorvPaintManager* theme = frame_->GetPaintManager()) return *theme;
    // Parts made before the command bars (or after them) draw in a theme of
    // their own.
    static NorvPaintManager fallback;
    return fallback;
}

bool CityWindowContext::IsFrameCompact() {
    return frame_ && frame_->IsCompact();
}

// The city has route data if its file lists the table tr_route. Without a file, or when reading
// the table directory throws, the answer is simply no, so the caller needs no handling of its own.
bool CityWindowContext::HasRouterData() {
    NorvData::base_file* file = GetBaseFile();
    if (!file) return false;
    try {
        return file->tables().directory().find("tr_route") != nullptr;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- the map pane ---------------------------------------------------------------------------

NorvMap::MapView* CityWindowContext::GetMapView() {
    // Asked of the frame at every call and not kept here, so that callers see null as soon as the
    // map pane is gone. A pointer from this method should not be stored across calls.
    return frame_ ? frame_->GetMapViewWindow() : nullptr;
}

HWND CityWindowContext::GetFrameWindow() {
    return frame_ ? frame_->GetSafeHwnd() : nullptr;
}

bool CityWindowContext::IsActiveCityWindow() {
    return frame_ && frame_->IsActive();
}

// The runtime option decides once it exists; pseudo3d_ is only the value that SetPseudo3DOption()
// kept while there were no options.
bool CityWindowContext::GetPseudo3DOption() {
    if (RuntimeOptions* options = context_ ? context_->GetRuntimeOptions() : nullptr)
        return options->Pseudo3DOn()->Get();
    return pseudo3d_;
}

void CityWindowContext::SetPseudo3DOption(bool on) {
    // The city's own option, which applies itself to the map; before the
    // options exist (the window is being made) the map takes it directly.
    if (RuntimeOptions* options = context_ ? context_->GetRuntimeOptions() : nullptr) {
        options->Pseudo3DOn()->Set(on);
        return;
    }
    // Remembered besides being applied, because the map may not exist yet: ApplyViewOptions()
    // hands this value to the map when it sets the view up.
    pseudo3d_ = on;
    if (NorvMap::MapView* map = GetMapView()) map->SetPseudo3D(on);
}

// A null table name means there is nothing to search in, and the call is dropped without an error.
void CityWindowContext::SearchLogoOrganisation(uint32_t map_oid, const char* index_table,
                                               const std::u16string& description) {
    if (index_table) GetViewActions().SearchLogoOrganisation(map_oid, index_table, description);
}

// The flag is tested because GetViewActions() makes the actions on demand: a pick that arrives
// after Release() would otherwise bring them and their site back.
void CityWindowContext::PickRouteStation(uint32_t map_oid) {
    // A stop picked on the map goes to the route search of the ribbon.
    if (!released_) GetViewActions().PickRouteStation(map_oid);
}

// Gives up silently at the first part that is missing: the frame, the ribbon, the search tab or
// its route group. The flag chooses the field, true for the start station and false for the
// finish. A caller that must know whether the stop arrived asks GetRouteSearchGroup() first, as
// SetRouteStop() does.
void CityWindowContext::SendStopToRouteSearch(const std::u16string& name, bool start) {
    NorvMainRibbonBar* ribbon = frame_ && !released_ ? frame_->GetMainRibbonBar() : nullptr;
    NorvRibbonTab* tab = ribbon ? ribbon->FindTab(u"Norv.SearchTab") : nullptr;
    if (!tab) return;
    // The search tab comes forward, its route group lights up for a moment
    // (the idle handler puts the light out) and takes the stop.
    if (ribbon->GetSelectedTab() != tab) ribbon->SetCurSel(tab);
    // The cast guards against a group that has this tag but another class; it is treated like a
    // missing one.
    auto* group =
        dynamic_cast<NorvSearch::NorvRouteSearchRibbonGroup*>(tab->FindGroup(u"Norv.Search.Route"));
    if (!group) return;
    HighlightRouteGroup(group);
    if (start)
        group->SetStartStationText(name);
    else
        group->SetFinishStationText(name);
}

// Lights the group and notes when. Only one group is lit at a time, so another one still lit is
// put out first, provided its life token shows that it still exists. Lighting the same group again
// restarts the time: lit at tick 1000 and again at 1500, it stays on until the limit has passed
// counting from 1500.
void CityWindowContext::HighlightRouteGroup(CXTPRibbonGroup* group) {
    if (highlighted_ && highlighted_ != group && !highlighted_life_.expired())
        highlighted_->SetHighlighted(false);
    group->SetHighlighted(true);
    highlighted_ = group;
    // The ribbon may destroy the group at any time, and the bare pointer would not show it.
    // Whoever touches highlighted_ later has to ask this token first.
    highlighted_life_ = group->GetLifeToken();
    highlight_time_ = GetTickCount();
    message_pump* loop = GetMessageLoop();
    // One handler serves all later highlights: it is added the first time and stays until
    // Release(), doing nothing while no group is lit. Without a loop the group stays lit until
    // ClearRouteGroupHighlight() is called by someone else.
    if (highlight_idle_ == 0 && loop)
        highlight_idle_ = loop->add_idle_handler([this](long) {
            // Two reasons end the highlight: the group no longer exists, or its time is over. The
            // time is checked only on idle passes, so the light goes out at the first one after
            // the limit and not exactly on it.
            if (highlighted_ && (highlighted_life_.expired() ||
                                 GetTickCount() - highlight_time_ > kRouteGroupHighlightMs))
                ClearRouteGroupHighlight();
            return false;
        });
}

// The group is touched only if its token is still valid, but both fields are reset in any case. A
// second call, or one with nothing lit, has no effect.
void CityWindowContext::ClearRouteGroupHighlight() {
    if (highlighted_ && !highlighted_life_.expired()) highlighted_->SetHighlighted(false);
    highlighted_ = nullptr;
    highlighted_life_.reset();
}

// Finds the group by tab and tag at each call and keeps nothing, because the ribbon owns it. Null
// if the ribbon, the tab or the group is missing or the group is of another class.
NorvSearch::NorvRouteSearchRibbonGroup* CityWindowContext::GetRouteSearchGroup() {
    NorvMainRibbonBar* ribbon = frame_ ? frame_->GetMainRibbonBar() : nullptr;
    NorvRibbonTab* tab = ribbon ? ribbon->FindTab(u"Norv.SearchTab") : nullptr;
    return tab ? dynamic_cast<NorvSearch::NorvRouteSearchRibbonGroup*>(
                     tab->FindGroup(u"Norv.Search.Route"))
               : nullptr;
}

// Makes a ribbon button for a command that was added to the map. An id of zero is refused, like a
// missing command or ribbon. A command without the appearance interface still gets its button,
// then with the id alone.
void CityWindowContext::OnMapControlAdded(IUnknown* command, uint16_t id) {
    NorvMainRibbonBar* ribbon = frame_ ? frame_->GetMainRibbonBar() : nullptr;
    if (!ribbon || !command || !id) return;
    NorvCore::IControlAppearancePtr appearance(command);
    auto control = std::make_unique<CXTPControlButton>();
    control->SetID(id);
    if (appearance) {
        _bstr_t caption, description;
        if (SUCCEEDED(appearance->get_Caption(caption.GetAddress())))
            control->SetCaption(std::u16string(caption.view()));
        // An empty description falls back to the caption: a command with the caption Measure and
        // no description shows Measure as its tooltip as well. If the description cannot be read
        // at all, no tooltip is set.
        if (SUCCEEDED(appearance->get_Description(description.GetAddress())))
            control->SetTooltip(description.length() ? std::u16string(description.view())
                                                     : std::u16string(caption.view()));
    }
    ribbon->OnControlAdded(control.get(), true);
    // The ribbon was given a bare pointer, so the button has to be kept alive here. Release()
    // destroys these buttons together.
    map_controls_.push_back(std::move(control));
}

// Returns a reference and so throws when the map or its slider is missing; do not call it before
// the map view has been made.
NorvUtil::ZoomSliderControl& CityWindowContext::GetZoomSlider() {
    NorvMap::MapView* map = GetMapView();
    if (!map || !map->GetZoomSlider()) throw unicore::exception("view is absent");
    return *map->GetZoomSlider();
}

// Without a map the overview counts as hidden.
bool CityWindowContext::IsOverviewVisible() {
    NorvMap::MapView* map = GetMapView();
    return map && map->IsOverviewVisible();
}

void CityWindowContext::SetOverviewVisible(bool visible) {
    if (NorvMap::MapView* map = GetMapView()) map->SetOverviewVisible(visible);
}

void CityWindowContext::UpdateBannerPosition() {
    if (NorvMap::MapView* map = GetMapView()) map->UpdateBannerPosition();
}

// Reaches the preview through the frame's first pane. Any missing link on that path is reported by
// the same exception, since a reference cannot say that there is none.
NorvUtil::PrintPreviewControl& CityWindowContext::GetPrintPreview() {
    NorvBaseViewFirstPane* pane = frame_ ? frame_->GetFirstPane() : nullptr;
    NorvPrint::NorvPrintPreview* preview = pane ? pane->GetPrintPreview() : nullptr;
    if (!preview) throw unicore::exception("view is absent");
    return *preview;
}

void CityWindowContext::LeavePrintPreview() {
    GetViewModeSwitcher().SwitchTo(kViewModeStandard);
}

// The directory pane is checked here, because the actions' own way to it, ActionsSite::Search(),
// does nothing when it is missing; the caller would then not learn that no search took place.
void CityWindowContext::SearchWithCriteria(uint32_t org, bool open_article,
                                           const std::u16string& caption,
                                           const std::u16string& description) {
    if (!GetDirectoryCollection()) throw unicore::exception("view is absent");
    GetViewActions().SearchWithCriteria(org, open_article, caption, description);
}

HWND CityWindowContext::GetMenuOwnerWindow() {
    return GetFrameWindow();
}

HWND CityWindowContext::GetCommandWindow() {
    return GetFrameWindow();
}

// ---- the ribbon -----------------------------------------------------------------------------

CXTPCommandBars* CityWindowContext::GetCommandBars() {
    return frame_ ? frame_->GetCommandBars() : nullptr;
}

// One icon object can give several pictures, and each of them is stored under the same command id.
// The result is true only if at least one was stored; it is false without an image manager,
// without an icon or for an icon with no pictures.
bool CityWindowContext::SetCommandIcon(uint16_t id, IUnknown* icon) {
    if (!images_ || !icon) return false;
    bool added = false;
    for (const auto& picture : NorvMap::PicturesOfIcon(icon)) {
        images_->SetIcon(id, *picture);
        added = true;
    }
    return added;
}

void CityWindowContext::RemoveCommandIcon(uint16_t id) {
    if (images_) images_->RemoveIcon(id);
}

void CityWindowContext::ShowHelpTopic(const std::string& topic) {
    // The window keeps the process's help service while it lives.
    if (!help_) help_ = CHelpSvc::Instance();
    // The help menu's plug-in entries name a plug-in's own help file (a
    // complete path); the program's topics are names inside its help file.
    std::u16string file = unicore::ansi_to_wide(topic);
    // The first character decides: /opt/tool/help.chm is opened as a plug-in's file, while
    // search.htm is looked up as a topic. The length is tested before the character is read, so an
    // empty topic goes on to ShowTopic().
    if (!file.empty() && file[0] == u'/') {
        if (!OpenPluginHelpFile(*help_, file)) throw unicore::exception("help is absent");
        return;
    }
    if (!help_->ShowTopic(topic)) throw unicore::exception("help is absent");
}

// An empty string stands for every failure here: no context, no city reference, or a name that
// cannot be read.
std::u16string CityWindowContext::GetCurrentCityName() {
    NorvCore::IBaseReference* ref = context_ ? context_->GetBaseReference() : nullptr;
    _bstr_t name;
    if (ref && SUCCEEDED(ref->get_Name(name.GetAddress()))) return std::u16string(name.view());
    return {};
}

// Copies the names in the order in which the walk hands them over, newest first, so the caller
// gets a list of its own that later changes do not touch.
std::vector<std::u16string> CityWindowContext::GetRecentCities() {
    std::vector<std::u16string> out;
    GetRecentBases().ForEachNewestFirst([&](const std::u16string& name) {
        out.push_back(name);
        return false;
    });
    return out;
}

namespace {

// Looks a city up by name in the program's collection of cities and gives null if any step fails.
// This is the common lookup behind IsKnownCompatibleCity() and OpenCity().
NorvCore::IBaseReferencePtr find_city(const std::u16string& name) {
    NorvCore::INorvPtr root = GetRootObject();
    if (!root) return nullptr;
    NorvCore::IBaseCollectionPtr collection;
    if (FAILED(root->get_BaseCollection(&collection)) || !collection) return nullptr;
    NorvCore::IBaseReferencePtr ref;
    _bstr_t key(name);
    // Compared with S_OK and not tested with SUCCEEDED: S_FALSE is a success code too, and it must
    // not pass for a city that was found.
    if (collection->FindBase(key.raw(), &ref) != S_OK) return nullptr;
    return ref;
}

}  // namespace

// Answers false for an unknown city as well as for one that cannot be used, and also when the
// check throws, so a list of names can be tested one by one without one bad entry ending it.
bool CityWindowContext::IsKnownCompatibleCity(const std::u16string& name) {
    try {
        NorvCore::IBaseReferencePtr ref = find_city(name);
        return ref && IsBaseCompatible(ref);
    } catch (const std::exception&) {
        return false;
    }
}

// Unlike the question above, this reports an unknown city by an exception. The root object needs
// no test of its own, because find_city() finds nothing without one.
void CityWindowContext::OpenCity(const std::u16string& name) {
    NorvCore::IBaseReferencePtr ref = find_city(name);
    if (!ref) throw unicore::exception("city is not known");
    NorvCore::INorvPtr root = GetRootObject();
    NorvCore::IBaseViewThreadPtr view;
    check_hresult(root->GetBaseView(ref, VARIANT_TRUE, VARIANT_TRUE, &view));
    // A successful call may still leave no view; then there is nothing to bring forward and the
    // method ends quietly.
    if (view) check_hresult(view->Activate(SW_SHOWMAXIMIZED));
}

// ---- parts of the standard ribbon -------------------------------------------------------------

std::unique_ptr<NorvRibbonGroup> CityWindowContext::CreateGroup(
    NorvStandardGroupKind kind, NorvRibbonTab* tab, const std::u16string& caption,
    const std::u16string& tag, const std::u16string& placement_code, uint16_t id) {
    // The layers group shows the information layers' legend tree; the main
    // search group holds the directory's search fields, the route and
    // transport groups those of the transport page.
    if (kind == NorvStandardGroupKind::layers)
        return NorvMap::CreateLayersRibbonGroup(this, this, tab, caption, tag, placement_code, id);
    if (kind == NorvStandardGroupKind::main_search)
        return NorvSearch::NorvMainSearchRibbonGroup::Create(this, tab, caption, tag,
                                                             placement_code, id);
    if (kind == NorvStandardGroupKind::plugin_search)
        return NorvSearch::NorvSearchGroupExternal::Create(this, tab, caption, tag,
                                                           placement_code, id);
    if (kind == NorvStandardGroupKind::route_search)
        return NorvSearch::NorvRouteSearchRibbonGroup::Create(this, tab, caption, tag,
                                                              placement_code, id);
    if (kind == NorvStandardGroupKind::transport_search)
        return NorvSearch::NorvTransportSearchRibbonGroup::Create(this, tab, caption, tag,
                                                                  placement_code, id);
    // The remaining kinds have no group class chosen here, and the caller gets null for them.
    return nullptr;
}

// The second step after CreateGroup(): it fills a group that exists already. The kind and the
// class of the group must agree; if the cast fails, the group is left as it is and no error is
// raised.
void CityWindowContext::BuildGroup(NorvStandardGroupKind kind, NorvRibbonGroup& group) {
    // The layers group's check boxes, for what the tree holds already.
    if (kind == NorvStandardGroupKind::layers)
        if (auto* layers = dynamic_cast<NorvRibbonLayerGroup*>(&group)) layers->Rebuild();
    if (kind == NorvStandardGroupKind::main_search)
        if (auto* main = dynamic_cast<NorvSearch::NorvMainSearchRibbonGroup*>(&group))
            main->Build(this);
    if (kind == NorvStandardGroupKind::plugin_search)
        if (auto* plugin = dynamic_cast<NorvSearch::NorvSearchGroupExternal*>(&group))
            plugin->BuildCommon(this);
    if (kind == NorvStandardGroupKind::route_search)
        if (auto* route = dynamic_cast<NorvSearch::NorvRouteSearchRibbonGroup*>(&group))
            route->Build(this);
    if (kind == NorvStandardGroupKind::transport_search)
        if (auto* transport = dynamic_cast<NorvSearch::NorvTransportSearchRibbonGroup*>(&group))
            transport->Build(this);
}

// Maps a ribbon group's tag to the commands it shows. The order of the calls is the order in the
// list. A tag not named here gives an empty list, and a button that cannot be made is missing from
// it without disturbing the rest.
std::vector<_com_ptr_t<IUnknown>> CityWindowContext::GetCommands(const std::u16string& tag) {
    std::vector<_com_ptr_t<IUnknown>> out;
    NorvMap::MapCityContext* map = this;
    if (tag == u"Norv.Tools.Map") {
        give_button<NorvUtil::MapCommandButtonZoomIn>(map, out);
        give_button<NorvUtil::MapCommandButtonZoomOut>(map, out);
        give_button<NorvUtil::MapCommandButtonOverview>(map, out);
        give_button<NorvMap::MapCommandButtonZoomRect>(map, out);
        give_button<NorvMap::MapCommandButtonMeasure>(map, out);
        give_button<NorvMap::MapCommandButtonDrawCircle>(map, out);
        give_button<NorvMap::MapCommandButtonPseudo3D>(map, out);
    } else if (tag == u"Norv.PrintPreview.Print") {
        give_button<NorvUtil::PrintCommandButtonPrint>(map, out);
    } else if (tag == u"Norv.PrintPreview.PageParams") {
        // These commands come ready made as a list and are appended one by one; the other branches
        // make each button through give_button().
        for (auto& command : NorvPrint::CreatePageParamsCommands(this)) out.push_back(command);
    } else if (tag == u"Norv.PrintPreview.Areas") {
        give_button<NorvUtil::PrintCommandButtonComment>(map, out);
    } else if (tag == u"Norv.PrintPreview.Navigate") {
        give_button<NorvUtil::PrintCommandButtonPrevPage>(map, out);
        give_button<NorvUtil::PrintCommandButtonNextPage>(map, out);
        give_button<NorvUtil::PrintCommandButtonCancel>(map, out);
    }
    return out;
}

_com_ptr_t<IUnknown> CityWindowContext::CreatePrintMenuCommand(int32_t accelerator) {
    return NorvPrint::NorvPrintPreview::CreatePrintMenuCommand(this, accelerator);
}

// ---- directory, criteria line, print preview, dialogs -------------------------------------------

NorvDirectory::DirectoryCollection* CityWindowContext::GetDirectoryCollection() {
    // The pane belongs to the base view inside the frame, so it is looked up at each call. Null
    // means that the frame or the view does not exist (yet, or any more), and the callers here
    // treat that as no directory.
    NorvBaseView* view = frame_ ? frame_->GetBaseView() : nullptr;
    return view ? view->GetDirectoryCollection() : nullptr;
}

NorvDirectory::NorvCriteriaView* CityWindowContext::GetCriteriaView() {
    NorvBaseView* view = frame_ ? frame_->GetBaseView() : nullptr;
    return view ? view->GetCriteriaView() : nullptr;
}

NorvCore::IDirectoryPtr CityWindowContext::CreateDirectoryOrg() {
    return NorvDirectory::CreateDirectoryOrg(this, GetBaseFile());
}

// Selects the building and then opens its callout, both by the same table name and id. UMLRHOUS is
// also the table for which OpenObjectCallout() composes an address as the title. Without a map the
// request is dropped.
void CityWindowContext::ShowBuildingOnMap(uint32_t building) {
    NorvMap::MapView* map = GetMapView();
    if (!map) return;
    map->SelectAndShow("UMLRHOUS", static_cast<int32_t>(building), true);
    map->ShowObjectCallout("UMLRHOUS", static_cast<int32_t>(building));
}

// The flag keeps a late call from a client from reaching for the information layers of a window
// that has been taken down.
void CityWindowContext::RegisterBuildingBlock(NorvCore::IMapInfoLayerBlock* block) {
    if (!block || released_) return;
    if (NorvMap::NorvMapInfoLayer* layer = NorvMap::BuildingsInfoLayer(*this, true))
        layer->RegisterBlock(block, true);
}

// The menu belongs to the map view, so a command offered while there is no map is dropped and not
// kept for later.
void CityWindowContext::AddMapPopupCommand(IUnknown* command) {
    NorvMap::MapView* map = GetMapView();
    NorvCore::IPopupMenu* menu = map ? map->GetContextMenu() : nullptr;
    if (menu && command) menu->AddControl(command);
}

// Each kind of use has its own counter in the collector. Without a context or a collector the use
// is not counted, and the caller is not told.
void CityWindowContext::CountOrgUse(OrgUse use, uint32_t org_id) {
    BaseStatCollector* stats = context_ ? context_->GetStatCollector() : nullptr;
    if (!stats) return;
    switch (use) {
        case OrgUse::Shown: stats->CountOrgShown(org_id); break;
        case OrgUse::Opened: stats->CountOrgOpened(org_id); break;
        case OrgUse::Expanded: stats->CountOrgExpanded(org_id); break;
    }
}

// This call and the forwards after it, down to GetOrgBanner(), share the one BaseViewActions
// object, which GetViewActions() makes at the first of them.
bool CityWindowContext::CanCountOrgOpen() { return GetViewActions().CanCountOrgOpen(); }

void CityWindowContext::OpenWebSite(const std::u16string& site) {
    GetViewActions().OpenWebSite(site);
}

void CityWindowContext::OpenMailTo(const std::u16string& address) {
    GetViewActions().OpenMailTo(address);
}

void CityWindowContext::OpenOrgArticle(uint32_t org) { GetViewActions().OpenAdArticle(org); }

void CityWindowContext::SearchByRubric(uint32_t rubric, const std::u16string& description) {
    GetViewActions().SearchByRubric(rubric, description);
}

void CityWindowContext::SearchAtAddress(uint32_t address, const std::u16string& description) {
    GetViewActions().SearchAtAddress(address, description);
}

bool CityWindowContext::GetAdArticleAutoOpenMark() {
    return GetViewActions().GetAdArticleAutoOpenMark();
}

void CityWindowContext::SetAdArticleAutoOpenMark(bool on) {
    GetViewActions().SetAdArticleAutoOpenMark(on);
}

std::shared_ptr<const imaging::picture> CityWindowContext::GetOrgBanner(uint32_t org) {
    return GetViewActions().GetOrgBanner(org);
}

// The transport cards' map: routes and stops through the window's actions,
// journeys built object by object in the map's transport selections.  Each
// call finds the map anew; without one (the window is closing) the cards'
// map actions fail.
class CityWindowContext::TransportMapSite : public NorvDirectory::TransportMap {
public:
    explicit TransportMapSite(CityWindowContext& w) : w_(w) {}
    // The gate for the page: it gets the map interface only while the window has a map and is not
    // released. The methods below rely on that and go straight to map(), which throws if the map
    // is missing after all.
    NorvDirectory::TransportMap* Get() { return w_.GetMapView() && !w_.released_ ? this : nullptr; }

    void ShowRouteOnMap(uint32_t route, bool sub) override {
        w_.GetViewActions().ShowRouteOnMap(route, sub);
    }
    void ShowStopOnMap(uint32_t station, bool sub) override {
        w_.GetViewActions().ShowStopOnMap(station, sub);
    }
    void ShowStopCallout(uint32_t station) override { w_.GetViewActions().ShowStopCallout(station); }
    void StartSelection(int kind) override { map().StartSelection(kind); }
    void SetSelectionKind(int kind) override { map().SetSelectionKind(kind); }
    // Follows the rule of GetLayerIdByTable(), where zero means that the map has no such layer.
    bool HasLayer(std::string_view layer) override {
        return map().GetLayerIdByTable(std::string(layer)) != 0;
    }
    // An object of a layer the map does not have is left out without an error, so the rest of a
    // journey can still be shown. A missing map, in contrast, throws.
    void AddToSelection(std::string_view layer, uint32_t object) override {
        NorvMap::MapView& m = map();
        if (int32_t id = m.GetLayerIdByTable(std::string(layer)))
            m.AddToSelection(id, static_cast<int32_t>(object));
    }
    void ShowSelectionAndFocus() override { map().ShowSelectionAndFocus(0, 0); }

    // The journey search behind the route calculation window, over the
    // active window (the city window while it searches).
    std::shared_ptr<NorvRouter::CRouteAccumulator> Calculate(
        std::shared_ptr<const NorvRouter::Network> network, uint32_t from, uint32_t to) {
        // The window that is active while the user searches becomes the owner of the calculation
        // window. If the calling thread has no active window, the frame takes that place.
        HWND owner = GetActiveWindow();
        if (!owner) owner = w_.GetFrameWindow();
        return CalculateRoutes(std::move(network), from, to, owner);
    }

private:
    // Throws in place of returning null, which lets the one-line forwards above use the result
    // directly.
    NorvMap::MapView& map() {
        NorvMap::MapView* m = w_.GetMapView();
        if (!m) throw std::runtime_error("");
        return *m;
    }
    CityWindowContext& w_;
};

NorvCore::IDirectoryPtr CityWindowContext::CreateDirectoryTransport() {
    // The page may outlive the window's context: it reaches the window
    // only while the site lives.
    if (!transport_map_) transport_map_ = std::make_shared<TransportMapSite>(*this);
    // The functions below capture this weak pointer and not the shared one: a page that holds a
    // strong pointer would keep the site, with its reference to the window's context, alive beyond
    // the context itself.
    std::weak_ptr<TransportMapSite> site = transport_map_;
    NorvDirectory::TransportPageServices services;
    // Captures nothing of the window, so the page can still show its messages after the window's
    // context has gone.
    services.notify = [](const std::u16string& text) {
        platform::message_box("", unicore::to_utf8(text),
                              platform::MB_TASKMODAL | platform::MB_ICONERROR);
    };
    // The locked pointer is held through the whole calculation, so the site stays in existence
    // even if Release() drops its own pointer meanwhile. If the site has gone already, the result
    // is null.
    services.calculate = [site](std::shared_ptr<const NorvRouter::Network> network, uint32_t from,
                                uint32_t to) -> std::shared_ptr<NorvRouter::CRouteAccumulator> {
        auto s = site.lock();
        return s ? s->Calculate(std::move(network), from, to) : nullptr;
    };
    services.images = NorvDirectory::MakeTransportCardImages();
    // The page asks for the map each time it needs it, because the answer can turn null during the
    // page's life, either when the site is gone or when Get() finds no map.
    services.map = [site]() -> NorvDirectory::TransportMap* {
        auto s = site.lock();
        return s ? s->Get() : nullptr;
    };
    return NorvDirectory::CreateDirectoryTransport(GetBaseFile(), std::move(services));
}

void CityWindowContext::BeginBusy() {
    // The window's indicator, once its actions have made it (its thread is
    // not started for the pane alone); none while the window closes.
    if (released_ || !frame_ || !busy_) return;
    busy_->Begin();
    // Counts only the calls that really reached the indicator, so that EndBusy() ends exactly
    // those.
    ++busy_depth_;
}

// A call without a counted begin is ignored. That happens when BeginBusy() came before the
// indicator existed: it returned without counting, and the matching end finds zero here. Two
// nested begins take the depth to 2, and two ends take it back to 0.
void CityWindowContext::EndBusy() {
    if (busy_depth_ == 0 || !busy_) return;
    --busy_depth_;
    busy_->End();
}

void CityWindowContext::ShowRubricLayer(uint32_t rubric) {
    NorvMap::MapView* map = GetMapView();
    if (!map) return;
    // Zero means that no rubric is chosen any more; the logo is hidden, and the map is redrawn so
    // that the change shows.
    if (rubric == 0) {
        map->HideLogo();
        map->Redraw();
    }
    // A rubric's own logo layer is shown by the organisation directory.
}

// One slot object is made on first use and serves all later searches; it goes to the frame as the
// delayed action. The search is passed as a weak pointer, so waiting in the slot does not keep it
// alive. Without a frame nothing could run it, and the request is dropped.
void CityWindowContext::PostDelayedSearch(std::weak_ptr<NorvDirectory::DelayedSearch> search) {
    if (!frame_) return;
    if (!search_slot_)
        search_slot_ = std::make_unique<NorvDirectory::DelayedSearchSlot>(
            [this](NorvUtil::DelayedAction* slot) {
                if (frame_) frame_->PostDelayedAction(slot, 0);
            });
    search_slot_->Post(std::move(search));
}

void CityWindowContext::SetStatOpenCounterBlockMark(bool on) {
    GetViewActions().SetStatOpenCounterBlockMark(on);
}

void CityWindowContext::SwitchViewMode(int mode) {
    GetViewModeSwitcher().SwitchTo(mode);
}

// The context lends its pointer; the smart pointer built from it takes a reference of its own, so
// the dialog may keep it.
NorvCore::IBaseReferencePtr CityWindowContext::GetDialogBaseReference() {
    return context_ ? NorvCore::IBaseReferencePtr(context_->GetBaseReference()) : nullptr;
}

HWND CityWindowContext::GetDialogOwner() {
    return GetFrameWindow();
}

// ---- the window's services
// -----------------------------------------------------------------------

void CityWindowContext::ApplyViewOptions() {
    // The options' defaults: the wheel, zoom and pan behaviour, the colours
    // of the three selection kinds and of an identified object, the file's
    // anti-aliasing flag and the pseudo-3D buildings.
    NorvMap::MapView* map = GetMapView();
    if (!map) return;
    // These are COLORREF values, with red in the lowest byte, then green, then blue. So 0xFF is
    // pure red, 0xFFFF is red with green, which is yellow, and 0xFF0080 has red 128, green 0 and
    // blue 255, a violet.
    constexpr COLORREF kIdentify = 0xFF, kSelection = 0xFFFF, kTransport = 0xFF0080;
    // The project is a part of the map that can be missing by itself; the selection colours and
    // the flags below are set on the map view either way.
    if (IVLMapProject* project = map->GetProject()) {
        project->SetOption(3, kIdentify);
        project->SetOption(4, kIdentify);
        project->SetOption(9, 0);   // the wheel turns as it is turned
        project->SetOption(10, 0);  // zoom about the centre
        project->SetOption(11, 0);  // smooth panning
        project->SetOption(12, 1);  // smooth moves
    }
    map->SetSelectionColor(2, kIdentify);
    map->SetSelectionColor(0, kSelection);
    map->SetSelectionColor(1, kTransport);
    NorvData::base_file* file = GetBaseFile();
    // Reading the file's options can throw. The map is then drawn without anti-aliasing, as it is
    // without a file, and the rest of the set-up still takes place.
    try {
        map->SetAntiAliasing(file && file->options().maaon);
    } catch (const std::exception&) {
        map->SetAntiAliasing(false);
    }
    map->SetPseudo3D(pseudo3d_);
}

// Until the options exist the window minimizes in the ordinary way.
bool CityWindowContext::IsMinimizeToTray() {
    RuntimeOptions* options = context_ ? context_->GetRuntimeOptions() : nullptr;
    return options && options->MinimizeToTray()->Get();
}

void CityWindowContext::OnFrameActivation(bool active) {
    if (!context_) return;
    // Deactivated: the statistics stop measuring before the event; activated:
    // the event first, then they measure again.
    if (!active) context_->GetStatCollector()->Stop();
    // The view object is optional: without one no event is sent, yet the statistics are still
    // stopped and started.
    if (BaseViewThreadCOMObject* view = context_->GetViewObject()) {
        if (active)
            view->FireOnActivate();
        else
            view->FireOnDeactivate();
    }
    if (active) context_->GetStatCollector()->Start();
}

// Sends one of two events around a change of mode, chosen by the flag. The caller has to call
// twice, before and after the change, for clients to see both.
void CityWindowContext::OnViewModeChange(bool before, int mode) {
    if (!context_) return;
    if (BaseViewThreadCOMObject* view = context_->GetViewObject()) {
        if (before)
            view->FireOnBeforeViewModeChange(mode);
        else
            view->FireOnAfterViewModeChange(mode);
    }
}

// Gets the print service ready for the current state of the window. The comment's switch is set
// after Prepare() and follows whether a comment is there, so an empty comment takes no part in the
// print. After Release() there is no service and nothing happens.
void CityWindowContext::PreparePrint() {
    NorvPrint::PrintService* service = GetPrintService();
    if (!service) return;
    service->Prepare();
    // The comment prints once the user has set one.
    NorvPrint::PrintElementTree& tree = service->GetTree();
    tree.SetElementEnabled(tree.CommentIndex(), service->GetComment().HasComment(),
                           &service->GetDrawer());
}

// Made on first use and kept. The printable area is asked of the printer settings inside the
// function, at the time it is needed, so the service does not hold on to the values of the moment
// it was made.
NorvPrint::PrintService* CityWindowContext::GetPrintService() {
    if (released_) return nullptr;
    if (!print_service_)
        print_service_ = std::make_unique<NorvPrint::PrintService>(
            this, [](HDC dc) { return NorvPrint::PrinterSettings::Get().GetPrintableRect(dc); });
    return print_service_.get();
}

// Does nothing unless the pane, the preview and its view all exist, so it can be called whatever
// the window is showing.
void CityWindowContext::RefreshPrintPreview() {
    NorvBaseViewFirstPane* pane = frame_ ? frame_->GetFirstPane() : nullptr;
    NorvPrint::NorvPrintPreview* preview = pane ? pane->GetPrintPreview() : nullptr;
    if (NorvPrint::NorvPrintPreviewView* view = preview ? preview->GetPreviewView() : nullptr)
        view->Refresh();
}

// A missing option counts as switched on: only an option that exists and is off stops the
// animation. The view then gets the element and its new state.
void CityWindowContext::OnPrintElementSwitched(const NorvPrint::IPrintElement* element, bool on) {
    // Unless the window's animations are switched off.
    if (NorvShell::IOptionValueT<bool>* animation = GetAnimationOption())
        if (!animation->Get()) return;
    NorvBaseViewFirstPane* pane = frame_ ? frame_->GetFirstPane() : nullptr;
    NorvPrint::NorvPrintPreview* preview = pane ? pane->GetPrintPreview() : nullptr;
    if (NorvPrint::NorvPrintPreviewView* view = preview ? preview->GetPreviewView() : nullptr)
        view->OnElementSwitched(element, on);
}

// One set is made and kept, so that AddOwnControls() and later callers work with the same check
// boxes.
NorvPrint::PreviewCheckBoxSet& CityWindowContext::GetPreviewCheckBoxes() {
    if (!check_boxes_) check_boxes_ = std::make_unique<NorvPrint::PreviewCheckBoxSet>(this);
    return *check_boxes_;
}

// Adds the controls that are not commands and so cannot come from GetCommands(). Only the areas
// group of the preview has them; for the same tag GetCommands() supplies the comment button beside
// them.
void CityWindowContext::AddOwnControls(const std::u16string& tag, NorvRibbonGroup& group) {
    if (tag == u"Norv.PrintPreview.Areas") GetPreviewCheckBoxes().AddToGroup(this, group);
}

int CityWindowContext::GetViewMode() {
    return GetViewModeSwitcher().GetMode();
}

// Composed from two fields of the file's header, not from the city reference that
// GetCurrentCityName() asks. Empty without a file.
std::u16string CityWindowContext::GetCityFullName() {
    NorvData::base_file* file = GetBaseFile();
    return file ? base_full_name(file->header().name, file->header().bd) : std::u16string();
}

std::u16string CityWindowContext::GetCurrentSearchDescription() {
    NorvDirectory::DirectoryCollection* c = GetDirectoryCollection();
    return c ? c->GetCurrentSearchDescription() : std::u16string();
}

// Collects the cards of the active directory page for printing, in the order of the result list.
// False means that there is no page or no result list; true with nothing added means that no card
// could be printed. The cards are appended to the given vector, which is not cleared first and
// must not be null.
bool CityWindowContext::GetPrintableCards(std::vector<NorvPrint::PrintableCard>* cards) {
    NorvDirectory::DirectoryCollection* c = GetDirectoryCollection();
    NorvDirectory::PageView* page = c ? c->GetActivePage() : nullptr;
    if (!page) return false;
    std::shared_ptr<NorvDirectory::DirectoryResultList> results = page->GetPage().GetResults();
    if (!results) return false;
    // Made once, since it is the same for every card. Each card becomes an HTML document of its
    // own: this head, the card's content and the closing tags.
    const std::u16string head = NorvDirectory::HTMLParamContext::MakePageHead(u"Tahoma", 11);
    for (size_t i = 0; i < results->GetCount(); ++i) {
        NorvCore::IDirectoryViewCellController* card = results->GetAt(i);
        if (!card) continue;
        std::u16string content;
        // A card that prints itself says so; the organisation cards give
        // their print form.
        NorvCore::IDirectoryPrintableViewCellControllerPtr printable(card);
        if (printable) {
            // A card with its own print interface is printed that way or not at all: if it
            // declines, or a call fails, it is skipped and does not fall back to the organisation
            // card's form.
            VARIANT_BOOL can = VARIANT_FALSE;
            if (FAILED(printable->get_CanPrint(&can)) || !can) continue;
            BSTR raw = nullptr;
            if (FAILED(printable->MakePrintContent(&raw)) || !raw) continue;
            // The false makes the wrapper take over the string without copying it, so it is freed
            // at the end of this statement, after the text has been copied into content.
            content = std::u16string(_bstr_t(raw, false).view());
        } else {
            // A card that cannot be composed must not end the printing of the others. Whatever is
            // thrown, its content is left empty and the test below drops the card.
            try {
                content = NorvDirectory::OrgCardContent(card, NorvDirectory::CardMode::Print);
            } catch (...) {
                content.clear();
            }
        }
        if (content.empty()) continue;
        cards->push_back({head + content + u"</body></html>", NorvPrint::CardPrintImages(card)});
    }
    return true;
}

// True only if a visible window was really hidden, which tells the caller whether to bring it back
// with ShowInfoLayersWindow(). The window is asked for without creating it, so hiding never makes
// one.
bool CityWindowContext::HideInfoLayersWindow() {
    NorvMap::MapInfoLayersWindow* window = GetMapInfoLayersWindow(false);
    if (!window || !window->IsVisible()) return false;
    window->Show(false);
    return true;
}

void CityWindowContext::ShowInfoLayersWindow() {
    if (NorvMap::MapInfoLayersWindow* window = GetMapInfoLayersWindow(false)) window->Show(true);
}

// ---- the map's information layers
// ------------------------------------------------------------

IVLMapView* CityWindowContext::GetEngineView() {
    NorvMap::MapView* map = GetMapView();
    return map ? map->GetEngineView() : nullptr;
}

IVLMapProject* CityWindowContext::GetMapProject() {
    NorvMap::MapView* map = GetMapView();
    return map ? map->GetProject() : nullptr;
}

HWND CityWindowContext::GetMapWindow() {
    NorvMap::MapView* map = GetMapView();
    return map ? map->GetSafeHwnd() : nullptr;
}

void CityWindowContext::RedrawMap() {
    if (NorvMap::MapView* map = GetMapView()) map->Redraw();
}

// Without a map the rectangle is empty, with all four sides at zero.
RECT CityWindowContext::GetTopRightPanelRect() {
    NorvMap::MapView* map = GetMapView();
    return map ? map->GetPanelRect(0) : RECT{0, 0, 0, 0};
}

// Every caller shares the one tree, made on the first question. ReleaseInfoLayers() empties it but
// leaves it in place, so holders and later callers still see the same object.
std::shared_ptr<NorvMap::MapInfoLayerDataTree> CityWindowContext::GetMapInfoLayerDataTree() {
    if (!tree_) tree_ = std::make_shared<NorvMap::MapInfoLayerDataTree>(this);
    return tree_;
}

NorvMap::MapInfoLayersWindow* CityWindowContext::GetMapInfoLayersWindow(bool create) {
    // The window belongs to the map window; none before it or after the
    // closing began.
    if (!layers_window_ && create && !layers_released_ && GetMapWindow())
        layers_window_ = std::make_unique<NorvMap::MapInfoLayersWindow>(this);
    return layers_window_.get();
}

NorvCore::IContextBase* CityWindowContext::GetExecContext(bool create) {
    std::shared_ptr<NorvUtil::ActionContainer> container = GetActionContainer();
    return container ? container->GetExecContext(create) : nullptr;
}

NorvShell::IOptionValueT<bool>* CityWindowContext::GetAnimationOption() {
    RuntimeOptions* options = context_ ? context_->GetRuntimeOptions() : nullptr;
    return options ? options->AnimationEnabled() : nullptr;
}

NorvCore::IPopupMenu* CityWindowContext::CreatePopupMenu() {
    std::shared_ptr<NorvUtil::ActionContainer> container = GetActionContainer();
    if (!container) return nullptr;
    return NorvUtil::NorvCOMPopupMenu::Create(this, container);
}

// What the program's own callout controller reaches of the window.
class CityWindowContext::MapInfoSite : public NorvObjects::MapInfoActions {
public:
    explicit MapInfoSite(CityWindowContext& w) : w_(w) {}
    // The tables belong to the city's file. Null after Release() or without a file, which the
    // controller has to expect because clients may keep it longer than the window.
    NorvData::table_cache* Tables() override {
        NorvData::base_file* file = w_.released_ ? nullptr : w_.GetBaseFile();
        return file ? &file->tables() : nullptr;
    }
    bool StreetHasBuildings(uint32_t street) override {
        return w_.GetViewActions().HasBuildingsAtAddress(street);
    }
    void ShowBuildingsOnMap(uint32_t street) override {
        w_.GetViewActions().ShowBuildingsOnMap(street);
    }
    void SearchByStation(uint32_t bay, const std::u16string& caption) override {
        w_.GetViewActions().SearchByStation(bay, caption);
    }
    void SearchByStop(uint32_t station, const std::u16string& caption) override {
        w_.GetViewActions().SearchByStop(station, caption);
    }
    void SearchAtAddress(uint32_t oid, const std::u16string& caption) override {
        w_.GetViewActions().SearchAtAddress(oid, caption);
    }
    // The stop goes to the route group as from the map's own stop callout:
    // the search tab forward, the group lit for a moment.
    bool SetRouteStop(bool start, const std::u16string& name) override {
        // SendStopToRouteSearch() gives up silently when the group is missing, so its presence is
        // checked first; the result then tells the controller whether the stop had somewhere to
        // go.
        if (w_.released_ || !w_.GetRouteSearchGroup()) return false;
        w_.SendStopToRouteSearch(name, start);
        return true;
    }
    void ClearRouteHighlight() override {
        if (!w_.released_) w_.ClearRouteGroupHighlight();
    }
    uint32_t TickCount() override { return GetTickCount(); }

private:
    CityWindowContext& w_;
};

// Makes the collection with the program's two controllers on the first question and returns the
// same one afterwards. The pointer is lent: the reference from Create() stays with this object
// until Release(), so a client that keeps the collection has to add its own. After Release() the
// answer is null.
NorvCore::IMapInfoControllers* CityWindowContext::GetMapInfoControllers() {
    if (released_) return nullptr;
    if (!map_info_controllers_) {
        // The program's own controller first, then that of the plug-in
        // shape layers; plug-ins add theirs after them.
        map_info_site_ = std::make_shared<MapInfoSite>(*this);
        NorvObjects::MapInfoControllersCOMObject* registry =
            NorvObjects::MapInfoControllersCOMObject::Create();
        map_info_controllers_ = static_cast<NorvCore::IMapInfoControllers*>(registry);
        // Create() returns a counted reference, and the false lets the smart pointer take it over
        // without adding another. The controller gets the site as a shared pointer, which
        // Release() resets on this side.
        NorvCore::IMapInfoControllerPtr own(NorvObjects::MapInfoDefaultController::Create(map_info_site_),
                                            false);
        map_info_controllers_->AddController(own);
        NorvCore::IMapInfoControllerPtr shapes(NorvObjects::MapInfoPluginController::Create(), false);
        map_info_controllers_->AddController(shapes);
        // Kept so that Release() can take exactly these two out of the collection, while
        // controllers added by plug-ins stay in it.
        own_controllers_ = {own, shapes};
        if (message_pump* loop = GetMessageLoop()) {
            // The interface pointer cannot call OnIdle(), so the handler uses the class itself;
            // the cast holds because the object was made by that class a few lines above. The bare
            // pointer stays valid because the handler also captures a counted reference to the
            // same object.
            auto* controller = static_cast<NorvObjects::MapInfoDefaultController*>(own.GetInterfacePtr());
            NorvCore::IMapInfoControllerPtr held = own;
            map_info_idle_ = loop->add_idle_handler([held, controller](long) {
                return controller->OnIdle();
            });
        }
    }
    return map_info_controllers_;
}

namespace {

// Reads a text column of a row. Only a string value is taken: a column that is missing, empty or
// of another type gives an empty text, and a number is not converted. The string's stored length
// is used for the copy, and the variant is cleared only after it.
std::u16string text_value(NorvCore::IDataRow* row, const char16_t* name) {
    VARIANT v{};
    BSTR key = bstr_from(name);
    const HRESULT hr = row->get_Value(key, &v);
    SysFreeString(key);
    std::u16string out;
    if (SUCCEEDED(hr) && v.vt == VT_BSTR && v.bstrVal) out.assign(v.bstrVal, SysStringLen(v.bstrVal));
    VariantClear(&v);
    return out;
}

// The title of a building's callout: its first address, with the city in
// front unless it is the file's own city or the same as the street.
std::u16string building_title(NorvCore::IDataRow* row, const std::u16string& file_city) {
    VARIANT count{};
    BSTR key = bstr_from(u"addr_count");
    const HRESULT hr = row->get_Value(key, &count);
    SysFreeString(key);
    VARIANT as_int{};
    // The count is converted to a 32-bit integer first, because the row may deliver it in another
    // numeric type. A failed conversion or a count below 1 means that the building has no address,
    // and the title stays empty.
    const bool has = SUCCEEDED(hr) && SUCCEEDED(VariantChangeType(&as_int, &count, 0, VT_I4)) &&
                     as_int.lVal >= 1;
    VariantClear(&count);
    if (!has) return {};
    const std::u16string city = text_value(row, u"city");
    const std::u16string street = text_value(row, u"street_1");
    std::u16string title;
    // For a file of the city Norvik, a building in Lesna at Main 5 gets the title Lesna, Main, 5,
    // while one in Norvik itself gets Main, 5. A place whose street column repeats the city's name
    // shows it once.
    if (!city.empty() && city != file_city && city != street) title = city + u", ";
    return title + street + u", " + text_value(row, u"number_1");
}

}  // namespace

// Builds the program's own callout for a map object: finds the object's data row, creates a
// callout at the point, lets the controllers fill it and puts it on the map. False means that
// nothing was shown and the engine's own callout is to be used; exceptions end the same way.
// Object ids start at 1, so zero and negative ones are refused.
bool CityWindowContext::OpenObjectCallout(GeoPoint point, int32_t layer_id, int32_t oid) {
    if (released_ || !frame_ || oid <= 0) return false;
    NorvMap::MapView* map = frame_->GetMapViewWindow();
    NorvBaseView* view = frame_->GetBaseView();
    IVLMapView* engine = map ? map->GetEngineView() : nullptr;
    if (!engine || !view || !map->GetProject()) return false;
    try {
        engine->CloseAutoCloseCallouts();
        NorvCore::IDataRowPtr row =
            context_->GetDatabaseHolder()->Objects().CreateMapFeature(layer_id, uint32_t(oid));
        NorvCore::IMapPtr map_object;
        // Attach() takes over the reference that comes with the returned pointer and adds none, as
        // it does for the points and the plug-in feature below.
        map_object.Attach(view->GetMapObject());
        if (!row) {
            // A shape of a plug-in's layer: its feature carries the plug-in's
            // layer object and the information the plug-in gives the shape.
            auto* shapes = dynamic_cast<NorvMap::VLWrpPluginLayer*>(map->GetProject()->GetLayerById(layer_id));
            NorvHidden::IMapPrivPtr priv(map_object);
            NorvCore::ILayerPtr plugin_layer;
            if (shapes && priv && SUCCEEDED(priv->get_LayerById(layer_id, &plugin_layer)) && plugin_layer) {
                NorvCore::IMapPointPtr centre;
                // The point handed in by the caller serves as the centre of the shape; no centroid
                // is computed for it here.
                centre.Attach(NorvUtil::MapPointROFromXY(point.x, point.y));
                row.Attach(MakePluginShapeFeature(plugin_layer, oid, shapes->GetShapeInfo(oid), centre));
            }
        }
        NorvCore::IFeaturePtr feature(row);
        NorvCore::IMapGraphicsPtr graphics(map_object);
        ::Private::IMapInfoControllersInternalPtr controllers(GetMapInfoControllers());
        // All four are needed, and they are checked before the callout is created, so a failure up
        // to here leaves nothing half made on the map.
        if (!row || !feature || !graphics || !controllers) return false;

        IVLMapLayer* layer = map->GetProject()->GetLayerById(layer_id);
        const std::string table = layer ? layer->GetTable() : std::string();
        // The tag names the object, with its layer's table if there is one: object 42 of UMLRHOUS
        // gets i_42Norv_Map_UMLRHOUS, and without a table name just i_42.
        std::u16string tag = u"i_" + unicore::from_utf8(std::to_string(oid));
        if (!table.empty()) tag += u"Norv_Map_" + unicore::from_utf8(table);
        std::u16string title;
        if (table == "UMLRHOUS") {
            // A title that cannot be composed costs only the title; without this inner handler the
            // outer one would give up the whole callout.
            try {
                title = building_title(row, GetBaseFile() ? GetBaseFile()->header().name : u"");
            } catch (const std::exception&) {
                title.clear();
            }
        }

        NorvCore::IMapPointPtr anchor;
        anchor.Attach(NorvUtil::MapPointROFromXY(point.x, point.y));
        NorvCore::ICalloutPtr callout;
        if (FAILED(graphics->CreateCallout(anchor, VARIANT_TRUE, nullptr, nullptr, &callout)) ||
            !callout)
            return false;
        BSTR tag_b = bstr_from(tag), title_b = bstr_from(title);
        // The variant only borrows the feature's pointer: no reference is added, so it must not be
        // cleared. The feature smart pointer outlives both uses of it.
        VARIANT data{};
        data.vt = VT_UNKNOWN;
        data.punkVal = static_cast<IUnknown*>(feature.GetInterfacePtr());
        auto describe = [&] {
            callout->put_Tag(tag_b);
            callout->put_Title(title_b);
            callout->put_CustomData(data);
        };
        // Run before the controllers, so that they find the tag, the title and the feature on the
        // callout, and once more after them, so that these values stand whatever the controllers
        // have set.
        describe();
        int32_t button = 0;
        callout->AddStandardButton(NorvCore::CalloutStandardButtonTypeClose, &button);
        callout->AddStandardButton(NorvCore::CalloutStandardButtonTypeLock, &button);
        controllers->FillCallout(feature, callout);
        // A callout without an active tab has no content, which is the case when no controller had
        // anything to say about the object. It is then not added to the map, and the result stays
        // false.
        NorvCore::ICalloutTabPtr first;
        bool shown = false;
        if (SUCCEEDED(callout->get_ActiveTab(&first)) && first) {
            describe();
            shown = SUCCEEDED(graphics->AddGraphic(callout));
        }
        // Held while shown: the callout's tab objects pass the links clicked
        // in its tabs on to the controllers only while the callout object
        // lives (the next object callout replaces it).
        if (shown) object_callout_ = callout;
        SysFreeString(tag_b);
        SysFreeString(title_b);
        return shown;
    } catch (const std::exception&) {
        return false;  // the engine's own callout then
    }
}

// Writes the object's centre to the given point and returns true; a false result covers a missing
// context, a layer the map does not have and an object the layer does not have. The caches come
// from the thread context, which keeps them for the window.
bool CityWindowContext::GetFeaturePoint(int32_t layer_id, int32_t oid, GeoPoint* out) {
    if (!out || !context_) return false;
    CentroidCaches* caches = context_->GetCentroidCaches();
    NorvMap::CentroidCache* cache = caches ? caches->GetLayerCache(layer_id) : nullptr;
    if (!cache) return false;
    try {
        return cache->GetCentroid(static_cast<uint32_t>(oid), out, true);
    } catch (const std::exception&) {
        return false;  // no such object in the layer
    }
}

// Null without a frame or before the frame has a theme. Callers that need a theme in any case use
// GetPaintManager().
NorvPaintManager* CityWindowContext::GetWindowTheme() {
    return frame_ ? frame_->GetPaintManager() : nullptr;
}

// There is one target only, so the last action posted wins. If A and then B are posted before the
// frame runs anything, the first run takes B and clears the target, and a second run finds none.
// The frame is given the window's own wrapper and not the action, so Release() can call it off by
// clearing the target.
void CityWindowContext::PostDelayedAction(DelayedAction* action) {
    if (!frame_ || !action) return;
    layers_action_->target = action;
    frame_->PostDelayedAction(layers_action_.get(), 0);
}

}  // namespace NorvShell
