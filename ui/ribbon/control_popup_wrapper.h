// NorvControlPopupWrapper: the drop-down bar of a command that offers a
// pop-up of its own (ICommandPopup).  Its content is made afresh from the
// command's pop-up control each time it opens: a pop-up menu of the program
// becomes a toolkit pop-up bar loaded from its Win32 menu; an object that
// keeps a pop-up bar lends that bar; anything else gives an empty pop-up.
#pragma once

#include <memory>

#include "api/commands.h"
#include "platform/toolkit/command_bar.h"

class NorvRibbonContext;

namespace NorvUtil::Private {

// An object that keeps a toolkit pop-up bar of its own, to be shown as the
// drop-down of a ribbon control.
struct ICommandBarKeeperInternal : IUnknown {
    static constexpr IID iid = make_guid("{B3C2E4A0-6F1D-4E27-9C55-2A8D7F0E91C4}");
    using base = IUnknown;
    virtual std::shared_ptr<CXTPPopupBar> GetKeptPopupBar() = 0;
};
_COM_SMARTPTR_TYPEDEF(ICommandBarKeeperInternal);

}  // namespace NorvUtil::Private

class NorvControlPopupWrapper : public CXTPCommandBar {
public:
    NorvControlPopupWrapper(NorvRibbonContext* context, NorvCore::ICommandPopup* popup);
    ~NorvControlPopupWrapper() override;

    NorvCore::ICommandPopup* GetPopup() const { return popup_; }
    // The bar shown while open (until the next opening), or null.
    CXTPPopupBar* GetContent() const { return content_.get(); }

    bool DropDown(int x, int y, const RECT* exclude, CXTPControl* owner,
                  CXTPPopupBar* parent_popup) override;
    bool IsDroppedDown() const override;
    void CloseDropDown() override;
    std::unique_ptr<CXTPCommandBar> CreateDropDownCopy() const override;
    // Tracking goes to the content.
    void SetTrackingMode(bool on, bool select_first = true) override;

private:
    void drop_content();
    std::shared_ptr<CXTPPopupBar> make_content();
    NorvRibbonContext* context_;
    NorvCore::ICommandPopupPtr popup_;
    std::shared_ptr<CXTPPopupBar> content_;
};
