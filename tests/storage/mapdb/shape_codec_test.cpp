// The "Shape" codec: the Part's decoding cases and round trips.
#include <random>

#include "mapdb_fixture.h"
#include "tools/citywriter/mapdb_integer_writer.h"

using namespace mapdb_test;
using citywriter::bit_writer;
using citywriter::map_point;
using citywriter::shape;
using citywriter::shape_part;

namespace {

shape_part part(int32_t kind, std::vector<map_point> pts, int32_t orientation = 1) {
    shape_part p;
    p.kind = kind;
    p.points = std::move(pts);
    p.orientation = orientation;
    return p;
}

// Copies the points out, so that whole parts can be compared as vectors.
std::vector<GeoPoint> points_of(const GeoComplex& c) {
    return std::vector<GeoPoint>(c.Points(), c.Points() + c.Count());
}

// A hand-made block: header bits and seven inner streams, all direct one-code
// tables, with the values written by the callback.
struct hand_shape {
    // Set the fields before calling header, which writes them out, then add the records with value
    // and put_bit in the order the decoder reads them. The version must match the parameter given
    // to decoded_block.
    bool absolute = false, single = true, constant = true, heights = false;
    uint32_t kind = 1;
    int32_t ox = 0, oy = 0;
    int version = 2;
    int free_from = 99;  // streams from this one on get a one-symbol table (values cost 0 bits)
    citywriter::huffman_code code{std::vector<uint64_t>(124, 1)};
    bit_writer out;

    // Writes the flags, the shared settings and then one table per stream. The order is the format
    // itself, so moving a line shifts the bits that follow.
    void header() {
        out.put_bit(absolute), out.put_bit(single), out.put_bit(constant);
        out.put_variable(kind);
        out.put_variable(static_cast<uint32_t>(ox));
        out.put_variable(static_cast<uint32_t>(oy));
        out.put_variable(12323);
        out.put_variable(1);
        if (version >= 2) out.put_bit(heights);
        // Layer, point count, X and Y are there in each block. Clearing single or constant, or
        // setting heights, adds one stream each, for at most seven.
        int streams = 4 + (!single) + (!constant) + heights;
        for (int i = 0; i < streams; ++i) {
            // Direct codes with a fixed base of 0 make each stream's numbers stand for themselves,
            // so a test can write a value without tracking the one before it.
            out.put_bit(false), out.put_bit(true), out.put_bit(false), out.put_bit(true);
            out.put_variable(0);
            if (i >= free_from)
                citywriter::huffman_code({1}).write_table(out);
            else
                code.write_table(out);
        }
    }
    // The coded streams share one table, so the call needs no stream number. It doesn't fit
    // streams from free_from on, whose values take no bits.
    void value(int32_t v) {
        uint32_t extra;
        unsigned bits;
        code.write_code(citywriter::integer_class(v, &extra, &bits), out);
        out.put_bits(extra, bits);
    }
};

}  // namespace

TEST(ShapeCodec, RelativePointsRunOnFromTheOrigin) {
    hand_shape h;
    h.ox = 1000, h.oy = 2000;
    h.header();
    // Record 1: layer 3, orientation 1, 2 points (5, 5), (-2, 0).
    h.value(3), h.out.put_bit(true), h.value(2), h.value(5), h.value(5), h.value(-2), h.value(0);
    // Record 2: layer 3, one point (1, 1).
    h.value(3), h.out.put_bit(true), h.value(1), h.value(1), h.value(1);
    // The sums run from the origin: 1000 + 5 = 1005, then 1005 - 2 = 1003. Record 2 goes on from
    // there with 1003 + 1 = 1004 and doesn't restart at 1000.
    decoded_block d(h.out.finish(), "Shape", 2);
    auto a = d.next_shape();
    ASSERT_EQ(a->PartCount(), 1);
    EXPECT_EQ(a->layer_id, 3);
    EXPECT_EQ(points_of(*a->Part(0)), (std::vector<GeoPoint>{{1005, 2005}, {1003, 2005}}));
    auto b = d.next_shape();
    EXPECT_EQ(points_of(*b->Part(0)), (std::vector<GeoPoint>{{1004, 2006}}));
}

TEST(ShapeCodec, AbsolutePointsAreThePairsThemselves) {
    hand_shape h;
    // The origin is still set to something other than zero, so adding it by mistake would show up
    // in the points.
    h.absolute = true;
    h.ox = 1000, h.oy = 2000;
    h.header();
    h.value(0), h.out.put_bit(true), h.value(2), h.value(5), h.value(5), h.value(-2), h.value(0);
    decoded_block d(h.out.finish(), "Shape", 2);
    EXPECT_EQ(points_of(*d.next_shape()->Part(0)), (std::vector<GeoPoint>{{5, 5}, {-2, 0}}));
}

TEST(ShapeCodec, RingIsClosedAndVersionOneHasNoHeights) {
    for (int version : {1, 2}) {
        hand_shape h;
        h.kind = 2;
        h.version = version;
        h.header();
        // The clear bit after the layer gives orientation -1. The three pairs are steps, leading
        // to (0, 0), (10, 0) and (10, 10), and the ring's closing point makes the count 4.
        h.value(0), h.out.put_bit(false), h.value(3);
        h.value(0), h.value(0), h.value(10), h.value(0), h.value(0), h.value(10);
        decoded_block d(h.out.finish(), "Shape", static_cast<int16_t>(version));
        auto g = d.next_shape();
        const GeoComplex& r = *g->Part(0);
        EXPECT_EQ(r.Count(), 4);
        EXPECT_EQ(points_of(r).back(), (GeoPoint{0, 0}));
        EXPECT_EQ(r.GetHeight(), 0);
        EXPECT_EQ(r.Orientation(), -1);
    }
}

