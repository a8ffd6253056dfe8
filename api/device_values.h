// Device points, sizes and rectangles of the object model (pixels or printer
// units, 32-bit), with the creators and converters the window code uses.
// Values are stored as given: a rectangle may have its minimum above its
// maximum.
#pragma once

#include <cstdint>

#include "api/sdk/norv_core.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/types/win32_types.h"

namespace NorvUtil {
namespace Private {

// The plain values of the program's own objects, read without a round of
// COM calls.
struct IDevPointInternal : NorvCore::IDevPoint {
    static constexpr IID iid = make_guid("{15D3546C-0C94-49D2-B826-071C71BC50A6}");
    using base = NorvCore::IDevPoint;
    virtual int32_t GetX() = 0;
    virtual int32_t GetY() = 0;
    virtual POINT GetPoint() = 0;
};
_COM_SMARTPTR_TYPEDEF(IDevPointInternal);

struct IDevSizeInternal : NorvCore::IDevSize {
    static constexpr IID iid = make_guid("{D797E028-24B1-4280-9251-CEE4EE424337}");
    using base = NorvCore::IDevSize;
    virtual int32_t GetX() = 0;  // width
    virtual int32_t GetY() = 0;  // height
    virtual SIZE GetSize() = 0;
};
_COM_SMARTPTR_TYPEDEF(IDevSizeInternal);

struct IDevRectInternal : NorvCore::IDevRect {
    static constexpr IID iid = make_guid("{D0FCEE04-1972-4FAE-9596-271FD64F8C6B}");
    using base = NorvCore::IDevRect;
    virtual RECT GetRect() = 0;  // as stored, not normalised
};
_COM_SMARTPTR_TYPEDEF(IDevRectInternal);

}  // namespace Private

// New writable objects with one reference for the caller; they throw
// _com_error(E_OUTOFMEMORY) when the object cannot be made.
NorvCore::IDevPoint* DevPointFromXY(int32_t x, int32_t y);
NorvCore::IDevPoint* DevPointFromPoint(const POINT& point);
NorvCore::IDevSize* DevSizeFromXY(int32_t width, int32_t height);
NorvCore::IDevSize* DevSizeFromSize(const SIZE& size);
// Read-only sizes: every setter answers E_NOTIMPL and changes nothing.
NorvCore::IDevSize* DevSizeROFromXY(int32_t width, int32_t height);
NorvCore::IDevSize* DevSizeROFromSize(const SIZE& size);
// A rectangle over two new points (its Min and Max).
NorvCore::IDevRect* DevRectFromXY(int32_t min_x, int32_t min_y, int32_t max_x, int32_t max_y);
NorvCore::IDevRect* DevRectFromRect(const RECT& rect);

// The plain values of any implementation: ours through the private
// interfaces, a client's by its getters: the point reads Y, then X; the size
// Height, then Width; the rectangle MaxY, MaxX, MinY, MinX, not normalised.
// A null argument throws std::runtime_error "null pointer"; a failing getter
// throws _com_error with its result.
POINT PointFromDevPoint(NorvCore::IDevPoint* point);
SIZE SizeFromDevSize(NorvCore::IDevSize* size);
RECT RectFromDevRect(NorvCore::IDevRect* rect);

}  // namespace NorvUtil
