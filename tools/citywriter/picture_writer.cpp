/*
 * Encodes a palette picture in memory as GIF or BMP. The GIF path drives giflib line by line, with
 * a callback that collects the output in a vector; the BMP paths only rearrange the pixels and
 * leave the file layout to bmp_file.
 */
#include "tools/citywriter/picture_writer.h"

#include <gif_lib.h>

#include <cstring>
#include <stdexcept>

#include "tools/citywriter/bmp_writer.h"

namespace citywriter {
namespace {

// giflib takes a returned count other than the requested one as a failed write. UserData is the
// vector given to EGifOpen.
int write_gif_bytes(GifFileType* gif, const GifByteType* src, int count) {
    auto* out = static_cast<bytes*>(gif->UserData);
    out->insert(out->end(), src, src + count);
    return count;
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
    // Row order of the four interlace passes: a height of 10 gives rows 0 8, then 4, then 2 6,
    // then 1 3 5 7 9.
    static const uint32_t start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    std::vector<GifPixelType> line(p.width);
    auto put = [&](uint32_t y) {
        std::memcpy(line.data(), p.indices.data() + std::size_t(y) * p.width, p.width);
        // Once a call has failed, the short circuit keeps further lines from reaching the encoder.
        ok = ok && EGifPutLine(gif, line.data(), int(p.width)) != GIF_ERROR;
    };
    if (interlaced) {
        for (int pass = 0; pass < 4; ++pass)
            for (uint32_t y = start[pass]; y < p.height; y += step[pass]) put(y);
    } else {
        for (uint32_t y = 0; y < p.height; ++y) put(y);
    }
    GifFreeMapObject(map);
    // Closing comes before the check of ok, so the encoder is released on failure too; it also
    // writes the end of the file into out.
    EGifCloseFile(gif, &err);
    if (!ok) throw std::runtime_error("gif encoder");
    return out;
}

bytes bmp24_bytes(const palette_picture& p) {
    std::vector<uint32_t> rgb;
    // Each index must be below the palette size, as the lookup is unchecked.
    for (uint8_t i : p.indices) rgb.push_back(p.palette[i]);
    return bmp_file(int(p.width), int(p.height), 24, rgb);
}

bytes bmp8_bytes(const palette_picture& p) {
    // bmp_file takes one 32-bit value per pixel at either depth, so the indices are widened.
    std::vector<uint32_t> indices(p.indices.begin(), p.indices.end());
    return bmp_file(int(p.width), int(p.height), 8, indices, p.palette);
}

}  // namespace citywriter
