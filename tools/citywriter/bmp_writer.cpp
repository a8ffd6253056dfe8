/*
 * Builds a whole BMP image in memory: the file and info headers, then the palette for depths up to
 * 8 bits, then the pixel rows. The row size, pixel offset and image size are worked out first,
 * because the headers that carry them come ahead of the data they describe.
 */
#include "tools/citywriter/bmp_writer.h"

namespace citywriter {

bytes bmp_file(int width, int height, int bpp, const std::vector<uint32_t>& pixels,
               const std::vector<uint32_t>& palette) {
    // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) /
    // 32 = 4 words, so 16 bytes.
    size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    uint32_t table = bpp <= 8 ? static_cast<uint32_t>(palette.size()) * 4 : 0;
    uint32_t off_bits = 14 + 40 + table;
    uint32_t image = static_cast<uint32_t>(stride * height);
    bytes out;
    out.push_back('B');
    out.push_back('M');
    put_u32le(out, off_bits + image);
    put_u32le(out, 0);
    put_u32le(out, off_bits);
    put_u32le(out, 40);
    put_u32le(out, static_cast<uint32_t>(width));
    put_u32le(out, static_cast<uint32_t>(height));
    put_u16le(out, 1);
    put_u16le(out, static_cast<uint16_t>(bpp));
    put_u32le(out, 0);  // BI_RGB
    put_u32le(out, image);
    put_u32le(out, 2835);  // 72 dpi in pixels per metre
    put_u32le(out, 2835);
    put_u32le(out, bpp <= 8 ? static_cast<uint32_t>(palette.size()) : 0);
    put_u32le(out, 0);
    if (bpp <= 8)
        for (uint32_t c : palette) put_u32le(out, c & 0xFFFFFF);
    for (int y = height - 1; y >= 0; --y) {
        bytes row(stride, 0);
        for (int x = 0; x < width; ++x) {
            uint32_t v = pixels[static_cast<size_t>(y) * width + x];
            switch (bpp) {
                case 1:
                    // The leftmost pixel takes the highest bit: x = 0 shifts by 7, x = 7 by 0, and
                    // x = 8 starts the next byte.
                    row[x / 8] |= static_cast<uint8_t>((v & 1) << (7 - x % 8));
                    break;
                case 4:
                    row[x / 2] |= static_cast<uint8_t>((v & 15) << (x % 2 ? 0 : 4));
                    break;
                case 8:
                    row[x] = static_cast<uint8_t>(v);
                    break;
                case 24:
                case 32:
                    // Lowest byte first stores blue, green, red; at 32 bits the fourth byte is
                    // zero.
                    for (int k = 0; k < bpp / 8; ++k)
                        row[static_cast<size_t>(x) * (bpp / 8) + k] =
                            static_cast<uint8_t>(k < 3 ? v >> (8 * k) : 0);
                    break;
            }
        }
        put_bytes(out, row);
    }
    return out;
}

}  // namespace citywriter
