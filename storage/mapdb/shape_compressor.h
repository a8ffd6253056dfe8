// Shape codec "Shape": the GeoObject of each record, split into seven integer
// streams (part count, layer id, part kind, point count, X, Y, height), each
// coded by an inner "Integer" codec, plus raw bits.
//
// Header bits: absolute, single part, constant kind (1 bit each); constant
// kind, origin x, origin y, a third and a fourth number (var5 each); from
// format version 2 on, a heights bit.  Then the inner codecs' tables in the
// order part count (not single part), layer id, part kind (not constant
// kind), point count, X, Y, height (heights only).
//
// Per record: [part count], layer id, then per part: [kind]; when kind >= 3 an
// attribute length L (var5) and L bytes; [height of a ring]; orientation bit
// (1 = +1, 0 = -1); point count n; n times x, y.  Coordinates are differences
// from the previous point (starting at the origin, running on across parts
// and records) unless absolute.  A ring is stored without its closing point.
#pragma once

#include <array>

#include "storage/mapdb/integer_compressor.h"

class GeoObject;

class VLShapeCompressor : public VLCompressor {
public:
    explicit VLShapeCompressor(int version) : version_(version) {}
    const char* name() const override { return "Shape"; }
    int format_version() const override { return 2; }
    void read_header_bits(vlcmp::bit_reader& in) override;
    void read_tables(vlcmp::bit_reader& in) override;
    // output is an empty GeoObject; it is null when no part was decoded.
    bool decode(void* output, uint32_t capacity, uint32_t* length, bool* is_null) override;

    // The memory the objects of this block may take; decoding beyond it
    // throws "Decoded blocks exceed the table's memory budget".
    void set_memory_limit(uint64_t bytes) { memory_limit_ = bytes; }
    // What the objects decoded so far in this block take (see mapdb_limits.h).
    uint64_t memory_used() const { return memory_used_; }

    bool absolute = false;
    bool single_part = false;
    bool constant_kind_flag = false;
    bool heights = false;
    uint32_t constant_kind = 0;
    int32_t origin_x = 0, origin_y = 0;
    uint32_t third = 0, fourth = 0;

private:
    void charge(uint64_t bytes);

    enum { kPartCount, kLayerId, kPartKind, kPointCount, kX, kY, kHeight, kStreams };
    int version_;
    std::array<VLIntegerCompressor, kStreams> inner_;
    int32_t run_x_ = 0, run_y_ = 0;
    uint64_t points_in_block_ = 0;
    uint64_t memory_limit_ = UINT64_MAX;
    uint64_t memory_used_ = 0;
    vlcmp::bit_reader* in_ = nullptr;
};
