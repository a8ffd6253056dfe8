// Point-in-area tests of the organisation search.
#pragma once

#include <cstdint>
#include <memory>

namespace NorvData {

// Slots in order: destructor, contains, bounds.  The search panels and
// their COM adapters know the same two slots as check_point and get_bounds:
// one interface, whose implementations override contains and bounds and
// whose callers may use either name.
class i_filter_spatial {
public:
    virtual ~i_filter_spatial() = default;
    virtual bool contains(int32_t x, int32_t y) const = 0;
    // Minimum x, maximum x, minimum y, maximum y.
    virtual void bounds(int32_t& min_x, int32_t& max_x, int32_t& min_y, int32_t& max_y) const = 0;

    bool check_point(int32_t x, int32_t y) const { return contains(x, y); }
    void get_bounds(int32_t& min_x, int32_t& max_x, int32_t& min_y, int32_t& max_y) const {
        bounds(min_x, max_x, min_y, max_y);
    }
};

// A rectangle, bounds inclusive.
class rect_filter : public i_filter_spatial {
public:
    rect_filter(int32_t min_x, int32_t max_x, int32_t min_y, int32_t max_y)
        : min_x_(min_x), max_x_(max_x), min_y_(min_y), max_y_(max_y) {}
    bool contains(int32_t x, int32_t y) const override;
    void bounds(int32_t& min_x, int32_t& max_x, int32_t& min_y, int32_t& max_y) const override;

private:
    int32_t min_x_, max_x_, min_y_, max_y_;
};

// A circle: its bounding rectangle, the centre and the radius squared.
class circle_filter : public i_filter_spatial {
public:
    circle_filter(int32_t x, int32_t y, int32_t radius);
    bool contains(int32_t x, int32_t y) const override;
    void bounds(int32_t& min_x, int32_t& max_x, int32_t& min_y, int32_t& max_y) const override;

private:
    rect_filter box_;
    int32_t cx_, cy_;
    double r2_;
};

// A new circle filter owned by the caller: bounds x - r ... x + r and
// y - r ... y + r (clamped to the coordinate range), and a point inside them
// whose squared distance from the centre, in floating point, is at most r².
std::unique_ptr<i_filter_spatial> make_circle_filter(int32_t x, int32_t y, int32_t radius);
// The same under the name the radius search uses.
inline std::unique_ptr<i_filter_spatial> CreateCircleFilter(int32_t x, int32_t y, int32_t radius) {
    return make_circle_filter(x, y, radius);
}

}  // namespace NorvData
