/*
 * Applies a 2 by 2 matrix and an offset to points, forwards or backwards, and cuts the results to
 * 32-bit integers in trunc32. Each point is read before it is written, so src and dst may be the
 * same array, as GeoComplex::Transform needs.
 */
#include "geometry/geo_transformation.h"

namespace {
int32_t trunc32(double v) {
    // Out-of-range results saturate instead of being undefined.
    if (!(v > -2147483649.0)) return INT32_MIN;
    // NaN fails the comparison above and becomes INT32_MIN.
    if (!(v < 2147483648.0)) return INT32_MAX;
    return static_cast<int32_t>(v);
}
}  // namespace

void GeoMatrix::Transform(const GeoPoint* src, GeoPoint* dst, int count) const {
    for (int i = 0; i < count; ++i) {
        double x = src[i].x, y = src[i].y;
        dst[i] = {trunc32(a_ * x + b_ * y + tx_), trunc32(c_ * x + d_ * y + ty_)};
    }
}

void GeoMatrix::TransformDouble(const double* src, GeoPoint* dst, int count) const {
    for (int i = 0; i < count; ++i) {
        double x = src[2 * i], y = src[2 * i + 1];
        dst[i] = {trunc32(a_ * x + b_ * y + tx_), trunc32(c_ * x + d_ * y + ty_)};
    }
}

void GeoMatrix::InverseTransform(const GeoPoint* src, GeoPoint* dst, int count) const {
    // The matrix must be invertible, since both formulas divide by the determinant.
    double det = Determinant();
    for (int i = 0; i < count; ++i) {
        double X = src[i].x, Y = src[i].y;
        double x = (d_ * X - b_ * Y) / det + (b_ * ty_ - d_ * tx_) / det;
        double y = (-c_ * X + a_ * Y) / det + (c_ * tx_ - a_ * ty_) / det;
        dst[i] = {trunc32(x), trunc32(y)};
    }
}
