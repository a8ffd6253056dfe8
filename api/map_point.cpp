/*
 * Implements map points and rectangles with double coordinates as COM objects, and converts any
 * implementation of them to integer map coordinates. A rectangle delegates to two point objects,
 * and these alone decide whether it can be written. The converters use the private interface when
 * an object offers it and the public getters otherwise. Both routes truncate through
 * TruncateMapCoordinate, and rectangles also pass through the same corner ordering, so own and
 * foreign objects with equal values give equal results.
 */
#include "api/map_point.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include "platform/com/com_object.h"

namespace NorvUtil {
namespace {

// Orders each axis on its own, so any two opposite corners will do: (5, 1) and (2, 9) become
// minimum (2, 1) and maximum (5, 9).
MapIntRect normalised(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return MapIntRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// The flag is a template parameter, so a point is writable or read-only for its whole life.
// Setters of a read-only point return before they store anything.
template <bool ReadOnly>
class MapPointImpl final
    : public com_object<MapPointImpl<ReadOnly>, Private::IMapPointInternal> {
public:
    MapPointImpl(double x, double y) : x_(x), y_(y) {}

    HRESULT get_X(double* value) override {
        if (!value) return E_POINTER;
        *value = x_;
        return S_OK;
    }
    HRESULT put_X(double value) override {
        if (ReadOnly) return E_NOTIMPL;
        x_ = value;
        return S_OK;
    }
    HRESULT get_Y(double* value) override {
        if (!value) return E_POINTER;
        *value = y_;
        return S_OK;
    }
    HRESULT put_Y(double value) override {
        if (ReadOnly) return E_NOTIMPL;
        y_ = value;
        return S_OK;
    }
    HRESULT Set(double x, double y) override {
        if (ReadOnly) return E_NOTIMPL;
        x_ = x;
        y_ = y;
        return S_OK;
    }
    // The stored doubles keep their fractions; only this result is cut to integers.
    MapIntPoint GetGeoPoint() override {
        return MapIntPoint{TruncateMapCoordinate(x_), TruncateMapCoordinate(y_)};
    }
    double GetX() override { return x_; }
    double GetY() override { return y_; }

private:
    double x_, y_;
};

// The corners are point objects of their own (read-only ones for the
// read-only rectangle, whose setters then answer E_NOTIMPL through them).
class MapRect final : public com_object<MapRect, Private::IMapRectInternal> {
public:
    MapRect(Private::IMapPointInternalPtr min, Private::IMapPointInternalPtr max)
        : min_(std::move(min)), max_(std::move(max)) {}

    HRESULT get_Min(NorvCore::IMapPoint** out) override { return give(min_, out); }
    HRESULT get_Max(NorvCore::IMapPoint** out) override { return give(max_, out); }
    HRESULT get_MinX(double* out) override { return min_->get_X(out); }
    HRESULT put_MinX(double value) override { return min_->put_X(value); }
    HRESULT get_MinY(double* out) override { return min_->get_Y(out); }
    HRESULT put_MinY(double value) override { return min_->put_Y(value); }
    HRESULT get_MaxX(double* out) override { return max_->get_X(out); }
    HRESULT put_MaxX(double value) override { return max_->put_X(value); }
    HRESULT get_MaxY(double* out) override { return max_->get_Y(out); }
    HRESULT put_MaxY(double value) override { return max_->put_Y(value); }
    // The corners are subtracted as stored, so the width is negative when they are inverted: MinX
    // 8 and MaxX 5 give -3. GetGeoRect orders the corners, so its extent can differ from this in
    // sign as well as in rounding.
    HRESULT get_Width(double* out) override {
        if (!out) return E_POINTER;
        *out = max_->GetX() - min_->GetX();
        return S_OK;
    }
    HRESULT get_Height(double* out) override {
        if (!out) return E_POINTER;
        *out = max_->GetY() - min_->GetY();
        return S_OK;
    }
    HRESULT Set(double min_x, double min_y, double max_x, double max_y) override {
        HRESULT hr = min_->Set(min_x, min_y);
        // A read-only rectangle stops here with E_NOTIMPL from its minimum. make_rect gives both
        // corners the same ReadOnly flag, so once the first Set succeeds the second is writable
        // too.
        if (hr != S_OK) return hr;
        max_->Set(max_x, max_y);
        return S_OK;
    }
    MapIntRect GetGeoRect() override {
        // Each corner is truncated first and then the pair is ordered; the stored corners stay as
        // they are.
        MapIntPoint a = min_->GetGeoPoint(), b = max_->GetGeoPoint();
        return normalised(a.x, a.y, b.x, b.y);
    }

private:
    static HRESULT give(const Private::IMapPointInternalPtr& p, NorvCore::IMapPoint** out) {
        if (!out) return E_POINTER;
        *out = p.GetInterfacePtr();
        (*out)->AddRef();
        return S_OK;
    }

    Private::IMapPointInternalPtr min_, max_;
};

template <bool ReadOnly>
Private::IMapPointInternal* make_point(double x, double y) {
    try {
        return MapPointImpl<ReadOnly>::create(x, y);
    } catch (const std::bad_alloc&) {
        _com_issue_error(E_OUTOFMEMORY);
    }
}

template <bool ReadOnly>
NorvCore::IMapRect* make_rect(double min_x, double min_y, double max_x, double max_y) {
    // The smart pointers adopt the new points, so a failure further down releases them. The flag
    // is passed on to the points only, because MapRect itself is the same class for both kinds.
    Private::IMapPointInternalPtr min(make_point<ReadOnly>(min_x, min_y), false);
    Private::IMapPointInternalPtr max(make_point<ReadOnly>(max_x, max_y), false);
    try {
        return MapRect::create(min, max);
    } catch (const std::bad_alloc&) {
        _com_issue_error(E_OUTOFMEMORY);
    }
}

// The value starts at 0 and is returned only if the getter did not fail; a failing result leaves
// as an exception.
double read(NorvCore::IMapPoint* p, HRESULT (NorvCore::IMapPoint::*get)(double*)) {
    double v = 0;
    check_hresult((p->*get)(&v));
    return v;
}

double read(NorvCore::IMapRect* r, HRESULT (NorvCore::IMapRect::*get)(double*)) {
    double v = 0;
    check_hresult((r->*get)(&v));
    return v;
}

}  // namespace

int32_t TruncateMapCoordinate(double value) {
    // NaN has to be caught first: it compares false with both limits and would reach the cast,
    // which is undefined for it.
    if (std::isnan(value)) return 0;
    // The limits clamp values that an int32_t cannot hold, infinities included, since casting
    // those is undefined too. 3e9 gives INT32_MAX.
    if (value <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    // The fraction is dropped toward zero, not rounded down: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int32_t>(std::trunc(value));
}

NorvCore::IMapPoint* MapPointFromXY(double x, double y) { return make_point<false>(x, y); }
NorvCore::IMapPoint* MapPointROFromXY(double x, double y) { return make_point<true>(x, y); }

NorvCore::IMapRect* MapRectFromXY(double min_x, double min_y, double max_x, double max_y) {
    return make_rect<false>(min_x, min_y, max_x, max_y);
}
NorvCore::IMapRect* MapRectROFromXY(double min_x, double min_y, double max_x, double max_y) {
    return make_rect<true>(min_x, min_y, max_x, max_y);
}

MapIntPoint IntPointFromMapPoint(NorvCore::IMapPoint* point) {
    if (!point) throw std::runtime_error("null pointer");
    Private::IMapPointInternalPtr own;
    // The query writes straight into the smart pointer, which releases the added reference on
    // return. A foreign object fails the query and goes on to the getters.
    if (SUCCEEDED(point->QueryInterface(Private::IMapPointInternal::iid,
                                        reinterpret_cast<void**>(&own))) &&
        own)
        return own->GetGeoPoint();
    MapIntPoint p;
    p.y = TruncateMapCoordinate(read(point, &NorvCore::IMapPoint::get_Y));
    p.x = TruncateMapCoordinate(read(point, &NorvCore::IMapPoint::get_X));
    return p;
}

MapIntRect IntRectFromMapRect(NorvCore::IMapRect* rect) {
    if (!rect) throw std::runtime_error("null pointer");
    Private::IMapRectInternalPtr own;
    if (SUCCEEDED(rect->QueryInterface(Private::IMapRectInternal::iid,
                                       reinterpret_cast<void**>(&own))) &&
        own)
        return own->GetGeoRect();
    // The values are named after the getters they came from, and a foreign rectangle may have them
    // inverted; the last step puts them in order.
    int32_t max_y = TruncateMapCoordinate(read(rect, &NorvCore::IMapRect::get_MaxY));
    int32_t max_x = TruncateMapCoordinate(read(rect, &NorvCore::IMapRect::get_MaxX));
    int32_t min_y = TruncateMapCoordinate(read(rect, &NorvCore::IMapRect::get_MinY));
    int32_t min_x = TruncateMapCoordinate(read(rect, &NorvCore::IMapRect::get_MinX));
    return normalised(min_x, min_y, max_x, max_y);
}

}  // namespace NorvUtil
