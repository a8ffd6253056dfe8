// Tiny encoders of the picture files stored in banner, splash and logo
// columns: GIF89a (256-colour palette, LZW with a clear code often enough
// that codes stay 9 bits wide) and uncompressed 24-bit BMP.  Pictures are
// given as rows of palette indexes (GIF) or of RGB triples (BMP), top row
// first.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/citywriter/packed_writer.h"

namespace citywriter {

struct rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// width * height palette indexes, top row first; the palette holds at most
// 256 colours (it is padded to 256 entries).
bytes gif_picture(uint16_t width, uint16_t height, const std::vector<uint8_t>& indexes,
                  const std::vector<rgb>& palette);

// width * height pixels, top row first; rows are written bottom-up and padded
// to four bytes as the format requires.
bytes bmp_picture(uint32_t width, uint32_t height, const std::vector<rgb>& pixels);

// A banner-like picture of the given size: horizontal bands of colours
// derived from seed.
bytes sample_gif(uint16_t width, uint16_t height, uint32_t seed);
bytes sample_bmp(uint32_t width, uint32_t height, uint32_t seed);

}  // namespace citywriter
