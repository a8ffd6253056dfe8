// The command interfaces of the object model: what a command does, how it
// looks, where it goes, which key runs it and whether it is available,
// enabled and checked.  Every button, menu item, shortcut and map command
// answers them; the ribbon, menus, accelerator table and action container
// only ever ask these interfaces.
//
// Only `ICommandAction` is required of a command.  One without
// `IControlState` counts as always available, one without `ICommandState` as
// enabled and unchecked.
#pragma once

#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace NorvCore {

// "Command for UI"
struct ICommandAction : IUnknown {
    static constexpr IID iid = make_guid("{56C38587-A7D2-4508-A35C-DA0249EE6645}");
    using base = IUnknown;
    virtual HRESULT OnCommand() = 0;
};

// "Command appearance".  The icon is an `IRaster` or an `IRasterBag` (the
// sizes of one icon), or null.
struct IControlAppearance : IUnknown {
    static constexpr IID iid = make_guid("{4F46696D-9CCF-4953-B936-31E5B8763044}");
    using base = IUnknown;
    virtual HRESULT get_Tag(BSTR* out) = 0;
    virtual HRESULT get_Caption(BSTR* out) = 0;
    virtual HRESULT get_Description(BSTR* out) = 0;
    virtual HRESULT get_Icon(IUnknown** out) = 0;
};

// The keyboard shortcut: bits 0-15 the virtual-key code, bits 16-23 the flag
// byte of an accelerator entry (FVIRTKEY 0x01, FSHIFT 0x04, FCONTROL 0x08,
// FALT 0x10); 0 is no shortcut.  0x90050 is Ctrl+P, 0x10071 is F2.
struct ICommandAccelerator : IUnknown {
    static constexpr IID iid = make_guid("{0C043BDE-73D5-4049-A1DF-6B26F01D1FD1}");
    using base = IUnknown;
    virtual HRESULT get_Accelerator(int32_t* out) = 0;
};

// "Format: (group code)(:)(position inside the group)"
struct IControlPlacement : IUnknown {
    static constexpr IID iid = make_guid("{2017A77A-043B-48A0-B3EA-F0504EC6CB2B}");
    using base = IUnknown;
    virtual HRESULT get_PlacementCode(BSTR* out) = 0;
};

// An unavailable command is not shown at all.
struct IControlState : IUnknown {
    static constexpr IID iid = make_guid("{37F40CEC-1672-4032-904E-E7DA15327620}");
    using base = IUnknown;
    virtual HRESULT get_Available(VARIANT_BOOL* out) = 0;
};

struct ICommandState : IControlState {
    static constexpr IID iid = make_guid("{6C91FE90-B064-48B0-A4B2-4A2EBDC94DE7}");
    using base = IControlState;
    virtual HRESULT get_Enabled(VARIANT_BOOL* out) = 0;
    virtual HRESULT get_Checked(VARIANT_BOOL* out) = 0;
};

// Whether the command may go on the quick-access toolbar.
struct ICommandQuickAccessOptions : IUnknown {
    static constexpr IID iid = make_guid("{572796F9-EFE2-4C91-A670-C4966E3DC9E2}");
    using base = IUnknown;
    virtual HRESULT IsQuickAccessEnabled(VARIANT_BOOL* out) = 0;
};

// A command that drops down a control of its own.
struct ICommandPopup : IUnknown {
    static constexpr IID iid = make_guid("{48BD529A-7AD1-4416-99A1-29EC9EE2558E}");
    using base = IUnknown;
    virtual HRESULT get_PopupControl(IUnknown** out) = 0;
};

// "Interface to mark child component"
struct IChildControl : IUnknown {
    static constexpr IID iid = make_guid("{5EE60AD6-BB89-4780-9848-ADE9B8CED065}");
    using base = IUnknown;
    virtual HRESULT get_ParentControl(IUnknown** out) = 0;
};

// Named properties of a command (such as "Norv.ButtonStyle").
struct IPropertySet : IUnknown {
    static constexpr IID iid = make_guid("{298AABF0-95F0-44D9-AA7C-1E5927AE5D49}");
    using base = IUnknown;
    virtual HRESULT get_Property(BSTR name, VARIANT* out) = 0;
    virtual HRESULT put_Property(BSTR name, VARIANT value) = 0;
};

_COM_SMARTPTR_TYPEDEF(ICommandAction);
_COM_SMARTPTR_TYPEDEF(IControlAppearance);
_COM_SMARTPTR_TYPEDEF(ICommandAccelerator);
_COM_SMARTPTR_TYPEDEF(IControlPlacement);
_COM_SMARTPTR_TYPEDEF(IControlState);
_COM_SMARTPTR_TYPEDEF(ICommandState);
_COM_SMARTPTR_TYPEDEF(ICommandQuickAccessOptions);
_COM_SMARTPTR_TYPEDEF(ICommandPopup);
_COM_SMARTPTR_TYPEDEF(IChildControl);
_COM_SMARTPTR_TYPEDEF(IPropertySet);

}  // namespace NorvCore
