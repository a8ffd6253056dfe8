// Pictures stored in city tables (banners, splash screens, logos): GIF or
// BMP bytes decoded through the image library.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/image/picture.h"

namespace NorvData {

using stored_picture = imaging::picture;

// Tries GIF, then BMP, from the start of the bytes; an empty pointer when the
// bytes are empty or neither decoder accepts them (a PNG or JPEG stored
// where a picture is expected is no picture).
std::shared_ptr<stored_picture> image_from_blob(const std::vector<uint8_t>& bytes);

}  // namespace NorvData
