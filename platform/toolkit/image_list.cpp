/*
 * Keeps image lists in one process-wide table, keyed by the number that a handle carries. The
 * public functions take the table's mutex, look the list up and work on its pixel arrays under the
 * lock. Adding a strip or an icon turns outside picture data into ARGB arrays of the list's size;
 * drawing and icon extraction copy one array out and do the rest after the lock is released. A
 * pointer into the table must not outlive the lock, since another thread may destroy that list.
 */
#include "platform/toolkit/image_list.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/picture_bitmap.h"
#include "platform/image/picture.h"

namespace {

constexpr int kMaxImageSize = 256;
// List handles count from here, apart from the numbers of windows, cursors
// and icons.
constexpr uintptr_t kFirstList = 0x02000000;

// The size is set once at creation and lies in 1..kMaxImageSize, so an entry of images holds
// exactly cx * cy pixels and a division by cx or cy cannot meet zero.
struct image_list {
    int cx = 0, cy = 0;
    UINT flags = 0;
    std::vector<std::vector<uint32_t>> images;  // cx * cy pixels each, 0xAARRGGBB
};

struct list_table {
    std::mutex mutex;
    std::map<uintptr_t, image_list> lists;
    uintptr_t next = kFirstList;
};

list_table& table() {
    // Allocated once and not freed, so the table still exists for calls made while static objects
    // are being destroyed.
    static auto* t = new list_table;
    return *t;
}

// Takes no lock itself: the caller must hold the table's mutex during the lookup and for as long
// as it uses the pointer.
image_list* find(HIMAGELIST list) {
    auto it = table().lists.find(reinterpret_cast<uintptr_t>(list));
    return it == table().lists.end() ? nullptr : &it->second;
}

// Whether n more images fit within the pixel bound of a list.
bool room_for(const image_list& l, size_t n) {
    // At 32 x 32 an image costs 1024 pixels, so such a list holds at most kMaxPixels / 1024
    // images, rounded down.
    size_t per_image = size_t(l.cx) * l.cy;
    return l.images.size() + n <= size_t(imaging::kMaxPixels) / per_image;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
    if (cx <= 0 || cy <= 0 || cx > kMaxImageSize || cy > kMaxImageSize) return nullptr;
    list_table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Numbers rise and are not given back on destroy, so a stale handle does not come to mean a
    // newer list.
    uintptr_t h = t.next++;
    image_list& l = t.lists[h];
    l.cx = cx, l.cy = cy, l.flags = flags;
    return reinterpret_cast<HIMAGELIST>(h);
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    list_table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.lists.erase(reinterpret_cast<uintptr_t>(list)) ? TRUE : FALSE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
    std::lock_guard<std::mutex> lock(table().mutex);
    image_list* l = find(list);
    return l ? int(l->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    std::lock_guard<std::mutex> lock(table().mutex);
    image_list* l = find(list);
    if (!l || !cx || !cy) return FALSE;
    *cx = l->cx, *cy = l->cy;
    return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
    if (!image || !gdi::bitmap_object::is_live(image)) return -1;
    if (mask && !gdi::bitmap_object::is_live(mask)) return -1;
    std::lock_guard<std::mutex> lock(table().mutex);
    image_list* l = find(list);
    if (!l || image->width < l->cx || image->height < l->cy) return -1;
    const bool masked = (l->flags & ILC_MASK) && mask;
    if (masked && (mask->width != image->width || mask->height != image->height)) return -1;
    // At least 1, as the strip was checked to be as wide as one image. A width of 100 at cx 32
    // gives 3 images, and the last 4 columns are dropped.
    const size_t n = size_t(image->width / l->cx);
    if (!room_for(*l, n)) return -1;
    imaging::picture strip = gdi::picture_from_bitmap(image);
    imaging::picture holes;
    if (masked) holes = gdi::picture_from_bitmap(mask);
    const int first = int(l->images.size());
    for (size_t k = 0; k < n; ++k) {
        std::vector<uint32_t> pixels(size_t(l->cx) * l->cy);
        for (int y = 0; y < l->cy; ++y)
            for (int x = 0; x < l->cx; ++x) {
                int sx = int(k) * l->cx + x;
                uint32_t v = strip.at(sx, y);
                // The top byte of the mask pixel is left out of the comparison; pure white turns
                // the image pixel into 0, which is fully transparent.
                if (masked && (holes.at(sx, y) & 0xFFFFFFu) == 0xFFFFFFu) v = 0;
                pixels[size_t(y) * l->cx + x] = v;
            }
        l->images.push_back(std::move(pixels));
    }
    return first;
}

int ImageList_ReplaceIcon(HIMAGELIST list, int i, HICON icon) {
    int w = 0, h = 0;
    std::vector<uint32_t> argb;
    if (!icon_pixels(icon, &w, &h, &argb)) return -1;
    std::lock_guard<std::mutex> lock(table().mutex);
    image_list* l = find(list);
    if (!l) return -1;
    if (i < -1 || (i >= 0 && size_t(i) >= l->images.size())) return -1;
    if (i == -1 && !room_for(*l, 1)) return -1;
    std::vector<uint32_t> pixels(size_t(l->cx) * l->cy);
    // Nearest pixel by integer scaling: for a 32 pixel icon in a 16 pixel list, x = 5 reads column
    // 5 * 32 / 16 = 10.
    for (int y = 0; y < l->cy; ++y)
        for (int x = 0; x < l->cx; ++x)
            pixels[size_t(y) * l->cx + x] = argb[size_t(y * h / l->cy) * w + size_t(x * w / l->cx)];
    if (i == -1) {
        l->images.push_back(std::move(pixels));
        return int(l->images.size()) - 1;
    }
    l->images[size_t(i)] = std::move(pixels);
    return i;
}

HICON ImageList_GetIcon(HIMAGELIST list, int i, UINT) {
    std::vector<uint32_t> pixels;
    int cx = 0, cy = 0;
    {
        std::lock_guard<std::mutex> lock(table().mutex);
        image_list* l = find(list);
        if (!l || i < 0 || size_t(i) >= l->images.size()) return nullptr;
        pixels = l->images[size_t(i)];
        cx = l->cx, cy = l->cy;
    }
    return create_icon(cx, cy, pixels.data());
}

BOOL ImageList_Draw(HIMAGELIST list, int i, HDC dc, int x, int y, UINT) {
    std::vector<uint32_t> pixels;
    int cx = 0, cy = 0;
    {
        std::lock_guard<std::mutex> lock(table().mutex);
        image_list* l = find(list);
        if (!l || i < 0 || size_t(i) >= l->images.size()) return FALSE;
        pixels = l->images[size_t(i)];
        cx = l->cx, cy = l->cy;
    }
    if (!dc) return FALSE;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = cx;
    // A negative height makes the rows run top down, so index k means the same pixel in the bitmap
    // and in the copied array.
    bi.bmiHeader.biHeight = -cy;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp || !bits) {
        if (bmp) DeleteObject(bmp);
        return FALSE;
    }
    // Premultiplied, as the blend takes it.
    auto* out = static_cast<uint32_t*>(bits);
    for (size_t k = 0; k < pixels.size(); ++k) {
        uint32_t p = pixels[k], a = p >> 24;
        // For example 0x80FF0000 has a = 128 and r = 255 * 128 / 255 = 128, which gives
        // 0x80800000.
        uint32_t r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
        out[k] = (a << 24) | (r << 16) | (g << 8) | b;
    }
    GdiFlush();
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bmp);
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    BOOL ok = AlphaBlend(dc, x, y, cx, cy, mem, 0, 0, cx, cy, bf);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bmp);
    return ok;
}
