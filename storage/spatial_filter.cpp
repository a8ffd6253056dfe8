/*
 * Point tests for rectangles and circles, where a circle asks its bounding rectangle first and
 * computes a distance just for points inside it.
 */
#include "storage/spatial_filter.h"

#include <algorithm>

namespace NorvData {

namespace {

// x + d clamped to the 32-bit range, so a circle near the edge of the
// coordinate space keeps a sound bounding rectangle.
int32_t offset(int32_t x, int64_t d) {
    // The 64-bit sum cannot overflow: 2147483600 + 100 gives 2147483700, which is then clamped to
    // 2147483647.
    int64_t v = int64_t(x) + d;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

bool rect_filter::contains(int32_t x, int32_t y) const {
    return min_x_ <= x && x <= max_x_ && min_y_ <= y && y <= max_y_;
}

void rect_filter::bounds(int32_t& min_x, int32_t& max_x, int32_t& min_y, int32_t& max_y) const {
    min_x = min_x_;
    max_x = max_x_;
    min_y = min_y_;
    max_y = max_y_;
}

// A negative radius puts each minimum above its maximum, so the circle contains nothing although
// r2_ is positive.
circle_filter::circle_filter(int32_t x, int32_t y, int32_t radius)
    : box_(offset(x, -int64_t(radius)), offset(x, radius), offset(y, -int64_t(radius)),
           offset(y, radius)),
      cx_(x),
      cy_(y),
      r2_(double(radius) * double(radius)) {}

bool circle_filter::contains(int32_t x, int32_t y) const {
    if (!box_.contains(x, y)) return false;
    // Doubles avoid 32-bit overflow in the differences and squares; the edge counts as inside: 3
    // and 4 off with radius 5 gives 25 <= 25.
    double dx = double(x) - cx_, dy = double(y) - cy_;
    return dx * dx + dy * dy <= r2_;
}

void circle_filter::bounds(int32_t& min_x, int32_t& max_x, int32_t& min_y, int32_t& max_y) const {
    box_.bounds(min_x, max_x, min_y, max_y);
}

std::unique_ptr<i_filter_spatial> make_circle_filter(int32_t x, int32_t y, int32_t radius) {
    return std::make_unique<circle_filter>(x, y, radius);
}

}  // namespace NorvData
