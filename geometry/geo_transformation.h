// Point transformations: the abstract interface and the affine matrix.
#pragma once

#include "geometry/geo_point.h"

class GeoTransformation {
public:
    virtual ~GeoTransformation() = default;
    // Each takes a source, a destination (which may be the source) and a count.
    virtual void Transform(const GeoPoint* src, GeoPoint* dst, int count) const = 0;
    // Source points are (x, y) pairs of doubles.
    virtual void TransformDouble(const double* src, GeoPoint* dst, int count) const = 0;
    virtual void InverseTransform(const GeoPoint* src, GeoPoint* dst, int count) const = 0;
};

// (x, y) -> (a*x + b*y + tx, c*x + d*y + ty); every result truncated toward zero.
class GeoMatrix : public GeoTransformation {
public:
    GeoMatrix() = default;
    GeoMatrix(double a, double b, double c, double d, double tx, double ty) {
        Set(a, b, c, d, tx, ty);
    }
    void Set(double a, double b, double c, double d, double tx, double ty) {
        a_ = a, b_ = b, c_ = c, d_ = d, tx_ = tx, ty_ = ty;
    }
    double Determinant() const { return a_ * d_ - c_ * b_; }

    void Transform(const GeoPoint* src, GeoPoint* dst, int count) const override;
    void TransformDouble(const double* src, GeoPoint* dst, int count) const override;
    void InverseTransform(const GeoPoint* src, GeoPoint* dst, int count) const override;

    double a_ = 1, b_ = 0, c_ = 0, d_ = 1, tx_ = 0, ty_ = 0;
};
