// JPEG images through libjpeg, decoded to RGB; the size from the header is
// checked before the output is allocated.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "platform/image/picture.h"

namespace imaging {

namespace {

struct error_manager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

void on_error(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<error_manager*>(cinfo->err);
    longjmp(err->jump, 1);
}

void on_message(j_common_ptr) {}

}  // namespace

bool decode_jpeg(const uint8_t* data, size_t size, picture& out, std::string* error) {
    if (!data || size < 3) {
        if (error) *error = "not a JPEG file";
        return false;
    }
    jpeg_decompress_struct cinfo;
    error_manager err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = on_error;
    err.base.output_message = on_message;
    picture result;
    std::vector<uint8_t> line;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (error) *error = "JPEG data invalid";
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    if (!dimensions_ok(cinfo.image_width, cinfo.image_height, error)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&cinfo);
        if (error) *error = "JPEG colour space unsupported";
        return false;
    }
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    result.width = static_cast<int>(cinfo.output_width);
    result.height = static_cast<int>(cinfo.output_height);
    result.bits_per_pixel = 24;
    result.pixels.resize(static_cast<size_t>(result.width) * result.height);
    line.resize(static_cast<size_t>(result.width) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = line.data();
        int y = static_cast<int>(cinfo.output_scanline);
        jpeg_read_scanlines(&cinfo, &row, 1);
        for (int x = 0; x < result.width; ++x) {
            const uint8_t* p = line.data() + x * 3;
            result.pixels[static_cast<size_t>(y) * result.width + x] =
                0xFF000000u | (p[0] << 16) | (p[1] << 8) | p[2];
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    out = std::move(result);
    return true;
}

}  // namespace imaging
