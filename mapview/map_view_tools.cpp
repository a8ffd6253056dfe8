/*
 * Connects the measure dialog, the overview and callout drawing to the map window through a set of
 * callbacks, so the window code needs none of their concrete types. Once installed, the graphic
 * callback gives each callout passed to it its own draw helper. That helper's context looks up the
 * theme, menu owner and actions through the map when asked.
 */
#include "mapview/map_view_tools.h"

#include <memory>
#include <mutex>

#include "mapview/callouts/map_view_objects.h"
#include "mapview/map_overview.h"
#include "mapview/map_view.h"
#include "mapview/measure_dialog.h"
#include "ui/theme/norv_paint_manager.h"

namespace NorvMap {

namespace {

// The helper keeps its context: one context per helper, both alive as long
// as the callout holds them.
class map_callout_helper : public NorvCalloutDrawHelper {
public:
    // The base is constructed before context_, so at that point it gets only an address it can
    // store, not an object it can call.
    explicit map_callout_helper(MapView& map) : NorvCalloutDrawHelper(&context_), context_(map) {}

private:
    MapCalloutHelperContext context_;
};

}  // namespace

NorvPaintManager* ThemeOf(MapView& map) {
    if (auto* source = dynamic_cast<MapThemeSource*>(map.GetContext()))
        if (NorvPaintManager* theme = source->GetPaintManager()) return theme;
    // The program has one theme: a city window that does not hand out its
    // own gets the same look from a shared one.
    static NorvPaintManager* shared = []() -> NorvPaintManager* {
        // A throwing constructor leaves null in the outer static, so creation is not tried again
        // and later calls also return null.
        try {
            static NorvPaintManager theme;
            return &theme;
        } catch (const std::exception&) {
            return nullptr;
        }
    }();
    return shared;
}

InfoCardTheme* MapCalloutHelperContext::GetInfoCardTheme() {
    NorvPaintManager* theme = ThemeOf(map_);
    if (!theme) return &PlainInfoCardTheme();
    // The card is rebuilt when the theme's address changes, which invalidates card pointers
    // returned earlier.
    if (!card_ || card_theme_ != theme) {
        card_ = std::make_unique<ThemeInfoCard>(*theme);
        card_theme_ = theme;
    }
    return card_.get();
}

NorvUtil::PopupMenuOwner* MapCalloutHelperContext::GetPopupMenuOwner() {
    return map_.GetContext();
}

std::shared_ptr<NorvUtil::ActionContainer> MapCalloutHelperContext::GetActionContainer() {
    MapCityContext* context = map_.GetContext();
    return context ? context->GetActionContainer() : nullptr;
}

void AttachCalloutHelper(MapView& map, IVLGraphic* graphic) {
    // Null and graphics of other types fail the cast and are left untouched.
    if (auto* callout = dynamic_cast<VLCallout*>(graphic))
        callout->SetDrawHelper(std::make_shared<map_callout_helper>(map));
}

void EnsureMapViewTools() {
    static std::once_flag once;
    // If installation throws, the flag stays unset and the next call retries.
    std::call_once(once, InstallMapViewTools);
}

void InstallMapViewTools() {
    InstallMapViewObjects();
    MapViewExtensions e;
    e.make_measure_dialog = [](MapView& map) -> std::unique_ptr<IMeasureDialog> {
        return std::make_unique<MesuareDlg>(map);
    };
    e.make_overview = [](MapView& map) { return MapOverview::Create(&map); };
    e.on_graphic_added = [](MapView& map, IVLGraphic* graphic) {
        AttachCalloutHelper(map, graphic);
    };
    SetMapViewExtensions(std::move(e));
}

}  // namespace NorvMap
