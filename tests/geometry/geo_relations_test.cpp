// Relations, distances and the hit test, from the cases of the geometry rules.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "geometry/geo_object.h"
#include "geometry/geo_relations.h"

namespace {

// The last argument makes the part copy the points, which it must do because pts is destroyed on
// return. In these tests kind 0 is a point, 1 a polyline, 2 a ring and 3 a text.
std::unique_ptr<GeoComplex> part(int32_t kind, std::vector<GeoPoint> pts, int32_t orientation = 0) {
    return std::make_unique<GeoComplex>(kind, pts.data(), static_cast<int32_t>(pts.size()),
                                        orientation, true);
}

// The first point is repeated at the end, so the square has five points, the count that
// PointInRing is given below.
const std::vector<GeoPoint> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};

}  // namespace

TEST(GeoRelations, PointInRing) {
    struct row {
        GeoPoint p;
        bool inside;
    };
    // The boundary is not treated evenly: the left edge at (0, 5) is inside and the right edge at
    // (10, 5) is outside, yet the corner (10, 10) is inside.
    const row rows[] = {
        {{5, 5}, true},  {{0, 5}, true},    {{10, 10}, true},
        {{10, 5}, false}, {{11, 5}, false}, {{5, -1}, false},
    };
    auto ring = part(2, kSquare);
    for (const row& r : rows) {
        EXPECT_EQ(geo::PointInRing(r.p, kSquare.data(), 5), r.inside) << r.p.x << "," << r.p.y;
        EXPECT_EQ(ring->ContainsPoint(r.p), r.inside);
    }
}

TEST(GeoRelations, PolylinePointsAndDistance) {
    auto line = part(1, {{0, 0}, {10, 0}});
    // The middle of a segment is not contained although its distance is 0; the vertex (10, 0) is.
    // To find out whether a point lies on a line, use the distance.
    EXPECT_FALSE(line->ContainsPoint({5, 0}));
    EXPECT_TRUE(line->ContainsPoint({10, 0}));
    GeoPoint out;
    EXPECT_EQ(line->DistanceToPoint({5, 0}, 1, &out), 0);
    EXPECT_EQ(line->DistanceToPoint({5, 3}, 1, &out), 3);
    EXPECT_EQ(out, (GeoPoint{5, 0}));
    // Mode 0 measures to the vertices, so the answer is the square root of 34 and not the 3 that
    // mode 1 finds on the segment.
    EXPECT_EQ(line->DistanceToPoint({5, 3}, 0, &out), GeoPointDistance({5, 3}, {0, 0}));
    EXPECT_EQ(line->DistanceToPoint({5, 3}, 3, &out), 3);
    // The direction happens to equal the segment's end point, because the segment starts at the
    // origin.
    EXPECT_EQ(out, (GeoPoint{10, 0}));  // the direction of the nearest segment
}

TEST(GeoRelations, SegmentsIncludeTheirStartOnly) {
    GeoPoint x;
    // The second segment starts on the first, so they meet at (5, 0). Listed the other way round
    // below, it ends there and the same contact does not count.
    EXPECT_TRUE(geo::SegmentsIntersect({0, 0}, {10, 0}, {5, 0}, {5, 5}, &x));
    EXPECT_EQ(x, (GeoPoint{5, 0}));
    EXPECT_FALSE(geo::SegmentsIntersect({0, 0}, {10, 0}, {5, 5}, {5, 0}, &x));
    EXPECT_TRUE(geo::SegmentsIntersect({0, 0}, {10, 10}, {0, 10}, {10, 0}, &x));
    EXPECT_EQ(x, (GeoPoint{5, 5}));
    EXPECT_FALSE(geo::SegmentsIntersect({0, 0}, {10, 0}, {0, 1}, {10, 1}, &x));
}

TEST(GeoRelations, RectangleDistances) {
    GeoRect r(0, 0, 10, 10);
    GeoPoint out;
    EXPECT_EQ(r.DistanceToPoint({20, 5}, 2, &out), 10);
    EXPECT_EQ(out, (GeoPoint{10, 5}));
    // Mode 1 measures to the outline even from inside: the left edge is 4 away, nearer than the
    // others at 5, 5 and 6. Mode 2 counts the inside as distance 0.
    EXPECT_EQ(r.DistanceToPoint({4, 5}, 1, &out), 4);
    EXPECT_EQ(out, (GeoPoint{0, 5}));
    EXPECT_EQ(r.DistanceToPoint({4, 5}, 2, &out), 0);
    GeoRect s(20, 0, 30, 10);
    EXPECT_EQ(r.Distance(s, 2), 10);
    EXPECT_EQ(r.Distance(s, 0), 10);
    // The limit itself is excluded: the gap is 10, so 11 is enough and 10 is not.
    EXPECT_TRUE(r.IsWithinDistance(s, 11));
    EXPECT_FALSE(r.IsWithinDistance(s, 10));
}

