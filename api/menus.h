// Sets of commands, menus and the context objects that carry information
// from the code that opens a menu to the commands in it.
#pragma once

#include "api/commands.h"
#include "api/device_values.h"
#include "api/map_point.h"

namespace NorvCore {

// "Set of commands"
struct IControlSet : IUnknown {
    static constexpr IID iid = make_guid("{482689B3-45DB-4E87-A786-3905E8A5E572}");
    using base = IUnknown;
    virtual HRESULT AddControl(IUnknown* control) = 0;
    virtual HRESULT RemoveControl(IUnknown* control) = 0;
};

struct ISubMenu;

struct IMenu : IControlSet {
    static constexpr IID iid = make_guid("{64AC9CC0-9883-42EF-BEFB-9EDCC3E1FCB0}");
    using base = IControlSet;
    virtual HRESULT AddSubMenu(BSTR placement_code, BSTR caption, ISubMenu** out) = 0;
};

struct ISubMenu : IMenu {
    static constexpr IID iid = make_guid("{8BCDC1F9-C9CE-4D5F-A83B-68BEB76B1400}");
    using base = IMenu;
    virtual HRESULT get_PlacementCode(BSTR* out) = 0;
    virtual HRESULT get_Caption(BSTR* out) = 0;
};

// "Context information storage": custom information by text key.
struct IContextBase : IUnknown {
    static constexpr IID iid = make_guid("{1FDE9FD2-C472-43F7-BC2B-18AD321F2A46}");
    using base = IUnknown;
    virtual HRESULT get_CustomInfo(BSTR key, VARIANT* out) = 0;
    virtual HRESULT put_CustomInfo(BSTR key, VARIANT value) = 0;
};

// "Pop-up menu": shown at a screen point, optionally with a context for its
// commands and a rectangle to keep clear of (both may be null).
struct IPopupMenu : IMenu {
    static constexpr IID iid = make_guid("{15761DFB-3384-4C24-A55F-1B92BDC92AE6}");
    using base = IMenu;
    virtual HRESULT Show(IDevPoint* pos, IContextBase* context, IDevRect* exclude) = 0;
};

// "Set of commands to be executed by keyboard shortcuts"
struct IAcceleratorTable : IControlSet {
    static constexpr IID iid = make_guid("{E0577C77-4D55-455D-8796-8664F400EA4E}");
    using base = IControlSet;
};

// "Context information for map view pop-up menu".  The map position is
// null when the menu was called by keyboard.
struct IPopupMenuMapViewContext : IUnknown {
    static constexpr IID iid = make_guid("{FA96FE13-33A3-4F02-97C2-FADB29172836}");
    using base = IUnknown;
    virtual HRESULT get_ScreenPos(IDevPoint** out) = 0;
    virtual HRESULT get_ClientPos(IDevPoint** out) = 0;
    virtual HRESULT get_MapPos(IMapPoint** out) = 0;
};

_COM_SMARTPTR_TYPEDEF(IControlSet);
_COM_SMARTPTR_TYPEDEF(IMenu);
_COM_SMARTPTR_TYPEDEF(ISubMenu);
_COM_SMARTPTR_TYPEDEF(IContextBase);
_COM_SMARTPTR_TYPEDEF(IPopupMenu);
_COM_SMARTPTR_TYPEDEF(IAcceleratorTable);
_COM_SMARTPTR_TYPEDEF(IPopupMenuMapViewContext);

}  // namespace NorvCore
