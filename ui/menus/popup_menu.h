// The popup menu of a city window: commands and sub-menus added in any
// order, built and shown by Show.
//
// The context given to Show becomes the window's execution context for as
// long as the menu is open and its command runs; the menu object stores
// itself in that context (under "Norv.PopupMenuPreserve"), so it stays alive
// while its commands run whatever its creator does with its own reference.
// While the menu is tracked it counts as an open popup of the action
// container, which keeps the context across idle periods.  The chosen item's
// id is posted as WM_COMMAND to the owner's command window, which runs the
// registered command (when its state allows).
//
// Keeping the menu in the context ties it to the container until the
// context is dropped at the next idle pass; a window that closes right
// after a menu should clear the context (SetExecContext(nullptr)) first.
#pragma once

#include <memory>

#include "api/menus.h"
#include "platform/win32/window_types.h"
#include "ui/commands/action_container.h"
#include "ui/menus/menu_base.h"

namespace NorvUtil {

// The city window a popup menu belongs to, as the menu needs it (the
// per-city context stands behind it).
class PopupMenuOwner {
public:
    virtual ~PopupMenuOwner() = default;
    // The window that owns the menu while it is shown (the frame); null when
    // the window is gone, so that nothing is shown.
    virtual HWND GetMenuOwnerWindow() = 0;
    // The window that runs the chosen command (it gets WM_COMMAND); null
    // sends it to the action container's own window.
    virtual HWND GetCommandWindow() { return nullptr; }
};

namespace Private {

// What the toolkit needs to show a popup menu in a bar of its own.
struct IPopupMenuInternal : IUnknown {
    static constexpr IID iid = make_guid("{A5D41476-47BC-48CE-AB37-FBBCC4C89C8B}");
    using base = IUnknown;
    // Sets the execution context (null clears it) and builds the Win32 menu,
    // owned by the caller; *out is null when nothing would show.
    virtual HRESULT PrepareMenu(NorvCore::IContextBase* context, HMENU* out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IPopupMenuInternal);

}  // namespace Private

class NorvCOMPopupMenu
    : public com_object<NorvCOMPopupMenu, NorvCore::IPopupMenu, Private::IPopupMenuInternal>,
      public MenuBase {
public:
    // A new, empty popup menu of the window; owner may be null (the menu then
    // never shows).  One reference for the caller; throws
    // _com_error(E_OUTOFMEMORY).
    static NorvCore::IPopupMenu* Create(PopupMenuOwner* owner,
                                        std::shared_ptr<ActionContainer> container);

    // Adding or removing items while the menu is shown closes it first.
    HRESULT AddControl(IUnknown* control) override;
    HRESULT RemoveControl(IUnknown* control) override;
    HRESULT AddSubMenu(BSTR code, BSTR caption, NorvCore::ISubMenu** out) override;
    // E_INVALIDARG: null pos; S_FALSE: nothing to show (no owner, no shown
    // item) or not shown; S_OK: shown (whether or not an item was chosen).
    HRESULT Show(NorvCore::IDevPoint* pos, NorvCore::IContextBase* context,
                 NorvCore::IDevRect* exclude) override;
    HRESULT PrepareMenu(NorvCore::IContextBase* context, HMENU* out) override;

    bool IsShown() const { return shown_; }

protected:
    friend class com_object<NorvCOMPopupMenu, NorvCore::IPopupMenu, Private::IPopupMenuInternal>;
    NorvCOMPopupMenu(PopupMenuOwner* owner, std::shared_ptr<ActionContainer> container)
        : MenuBase(std::move(container)), owner_(owner) {}

private:
    void CloseShown();

    PopupMenuOwner* owner_;
    bool shown_ = false;
    module_lock module_lock_;
};

}  // namespace NorvUtil
