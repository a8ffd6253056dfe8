/*
 * Stores icons as copied pixel arrays in a mutex-guarded map keyed by handle number. Both ways of
 * making one, from a pair of bitmaps or from raw pixels, check the size and then go through
 * add_icon, which assigns the next number. icon_pixels copies the picture out under the same
 * mutex, so a caller's pixels outlive DestroyIcon.
 */
#include "platform/win32/icon.h"

#include <map>
#include <mutex>

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/picture_bitmap.h"

namespace {

constexpr int kMaxIconSize = 256;
// Icon handles count from here, apart from the numbers of windows, cursors
// and image lists.
constexpr uintptr_t kFirstIcon = 0x01000000;

struct icon_record {
    int width, height;
    std::vector<uint32_t> pixels;
};

struct icon_table {
    std::mutex mutex;
    std::map<uintptr_t, icon_record> icons;
    uintptr_t next = kFirstIcon;
};

icon_table& table() {
    static auto* t = new icon_table;
    return *t;
}

HICON add_icon(icon_record record) {
    icon_table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    uintptr_t h = t.next++;
    t.icons.emplace(h, std::move(record));
    return reinterpret_cast<HICON>(h);
}

bool size_ok(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxIconSize && height <= kMaxIconSize;
}

}  // namespace

HICON CreateIconIndirect(const ICONINFO* info) {
    if (!info || !info->hbmColor || !info->hbmMask) return nullptr;
    if (!gdi::bitmap_object::is_live(info->hbmColor) || !gdi::bitmap_object::is_live(info->hbmMask))
        return nullptr;
    imaging::picture colour = gdi::picture_from_bitmap(info->hbmColor);
    imaging::picture mask = gdi::picture_from_bitmap(info->hbmMask);
    // The loop below indexes both pictures with one counter, so their sizes must match exactly.
    if (!size_ok(colour.width, colour.height) || mask.width != colour.width ||
        mask.height != colour.height)
        return nullptr;
    icon_record record{colour.width, colour.height, std::move(colour.pixels)};
    // Only the colour bits of the mask count: 0xFFFFFFFF and 0x00FFFFFF both clear the pixel to 0,
    // fully transparent, while 0xFFFEFEFE leaves the colour pixel as it was.
    for (size_t i = 0; i < record.pixels.size(); ++i)
        if ((mask.pixels[i] & 0xFFFFFFu) == 0xFFFFFFu) record.pixels[i] = 0;
    return add_icon(std::move(record));
}

BOOL DestroyIcon(HICON icon) {
    icon_table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.icons.erase(reinterpret_cast<uintptr_t>(icon)) ? TRUE : FALSE;
}

HICON create_icon(int width, int height, const uint32_t* argb) {
    // size_ok comes first so that the pixel count below is at most 256 * 256 = 65536; argb must
    // hold width * height values.
    if (!size_ok(width, height) || !argb) return nullptr;
    return add_icon(icon_record{width, height,
                                std::vector<uint32_t>(argb, argb + size_t(width) * height)});
}

bool icon_pixels(HICON icon, int* width, int* height, std::vector<uint32_t>* argb) {
    icon_table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.icons.find(reinterpret_cast<uintptr_t>(icon));
    if (it == t.icons.end()) return false;
    if (width) *width = it->second.width;
    if (height) *height = it->second.height;
    if (argb) *argb = it->second.pixels;
    return true;
}
