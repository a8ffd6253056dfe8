#include "platform/win32/x11_pixels.h"

namespace win32_x11 {

namespace {

// An 8-bit channel value scaled into the bits of `mask`, rounded.
unsigned long scaled(unsigned v, unsigned long mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    unsigned long max = mask >> shift;  // all ones: 2^bits - 1
    return ((v * max + 127) / 255) << shift;
}

}  // namespace

unsigned long true_colour_pixel(uint32_t rgb, const channel_masks& m) {
    return scaled((rgb >> 16) & 0xFF, m.red) | scaled((rgb >> 8) & 0xFF, m.green) |
           scaled(rgb & 0xFF, m.blue);
}

int colour_cube_index(uint32_t rgb) {
    auto level = [](unsigned v) { return static_cast<int>((v + 25) / 51); };
    return 36 * level((rgb >> 16) & 0xFF) + 6 * level((rgb >> 8) & 0xFF) + level(rgb & 0xFF);
}

}  // namespace win32_x11
