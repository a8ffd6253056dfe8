// Icons of commands made from the program's PNG resources: the factory the
// command buttons make their icons with (the program's own rasters, whose
// pictures every part of the program reads, api/raster_objects.h), and the
// picking of the smallest or largest picture of a command's icon.
#pragma once

#include <memory>
#include <vector>

#include "api/rasters.h"
#include "platform/image/picture.h"
#include "platform/win32/window_types.h"
#include "ui/menus/command_button_context.h"

namespace NorvMap {

// Rasters of the PNG resources of a module (the program's own by default).
class PngResourceRasterFactory : public NorvUtil::ResourceRasterFactory {
public:
    explicit PngResourceRasterFactory(HINSTANCE module = nullptr) : module_(module) {}
    NorvCore::IRaster* MakeRaster(uint32_t resource_id, const char16_t* type) override;
    NorvCore::IRasterBag* MakeRasterBag(const uint32_t* resource_ids, int count,
                                        const char16_t* type) override;

private:
    HINSTANCE module_;
};

// The picture of an icon object (a raster or a bag of rasters): the largest
// or the smallest by area; null when it has none.
std::shared_ptr<const imaging::picture> PictureOfIcon(IUnknown* icon, bool largest);
// Every picture of an icon object, in its order; empty when it has none.
std::vector<std::shared_ptr<const imaging::picture>> PicturesOfIcon(IUnknown* icon);

}  // namespace NorvMap
