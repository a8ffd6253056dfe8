// Geometry values: rectangles, parts, objects, measures, transforms,
// serialised forms and representative points.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/geo_object.h"

namespace {

// The caller owns the returned part: the tests either wrap it in a unique_ptr or hand it to an
// object through AddPart with false.
GeoComplex* make(int32_t kind, std::vector<GeoPoint> pts, int32_t orientation = 0) {
    return new GeoComplex(kind, pts.data(), static_cast<int32_t>(pts.size()), orientation, true);
}

std::vector<GeoPoint> points_of(const GeoComplex& c) {
    return std::vector<GeoPoint>(c.Points(), c.Points() + c.Count());
}

}  // namespace

TEST(GeoRect, EmptyNormalisedAndUnion) {
    GeoRect e;
    EXPECT_TRUE(e.IsEmpty());
    // The corners are given in reverse and get sorted on each axis. The rectangle is 4 by 4, which
    // is why its area and its perimeter below are both 16.
    GeoRect r(GeoPoint{5, 7}, GeoPoint{1, 3});
    EXPECT_EQ(r.MinCorner(), (GeoPoint{1, 3}));
    EXPECT_EQ(r.MaxCorner(), (GeoPoint{5, 7}));
    // An empty rectangle adds nothing to a union, so bounds can be collected starting from a
    // default one.
    GeoRect u = GeoRectUnion(e, r);
    EXPECT_EQ(u.MinCorner(), r.MinCorner());
    EXPECT_EQ(u.MaxCorner(), r.MaxCorner());
    EXPECT_TRUE(GeoRectIntersection(r, GeoRect(6, 8, 9, 9)).IsEmpty());
    GeoRect i = GeoRectIntersection(r, GeoRect(4, 6, 9, 9));
    EXPECT_EQ(i.MinCorner(), (GeoPoint{4, 6}));
    EXPECT_EQ(r.Area(), 16);
    EXPECT_EQ(r.Perimeter(), 16);
}

TEST(GeoComplex, RingsCloseAndTakeTheRequestedOrientation) {
    std::unique_ptr<GeoComplex> r(make(2, {{0, 0}, {0, 10}, {10, 10}, {10, 0}}));
    EXPECT_EQ(r->Count(), 5);
    EXPECT_EQ(points_of(*r).back(), (GeoPoint{0, 0}));
    // Signed area of this listing is positive; asking for -1 reverses it.
    int32_t computed = r->Orientation();
    std::unique_ptr<GeoComplex> rev(make(2, {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, -computed));
    EXPECT_EQ(rev->Orientation(), -computed);
    // The closed list is reversed as a whole, so it still starts at (0, 0), and the point that was
    // last before the closing one comes second.
    EXPECT_EQ(points_of(*rev)[1], (GeoPoint{10, 0}));
}

TEST(GeoComplex, UnitSquareMeasures) {
    std::vector<GeoPoint> sq = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    std::unique_ptr<GeoComplex> ring(make(2, sq));
    // The area is signed. This listing runs the opposite way from the one in the test above, and
    // orientation 0 asks for no reversal, so the result is -1.
    EXPECT_EQ(ring->Area(), -1);
    EXPECT_EQ(ring->Perimeter(), 4);
    EXPECT_EQ(ring->Orientation(), -1);
    // The same closed list as a polyline has a length, but no area and no orientation.
    std::unique_ptr<GeoComplex> line(make(1, sq));
    EXPECT_EQ(line->Length(), 4);
    EXPECT_EQ(line->Area(), 0);
    EXPECT_EQ(line->Orientation(), 0);
}

TEST(GeoComplex, AdoptingAnOpenRingReplacesTheArray) {
    GeoPoint* pts = new GeoPoint[3]{{0, 0}, {10, 0}, {10, 10}};
    // With false the part takes over the array. Closing the ring needs a fourth point, so a new
    // array replaces it and pts must not be used afterwards.
    GeoComplex c(2, pts, 3, 0, false);
    EXPECT_EQ(c.Count(), 4);
    // The source is the part's own array, so the copy has to be made before the old array is
    // freed. The points are already closed and the count stays 4.
    c.SetPoints(1, const_cast<GeoPoint*>(c.Points()), c.Count(), 0, true);
    EXPECT_EQ(c.Count(), 4);
    EXPECT_EQ(c.Kind(), 1);
}

TEST(GeoComplex, SetKindClosesARing) {
    std::unique_ptr<GeoComplex> c(make(1, {{0, 0}, {5, 0}, {5, 5}}));
    c->SetKind(2);
    EXPECT_EQ(c->Count(), 4);
    // Going back to a polyline keeps the closing point that the ring added, so changing the kind
    // twice does not restore the original three points.
    c->SetKind(1);
    EXPECT_EQ(c->Count(), 4);
}

TEST(GeoComplex, SerialisedFormRoundTrips) {
    std::unique_ptr<GeoComplex> c(make(1, {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}}));
    uint8_t blob[3] = {1, 2, 3};
    c->SetData(blob, 3, true);
    // Five points of 8 bytes make 40, the attached data 3, and the remaining fields 24: 67 in all.
    EXPECT_EQ(c->SerializedSize(), 67u);
    std::vector<uint8_t> buf(c->SerializedSize());
    EXPECT_EQ(c->Serialize(buf.data()), buf.data() + buf.size());
    // Reads the form both with and without copying. The buffer outlives d in either case, which a
    // caller must also see to when it does not copy.
    for (bool copy : {true, false}) {
        GeoComplex d;
        EXPECT_EQ(d.Deserialize(buf.data(), buf.size(), copy), buf.data() + buf.size());
        EXPECT_EQ(d.Kind(), 1);
        EXPECT_EQ(d.Orientation(), c->Orientation());
        EXPECT_EQ(points_of(d), points_of(*c));
        EXPECT_EQ(d.MinCorner(), c->MinCorner());
        EXPECT_EQ(d.MaxCorner(), c->MaxCorner());
        EXPECT_EQ(d.DataSize(), 3);
    }
}

