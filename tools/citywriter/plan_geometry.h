// Plane geometry of the town planner, in metres as doubles: points,
// polylines and polygons with the few operations that laying out streets
// and buildings needs (lengths, offsets, smoothing, distances, containment,
// simplification), and a grid index of segments and boxes for the
// neighbour queries of the layout.  Map coordinates (integers) are made from
// these only when the plan is written.
#pragma once

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace citywriter {

struct vec2 {
    double x = 0, y = 0;
    vec2 operator+(vec2 o) const { return {x + o.x, y + o.y}; }
    vec2 operator-(vec2 o) const { return {x - o.x, y - o.y}; }
    vec2 operator*(double k) const { return {x * k, y * k}; }
    bool operator==(const vec2& o) const { return x == o.x && y == o.y; }
};

using polyline = std::vector<vec2>;
using polygon = std::vector<vec2>;  // a ring without its closing point

inline double dot(vec2 a, vec2 b) {
    return a.x * b.x + a.y * b.y;
}
inline double cross(vec2 a, vec2 b) {
    return a.x * b.y - a.y * b.x;
}
inline double length(vec2 a) {
    return std::hypot(a.x, a.y);
}
inline vec2 unit(vec2 a) {
    double l = length(a);
    return l > 0 ? a * (1 / l) : vec2{1, 0};
}
// The left normal of a direction (turned a quarter counter-clockwise).
inline vec2 left_of(vec2 d) {
    return {-d.y, d.x};
}
inline vec2 rotated(vec2 a, double radians) {
    double c = std::cos(radians), s = std::sin(radians);
    return {a.x * c - a.y * s, a.x * s + a.y * c};
}

struct box {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    void add(vec2 p) {
        x0 = std::fmin(x0, p.x), y0 = std::fmin(y0, p.y);
        x1 = std::fmax(x1, p.x), y1 = std::fmax(y1, p.y);
    }
    box grown(double d) const { return {x0 - d, y0 - d, x1 + d, y1 + d}; }
    bool empty() const { return x0 > x1; }
    bool meets(const box& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};
box bounds(const std::vector<vec2>& points);

double polyline_length(const polyline& p);
// The point and the unit direction at an arc length along the line (clamped).
vec2 point_at(const polyline& p, double s, vec2* direction = nullptr);
// The piece of the line between two arc lengths.
polyline sub_line(const polyline& p, double s0, double s1);
// The line moved sideways by d (to the left of its direction when d > 0);
// corners keep the offset with mitred joints, cut at four times d.
polyline offset_line(const polyline& p, double d);
// A Catmull-Rom curve through the control points, a point every `step`.
polyline smooth_curve(const std::vector<vec2>& control, double step);
// Points at most `step` apart along the line (the original points kept).
polyline densified(const polyline& p, double step);
// Douglas-Peucker simplification with the given tolerance (ends kept).
polyline simplified(const polyline& p, double tolerance);

double distance_to_segment(vec2 p, vec2 a, vec2 b, double* t = nullptr);
double distance_to_line(vec2 p, const polyline& l, double* arc = nullptr);
double segment_distance(vec2 a, vec2 b, vec2 c, vec2 d);
bool segments_cross(vec2 a, vec2 b, vec2 c, vec2 d);

double signed_area(const polygon& p);  // > 0 for counter-clockwise rings
bool contains(const polygon& p, vec2 q);
// The smallest distance between the rings' edges, 0 when they cross or one
// lies inside the other.
double polygon_distance(const polygon& a, const polygon& b);
// The smallest distance from a ring to a segment, 0 when it crosses the ring
// or lies inside.
double polygon_segment_distance(const polygon& a, vec2 p, vec2 q);
vec2 centroid(const polygon& p);

// A grid of square cells over the plane holding item numbers by the boxes
// they cover; a query gives each item whose box meets the query box once.
class grid_index {
public:
    explicit grid_index(double cell) : cell_(cell) {}
    void add(uint32_t item, const box& b);
    // Items whose boxes meet b, each once, in no particular order.
    const std::vector<uint32_t>& query(const box& b) const;

private:
    static uint64_t key(int64_t cx, int64_t cy) { return (uint64_t(cx) << 32) ^ uint64_t(cy); }
    double cell_;
    std::unordered_map<uint64_t, std::vector<uint32_t>> cells_;
    std::vector<box> boxes_;
    mutable std::vector<uint32_t> seen_;  // query stamp per item
    mutable uint32_t stamp_ = 0;
    mutable std::vector<uint32_t> out_;
};

}  // namespace citywriter
