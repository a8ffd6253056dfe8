// Relations and distances of one part.  Parts of kind 3 and above (text
// parts) take part only in Intersects and Within against a rectangle.
#include <cmath>

#include "geometry/geo_complex.h"
#include "geometry/geo_relations.h"

using namespace geo;

namespace {
// Valid for types 1 and 2 alike, since GeoComplex derives from GeoRect; for a part it gives the
// bounding box.
const GeoRect& as_rect(const GeoSet& o) { return static_cast<const GeoRect&>(o); }
const GeoComplex& as_part(const GeoSet& o) { return static_cast<const GeoComplex&>(o); }
}  // namespace

bool GeoComplex::ContainsPoint(GeoPoint p) const {
    if (IsEmpty() || !GeoRect::ContainsPoint(p)) return false;
    // Point sets and polylines hold only their stored vertices: the line (0,0), (10,0) contains
    // (0,0) but not (5,0).
    if (kind_ == 0 || kind_ == 1) {
        for (int32_t i = 0; i < count_; ++i)
            if (points_[i] == p) return true;
        return false;
    }
    if (kind_ == 2) return PointInRing(p, points_, count_);
    return false;
}

// Handles rectangles and parts here and hands every other type to that object's own Intersects
// with the roles exchanged. The bounds are compared first to reject distant pairs before any loop
// over points.
bool GeoComplex::Intersects(const GeoSet& other) const {
    if (IsEmpty() || other.IsEmpty()) return false;
    int t = other.GetType();
    if (t == 1) {
        const GeoRect& r = as_rect(other);
        if (!BoundsOverlap(r)) return false;
        for (int32_t i = 0; i < count_; ++i)
            if (r.GeoRect::ContainsPoint(points_[i])) return true;
        // With no vertex inside the rectangle, either an edge crosses it or a ring surrounds it.
        // In the second case no edge separates the corners, so testing one corner is enough.
        if (kind_ != 0)
            return PolylineIntersectsRect(r, points_, count_) ||
                   (kind_ == 2 && ContainsPoint(r.MinCorner()));
        return false;
    }
    if (t != 2) return other.Intersects(*this);
    const GeoComplex& o = as_part(other);
    if (!BoundsOverlap(o)) return false;
    if (o.kind_ == 0) {
        for (int32_t i = 0; i < o.count_; ++i)
            if (ContainsPoint(o.points_[i])) return true;
        return false;
    }
    if (o.kind_ == 1 || o.kind_ == 2) {
        if (kind_ == 0) {
            for (int32_t i = 0; i < count_; ++i)
                if (o.ContainsPoint(points_[i])) return true;
            return false;
        }
        // When no edges cross, each outline lies wholly inside or wholly outside the other, so its
        // first point decides for all its points.
        if (kind_ == 1 || kind_ == 2)
            return PolylinesIntersect(points_, count_, o.points_, o.count_) ||
                   (o.kind_ == 2 && o.ContainsPoint(points_[0])) ||
                   (kind_ == 2 && ContainsPoint(o.points_[0]));
    }
    return false;
}

bool GeoComplex::Contains(const GeoSet& other) const {
    if (kind_ >= 3 || kind_ < 0) return false;
    int t = other.GetType();
    if (t != 1 && t != 2) return other.Within(*this);
    if (IsEmpty() || other.IsEmpty()) return false;
    const GeoRect& r = as_rect(other);
    bool corners_inside =
        GeoRect::ContainsPoint(r.MinCorner()) && GeoRect::ContainsPoint(r.MaxCorner());
    // A ring holds the rectangle when one corner is inside and no edge reaches the rectangle.
    // Lines and point sets cannot hold an area.
    if (t == 1)
        return kind_ == 2 && corners_inside && ContainsPoint(r.MinCorner()) &&
               !PolylineIntersectsRect(r, points_, count_);
    const GeoComplex& o = as_part(other);
    // A part cannot hold one of a higher kind, such as a polyline a ring. Since kind_ is at most 2
    // here, this also refuses parts of kind 3 and above.
    if (!corners_inside || kind_ < o.kind_) return false;
    for (int32_t i = 0; i < o.count_; ++i)
        if (!ContainsPoint(o.points_[i])) return false;
    if (o.kind_ == 0) return true;
    if (kind_ == 2) return RingContainsRing(o.points_, o.count_, points_, count_);
    // A polyline holds a polyline when the stretch between the other's end
    // points consists of the other's points.
    int32_t e = -1, f = -1;
    // There is no early exit, so the last matching vertex wins. In the line A, B, C, D, the other
    // line B, C gives e = 1 and f = 2 and is held, while A, D gives 0 and 3 and fails at B, which
    // it lacks.
    for (int32_t i = 0; i < count_; ++i) {
        if (points_[i] == o.points_[0]) e = i;
        if (points_[i] == o.points_[o.count_ - 1]) f = i;
    }
    if (e < 0 || f < 0) return false;
    // The other line may run in the opposite direction, which puts its start after its end.
    if (e > f) std::swap(e, f);
    for (int32_t i = e; i <= f; ++i)
        if (!o.ContainsPoint(points_[i])) return false;
    return true;
}

bool GeoComplex::Within(const GeoSet& other) const {
    if (IsEmpty()) return false;
    if (other.GetType() == 1) {
        const GeoRect& r = as_rect(other);
        // The two corners of the bounding box settle it for parts of any kind, as a rectangle that
        // holds the box holds all the points in it.
        return r.GeoRect::ContainsPoint(MinCorner()) && r.GeoRect::ContainsPoint(MaxCorner());
    }
    return other.Contains(*this);
}

