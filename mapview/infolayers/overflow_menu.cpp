/*
 * Turns the blocks that get no place of their own around an object into a popup menu beside the
 * clicked icon. A click enters at open_overflow_menu, which gathers the left-over keys in
 * overflow_keys_, has BuildOverflowMenu make a command for each usable one, and keeps the result
 * in overflow_menu_. A chosen command comes back later through OnCommand, which reaches the layer
 * by the shared link and not by a plain pointer. COM references are handed over between these
 * steps, so who adopts, adds or releases one matters throughout.
 */
#include "mapview/infolayers/overflow_menu.h"

#include <string>

#include "api/device_values.h"
#include "mapview/infolayers/info_layer_context.h"
#include "mapview/infolayers/norv_map_info_layer.h"
#include "platform/win32/window.h"

namespace NorvMap {

std::u16string OverflowPlacementCode(int32_t key) {
    std::string digits = std::to_string(key);
    // The largest int32_t, 2147483647, already has ten digits, so nothing needs cutting; 42 gets
    // eight zeros and gives "0:0000000042".
    if (digits.size() < 10) digits.insert(0, 10 - digits.size(), '0');
    return u"0:" + std::u16string(digits.begin(), digits.end());
}

HRESULT MapInfoLayerPopupMenuControl::get_PopupControl(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!menu_) return S_FALSE;
    *out = menu_.GetInterfacePtr();
    (*out)->AddRef();
    return S_OK;
}

MapInfoLayerPopupMenuAction::MapInfoLayerPopupMenuAction(LayerLink layer, int32_t key,
                                                         int32_t feature_id, BSTR caption,
                                                         IUnknown* icon)
    : layer_(std::move(layer)), key_(key), feature_id_(feature_id) {
    const std::string tag = std::to_string(key);
    // The item carries the key twice, padded in the placement code and as plain decimal text; a
    // null caption becomes an empty one.
    Init(_bstr_t(OverflowPlacementCode(key).c_str()),
         _bstr_t(std::u16string(tag.begin(), tag.end()).c_str()),
         caption ? _bstr_t(caption) : _bstr_t(u""), _bstr_t(), icon, 0);
}

HRESULT MapInfoLayerPopupMenuAction::OnCommand() {
    try {
        // Both the link and the pointer inside it may be null, and either case ends in E_FAIL.
        NorvMapInfoLayer* layer = layer_ ? *layer_ : nullptr;
        return layer && layer->ShowBlockCallout(key_, feature_id_) ? S_OK : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

MapInfoLayerPopupMenu::MapInfoLayerPopupMenu(NorvMapInfoLayer* layer,
                                             MapInfoLayerPopupMenuControl* control)
    : layer_(layer), control_(control) {
    // Takes a reference of its own, so the creator can release the one it got from
    // BuildOverflowMenu.
    if (control_) control_->AddRef();
}

MapInfoLayerPopupMenu::~MapInfoLayerPopupMenu() {
    if (control_) control_->Release();
}

HRESULT MapInfoLayerPopupMenu::Show(POINT at, const RECT& exclude) {
    if (!control_ || !control_->Menu()) return S_FALSE;
    try {
        // The false makes the smart pointers adopt the new references without another AddRef, so
        // both objects are released on leaving, also after an exception.
        NorvCore::IDevPointPtr pos(NorvUtil::DevPointFromPoint(at), false);
        NorvCore::IDevRectPtr rect(NorvUtil::DevRectFromRect(exclude), false);
        return control_->Menu()->Show(pos, nullptr, rect);
    } catch (...) {
        return E_FAIL;
    }
}

MapInfoLayerPopupMenuControl* BuildOverflowMenu(InfoLayerContext& context, NorvMapInfoLayer& layer,
                                                const LayerLink& link,
                                                const std::vector<int32_t>& keys,
                                                int32_t feature_id) {
    NorvCore::IPopupMenuPtr menu(context.CreatePopupMenu(), false);
    if (!menu) return nullptr;
    auto* control =
        MapInfoLayerPopupMenuControl::create<MapInfoLayerPopupMenuControl>(menu.GetInterfacePtr());
    for (int32_t key : keys) {
        try {
            // Asks the block for the interface; a block without it gives a null pointer and is
            // skipped.
            NorvCore::IControlAppearancePtr appearance(layer.BlockByKey(key));
            if (!appearance) continue;
            BSTR caption = nullptr;
            appearance->get_Caption(&caption);
            // Adopts the string without copying it, so it is freed even if a later step throws;
            // held_icon does the same for the icon reference.
            _bstr_t held(caption, false);
            IUnknown* icon = nullptr;
            appearance->get_Icon(&icon);
            _com_ptr_t<IUnknown> held_icon(icon, false);
            _com_ptr_t<NorvCore::ICommandAction> action(
                NorvUtil::MakeCommand<MapInfoLayerPopupMenuAction>(link, key, feature_id,
                                                                   held.raw(), icon),
                false);
            menu->AddControl(action.GetInterfacePtr());
        } catch (...) {
            // This block only loses its item.
        }
    }
    return control;
}

// The layer's side ----------------------------------------------------------

const std::vector<int32_t>& NorvMapInfoLayer::CollectOverflowKeys(GeoPoint position) {
    overflow_keys_.clear();
    const std::vector<int32_t>* keys = storage_->KeysAt(position);
    if (!keys) return overflow_keys_;
    overflow_keys_.reserve(keys->size());
    int counted = 0;
    // The drawing's own test, so that the menu lists exactly the blocks the
    // icons around the object leave out.
    for (int32_t key : *keys) {
        if (!IsBlockPlaced(key)) continue;
        // The first kMarkerPlaces - 1 placed blocks keep their icons and the rest go to the menu:
        // with 8 places and 10 placed blocks, the last three keys are collected.
        if (++counted > kMarkerPlaces - 1) overflow_keys_.push_back(key);
    }
    return overflow_keys_;
}

void NorvMapInfoLayer::open_overflow_menu(const DrawnMarker& marker, POINT device_point) {
    // Dropped before anything can fail, so a click that builds no menu does not leave the previous
    // one behind.
    overflow_menu_.reset();
    if (!context_) return;
    const GeoPoint position{marker.x, marker.y};
    CollectOverflowKeys(position);
    const int32_t feature = storage_->FeatureIdAt(position);
    MapInfoLayerPopupMenuControl* control =
        BuildOverflowMenu(*context_, *this, link_, overflow_keys_, feature);
    if (!control) return;
    overflow_menu_ = std::make_shared<MapInfoLayerPopupMenu>(this, control);
    // The menu object holds its own reference by now; this gives back the one from
    // BuildOverflowMenu.
    control->Release();
    RECT r = marker.rect;
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    saved_click_ = device_point;
    // The marker's rectangle is in client coordinates while Show expects screen ones; the menu
    // opens at the converted bottom right corner.
    if (HWND window = context_->GetMapWindow()) {
        ClientToScreen(window, &corners[0]);
        ClientToScreen(window, &corners[1]);
        ClientToScreen(window, &saved_click_);
    }
    const RECT exclude{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    // The menu stays with the layer: hold it while it is shown.
    std::shared_ptr<MapInfoLayerPopupMenu> shown = overflow_menu_;
    shown->Show(corners[1], exclude);
}

}  // namespace NorvMap
