/*
 * Implements points, sizes and rectangles with 32-bit coordinates as COM objects, and turns any
 * implementation of their interfaces back into plain structures. The creators build the objects
 * and report lack of memory as a COM error. A rectangle holds no numbers itself: it forwards to
 * two point objects, which callers can also obtain and change. The converters first query for the
 * private interface and read the values in one call, and fall back to the public getters for
 * foreign objects.
 */
#include "api/device_values.h"

#include <new>
#include <stdexcept>

#include "platform/com/com_object.h"

namespace NorvUtil {
namespace {

class DevPoint final : public com_object<DevPoint, Private::IDevPointInternal> {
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
    int32_t GetX() override { return x_; }
    int32_t GetY() override { return y_; }
    POINT GetPoint() override { return POINT{x_, y_}; }

private:
    int32_t x_, y_;
};

// ReadOnly is fixed at compile time, so one class serves both kinds of size. The getters are the
// same for both, and each setter tests the flag before it stores anything.
template <bool ReadOnly>
class DevSize final : public com_object<DevSize<ReadOnly>, Private::IDevSizeInternal> {
public:
    DevSize(int32_t width, int32_t height) : width_(width), height_(height) {}

    HRESULT get_Width(int32_t* out) override {
        if (!out) return E_POINTER;
        *out = width_;
        return S_OK;
    }
    HRESULT put_Width(int32_t value) override {
        if (ReadOnly) return E_NOTIMPL;
        width_ = value;
        return S_OK;
    }
    HRESULT get_Height(int32_t* out) override {
        if (!out) return E_POINTER;
        *out = height_;
        return S_OK;
    }
    HRESULT put_Height(int32_t value) override {
        if (ReadOnly) return E_NOTIMPL;
        height_ = value;
        return S_OK;
    }
    HRESULT Set(int32_t width, int32_t height) override {
        if (ReadOnly) return E_NOTIMPL;
        width_ = width;
        height_ = height;
        return S_OK;
    }
    int32_t GetX() override { return width_; }
    int32_t GetY() override { return height_; }
    SIZE GetSize() override { return SIZE{width_, height_}; }

private:
    int32_t width_, height_;
};

// The corners are point objects of their own: changing Min through its own
// setters changes the rectangle.
class DevRect final : public com_object<DevRect, Private::IDevRectInternal> {
public:
    // The rectangle takes its own references to the points and does not copy their values, so
    // whoever else holds a point shares it with the rectangle. Both must be non-null, since the
    // methods use them unchecked.
    DevRect(const Private::IDevPointInternalPtr& min, const Private::IDevPointInternalPtr& max)
        : min_(min), max_(max) {}

    // The caller gets the live corner, not a snapshot: a later put_X on it shows in get_MinX,
    // get_Width and GetRect.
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
    // The size is maximum minus minimum with its sign kept: MinX 10 and MaxX 4 give a width of -6.
    HRESULT get_Width(int32_t* out) override { return span(min_->GetX(), max_->GetX(), out); }
    HRESULT get_Height(int32_t* out) override { return span(min_->GetY(), max_->GetY(), out); }
    HRESULT Set(int32_t min_x, int32_t min_y, int32_t max_x, int32_t max_y) override {
        // The minimum goes first, and any result other than S_OK ends the call before the maximum
        // is touched.
        HRESULT hr = min_->Set(min_x, min_y);
        if (hr != S_OK) return hr;
        max_->Set(max_x, max_y);
        return S_OK;
    }
    RECT GetRect() override { return RECT{min_->GetX(), min_->GetY(), max_->GetX(), max_->GetY()}; }

private:
    // The out pointer receives a reference of its own, which the caller must release; the
    // rectangle keeps its own.
    static HRESULT give(const Private::IDevPointInternalPtr& p, NorvCore::IDevPoint** out) {
        if (!out) return E_POINTER;
        *out = p.GetInterfacePtr();
        (*out)->AddRef();
        return S_OK;
    }
    // The difference wraps as 32-bit values do: no overflow on extreme corners.
    static HRESULT span(int32_t lo, int32_t hi, int32_t* out) {
        // Unsigned subtraction is defined modulo 2^32, where the signed one would be undefined on
        // overflow. From INT32_MIN to INT32_MAX the difference is 0xFFFFFFFF, which is handed out
        // as -1.
        if (!out) return E_POINTER;
        *out = static_cast<int32_t>(static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo));
        return S_OK;
    }

