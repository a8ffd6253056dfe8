// Pictures stored in city tables (banners, splash screens, logos): GIF or
// BMP bytes decoded into an image.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace NorvData {

// A decoded picture: width x height pixels as 0xAARRGGBB, the top row first.
struct stored_picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
};

// Tries GIF, then BMP; an empty pointer when the bytes are empty or neither
// decoder accepts them (PNG and JPEG are not stored pictures).
std::shared_ptr<stored_picture> image_from_blob(const std::vector<uint8_t>& bytes);

// The two decoders image_from_blob tries, from the start of the bytes;
// false when the bytes are not a picture of that format.
bool decode_gif(const std::vector<uint8_t>& bytes, stored_picture& out);
bool decode_bmp(const std::vector<uint8_t>& bytes, stored_picture& out);

}  // namespace NorvData
