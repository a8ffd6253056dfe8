/*
 * Plans the flight of a map view from one rectangle to another, then yields it frame by frame.
 * PlanAnimation fixes direction, frame count and scale curve once, with SolveQuadratic finding the
 * curve; NextAnimationFrame reads that plan and advances only its index. TimeProcceder stands
 * apart and tells a drawing when its time budget is spent.
 */
#include "map/view/animation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/win32/clock.h"

int SolveQuadratic(double a, double b, double c, double roots[2]) {
    if (a == 0 && b == 0) return 0;
    if (a == 0) {
        roots[0] = -c / b;
        return 1;
    }
    double disc = b * b - 4 * a * c;
    if (disc == 0) {
        roots[0] = -b / (2 * a);
        return 1;
    }
    if (disc < 0) return 0;
    // Adding the root with the sign of b avoids cancellation and keeps q nonzero, so the division
    // by q below holds. For 1, -3, 2: q = -4, roots 2 and 1.
    double q = b + (b < 0 ? -1 : 1) * std::sqrt(disc);
    roots[0] = q * -0.5 / a;
    roots[1] = c / (q * -0.5);
    return 2;
}

TimeProcceder::TimeProcceder(uint64_t budget_ms)
    : start_(win32_clock::now()), deadline_(start_ + budget_ms) {}

bool TimeProcceder::ShouldStop() {
    return win32_clock::now() >= deadline_;
}

namespace {

// The centre of a rectangle: min + (max - min) / 2, in integers.
GeoPoint centre_of(const GeoRect& r) {
    return {int32_t(r.minX + (int64_t(r.maxX) - r.minX) / 2),
            int32_t(r.minY + (int64_t(r.maxY) - r.minY) / 2)};
}

}  // namespace

VLAnimation PlanAnimation(const VLAnimationInput& in) {
    VLAnimation a;
    a.target = in.target;
    GeoPoint c0 = centre_of(in.visible), c1 = centre_of(in.target);
    a.start_x = c0.x, a.start_y = c0.y;
    double dx = double(c1.x) - c0.x, dy = double(c1.y) - c0.y;
    double D = std::sqrt(dx * dx + dy * dy);
    if (D > 0) a.ux = dx / D, a.uy = dy / D;
    double K = in.start_scale, L = in.end_scale, C = in.both_scale;
    a.start_scale = K;
    a.end_scale = L;
    double upp = in.units_per_pixel > 0 ? in.units_per_pixel : 1;
    int64_t P = int64_t(D / upp);
    // A view narrower than 15 pixels counts its frame span as one pixel
    // instead of dividing by zero.
    int64_t span = std::max<int64_t>(1, in.width / 15);
    // With width 800 the span is 53 pixels: a move of 530 pixels takes 10 frames, one of 2000 is
    // capped at 20.
    int64_t n = P / span;
    if (n > 20) n = 20;
    if (n == 0) n = 10;
    if (std::fabs(K - L) > 1000) n = 20;
    a.frames = int32_t(n);
    a.step = D / double(n);
    bool curved = false;
    if ((P > 2 * int64_t(in.width) || std::fabs(K - L) > 100) && C != K) {
        // With alpha = beta^2 / Q the parabola's extreme value is C; the roots are the betas for
        // which it reaches L at distance D.
        double Q = 4 * K - 4 * C;
        double roots[2];
        int count = SolveQuadratic(D * D / Q, D, K - L, roots);
        if (count >= 1) {
            double b1 = roots[0], a1 = b1 * b1 / Q;
            if (std::trunc(K + a1 * D * D / 4 + b1 * D / 2) >= std::min(K, L)) {
                a.alpha = a1, a.beta = b1, curved = true;
            } else if (count == 2) {
                a.beta = roots[1], a.alpha = roots[1] * roots[1] / Q, curved = true;
            }
        }
    }
    if (!curved) {
        a.alpha = 0;
        a.linear = true;
        // Here beta is the scale change per frame, not per map unit as in the curved plan.
        a.beta = double((int64_t(L) - int64_t(K)) / n);
    }
    return a;
}

bool NextAnimationFrame(VLAnimation& a, double* scale, GeoPoint* centre) {
    int32_t d = a.index - a.frames;
    if ((d > 0 && a.linear) || d > 3) return false;
    double t = a.index * a.step;
    if (a.linear) {
        *scale = a.start_scale + a.index * a.beta;
    } else {
        // The curved plan splits its last step into four frames: with 10 frames they lie at 9.4,
        // 9.7, 9.9 and 10 steps.
        static const double kEnd[4] = {0.4, 0.7, 0.9, 1.0};
        if (d >= 0) t = (a.frames - 1) * a.step + kEnd[d] * a.step;
        *scale = a.alpha * t * t + a.beta * t + a.start_scale;
    }
    centre->x = int32_t(std::trunc(t * a.ux)) + a.start_x;
    centre->y = int32_t(std::trunc(t * a.uy)) + a.start_y;
    ++a.index;
    return true;
}
