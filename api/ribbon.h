// The ribbon of a city window as the object model shows it: the ribbon bar,
// its tabs and groups, the search groups of plug-ins, and the controls that
// plug-ins put into groups.
#pragma once

#include "api/commands.h"
#include "api/menus.h"
#include "api/sdk/norv_core.h"
#include "platform/types/win32_types.h"
#include "platform/win32/window_types.h"

namespace NorvCore {

// How the ribbon hosts a plug-in's own control, in place of an ActiveX
// control's in-place interfaces (the program has no ActiveX).  The control
// also answers IRibbonGroupControl and IControlPlacement, and
// IControlAppearance for its tooltip (caption, description, icon).
//
// A windowed control makes a child window of its own in the host's window;
// a windowless one is drawn by the host over the ribbon's background and
// gets the host's mouse and keyboard messages.  Every call comes on the
// ribbon's thread.
struct IRibbonHostedControl : IUnknown {
    static constexpr IID iid = make_guid("{6C0E3C52-29B8-4C43-9E51-3A7B1F6D2C84}");
    using base = IUnknown;
    // The size the control takes in the ribbon, in pixels.
    virtual HRESULT GetExtent(SIZE* out) = 0;
    // A windowed control makes its window as a child of `host` at (0, 0)
    // with its extent and gives it (S_OK); a windowless one answers S_FALSE
    // and null.  Called once, when the host first gets a size.
    virtual HRESULT CreateControlWindow(HWND host, HWND* out) = 0;
    // Windowless controls: draws the control into the rectangle of the DC
    // (the host's client area; the ribbon's background is already there).
    virtual HRESULT Draw(HDC dc, const RECT* rect) = 0;
    // Windowless controls: a mouse, keyboard or focus message of the host
    // (points in its client coordinates); S_OK when the control used it.
    virtual HRESULT OnHostMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) = 0;
    // The pop-up windows the control opens (the lists of its combo boxes),
    // at most `capacity`: clicks in them leave the ribbon's pop-ups open.
    virtual HRESULT GetDropDownWindows(HWND* windows, UINT capacity, UINT* count) = 0;
    // The host is going: the control lets go of its window (the host
    // destroys it with its own).
    virtual HRESULT OnHostDestroyed() = 0;
};
_COM_SMARTPTR_TYPEDEF(IRibbonHostedControl);

}  // namespace NorvCore
