// The menu of a group icon: when more blocks mark one object than the
// information layer has places around it, the last place shows a group
// icon, and a click on it opens a popup menu of the other blocks, each with
// its caption and icon.  Choosing one selects the object and opens its
// callout with that block's tab first.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "api/commands.h"
#include "api/menus.h"
#include "platform/com/com_object.h"
#include "platform/com/module_lock.h"
#include "ui/commands/command_base.h"

namespace NorvMap {

class NorvMapInfoLayer;
class InfoLayerContext;

// What an action of the menu reaches: the layer while it lives (the menu
// can outlive it while its command waits to run).
using LayerLink = std::shared_ptr<NorvMapInfoLayer*>;

// The placement code of a block's menu item: "0:" and the key, padded with
// zeros to ten digits (7 gives "0:0000000007").
std::u16string OverflowPlacementCode(int32_t key);

// ICommandPopup over the popup menu that collects the actions.
class MapInfoLayerPopupMenuControl
    : public com_object<MapInfoLayerPopupMenuControl, NorvCore::ICommandPopup> {
public:
    explicit MapInfoLayerPopupMenuControl(NorvCore::IPopupMenu* menu) : menu_(menu) {}
    // The held menu; S_FALSE with null when there is none.
    HRESULT get_PopupControl(IUnknown** out) override;
    NorvCore::IPopupMenu* Menu() const { return menu_.GetInterfacePtr(); }

private:
    NorvCore::IPopupMenuPtr menu_;
    module_lock module_lock_;
};

class MapInfoLayerPopupMenuAction : public NorvUtil::VisibleCommandBase {
public:
    MapInfoLayerPopupMenuAction(LayerLink layer, int32_t key, int32_t feature_id, BSTR caption,
                                IUnknown* icon);
    // The layer's callout of the object for the block: S_OK when shown,
    // E_FAIL otherwise (also once the layer has gone).
    HRESULT OnCommand() override;
    int32_t Key() const { return key_; }
    int32_t FeatureId() const { return feature_id_; }

private:
    LayerLink layer_;
    int32_t key_;
    int32_t feature_id_;
};

// The menu shown for one group icon; a new one replaces it.
class MapInfoLayerPopupMenu {
public:
    MapInfoLayerPopupMenu(NorvMapInfoLayer* layer, MapInfoLayerPopupMenuControl* control);
    ~MapInfoLayerPopupMenu();
    MapInfoLayerPopupMenu(const MapInfoLayerPopupMenu&) = delete;
    MapInfoLayerPopupMenu& operator=(const MapInfoLayerPopupMenu&) = delete;

    MapInfoLayerPopupMenuControl* Control() const { return control_; }
    // Shows the menu at a screen point, keeping clear of a screen rectangle;
    // the menu's answer (S_OK shown, S_FALSE nothing to show).
    HRESULT Show(POINT at, const RECT& exclude);

private:
    [[maybe_unused]] NorvMapInfoLayer* layer_;
    MapInfoLayerPopupMenuControl* control_;  // held
};

// Fills a new control with an action for every key whose block answers
// IControlAppearance (others are skipped, as is a key whose handling
// throws); null without a popup menu from the context.  One reference for
// the caller.
MapInfoLayerPopupMenuControl* BuildOverflowMenu(InfoLayerContext& context, NorvMapInfoLayer& layer,
                                                const LayerLink& link,
                                                const std::vector<int32_t>& keys,
                                                int32_t feature_id);

}  // namespace NorvMap
