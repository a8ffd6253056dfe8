#include "api/device_values.h"

#include <new>
#include <stdexcept>

#include "platform/com/com_object.h"

namespace NorvUtil {
namespace {

class DevPoint final : public com_object<DevPoint, NorvCore::IDevPoint> {
public:
    DevPoint(int32_t x, int32_t y) : x_(x), y_(y) {}

    HRESULT get_X(int32_t* out) override {
        if (!out) return E_POINTER;
        *out = x_;
        return S_OK;
    }
    HRESULT put_X(int32_t value) override {
        x_ = value;
        return S_OK;
    }
    HRESULT get_Y(int32_t* out) override {
        if (!out) return E_POINTER;
        *out = y_;
        return S_OK;
    }
    HRESULT put_Y(int32_t value) override {
        y_ = value;
        return S_OK;
    }
    HRESULT Set(int32_t x, int32_t y) override {
        x_ = x;
        y_ = y;
        return S_OK;
    }

private:
    int32_t x_, y_;
};

class DevSize final : public com_object<DevSize, NorvCore::IDevSize> {
public:
    DevSize(int32_t width, int32_t height) : width_(width), height_(height) {}

    HRESULT get_Width(int32_t* out) override {
        if (!out) return E_POINTER;
        *out = width_;
        return S_OK;
    }
    HRESULT put_Width(int32_t value) override {
        width_ = value;
        return S_OK;
    }
    HRESULT get_Height(int32_t* out) override {
        if (!out) return E_POINTER;
        *out = height_;
        return S_OK;
    }
    HRESULT put_Height(int32_t value) override {
        height_ = value;
        return S_OK;
    }
    HRESULT Set(int32_t width, int32_t height) override {
        width_ = width;
        height_ = height;
        return S_OK;
    }

private:
    int32_t width_, height_;
};

// The corners are point objects of their own: changing Min through its own
// setters changes the rectangle.
class DevRect final : public com_object<DevRect, NorvCore::IDevRect> {
public:
    DevRect(const NorvCore::IDevPointPtr& min, const NorvCore::IDevPointPtr& max)
        : min_(min), max_(max) {}

    HRESULT get_Min(NorvCore::IDevPoint** out) override { return give(min_, out); }
    HRESULT get_Max(NorvCore::IDevPoint** out) override { return give(max_, out); }
    HRESULT get_MinX(int32_t* out) override { return min_->get_X(out); }
    HRESULT put_MinX(int32_t value) override { return min_->put_X(value); }
    HRESULT get_MinY(int32_t* out) override { return min_->get_Y(out); }
    HRESULT put_MinY(int32_t value) override { return min_->put_Y(value); }
    HRESULT get_MaxX(int32_t* out) override { return max_->get_X(out); }
    HRESULT put_MaxX(int32_t value) override { return max_->put_X(value); }
    HRESULT get_MaxY(int32_t* out) override { return max_->get_Y(out); }
    HRESULT put_MaxY(int32_t value) override { return max_->put_Y(value); }
    HRESULT get_Width(int32_t* out) override { return span(&NorvCore::IDevPoint::get_X, out); }
    HRESULT get_Height(int32_t* out) override { return span(&NorvCore::IDevPoint::get_Y, out); }
    HRESULT Set(int32_t min_x, int32_t min_y, int32_t max_x, int32_t max_y) override {
        HRESULT hr = min_->Set(min_x, min_y);
        if (hr != S_OK) return hr;
        max_->Set(max_x, max_y);
        return S_OK;
    }

private:
    static HRESULT give(const NorvCore::IDevPointPtr& p, NorvCore::IDevPoint** out) {
        if (!out) return E_POINTER;
        *out = p;
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT span(HRESULT (NorvCore::IDevPoint::*get)(int32_t*), int32_t* out) {
        if (!out) return E_POINTER;
        int32_t lo = 0, hi = 0;
        if (HRESULT hr = (min_.GetInterfacePtr()->*get)(&lo); FAILED(hr)) return hr;
        if (HRESULT hr = (max_.GetInterfacePtr()->*get)(&hi); FAILED(hr)) return hr;
        *out = static_cast<int32_t>(static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo));
        return S_OK;
    }

    NorvCore::IDevPointPtr min_, max_;
};

int32_t read(NorvCore::IDevPoint* p, HRESULT (NorvCore::IDevPoint::*get)(int32_t*)) {
    int32_t v = 0;
    check_hresult((p->*get)(&v));
    return v;
}

int32_t read(NorvCore::IDevRect* r, HRESULT (NorvCore::IDevRect::*get)(int32_t*)) {
    int32_t v = 0;
    check_hresult((r->*get)(&v));
    return v;
}

}  // namespace

NorvCore::IDevPoint* DevPointFromXY(int32_t x, int32_t y) {
    try {
        return DevPoint::create(x, y);
    } catch (const std::bad_alloc&) {
        _com_issue_error(E_OUTOFMEMORY);
    }
}

NorvCore::IDevPoint* DevPointFromPoint(const POINT& point) {
    return DevPointFromXY(point.x, point.y);
}

NorvCore::IDevSize* DevSizeFromXY(int32_t width, int32_t height) {
    try {
        return DevSize::create(width, height);
    } catch (const std::bad_alloc&) {
        _com_issue_error(E_OUTOFMEMORY);
    }
}

NorvCore::IDevRect* DevRectFromXY(int32_t min_x, int32_t min_y, int32_t max_x, int32_t max_y) {
    NorvCore::IDevPointPtr min(DevPointFromXY(min_x, min_y), false);
    NorvCore::IDevPointPtr max(DevPointFromXY(max_x, max_y), false);
    try {
        return DevRect::create(min, max);
    } catch (const std::bad_alloc&) {
        _com_issue_error(E_OUTOFMEMORY);
    }
}

NorvCore::IDevRect* DevRectFromRect(const RECT& rect) {
    return DevRectFromXY(rect.left, rect.top, rect.right, rect.bottom);
}

POINT PointFromDevPoint(NorvCore::IDevPoint* point) {
    if (!point) throw std::runtime_error("null pointer");
    POINT p;
    p.y = read(point, &NorvCore::IDevPoint::get_Y);
    p.x = read(point, &NorvCore::IDevPoint::get_X);
    return p;
}

RECT RectFromDevRect(NorvCore::IDevRect* rect) {
    if (!rect) throw std::runtime_error("null pointer");
    RECT r;
    r.bottom = read(rect, &NorvCore::IDevRect::get_MaxY);
    r.right = read(rect, &NorvCore::IDevRect::get_MaxX);
    r.top = read(rect, &NorvCore::IDevRect::get_MinY);
    r.left = read(rect, &NorvCore::IDevRect::get_MinX);
    return r;
}

}  // namespace NorvUtil
