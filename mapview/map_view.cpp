/*
 * Hosts the map engine's view in a child window and arranges the button panels, the banner and the
 * overview around it. Creating the window opens the map from the city's base file, attaches the
 * listener and builds the panels, so the engine's view and project have to exist before the window
 * and outlive it. Messages are first used for layout, the menu and the cursor; what remains goes
 * to the tooltips and then to the engine. The extent history turns on stored_, the extent last
 * reported or navigated to. Layout, free area and cursor tests share GetPanelRect, which works
 * from the client size and the panel numbers 0 to 5.
 */
#include "mapview/map_view.h"

#include <algorithm>
#include <stdexcept>

#include "api/device_values.h"
#include "api/map_point.h"
#include "geometry/geo_object.h"
#include "map/layers/map_layer.h"
#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "map/view/engine_factory.h"
#include "map/view/resource_module.h"
#include "map/view/view_objects.h"
#include "mapview/extent_store.h"
#include "mapview/icon_button.h"
#include "mapview/infolayers/map_info_layer_commands.h"
#include "mapview/layer_tags.h"
#include "mapview/map_buttons.h"
#include "mapview/map_notify_consumer.h"
#include "mapview/map_view_tools.h"
#include "mapview/panels.h"
#include "mapview/popup_commands.h"
#include "mapview/toolbar_banner_control.h"
#include "mapview/zoom_slider.h"
#include "platform/toolkit/command_bars.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "storage/base_file.h"
#include "storage/mapdb/database.h"
#include "ui/menus/map_view_context.h"
#include "ui/menus/popup_menu.h"
#include "ui/ribbon/ribbon_context.h"
#include "util/resource_string.h"

