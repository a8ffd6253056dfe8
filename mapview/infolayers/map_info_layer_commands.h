// The commands of the map information layers: the one that shows and hides
// the floating layers window, and the one that zooms the map so that every
// marked building is in view.  Both are map command buttons; they reach the
// information layers through the context they were made with, which must
// also be the city window's InfoLayerContext.
#pragma once

#include "geometry/geo_rect.h"
#include "mapview/infolayers/info_layer_context.h"
#include "ui/menus/map_command_button.h"

namespace NorvMap {

// The InfoLayerContext behind a command's context; throws
// std::runtime_error "context is absent" when it is not one.
InfoLayerContext& InfoLayerContextOf(NorvUtil::CommandButtonContext& context);

// Checked while the layers window exists and is visible; the command shows
// it when hidden and hides it when shown.
class ShowMapInfoLayerWindow : public NorvUtil::MapCommandButtonBase<ShowMapInfoLayerWindow> {
public:
    static constexpr const char16_t* kTag = u"Norv.ShowMapInfoLayerWindow";
    static constexpr const char16_t* kPlacementCode = u"2000Map:0100";
    static constexpr uint32_t kCaptionId = 422, kDescriptionId = 0;
    static constexpr int32_t kAccelerator = 0;
    static constexpr uint32_t kIcon[2] = {0, 0};
    bool Checked();
    void Execute();
};

// Enabled while the buildings' information layer exists and marks at least
// one building; the command shows all the marked buildings.
class MapInfoLayerShowResultsButton
    : public NorvUtil::MapCommandButtonBase<MapInfoLayerShowResultsButton> {
public:
    static constexpr const char16_t* kTag = u"Norv.MapInfoLayerShowResults";
    static constexpr const char16_t* kPlacementCode = u"3000Map:0100";
    static constexpr uint32_t kCaptionId = 375, kDescriptionId = 603;
    static constexpr int32_t kAccelerator = 0;
    static constexpr uint32_t kIcon[2] = {357, 358};
    bool Enabled();
    void Execute();
};

// The rectangle the results command shows for the marked positions of a
// storage within the map's full extent: their bounding box enlarged by 5 %,
// or, for a single position, a rectangle of the current visible size
// centred on it and clipped to the full extent.  Empty when no position
// lies in the full extent.
GeoRect ResultsRectangle(const class MapInfoLayerDataStorage& storage, const GeoRect& full_extent,
                         const GeoRect& visible);

}  // namespace NorvMap
