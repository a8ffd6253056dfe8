// MapView: the map pane of a city window.  It owns the engine objects of the
// map (the engine view and the map project opened over the city file's map
// block), hangs the listener, the six map-side panels with their buttons,
// zoom slider and banner onto the engine, keeps the last extent per city in
// the registry and a back and forward history of extents, and offers the
// operations through which search, directories, printing, the options and
// the commands act on the map.
//
// Panels by type: 0 top right (measure, radius, pseudo-3D when the city file
// has "mp3d"), 1 top left (back, forward), 2 under it (zoom slider), 3 under
// that (zoom rectangle), 4 bottom left (show all results), 5 bottom right
// (the tool-bar banner).  Types 1-3 are the navigation panels, 0 and 4 the
// tool panels.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/menus.h"
#include "geometry/geo_rect.h"
#include "map/view/map_view.h"
#include "mapview/map_city_context.h"
#include "ui/banners/window_impl.h"
#include "ui/ribbon/ribbon_tooltips_helper.h"

class IVLMapProject;
class IVLSelection;

namespace NorvMap {

class STPanelBase;
class SliderEmbedded;
class MapNotifyConsumer;
class EmbeddedToolbarBanner;

// The measure dialog of the measure and radius tools, made by the tools'
// layer (MapViewExtensions); the listener feeds it.
class IMeasureDialog {
public:
    virtual ~IMeasureDialog() = default;
    virtual bool IsWindow() = 0;
    virtual bool IsVisibleWindow() = 0;
    virtual void Create(HWND parent) = 0;
    virtual void SetCaption(const std::u16string& caption) = 0;
    // Shows, sizes and places the dialog for the tool; null hides it.
    virtual void SetTool(IVLTool* tool) = 0;
    virtual void Update(double value, double factor) = 0;
    virtual void Show(bool show) = 0;
    // Puts the dialog back at its place beside the map window.
    virtual void Refresh() = 0;
};

// What the layers above the map window install: the measure dialog, the
// overview mini-map and what a new callout gets (its drawing helper).
struct MapViewExtensions {
    std::function<std::unique_ptr<IMeasureDialog>(MapView& view)> make_measure_dialog;
    // A new overview window, a child of the map window; null when none.
    std::function<HWND(MapView& view)> make_overview;
    std::function<void(MapView& view, IVLGraphic* graphic)> on_graphic_added;
};
void SetMapViewExtensions(MapViewExtensions extensions);
const MapViewExtensions& GetMapViewExtensions();

class MapView : public NorvUI::WindowImpl, public RibbonToolTipsHelper::IToolTipsHandler {
public:
    static constexpr int kHistoryLimit = 20;
    static constexpr const char16_t* kClassName = u"Norv_MapView";

    // Creates the window as a child of parent; throws std::runtime_error
    // "Can't create map view" when it is not made (the city's map cannot be
    // opened, among others).
    MapView(HWND parent, MapCityContext* context);
    // Keeps the extent in the registry and releases everything.
    ~MapView() override;

    MapCityContext* GetContext() const { return context_; }
    IVLMapView* GetEngineView() const { return view_; }
    IVLMapProject* GetProject() const { return project_; }

    void Redraw();
    GeoRect GetVisibleRect() const;
    void SetVisibleRect(const GeoRect& rect, bool notify, bool immediate);
    GeoRect GetFullExtent() const;
    void ShowWholeMap();

    // Extent history.
    void OnExtentChanged(const GeoRect& rect, bool quick);
    void Back();
    void Forward();
    bool CanGoBack() const { return !back_.empty(); }
    bool CanGoForward() const { return !forward_.empty(); }
    size_t GetBackCount() const { return back_.size(); }
    size_t GetForwardCount() const { return forward_.size(); }
    const GeoRect& GetStoredExtent() const { return stored_; }

    // Tools (ids: 20 identify, 2 zoom rectangle, 5 measure, 11 radius).
    void SetTool(int id, bool focus);
    void SelectDefaultTool(bool focus);
    int GetCurrentToolId() const;

    void SetAntiAliasing(bool on);
    void SetPseudo3D(bool on);
    void SetLayerVisible(int32_t layer_id, bool visible);
    void SetLayerVisibleByTable(const std::string& table, bool visible);
    void HideLogo();
    bool IsLogoVisible() const;
    int32_t GetLayerIdByTable(const std::string& table);

