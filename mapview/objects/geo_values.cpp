/*
 * Converts geometry between the object model's COM points and rectangles and the engine's integer
 * ones, and unpacks VARIANT arguments into point lists and part sizes. A point list passes checks
 * on its shape, count, type and element size before its data is locked, and then one of three
 * small workers, picked by element type, appends the points. Part sizes go through the plain
 * integer reader first and are then held against the number of points. The unpackers report bad
 * input as an HRESULT, while the single-value converters and the device mapping throw.
 */
#include "mapview/objects/geo_values.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "platform/com/com_error.h"
#include "platform/com/safearray.h"

namespace NorvUtil {
namespace {

// DISP_E_PARAMNOTFOUND in a VT_ERROR is how Automation passes an optional argument the caller left
// out; another error code is not nothing.
bool is_nothing(const VARIANT& v) {
    return v.vt == VT_EMPTY || v.vt == VT_NULL ||
           (v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND);
}

// The nearest integer (floor of v + 0.5), held in the 32-bit range.
int32_t round_coordinate(double v) { return TruncateMapCoordinate(std::floor(v + 0.5)); }

// Converts the locked data of an array, `count` elements in stored order.
class ILocalWorker {
public:
    // Call order matters: ElementSizeOk, then Start, then Convert. Start only stores the pointer,
    // so the array must stay locked until Convert returns.
    virtual ~ILocalWorker() = default;
    virtual bool ElementSizeOk(uint32_t size) const = 0;
    virtual bool Start(const void* data, uint64_t count) = 0;
    virtual HRESULT Convert(std::vector<GeoPoint>& points) = 0;
};

template <class T>
class LocalWorkerPairs : public ILocalWorker {
public:
    bool ElementSizeOk(uint32_t size) const override { return size == sizeof(T); }
    bool Start(const void* data, uint64_t count) override {
        data_ = static_cast<const T*>(data);
        count_ = count;
        // Five numbers cannot form pairs and are refused here, before a point is added.
        return count != 0 && count % 2 == 0;
    }
    HRESULT Convert(std::vector<GeoPoint>& points) override {
        points.reserve(points.size() + count_ / 2);
        // Four elements 10, 20, 30, 40 become the points (10, 20) and (30, 40).
        for (uint64_t i = 0; i + 1 < count_; i += 2) points.push_back(make(data_[i], data_[i + 1]));
        return S_OK;
    }

private:
    static GeoPoint make(int32_t x, int32_t y) { return GeoPoint{x, y}; }
    // The overload follows T, so integers pass unchanged and only doubles are rounded. Halves go
    // up: 2.5 gives 3 and -2.5 gives -2.
    static GeoPoint make(double x, double y) { return GeoPoint{round_coordinate(x), round_coordinate(y)}; }
    const T* data_ = nullptr;
    uint64_t count_ = 0;
};

class LocalWorkerMapPoint : public ILocalWorker {
public:
    // Interface pointers: the size of a pointer on this machine.
    bool ElementSizeOk(uint32_t size) const override { return size == sizeof(void*); }
    bool Start(const void* data, uint64_t count) override {
        data_ = static_cast<IUnknown* const*>(data);
        count_ = count;
        return true;
    }
    HRESULT Convert(std::vector<GeoPoint>& points) override {
        for (uint64_t i = 0; i < count_; ++i) {
            // A bad element ends the conversion, but points already appended stay in the vector:
            // with a null third element, two remain.
            if (!data_[i]) return E_INVALIDARG;
            NorvCore::IMapPointPtr p;
            if (FAILED(data_[i]->QueryInterface(NorvCore::IMapPoint::iid,
                                                reinterpret_cast<void**>(&p))) ||
                !p)
                return E_INVALIDARG;
            // A failing getter throws out of this loop; FillPointContainer catches it.
            points.push_back(GeoPointFromMapPoint(p));
        }
        return S_OK;
    }

private:
    IUnknown* const* data_ = nullptr;
    uint64_t count_ = 0;
};

// Keeps an array's data locked for the life of the guard.
class DataAccess {
public:
    explicit DataAccess(SAFEARRAY* a) : array_(a) {
        // A failed lock leaves the pointer null, which callers test and which keeps the destructor
        // from unlocking what was never locked.
        if (FAILED(SafeArrayAccessData(a, &data_))) data_ = nullptr;
    }
    ~DataAccess() {
        if (data_) SafeArrayUnaccessData(array_);
    }
    DataAccess(const DataAccess&) = delete;
    DataAccess& operator=(const DataAccess&) = delete;
    const void* data() const { return data_; }

private:
    SAFEARRAY* array_;
    void* data_ = nullptr;
};

// The element count of dimension `dim` (from 1), or -1.
int64_t dimension_count(SAFEARRAY* a, uint32_t dim) {
    // Bounds are inclusive, so 0 to 4 counts 5 and 0 to -1 counts 0, an empty array. The sum is
    // done in 64 bits because the full 32-bit range would overflow.
    int32_t lo = 0, hi = 0;
    if (FAILED(SafeArrayGetLBound(a, dim, &lo)) || FAILED(SafeArrayGetUBound(a, dim, &hi))) return -1;
    int64_t n = int64_t(hi) - int64_t(lo) + 1;
    return n < 0 ? -1 : n;
}

}  // namespace

NorvCore::IMapPoint* MapPointFromGeoPoint(GeoPoint point) { return MapPointFromXY(point.x, point.y); }
NorvCore::IMapPoint* MapPointROFromGeoPoint(GeoPoint point) {
    return MapPointROFromXY(point.x, point.y);
}
NorvCore::IMapRect* MapRectFromGeoRect(const GeoRect& r) {
    return MapRectFromXY(r.minX, r.minY, r.maxX, r.maxY);
}
NorvCore::IMapRect* MapRectROFromGeoRect(const GeoRect& r) {
    return MapRectROFromXY(r.minX, r.minY, r.maxX, r.maxY);
}

GeoPoint GeoPointFromMapPoint(NorvCore::IMapPoint* point) {
    MapIntPoint p = IntPointFromMapPoint(point);
    return GeoPoint{p.x, p.y};
}

GeoRect GeoRectFromMapRect(NorvCore::IMapRect* rect) {
    MapIntRect r = IntRectFromMapRect(rect);
    return GeoRect(r.min_x, r.min_y, r.max_x, r.max_y);
}

HRESULT FillPointContainer(std::vector<GeoPoint>& points, const VARIANT& value) {
    if (is_nothing(value)) return S_FALSE;
    if (value.vt == VT_UNKNOWN) {
        if (!value.punkVal) return E_INVALIDARG;
        NorvCore::IMapPointPtr p;
        if (FAILED(value.punkVal->QueryInterface(NorvCore::IMapPoint::iid,
                                                 reinterpret_cast<void**>(&p))) ||
            !p)
            return E_INVALIDARG;
        // Reading the point runs the client's own getters, so what they throw is turned into a
        // result here.
        try {
            points.push_back(GeoPointFromMapPoint(p));
        } catch (...) {
            return E_INVALIDARG;
        }
        return S_OK;
    }
    // With VT_BYREF the variant holds a pointer to the array pointer, so parray could not be read
    // as below.
    if (!(value.vt & VT_ARRAY) || (value.vt & VT_BYREF)) return E_INVALIDARG;
    SAFEARRAY* a = value.parray;
    if (!a) return E_INVALIDARG;
    uint32_t dims = SafeArrayGetDim(a);
    if (dims != 1 && dims != 2) return E_INVALIDARG;
    int64_t count = dimension_count(a, 1);
    if (count < 0) return E_INVALIDARG;
    // Emptiness is decided before the element type is looked at, so an empty array of an
    // unsupported type also gives S_FALSE.
    if (count == 0) return S_FALSE;
    uint64_t total = uint64_t(count);
    if (dims == 2) {
        if (dimension_count(a, 2) != 2) return E_INVALIDARG;
        // The workers count single numbers: 3 by 2 elements make a total of 6 and yield 3 points.
        total *= 2;
    }
    // The workers read this many elements with no further bounds check, so the total must fit the
    // array's own count.
    if (total > safearray_count(a)) return E_INVALIDARG;

    LocalWorkerPairs<int32_t> ints;
    LocalWorkerPairs<double> doubles;
    LocalWorkerMapPoint map_points;
    ILocalWorker* worker = nullptr;
    switch (value.vt & VT_TYPEMASK) {
        case VT_I4:
        case VT_INT: worker = &ints; break;
        case VT_R8: worker = &doubles; break;
        case VT_UNKNOWN:
            // Each element is already a whole point, so a second dimension of two has no meaning.
            if (dims != 1) return E_INVALIDARG;
            worker = &map_points;
            break;
        default: return E_INVALIDARG;
    }
    // The variant's type chose the worker, but the array carries its own element size; a mismatch
    // would make the cast read past the data.
    if (!worker->ElementSizeOk(SafeArrayGetElemsize(a))) return E_INVALIDARG;
    // Holds the lock until the function returns, which covers the whole of Convert.
    DataAccess access(a);
    if (!access.data()) return E_INVALIDARG;
    if (!worker->Start(access.data(), total)) return E_INVALIDARG;
    try {
        return worker->Convert(points);
    } catch (...) {
        return E_INVALIDARG;
    }
}

HRESULT IntsFromVariant(const VARIANT& value, std::vector<int>& out) {
    if (is_nothing(value)) return S_FALSE;
    if (!(value.vt & VT_ARRAY) || (value.vt & VT_BYREF) || !value.parray) return E_INVALIDARG;
    SAFEARRAY* a = value.parray;
    if (SafeArrayGetDim(a) != 1) return E_INVALIDARG;
    VARTYPE vt = value.vt & VT_TYPEMASK;
    uint32_t size = SafeArrayGetElemsize(a);
    bool wide = vt == VT_I4 || vt == VT_INT;
    // Unlike in FillPointContainer, the type is checked before emptiness, so an empty array of
    // doubles is an error here.
    if (!(wide || vt == VT_I2)) return E_INVALIDARG;
    if (size != (wide ? 4u : 2u)) return E_INVALIDARG;
    int64_t count = dimension_count(a, 1);
    if (count < 0 || uint64_t(count) > safearray_count(a)) return E_INVALIDARG;
    if (count == 0) return S_FALSE;
    DataAccess access(a);
    if (!access.data()) return E_INVALIDARG;
    out.reserve(out.size() + size_t(count));
    // The 16-bit elements are widened with their sign, so -1 stays -1.
    for (int64_t i = 0; i < count; ++i)
        out.push_back(wide ? static_cast<const int32_t*>(access.data())[i]
                           : static_cast<const int16_t*>(access.data())[i]);
    return S_OK;
}

HRESULT PartsFromVariant(const VARIANT& value, size_t point_count, std::vector<int>& parts) {
    // IntsFromVariant appends, so sizes left from an earlier call would otherwise be counted too.
    parts.clear();
    HRESULT hr = IntsFromVariant(value, parts);
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE) {
        // Part sizes are ints, so a larger point count could not be held as a single part.
        if (point_count > size_t(INT32_MAX)) return E_INVALIDARG;
        parts.push_back(static_cast<int>(point_count));
        return S_OK;
    }
    // A plug-in's sizes must lie within its points: summed in 64 bits, none
    // negative.
    int64_t sum = 0;
    for (int n : parts) {
        if (n < 0) return E_INVALIDARG;
        sum += n;
    }
    // A smaller sum is accepted: for 10 points, sizes 4 and 3 pass and leave three points outside
    // the parts, while 6 and 5 fail.
    if (uint64_t(sum) > point_count) return E_INVALIDARG;
    return S_OK;
}

void MapPointsToDevice(NorvCore::IMapDevice* device, const std::vector<GeoPoint>& in,
                       std::vector<POINT>& out) {
    if (!device) throw std::runtime_error("null pointer");
    // Replaces the old contents, so out[i] always belongs to in[i]. If a later call throws, the
    // vector already has its full length.
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        // The false adopts the one reference the creator returns; adding another would leak an
        // object per point.
        NorvCore::IMapPointPtr map(MapPointFromGeoPoint(in[i]), false);
        NorvCore::IDevPointPtr dev;
        check_hresult(device->MapToDevice(map, &dev));
        out[i] = PointFromDevPoint(dev);
    }
}

}  // namespace NorvUtil
