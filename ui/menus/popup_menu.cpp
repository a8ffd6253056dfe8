/*
 * Turns the items kept by MenuBase into a new Win32 menu for each request, tracks it modally and
 * posts the choice as WM_COMMAND. Show and PrepareMenu both give the container its execution
 * context before BuildMenu; Show destroys the menu it built, while PrepareMenu hands it over. The
 * flag shown_ is set only around TrackPopupMenuEx, whose message loop lets calls reach this same
 * object while Show is still on the stack.
 */
#include "ui/menus/popup_menu.h"

#include <new>

#include "platform/com/com_guard.h"
#include "platform/com/variant_t.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "ui/commands/context_base.h"

namespace NorvUtil {

NorvCore::IPopupMenu* NorvCOMPopupMenu::Create(PopupMenuOwner* owner,
                                               std::shared_ptr<ActionContainer> container) {
    try {
        return com_object::create<NorvCore::IPopupMenu>(owner, std::move(container));
    } catch (const std::bad_alloc&) {
        _com_issue_error(E_OUTOFMEMORY);
    }
}

void NorvCOMPopupMenu::CloseShown() {
    // EndMenu only asks for the end: shown_ stays true until TrackPopupMenuEx has returned in the
    // outer Show.
    if (shown_) EndMenu();
}

HRESULT NorvCOMPopupMenu::AddControl(IUnknown* control) {
    CloseShown();
    return MenuBase::AddControl(control);
}

HRESULT NorvCOMPopupMenu::RemoveControl(IUnknown* control) {
    CloseShown();
    return MenuBase::RemoveControl(control);
}

HRESULT NorvCOMPopupMenu::AddSubMenu(BSTR code, BSTR caption, NorvCore::ISubMenu** out) {
    CloseShown();
    return MenuBase::AddSubMenu(code, caption, out);
}

HRESULT NorvCOMPopupMenu::PrepareMenu(NorvCore::IContextBase* context, HMENU* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!container_) return E_FAIL;
    return com_guarded([&]() -> HRESULT {
        container_->SetExecContext(context);
        *out = BuildMenu();
        return S_OK;
    });
}

HRESULT NorvCOMPopupMenu::Show(NorvCore::IDevPoint* pos, NorvCore::IContextBase* context,
                               NorvCore::IDevRect* exclude) {
    if (!pos) return E_INVALIDARG;
    return com_guarded([&]() -> HRESULT {
        CloseShown();
        if (shown_) return S_FALSE;  // Show from inside its own menu: the menu is closing
        HWND owner_window = owner_ ? owner_->GetMenuOwnerWindow() : nullptr;
        if (!owner_ || !owner_window || !container_) return S_FALSE;
        POINT at = PointFromDevPoint(pos);
        TPMPARAMS params{sizeof(TPMPARAMS), RECT{}};
        if (exclude) params.rcExclude = RectFromDevRect(exclude);

        HMENU menu = nullptr;
        container_->SetExecContext(context);
        menu = BuildMenu();
        if (!menu) return S_FALSE;
        struct destroy_on_exit {
            HMENU m;
            // Covers the early exit too, when check_hresult throws before tracking.
            ~destroy_on_exit() { DestroyMenu(m); }
        } destroy{menu};

        // The menu object stays alive while its command runs.
        NorvCore::IContextBase* exec = container_->GetExecContext(true);
        // The inner cast picks one of the two interface bases; both derive from IUnknown, so a
        // direct cast would be ambiguous.
        _variant_t self(static_cast<IUnknown*>(static_cast<NorvCore::IPopupMenu*>(this)));
        check_hresult(exec->put_CustomInfo(_bstr_t(kPopupMenuPreserveKey).raw(), self));

        UINT flags = TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD;
        if (exclude) flags |= TPM_VERTICAL;
        // Set after the last step that can throw before tracking, so a failure there leaves
        // neither the flag nor the popup count to undo.
        shown_ = true;
        container_->AddOpenPopup();
        // With TPM_RETURNCMD a result of 0 means either no choice or a failure; clearing the error
        // first lets the two be told apart.
        SetLastError(0);
        UINT chosen = static_cast<UINT>(
            TrackPopupMenuEx(menu, flags, at.x, at.y, owner_window, exclude ? &params : nullptr));
        DWORD error = GetLastError();
        container_->RemoveOpenPopup();
        shown_ = false;
        if (chosen == 0) return error ? S_FALSE : S_OK;
        HWND target = owner_->GetCommandWindow();
        if (!target) target = container_->GetWindow();
        // Posted, not sent, so Show does not wait for the command.
        PostMessageW(target, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
        return S_OK;
    });
}

}  // namespace NorvUtil
