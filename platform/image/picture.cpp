#include "platform/image/picture.h"

#include <cstring>

namespace imaging {

image_format detect_format(const uint8_t* d, size_t n) {
    if (!d) return image_format::unknown;
    if (n >= 2 && d[0] == 'B' && d[1] == 'M') return image_format::bmp;
    if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0))
        return image_format::gif;
    static const uint8_t png_sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n >= 8 && std::memcmp(d, png_sig, 8) == 0) return image_format::png;
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return image_format::jpeg;
    return image_format::unknown;
}

bool dimensions_ok(int64_t w, int64_t h, std::string* error) {
    if (w <= 0 || h <= 0) {
        if (error) *error = "image has no pixels";
        return false;
    }
    if (w > kMaxDimension || h > kMaxDimension || w * h > kMaxPixels) {
        if (error) *error = "image too large";
        return false;
    }
    return true;
}

bool decode(const uint8_t* data, size_t size, picture& out, image_format format,
            std::string* error) {
    if (format == image_format::unknown) format = detect_format(data, size);
    switch (format) {
        case image_format::bmp:
            return decode_bmp(data, size, out, error);
        case image_format::gif:
            return decode_gif(data, size, out, error);
        case image_format::png:
            return decode_png(data, size, out, error);
        case image_format::jpeg:
            return decode_jpeg(data, size, out, error);
        case image_format::unknown:
            break;
    }
    if (error) *error = "unknown image format";
    return false;
}

}  // namespace imaging