TEST(GeoObject, SerialisedWithLayer) {
    GeoObject o;
    o.AddPart(make(1, {{0, 0}, {5, 5}}), false);
    o.AddPart(make(0, {{-3, 8}}), false);
    o.layer_id = 77;
    std::vector<uint8_t> buf(o.SerializedSizeWithLayer());
    EXPECT_EQ(o.SerializeWithLayer(buf.data()), buf.data() + buf.size());
    GeoObject d;
    EXPECT_EQ(d.DeserializeWithLayer(buf.data(), buf.size(), true), buf.data() + buf.size());
    EXPECT_EQ(d.layer_id, 77);
    EXPECT_EQ(d.PartCount(), 2);
    // The bounds cover both parts: the line from (0, 0) to (5, 5) and the point (-3, 8).
    EXPECT_EQ(d.MinCorner(), (GeoPoint{-3, 0}));
    EXPECT_EQ(d.MaxCorner(), (GeoPoint{5, 8}));
    GeoObject empty, back;
    std::vector<uint8_t> eb(empty.SerializedSize());
    empty.Serialize(eb.data());
    EXPECT_EQ(back.Deserialize(eb.data(), eb.size(), true), eb.data() + eb.size());
    EXPECT_EQ(back.MinCorner(), (GeoPoint{0, 0}));
}