    // Selections (kinds: 1 "tr", 2 "tr_sub", else the default selection).
    void SetSelectionKind(int kind);
    const std::string& GetSelectionKind() const { return selection_kind_; }
    void StartSelection(int kind);
    void EndSelection();
    void AddToSelection(int32_t layer_id, int32_t oid);
    void ClearSelection();
    bool HasSelection() const;
    void ShowSelection(int min_scale, int max_scale);
    void ShowSelectionAndFocus(int min_scale, int max_scale);
    void SetSelectionColor(int kind, COLORREF colour);
    void SelectAndShow(const std::string& table, int32_t oid, bool close_up);
    void SelectObjects(const std::string& table, int kind, const std::vector<int32_t>& oids,
                       bool close_up);
    void SelectOnLayer(const std::string& table, const std::vector<int32_t>& oids, bool close_up);

    // The information callout of an object; false when none was opened.
    bool ShowObjectCallout(const std::string& table, int32_t oid);
    bool OpenLayerObjectCallout(GeoPoint point, int32_t layer_id, int32_t oid);

    SliderEmbedded* GetZoomSlider() const { return slider_; }
    void ShowNavigationPanels(bool show);
    void ShowToolPanels(bool show);
    void ShowMeasureDialog(bool show);
    void RefreshMeasureDialog();
    IMeasureDialog* GetMeasureDialog() const { return measure_.get(); }

    // The overview mini-map (made by the tools' layer when installed).
    bool IsOverviewVisible() const;
    void SetOverviewVisible(bool visible);
    HWND GetOverviewWindow() const { return overview_; }

    NorvCore::IPopupMenu* GetContextMenu();
    // Panel rectangles in client coordinates; types 0-5, any other throws
    // std::logic_error "Bad panel type for get_panel_rect".
    RECT GetPanelRect(int type) const;
    RECT GetFreeRect() const;
    void UpdateBannerPosition();
    STPanelBase* GetPanel(int type) const;
    EmbeddedToolbarBanner* GetToolbarBanner() const { return banner_.get(); }

    // The panels' tooltip at a point of the window: panels 0 to 4 are asked
    // in turn; none when no panel gives one.
    std::optional<RibbonToolTipsHelper::ToolInfo> GetToolInfo(POINT point) override;
    // The helper window of the panels' tooltips; null when there is none.
    RibbonToolTipsHelper* GetToolTips() const { return tooltips_.get(); }

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override;

private:
    int on_create();
    void on_destroy();
    void on_size(int width, int height);
    void on_context_menu(int x, int y);
    bool filter(MSG& msg);
    void relay_to_tooltips(UINT msg, WPARAM wparam, LPARAM lparam);
    void focus_if_active();
    void restore_extent();
    void save_extent();
    SIZE panel_size(int type) const;
    RECT overview_rect_in_client() const;
    void set_panels_visible(const int* types, int count, bool show);
    IVLSelection* selection_of_kind(int kind) const;

    MapCityContext* context_;
    GeoRect stored_;
    std::vector<GeoRect> back_, forward_;
    bool navigating_ = false;
    IVLMapView* view_ = nullptr;
    IVLMapProject* project_ = nullptr;
    std::string selection_kind_;
    std::unique_ptr<MapNotifyConsumer> listener_;
    NorvCore::IPopupMenuPtr menu_;
    std::map<std::string, int32_t> layer_ids_;
    std::unique_ptr<IMeasureDialog> measure_;
    bool measure_hidden_by_switch_ = false;
    std::shared_ptr<STPanelBase> panels_[6];
    SliderEmbedded* slider_ = nullptr;
    std::shared_ptr<EmbeddedToolbarBanner> banner_;
    HWND overview_ = nullptr;
    bool overview_hidden_ = false;
    message_pump* loop_ = nullptr;
    int filter_id_ = 0;
    std::unique_ptr<RibbonToolTipsHelper> tooltips_;
    bool tooltip_relayed_ = false;  // the tooltip context has had a message of the map
    std::u16string section_;  // the city's settings key name
};

}  // namespace NorvMap
