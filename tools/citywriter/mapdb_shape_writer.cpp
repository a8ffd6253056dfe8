/*
 * Encodes a block of optional shapes into one bit stream by walking the objects twice. The first
 * walk gathers the values of the integer streams and the facts the header needs. The header and
 * stream tables are written next, and the second walk writes the values, interleaved object by
 * object. Both walks must yield the same values in the same order, because start() prepares a
 * stream for the values that write_one() then writes. Points travel as differences from a running
 * point that starts at the origin and carries on across parts and objects.
 */
#include "tools/citywriter/mapdb_shape_writer.h"

#include <algorithm>

#include "tools/citywriter/mapdb_integer_writer.h"

namespace citywriter {

namespace {

constexpr uint32_t kThirdNumber = 12323;

// The points a part is stored with: a ring drops its closing point.
std::vector<map_point> stored_points(const shape_part& p) {
    // A ring A, B, C, A is stored as A, B, C. The size test keeps the point of a one-point ring,
    // whose front and back are the same element.
    std::vector<map_point> pts = p.points;
    if (p.kind == 2 && pts.size() >= 2 && pts.front() == pts.back()) pts.pop_back();
    return pts;
}

// Subtracts modulo 2^32, since a signed difference could overflow. From 2000000000 to -2000000000
// the result is 294967296, and adding it back with the same wrap gives the target.
int32_t sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace

bytes encode_shape_block(const std::vector<std::optional<shape>>& shapes,
                         const shape_options& options) {
    static const shape kEmpty;
    std::vector<const shape*> objs;
    for (const auto& s : shapes) objs.push_back(s ? &*s : &kEmpty);

    // The origin defaults to the block's first point, so that delta starts small.
    auto first_point = [&]() -> map_point {
        for (const shape* s : objs)
            for (const shape_part& p : s->parts)
                if (!p.points.empty()) return p.points[0];
        return {0, 0};
    };
    map_point origin = options.origin ? *options.origin : first_point();

    // First pass: every stream's values, in writing order.
    enum { kPartCount, kLayerId, kPartKind, kPointCount, kX, kY, kHeight, kStreams };
    std::vector<int32_t> streams[kStreams];
    uint32_t total_parts = 0, max_parts = 0;
    bool heights = false;
    map_point run = origin;
    for (const shape* s : objs) {
        streams[kPartCount].push_back(static_cast<int32_t>(s->parts.size()));
        streams[kLayerId].push_back(s->layer);
        max_parts = std::max<uint32_t>(max_parts, static_cast<uint32_t>(s->parts.size()));
        for (const shape_part& p : s->parts) {
            ++total_parts;
            streams[kPartKind].push_back(p.kind);
            if (p.kind == 2) {
                streams[kHeight].push_back(p.height);
                if (p.height != 0) heights = true;
            }
            std::vector<map_point> pts = stored_points(p);
            streams[kPointCount].push_back(static_cast<int32_t>(pts.size()));
            for (const map_point& q : pts) {
                streams[kX].push_back(sub(q.x, run.x));
                streams[kY].push_back(sub(q.y, run.y));
                run = q;
            }
        }
    }
    // Clearing the flag before anything is written keeps the heights bit, the height table and the
    // height values in step; version 1 has none of them.
    if (options.version < 2) heights = false;
    bool single = objs.size() == 1 && objs[0]->parts.size() == 1;
    // The kind of a lone part goes into the header and its stream is left out. With any other
    // number of parts the header holds kind 0 and the kind stream is written, even when the kinds
    // are equal.
    bool constant_kind = total_parts == 1;
    int32_t kind = 0;
    if (constant_kind)
        for (const shape* s : objs)
            for (const shape_part& p : s->parts) kind = p.kind;

    bit_writer out;
    out.put_bit(false);
    out.put_bit(single);
    out.put_bit(constant_kind);
    out.put_variable(static_cast<uint32_t>(kind));
    out.put_variable(static_cast<uint32_t>(origin.x));
    out.put_variable(static_cast<uint32_t>(origin.y));
    out.put_variable(kThirdNumber);
    out.put_variable(max_parts);
    if (options.version >= 2) out.put_bit(heights);

    integer_options counted;  // repeat, fixed base 0
    counted.repeat = true;
    counted.fixed_base = true;
    integer_options coordinate;  // direct, fixed base 0
    coordinate.direct = true;
    coordinate.fixed_base = true;
    // The initialisers stand in the order of the enum, so the two coordinate writers must stay at
    // the places of kX and kY.
    integer_stream_writer w[kStreams] = {
        integer_stream_writer(counted), integer_stream_writer(counted),
        integer_stream_writer(counted), integer_stream_writer(counted),
        integer_stream_writer(coordinate), integer_stream_writer(coordinate),
        integer_stream_writer(counted)};
    if (!single) w[kPartCount].start(streams[kPartCount], out);
    w[kLayerId].start(streams[kLayerId], out);
    if (!constant_kind) w[kPartKind].start(streams[kPartKind], out);
    w[kPointCount].start(streams[kPointCount], out);
    w[kX].start(streams[kX], out);
    w[kY].start(streams[kY], out);
    if (heights) w[kHeight].start(streams[kHeight], out);

    // The differences must start from the origin again, or they would not match the ones gathered
    // in the first walk.
    run = origin;
    for (const shape* s : objs) {
        if (!single) w[kPartCount].write_one(static_cast<int32_t>(s->parts.size()), out);
        w[kLayerId].write_one(s->layer, out);
        for (const shape_part& p : s->parts) {
            if (!constant_kind) w[kPartKind].write_one(p.kind, out);
            if (p.kind >= 3) {
                out.put_variable(static_cast<uint32_t>(p.attributes.size()));
                if (!p.attributes.empty())
                    out.put_bytes(p.attributes.data(), uint64_t(p.attributes.size()) * 8);
            }
            if (heights && p.kind == 2) w[kHeight].write_one(p.height, out);
            out.put_bit(p.orientation > 0);
            std::vector<map_point> pts = stored_points(p);
            w[kPointCount].write_one(static_cast<int32_t>(pts.size()), out);
            for (const map_point& q : pts) {
                w[kX].write_one(sub(q.x, run.x), out);
                w[kY].write_one(sub(q.y, run.y), out);
                run = q;
            }
        }
    }
    return out.finish();
}

}  // namespace citywriter
