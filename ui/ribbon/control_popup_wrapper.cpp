/*
 * Shows a command's pop-up as the drop-down of a ribbon control. DropDown lets go of the previous
 * bar, has make_content build or borrow a new one and keeps it in content_; closing, tracking and
 * the open test then act on that bar and tolerate null. CloseDropDown only closes the bar, and the
 * next DropDown or the destructor releases it.
 */
#include "ui/ribbon/control_popup_wrapper.h"

#include "platform/toolkit/command_bars.h"
#include "platform/win32/menu.h"
#include "ui/menus/popup_menu.h"

NorvControlPopupWrapper::NorvControlPopupWrapper(NorvRibbonContext* context,
                                                 NorvCore::ICommandPopup* popup)
    : CXTPCommandBar(XTPBarType::xtpBarTypePopup), context_(context), popup_(popup) {}

NorvControlPopupWrapper::~NorvControlPopupWrapper() {
    drop_content();
}

void NorvControlPopupWrapper::drop_content() {
    if (!content_) return;
    // A borrowed bar can outlive this reference, so it is taken out of tracking and closed before
    // the pointer is dropped.
    content_->SetTrackingMode(false);
    content_->ClosePopup();
    content_.reset();
}

std::shared_ptr<CXTPPopupBar> NorvControlPopupWrapper::make_content() {
    std::shared_ptr<CXTPPopupBar> made;
    try {
        _com_ptr_t<IUnknown> control;
        if (popup_ && SUCCEEDED(popup_->get_PopupControl(&control)) && control) {
            if (NorvUtil::Private::IPopupMenuInternalPtr menu(control.GetInterfacePtr()); menu) {
                // A pop-up menu of the program: its Win32 menu, built
                // without an execution context, loaded and destroyed.
                HMENU h = nullptr;
                if (SUCCEEDED(menu->PrepareMenu(nullptr, &h)) && h) {
                    made = std::make_shared<CXTPPopupBar>();
                    made->SetCommandBars(GetCommandBars());
                    made->LoadMenu(h);
                    DestroyMenu(h);
                }
            } else if (NorvUtil::Private::ICommandBarKeeperInternalPtr keeper(
                           control.GetInterfacePtr());
                       keeper) {
                made = keeper->GetKeptPopupBar();
            }
        }
    } catch (...) {
        // A half-built bar is discarded too, so a failure leads to an empty pop-up instead of an
        // exception in the toolkit.
        made.reset();
    }
    if (!made) made = std::make_shared<CXTPPopupBar>();
    // Covers the borrowed and the empty bar, which skip the call made before LoadMenu.
    made->SetCommandBars(GetCommandBars());
    return made;
}

bool NorvControlPopupWrapper::DropDown(int x, int y, const RECT* exclude, CXTPControl* owner,
                                       CXTPPopupBar* parent_popup) {
    drop_content();
    if (!context_) return false;
    content_ = make_content();
    if (!content_->Popup(x, y, exclude, owner, parent_popup)) {
        content_.reset();
        return false;
    }
    return true;
}

bool NorvControlPopupWrapper::IsDroppedDown() const {
    return content_ && content_->IsOpen();
}

void NorvControlPopupWrapper::CloseDropDown() {
    if (content_) content_->ClosePopup();
}

std::unique_ptr<CXTPCommandBar> NorvControlPopupWrapper::CreateDropDownCopy() const {
    // The copy starts without content and makes its own when it opens.
    return std::make_unique<NorvControlPopupWrapper>(context_, popup_);
}

void NorvControlPopupWrapper::SetTrackingMode(bool on, bool select_first) {
    if (content_) content_->SetTrackingMode(on, select_first);
}
