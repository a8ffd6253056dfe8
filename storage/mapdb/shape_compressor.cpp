/*
 * Rebuilds map objects from one bit stream in which seven integer streams and some raw bits are
 * interleaved. read_tables prepares the inner codecs and resets the per-block totals, then decode
 * is called once per record, in stored order. The inner codecs share one reader and keep running
 * values, as does the current point, so a record cannot be skipped or decoded alone. Points are
 * counted and memory is charged along the way, and passing either bound ends the block with an
 * exception.
 */
#include "storage/mapdb/shape_compressor.h"

#include <memory>
#include <vector>

#include "geometry/geo_object.h"
#include "storage/mapdb/mapdb_limits.h"
#include "storage/mapdb/vl_exception.h"

void VLShapeCompressor::charge(uint64_t bytes) {
    memory_used_ += bytes;
    if (memory_used_ > memory_limit_) vl_over_budget();
}

void VLShapeCompressor::read_header_bits(vlcmp::bit_reader& in) {
    absolute = in.read_bit();
    single_part = in.read_bit();
    constant_kind_flag = in.read_bit();
    constant_kind = in.read_variable(5);
    origin_x = static_cast<int32_t>(in.read_variable(5));
    origin_y = static_cast<int32_t>(in.read_variable(5));
    third = in.read_variable(5);
    fourth = in.read_variable(5);
    heights = version_ >= 2 ? in.read_bit() != 0 : false;
}

void VLShapeCompressor::read_tables(vlcmp::bit_reader& in) {
    // Fresh codecs drop the header fields, classes and running values of an earlier block,
    // including those of streams this block leaves out.
    for (auto& c : inner_) c = VLIntegerCompressor();
    read_header_bits(in);
    if (!single_part) inner_[kPartCount].read_tables(in);
    inner_[kLayerId].read_tables(in);
    if (!constant_kind_flag) inner_[kPartKind].read_tables(in);
    inner_[kPointCount].read_tables(in);
    inner_[kX].read_tables(in);
    inner_[kY].read_tables(in);
    if (heights) inner_[kHeight].read_tables(in);
    run_x_ = origin_x, run_y_ = origin_y;
    points_in_block_ = 0;
    memory_used_ = 0;
    in_ = &in;
}

bool VLShapeCompressor::decode(void* output, uint32_t, uint32_t* length, bool* is_null) {
    GeoObject& obj = *static_cast<GeoObject*>(output);
    obj.Clear();
    charge(vlcmp::kShapeObjectCost);
    // A part count of zero or less skips the loop, which leaves the object without parts.
    int32_t parts = single_part ? 1 : inner_[kPartCount].next_value();
    obj.layer_id = inner_[kLayerId].next_value();
    for (int32_t p = 0; p < parts; ++p) {
        int32_t kind = constant_kind_flag ? static_cast<int32_t>(constant_kind)
                                          : inner_[kPartKind].next_value();
        std::vector<uint8_t> attributes;
        if (kind >= 3) {
            uint32_t l = in_->read_variable(5);
            // Grown byte by byte: each byte costs 8 bits of the block.
            for (uint32_t i = 0; i < l; ++i) attributes.push_back(uint8_t(in_->read_bits(8)));
        }
        // The height stream is read for kind 2 alone; reading it for another kind would take bits
        // that belong to the fields after it.
        int32_t height = heights && kind == 2 ? inner_[kHeight].next_value() : 0;
        int32_t orientation = in_->read_bit() ? 1 : -1;
        int32_t n = inner_[kPointCount].next_value();
        if (n < 0) n = 0;
        // Points may cost no bits at all, parts one bit each: the block's
        // total of both is bounded, and what a kept part takes is charged
        // before it is allocated.
        points_in_block_ += uint64_t(n) + 1;
        if (points_in_block_ > vlcmp::kMaxBlockPoints)
            throw vlcmp::VlException("Shape block holds too many points");
        // The closing point is charged too: n = 4 costs the part's fixed amount, five points and
        // the attribute bytes.
        uint64_t part_cost =
            vlcmp::kShapePartCost + (uint64_t(n) + 1) * sizeof(GeoPoint) + attributes.size();
        if (n > 0) charge(part_cost);
        // Room for the closing point of a ring; owned here until the part takes it.
        std::unique_ptr<GeoPoint[]> pts(new GeoPoint[std::size_t(n) + 1]);
        for (int32_t j = 0; j < n; ++j) {
            // The two declarators are evaluated from left to right, so x leaves the stream before
            // y. As arguments of one call they would have no fixed order.
            int32_t a = inner_[kX].next_value(), b = inner_[kY].next_value();
            if (absolute) {
                pts[j] = {a, b};
            } else {
                run_x_ =
                    static_cast<int32_t>(static_cast<uint32_t>(run_x_) + static_cast<uint32_t>(a));
                run_y_ =
                    static_cast<int32_t>(static_cast<uint32_t>(run_y_) + static_cast<uint32_t>(b));
                pts[j] = {run_x_, run_y_};
            }
        }
        auto part = std::make_unique<GeoComplex>();
        part->AdoptPointsWithRoom(kind, pts.release(), n, orientation);
        if (!attributes.empty()) {
            uint8_t* blob = new uint8_t[attributes.size()];
            std::copy(attributes.begin(), attributes.end(), blob);
            part->SetData(blob, static_cast<int32_t>(attributes.size()), false);
        } else if (height != 0) {
            // The height is stored after the letter H, lowest byte first: 300 becomes H, 2C, 01,
            // 00, 00 in hexadecimal. Attributes need kind 3 or more and a height needs kind 2, so
            // the two never compete for the part's data.
            uint8_t h[5] = {'H', uint8_t(height), uint8_t(height >> 8), uint8_t(height >> 16),
                            uint8_t(uint32_t(height) >> 24)};
            part->SetData(h, 5, true);
        }
        // A negative result means the object did not take the part, which then stays with the
        // unique_ptr and is deleted here.
        if (obj.AddPart(part.get(), false) >= 0) part.release();
    }
    if (length) *length = static_cast<uint32_t>(obj.SerializedSizeWithLayer());
    if (is_null) *is_null = obj.IsEmpty();
    return true;
}
