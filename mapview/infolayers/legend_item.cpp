/*
 * Gives legend items their keys, icons, check states and sort texts. Items made from COM objects
 * keep no check state themselves: reads and writes go through the callback under the item's key.
 * Root items number themselves from a shared counter and build their sort text from that number.
 */
#include "mapview/infolayers/legend_item.h"

#include <atomic>

#include "api/raster_objects.h"
#include "mapview/infolayers/info_layer_resources.h"
#include "util/resource_string.h"

namespace NorvMap {

LegendKey LegendKeyOf(IUnknown* object) {
    if (!object) return 0;
    IUnknown* identity = nullptr;
    if (FAILED(object->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&identity))) ||
        !identity)
        return 0;
    LegendKey key = reinterpret_cast<LegendKey>(identity);
    // The reference is dropped at once, so the key is a bare number that identifies the object
    // only while something else keeps it alive.
    identity->Release();
    return key;
}

NorvLegendItem::NorvLegendItem(IUnknown* object) : object_(object) {}

IUnknown* NorvLegendItem::GetIcon() const {
    IUnknown* icon = icon_.GetInterfacePtr();
    if (icon) icon->AddRef();
    return icon;
}

// The mixed state is ignored, since the callback knows only visible and hidden.
void NorvLegendItem::SetState(int state) {
    if (state != kLegendMixed && callback_) callback_->SetVisible(key_, state == kLegendChecked);
}

int NorvLegendItem::GetState() const {
    if (!callback_) return kLegendMixed;
    return callback_->IsVisible(key_) ? kLegendChecked : kLegendUnchecked;
}

std::u16string RootSortText(LegendKey key) {
    std::u16string digits;
    // Key 0 yields no digits here and is padded to 0000; keys above 9999 keep all their digits.
    for (LegendKey k = key; k > 0; k /= 10) digits.insert(digits.begin(), char16_t(u'0' + k % 10));
    while (digits.size() < 4) digits.insert(digits.begin(), u'0');
    return digits + u"PrivilegeRootLayer:" + digits;
}

namespace {

std::atomic<LegendKey> root_counter{0};

}  // namespace

// The key must be initialised before the sort text that is built from it; the members' declaration
// order ensures this.
DataTreeRootLegendItem::DataTreeRootLegendItem(uint32_t name_id, uint32_t placement_code_id,
                                               uint32_t picture_id)
    : name_(unicore::load_resource_string(name_id)),
      placement_code_(unicore::load_resource_string(placement_code_id)),
      key_(++root_counter),
      sort_text_(RootSortText(key_)) {
    if (picture_id) {
        bitmap_ = LoadPngResource(picture_id);
        if (bitmap_) icon_.Attach(NorvUtil::MakePictureRaster(bitmap_));
    }
}

IUnknown* DataTreeRootLegendItem::GetIcon() const {
    IUnknown* icon = icon_.GetInterfacePtr();
    if (icon) icon->AddRef();
    return icon;
}

}  // namespace NorvMap
