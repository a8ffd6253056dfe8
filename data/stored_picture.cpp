/*
 * Decodes a stored blob into a newly allocated shared picture, or gives an empty pointer.
 */
#include "data/stored_picture.h"

namespace NorvData {

std::shared_ptr<stored_picture> image_from_blob(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return nullptr;
    auto picture = std::make_shared<stored_picture>();
    if (imaging::decode_gif(bytes.data(), bytes.size(), *picture)) return picture;
    *picture = stored_picture();
    // The reset above drops whatever the failed GIF attempt wrote, so the second decoder starts
    // from a default picture.
    if (imaging::decode_bmp(bytes.data(), bytes.size(), *picture)) return picture;
    return nullptr;
}

}  // namespace NorvData
