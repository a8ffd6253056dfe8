// Writer of BMP files (the pictures inside metafile stretch-blit records and
// the logo images of the city file).  The reader is platform/image/bmp_reader.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/citywriter/packed_writer.h"

namespace citywriter {

// A BMP file with a 40-byte info header and bottom-up rows.  pixels holds
// width * height values, top row first: 0x00RRGGBB for 24 and 32 bits per
// pixel, palette indices for 1, 4 and 8 bits per pixel (palette entries
// 0x00RRGGBB, written as RGBQUAD).
bytes bmp_file(int width, int height, int bits_per_pixel, const std::vector<uint32_t>& pixels,
               const std::vector<uint32_t>& palette = {});

}  // namespace citywriter