TEST(GeoRelations, RectangleRelations) {
    GeoRect r(0, 0, 10, 10), inner(2, 2, 5, 5), edge(10, 0, 20, 10), empty;
    EXPECT_TRUE(r.Equals(r));
    EXPECT_FALSE(r.Equals(inner));
    EXPECT_TRUE(r.Contains(inner));
    EXPECT_TRUE(inner.Within(r));
    // The rectangles share just the edge x = 10. That counts as intersecting, but Touches stays
    // false for them, unlike for the rings further down.
    EXPECT_TRUE(r.Intersects(edge));
    EXPECT_FALSE(r.Intersects(empty));
    EXPECT_FALSE(empty.Intersects(r));
    EXPECT_FALSE(r.Touches(edge));
}

TEST(GeoRelations, PartsAgainstRectangles) {
    auto ring = part(2, kSquare);
    auto line = part(1, {{-5, 5}, {15, 5}});
    GeoRect inside(2, 2, 4, 4), crossing(8, 8, 12, 12), away(20, 20, 30, 30);
    EXPECT_TRUE(ring->Intersects(inside));
    EXPECT_TRUE(ring->Contains(inside));
    EXPECT_FALSE(ring->Contains(crossing));
    EXPECT_TRUE(ring->Intersects(crossing));
    EXPECT_FALSE(ring->Intersects(away));
    // Neither end of the line lies in the rectangle, so this holds only if the segments are tested
    // as well as the vertices.
    EXPECT_TRUE(line->Intersects(GeoRect(0, 0, 10, 10)));
    EXPECT_TRUE(ring->Within(GeoRect(-1, -1, 11, 11)));
    EXPECT_FALSE(line->Contains(inside));
    auto text = part(3, {{5, 5}});
    EXPECT_TRUE(text->Intersects(GeoRect(0, 0, 10, 10)));
    EXPECT_TRUE(text->Within(GeoRect(0, 0, 10, 10)));
    // A text contains nothing, not even a rectangle shrunk to its own point, and it has no
    // distance, which is reported as -1.
    EXPECT_FALSE(text->Contains(GeoRect(5, 5, 5, 5)));
    EXPECT_EQ(text->DistanceToPoint({0, 0}, 1), -1);
}

TEST(GeoRelations, PolylinesTouchOnlyAtEnds) {
    auto a = part(1, {{0, 0}, {10, 0}});
    auto b = part(1, {{10, 0}, {10, 10}});
    auto c = part(1, {{5, -5}, {5, 5}});
    // These lines meet at (10, 0), an end of both. Line c crosses a at (5, 0), in the middle of
    // both, so they intersect without touching.
    EXPECT_TRUE(a->Intersects(*b));
    EXPECT_TRUE(a->Touches(*b));
    EXPECT_TRUE(a->Intersects(*c));
    EXPECT_FALSE(a->Touches(*c));
}

TEST(GeoRelations, PartContainment) {
    auto ring = part(2, kSquare);
    auto inner = part(2, {{2, 2}, {4, 2}, {4, 4}, {2, 4}});
    auto crossing = part(2, {{5, 5}, {15, 5}, {15, 15}, {5, 15}});
    EXPECT_TRUE(ring->Contains(*inner));
    EXPECT_TRUE(inner->Within(*ring));
    EXPECT_FALSE(ring->Contains(*crossing));
    EXPECT_TRUE(ring->Intersects(*crossing));
    EXPECT_FALSE(inner->Contains(*ring));
    auto line = part(1, {{0, 0}, {5, 0}, {10, 0}});
    auto piece = part(1, {{5, 0}, {10, 0}});
    // The piece runs along the line and both its points are vertices of it. Moving one end to (10,
    // 1) is enough to lose containment.
    EXPECT_TRUE(line->Contains(*piece));
    auto off = part(1, {{5, 0}, {10, 1}});
    EXPECT_FALSE(line->Contains(*off));
    auto dot = part(0, {{3, 3}});
    EXPECT_TRUE(ring->Contains(*dot));
    EXPECT_TRUE(ring->Equals(*ring));
}

