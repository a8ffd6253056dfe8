// Writer of metafile pictures (the point symbols, line decorations and fill
// patterns inside style records).  The reader is map/style/metafile.cpp; nothing
// here calls it.
//
// Picture: 22-byte header (uint16 record count, uint16 step, header pen
// 10 bytes, header brush 8 bytes), then records of uint32 size (head
// included), uint16 function number and a body.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/citywriter/packed_writer.h"

namespace citywriter {

// The 16-bit LOGPEN and LOGBRUSH layouts of the style formats.
struct pen16 {
    uint16_t style = 0;
    int16_t width_x = 1;
    int16_t width_y = 0;
    uint32_t color = 0;
};
struct brush16 {
    uint16_t style = 0;
    uint32_t color = 0;
    int16_t hatch = 0;
};
struct meta_point {
    int16_t x = 0;
    int16_t y = 0;
};

void put_pen16(bytes& out, const pen16& p);
void put_brush16(bytes& out, const brush16& b);

class metafile_builder {
public:
    uint16_t step = 100;
    pen16 header_pen{5, 0, 0, 0};   // null pen
    brush16 header_brush{1, 0, 0};  // hollow brush

    metafile_builder& select(std::optional<pen16> pen, std::optional<brush16> brush);
    metafile_builder& polygon(const std::vector<meta_point>& points);
    metafile_builder& polyline(const std::vector<meta_point>& points);
    metafile_builder& rectangle(const std::vector<meta_point>& corners);
    metafile_builder& ellipse(int16_t left, int16_t top, int16_t right, int16_t bottom);
    metafile_builder& arc(int16_t l, int16_t t, int16_t r, int16_t b, meta_point start,
                          meta_point end);
    metafile_builder& pie(int16_t l, int16_t t, int16_t r, int16_t b, meta_point start,
                          meta_point end);
    metafile_builder& chord(int16_t l, int16_t t, int16_t r, int16_t b, meta_point start,
                            meta_point end);
    // Four corner points (0 and 2 span the destination) and a BMP file.
    metafile_builder& stretch_blt(const std::vector<meta_point>& corners, const bytes& bmp);
    // Any record as given, for damaged fixtures: the size field is 6 + body.
    metafile_builder& raw(uint16_t function, const bytes& body);

    bytes build() const;
    size_t record_count() const { return records_.size(); }

private:
    metafile_builder& points_record(uint16_t function, const std::vector<meta_point>& points);
    metafile_builder& arc_record(uint16_t function, int16_t l, int16_t t, int16_t r, int16_t b,
                                 meta_point start, meta_point end);
    std::vector<bytes> records_;
};

}  // namespace citywriter
