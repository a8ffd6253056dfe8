// Representative points of parts and objects: where callouts, markers and
// labels are placed.  A ring's point is the middle of the tallest inside span
// cut by three vertical scan lines at a quarter, half and three quarters of
// its width.
#include <algorithm>
#include <vector>

#include "geometry/geo_object.h"

void GeoComplexCenterPoint(const GeoComplex& part, GeoPoint* out) {
    if (part.IsEmpty()) return;
    if (part.Kind() != 2) {
        *out = part.MinCorner();
        return;
    }
    const GeoPoint* p = part.Points();
    int32_t n = part.Count();
    int64_t step = (int64_t(part.maxX) - part.minX) / 4;
    bool found = false;
    int32_t best_height = 0;
    GeoPoint best{0, 0};
    std::vector<int32_t> ys;
    for (int i = 1; i <= 3; ++i) {
        int64_t X = part.minX + step * i;
        ys.clear();
        for (int32_t j = 1; j < n; ++j) {
            bool a = X < p[j - 1].x, b = X < p[j].x;
            if (a == b) continue;
            double t = double(X - p[j - 1].x) / (double(p[j].x) - p[j - 1].x) *
                       (double(p[j].y) - p[j - 1].y);
            ys.push_back(static_cast<int32_t>(p[j - 1].y + static_cast<int64_t>(t)));
        }
        std::stable_sort(ys.begin(), ys.end());
        for (std::size_t k = 0; k + 1 < ys.size(); k += 2) {
            int64_t h = int64_t(ys[k + 1]) - ys[k];
            if (h > 0 && (!found || h > best_height)) {
                found = true;
                best_height = static_cast<int32_t>(std::min<int64_t>(h, INT32_MAX));
                best = {static_cast<int32_t>((double(X) + X) * 0.5),
                        static_cast<int32_t>((double(ys[k]) + ys[k + 1]) * 0.5)};
            }
        }
    }
    *out = found ? best : GeoPoint{0, 0};
}

void GeoObjectCenterPoint(const GeoObject& object, GeoPoint* out) {
    if (object.IsEmpty()) {
        *out = {0, 0};
        return;
    }
    if (object.PartCount() == 1) {
        *out = {0, 0};
        GeoComplexCenterPoint(*object.Part(0), out);
        return;
    }
    // An empty part gives no point and is left out.
    std::vector<GeoPoint> points;
    for (int i = 0; i < object.PartCount(); ++i) {
        if (object.Part(i)->IsEmpty()) continue;
        GeoPoint c{0, 0};
        GeoComplexCenterPoint(*object.Part(i), &c);
        points.push_back(c);
    }
    if (points.empty()) {
        *out = {0, 0};
        return;
    }
    std::stable_sort(points.begin(), points.end(),
                     [](GeoPoint a, GeoPoint b) { return a.y < b.y; });
    *out = points[points.size() / 2];
}
