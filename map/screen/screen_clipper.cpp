#include "map/screen/screen_clipper.h"

namespace {

int32_t trunc_coord(double v) {
    if (!(v > -2147483649.0)) return INT32_MIN;
    if (!(v < 2147483648.0)) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// The crossing of the edge p -> q with the vertical line x = X.
GeoPoint cross_x(GeoPoint p, GeoPoint q, int32_t X) {
    if (p.x == q.x) return p;
    double y = (double(q.y) - p.y) / (double(q.x) - p.x) * (double(X) - p.x) + p.y;
    return {X, trunc_coord(y)};
}

// The crossing of the edge p -> q with the horizontal line y = Y.
GeoPoint cross_y(GeoPoint p, GeoPoint q, int32_t Y) {
    if (p.y == q.y) return p;
    double x = (double(q.x) - p.x) / (double(q.y) - p.y) * (double(Y) - p.y) + p.x;
    return {trunc_coord(x), Y};
}

enum class edge { below_max_x, from_min_y, from_min_x, below_max_y };

bool inside(edge e, GeoPoint p, const GeoRect& c) {
    switch (e) {
        case edge::below_max_x:
            return p.x < c.maxX;
        case edge::from_min_y:
            return p.y >= c.minY;
        case edge::from_min_x:
            return p.x >= c.minX;
        case edge::below_max_y:
            return p.y < c.maxY;
    }
    return false;
}

GeoPoint crossing(edge e, GeoPoint p, GeoPoint q, const GeoRect& c) {
    switch (e) {
        case edge::below_max_x:
            return cross_x(p, q, c.maxX);
        case edge::from_min_y:
            return cross_y(p, q, c.minY);
        case edge::from_min_x:
            return cross_x(p, q, c.minX);
        case edge::below_max_y:
            return cross_y(p, q, c.maxY);
    }
    return p;
}

// One Sutherland-Hodgman stage over a closed ring; the output is closed.
void clip_stage(edge e, const std::vector<GeoPoint>& in, std::vector<GeoPoint>& out,
                const GeoRect& c) {
    out.clear();
    for (std::size_t i = 1; i < in.size(); ++i) {
        GeoPoint p = in[i - 1], q = in[i];
        bool pin = inside(e, p, c), qin = inside(e, q, c);
        if (pin && qin) {
            out.push_back(q);
        } else if (pin) {
            out.push_back(crossing(e, p, q, c));
        } else if (qin) {
            out.push_back(crossing(e, p, q, c));
            out.push_back(q);
        }
    }
    if (!out.empty() && !(out.front() == out.back())) out.push_back(out.front());
}

int out_code(GeoPoint p, const GeoRect& c) {
    int code = 0;
    if (p.y > c.maxY) code |= 1;
    if (p.y < c.minY) code |= 2;
    if (p.x > c.maxX) code |= 4;
    if (p.x < c.minX) code |= 8;
    return code;
}

// Moves p to the limit of the lowest set bit of its out code.
GeoPoint move_to_limit(GeoPoint p, GeoPoint other, int code, const GeoRect& c) {
    if (code & 1) return cross_y(p, other, c.maxY);
    if (code & 2) return cross_y(p, other, c.minY);
    if (code & 4) return cross_x(p, other, c.maxX);
    return cross_x(p, other, c.minX);
}

}  // namespace

const std::vector<GeoPoint>& ScreenClipper::ClipPolygon(const GeoPoint* points, int count) {
    a_.assign(points, points + (count > 0 ? count : 0));
    if (count > 0 && !(a_.front() == a_.back())) a_.push_back(a_.front());
    clip_stage(edge::below_max_x, a_, b_, clip_);
    clip_stage(edge::from_min_y, b_, a_, clip_);
    clip_stage(edge::from_min_x, a_, b_, clip_);
    clip_stage(edge::below_max_y, b_, a_, clip_);
    return a_;
}

const std::vector<GeoPoint>& ScreenClipper::ClipPolyline(const GeoPoint* points, int count) {
    a_.clear();
    bool previous_dropped = true;
    for (int i = 1; i < count; ++i) {
        GeoPoint p = points[i - 1], q = points[i];
        int cp = out_code(p, clip_), cq = out_code(q, clip_);
        bool dropped = false;
        // Each move clears one bit of a code for good, so this ends within
        // eight rounds; the bound guards against crossings that truncation
        // leaves a unit outside.
        for (int round = 0; (cp | cq) != 0; ++round) {
            if ((cp & cq) != 0 || round >= 8) {
                dropped = true;
                break;
            }
            if (cp != 0) {
                p = move_to_limit(p, q, cp, clip_);
                cp = out_code(p, clip_);
            } else {
                q = move_to_limit(q, p, cq, clip_);
                cq = out_code(q, clip_);
            }
        }
        if (dropped) {
            previous_dropped = true;
            continue;
        }
        if (previous_dropped) a_.push_back(p);
        a_.push_back(q);
        previous_dropped = false;
    }
    return a_;
}
