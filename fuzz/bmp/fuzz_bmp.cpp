// Images from outside input: every decoder by detection, and a decoded
// picture turned into a bitmap and drawn.
#include <cstddef>
#include <cstdint>

#include "platform/gdi/picture_bitmap.h"
#include "platform/image/picture.h"
#include "fuzz/system_caches.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    imaging::picture p;
    if (imaging::decode(data, size, p)) {
        if (p.pixels.size() != static_cast<size_t>(p.width) * p.height) __builtin_trap();
        if (p.width <= 512 && p.height <= 512) {
            HBITMAP b = gdi::bitmap_from_picture(p, true);
            DeleteObject(b);
        }
    }
    imaging::decode_bmp(data, size, p);
    return 0;
}
