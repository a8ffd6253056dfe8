// Device points, sizes and rectangles of the object model (pixels or printer
// units, 32-bit), with the creators and converters the window code uses.
// Values are stored as given: a rectangle may have its minimum above its
// maximum.
#pragma once

#include <cstdint>

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/types/win32_types.h"

namespace NorvCore {

// "screen or device point"
struct IDevPoint : IUnknown {
    static constexpr IID iid = make_guid("{B0E2A21F-815A-4E87-B720-2D11E53976FC}");
    using base = IUnknown;
    virtual HRESULT get_X(int32_t* out) = 0;
    virtual HRESULT put_X(int32_t value) = 0;
    virtual HRESULT get_Y(int32_t* out) = 0;
    virtual HRESULT put_Y(int32_t value) = 0;
    virtual HRESULT Set(int32_t x, int32_t y) = 0;
};

// "size in screen or device points"
struct IDevSize : IUnknown {
    static constexpr IID iid = make_guid("{A9FEDBE9-24F9-41E6-B2F4-32AAA76B8DD2}");
    using base = IUnknown;
    virtual HRESULT get_Width(int32_t* out) = 0;
    virtual HRESULT put_Width(int32_t value) = 0;
    virtual HRESULT get_Height(int32_t* out) = 0;
    virtual HRESULT put_Height(int32_t value) = 0;
    virtual HRESULT Set(int32_t width, int32_t height) = 0;
};

// "screen or device rectangle"
struct IDevRect : IUnknown {
    static constexpr IID iid = make_guid("{8479A4BF-8AE4-4668-BA49-C564BBB28EDD}");
    using base = IUnknown;
    virtual HRESULT get_Min(IDevPoint** out) = 0;
    virtual HRESULT get_Max(IDevPoint** out) = 0;
    virtual HRESULT get_MinX(int32_t* out) = 0;
    virtual HRESULT put_MinX(int32_t value) = 0;
    virtual HRESULT get_MinY(int32_t* out) = 0;
    virtual HRESULT put_MinY(int32_t value) = 0;
    virtual HRESULT get_MaxX(int32_t* out) = 0;
    virtual HRESULT put_MaxX(int32_t value) = 0;
    virtual HRESULT get_MaxY(int32_t* out) = 0;
    virtual HRESULT put_MaxY(int32_t value) = 0;
    virtual HRESULT get_Width(int32_t* out) = 0;
    virtual HRESULT get_Height(int32_t* out) = 0;
    virtual HRESULT Set(int32_t min_x, int32_t min_y, int32_t max_x, int32_t max_y) = 0;
};

_COM_SMARTPTR_TYPEDEF(IDevPoint);
_COM_SMARTPTR_TYPEDEF(IDevSize);
_COM_SMARTPTR_TYPEDEF(IDevRect);

}  // namespace NorvCore

namespace NorvUtil {

// New writable objects with one reference for the caller; they throw
// _com_error(E_OUTOFMEMORY) when the object cannot be made.
NorvCore::IDevPoint* DevPointFromXY(int32_t x, int32_t y);
NorvCore::IDevPoint* DevPointFromPoint(const POINT& point);
NorvCore::IDevSize* DevSizeFromXY(int32_t width, int32_t height);
// A rectangle over two new points (its Min and Max).
NorvCore::IDevRect* DevRectFromXY(int32_t min_x, int32_t min_y, int32_t max_x, int32_t max_y);
NorvCore::IDevRect* DevRectFromRect(const RECT& rect);

// The plain values of any implementation (ours or a client's): the point
// reads Y, then X; the rectangle MaxY, MaxX, MinY, MinX, not normalised.
// A null argument throws std::runtime_error "null pointer"; a failing getter
// throws _com_error with its result.
POINT PointFromDevPoint(NorvCore::IDevPoint* point);
RECT RectFromDevRect(NorvCore::IDevRect* rect);

}  // namespace NorvUtil