    Private::IDevPointInternalPtr min_, max_;
};

// Calls one getter through a member pointer and turns a failure into an exception, so the
// converters can read field after field without checking results. The call is still virtual and
// reaches the client's own implementation.
template <class T>
int32_t read(T* p, HRESULT (T::*get)(int32_t*)) {
    int32_t v = 0;
    check_hresult((p->*get)(&v));
    return v;
}

// Tells the program's own objects from foreign ones by asking for the private interface; null
// means foreign. A non-null result carries the reference that QueryInterface added, so callers
// wrap it in a smart pointer with `false`, which adopts that reference without adding another.
template <class Own, class Public>
Own* own_of(Public* p) {
    Own* own = nullptr;
    if (SUCCEEDED(p->QueryInterface(Own::iid, reinterpret_cast<void**>(&own)))) return own;
    return nullptr;
}

// The standard allocation exception is translated here, so that callers have only _com_error to
// handle.
Private::IDevPointInternal* make_point(int32_t x, int32_t y) {
    try {
        return DevPoint::create(x, y);
    } catch (const std::bad_alloc&) {
        _com_issue_error(E_OUTOFMEMORY);
    }
}

template <bool ReadOnly>
NorvCore::IDevSize* make_size(int32_t width, int32_t height) {
    try {
        return DevSize<ReadOnly>::create(width, height);
    } catch (const std::bad_alloc&) {
        _com_issue_error(E_OUTOFMEMORY);
    }
}

}  // namespace

NorvCore::IDevPoint* DevPointFromXY(int32_t x, int32_t y) { return make_point(x, y); }

NorvCore::IDevPoint* DevPointFromPoint(const POINT& point) {
    return DevPointFromXY(point.x, point.y);
}

NorvCore::IDevSize* DevSizeFromXY(int32_t width, int32_t height) {
    return make_size<false>(width, height);
}
NorvCore::IDevSize* DevSizeFromSize(const SIZE& size) { return make_size<false>(size.cx, size.cy); }
NorvCore::IDevSize* DevSizeROFromXY(int32_t width, int32_t height) {
    return make_size<true>(width, height);
}
NorvCore::IDevSize* DevSizeROFromSize(const SIZE& size) { return make_size<true>(size.cx, size.cy); }

NorvCore::IDevRect* DevRectFromXY(int32_t min_x, int32_t min_y, int32_t max_x, int32_t max_y) {
    // Each smart pointer adopts the new point's first reference. If the second point or the
    // rectangle cannot be made, unwinding releases what exists already; on success the rectangle's
    // own references keep the points alive after these locals go.
    Private::IDevPointInternalPtr min(make_point(min_x, min_y), false);
    Private::IDevPointInternalPtr max(make_point(max_x, max_y), false);
    try {
        return DevRect::create(min, max);
    } catch (const std::bad_alloc&) {
        _com_issue_error(E_OUTOFMEMORY);
    }
}

NorvCore::IDevRect* DevRectFromRect(const RECT& rect) {
    // Left and top become the minimum, right and bottom the maximum, with no swapping, so an
    // inverted RECT comes back from GetRect unchanged.
    return DevRectFromXY(rect.left, rect.top, rect.right, rect.bottom);
}

POINT PointFromDevPoint(NorvCore::IDevPoint* point) {
    if (!point) throw std::runtime_error("null pointer");
    // `own` lives only for this if statement, and the reference from the query is released on the
    // way out, after the values have been copied into the result.
    if (Private::IDevPointInternalPtr own(own_of<Private::IDevPointInternal>(point), false); own)
        return own->GetPoint();
    POINT p;
    // A failing getter throws out of the function, so a half-filled structure is never returned.
    p.y = read(point, &NorvCore::IDevPoint::get_Y);
    p.x = read(point, &NorvCore::IDevPoint::get_X);
    return p;
}

SIZE SizeFromDevSize(NorvCore::IDevSize* size) {
    if (!size) throw std::runtime_error("null pointer");
    if (Private::IDevSizeInternalPtr own(own_of<Private::IDevSizeInternal>(size), false); own)
        return own->GetSize();
    SIZE s;
    s.cy = read(size, &NorvCore::IDevSize::get_Height);
    s.cx = read(size, &NorvCore::IDevSize::get_Width);
    return s;
}

RECT RectFromDevRect(NorvCore::IDevRect* rect) {
    if (!rect) throw std::runtime_error("null pointer");
    if (Private::IDevRectInternalPtr own(own_of<Private::IDevRectInternal>(rect), false); own)
        return own->GetRect();
    // Four separate calls read the foreign rectangle, so the result is a consistent snapshot only
    // if the rectangle does not change between them.
    RECT r;
    r.bottom = read(rect, &NorvCore::IDevRect::get_MaxY);
    r.right = read(rect, &NorvCore::IDevRect::get_MaxX);
    r.top = read(rect, &NorvCore::IDevRect::get_MinY);
    r.left = read(rect, &NorvCore::IDevRect::get_MinX);
    return r;
}

}  // namespace NorvUtil
