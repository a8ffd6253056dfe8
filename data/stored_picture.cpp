#include "data/stored_picture.h"

#include <gif_lib.h>

#include <cstring>

namespace NorvData {
namespace {

// Larger pictures are refused, so a damaged size field cannot make us
// allocate without bound (banners and logos are a few hundred pixels wide).
constexpr uint64_t kMaxPixels = 16u << 20;

struct gif_source {
    const std::vector<uint8_t>* bytes;
    std::size_t pos = 0;
};

int read_gif_bytes(GifFileType* gif, GifByteType* dst, int count) {
    auto* src = static_cast<gif_source*>(gif->UserData);
    std::size_t left = src->bytes->size() - src->pos;
    std::size_t n = count < 0 ? 0 : std::min<std::size_t>(left, std::size_t(count));
    std::memcpy(dst, src->bytes->data() + src->pos, n);
    src->pos += n;
    return int(n);
}

struct gif_closer {
    void operator()(GifFileType* g) const {
        int err = 0;
        DGifCloseFile(g, &err);
    }
};

uint32_t u16_at(const std::vector<uint8_t>& b, std::size_t p) {
    return b[p] | (b[p + 1] << 8);
}
uint32_t u32_at(const std::vector<uint8_t>& b, std::size_t p) {
    return b[p] | (b[p + 1] << 8) | (b[p + 2] << 16) | (uint32_t(b[p + 3]) << 24);
}

}  // namespace

bool decode_gif(const std::vector<uint8_t>& bytes, stored_picture& out) {
    if (bytes.size() < 6 || std::memcmp(bytes.data(), "GIF", 3) != 0) return false;
    gif_source src{&bytes};
    int err = 0;
    std::unique_ptr<GifFileType, gif_closer> gif(DGifOpen(&src, read_gif_bytes, &err));
    if (!gif) return false;
    int transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return false;
        if (type == TERMINATE_RECORD_TYPE) return false;  // no image at all
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) return false;
            while (ext != nullptr) {
                // Graphic control: flags, delay (2 bytes), transparent index.
                if (code == GRAPHICS_EXT_FUNC_CODE && ext[0] >= 4 && (ext[1] & 1))
                    transparent = ext[4];
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return false;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return false;
        const GifImageDesc& d = gif->Image;
        uint32_t w = uint32_t(d.Width), h = uint32_t(d.Height);
        if (w == 0 || h == 0 || uint64_t(w) * h > kMaxPixels) return false;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (map == nullptr) return false;
        std::vector<GifPixelType> line(w);
        std::vector<uint32_t> pixels(std::size_t(w) * h);
        auto put_row = [&](uint32_t y) {
            for (uint32_t x = 0; x < w; ++x) {
                int i = line[x];
                if (i == transparent || i >= map->ColorCount) {
                    pixels[std::size_t(y) * w + x] = 0;
                    continue;
                }
                const GifColorType& c = map->Colors[i];
                pixels[std::size_t(y) * w + x] =
                    0xFF000000u | (c.Red << 16) | (c.Green << 8) | c.Blue;
            }
        };
        if (d.Interlace) {
            static const uint32_t start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (uint32_t y = start[pass]; y < h; y += step[pass]) {
                    if (DGifGetLine(gif.get(), line.data(), int(w)) == GIF_ERROR) return false;
                    put_row(y);
                }
        } else {
            for (uint32_t y = 0; y < h; ++y) {
                if (DGifGetLine(gif.get(), line.data(), int(w)) == GIF_ERROR) return false;
                put_row(y);
            }
        }
        out.width = w;
        out.height = h;
        out.pixels = std::move(pixels);
        return true;
    }
}

// BMP: a 14-byte file header ("BM", file size, 2 reserved words, offset of
// the pixels), then a BITMAPINFOHEADER (40 bytes or longer) or a 12-byte
// BITMAPCOREHEADER, the palette, and the rows bottom-up (top-down for a
// negative height), each padded to 4 bytes.  Uncompressed 1, 4, 8, 24 and
// 32 bits per pixel are read; every offset is checked against the bytes.
bool decode_bmp(const std::vector<uint8_t>& b, stored_picture& out) {
    if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') return false;
    uint32_t bits_offset = u32_at(b, 10);
    uint32_t header = u32_at(b, 14);
    int64_t w = 0, h = 0;
    uint32_t bpp = 0, compression = 0, colors = 0, palette_entry = 4;
    if (header == 12) {
        w = u16_at(b, 18);
        h = int16_t(u16_at(b, 20));
        bpp = u16_at(b, 24);
        palette_entry = 3;
    } else if (header >= 40 && b.size() >= 14 + std::size_t(40)) {
        w = int32_t(u32_at(b, 18));
        h = int32_t(u32_at(b, 22));
        bpp = u16_at(b, 28);
        compression = u32_at(b, 30);
        colors = u32_at(b, 46);
    } else {
        return false;
    }
    if (compression != 0) return false;  // BI_RGB only
    bool top_down = h < 0;
    if (top_down) h = -h;
    if (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) > kMaxPixels) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
    std::vector<uint32_t> palette;
    if (bpp <= 8) {
        uint32_t n = colors == 0 || colors > (1u << bpp) ? (1u << bpp) : colors;
        std::size_t at = 14 + std::size_t(header);
        if (at + std::size_t(n) * palette_entry > b.size()) return false;
        for (uint32_t i = 0; i < n; ++i, at += palette_entry)
            palette.push_back(0xFF000000u | (b[at + 2] << 16) | (b[at + 1] << 8) | b[at]);
    }
    uint64_t stride = ((uint64_t(w) * bpp + 31) / 32) * 4;
    if (bits_offset > b.size() || stride * uint64_t(h) > b.size() - bits_offset) return false;
    uint32_t width = uint32_t(w), height = uint32_t(h);
    std::vector<uint32_t> pixels(std::size_t(width) * height);
    for (uint32_t row = 0; row < height; ++row) {
        const uint8_t* src = b.data() + bits_offset + stride * row;
        uint32_t y = top_down ? row : height - 1 - row;
        uint32_t* dst = pixels.data() + std::size_t(y) * width;
        for (uint32_t x = 0; x < width; ++x) {
            if (bpp == 24 || bpp == 32) {
                const uint8_t* p = src + x * (bpp / 8);
                dst[x] = 0xFF000000u | (p[2] << 16) | (p[1] << 8) | p[0];
                continue;
            }
            uint32_t bit = x * bpp;
            uint32_t index = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
            dst[x] = index < palette.size() ? palette[index] : 0xFF000000u;
        }
    }
    out.width = width;
    out.height = height;
    out.pixels = std::move(pixels);
    return true;
}

std::shared_ptr<stored_picture> image_from_blob(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return nullptr;
    auto picture = std::make_shared<stored_picture>();
    if (decode_gif(bytes, *picture) || decode_bmp(bytes, *picture)) return picture;
    return nullptr;
}

}  // namespace NorvData
