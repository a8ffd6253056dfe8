/*
 * Puts a plug-in's graphic into the engine's graphics list by turning engine calls into calls on
 * the plug-in's COM interfaces. The constructor asks the graphic for its active-element side and
 * the owner for its device side; a side that is missing stays null, and the methods that need it
 * return early. Painting borrows the owner's device, while DrawOnDevice makes a device for one
 * call.
 */
#include "mapview/objects/graphic_adapter.h"

#include "api/device_values.h"
#include "mapview/objects/map_device.h"
#include "platform/com/bstr_t.h"
#include "util/utf8.h"

namespace NorvMap {

VLWrpGraphicCustom::VLWrpGraphicCustom(NorvCore::IGraphicCustom* graphic, IUnknown* owner)
    : graphic_(graphic) {
    if (graphic) graphic->QueryInterface(NorvCore::IActiveElement::iid, reinterpret_cast<void**>(&active_));
    if (owner)
        owner->QueryInterface(NorvHidden::IMapDevicePriv::iid, reinterpret_cast<void**>(&owner_));
}

VLWrpGraphicCustom::~VLWrpGraphicCustom() {
    if (owner_) {
        Private::IGraphicOwner* map = nullptr;
        // The held pointer is the map object's device face, so its notice face is asked for here;
        // the Release below balances that query.
        if (SUCCEEDED(owner_->QueryInterface(Private::IGraphicOwner::iid,
                                             reinterpret_cast<void**>(&map))) && map) {
            map->OnGraphicRemoved(this);
            map->Release();
        }
    }
    if (graphic_) graphic_->OnRemove();
}

bool VLWrpGraphicCustom::ProcessMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    if (!active_) return false;
    VARIANT_BOOL handled = VARIANT_FALSE;
    return SUCCEEDED(active_->ProcessMessage(int32_t(message), int32_t(wparam), int32_t(lparam),
                                             &handled)) &&
           handled != VARIANT_FALSE;
}

void VLWrpGraphicCustom::Draw(const VLPaintContext& ctx) {
    if (!graphic_ || !owner_) return;
    // The map object's device draws on the paint's DC for this call.
    HDC before = nullptr;
    // The DC in use is read first so that it can be put back after the plug-in has drawn; if
    // either step fails, nothing is drawn.
    if (FAILED(owner_->get_SafeDC(&before))) return;
    if (FAILED(owner_->put_SafeDC(ctx.dc))) return;
    graphic_->Draw(owner_);
    owner_->put_SafeDC(before);
}

void VLWrpGraphicCustom::DrawOnDevice(IVLScreen* screen) {
    if (!graphic_ || !screen) return;
    NorvUtil::MapDeviceScope device(screen, NorvCore::DeviceTypePrinter);
    graphic_->Draw(device.get());
}

void VLWrpGraphicCustom::GetBounds(RECT* out) const {
    *out = RECT{0, 0, 0, 0};
    if (!graphic_ || !owner_) return;
    try {
        NorvCore::IDevRectPtr rect;
        // A failing call or a null rectangle leaves the empty bounds set at the top.
        if (SUCCEEDED(graphic_->GetBoundRect(owner_, &rect)) && rect)
            *out = NorvUtil::RectFromDevRect(rect);
    } catch (...) {
        *out = RECT{0, 0, 0, 0};
    }
}

void VLWrpGraphicCustom::SetTag(const std::string& tag) {
    if (!graphic_) return;
    _bstr_t text(unicore::from_utf8(tag).c_str());
    graphic_->put_Tag(text.raw());
}

std::string VLWrpGraphicCustom::GetTag() const {
    if (!graphic_) return {};
    _bstr_t tag;
    if (FAILED(graphic_->get_Tag(tag.GetAddress()))) return {};
    return unicore::to_utf8(tag.view());
}

}  // namespace NorvMap
