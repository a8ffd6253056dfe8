/*
 * Makes raster objects from PNG resources for command icons, and reads the pictures back out of
 * such icons. Making goes by resource id, first through the resources of a module and then through
 * the compiled-in ones. Reading treats an icon object as a single raster first and as a bag of
 * rasters second. Pictures are shared through shared_ptr, while the raster and bag objects are
 * reference counted.
 */
#include "mapview/resource_rasters.h"

#include "api/raster_objects.h"
#include "map/view/resource_module.h"
#include "platform/com/com_ptr.h"
#include "resources/builtin_resources.h"

namespace NorvMap {

NorvCore::IRaster* PngResourceRasterFactory::MakeRaster(uint32_t id, const char16_t*) {
    HINSTANCE module = module_ ? module_ : vlres::program_module();
    auto picture = std::make_shared<imaging::picture>();
    // A resource found here that fails to decode ends the search: the compiled-in ones are not
    // tried for it.
    if (const vlres::resource* r = vlres::find_resource(module, id, vlres::resource_kind::png)) {
        if (!imaging::decode(r->data, r->size, *picture)) return nullptr;
        return NorvUtil::MakePictureRaster(std::move(picture));
    }
    // The program's own icons (those of the ribbon and the commands) are
    // the compiled-in resources of the program.
    if (module_ && module_ != vlres::program_module()) return nullptr;
    norv_resources::resource r = norv_resources::find("PNG", id);
    if (!r || !imaging::decode(r.data, r.size, *picture)) return nullptr;
    return NorvUtil::MakePictureRaster(std::move(picture));
}

NorvCore::IRasterBag* PngResourceRasterFactory::MakeRasterBag(const uint32_t* ids, int count,
                                                              const char16_t* type) {
    NorvCore::IRasterBag* bag = NorvUtil::MakeRasterBag();
    for (int i = 0; ids && i < count; ++i) {
        // An id that gives no raster is skipped, so the bag can hold fewer items than `count`, and
        // null `ids` give an empty bag.
        if (NorvCore::IRaster* raster = MakeRaster(ids[i], type)) {
            bag->Add(raster);
            raster->Release();
        }
    }
    return bag;
}

std::vector<std::shared_ptr<const imaging::picture>> PicturesOfIcon(IUnknown* icon) {
    std::vector<std::shared_ptr<const imaging::picture>> out;
    if (!icon) return out;
    if (NorvCore::IRasterPtr raster(icon); raster) {
        if (auto p = NorvUtil::RasterOfIRaster(raster.GetInterfacePtr()); p && !p->empty())
            out.push_back(std::move(p));
        return out;
    }
    NorvCore::IRasterBagPtr bag(icon);
    if (!bag) return out;
    int32_t n = 0;
    bag->get_Count(&n);
    for (int32_t i = 0; i < n; ++i) {
        NorvCore::IRaster* item = nullptr;
        if (FAILED(bag->get_Item(i, &item)) || !item) continue;
        // `false` takes over the reference from get_Item without adding one, so it is released at
        // the end of each pass.
        NorvCore::IRasterPtr held(item, false);
        if (auto p = NorvUtil::RasterOfIRaster(item); p && !p->empty()) out.push_back(std::move(p));
    }
    return out;
}

std::shared_ptr<const imaging::picture> PictureOfIcon(IUnknown* icon, bool largest) {
    std::shared_ptr<const imaging::picture> best;
    for (auto& p : PicturesOfIcon(icon)) {
        int64_t area = int64_t(p->width) * p->height;
        int64_t best_area = best ? int64_t(best->width) * best->height : 0;
        // The strict comparison keeps the first of equal areas. With 16x16 (256) and 32x32 (1024),
        // `largest` picks the second.
        if (!best || (largest ? area > best_area : area < best_area)) best = p;
    }
    return best;
}

}  // namespace NorvMap
