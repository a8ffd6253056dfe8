// What the tools and callouts bring to every map window of the program: the
// map view's tools and identify callout, the measure dialog, the overview
// mini-map and the drawing helper of every callout the view gets.  The
// program installs them once, before its first city window opens.
#pragma once

#include "mapview/callouts/callout_draw_helper.h"

namespace NorvMap {

class MapView;

void InstallMapViewTools();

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
};

// Gives a callout added to the map window's view its drawing helper.
void AttachCalloutHelper(MapView& map, IVLGraphic* graphic);

}  // namespace NorvMap
