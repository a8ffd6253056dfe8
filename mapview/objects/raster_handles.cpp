/*
 * Turns handles of the window system into rasters by copying their pixels into a picture that the
 * raster then shares. The image-list route draws out a temporary icon and passes it through the
 * icon route, so both treat transparency alike.
 */
#include "mapview/objects/raster_handles.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "api/raster_objects.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/picture_bitmap.h"

namespace NorvUtil {

NorvCore::IRaster* MakeRasterFromBitmap(HBITMAP bitmap) {
    if (!bitmap || !gdi::bitmap_object::is_live(bitmap))
        throw std::runtime_error("invalid bitmap handle");
    auto picture = std::make_shared<imaging::picture>(gdi::picture_from_bitmap(bitmap));
    return MakePictureRaster(std::move(picture));
}

NorvCore::IRaster* MakeRasterFromIcon(HICON icon) {
    auto picture = std::make_shared<imaging::picture>();
    if (!icon_pixels(icon, &picture->width, &picture->height, &picture->pixels))
        throw std::runtime_error("invalid icon handle");
    // One pixel with alpha below 255 marks the whole picture as having alpha, so the scan can stop
    // there.
    for (uint32_t p : picture->pixels)
        if ((p >> 24) != 0xFF) {
            picture->has_alpha = true;
            break;
        }
    return MakePictureRaster(std::move(picture));
}

NorvCore::IRaster* MakeRasterFromImageList(HIMAGELIST list, int index) {
    HICON icon = ImageList_GetIcon(list, index, ILD_NORMAL);
    if (!icon) return nullptr;
    // Destroys the icon on every way out, also when MakeRasterFromIcon throws.
    struct destroy_icon {
        HICON icon;
        ~destroy_icon() { DestroyIcon(icon); }
    } held{icon};
    return MakeRasterFromIcon(icon);
}

}  // namespace NorvUtil