TEST(ShapeCodec, HeightsGoToRingsOnly) {
    shape s;
    shape_part ring = part(2, {{0, 0}, {10, 0}, {10, 10}, {0, 0}});
    ring.height = 25;
    s.parts = {ring, part(1, {{1, 1}, {2, 2}})};
    decoded_block d(citywriter::encode_shape_block({s}), "Shape", 2);
    auto g = d.next_shape();
    ASSERT_EQ(g->PartCount(), 2);
    EXPECT_EQ(g->Part(0)->GetHeight(), 25);
    // A ring's height sits in its data as five bytes starting with 'H', while the line beside it
    // gets none.
    EXPECT_EQ(g->Part(0)->DataSize(), 5);
    EXPECT_EQ(g->Part(0)->Data()[0], 'H');
    EXPECT_EQ(g->Part(1)->DataSize(), 0);
}

TEST(ShapeCodec, AttributePartsAndEmptyRecords) {
    shape s;
    shape_part text = part(3, {{7, 7}});
    shape_part bare = part(3, {{8, 8}});
    // The zero at the end counts towards the size of 3, so attributes are handled as bytes and not
    // as a C string.
    text.attributes = {'a', 'b', 0};
    s.parts = {text, bare};
    // A missing shape and a shape without parts both come back as null.
    decoded_block d(citywriter::encode_shape_block({s, std::nullopt, shape{}}), "Shape", 2);
    auto g = d.next_shape();
    EXPECT_EQ(g->Part(0)->DataSize(), 3);
    EXPECT_EQ(g->Part(1)->DataSize(), 0);
    bool is_null = false;
    d.next_shape(&is_null);
    EXPECT_TRUE(is_null);
    d.next_shape(&is_null);
    EXPECT_TRUE(is_null);
}

TEST(ShapeCodec, RoundTripsSeededShapes) {
    std::mt19937 rng(99);
    std::vector<std::optional<shape>> shapes;
    for (int i = 0; i < 400; ++i) {
        if (rng() % 10 == 0) {
            shapes.push_back(std::nullopt);
            continue;
        }
        shape s;
        s.layer = static_cast<int32_t>(rng() % 5);
        // One to three parts, never none, because a shape without parts would decode as null and
        // fail the check below.
        for (unsigned k = 1 + rng() % 3; k; --k) {
            shape_part p;
            p.kind = static_cast<int32_t>(rng() % 3);
            p.orientation = 1;
            int32_t x = static_cast<int32_t>(rng()), y = static_cast<int32_t>(rng());
            for (unsigned n = 1 + rng() % 8; n; --n) {
                p.points.push_back({x, y});
                x += static_cast<int32_t>(rng() % 200) - 100;
                y += static_cast<int32_t>(rng() % 200) - 100;
            }
            // Unless record 0 was drawn as null, its parts end at the corner of the int32 range,
            // far from the point before, which tests very large steps.
            if (i == 0) p.points.push_back({INT32_MIN, INT32_MAX});
            s.parts.push_back(p);
        }
        shapes.push_back(s);
    }
    decoded_block d(citywriter::encode_shape_block(shapes), "Shape", 2);
    for (const auto& s : shapes) {
        bool is_null;
        auto g = d.next_shape(&is_null);
        ASSERT_EQ(is_null, !s.has_value());
        if (!s) continue;
        EXPECT_EQ(g->layer_id, s->layer);
        // An assertion, because the loop below uses the decoded part count to index the written
        // parts.
        ASSERT_EQ(g->PartCount(), static_cast<int>(s->parts.size()));
        for (int i = 0; i < g->PartCount(); ++i) {
            const shape_part& p = s->parts[i];
            std::vector<GeoPoint> want;
            for (auto q : p.points) want.push_back({q.x, q.y});
            // The decoder builds its part the same way from the same points.
            GeoComplex expect(p.kind, want.data(), static_cast<int32_t>(want.size()), 1, true);
            EXPECT_EQ(g->Part(i)->Kind(), p.kind);
            EXPECT_EQ(points_of(*g->Part(i)), points_of(expect));
        }
    }
}

TEST(ShapeCodec, PointsThatCostNoBitsAreBounded) {
    // One-code tables for every stream: the point count 1000000 costs its
    // class bits once, and every coordinate costs nothing.
    hand_shape h;
    h.absolute = true;
    h.single = false;
    // Clearing single makes five streams. Numbers 0 to 2 keep real codes, and 3 and 4 get the
    // one-symbol table.
    h.free_from = 3;  // part count, layer id, point count coded; X and Y free
    h.header();
    // Each record holds one part on layer 0 with a million points. No coordinates are written,
    // since they take no bits, so a very short block claims eight million points.
    for (int i = 0; i < 8; ++i) h.value(1), h.value(0), h.out.put_bit(true), h.value(1000000);
    decoded_block d(h.out.finish(), "Shape", 2);
    // The limit may strike in any of the eight calls. The test doesn't fix which one.
    EXPECT_EQ(error_of([&] {
                  for (int i = 0; i < 8; ++i) d.next_shape();
              }),
              "Shape block holds too many points");
}
