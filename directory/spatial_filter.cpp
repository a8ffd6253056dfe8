/*
 * Carries area tests between the COM object model, whose coordinates are doubles, and the data
 * layer, whose coordinates are 32-bit integers. In one direction an internal filter is owned by a
 * COM object that turns exceptions into HRESULTs. In the other a COM filter sits behind a wrapper
 * that copies its bounds once and consults it for points inside them. Doubles coming from the
 * object model pass through MapUnitsOf in both directions.
 */
#include "directory/spatial_filter.h"

#include <cmath>
#include <limits>

#include "platform/com/com_object.h"

namespace NorvDirectory {

int32_t MapUnitsOf(double value) {
    if (std::isnan(value)) return 0;
    // The range is tested before the cast because converting a double that does not fit an int32_t
    // is undefined behaviour. 3e9 comes back as 2147483647, and -2.7 as -2.
    if (value <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (value >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);  // toward zero
}

namespace {

// A rectangle that cannot be changed.
class ReadOnlyMapRect : public com_object<ReadOnlyMapRect, NorvCore::IMapRect> {
public:
    ReadOnlyMapRect(double min_x, double min_y, double max_x, double max_y)
        : min_x_(min_x), min_y_(min_y), max_x_(max_x), max_y_(max_y) {}
    HRESULT get_Min(NorvCore::IMapPoint** out) override { return point(min_x_, min_y_, out); }
    HRESULT get_Max(NorvCore::IMapPoint** out) override { return point(max_x_, max_y_, out); }
    HRESULT get_MinX(double* out) override { return give(min_x_, out); }
    HRESULT get_MinY(double* out) override { return give(min_y_, out); }
    HRESULT get_MaxX(double* out) override { return give(max_x_, out); }
    HRESULT get_MaxY(double* out) override { return give(max_y_, out); }
    HRESULT get_Width(double* out) override { return give(max_x_ - min_x_, out); }
    HRESULT get_Height(double* out) override { return give(max_y_ - min_y_, out); }
    HRESULT put_MinX(double) override { return E_FAIL; }
    HRESULT put_MinY(double) override { return E_FAIL; }
    HRESULT put_MaxX(double) override { return E_FAIL; }
    HRESULT put_MaxY(double) override { return E_FAIL; }
    HRESULT Set(double, double, double, double) override { return E_FAIL; }
    bool query_extra(REFIID, void**) { return false; }

private:
    static HRESULT give(double v, double* out) {
        if (!out) return E_POINTER;
        *out = v;
        return S_OK;
    }
    static HRESULT point(double x, double y, NorvCore::IMapPoint** out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        // An exception must not cross a COM method boundary, so whatever is thrown while the point
        // is made becomes E_FAIL, with *out still null.
        try {
            *out = NorvUtil::MapPointFromXY(x, y);
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    double min_x_, min_y_, max_x_, max_y_;
};

class SpatialFilterCOMObject : public com_object<SpatialFilterCOMObject, NorvCore::ISpatialFilter> {
public:
    explicit SpatialFilterCOMObject(std::unique_ptr<NorvData::i_filter_spatial> filter)
        : filter_(std::move(filter)) {}
    HRESULT Check(NorvCore::IMapPoint* position, VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        *out = VARIANT_FALSE;
        if (!position) return E_INVALIDARG;
        if (!filter_) return S_OK;
        try {
            double x = 0, y = 0;
            if (FAILED(position->get_X(&x)) || FAILED(position->get_Y(&y))) return E_FAIL;
            *out =
                filter_->check_point(MapUnitsOf(x), MapUnitsOf(y)) ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT get_Bounds(NorvCore::IMapRect** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!filter_) return E_FAIL;
        try {
            int32_t min_x = 0, max_x = 0, min_y = 0, max_y = 0;
            // get_bounds delivers both x limits before the y limits, while the rectangle takes its
            // minimum corner first, so the order of the four values changes between the two calls.
            filter_->get_bounds(min_x, max_x, min_y, max_y);
            *out = ReadOnlyMapRect::create<NorvCore::IMapRect>(min_x, min_y, max_x, max_y);
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    bool query_extra(REFIID, void**) { return false; }

private:
    std::unique_ptr<NorvData::i_filter_spatial> filter_;
};

}  // namespace

SpatialFilterWrapper::SpatialFilterWrapper(NorvCore::ISpatialFilter* filter) : filter_(filter) {
    if (!filter_) return;
    try {
        NorvCore::IMapRectPtr rect;
        double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
        // All four reads must succeed before a member is assigned. Otherwise the header's defaults
        // stay, 0 to -1 on each axis, an empty range that no coordinate satisfies in contains.
        if (SUCCEEDED(filter_->get_Bounds(&rect)) && rect && SUCCEEDED(rect->get_MinX(&min_x)) &&
            SUCCEEDED(rect->get_MinY(&min_y)) && SUCCEEDED(rect->get_MaxX(&max_x)) &&
            SUCCEEDED(rect->get_MaxY(&max_y))) {
            min_x_ = MapUnitsOf(min_x), max_x_ = MapUnitsOf(max_x);
            min_y_ = MapUnitsOf(min_y), max_y_ = MapUnitsOf(max_y);
        }
    } catch (...) {
        // No bounds: no point passes.
    }
}

bool SpatialFilterWrapper::contains(int32_t x, int32_t y) const {
    if (!filter_ || x < min_x_ || x > max_x_ || y < min_y_ || y > max_y_) return false;
    try {
        // The false makes the smart pointer take over the reference that MapPointFromXY returned
        // instead of adding another; with an extra AddRef each tested point would leak.
        NorvCore::IMapPointPtr point(NorvUtil::MapPointFromXY(x, y), false);
        VARIANT_BOOL inside = VARIANT_FALSE;
        if (FAILED(filter_->Check(point, &inside))) return false;
        return inside != VARIANT_FALSE;
    } catch (...) {
        return false;
    }
}

void SpatialFilterWrapper::bounds(int32_t& min_x, int32_t& max_x, int32_t& min_y,
                                  int32_t& max_y) const {
    min_x = min_x_, max_x = max_x_, min_y = min_y_, max_y = max_y_;
}

NorvCore::ISpatialFilterPtr CreateSpatialFilterObject(
    std::unique_ptr<NorvData::i_filter_spatial>& filter) {
    // Here too the false passes on the new object's first reference without a second AddRef.
    return NorvCore::ISpatialFilterPtr(
        SpatialFilterCOMObject::create<NorvCore::ISpatialFilter>(std::move(filter)), false);
}

}  // namespace NorvDirectory
