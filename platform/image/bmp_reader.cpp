// BMP files: our own bounded reader.
//
// Layout: a 14-byte file header ("BM", uint32 file size, 2 x uint16 reserved,
// uint32 offset of the bits), then an info header: the 12-byte core header
// (uint16 width and height, planes, bit count) or the 40-byte (or longer V4
// and V5) header (int32 width and height, negative height for top-down rows,
// planes, bit count, compression, image size, resolution, colours used and
// important).  A colour table of RGBQUAD (RGBTRIPLE for core headers)
// follows for 1, 4 and 8 bits per pixel; BI_BITFIELDS adds three masks after
// a 40-byte header.  Rows are padded to 4 bytes.  Every size is checked
// against the bytes present before it is used.
#include <cstring>

#include "platform/image/picture.h"

namespace imaging {

namespace {

uint32_t u16(const uint8_t* p) {
    return p[0] | (p[1] << 8);
}
uint32_t u32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool fail(std::string* error, const char* text) {
    if (error) *error = text;
    return false;
}

// The bit position and width of a channel mask.
void mask_shift(uint32_t mask, int& shift, int& bits) {
    shift = 0;
    bits = 0;
    if (!mask) return;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
}

uint32_t channel(uint32_t v, uint32_t mask, int shift, int bits) {
    if (!mask || bits == 0) return 0;
    uint32_t c = (v & mask) >> shift;
    if (bits >= 8) return c >> (bits - 8);
    // Widen to 8 bits by repeating the high bits.
    uint32_t max = (1u << bits) - 1;
    return (c * 255 + max / 2) / max;
}

}  // namespace

bool decode_bmp(const uint8_t* d, size_t n, picture& out, std::string* error) {
    if (!d || n < 14 + 12) return fail(error, "BMP header truncated");
    if (d[0] != 'B' || d[1] != 'M') return fail(error, "not a BMP file");
    uint32_t off_bits = u32(d + 10);
    uint32_t hsize = u32(d + 14);
    if (hsize != 12 && hsize < 40) return fail(error, "BMP info header size invalid");
    if (hsize > n - 14) return fail(error, "BMP info header truncated");
    const uint8_t* h = d + 14;
    int64_t width, height;
    uint32_t bpp, compression = 0, colors_used = 0;
    bool core = hsize == 12;
    if (core) {
        width = u16(h + 4);
        height = static_cast<int16_t>(u16(h + 6));
        bpp = u16(h + 10);
    } else {
        width = static_cast<int32_t>(u32(h + 4));
        height = static_cast<int32_t>(u32(h + 8));
        bpp = u16(h + 14);
        compression = u32(h + 16);
        colors_used = u32(h + 32);
    }
    bool top_down = height < 0;
    if (top_down) height = -height;
    if (!dimensions_ok(width, height, error)) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return fail(error, "BMP bit count unsupported");
    constexpr uint32_t kRgb = 0, kBitfields = 3;
    if (compression != kRgb && !(compression == kBitfields && (bpp == 16 || bpp == 32)))
        return fail(error, "BMP compression unsupported");

    size_t pos = 14 + hsize;
    uint32_t rmask = 0x00FF0000, gmask = 0x0000FF00, bmask = 0x000000FF, amask = 0;
    if (bpp == 16) {
        rmask = 0x7C00;
        gmask = 0x03E0;
        bmask = 0x001F;
    }
    if (compression == kBitfields) {
        const uint8_t* m = nullptr;
        if (hsize >= 52) {
            m = h + 40;  // V2 and later headers hold the masks inside
        } else {
            if (n - pos < 12) return fail(error, "BMP masks truncated");
            m = d + pos;
            pos += 12;
        }
        rmask = u32(m);
        gmask = u32(m + 4);
        bmask = u32(m + 8);
        if (hsize >= 56) amask = u32(h + 52);
    }
    out = picture{};
    if (bpp <= 8) {
        uint32_t entries = colors_used ? colors_used : (1u << bpp);
        if (entries > 256) return fail(error, "BMP colour table too large");
        size_t entry_size = core ? 3 : 4;
        if (n - pos < entries * entry_size) return fail(error, "BMP colour table truncated");
        for (uint32_t i = 0; i < entries; ++i) {
            const uint8_t* q = d + pos + i * entry_size;
            out.palette.push_back(0xFF000000u | (q[2] << 16) | (q[1] << 8) | q[0]);
        }
        pos += entries * entry_size;
    }
    size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    if (off_bits < 14 + hsize || off_bits > n || stride * height > n - off_bits)
        return fail(error, "BMP bits truncated");
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.bits_per_pixel = static_cast<int>(bpp);
    out.pixels.resize(static_cast<size_t>(width) * height);
    if (bpp <= 8) out.indices.resize(out.pixels.size());
    int rs, rb, gs, gb, bs, bb, as, ab;
    mask_shift(rmask, rs, rb);
    mask_shift(gmask, gs, gb);
    mask_shift(bmask, bs, bb);
    mask_shift(amask, as, ab);
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = d + off_bits + stride * (top_down ? y : height - 1 - y);
        uint32_t* px = out.pixels.data() + y * width;
        for (int64_t x = 0; x < width; ++x) {
            if (bpp <= 8) {
                unsigned index = bpp == 8   ? row[x]
                                 : bpp == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                            : (row[x / 8] >> (7 - x % 8)) & 1;
                out.indices[y * width + x] = static_cast<uint8_t>(index);
                px[x] = index < out.palette.size() ? out.palette[index] : 0xFF000000u;
            } else if (bpp == 24) {
                const uint8_t* p = row + x * 3;
                px[x] = 0xFF000000u | (p[2] << 16) | (p[1] << 8) | p[0];
            } else {
                uint32_t v = bpp == 16 ? u16(row + x * 2) : u32(row + x * 4);
                uint32_t a = amask ? channel(v, amask, as, ab) : 255;
                px[x] = (a << 24) | (channel(v, rmask, rs, rb) << 16) |
                        (channel(v, gmask, gs, gb) << 8) | channel(v, bmask, bs, bb);
                if (a != 255) out.has_alpha = true;
            }
        }
    }
    return true;
}

}  // namespace imaging
