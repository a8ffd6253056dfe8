// The result grid's side of the directory interfaces (api/directory.h has
// the directories, the cell factory and the plain cell controller): the
// grid (IDirectoryView), its view cells, the cell controllers' further
// interfaces (HTML, expandable, copyable), the object a cell
// fills with a tool tip (IHitTestFill) and the named raster set of a card's
// pictures (IRasterSet).  Members stand in vtable order.
//
// Device contexts cross these interfaces as HDC (this system's device
// contexts are objects, not 32-bit numbers).
#pragma once

#include <cstdint>

#include "api/device_values.h"
#include "api/directory.h"
#include "api/menus.h"
#include "api/rasters.h"
#include "api/sdk/norv_core.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/gdi/gdi.h"

namespace NorvCore {
namespace Private {

// Asked of a controller before every draw of its HTML cell (the
// organisation card brings its banner up to date there).
struct IDirectoryViewCellControllerInternal : IUnknown {
    static constexpr IID iid = make_guid("{2C6B0E7A-8F41-4D93-B5A2-61E0C94D7F18}");
    using base = IUnknown;
    virtual HRESULT OnBeforeDraw() = 0;
};
_COM_SMARTPTR_TYPEDEF(IDirectoryViewCellControllerInternal);

}  // namespace Private
}  // namespace NorvCore
