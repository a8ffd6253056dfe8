#include "tools/citywriter/picture_writer.h"

#include <stdexcept>

namespace citywriter {

namespace {

// Packs variable-width codes least significant bit first into GIF sub-blocks
// of at most 255 bytes.
class code_packer {
public:
    void put(uint32_t code, int width) {
        acc_ |= code << bits_;
        bits_ += width;
        while (bits_ >= 8) {
            data_.push_back(uint8_t(acc_));
            acc_ >>= 8;
            bits_ -= 8;
        }
    }
    bytes finish() {
        if (bits_ > 0) data_.push_back(uint8_t(acc_));
        bytes out;
        for (std::size_t i = 0; i < data_.size(); i += 255) {
            std::size_t n = std::min<std::size_t>(255, data_.size() - i);
            out.push_back(uint8_t(n));
            out.insert(out.end(), data_.begin() + i, data_.begin() + i + n);
        }
        out.push_back(0);  // block terminator
        return out;
    }

private:
    uint32_t acc_ = 0;
    int bits_ = 0;
    bytes data_;
};

}  // namespace

bytes gif_picture(uint16_t width, uint16_t height, const std::vector<uint8_t>& indexes,
                  const std::vector<rgb>& palette) {
    if (indexes.size() != std::size_t(width) * height)
        throw std::invalid_argument("gif_picture: pixel count does not match the size");
    if (palette.size() > 256) throw std::invalid_argument("gif_picture: more than 256 colours");
    bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    put_u16le(out, width);
    put_u16le(out, height);
    out.push_back(0xF7);  // global colour table of 2^(7+1) entries, 8 bits per primary
    out.push_back(0);     // background colour index
    out.push_back(0);     // no aspect ratio
    for (int i = 0; i < 256; ++i) {
        rgb c = i < int(palette.size()) ? palette[i] : rgb{};
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
    out.push_back(0x2C);  // image descriptor
    put_u16le(out, 0);
    put_u16le(out, 0);
    put_u16le(out, width);
    put_u16le(out, height);
    out.push_back(0);  // no local table, not interlaced
    // Minimum code size 8: literals 0..255, clear 256, end 257, codes 9 bits.
    // The decoder adds a table entry per literal after the first one following
    // a clear; a clear every 250 literals keeps the table below 512 entries,
    // so the width never grows.
    constexpr uint32_t kClear = 256, kEnd = 257;
    out.push_back(8);
    code_packer codes;
    codes.put(kClear, 9);
    int since_clear = 0;
    for (uint8_t px : indexes) {
        if (since_clear == 250) {
            codes.put(kClear, 9);
            since_clear = 0;
        }
        codes.put(px, 9);
        ++since_clear;
    }
    codes.put(kEnd, 9);
    put_bytes(out, codes.finish());
    out.push_back(0x3B);  // trailer
    return out;
}

bytes bmp_picture(uint32_t width, uint32_t height, const std::vector<rgb>& pixels) {
    if (pixels.size() != std::size_t(width) * height)
        throw std::invalid_argument("bmp_picture: pixel count does not match the size");
    uint32_t stride = (width * 3 + 3) & ~3u;
    uint32_t image = stride * height;
    bytes out = {'B', 'M'};
    put_u32le(out, 14 + 40 + image);  // file size
    put_u32le(out, 0);                // reserved
    put_u32le(out, 14 + 40);          // offset of the pixels
    put_u32le(out, 40);               // BITMAPINFOHEADER
    put_u32le(out, width);
    put_u32le(out, height);  // positive: bottom-up rows
    put_u16le(out, 1);       // planes
    put_u16le(out, 24);      // bits per pixel
    put_u32le(out, 0);       // BI_RGB
    put_u32le(out, image);
    put_u32le(out, 2835);  // 72 dpi
    put_u32le(out, 2835);
    put_u32le(out, 0);
    put_u32le(out, 0);
    for (uint32_t y = height; y-- > 0;) {
        for (uint32_t x = 0; x < width; ++x) {
            const rgb& c = pixels[std::size_t(y) * width + x];
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
        }
        for (uint32_t p = width * 3; p < stride; ++p) out.push_back(0);
    }
    return out;
}

namespace {
rgb band_colour(uint32_t seed, uint32_t band) {
    uint32_t v = seed * 2654435761u + band * 40503u;
    return rgb{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8)};
}
}  // namespace

bytes sample_gif(uint16_t width, uint16_t height, uint32_t seed) {
    std::vector<rgb> palette;
    for (uint32_t i = 0; i < 4; ++i) palette.push_back(band_colour(seed, i));
    std::vector<uint8_t> px(std::size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) px[std::size_t(y) * width + x] = uint8_t((y * 4) / height);
    return gif_picture(width, height, px, palette);
}

bytes sample_bmp(uint32_t width, uint32_t height, uint32_t seed) {
    std::vector<rgb> px(std::size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            px[std::size_t(y) * width + x] = band_colour(seed, (y * 4) / height);
    return bmp_picture(width, height, px);
}

}  // namespace citywriter
