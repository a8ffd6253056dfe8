// The plan of an animated move of the map view: the visible rectangle flies
// from its centre to the target's centre while the scale follows a parabola
// over the distance travelled (out to a scale that shows both ends, then in),
// or changes linearly when no parabola fits.  The plan is pure arithmetic;
// the view draws each frame it yields.
#pragma once

#include <cstdint>

#include "geometry/geo_point.h"
#include "geometry/geo_rect.h"
#include "map/screen/screen.h"

// Solves a*t^2 + b*t + c = 0; returns the number of real roots (0, 1 or 2)
// written to roots in the order of the numerically stable formula.
int SolveQuadratic(double a, double b, double c, double roots[2]);

// Progress object of an animation frame: drawing stops once the window
// system's clock reaches the deadline.
class TimeProcceder : public INotifyDrawing {
public:
    explicit TimeProcceder(uint64_t budget_ms);
    bool ShouldStop() override;
    void Progress() override {}
    uint64_t Deadline() const { return deadline_; }

private:
    uint64_t start_;
    uint64_t deadline_;
};

struct VLAnimation {
    double alpha = 0, beta = 0;  // scale(t) = alpha t^2 + beta t + start scale
    double start_scale = 0;
    double step = 0;     // map distance per frame
    int32_t frames = 0;  // n: frames before the end phase
    int32_t start_x = 0, start_y = 0;
    double ux = 0, uy = 0;  // unit direction
    bool linear = false;
    double end_scale = 0;
    GeoRect target;
    int32_t index = 0;  // the next frame
};

// What a plan needs of the view at the start of the move.
struct VLAnimationInput {
    GeoRect visible;    // V
    GeoRect target;     // T, already adjusted to the device's aspect
    int32_t width = 0;  // client width in pixels
    double units_per_pixel = 1;
    int32_t start_scale = 0;  // K
    int32_t end_scale = 0;    // L
    int32_t both_scale = 0;   // C: shows V and T, at most the full-extent scale
};

VLAnimation PlanAnimation(const VLAnimationInput& in);
// The next frame's scale and centre; false once the move has ended.
bool NextAnimationFrame(VLAnimation& a, double* scale, GeoPoint* centre);
