#include "mapview/resource_rasters.h"

#include "api/raster_objects.h"
#include "map/view/resource_module.h"
#include "platform/com/com_ptr.h"

namespace NorvMap {

NorvCore::IRaster* PngResourceRasterFactory::MakeRaster(uint32_t id, const char16_t*) {
    HINSTANCE module = module_ ? module_ : vlres::program_module();
    const vlres::resource* r = vlres::find_resource(module, id, vlres::resource_kind::png);
    if (!r) return nullptr;
    auto picture = std::make_shared<imaging::picture>();
    if (!imaging::decode(r->data, r->size, *picture)) return nullptr;
    return NorvUtil::MakePictureRaster(std::move(picture));
}

NorvCore::IRasterBag* PngResourceRasterFactory::MakeRasterBag(const uint32_t* ids, int count,
                                                              const char16_t* type) {
    NorvCore::IRasterBag* bag = NorvUtil::MakeRasterBag();
    for (int i = 0; ids && i < count; ++i) {
        if (NorvCore::IRaster* raster = MakeRaster(ids[i], type)) {
            bag->Add(raster);
            raster->Release();
        }
    }
    return bag;
}

std::shared_ptr<const imaging::picture> PictureOfIcon(IUnknown* icon, bool largest) {
    if (!icon) return nullptr;
    if (NorvCore::IRasterPtr raster(icon); raster)
        return NorvUtil::RasterOfIRaster(raster.GetInterfacePtr());
    NorvCore::IRasterBagPtr bag(icon);
    if (!bag) return nullptr;
    std::shared_ptr<const imaging::picture> best;
    int32_t n = 0;
    bag->get_Count(&n);
    for (int32_t i = 0; i < n; ++i) {
        NorvCore::IRaster* item = nullptr;
        if (FAILED(bag->get_Item(i, &item)) || !item) continue;
        NorvCore::IRasterPtr held(item, false);
        auto p = NorvUtil::RasterOfIRaster(item);
        if (!p || p->empty()) continue;
        int64_t area = int64_t(p->width) * p->height;
        int64_t best_area = best ? int64_t(best->width) * best->height : 0;
        if (!best || (largest ? area > best_area : area < best_area)) best = p;
    }
    return best;
}

}  // namespace NorvMap
