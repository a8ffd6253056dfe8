/*
 * Finds a PNG in the program's module by id and decodes it into a new picture on each call, so
 * callers should keep the result.
 */
#include "mapview/infolayers/info_layer_resources.h"

#include "map/view/resource_module.h"

namespace NorvMap {

std::shared_ptr<const imaging::picture> LoadPngResource(uint32_t id) {
    const vlres::resource* r =
        vlres::find_resource(vlres::program_module(), id, vlres::resource_kind::png);
    if (!r) return nullptr;
    auto p = std::make_shared<imaging::picture>();
    if (!imaging::decode(r->data, r->size, *p, imaging::image_format::png)) return nullptr;
    return p;
}

}  // namespace NorvMap
