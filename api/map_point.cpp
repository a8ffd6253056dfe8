#include "api/map_point.h"

#include <new>

#include "platform/com/com_object.h"

namespace NorvUtil {
namespace {

class MapPoint final : public com_object<MapPoint, NorvCore::IMapPoint> {
public:
    MapPoint(double x, double y) : x_(x), y_(y) {}

    HRESULT get_X(double* value) override {
        if (!value) return E_POINTER;
        *value = x_;
        return S_OK;
    }
    HRESULT put_X(double value) override {
        x_ = value;
        return S_OK;
    }
    HRESULT get_Y(double* value) override {
        if (!value) return E_POINTER;
        *value = y_;
        return S_OK;
    }
    HRESULT put_Y(double value) override {
        y_ = value;
        return S_OK;
    }
    HRESULT Set(double x, double y) override {
        x_ = x;
        y_ = y;
        return S_OK;
    }

private:
    double x_, y_;
};

}  // namespace

NorvCore::IMapPoint* MapPointFromXY(double x, double y) {
    try {
        return MapPoint::create(x, y);
    } catch (const std::bad_alloc&) {
        _com_issue_error(E_OUTOFMEMORY);
    }
}

}  // namespace NorvUtil
