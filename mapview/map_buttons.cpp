/*
 * Carries out the map buttons by going from a button's context to the city context, and from there
 * to the map window or the per-city option. The buttons keep no state here: whether one is enabled
 * or checked is asked afresh at each call. Both lookups throw when their target is missing, so
 * their callers use the references unchecked.
 */
#include "mapview/map_buttons.h"

#include <stdexcept>

#include "mapview/map_view.h"
#include "storage/base_file.h"

namespace NorvMap {

MapCityContext& MapContextOf(NorvUtil::CommandButtonContext& context) {
    auto* map = dynamic_cast<MapCityContext*>(&context);
    if (!map) throw std::logic_error("not a map window's context");
    return *map;
}

MapView& MapViewOf(NorvUtil::CommandButtonContext& context) {
    MapView* view = MapContextOf(context).GetMapView();
    if (!view) throw std::runtime_error("view is absent");
    return *view;
}

bool MapCommandButtonBackward::Enabled() {
    return MapViewOf(Context()).CanGoBack();
}

void MapCommandButtonBackward::Execute() {
    MapViewOf(Context()).Back();
}

bool MapCommandButtonForward::Enabled() {
    return MapViewOf(Context()).CanGoForward();
}

void MapCommandButtonForward::Execute() {
    MapViewOf(Context()).Forward();
}

template <class T, int ToolId>
bool MapToolCommandButtonBase<T, ToolId>::Checked() {
    return MapViewOf(this->Context()).GetCurrentToolId() == ToolId;
}

// Pressing the button of the current tool sets tool 20: with 5 current, the measure button gives
// 20, otherwise 5. Without a map window nothing happens, whereas Checked throws.
template <class T, int ToolId>
void MapToolCommandButtonBase<T, ToolId>::Execute() {
    MapView* view = MapContextOf(this->Context()).GetMapView();
    if (!view) return;
    view->SetTool(view->GetCurrentToolId() == ToolId ? 20 : ToolId, true);
}

// The member bodies are in this source file, so a new tool button needs its own instantiation here
// or it will not link.
template class MapToolCommandButtonBase<MapCommandButtonZoomRect, 2>;
template class MapToolCommandButtonBase<MapCommandButtonMeasure, 5>;
template class MapToolCommandButtonBase<MapCommandButtonDrawCircle, 11>;

bool MapCommandButtonPseudo3D::Available() {
    NorvData::base_file* file = MapContextOf(Context()).GetBaseFile();
    return file && file->options().mp3d;
}

bool MapCommandButtonPseudo3D::Checked() {
    return MapContextOf(Context()).GetPseudo3DOption();
}

void MapCommandButtonPseudo3D::Execute() {
    MapCityContext& context = MapContextOf(Context());
    context.SetPseudo3DOption(!context.GetPseudo3DOption());
}

}  // namespace NorvMap
