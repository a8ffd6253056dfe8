// Decoded images of the image library: BMP, GIF, PNG and JPEG with format
// detection, and PNG encoding.
//
// A picture holds 32-bit pixels 0xAARRGGBB, top row first, not
// premultiplied.  Pictures from palette formats keep their palette indices,
// and every picture records the bit depth it was stored with.  Dimensions are
// checked against kMaxDimension and kMaxPixels before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

enum class image_format { unknown = 0, bmp, gif, png, jpeg };

constexpr int kMaxDimension = 16384;
constexpr int64_t kMaxPixels = 64LL * 1024 * 1024;

struct picture {
    int width = 0;
    int height = 0;
    int bits_per_pixel = 32;        // as stored in the source
    bool has_alpha = false;         // some pixel is not fully opaque
    std::vector<uint32_t> pixels;   // width * height
    std::vector<uint8_t> indices;   // palette images: width * height indices
    std::vector<uint32_t> palette;  // palette images: 0xAARRGGBB entries

    bool empty() const { return width <= 0 || height <= 0; }
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The format of an encoded image from its first bytes.
image_format detect_format(const uint8_t* data, size_t size);

// Decodes an image; format unknown means detect.  On failure returns false
// and sets error (when given) to a short English text.
bool decode(const uint8_t* data, size_t size, picture& out,
            image_format format = image_format::unknown, std::string* error = nullptr);

// Format-specific decoders.
bool decode_bmp(const uint8_t* data, size_t size, picture& out, std::string* error = nullptr);
bool decode_gif(const uint8_t* data, size_t size, picture& out, std::string* error = nullptr);
bool decode_png(const uint8_t* data, size_t size, picture& out, std::string* error = nullptr);
bool decode_jpeg(const uint8_t* data, size_t size, picture& out, std::string* error = nullptr);

// The frames of an animated GIF, each the whole logical screen as it looks
// once the frame is drawn (frames placed at their offsets, the disposal of
// the frame before applied), with the frame's delay as stored (hundredths
// of a second; 0 when the file gives none).  At most max_frames frames and
// kMaxPixels pixels in all are decoded; false with error set when the file
// holds no frame or is damaged before its first frame ends (a damaged later
// frame ends the list).
struct animation_frame {
    picture image;
    int delay = 0;
};
bool decode_gif_frames(const uint8_t* data, size_t size, std::vector<animation_frame>& out,
                       std::string* error = nullptr, size_t max_frames = 1024);

// PNG encoding (8-bit RGBA, or RGB when the picture has no alpha); empty on failure.
std::vector<uint8_t> encode_png(const picture& p);

// Checks dimensions against the caps; false with error set when too large or not positive.
bool dimensions_ok(int64_t width, int64_t height, std::string* error);

}  // namespace imaging
