// What the tools and callouts bring to every map window of the program: the
// map view's tools and identify callout, the measure dialog, the overview
// mini-map and the drawing helper of every callout the view gets.  The
// program installs them once, before its first city window opens.
#pragma once

#include "mapview/callouts/callout_draw_helper.h"
#include "mapview/callouts/theme_info_card.h"

class NorvPaintManager;

namespace NorvMap {

class MapView;

void InstallMapViewTools();
// InstallMapViewTools the first time it is called in the process (the map
// window calls it before it makes its engine view).
void EnsureMapViewTools();

// What a city window offers of its theme to the map's callouts and measure
// dialog (its context implements it once it has a theme): the window's
// paint manager, null while there is none.
class MapThemeSource {
public:
    virtual ~MapThemeSource() = default;
    virtual NorvPaintManager* GetPaintManager() = 0;
};
// The paint manager of a map window's city: its own, else the program's
// theme shared by the windows that have none; null when neither exists.
NorvPaintManager* ThemeOf(MapView& map);

// The drawing helper's view of a map window's city: the theme's card
// painting when the city window offers one (else the plain card), its menu
// owner and its action container.
class MapCalloutHelperContext : public CalloutHelperContext {
public:
    explicit MapCalloutHelperContext(MapView& map) : map_(map) {}
    InfoCardTheme* GetInfoCardTheme() override;
    NorvUtil::PopupMenuOwner* GetPopupMenuOwner() override;
    std::shared_ptr<NorvUtil::ActionContainer> GetActionContainer() override;

private:
    MapView& map_;
    std::unique_ptr<ThemeInfoCard> card_;
    NorvPaintManager* card_theme_ = nullptr;
};

// Gives a callout added to the map window's view its drawing helper.
void AttachCalloutHelper(MapView& map, IVLGraphic* graphic);

}  // namespace NorvMap
