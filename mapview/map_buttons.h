// The command buttons of the map panels: back, forward, the tool buttons
// (zoom rectangle, measure, radius) and pseudo-3D.  Each
// acts on the map window of its context (a MapCityContext).
#pragma once

#include "mapview/map_city_context.h"
#include "ui/menus/map_command_button.h"

namespace NorvMap {

// The map context behind a button's context, or an exception (E_FAIL).
MapCityContext& MapContextOf(NorvUtil::CommandButtonContext& context);
// The map window, or an exception when there is none.
MapView& MapViewOf(NorvUtil::CommandButtonContext& context);

class MapCommandButtonBackward : public NorvUtil::MapCommandButtonBase<MapCommandButtonBackward> {
public:
    static constexpr const char16_t* kTag = u"Norv.MapCommandButtonBackward";
    static constexpr const char16_t* kPlacementCode = u"1000Map:0200";
    static constexpr uint32_t kCaptionId = 150, kDescriptionId = 413;
    static constexpr int32_t kAccelerator = 0;
    static constexpr uint32_t kIcon[2] = {292, 0};
    bool Enabled();
    void Execute();
};

class MapCommandButtonForward : public NorvUtil::MapCommandButtonBase<MapCommandButtonForward> {
public:
    static constexpr const char16_t* kTag = u"Norv.MapCommandButtonForward";
    static constexpr const char16_t* kPlacementCode = u"1000Map:0300";
    static constexpr uint32_t kCaptionId = 151, kDescriptionId = 414;
    static constexpr int32_t kAccelerator = 0;
    static constexpr uint32_t kIcon[2] = {291, 0};
    bool Enabled();
    void Execute();
};

// Turns a map tool on (and back to identify when it is on already).
template <class T, int ToolId>
class MapToolCommandButtonBase : public NorvUtil::MapCommandButtonBase<T> {
public:
    static constexpr int kToolId = ToolId;
    bool Enabled() { return MapContextOf(this->Context()).GetMapView() != nullptr; }
    bool Checked();
    void Execute();
};

class MapCommandButtonZoomRect : public MapToolCommandButtonBase<MapCommandButtonZoomRect, 2> {
public:
    static constexpr const char16_t* kTag = u"Norv.MapCommandButtonZoomRect";
    static constexpr const char16_t* kPlacementCode = u"1000Map:0500";
    static constexpr uint32_t kCaptionId = 600, kDescriptionId = 601;
    static constexpr int32_t kAccelerator = 0x10073;  // F4
    static constexpr uint32_t kIcon[2] = {353, 354};
};

class MapCommandButtonMeasure : public MapToolCommandButtonBase<MapCommandButtonMeasure, 5> {
public:
    static constexpr const char16_t* kTag = u"Norv.MapCommandButtonMeasure";
    static constexpr const char16_t* kPlacementCode = u"1000Map:1000";
    static constexpr uint32_t kCaptionId = 136, kDescriptionId = 403;
    static constexpr int32_t kAccelerator = 0x10075;  // F6
    static constexpr uint32_t kIcon[2] = {285, 286};
};

class MapCommandButtonDrawCircle : public MapToolCommandButtonBase<MapCommandButtonDrawCircle, 11> {
public:
    static constexpr const char16_t* kTag = u"Norv.MapCommandButtonDrawCircle";
    static constexpr const char16_t* kPlacementCode = u"1000Map:1200";
    static constexpr uint32_t kCaptionId = 299, kDescriptionId = 404;
    static constexpr int32_t kAccelerator = 0x10077;  // F8
    static constexpr uint32_t kIcon[2] = {318, 319};
};

// Available when the city file has pseudo-3D buildings ("mp3d"); checked
// while the per-city option "Pseudo3DOn" is on, which it toggles.
class MapCommandButtonPseudo3D : public NorvUtil::MapCommandButtonBase<MapCommandButtonPseudo3D> {
public:
    static constexpr const char16_t* kTag = u"Norv.MapCommandButtonPseudo3D";
    static constexpr const char16_t* kPlacementCode = u"1500Map:1400";
    static constexpr uint32_t kCaptionId = 180, kDescriptionId = 405;
    static constexpr int32_t kAccelerator = 0;
    static constexpr uint32_t kIcon[2] = {283, 284};
    bool Available();
    bool Checked();
    void Execute();
};

// The button "show all results" of the bottom-left panel is the map
// information layers' MapInfoLayerShowResultsButton
// (mapview/infolayers/map_info_layer_commands.h).

}  // namespace NorvMap