// The form's 16-bit counts: a value that does not fit is not written (no
// silent truncation), and a form read from too few bytes, with a negative
// count or a count beyond its bytes, is refused and leaves the value empty.
TEST(GeoObject, SerialisedFormChecksCountsAndLengths) {
    // One point more than 32767, the largest signed 16-bit value. The part itself can be built; it
    // is Serialize that refuses it.
    std::vector<GeoPoint> many(32768);
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = {int32_t(i), 0};
    GeoComplex big(1, many.data(), int32_t(many.size()), 0, true);
    std::vector<uint8_t> out(big.SerializedSize(), 0xAB);
    EXPECT_FALSE(big.Serializable());
    EXPECT_EQ(big.Serialize(out.data()), nullptr);
    EXPECT_EQ(out[0], 0xAB);  // nothing written
    GeoComplex fits(1, many.data(), 32767, 0, true);
    std::vector<uint8_t> fit(fits.SerializedSize());
    EXPECT_EQ(fits.Serialize(fit.data()), fit.data() + fit.size());
    // 65536 is one more than an unsigned 16-bit count can hold, so this length cannot be written
    // either.
    std::vector<uint8_t> blob(65536);
    GeoObject heavy;
    heavy.SetData(blob.data(), int32_t(blob.size()), true);
    std::vector<uint8_t> hb(heavy.SerializedSizeWithLayer());
    EXPECT_EQ(heavy.SerializeWithLayer(hb.data()), nullptr);
    GeoObject wide;
    for (int i = 0; i < 32768; ++i) wide.AddPart(make(0, {{i, i}}), false);
    EXPECT_FALSE(wide.Serializable());

    GeoObject o;
    o.AddPart(make(1, {{0, 0}, {5, 5}}), false);
    o.AddPart(make(0, {{-3, 8}}), false);
    std::vector<uint8_t> buf(o.SerializedSizeWithLayer());
    ASSERT_EQ(o.SerializeWithLayer(buf.data()), buf.data() + buf.size());
    // Tries every shorter length, from no bytes up to one byte too few. The part added to d
    // beforehand shows that a refused read also clears what the object held.
    for (std::size_t cut = 0; cut < buf.size(); ++cut) {
        GeoObject d;
        d.AddPart(make(0, {{1, 1}}), false);
        EXPECT_EQ(d.DeserializeWithLayer(buf.data(), cut, true), nullptr) << cut;
        EXPECT_EQ(d.PartCount(), 0) << cut;
    }
    // A part count of 32,767 in a form of a few bytes makes no parts.
    std::vector<uint8_t> lying = buf;
    // The part count sits at bytes 2 and 3 with the low byte first, so FF 7F reads as 32767.
    lying[2] = 0xFF, lying[3] = 0x7F;
    GeoObject d;
    EXPECT_EQ(d.Deserialize(lying.data(), lying.size(), false), nullptr);
    EXPECT_EQ(d.PartCount(), 0);
    // A negative point count.
    std::vector<uint8_t> part(fits.SerializedSize());
    fits.Serialize(part.data());
    // The point count starts at byte 22. Two bytes of FF make it -1 as a signed 16-bit number.
    part[2 + 16 + 4] = 0xFF, part[2 + 16 + 5] = 0xFF;
    GeoComplex c;
    EXPECT_EQ(c.Deserialize(part.data(), part.size(), false), nullptr);
    EXPECT_EQ(c.Count(), 0);
    GeoSet s;
    EXPECT_EQ(s.Deserialize(nullptr, 0, true), nullptr);
}

TEST(GeoRect, AroundAPointIsCutAtTheCoordinateLimits) {
    // On x the upper side would pass INT32_MAX and is cut there, while the lower one is exact. On
    // y it is the lower side that is cut.
    GeoRect r = GeoRectAround({INT32_MAX - 1, INT32_MIN + 1}, 10, 40000);
    EXPECT_EQ(r.MinCorner(), (GeoPoint{INT32_MAX - 11, INT32_MIN}));
    EXPECT_EQ(r.MaxCorner(), (GeoPoint{INT32_MAX, INT32_MIN + 40001}));
    // The margin is 64-bit and may be larger than any coordinate, in which case both sides end at
    // the limits.
    r = GeoRectAround({0, 0}, int64_t(INT32_MAX) + 10000, 3);
    EXPECT_EQ(r.MinCorner(), (GeoPoint{INT32_MIN, -3}));
    EXPECT_EQ(r.MaxCorner(), (GeoPoint{INT32_MAX, 3}));
    // The tolerance drops the sign and rounds up, so -2.5 gives 3. Huge values stop at INT32_MAX
    // and NaN gives 1, so the result can be used as an integer margin.
    EXPECT_EQ(GeoHitTolerance(0.4), 1);
    EXPECT_EQ(GeoHitTolerance(-2.5), 3);
    EXPECT_EQ(GeoHitTolerance(1e300), INT32_MAX);
    EXPECT_EQ(GeoHitTolerance(std::nan("")), 1);
    // A part hit near the limits (a point at x = INT32_MAX has the bounds of
    // the empty rectangle).
    GeoObject o;
    o.AddPart(make(0, {{INT32_MAX - 1, INT32_MAX}}), false);
    // The point is 1 away and within the tolerance of 5; in the next check it is 8 away.
    EXPECT_EQ(o.HitTest({INT32_MAX, INT32_MAX}, 5, false, false), 1);
    EXPECT_EQ(o.HitTest({INT32_MAX - 9, INT32_MAX}, 5, false, false), 0);
}

