#include "tools/citywriter/picture_writer.h"

#include <gif_lib.h>

#include <cstring>
#include <stdexcept>

namespace citywriter {
namespace {

int write_gif_bytes(GifFileType* gif, const GifByteType* src, int count) {
    auto* out = static_cast<bytes*>(gif->UserData);
    out->insert(out->end(), src, src + count);
    return count;
}

// File header (14 bytes) and BITMAPINFOHEADER (40 bytes).
void put_bmp_headers(bytes& out, const palette_picture& p, uint32_t bpp, uint32_t palette_size,
                     uint32_t image_size, bool top_down) {
    uint32_t offset = 14 + 40 + palette_size * 4;
    out.push_back('B');
    out.push_back('M');
    put_u32le(out, offset + image_size);
    put_u32le(out, 0);
    put_u32le(out, offset);
    put_u32le(out, 40);
    put_u32le(out, p.width);
    put_u32le(out, top_down ? uint32_t(-int32_t(p.height)) : p.height);
    put_u16le(out, 1);
    put_u16le(out, uint16_t(bpp));
    put_u32le(out, 0);  // BI_RGB
    put_u32le(out, image_size);
    put_u32le(out, 2835);  // 72 dpi
    put_u32le(out, 2835);
    put_u32le(out, palette_size);
    put_u32le(out, 0);
}

}  // namespace

bytes gif_bytes(const palette_picture& p, bool interlaced) {
    bytes out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, write_gif_bytes, &err);
    if (!gif) throw std::runtime_error("gif encoder");
    std::vector<GifColorType> colors;
    for (uint32_t c : p.palette)
        colors.push_back({GifByteType(c >> 16), GifByteType(c >> 8), GifByteType(c)});
    ColorMapObject* map = GifMakeMapObject(int(colors.size()), colors.data());
    bool ok =
        EGifPutScreenDesc(gif, int(p.width), int(p.height), 8, 0, map) != GIF_ERROR &&
        EGifPutImageDesc(gif, 0, 0, int(p.width), int(p.height), interlaced, nullptr) != GIF_ERROR;
    static const uint32_t start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    std::vector<GifPixelType> line(p.width);
    auto put = [&](uint32_t y) {
        std::memcpy(line.data(), p.indices.data() + std::size_t(y) * p.width, p.width);
        ok = ok && EGifPutLine(gif, line.data(), int(p.width)) != GIF_ERROR;
    };
    if (interlaced) {
        for (int pass = 0; pass < 4; ++pass)
            for (uint32_t y = start[pass]; y < p.height; y += step[pass]) put(y);
    } else {
        for (uint32_t y = 0; y < p.height; ++y) put(y);
    }
    GifFreeMapObject(map);
    EGifCloseFile(gif, &err);
    if (!ok) throw std::runtime_error("gif encoder");
    return out;
}

bytes bmp24_bytes(const palette_picture& p, bool top_down) {
    uint32_t stride = (p.width * 3 + 3) / 4 * 4;
    bytes out;
    put_bmp_headers(out, p, 24, 0, stride * p.height, top_down);
    for (uint32_t row = 0; row < p.height; ++row) {
        uint32_t y = top_down ? row : p.height - 1 - row;
        for (uint32_t x = 0; x < p.width; ++x) {
            uint32_t c = p.palette[p.indices[std::size_t(y) * p.width + x]];
            out.push_back(uint8_t(c));
            out.push_back(uint8_t(c >> 8));
            out.push_back(uint8_t(c >> 16));
        }
        out.resize(out.size() + stride - p.width * 3, 0);
    }
    return out;
}

bytes bmp8_bytes(const palette_picture& p) {
    uint32_t stride = (p.width + 3) / 4 * 4;
    bytes out;
    put_bmp_headers(out, p, 8, uint32_t(p.palette.size()), stride * p.height, false);
    for (uint32_t c : p.palette) put_u32le(out, c & 0xFFFFFF);
    for (uint32_t row = 0; row < p.height; ++row) {
        uint32_t y = p.height - 1 - row;
        out.insert(out.end(), p.indices.begin() + std::size_t(y) * p.width,
                   p.indices.begin() + std::size_t(y + 1) * p.width);
        out.resize(out.size() + stride - p.width, 0);
    }
    return out;
}

}  // namespace citywriter