TEST(GeoRelations, RingsSharingAnEdgeTouch) {
    // Outer rings, as objects hold them (orientation +1).
    auto a = part(2, kSquare, 1);
    auto b = part(2, {{10, 0}, {20, 0}, {20, 10}, {10, 10}}, 1);
    auto c = part(2, {{5, 5}, {15, 5}, {15, 15}, {5, 15}}, 1);
    EXPECT_TRUE(a->Intersects(*b));
    EXPECT_TRUE(a->Touches(*b));
    EXPECT_FALSE(a->Touches(*c));
}

TEST(GeoRelations, PartDistances) {
    auto a = part(1, {{0, 0}, {10, 0}});
    auto b = part(1, {{0, 5}, {10, 5}});
    EXPECT_EQ(a->Distance(*b, 1), 5);
    auto ring = part(2, kSquare);
    auto dot = part(0, {{5, 5}});
    EXPECT_EQ(ring->Distance(*dot, 2), 0);
    EXPECT_EQ(ring->Distance(*dot, 1), 5);
    EXPECT_EQ(ring->Distance(GeoRect(20, 0, 30, 10), 2), 10);
    GeoComplex empty;
    // With an empty part the distance is -1. It is smaller than any real distance, so a caller has
    // to test for it before comparing with a limit.
    EXPECT_EQ(empty.Distance(*a, 1), -1);
    EXPECT_EQ(empty.DistanceToPoint({0, 0}, 1), -1);
}

TEST(GeoRelations, HolesAndTheHitTest) {
    std::vector<GeoPoint> outer = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    std::vector<GeoPoint> hole = {{40, 40}, {60, 40}, {60, 60}, {40, 60}};
    GeoPoint in_hole{50, 50};
    // Part 0 a hole inside part 1, the outer ring.
    GeoObject a;
    // The false hands the part over to the object, so release() gives up ownership exactly once.
    a.AddPart(part(2, hole, -1).release(), false);
    a.AddPart(part(2, outer, 1).release(), false);
    EXPECT_FALSE(a.ContainsPoint(in_hole));
    EXPECT_TRUE(a.ContainsPoint({10, 10}));
    // HitTest counts parts from 1 and uses 0 for no hit, so 2 is the outer ring added second. With
    // the last argument true, the hole answers -1 instead.
    EXPECT_EQ(a.HitTest(in_hole, 0, false, false), 2);
    EXPECT_EQ(a.HitTest(in_hole, 0, false, true), -1);
    // The outer ring first, the hole last.
    GeoObject b;
    b.AddPart(part(2, outer, 1).release(), false);
    b.AddPart(part(2, hole, -1).release(), false);
    EXPECT_EQ(b.HitTest(in_hole, 0, false, false), 1);
    // The hole alone.
    GeoObject c;
    c.AddPart(part(2, hole, -1).release(), false);
    EXPECT_EQ(c.HitTest(in_hole, 0, false, false), 0);
    // Outline hits need the tolerance to reach a ring's edge.
    EXPECT_EQ(b.HitTest({50, 2}, 1, true, false), 0);
    // Here the tolerance is inclusive: a point 1 away from the edge is hit with tolerance 1,
    // whereas IsWithinDistance excludes its limit.
    EXPECT_EQ(b.HitTest({50, 1}, 1, true, false), 1);
    // The hole has the opposite orientation and takes its area away: 10000 - 400 = 9600.
    EXPECT_EQ(b.Area(), 100.0 * 100.0 - 20.0 * 20.0);
}

TEST(GeoRelations, ObjectRelations) {
    GeoObject o;
    o.AddPart(part(2, kSquare, 1).release(), false);
    o.AddPart(part(3, {{500, 500}}).release(), false);  // a text part takes no part
    GeoRect inside(2, 2, 4, 4);
    EXPECT_TRUE(o.Contains(inside));
    EXPECT_TRUE(o.Intersects(inside));
    // This rectangle covers the text's point at (500, 500) but not the ring, so a hit would mean
    // that the text had been counted.
    EXPECT_FALSE(o.Intersects(GeoRect(400, 400, 600, 600)));
    EXPECT_TRUE(o.Within(GeoRect(-1, -1, 501, 501)));
    EXPECT_EQ(o.DistanceToPoint({20, 5}, 2), 10);
    GeoObject far;
    far.AddPart(part(0, {{20, 5}}).release(), false);
    EXPECT_EQ(o.Distance(far, 2), 10);
    EXPECT_TRUE(o.IsWithinDistance(far, 10.5));
    GeoObject empty;
    EXPECT_EQ(empty.Distance(far, 2), -1);
    EXPECT_FALSE(empty.Intersects(far));
}
