// Pixels of the frame buffer (0x00RRGGBB) as the pixels of an X visual:
// true-colour visuals of any depth take each channel scaled into its mask;
// visuals with a colour map take the nearest entry of a 6x6x6 colour cube.
#pragma once

#include <array>
#include <cstdint>

namespace win32_x11 {

struct channel_masks {
    unsigned long red = 0xFF0000, green = 0xFF00, blue = 0xFF;
};

// The pixel value of `rgb` (0x00RRGGBB) in a true-colour visual.
unsigned long true_colour_pixel(uint32_t rgb, const channel_masks& masks);

// The colour-cube index (0..215) nearest to `rgb`: 36 r + 6 g + b with each
// level 0..5 standing for 0, 51, ..., 255.
int colour_cube_index(uint32_t rgb);

}  // namespace win32_x11