namespace NorvMap {

namespace {

// The sunken edge of the map pane (the window layer draws no edges).
constexpr DWORD kClientEdge = 0x00000200;

// One set of hooks for the whole program. The measure dialog's hook is read while a MapView is
// constructed, the overview's when it is first shown, so they must be set by then.
MapViewExtensions& extensions() {
    static MapViewExtensions e;
    return e;
}

bool same_corners(const GeoRect& a, const GeoRect& b) {
    return a.minX == b.minX && a.minY == b.minY && a.maxX == b.maxX && a.maxY == b.maxY;
}

// The oldest entry is at the front and is the one dropped when the list passes the limit.
void push_bounded(std::vector<GeoRect>& list, const GeoRect& r) {
    list.push_back(r);
    if (list.size() > size_t(MapView::kHistoryLimit)) list.erase(list.begin());
}

// A command object of a button class as IUnknown (one reference held).
template <class T>
_com_ptr_t<IUnknown> make_button(MapCityContext* context) {
    IUnknown* made = nullptr;
    if (FAILED(T::Create(context, &made)) || !made) throw std::runtime_error("button not made");
    _com_ptr_t<IUnknown> ptr(made);
    // Create hands over one reference and the smart pointer takes its own, so the first is given
    // back here; without it the command would not be freed.
    made->Release();
    return ptr;
}

template <class T>
void add_button(MapCityContext* context, STPanelBase& panel, bool large) {
    _com_ptr_t<IUnknown> command = make_button<T>(context);
    panel.AddControl(std::make_shared<IconButtonEmbedded>(context, &panel, command, large));
}

}  // namespace

void SetMapViewExtensions(MapViewExtensions e) {
    extensions() = std::move(e);
}

const MapViewExtensions& GetMapViewExtensions() {
    return extensions();
}

MapView::MapView(HWND parent, MapCityContext* context) : context_(context) {
    // The program's tools, callouts, measure dialog and overview.
    EnsureMapViewTools();
    // Both are made before the window, because CreateWindowImpl delivers WM_CREATE before it
    // returns and on_create fails without them.
    view_ = CreateMapView();
    project_ = CreateMapProject();
    // The city's name is the key under which the extent is stored. A header that cannot be read
    // leaves it empty and does not stop the map from opening.
    if (context_ && context_->GetBaseFile()) {
        try {
            section_ = context_->GetBaseFile()->header().name;
        } catch (const std::exception&) {
            section_.clear();
        }
    }
    NorvUI::WindowClassSpec cls;
    cls.name = kClassName;
    cls.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    cls.background = COLOR_WINDOW + 1;
    cls.cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    if (!CreateWindowImpl(cls, kClientEdge,
                          WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP,
                          parent, RECT{0, 0, 0, 0})) {
        // The destructor does not run after a throw here, so its work is repeated: listener and
        // project come off the view before they are freed.
        on_destroy();
        for (auto& p : panels_) p.reset();
        banner_.reset();
        DestroyMapProject(project_);
        project_ = nullptr;
        if (view_) view_->Destroy();
        DestroyMapView(view_);
        view_ = nullptr;
        throw std::runtime_error("Can't create map view");
    }
    SetTool(20, true);
    stored_ = GetVisibleRect();
    if (extensions().make_measure_dialog) measure_ = extensions().make_measure_dialog(*this);
    restore_extent();
    loop_ = context_ ? context_->GetMessageLoop() : nullptr;
    // The filter holds a bare pointer to this window, so the destructor has to remove it by its
    // id.
    if (loop_) filter_id_ = loop_->add_filter([this](MSG& m) { return filter(m); });
}

MapView::~MapView() {
    // Removed first, so that no message reaches filter while the members it reads are being taken
    // down.
    if (loop_) loop_->remove_filter(filter_id_);
    loop_ = nullptr;
    save_extent();
    // DestroyWindow below sends WM_DESTROY, which runs on_destroy once more; by then menu_,
    // listener_ and tooltips_ are already released.
    on_destroy();
    // The engine holds the panels too: it lets them go with its overlays.
    if (view_) view_->Destroy();
    for (int t : {5, 4, 3, 2, 0, 1}) panels_[t].reset();
    // A bare pointer into panel 2's control, cleared together with the panel.
    slider_ = nullptr;
    banner_.reset();
    measure_.reset();
    // The project and view are freed after this, because messages sent while the window goes still
    // reach HandleMessage, which uses them.
    DestroyWindow();
    DestroyMapProject(project_);
    project_ = nullptr;
    DestroyMapView(view_);
    view_ = nullptr;
}

// Runs inside CreateWindowImpl. Returning -1 from WM_CREATE makes Windows give up the window, and
// the constructor then cleans up and throws.
int MapView::on_create() {
    NorvData::base_file* file = context_ ? context_->GetBaseFile() : nullptr;
    if (!file || !view_ || !project_) return -1;
    unicore::file_view block = file->map_block();
    // The map is a block inside the base file, so the project gets the file's path and the offset
    // where that block starts.
    if (project_->OpenFile(file->path(), block.offset()) != 0) return -1;
    HWND hwnd = GetSafeHwnd();
    view_->SetWindow(hwnd);
    view_->Create(vlres::program_module(), unicore::load_resource_string(174), true, 20);
    view_->SetProject(project_);
    view_->SetViewFlags(12, 0);
    project_->SetOption(5, 0x6060F8);
    project_->SetOption(6, 3);
    project_->SetOption(7, 10);
    project_->SetOption(8, 0xFFFFFF);
    listener_ = std::make_unique<MapNotifyConsumer>(context_);
    // The engine is given a bare pointer while this object keeps the ownership; on_destroy has to
    // take it back before the listener is freed.
    view_->SetListener(listener_.get());

    using TopPanel = PanelWithIdleHandler<HorSTPanel>;
    auto tools = std::make_shared<TopPanel>(context_, view_, hwnd);
    add_button<MapCommandButtonMeasure>(context_, *tools, true);
    add_button<MapCommandButtonDrawCircle>(context_, *tools, true);
    if (file->options().mp3d) add_button<MapCommandButtonPseudo3D>(context_, *tools, true);
    // The index is the panel's type and decides its place in GetPanelRect and on_size. The panel
    // is shared with the engine, which gets it as an overlay.
    panels_[0] = tools;
    view_->AddOverlay(tools);

    auto history = std::make_shared<TopPanel>(context_, view_, hwnd);
    add_button<MapCommandButtonBackward>(context_, *history, true);
    add_button<MapCommandButtonForward>(context_, *history, true);
    panels_[1] = history;
    view_->AddOverlay(history);

    auto slider_panel = std::make_shared<AutoExpandedPanel<VerSTPanel>>(context_, view_, hwnd);
    auto slider = std::make_shared<SliderEmbedded>(context_, slider_panel.get());
    // Kept beside the panel that owns the slider, so it is valid just as long as panel 2.
    slider_ = slider.get();
    slider_panel->AddControl(slider);
    panels_[2] = slider_panel;
    view_->AddOverlay(slider_panel);

    auto zoom = std::make_shared<AutoExpandedPanel<VerSTPanel>>(context_, view_, hwnd);
    add_button<MapCommandButtonZoomRect>(context_, *zoom, false);
    panels_[3] = zoom;
    view_->AddOverlay(zoom);

    auto results = std::make_shared<AutoExpandedPanel<HorSTPanel>>(context_, view_, hwnd);
    add_button<MapInfoLayerShowResultsButton>(context_, *results, false);
    panels_[4] = results;
    view_->AddOverlay(results);

    auto banner_panel = std::make_shared<HorSTPanel>(context_, view_, hwnd);
    banner_ = std::make_shared<EmbeddedToolbarBanner>(hwnd, context_);
    banner_panel->AddControl(banner_);
    panels_[5] = banner_panel;
    view_->AddOverlay(banner_panel);

    // These two are created in advance because AddToSelection and selection_of_kind look
    // selections up by name without creating them.
    if (ISelectionSet* set = project_->GetSelectionSet()) {
        set->GetOrCreateSelection("tr");
        set->GetOrCreateSelection("tr_sub");
    }
    // Has to follow the building of the panels, since the free area is what they leave.
    view_->SetFreeArea(GetFreeRect());
    // The panels' tooltips, shown by the frame's command bars as the
    // ribbon's are; the map works without them.
    if (NorvRibbonContext* ribbon = context_ ? context_->GetTooltipsRibbonContext() : nullptr) {
        try {
            tooltips_ = std::make_unique<RibbonToolTipsHelper>(ribbon, hwnd, this);
        } catch (const std::exception&) {
            tooltips_.reset();
        }
    }
    return 0;
}

// Called from the destructor, from WM_DESTROY and from the failed constructor, so each step tests
// what is still there and may run twice.
void MapView::on_destroy() {
    if (menu_) {
        // The menu may sit in the window's execution context.
        if (context_)
            if (auto container = context_->GetActionContainer()) container->SetExecContext(nullptr);
        menu_ = nullptr;
    }
    if (view_ && view_->IsCreated()) {
        // The view lets go of the listener before listener_ is freed below; otherwise it would
        // keep a dangling pointer.
        view_->SetListener(nullptr);
        view_->SetProject(nullptr);
    }
    listener_.reset();
    tooltips_.reset();
}

// Tries the saved extent, then the districts' area, then the engine's own choice. stored_ starts
// as the full extent, so in the last case that is what it holds.
void MapView::restore_extent() {
    GeoRect full = GetFullExtent();
    stored_ = full;
    GeoRect saved;
    if (!full.IsEmpty() && LoadSavedExtent(section_, full, &saved)) {
        stored_ = saved;
        // Set without notification, so that the starting position does not enter the history.
        if (view_) view_->SetVisibleRect(&stored_, false, false, true);
    } else if (view_ && view_->GetProject()) {
        // A first start shows the town itself, not the whole region round
        // it: the area the city's districts cover.
        GeoRect town = settlement_extent(full);
        if (!town.IsEmpty()) {
            stored_ = town;
            view_->SetVisibleRect(&stored_, false, false, true);
            return;
        }
        // Without districts the engine keeps the extent it chose itself.
        GeoRect current;
        view_->GetVisibleRect(&current);
        view_->SetVisibleRect(&current, false, false, true);
    }
}

// An empty rectangle means that no usable area was found, whether the table is missing, its extent
// is bad or reading it fails.
GeoRect MapView::settlement_extent(const GeoRect& full) const {
    GeoRect town;
    if (!project_ || !project_->IsOpen() || full.IsEmpty()) return town;
    try {
        VLDatabase* db = project_->Database();
        VLTable* districts = db ? db->find_table("UMLRADM0", true) : nullptr;
        if (!districts) return town;
        GeoRect e = districts->extent();
        if (e.IsEmpty() || e.minX > e.maxX || e.minY > e.maxY) return town;
        // Within the map, and not a point.
        e.minX = std::max(e.minX, full.minX), e.maxX = std::min(e.maxX, full.maxX);
        e.minY = std::max(e.minY, full.minY), e.maxY = std::min(e.maxY, full.maxY);
        // A range of 900 to 1200 on a map ending at 1000 is cut to 900 to 1000. One that lies
        // wholly outside ends with its minimum at or above its maximum and is rejected.
        if (e.minX >= e.maxX || e.minY >= e.maxY) return town;
        town = e;
    } catch (const std::exception&) {
        town = GeoRect();
    }
    return town;
}

// Writes the remembered extent instead of asking the engine, so it depends on neither the window
// nor the view during teardown.
void MapView::save_extent() {
    SaveExtent(section_, stored_);
}

void MapView::Redraw() {
    if (!view_ || !view_->GetProject() || !GetSafeHwnd() || !IsWindowVisible(GetSafeHwnd())) return;
    view_->InvalidateCache();
    view_->Invalidate();
}

GeoRect MapView::GetVisibleRect() const {
    GeoRect r;
    if (!view_ || !view_->GetScreen() || !GetSafeHwnd()) return r;
    RECT client;
    GetClientRect(GetSafeHwnd(), &client);
    // A window without a size, such as one just created, has no client area to convert, so the
    // engine's own rectangle is used.
    if (IsRectEmpty(&client)) {
        view_->GetVisibleRect(&r);
        return r;
    }
    view_->GetScreen()->DeviceRectToMap(client, &r);
    return r;
}

// The one notify flag fills two of the engine's arguments. Back and Forward pass false, the
// overview passes true.
void MapView::SetVisibleRect(const GeoRect& rect, bool notify, bool immediate) {
    if (view_) view_->SetVisibleRect(&rect, notify, notify, immediate);
}

GeoRect MapView::GetFullExtent() const {
    if (!project_ || !project_->IsOpen()) return GeoRect();
    return project_->GetExtent();
}

void MapView::ShowWholeMap() {
    GeoRect full = GetFullExtent();
    if (!full.IsEmpty()) SetVisibleRect(full, true, true);
}

void MapView::OnExtentChanged(const GeoRect& rect, bool quick) {
    // Back and Forward keep the lists themselves; recording their change here would clear the
    // forward list they have just filled.
    if (navigating_) return;
    if (same_corners(rect, stored_)) return;
    bool degenerate = stored_.minX == stored_.maxX && stored_.minY == stored_.maxY;
    // A quick change moves stored_ but leaves no entry: from A quickly to B and then normally to
    // C, the back list gains B alone. An extent that is a single point is not worth returning to.
    if (!quick && !degenerate) push_bounded(back_, stored_);
    // A new move ends the chance to go forward, even when it was a quick one.
    forward_.clear();
    stored_ = rect;
}

// With C on screen and A, B in the back list, C goes to the forward list, B is shown and A
// remains.
void MapView::Back() {
    if (back_.empty()) return;
    // Set before anything moves, so that a report arriving during SetVisibleRect is ignored by
    // OnExtentChanged.
    navigating_ = true;
    push_bounded(forward_, GetVisibleRect());
    stored_ = back_.back();
    back_.pop_back();
    SetVisibleRect(stored_, false, false);
    navigating_ = false;
}

// The mirror of Back. Both lists obey the same limit, so going to and fro cannot make either grow
// beyond it.
void MapView::Forward() {
    if (forward_.empty()) return;
    navigating_ = true;
    push_bounded(back_, GetVisibleRect());
    stored_ = forward_.back();
    forward_.pop_back();
    SetVisibleRect(stored_, false, false);
    navigating_ = false;
}

// A city window in the background must not take the keyboard from the one being used.
void MapView::focus_if_active() {
    if (GetSafeHwnd() && context_ && context_->IsActiveCityWindow()) SetFocus(GetSafeHwnd());
}

void MapView::SetTool(int id, bool focus) {
    if (!view_ || !view_->IsCreated()) return;
    view_->SetTool(id);
    if (focus) focus_if_active();
}

void MapView::SelectDefaultTool(bool focus) {
    if (!view_ || !view_->IsCreated()) return;
    view_->SelectDefaultTool();
    if (focus) focus_if_active();
}

int MapView::GetCurrentToolId() const {
    return view_ && view_->IsCreated() ? view_->GetCurrentToolId() : 0;
}

void MapView::SetAntiAliasing(bool on) {
    if (!project_) return;
    project_->SetAntiAliasing(on);
    Redraw();
}

void MapView::SetPseudo3D(bool on) {
    if (!project_ || !project_->IsOpen()) return;
    IVLMapLayer* layer = project_->FindLayerByTable("UMLRHOUS", true);
    if (!layer) return;
    // The setting belongs to the layer of this table; a map without such a layer is left as it is.
    layer->SetPseudo3D(on, true);
    Redraw();
}

void MapView::SetLayerVisible(int32_t layer_id, bool visible) {
    // 0 is what GetLayerIdByTable answers for a table without a layer, so its result can be passed
    // on unchecked.
    if (layer_id == 0 || !project_ || !project_->IsOpen()) return;
    if (IVLMapLayer* layer = project_->GetLayerById(layer_id)) layer->SetVisible(visible, true);
}

void MapView::SetLayerVisibleByTable(const std::string& table, bool visible) {
    if (!project_ || !project_->IsOpen()) return;
    if (IVLMapLayer* layer = project_->FindLayerByTable(table, true))
        layer->SetVisible(visible, true);
}

void MapView::HideLogo() {
    SetLayerVisibleByTable("LOGOALLR", false);
    SetLayerVisibleByTable("LOGO", false);
}

// One visible layer of the two is enough.
bool MapView::IsLogoVisible() const {
    if (!project_ || !project_->IsOpen()) return false;
    for (const char* table : {"LOGOALLR", "LOGO"})
        if (IVLMapLayer* layer = project_->FindLayerByTable(table, true))
            if (layer->GetVisible(true)) return true;
    return false;
}

// Ids that were found are cached. A failed search is not, so a call made before the map is open
// does not spoil later ones.
int32_t MapView::GetLayerIdByTable(const std::string& table) {
    auto it = layer_ids_.find(table);
    if (it != layer_ids_.end()) return it->second;
    if (!project_ || !project_->IsOpen()) return 0;
    IVLMapLayer* layer = project_->FindLayerByTable(table, true);
    if (!layer) return 0;
    int32_t id = layer->GetId();
    layer_ids_[table] = id;
    return id;
}

// The names must match those created in on_create. A kind other than 1 or 2 leaves the name empty,
// which AddToSelection reads as the default selection.
void MapView::SetSelectionKind(int kind) {
    selection_kind_ = kind == 1 ? "tr" : kind == 2 ? "tr_sub" : "";
}

IVLSelection* MapView::selection_of_kind(int kind) const {
    if (!project_) return nullptr;
    ISelectionSet* set = project_->GetSelectionSet();
    if (!set) return nullptr;
    return set->GetSelection(kind == 1 ? "tr" : kind == 2 ? "tr_sub" : "default");
}

// Begins a selection: the old one is cleared, and the kind set here receives the objects of the
// AddToSelection calls that follow. ShowSelectionAndFocus or EndSelection takes back the view flag
// set here.
void MapView::StartSelection(int kind) {
    ClearSelection();
    if (view_) view_->SetViewFlags(2, 0);
    SetSelectionKind(kind);
}

void MapView::EndSelection() {
    if (view_) view_->SetViewFlags(0, 2);
    selection_kind_.clear();
    Redraw();
}

// Adds to the kind chosen by the last StartSelection and does not redraw, so a whole list can be
// added before one redraw.
void MapView::AddToSelection(int32_t layer_id, int32_t oid) {
    if (!project_) return;
    ISelectionSet* set = project_->GetSelectionSet();
    if (!set) return;
    // The empty kind names the engine's default selection.
    const char* name = selection_kind_.empty() ? "default" : selection_kind_.c_str();
    if (IVLSelection* s = set->GetSelection(name)) s->AddObject(layer_id, oid);
}

void MapView::ClearSelection() {
    if (!view_ || !view_->IsCreated()) return;
    // The highlight is separate from the selected objects and has to be cleared even when the
    // count is zero.
    view_->ClearHighlight(false, false);
    if (view_->GetSelectedCount() > 0) view_->ClearSelection(false, false);
    Redraw();
}

// A highlighted object counts as a selection too; its layer and id are required by the call but
// not used.
bool MapView::HasSelection() const {
    if (!view_ || !view_->IsCreated()) return false;
    int32_t layer = 0, oid = 0;
    return view_->GetSelectedCount() > 0 || view_->GetHighlight(&layer, &oid);
}

void MapView::ShowSelection(int min_scale, int max_scale) {
    if (!view_ || !view_->GetProject()) return;
    // A range has to be positive and in order. A pair such as 5500 and 5000, or one starting at 0,
    // becomes 0 and 0.
    if (!(0 < min_scale && min_scale <= max_scale)) min_scale = max_scale = 0;
    view_->ShowSelection(HasSelection() ? 1 : 0, min_scale, max_scale, 10, false);
    Redraw();
}

void MapView::ShowSelectionAndFocus(int min_scale, int max_scale) {
    if (view_) view_->SetViewFlags(0, 2);
    ShowSelection(min_scale, max_scale);
    if (GetSafeHwnd()) SetFocus(GetSafeHwnd());
}

void MapView::SetSelectionColor(int kind, COLORREF colour) {
    if (IVLSelection* s = selection_of_kind(kind)) s->SetColour(colour);
}

// Runs the full sequence of start, add and show. With oid 0 or a table without a layer the
// previous selection still goes and nothing takes its place.
void MapView::SelectAndShow(const std::string& table, int32_t oid, bool close_up) {
    StartSelection(IsTransportTable(table) ? 1 : 0);
    int32_t layer = oid ? GetLayerIdByTable(table) : 0;
    if (oid && layer) {
        AddToSelection(layer, oid);
        // A close-up asks for a scale between 5000 and 5500; otherwise the zeros give no range.
        ShowSelectionAndFocus(close_up ? 5000 : 0, close_up ? 5500 : 0);
    } else {
        ShowSelectionAndFocus(0, 0);
    }
}

void MapView::SelectObjects(const std::string& table, int kind, const std::vector<int32_t>& oids,
                            bool close_up) {
    StartSelection(kind);
    // All ids belong to one table, so the layer is looked up once. An empty list skips the lookup
    // and leaves the map without a selection.
    int32_t layer = oids.empty() ? 0 : GetLayerIdByTable(table);
    if (layer) {
        for (int32_t oid : oids) AddToSelection(layer, oid);
        ShowSelectionAndFocus(close_up ? 5000 : 0, close_up ? 5500 : 0);
    } else {
        ShowSelectionAndFocus(0, 0);
    }
}

void MapView::SelectOnLayer(const std::string& table, const std::vector<int32_t>& oids,
                            bool close_up) {
    SelectObjects(table, IsTransportTable(table) ? 1 : 0, oids, close_up);
}

bool MapView::ShowObjectCallout(const std::string& table, int32_t oid) {
    int32_t layer_id = GetLayerIdByTable(table);
    if (!layer_id || !project_ || !view_ || !view_->GetScreen()) return false;
    // The pointer returned by the project is owned here and freed on every way out.
    std::unique_ptr<GeoObject> object(project_->GetObject(layer_id, oid, true));
    if (!object) return false;
    GeoPoint centre;
    GeoObjectCenterPoint(*object, &centre);
    // The second part runs just when the first returns false, so at most one callout is opened.
    return OpenLayerObjectCallout(centre, layer_id, oid) || [&] {
        // Without the object model's callout: the engine's callout of the
        // object with the listener's text.
        if (!listener_) return false;
        std::u16string text = listener_->ObjectText(table, uint32_t(oid));
        if (text.empty()) return false;
        // Done before the new callout is added, since that one carries the auto-close flag as
        // well.
        view_->CloseAutoCloseCallouts();
        IVLCallout* callout = ViewObjectFactory().CreateCallout();
        if (!callout) return false;
        // Object 57 of table LOGO gives "i_57_Norv_Map_LOGO", so the tag names both the object and
        // its table.
        std::string tag = "i_" + std::to_string(oid) + "_Norv_Map_" + table;
        callout->Create(view_, centre, tag, text,
                        IVLCallout::kCloseButton | IVLCallout::kPinButton | IVLCallout::kAutoClose);
        view_->AddGraphic(callout);
        return true;
    }();
}

bool MapView::OpenLayerObjectCallout(GeoPoint point, int32_t layer_id, int32_t oid) {
    // The callout with tabs is filled by the callout controllers of the
    // city window; without them the engine opens its own callout with the
    // object's text.  An object of a sub-layer (the buildings' kinds) is the
    // object of the layer whose table it shows.
    if (!context_) return false;
    if (project_)
        for (IVLMapLayer* l = project_->GetLayerById(layer_id); l; l = l->GetParent())
            if (!l->GetTable().empty()) {
                layer_id = l->GetId();
                break;
            }
    return context_->OpenObjectCallout(point, layer_id, oid);
}

SIZE MapView::panel_size(int type) const {
    const STPanelBase* p = panels_[type].get();
    return p ? p->GetSize() : SIZE{0, 0};
}

// The window's rectangle comes in screen coordinates, so both corners are converted; without an
// overview the result is empty.
RECT MapView::overview_rect_in_client() const {
    RECT r{0, 0, 0, 0};
    if (!overview_ || !GetSafeHwnd()) return r;
    GetWindowRect(overview_, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(GetSafeHwnd(), &a);
    ScreenToClient(GetSafeHwnd(), &b);
    return RECT{a.x, a.y, b.x, b.y};
}

bool MapView::IsOverviewVisible() const {
    return overview_ && IsWindowVisible(overview_);
}

void MapView::SetOverviewVisible(bool visible) {
    if (visible) {
        // The overview is made at its first showing and later just hidden, so its picture is not
        // drawn again.
        if (!overview_ && extensions().make_overview) overview_ = extensions().make_overview(*this);
        if (overview_) ShowWindow(overview_, SW_SHOWNOACTIVATE);
    } else if (overview_) {
        ShowWindow(overview_, SW_HIDE);
    }
    // An explicit choice cancels the note that on_size hid the overview, so a later resize does
    // not bring back what was switched off.
    overview_hidden_ = false;
    // The banner moves first, because the free area set next depends on where it stands.
    UpdateBannerPosition();
    if (view_ && view_->IsCreated()) view_->SetFreeArea(GetFreeRect());
}

// Works out the place from the client and panel sizes, not from where the panel was last put, and
// does so for hidden panels too. A panel that does not exist gives an empty rectangle.
RECT MapView::GetPanelRect(int type) const {
    if (type < 0 || type > 5) throw std::logic_error("Bad panel type for get_panel_rect");
    RECT client{0, 0, 0, 0};
    if (GetSafeHwnd()) GetClientRect(GetSafeHwnd(), &client);
    int W = client.right, H = client.bottom;
    if (!panels_[type]) return RECT{0, 0, 0, 0};
    SIZE s = panel_size(type);
    int w = s.cx, h = s.cy;
    auto height_of = [&](int t) { return panels_[t] ? panel_size(t).cy : 0; };
    switch (type) {
        case 0:
            return RECT{W - w - 10, 10, W - 10, h + 10};
        case 1:
            return RECT{10, 10, w + 10, h + 10};
        case 2: {
            // With panel 1 being 40 high, a is 50 and the top is 60. on_size reaches the same 60
            // by adding up, so the two must be changed together.
            int a = height_of(1) + 10;
            return RECT{10, a + 10, w + 10, a + h + 10};
        }
        case 3: {
            int a = (height_of(1) + 10) + (height_of(2) + 10);
            return RECT{10, a + 10, w + 10, a + h + 10};
        }
        case 4:
            return RECT{10, H - h - 10, w + 10, H - 10};
        default: {
            RECT r{W - w - 10, H - h - 10, W - 10, H - 10};
            // A visible overview of height 124 lifts the banner by 134. While overview_ is still
            // null, as when the overview is being made, the banner's own corner place is returned,
            // and MapOverview settles there.
            if (IsOverviewVisible()) {
                RECT o;
                GetWindowRect(overview_, &o);
                OffsetRect(&r, 0, -((o.bottom - o.top) + 10));
            }
            return r;
        }
    }
}

// Starts from the client area and moves the edges in for each visible panel; minimum and maximum
// make the order of the tests irrelevant. In a very small window the right edge can end up left of
// the left one.
RECT MapView::GetFreeRect() const {
    RECT r{0, 0, 0, 0};
    if (GetSafeHwnd()) GetClientRect(GetSafeHwnd(), &r);
    auto visible = [&](int t) { return panels_[t] && panels_[t]->IsVisible(); };
    if (visible(1)) {
        RECT p = GetPanelRect(1);
        r.left = std::max(r.left, p.right), r.top = std::max(r.top, p.bottom);
    }
    if (visible(0)) {
        RECT p = GetPanelRect(0);
        r.right = std::min(r.right, p.right), r.top = std::max(r.top, p.bottom);
    }
    if (visible(2)) r.left = std::max(r.left, GetPanelRect(2).right);
    if (visible(3)) r.left = std::max(r.left, GetPanelRect(3).right);
    if (visible(4)) {
        RECT p = GetPanelRect(4);
        r.left = std::max(r.left, p.right), r.bottom = std::min(r.bottom, p.top);
    }
    if (visible(5)) {
        RECT p = GetPanelRect(5);
        r.right = std::min(r.right, p.left), r.bottom = std::min(r.bottom, p.top);
    }
    if (IsOverviewVisible()) r.right = std::min(r.right, overview_rect_in_client().left);
    return r;
}

void MapView::UpdateBannerPosition() {
    if (!panels_[5]) return;
    RECT r = GetPanelRect(5);
    panels_[5]->SetPosition(POINT{r.left, r.top});
}

STPanelBase* MapView::GetPanel(int type) const {
    return type >= 0 && type <= 5 ? panels_[type].get() : nullptr;
}

void MapView::on_size(int W, int H) {
    // The tooltip helper must cover the map exactly, as mouse points are passed to it unconverted.
    // It is resized even when the rest is skipped for a hidden frame.
    if (tooltips_ && tooltips_->GetSafeHwnd())
        SetWindowPos(tooltips_->GetSafeHwnd(), nullptr, 0, 0, W, H,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    if (context_) {
        HWND frame = context_->GetFrameWindow();
        if (frame && !IsWindowVisible(frame)) return;
    }
    if (overview_) {
        bool compact = context_ && context_->IsFrameCompact();
        if (compact) {
            if (IsWindowVisible(overview_)) {
                ShowWindow(overview_, SW_HIDE);
                // Noted just when the overview was really visible, so leaving the compact form
                // does not open one that the user had hidden.
                overview_hidden_ = true;
            }
        } else if (overview_hidden_) {
            overview_hidden_ = false;
            ShowWindow(overview_, SW_SHOWNOACTIVATE);
        }
        RECT o;
        GetWindowRect(overview_, &o);
        int ow = o.right - o.left, oh = o.bottom - o.top;
        // Keeps the corner 10 pixels from the edges: in a width of 800, an overview 164 wide
        // starts at 626.
        SetWindowPos(overview_, nullptr, W - ow - 10, H - oh - 10, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (panels_[0]) panels_[0]->SetPosition(POINT{W - panel_size(0).cx - 10, 10});
    int y = 10;
    if (panels_[1]) {
        panels_[1]->SetPosition(POINT{10, 10});
        y = 10 + panel_size(1).cy + 10;
    }
    if (panels_[2]) {
        panels_[2]->SetPosition(POINT{10, y});
        y = y + panel_size(2).cy + 10;
    }
    if (panels_[3]) panels_[3]->SetPosition(POINT{10, y});
    if (panels_[4]) panels_[4]->SetPosition(POINT{10, H - panel_size(4).cy - 10});
    // Comes after the overview has been hidden or shown, since the banner's height on the map
    // depends on it.
    UpdateBannerPosition();
    if (view_ && view_->IsCreated()) {
        view_->OnSize(SIZE_RESTORED, W, H);
        // Last, once the panels, the banner and the overview are in place.
        view_->SetFreeArea(GetFreeRect());
    }
}

void MapView::set_panels_visible(const int* types, int count, bool show) {
    RECT area{0, 0, 0, 0};
    for (int i = 0; i < count; ++i) {
        STPanelBase* p = panels_[types[i]].get();
        // Panels already in the wanted state are skipped, so a repeated call repaints nothing.
        if (!p || p->IsVisible() == show) continue;
        p->SetVisible(show);
        RECT r = GetPanelRect(types[i]);
        // UnionRect ignores an empty rectangle, so the zero start does not stretch the area to the
        // window's corner.
        UnionRect(&area, &area, &r);
    }
    if (!IsRectEmpty(&area) && GetSafeHwnd()) InvalidateRect(GetSafeHwnd(), &area, TRUE);
    if (view_ && view_->IsCreated()) view_->SetFreeArea(GetFreeRect());
}

void MapView::ShowNavigationPanels(bool show) {
    static const int types[] = {1, 2, 3};
    set_panels_visible(types, 3, show);
}

void MapView::ShowToolPanels(bool show) {
    static const int types[] = {0, 4};
    set_panels_visible(types, 2, show);
}

// Showing reopens just a dialog that an earlier hiding through this method closed; one the user
// had closed stays closed.
void MapView::ShowMeasureDialog(bool show) {
    if (!measure_) return;
    if (!show) {
        if (measure_->IsVisibleWindow()) {
            measure_->Show(false);
            measure_hidden_by_switch_ = true;
        }
    } else if (measure_hidden_by_switch_) {
        measure_hidden_by_switch_ = false;
        measure_->Show(true);
    }
}

void MapView::RefreshMeasureDialog() {
    if (measure_ && measure_->IsVisibleWindow()) measure_->Refresh();
}

// The menu is built at the first request and kept until on_destroy. Without a context or its
// action container there is none.
NorvCore::IPopupMenu* MapView::GetContextMenu() {
    if (menu_) return menu_;
    if (!context_) return nullptr;
    std::shared_ptr<NorvUtil::ActionContainer> container = context_->GetActionContainer();
    if (!container) return nullptr;
    NorvCore::IPopupMenu* menu = NorvUtil::NorvCOMPopupMenu::Create(context_, container);
    menu_ = menu;
    // menu_ holds its own reference, so the one from Create is given back.
    menu->Release();
    for (auto& command : CreateMapPopupCommands(this)) menu_->AddControl(command);
    return menu_;
}

void MapView::on_context_menu(int x, int y) {
    HWND hwnd = GetSafeHwnd();
    NorvCore::IPopupMenu* menu = GetContextMenu();
    if (!menu || !hwnd) return;
    POINT screen{x, y};
    NorvCore::IMapPointPtr map_pos;
    // The menu key sends -1 for both coordinates. The place of the message is used then, held
    // within the client area, and map_pos stays empty.
    if (x < 0 || y < 0) {
        DWORD pos = GetMessagePos();
        // The casts to short keep the sign, which screens left of or above the main one need.
        screen = POINT{static_cast<short>(pos & 0xFFFF), static_cast<short>(pos >> 16)};
        RECT client;
        GetClientRect(hwnd, &client);
        // A rectangle's right and bottom lie outside it, hence the -1. In an empty client area
        // that puts br before tl, and the maximum below keeps the range valid for clamp.
        POINT tl{client.left, client.top}, br{client.right - 1, client.bottom - 1};
        ClientToScreen(hwnd, &tl);
        ClientToScreen(hwnd, &br);
        screen.x = std::clamp(screen.x, tl.x, std::max(tl.x, br.x));
        screen.y = std::clamp(screen.y, tl.y, std::max(tl.y, br.y));
    } else if (view_ && view_->GetScreen()) {
        POINT client = screen;
        ScreenToClient(hwnd, &client);
        GeoPoint m;
        view_->GetScreen()->DeviceToMap(&client, &m, 1);
        NorvCore::IMapPoint* p = NorvUtil::MapPointFromXY(m.x, m.y);
        map_pos = p;
        if (p) p->Release();
    }
    POINT client = screen;
    ScreenToClient(hwnd, &client);
    // The false makes the pointer take over the reference it is given instead of adding another.
    NorvCore::IDevPointPtr screen_pos(NorvUtil::DevPointFromPoint(screen), false);
    NorvCore::IDevPointPtr client_pos(NorvUtil::DevPointFromPoint(client), false);
    NorvCore::IPopupMenuMapViewContext* ctx =
        NorvUtil::CreateContextMenuMapViewContext(screen_pos, client_pos, map_pos);
    NorvCore::IContextBasePtr base;
    ctx->QueryInterface(NorvCore::IContextBase::iid, reinterpret_cast<void**>(&base));
    // base holds the context from here on through its own reference.
    ctx->Release();
    menu->Show(screen_pos, base, nullptr);
}

bool MapView::filter(MSG& msg) {
    // The map's own messages reach the tooltip context from the window
    // procedure; a mouse message of another window over the map (the
    // overview, the measure dialog) ends a tip of the panels.  The filter
    // never consumes a message.
    HWND hwnd = GetSafeHwnd();
    if (!tooltips_ || !tooltip_relayed_ || !hwnd || msg.hwnd == hwnd) return false;
    if (msg.message < WM_MOUSEFIRST || msg.message > WM_MOUSELAST) return false;
    CXTPCommandBars* bars = context_ && context_->GetTooltipsRibbonContext()
                                ? context_->GetTooltipsRibbonContext()->GetCommandBars()
                                : nullptr;
    if (!bars) return false;
    RECT r;
    GetWindowRect(hwnd, &r);
    POINT at = msg.pt;
    // Just a tip that belongs to the map's helper is ended; the ribbon's own tips use the same
    // context and are left alone.
    if (PtInRect(&r, at) && bars->GetToolTipContext()->GetToolWindow() == tooltips_->GetSafeHwnd()) {
        bars->GetToolTipContext()->CancelToolTips();
        // One cancel is enough until the mouse moves over the map again and relay_to_tooltips sets
        // the flag.
        tooltip_relayed_ = false;
    }
    return false;
}

std::optional<RibbonToolTipsHelper::ToolInfo> MapView::GetToolInfo(POINT point) {
    // Stops before 5, so the banner is not asked for tips.
    for (int t = 0; t < 5; ++t) {
        VLTooltip tip;
        if (!panels_[t] || !panels_[t]->GetTooltip(point, &tip)) continue;
        RibbonToolTipsHelper::ToolInfo info;
        info.title = tip.title;
        // A tip with a title alone shows it as its text; one with neither lets the next panel
        // answer.
        info.text = tip.text.empty() ? tip.title : tip.text;
        if (info.text.empty()) continue;
        // Tools are told apart by their id and rectangle.
        info.id = tip.icon > 0 ? tip.icon : t + 1;
        info.rect = tip.rect;
        return info;
    }
    return std::nullopt;
}

void MapView::relay_to_tooltips(UINT msg, WPARAM wparam, LPARAM lparam) {
    if (!tooltips_) return;
    switch (msg) {
        case WM_MOUSEMOVE: {
            // The leave of the map ends a tip too.
            TRACKMOUSEEVENT track{};
            track.cbSize = sizeof track;
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = GetSafeHwnd();
            TrackMouseEvent(&track);
            tooltip_relayed_ = true;
            break;
        }
        case WM_MOUSELEAVE:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_KEYDOWN:
            break;
        default:
            return;
    }
    // The helper covers the map from its corner: the points are the same.
    tooltips_->RelayEvent(msg == WM_MBUTTONDOWN ? WM_LBUTTONDOWN : msg, wparam, lparam);
}

LRESULT MapView::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
    HWND hwnd = GetSafeHwnd();
    switch (msg) {
        case WM_CREATE:
            return on_create();
        case WM_DESTROY:
            on_destroy();
            return 0;
        case WM_SIZE:
            on_size(LOWORD(lparam), HIWORD(lparam));
            return 0;
        case WM_PAINT: {
            // Called even without a view, because the window would otherwise stay marked as
            // unpainted and receive WM_PAINT again and again.
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            if (view_ && view_->IsCreated()) view_->Paint(dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_SETCURSOR:
            // Sent for child windows too, which keep their own cursors. Over a visible panel the
            // arrow replaces the tool's cursor; elsewhere the message goes on to the engine.
            if (reinterpret_cast<HWND>(wparam) == hwnd) {
                POINT p;
                GetCursorPos(&p);
                ScreenToClient(hwnd, &p);
                for (int t = 0; t < 6; ++t) {
                    if (!panels_[t] || !panels_[t]->IsVisible()) continue;
                    RECT r = GetPanelRect(t);
                    if (PtInRect(&r, p)) {
                        SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW)));
                        return TRUE;
                    }
                }
            }
            break;
        case WM_CONTEXTMENU:
            on_context_menu(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
            return 0;
        default:
            break;
    }
    if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) SetFocus(hwnd);
    // The tooltips come before the engine, which may consume the message and end the handling
    // here.
    relay_to_tooltips(msg, wparam, lparam);
    if (view_ && view_->IsCreated() && view_->ProcessMessage(msg, wparam, lparam)) return 0;
    // What the engine did not take is left to the default handling.
    handled = false;
    return 0;
}

}  // namespace NorvMap
