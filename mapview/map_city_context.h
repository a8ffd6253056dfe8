// What the map window needs of its city window.  The per-city context and
// the frame are built above this folder; they implement this interface and
// hand it to the map window, its panels and its commands.  Operations that
// find the part they need missing answer null or false (the callers then
// skip what needs it), unless they say otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "geometry/geo_point.h"
#include "platform/win32/message_pump.h"
#include "platform/win32/window_types.h"
#include "ui/banners/banner_host.h"
#include "ui/commands/action_container.h"
#include "ui/menus/command_button_context.h"
#include "ui/menus/popup_menu.h"

class CXTPImageManager;
class NorvPaintManager;

struct IUnknown;
namespace NorvCore {
struct IMapInfoControllers;
}

class NorvRibbonContext;

namespace NorvMap {

class MapView;

class MapCityContext : public NorvUtil::CommandButtonContext,
                       public NorvUI::BannerHost,
                       public NorvUtil::PopupMenuOwner {
public:
    // The map window of the city; null while there is none.
    virtual MapView* GetMapView() = 0;
    // The window's action container (commands become ids there).
    virtual std::shared_ptr<NorvUtil::ActionContainer> GetActionContainer() = 0;
    // The frame's message loop (message filters and idle handlers).
    virtual message_pump* GetMessageLoop() = 0;
    // The window's theme, which draws the map-side panels; never null.
    virtual NorvPaintManager& GetPaintManager() = 0;
    // The image manager of the frame's command bars, where the map's own
    // pictures (the zoom slider's) are kept; null while there is none.
    virtual CXTPImageManager* GetImageManager() { return nullptr; }
    // The frame window, shown or not; null while there is none.
    virtual HWND GetFrameWindow() = 0;
    // The ribbon's side of the window, whose command bars show the tooltips
    // of the map's panels; null when there is none (no tooltips then).
    virtual NorvRibbonContext* GetTooltipsRibbonContext() { return nullptr; }
    // True when this city window is the active one.
    virtual bool IsActiveCityWindow() = 0;

    // The per-city option "Pseudo3DOn"; setting it applies it (the map view
    // redraws its buildings).
    virtual bool GetPseudo3DOption() = 0;
    virtual void SetPseudo3DOption(bool on) = 0;

    // The view actions a click on the map starts: a logo (the organisation
    // of its branch through the index named), a stop (the route search).
    virtual void SearchLogoOrganisation(uint32_t map_oid, const char* index_table,
                                        const std::u16string& description) = 0;
    virtual void PickRouteStation(uint32_t map_oid) = 0;
    // A stop callout's journey link: the stop's name goes to the route
    // search as its start (true) or its finish; nothing without one.
    virtual void SendStopToRouteSearch(const std::u16string& name, bool start) {}

    // A map button's command became a ribbon control the quick-access
    // toolbar may take (the ribbon's OnControlAdded); nothing without one.
    virtual void OnMapControlAdded(IUnknown* command, uint16_t command_id) {}
    // The right button released over a map button: the menu that puts its
    // command on the quick-access toolbar, at a screen point.
    virtual void ShowQuickAccessMenu(IUnknown* command, uint16_t command_id, POINT screen) {}

    // The callout controllers of the map (not held); null when the window
    // keeps none.
    virtual NorvCore::IMapInfoControllers* GetMapInfoControllers() { return nullptr; }
    // Opens the callout of an identified map object at a map point, with the
    // tabs the callout controllers fill; false when no callout was opened
    // (the map window then opens the engine's callout with the object's text).
    virtual bool OpenObjectCallout(GeoPoint point, int32_t layer_id, int32_t oid) { return false; }
};

}  // namespace NorvMap
