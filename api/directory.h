// The directory pane in the object model: directories and their search
// cursors, the collection of pages (directories and plug-ins' own pages),
// the criteria helper that tells whether a directory understood a whole
// query, and area filters of a search.
#pragma once

#include <cstdint>

#include "api/criteria.h"
#include "api/map_point.h"
#include "api/map_rect.h"
#include "api/menus.h"
#include "api/sdk/norv_core.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/win32/window_types.h"

namespace NorvCore {

// What ICustomPage::get_Control hands out: the program hosts no ActiveX
// controls, so a plug-in's page is a window of its own that it makes in the
// page's host window.  The host asks once, when it first gets a positive
// size, and keeps the window sized to its client area.  Every call comes on
// the window's thread.
struct ICustomPageWindow : IUnknown {
    static constexpr IID iid = make_guid("{3F5A2B71-8C4E-4D19-A6B3-0E7D95C21F48}");
    using base = IUnknown;
    // Makes the page's window as a child of `host` and gives it (S_OK).
    virtual HRESULT CreatePageWindow(HWND host, HWND* out) = 0;
    // The host is going: the plug-in lets go of its window (the host
    // destroys it with its own).
    virtual HRESULT OnHostDestroyed() = 0;
};
_COM_SMARTPTR_TYPEDEF(ICustomPageWindow);

}  // namespace NorvCore
