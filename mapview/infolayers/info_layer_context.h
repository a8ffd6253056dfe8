// What the map information layers need of their city window.  The per-city
// context is built above this folder (with the map window and the frame); it
// implements this interface and hands it to the information layer, its
// storage and fillers, the legend tree, the layers window and the commands.
// Operations that find the part they need missing answer null or false, and
// the callers then skip what needs it.
#pragma once

#include <cstdint>
#include <memory>

#include "api/map_info.h"
#include "api/menus.h"
#include "geometry/geo_point.h"
#include "platform/win32/message_pump.h"
#include "platform/win32/window_types.h"

class IVLMapView;
class IVLMapProject;
class CXTPCommandBars;
class DelayedAction;
class NorvPaintManager;

namespace NorvUtil {
class CommandButtonContext;
}

namespace NorvMap {

class MapInfoLayerDataTree;
class MapInfoLayersWindow;

class InfoLayerContext {
public:
    virtual ~InfoLayerContext() = default;

    // The engine view of the map window and its project; null while there
    // is none.
    virtual IVLMapView* GetEngineView() = 0;
    virtual IVLMapProject* GetMapProject() = 0;
    // The map window (the owner of the layers window) and the frame; null
    // while there is none.
    virtual HWND GetMapWindow() = 0;
    virtual HWND GetFrameWindow() = 0;
    // The map window's redraw: when it has a project and is visible, the
    // cached map picture is marked dirty and the window invalidated.
    virtual void RedrawMap() = 0;
    // The rectangle of the map window's top-right panel of controls, in the
    // map window's client coordinates (empty when there is none).
    virtual RECT GetTopRightPanelRect() = 0;
    // The frame's message loop (idle handlers); null when there is none.
    virtual message_pump* GetMessageLoop() = 0;

    // The legend tree of the city window, made on first use; it lives as
    // long as the context.
    virtual std::shared_ptr<MapInfoLayerDataTree> GetMapInfoLayerDataTree() = 0;
    // The floating layers window, made when create is set and it is missing
    // (null when it cannot be made, or without create when it is missing).
    virtual MapInfoLayersWindow* GetMapInfoLayersWindow(bool create) = 0;

    // The object factory's popup menu: a new empty menu of the city window,
    // one reference for the caller; null when there is none.
    virtual NorvCore::IPopupMenu* CreatePopupMenu() = 0;
    // The map's collection of callout controllers (borrowed); null while
    // there is none.
    virtual NorvCore::IMapInfoControllers* GetMapInfoControllers() = 0;
    // The representative point of a map object (its centroid, cached by the
    // window); false when the layer or the object does not exist.
    virtual bool GetFeaturePoint(int32_t layer_id, int32_t oid, GeoPoint* out) = 0;
    // What the command buttons of the window reach (their icons); null
    // while there is none.
    virtual NorvUtil::CommandButtonContext* GetCommandButtonContext() = 0;

    // The frame's command bars (pop-up bars of the layers panel) and the
    // window's theme; null while there are none (the layers window is then
    // drawn in a plain look).  The theme's name differs from the map
    // window's never-null GetPaintManager, so that one context serves both.
    virtual CXTPCommandBars* GetCommandBars() { return nullptr; }
    virtual NorvPaintManager* GetWindowTheme() { return nullptr; }
    // Hands an action to the frame, which runs it at its next idle pass and
    // keeps one pending action (a later one replaces it).
    virtual void PostDelayedAction(DelayedAction* action) = 0;
};

}  // namespace NorvMap
