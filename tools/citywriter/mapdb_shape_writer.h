// Writer of the "Shape" codec blocks (reader: storage/mapdb/shape_compressor.cpp).
//
// Header bits: absolute (0), single part, constant kind (1 bit each); the
// constant kind, origin x, origin y, 12323 and the largest part count (var5
// each); the heights bit (format version 2).  Then the tables of the inner
// integer streams: part count (not single part), layer id, part kind (not
// constant kind), point count, X, Y (direct), height (heights only); then per
// object the part count, layer id and per part kind, attributes (kind >= 3),
// height (rings, with heights), orientation bit, point count and the point
// differences from the previous point.  Rings are written without their
// closing point.
#pragma once

#include <optional>
#include <vector>

#include "tools/citywriter/packed_writer.h"

namespace citywriter {

struct map_point {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const map_point& o) const { return x == o.x && y == o.y; }
};

struct shape_part {
    int32_t kind = 1;         // 0 point set, 1 polyline, 2 ring, 3 and above with attributes
    int32_t orientation = 1;  // > 0 writes the bit 1
    std::vector<map_point> points;
    bytes attributes;    // kind >= 3
    int32_t height = 0;  // rings (kind 2)
};

struct shape {
    int32_t layer = 0;
    std::vector<shape_part> parts;
};

struct shape_options {
    int version = 2;  // 1: no heights bit
    std::optional<map_point> origin;  // default: the first point of the block
};

// A missing shape is written as an object without parts.
bytes encode_shape_block(const std::vector<std::optional<shape>>& shapes,
                         const shape_options& options = {});

}  // namespace citywriter