// Touching depends on shared vertices: a point set must meet an end of a polyline or a vertex of a
// ring, two polylines must share an end, and a polyline must have an end on a ring vertex. Two
// point sets that intersect touch by that alone.
bool GeoComplex::Touches(const GeoSet& other) const {
    if (kind_ >= 3 || kind_ < 0 || !Intersects(other)) return false;
    int t = other.GetType();
    if (t == 1) return false;
    if (t != 2) return other.Touches(*this);
    const GeoComplex& o = as_part(other);
    int32_t k = o.kind_, i = kind_;
    if (k > 2 || k < 0) return false;
    // Exchanging the roles leaves this part with the higher or equal kind, so the cases below need
    // only one order of each pair.
    if (i < k) return o.Touches(*this);
    // Intersects has already refused empty parts, so both lists have a first and a last point.
    GeoPoint first = points_[0], last = points_[count_ - 1];
    GeoPoint ofirst = o.points_[0], olast = o.points_[o.count_ - 1];
    auto any_of_o_equals = [&](auto pred) {
        for (int32_t j = 0; j < o.count_; ++j)
            if (pred(o.points_[j])) return true;
        return false;
    };
    auto is_vertex = [&](GeoPoint p) {
        for (int32_t j = 0; j < count_; ++j)
            if (points_[j] == p) return true;
        return false;
    };
    if (k == 0) {
        if (i == 0) return true;
        if (i == 1) return any_of_o_equals([&](GeoPoint p) { return p == first || p == last; });
        return any_of_o_equals(is_vertex);
    }
    if (k == 1) {
        if (i == 1)
            return ofirst == first || olast == first || ofirst == last || olast == last;
        return is_vertex(ofirst) || is_vertex(olast);
    }
    return RingsTouch(o.points_, o.count_, points_, count_);
}

// Returns -1 for an empty part or a kind outside 0 to 2, so callers must not take a negative
// result for a distance. The out point starts as p and stays so when p lies inside a ring.
double GeoComplex::DistanceToPoint(GeoPoint p, int mode, GeoPoint* out) const {
    if (IsEmpty() || kind_ > 2 || kind_ < 0) return -1;
    if (out) *out = p;
    GeoPoint nearest = p, direction{0, 0};
    double d;
    // Mode 3 measures to the outline even from inside the ring, and out receives the direction
    // instead of the nearest point.
    if (kind_ == 2 && mode == 3) {
        d = PointToPolyline(points_, count_, p, &nearest, &direction, nullptr);
        if (out) *out = direction;
        return d;
    }
    // The mode is limited by what the part has: mode 2 on a polyline becomes 1 and measures to its
    // segments, and on a point set it becomes 0 and measures to its points.
    int eff = mode < kind_ ? mode : kind_;
    if (eff <= 0) {
        int32_t best = 0;
        double bd = GeoPointDistance(points_[0], p);
        for (int32_t i = 1; i < count_ && bd > 0; ++i) {
            double di = GeoPointDistance(points_[i], p);
            if (di < bd) bd = di, best = i;
        }
        d = bd;
        if (out) *out = points_[best];
    } else if (eff == 1) {
        d = PointToPolyline(points_, count_, p, &nearest, &direction, nullptr);
        if (out) *out = nearest;
    } else {
        if (ContainsPoint(p)) {
            d = 0;
        } else {
            d = PointToPolyline(points_, count_, p, &nearest, &direction, nullptr);
            if (out) *out = nearest;
        }
    }
    // Only point sets and polylines get here with mode 3; for a point set the direction is still
    // (0, 0).
    if (mode == 3 && out) *out = direction;
    return d;
}

double GeoComplex::Distance(const GeoSet& other, int mode) const {
    if (IsEmpty() || other.IsEmpty() || kind_ > 2 || kind_ < 0) return -1;
    int t = other.GetType();
    if (t == 1) {
        const GeoRect& r = as_rect(other);
        double best = -1;
        for (int32_t i = 0; i < count_; ++i) {
            double d = r.DistanceToPoint(points_[i], mode);
            if (best < 0 || d < best) best = d;
        }
        if (best == 0 || kind_ == 0 || mode == 0) return best;
        // The nearest spot may be a corner of the rectangle facing the middle of a segment, which
        // the loop over the vertices cannot find.
        GeoPoint c[4] = {{r.minX, r.minY}, {r.maxX, r.maxY}, {r.minX, r.maxY}, {r.maxX, r.minY}};
        for (GeoPoint q : c) {
            double d = PointToPolyline(points_, count_, q, nullptr, nullptr, nullptr);
            if (d < best) best = d;
        }
        return best;
    }
    if (t != 2) return other.Distance(*this, mode);
    const GeoComplex& o = as_part(other);
    if (o.kind_ < 0 || o.kind_ > 2) return -1;
    // The value -1 means that no distance is known yet; the loops stop at 0, which cannot be
    // improved.
    double best = -1;
    for (int32_t i = 0; i < o.count_ && best != 0; ++i) {
        double d = DistanceToPoint(o.points_[i], mode);
        if (best < 0 || d < best) best = d;
    }
    if (o.kind_ == 0 || mode == 0 || count_ == 0) return best;
    // The first loop took the other part's vertices against this part; this one covers a vertex of
    // this part that is nearest to a segment of the other.
    for (int32_t i = 0; i < count_ && best != 0; ++i) {
        double d = o.DistanceToPoint(points_[i], mode);
        if (d >= 0 && (best < 0 || d < best)) best = d;
    }
    return best;
}
