/*
 * Carries out the layers window toggle and the command that zooms to the marked buildings. Both
 * reach their objects through InfoLayerContextOf. The zoom command reads the marked positions from
 * the buildings' layer, has ResultsRectangle turn them into a rectangle and passes it to the
 * engine view; with nothing marked in the map's extent the view stays as it is.
 */
#include "mapview/infolayers/map_info_layer_commands.h"

#include <algorithm>
#include <stdexcept>

#include "map/layers/map_project.h"
#include "map/view/map_view.h"
#include "mapview/infolayers/map_info_layer_data_storage.h"
#include "mapview/infolayers/map_info_layers_window.h"
#include "mapview/infolayers/norv_map_info_layer.h"
#include "platform/win32/window.h"

namespace NorvMap {

// A cross-cast from the button's context to the city window's interface, hence the need for
// dynamic_cast.
InfoLayerContext& InfoLayerContextOf(NorvUtil::CommandButtonContext& context) {
    auto* info = dynamic_cast<InfoLayerContext*>(&context);
    if (!info) throw std::runtime_error("context is absent");
    return *info;
}

bool ShowMapInfoLayerWindow::Checked() {
    MapInfoLayersWindow* window = InfoLayerContextOf(Context()).GetMapInfoLayersWindow(true);
    return window && window->IsVisible();
}

void ShowMapInfoLayerWindow::Execute() {
    MapInfoLayersWindow* window = InfoLayerContextOf(Context()).GetMapInfoLayersWindow(true);
    if (!window) return;
    window->Show(!window->IsVisible());
}

bool MapInfoLayerShowResultsButton::Enabled() {
    // Looking does not make the layer: an information layer that does not
    // exist marks nothing, and the blocks that mark make it themselves.
    NorvMapInfoLayer* layer = BuildingsInfoLayer(InfoLayerContextOf(Context()), false);
    return layer && !layer->GetDataStorage()->IsEmpty();
}

GeoRect ResultsRectangle(const MapInfoLayerDataStorage& storage, const GeoRect& full,
                         const GeoRect& visible) {
    GeoRect box;  // empty until the first position
    storage.QueryRect(full, [&](const StoredPosition& p) {
        // Each position is added as a rectangle of zero size, so a lone building gives a box with
        // equal corners, which is not the same as an empty one.
        box = GeoRectUnion(box, GeoRect(p.x, p.y, p.x, p.y));
    });
    if (box.IsEmpty()) return box;
    // Returns the margin for one side, half of the 5 %: a span of 1000 grows to 1050, giving 25 on
    // each side. Spans of a few units round to no margin. The 64-bit arithmetic keeps the
    // multiplication from overflowing.
    auto grow = [](int32_t lo, int32_t hi) {
        const int64_t span = int64_t(hi) - lo;
        // MulDiv(span, 105, 100), rounded to the nearest.
        const int64_t grown = (span * 105 + 50) / 100;
        return (grown - span) / 2;
    };
    const int64_t dx = grow(box.minX, box.maxX), dy = grow(box.minY, box.maxY);
    if (box.minX == box.maxX && box.minY == box.maxY) {
        // One building: the current size centred on it, within the map.
        const int64_t hw = (int64_t(visible.maxX) - visible.minX) / 2;
        const int64_t hh = (int64_t(visible.maxY) - visible.minY) / 2;
        const int64_t x = box.minX, y = box.minY;
        GeoRect r;
        // Each side is clipped separately, so near the map's edge the rectangle shrinks instead of
        // shifting: with x = 50, hw = 200 and full.minX = 0 it runs from 0 to 250.
        r.minX = GeoClamp(std::max<int64_t>(x - hw, full.minX));
        r.maxX = GeoClamp(std::min<int64_t>(x + hw, full.maxX));
        r.minY = GeoClamp(std::max<int64_t>(y - hh, full.minY));
        r.maxY = GeoClamp(std::min<int64_t>(y + hh, full.maxY));
        return r;
    }
    return GeoRect(GeoClamp(box.minX - dx), GeoClamp(box.minY - dy), GeoClamp(box.maxX + dx),
                   GeoClamp(box.maxY + dy));
}

void MapInfoLayerShowResultsButton::Execute() {
    InfoLayerContext& context = InfoLayerContextOf(Context());
    NorvMapInfoLayer* layer = BuildingsInfoLayer(context, false);
    if (!layer) return;
    IVLMapView* view = context.GetEngineView();
    IVLMapProject* project = context.GetMapProject();
    // A missing layer ends the command quietly, but a missing view or project is treated as an
    // error and throws.
    if (!view || !project) throw std::runtime_error("view is absent");
    GeoRect visible;
    view->GetVisibleRect(&visible);
    GeoRect r = ResultsRectangle(*layer->GetDataStorage(), project->GetExtent(), visible);
    if (r.IsEmpty()) return;
    view->SetVisibleRect(&r, true, true, false);
}

}  // namespace NorvMap
