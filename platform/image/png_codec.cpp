// PNG images through libpng: decoding to 8-bit RGBA with the size checked
// from the header before rows are allocated, and encoding.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "platform/image/picture.h"

namespace imaging {

namespace {

struct memory_source {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void read_memory(png_structp png, png_bytep out, png_size_t len) {
    auto* src = static_cast<memory_source*>(png_get_io_ptr(png));
    if (len > src->size - src->pos) png_error(png, "truncated");
    std::memcpy(out, src->data + src->pos, len);
    src->pos += len;
}

void write_memory(png_structp png, png_bytep data, png_size_t len) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + len);
}

void flush_memory(png_structp) {}

void quiet_warning(png_structp, png_const_charp) {}

}  // namespace

bool decode_png(const uint8_t* data, size_t size, picture& out, std::string* error) {
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        if (error) *error = "not a PNG file";
        return false;
    }
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quiet_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    memory_source src{data, size, 0};
    std::vector<uint8_t> rgba;
    std::vector<png_bytep> rows;
    // Objects with destructors are declared before setjmp, so the jump skips none.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (error) *error = "PNG data invalid";
        return false;
    }
    png_set_read_fn(png, &src, read_memory);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (!dimensions_ok(w, h, error)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    int depth = png_get_bit_depth(png, info), color = png_get_color_type(png, info);
    int stored_bpp = depth * png_get_channels(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if (!(color & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "layout");
    rgba.resize(static_cast<size_t>(w) * h * 4);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = rgba.data() + static_cast<size_t>(y) * w * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    out = picture{};
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.bits_per_pixel = stored_bpp;
    out.pixels.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        const uint8_t* p = rgba.data() + i * 4;
        out.pixels[i] = (static_cast<uint32_t>(p[3]) << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
        if (p[3] != 0xFF) out.has_alpha = true;
    }
    return true;
}

std::vector<uint8_t> encode_png(const picture& p) {
    std::vector<uint8_t> out;
    if (p.empty() || p.pixels.size() != static_cast<size_t>(p.width) * p.height) return out;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quiet_warning);
    if (!png) return out;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return out;
    }
    int channels = p.has_alpha ? 4 : 3;
    std::vector<uint8_t> row(static_cast<size_t>(p.width) * channels);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return out;
    }
    png_set_write_fn(png, &out, write_memory, flush_memory);
    png_set_IHDR(png, info, p.width, p.height, 8,
                 p.has_alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            uint32_t v = p.at(x, y);
            uint8_t* q = row.data() + static_cast<size_t>(x) * channels;
            q[0] = static_cast<uint8_t>(v >> 16);
            q[1] = static_cast<uint8_t>(v >> 8);
            q[2] = static_cast<uint8_t>(v);
            if (channels == 4) q[3] = static_cast<uint8_t>(v >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace imaging
