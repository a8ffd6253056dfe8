/*
 * Loads an image resource into a GDI bitmap that the object owns, and draws it with the key colour
 * left out. Load empties the object before anything can fail, so after a failed load Draw does
 * nothing.
 */
#include "mapview/tools/keyed_image.h"

#include "map/view/map_view.h"
#include "map/view/resource_manager.h"
#include "platform/gdi/picture_bitmap.h"

KeyedImage::~KeyedImage() {
    if (bitmap_) DeleteObject(bitmap_);
}

bool KeyedImage::Load(IVLMapView* view, UINT id, int width, int height) {
    if (bitmap_) DeleteObject(bitmap_);
    bitmap_ = nullptr;
    width_ = height_ = 0;
    IVLResourceManager* resources = view ? view->GetResourceManager() : nullptr;
    if (!resources) return false;
    std::shared_ptr<IVLRaster> raster;
    try {
        raster = resources->GetImage(id);
    } catch (const std::exception&) {
        return false;
    }
    std::shared_ptr<VLImage> picture = raster ? raster->GetImage() : nullptr;
    if (!picture || picture->empty()) return false;
    HBITMAP own = gdi::bitmap_from_picture(*picture, false);
    if (!own) return false;
    // One side of zero or less is enough to keep the picture's own size: 16 x 0 is not scaled in
    // proportion.
    if (width <= 0 || height <= 0 || (width == picture->width && height == picture->height)) {
        bitmap_ = own;
        width_ = picture->width, height_ = picture->height;
        return true;
    }
    // Scaled into a bitmap of the size asked for.
    HDC src = CreateCompatibleDC(nullptr);
    HDC dst = CreateCompatibleDC(nullptr);
    HBITMAP scaled = CreateCompatibleBitmap(nullptr, width, height);
    HGDIOBJ old_src = SelectObject(src, own);
    HGDIOBJ old_dst = SelectObject(dst, scaled);
    StretchBlt(dst, 0, 0, width, height, src, 0, 0, picture->width, picture->height, SRCCOPY);
    // Both bitmaps must leave their DCs first: `own` is deleted below, and `scaled` is later
    // selected into other DCs.
    SelectObject(src, old_src);
    SelectObject(dst, old_dst);
    DeleteDC(src);
    DeleteDC(dst);
    DeleteObject(own);
    bitmap_ = scaled;
    width_ = width, height_ = height;
    return true;
}

void KeyedImage::Draw(HDC dc, int x, int y) const {
    if (!bitmap_) return;
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, bitmap_);
    // Source and destination have the same size, so no stretching blends the key colour with its
    // neighbours.
    TransparentBlt(dc, x, y, width_, height_, src, 0, 0, width_, height_, kKeyColour);
    SelectObject(src, old);
    DeleteDC(src);
}
