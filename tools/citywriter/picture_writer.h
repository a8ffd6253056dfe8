// Writers of the stored-picture formats (reader: data/stored_picture.cpp):
// GIF through giflib's encoder, BMP through bmp_writer.h.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/citywriter/packed_writer.h"

namespace citywriter {

// A palette picture: indices into palette (0xRRGGBB), width x height, top row first.
struct palette_picture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> palette;  // 2 to 256 entries, a power of two
    std::vector<uint8_t> indices;
};

bytes gif_bytes(const palette_picture& p, bool interlaced = false);
// 24 bits per pixel.
bytes bmp24_bytes(const palette_picture& p);
// 8 bits per pixel with the palette.
bytes bmp8_bytes(const palette_picture& p);

}  // namespace citywriter
