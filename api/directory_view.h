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
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/gdi/gdi.h"

namespace NorvCore {

struct IDirectoryViewCell;

// "Named set of rasters": get_Raster answers S_OK with null for a tag that
// is not in the set.
struct IRasterSet : IUnknown {
    static constexpr IID iid = make_guid("{EB703179-7340-4A56-9F5A-EF38985B1DB5}");
    using base = IUnknown;
    virtual HRESULT get_Raster(BSTR tag, IRaster** out) = 0;
};

// What a cell fills for a tool tip.
struct IHitTestFill : IUnknown {
    static constexpr IID iid = make_guid("{8CE46871-64F4-4B1D-B767-F635FC84EF92}");
    using base = IUnknown;
    virtual HRESULT SetImage(IUnknown* icon) = 0;
    virtual HRESULT SetCaption(BSTR caption) = 0;
    virtual HRESULT SetDescription(BSTR description) = 0;
    virtual HRESULT SetRect(IDevRect* rect) = 0;
};

// The grid as its cells see it.
struct IDirectoryView : IUnknown {
    static constexpr IID iid = make_guid("{C76205E6-35FE-4DDC-83AB-833D4649348D}");
    using base = IUnknown;
    virtual HRESULT OnCellChanged(IDirectoryViewCell* cell) = 0;
    virtual HRESULT EnsureVisible(IDirectoryViewCell* cell) = 0;
};

// One row of a grid; points and rectangles are the cell's own (y from the
// top of the row).
struct IDirectoryViewCell : IUnknown {
    static constexpr IID iid = make_guid("{7F38FFDC-CAD4-4711-8485-A2C5941EBA82}");
    using base = IUnknown;
    virtual HRESULT CalcHeight(HDC dc, int32_t width, int32_t* out) = 0;
    virtual HRESULT Draw(HDC dc, IDevRect* bounds) = 0;
    virtual HRESULT OnSetCursor(IDevPoint* point, VARIANT_BOOL* out) = 0;
    virtual HRESULT OnClick(IDevPoint* point) = 0;
    virtual HRESULT FillContextMenu(IDevPoint* point, IMenu* menu) = 0;
    virtual HRESULT get_Controller(IDirectoryViewCellController** out) = 0;
    virtual HRESULT putref_Controller(IDirectoryViewCellController* controller) = 0;
    virtual HRESULT get_View(IDirectoryView** out) = 0;
    virtual HRESULT putref_View(IDirectoryView* view) = 0;
    virtual HRESULT HitTest(IDevPoint* point, IHitTestFill* fill, VARIANT_BOOL* out) = 0;
};

struct IDirectoryHTMLViewCell : IUnknown {
    static constexpr IID iid = make_guid("{40FF86FB-777E-4ABF-A9B9-08249FDB0966}");
    using base = IUnknown;
    virtual HRESULT Update() = 0;
    virtual HRESULT GetParentElementID(BSTR element_id, BSTR* out) = 0;
};

struct IDirectoryHTMLViewCellController : IUnknown {
    static constexpr IID iid = make_guid("{3D918276-3714-49DE-A4C9-28FB726221D7}");
    using base = IUnknown;
    virtual HRESULT MakeContent(BSTR* out) = 0;
    virtual HRESULT get_Images(IRasterSet** out) = 0;
    // An empty id when no element with an id is under the cursor.
    virtual HRESULT OnSetCursor(BSTR element_id, VARIANT_BOOL* out) = 0;
    // A click on an <a> element.
    virtual HRESULT OnLink(BSTR id) = 0;
    virtual HRESULT OnClick(BSTR element_id) = 0;
    virtual HRESULT FillContextMenu(BSTR element_id, IMenu* menu) = 0;
    virtual HRESULT HitTest(BSTR element_id, IHitTestFill* fill, VARIANT_BOOL* out) = 0;
};

struct IDirectoryExpandableViewCellController : IUnknown {
    static constexpr IID iid = make_guid("{7855C715-DCBB-4998-A575-C7F4307B79AF}");
    using base = IUnknown;
    virtual HRESULT get_CanExpand(VARIANT_BOOL* out) = 0;
    virtual HRESULT get_CanCollapse(VARIANT_BOOL* out) = 0;
    virtual HRESULT Expand() = 0;
    virtual HRESULT Collapse() = 0;
};

struct IDirectoryClipboardViewCellController : IUnknown {
    static constexpr IID iid = make_guid("{07413F58-659B-4233-A49D-ABA1EECEFBB8}");
    using base = IUnknown;
    virtual HRESULT MakeClipboardContentText(BSTR* out) = 0;
    virtual HRESULT MakeClipboardContentHTML(BSTR* out) = 0;
};

_COM_SMARTPTR_TYPEDEF(IRasterSet);
_COM_SMARTPTR_TYPEDEF(IHitTestFill);
_COM_SMARTPTR_TYPEDEF(IDirectoryView);
_COM_SMARTPTR_TYPEDEF(IDirectoryViewCell);
_COM_SMARTPTR_TYPEDEF(IDirectoryHTMLViewCell);
_COM_SMARTPTR_TYPEDEF(IDirectoryHTMLViewCellController);
_COM_SMARTPTR_TYPEDEF(IDirectoryExpandableViewCellController);
_COM_SMARTPTR_TYPEDEF(IDirectoryClipboardViewCellController);

}  // namespace NorvCore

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
