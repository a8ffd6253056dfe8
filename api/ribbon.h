// The ribbon of a city window as the object model shows it: the ribbon bar,
// its tabs and groups, the search groups of plug-ins, and the controls that
// plug-ins put into groups.
#pragma once

#include "api/commands.h"
#include "api/menus.h"
#include "platform/types/win32_types.h"
#include "platform/win32/window_types.h"

namespace gdi {
struct dc_object;
}
using HDC = gdi::dc_object*;

namespace NorvCore {

enum RibbonGroupType : int32_t {
    RibbonGroupTypeSimple = 1,
    RibbonGroupTypeEx = 2,
    RibbonGroupTypeSearch = 3,
};

struct IRibbonTab;
struct IRibbonGroup;

struct IRibbonBar : IUnknown {
    static constexpr IID iid = make_guid("{B8513460-6DFA-4842-967D-0CC745A625EF}");
    using base = IUnknown;
    virtual HRESULT get_Tab(BSTR tag, IRibbonTab** out) = 0;
    virtual HRESULT CreateTab(BSTR tag, BSTR placement_code, BSTR name, IRibbonTab** out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IRibbonBar);

// "The named part of the ribbon bar"
struct IRibbonTab : IUnknown {
    static constexpr IID iid = make_guid("{959D410B-CFFA-41F2-B354-E4AB948516F7}");
    using base = IUnknown;
    virtual HRESULT get_Group(BSTR tag, IRibbonGroup** out) = 0;
    virtual HRESULT CreateGroup(RibbonGroupType type, BSTR tag, BSTR placement_code, BSTR name,
                                IRibbonGroup** out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IRibbonTab);

// "The named group of commands and controls inside ribbon tab"
struct IRibbonGroup : IUnknown {
    static constexpr IID iid = make_guid("{0BF550C7-CEAB-4AF2-B939-92B69C625413}");
    using base = IUnknown;
    virtual HRESULT SetIcon(IUnknown* icon) = 0;
};
_COM_SMARTPTR_TYPEDEF(IRibbonGroup);

// A plug-in's own control in a ribbon group; the ribbon asks for a second
// instance when it shows the control a second time (the quick-access row,
// the pop-up of a collapsed group).
struct IRibbonGroupControl : IUnknown {
    static constexpr IID iid = make_guid("{1729520F-168D-4D6F-801E-BA2208105662}");
    using base = IUnknown;
    virtual HRESULT Clone(IRibbonGroupControl** out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IRibbonGroupControl);

// "Search ribbon group"
struct ISearchRibbonGroup : IUnknown {
    static constexpr IID iid = make_guid("{677540CD-6416-40CF-94AE-826AECF2DEAB}");
    using base = IUnknown;
    virtual HRESULT SetGroupImage(IUnknown* icon) = 0;
    // A null disabled tooltip takes the value of the first.
    virtual HRESULT SetSearchButtonTooltips(BSTR tooltip, BSTR tooltip_disabled) = 0;
    virtual HRESULT SetClearButtonTooltips(BSTR tooltip, BSTR tooltip_disabled) = 0;
    virtual HRESULT IsSearchEnabled(VARIANT_BOOL* out) = 0;
    virtual HRESULT IsClearEnabled(VARIANT_BOOL* out) = 0;
    virtual HRESULT DoSearch() = 0;
    virtual HRESULT ClearAll() = 0;
    virtual HRESULT SetQueryDescription(BSTR title, BSTR text) = 0;
    virtual HRESULT SetGroupImageTooltip(BSTR tooltip) = 0;
};
_COM_SMARTPTR_TYPEDEF(ISearchRibbonGroup);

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
