// Writers of the stored-picture formats (reader: data/stored_picture.cpp):
// GIF through giflib's encoder, uncompressed BMP of our own.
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
// 24 bits per pixel, bottom-up rows (top-down when top_down is set).
bytes bmp24_bytes(const palette_picture& p, bool top_down = false);
// 8 bits per pixel with the palette.
bytes bmp8_bytes(const palette_picture& p);

}  // namespace citywriter