TEST(GeoObject, PartsAddAndRemove) {
    GeoObject o;
    GeoComplex empty;
    EXPECT_EQ(o.AddPart(&empty, true), -1);
    o.AddPart(make(0, {{0, 0}}), false);
    o.AddPart(make(0, {{10, 10}}), false);
    o.AddPart(make(0, {{20, 5}}), false);
    o.RemovePart(0, true);
    EXPECT_EQ(o.PartCount(), 2);
    // The last part moves into the freed place: (20, 5) is now part 0 and (10, 10) stays part 1.
    // Indices kept from before a removal may therefore name another part.
    EXPECT_EQ(o.Part(0)->MinCorner(), (GeoPoint{20, 5}));
    EXPECT_EQ(o.MinCorner(), (GeoPoint{10, 5}));
    // An index past the end is ignored, so the two removals after it still find their parts.
    o.RemovePart(5, true);
    o.RemovePart(0, true);
    o.RemovePart(0, true);
    EXPECT_TRUE(o.IsEmpty());
    // The qualified call asks the rectangle base itself, which shows that the bounds were reset
    // and not just the list of parts.
    EXPECT_TRUE(static_cast<GeoRect&>(o).GeoRect::IsEmpty());
    GeoObject c;
    c.AddPart(make(1, {{0, 0}, {1, 1}}), false);
    c.oid = 9;
    GeoObject copy(c);
    EXPECT_EQ(copy.oid, 9);
    EXPECT_NE(copy.Part(0), c.Part(0));
}

TEST(GeoMatrix, MirroringKeepsARingsOrientation) {
    std::unique_ptr<GeoComplex> r(make(2, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1));
    GeoMatrix mirror(-1, 0, 0, 1, 0, 0);
    r->Transform(mirror, false);
    // Mirroring in x turns the winding round, so Transform has to put the points back in the order
    // that gives +1.
    EXPECT_EQ(r->Orientation(), 1);
    EXPECT_GT(r->Area(), 0);
    EXPECT_EQ(r->MinCorner(), (GeoPoint{-10, 0}));
    GeoMatrix m(2, 0, 0, 2, 5, -5);
    GeoPoint p{3, 4}, q;
    m.Transform(&p, &q, 1);
    // x is 2 * 3 + 5 = 11 and y is 2 * 4 - 5 = 3. The inverse below runs with the same point as
    // source and target.
    EXPECT_EQ(q, (GeoPoint{11, 3}));
    m.InverseTransform(&q, &q, 1);
    EXPECT_EQ(q, p);
}

TEST(GeoCenter, RepresentativePoints) {
    std::unique_ptr<GeoComplex> sq(make(2, {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}));
    GeoPoint c{-1, -1};
    GeoComplexCenterPoint(*sq, &c);
    // The point chosen is not the centre of the square, which would be (50, 50).
    EXPECT_EQ(c, (GeoPoint{25, 50}));
    std::unique_ptr<GeoComplex> pt(make(0, {{7, 9}}));
    GeoComplexCenterPoint(*pt, &c);
    EXPECT_EQ(c, (GeoPoint{7, 9}));
    std::unique_ptr<GeoComplex> flat(make(2, {{0, 0}, {10, 10}, {0, 0}}));
    GeoComplexCenterPoint(*flat, &c);
    EXPECT_EQ(c, (GeoPoint{0, 0}));
    GeoComplex empty;
    c = {3, 3};
    GeoComplexCenterPoint(empty, &c);
    // An empty part leaves the output as it was, so a caller has to set a value beforehand.
    EXPECT_EQ(c, (GeoPoint{3, 3}));
    GeoObject o;
    o.AddPart(make(0, {{0, 30}}), false);
    o.AddPart(make(0, {{0, 10}}), false);
    o.AddPart(make(0, {{0, 20}}), false);
    GeoObjectCenterPoint(o, &c);
    EXPECT_EQ(c, (GeoPoint{0, 20}));
}

TEST(GeoPointFunctions, VectorsAndAngles) {
    EXPECT_EQ(GeoPointDistance({0, 0}, {3, 4}), 5);
    EXPECT_EQ(ManhattanDistance({0, 0}, {-3, 4}), 7);
    EXPECT_EQ(PointPerpendicular({2, 3}), (GeoPoint{3, -2}));
    // A zero vector has no direction, yet the result is defined as a quarter turn.
    EXPECT_DOUBLE_EQ(GeoVectorAngle({1, 0}, {0, 0}), M_PI / 2);
    EXPECT_DOUBLE_EQ(GeoVectorAngle({1, 0}, {-1, 0}), M_PI);
    // Angles run up to a full turn and not to plus or minus half of one, so this pair gives three
    // quarters of a turn.
    EXPECT_DOUBLE_EQ(GeoVectorAngle({1, 0}, {0, 1}), 2 * M_PI - M_PI / 2);
    // Halves are cut towards zero: 1.5 gives 1 and -1.5 gives -1.
    EXPECT_EQ(PointScale({3, -3}, 0.5), (GeoPoint{1, -1}));
}
