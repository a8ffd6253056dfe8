// Relations, distances and the hit test of map objects.  Only parts of kind
// 0 to 2 count in relations and distances; the hit test uses every part.
#include "geometry/geo_object.h"

namespace {

bool counts(const GeoComplex* p) {
    return p->Kind() >= 0 && p->Kind() <= 2;
}
// The cast is unchecked, so call this only after GetType() has returned 3.
const GeoObject& as_object(const GeoSet& o) {
    return static_cast<const GeoObject&>(o);
}

}  // namespace

// A containing part with negative orientation, a hole, decides at once, so the order of the parts
// does not matter. Any other containing part only records a hit that a later hole can still
// overrule.
bool GeoObject::ContainsPoint(GeoPoint p) const {
    bool in_outer = false;
    for (const GeoComplex* part : parts_) {
        if (!counts(part) || !part->ContainsPoint(p)) continue;
        if (part->Orientation() < 0) return false;
        in_outer = true;
    }
    return in_outer;
}

bool GeoObject::Intersects(const GeoSet& other) const {
    if (IsEmpty() || other.IsEmpty()) return false;
    int t = other.GetType();
    if (t == 1 || t == 2) {
        for (const GeoComplex* part : parts_)
            if (counts(part) && part->Intersects(other)) return true;
        return false;
    }
    if (t == 3) {
        const GeoObject& o = as_object(other);
        // The other object's parts are passed back to this method one at a time; one meeting part
        // is enough.
        for (const GeoComplex* part : o.parts_)
            if (counts(part) && Intersects(*part)) return true;
        return false;
    }
    return other.Intersects(*this);
}

bool GeoObject::Contains(const GeoSet& other) const {
    if (IsEmpty() || other.IsEmpty()) return false;
    int t = other.GetType();
    if (t == 1 || t == 2) {
        // Sum of the orientations of the rings that contain `other`. With orientations 1 and -1,
        // an outer ring and its hole around `other` give 0, so it is not contained; an island ring
        // inside that hole brings the sum to 1, so it is. A containing part of another kind needs
        // no such count and answers directly.
        int s = 0;
        for (const GeoComplex* part : parts_) {
            if (!counts(part)) continue;
            if (part->Contains(other)) {
                if (part->Kind() != 2) return true;
                s += part->Orientation();
            } else if ((part->Kind() == 2 && other.Contains(*part)) ||
                       (part->Intersects(other) && !part->Touches(other))) {
                return false;
            }
        }
        return s > 0;
    }
    if (t == 3) {
        const GeoObject& o = as_object(other);
        // Stays false when the other object has no counted part, so that such an object is not
        // reported as contained.
        bool any = false;
        for (const GeoComplex* part : o.parts_) {
            if (!counts(part)) continue;
            if (!Contains(*part)) return false;
            any = true;
        }
        return any;
    }
    return false;
}

bool GeoObject::Within(const GeoSet& other) const {
    if (IsEmpty() || other.IsEmpty()) return false;
    int t = other.GetType();
    if (t == 1) {
        // Only the bounds are compared, which is enough for an upright rectangle. Calling
        // other.Contains(*this) here would never end, because GeoRect::Contains hands an object
        // back to this method.
        const GeoRect& r = static_cast<const GeoRect&>(other);
        return r.GeoRect::ContainsPoint(MinCorner()) && r.GeoRect::ContainsPoint(MaxCorner());
    }
    if (t == 2) {
        bool any = false;
        for (const GeoComplex* part : parts_) {
            if (!counts(part)) continue;
            if (!other.Contains(*part)) return false;
            any = true;
        }
        return any;
    }
    return other.Contains(*this);
}

bool GeoObject::Touches(const GeoSet& other) const {
    int t = other.GetType();
    if (t == 1 || t == 2) {
        for (const GeoComplex* part : parts_)
            if (counts(part) && part->Touches(other)) return true;
        return false;
    }
    if (t == 3) {
        const GeoObject& o = as_object(other);
        for (const GeoComplex* part : o.parts_)
            if (counts(part) && Touches(*part)) return true;
        return false;
    }
    return other.Touches(*this);
}

double GeoObject::Distance(const GeoSet& other, int mode) const {
    if (IsEmpty() || other.IsEmpty()) return -1;
    // -1 stands for "no distance yet". Negative part results are skipped so that they cannot pass
    // for the minimum, and 0 ends the search because nothing can be nearer.
    double best = -1;
    for (const GeoComplex* part : parts_) {
        if (!counts(part)) continue;
        double d = part->Distance(other, mode);
        if (d < 0) continue;
        if (best < 0 || d < best) best = d;
        if (best == 0) break;
    }
    return best;
}

double GeoObject::DistanceToPoint(GeoPoint p, int mode, GeoPoint* out) const {
    if (IsEmpty()) return -1;
    double best = -1;
    for (const GeoComplex* part : parts_) {
        if (!counts(part)) continue;
        // Each part writes to a local copy, and *out changes only when that part is strictly
        // nearer; on a tie the earlier part's result stays.
        GeoPoint o = out ? *out : p;
        double d = part->DistanceToPoint(p, mode, &o);
        if (d < 0) continue;
        if (best < 0 || d < best) {
            best = d;
            if (out) *out = o;
        }
        if (best == 0) break;
    }
    return best;
}

int GeoObject::HitTest(GeoPoint p, int32_t t, bool outline, bool first_hit) const {
    GeoRect test = GeoRectAround(p, t, t);
    for (int i = 0; i < PartCount(); ++i) {
        GeoComplex* part = parts_[i];
        bool ring = part->Kind() == 2;
        bool hit;
        if (!ring) {
            hit = part->Intersects(test);
        } else if (outline) {
            // The kind is switched to 1 just for this call, so that the ring is tested as that
            // kind, and must be 2 again before the loop goes on.
            part->SetKind(1);
            hit = part->Intersects(test);
            part->SetKind(2);
        } else {
            // A filled ring is tested with the exact point; the tolerance square plays no part
            // here.
            hit = part->ContainsPoint(p);
        }
        if (!hit) continue;
        // A ring without positive orientation ends the search only with first_hit; otherwise later
        // parts are still tried. The index is shifted by one because 0 means no hit.
        if (!ring || part->Orientation() > 0 || first_hit)
            return part->Orientation() < 0 ? -(i + 1) : i + 1;
    }
    return 0;
}
