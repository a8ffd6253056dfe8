/*
 * Implements a three-state check box whose derived classes supply and change the real state.
 * OnUpdate and Toggle bring state_ up to date through set_state, which redraws the parent only on
 * a change. Draw records in glyph_ where the glyph was painted, and the mouse handlers use that
 * rectangle to choose between toggling, opening the drop-down and a body click, so a box has to be
 * drawn before clicks on its glyph are recognised.
 */
#include "ui/ribbon/norv_check_box.h"

#include "platform/toolkit/command_bar.h"
#include "ui/commands/command_id_pool.h"
#include "ui/theme/norv_paint_manager.h"

// Runs when the last box sharing the keeper lets go of it, so the id cannot be handed out again
// while a copy still uses it.
NorvCheckBoxIDKeeper::~NorvCheckBoxIDKeeper() {
    if (id) NorvUtil::ReleaseCommandId(id);
}

NorvCheckBox::NorvCheckBox(NorvRibbonContext* context)
    : NorvCheckBox(context,
                   std::make_shared<NorvCheckBoxIDKeeper>(NorvUtil::AllocateCommandId(), context)) {
}

NorvCheckBox::NorvCheckBox(NorvRibbonContext* context, std::shared_ptr<NorvCheckBoxIDKeeper> keeper)
    : CXTPControlPopup(XTPControlType::xtpControlCheckBox),
      context_(context),
      keeper_(std::move(keeper)) {
    SetStyle(XTPButtonStyle::xtpButtonIconAndCaption);
    if (keeper_) SetID(keeper_->id);
    SetManualUpdate(true);
}

NorvCheckBox::~NorvCheckBox() = default;

void NorvCheckBox::set_state(int s) {
    if (s == state_) return;
    state_ = s;
    RedrawParent();
}

void NorvCheckBox::Toggle() {
    try {
        set_state(ToggleState());
    } catch (...) {
        // The setting could not change; the box keeps showing what it had.
    }
    // A bar walked by keyboard gives the keys back after a toggle; a
    // drop-down stays open, so that several boxes can be set in a row.
    if (parent_ && parent_->IsTrackingMode() && parent_->GetType() != XTPBarType::xtpBarTypePopup)
        parent_->SetTrackingMode(false);
}

void NorvCheckBox::OnUpdate() {
    try {
        // If QueryState throws, both the state and the checked look stay as they were.
        set_state(QueryState());
        SetChecked(IsPressedLook());
    } catch (...) {
    }
}

SIZE NorvCheckBox::GetSize(HDC dc, XTPBarPosition pos) {
    if (auto* theme = dynamic_cast<NorvPaintManager*>(GetPaintManager()))
        return theme->GetCheckBoxSize(dc, *this);
    return CXTPControlPopup::GetSize(dc, pos);
}

void NorvCheckBox::Draw(HDC dc, XTPBarPosition pos) {
    auto* theme = dynamic_cast<NorvPaintManager*>(GetPaintManager());
    if (!theme) {
        // Without the program's own theme the glyph is a square of 13 pixels (16 - 3), and glyph_
        // must be given the same rectangle for the clicks to match.
        GetPaintManager()->DrawCheckBoxGlyph(
            dc, RECT{rect_.left + 3, rect_.top + 4, rect_.left + 16, rect_.top + 17},
            state_ == kIndeterminate ? 2 : (state_ == kUnchecked ? 0 : 1), enabled_);
        glyph_ = RECT{rect_.left + 3, rect_.top + 4, rect_.left + 16, rect_.top + 17};
        return;
    }
    const CXTPImageManagerIcon* icon = nullptr;
    try {
        icon = GetIcon();
    } catch (...) {
    }
    glyph_ = theme->DrawCheckBox(dc, *this, state_, icon, pos != XTPBarPosition::popup);
}

bool NorvCheckBox::on_glyph(POINT pt) const {
    return PtInRect(&glyph_, pt) != 0;
}

void NorvCheckBox::OnLButtonDown(POINT pt) {
    if (!enabled_ || !parent_) return;
    // With a drop-down a click beside the glyph opens it; every other press
    // waits for its release.
    if (HasDropDown() && !on_glyph(pt)) {
        CXTPControlPopup::OnLButtonDown(pt);
        return;
    }
    parent_->SetPressed(this);
}

void NorvCheckBox::OnLButtonUp(POINT pt) {
    if (!parent_) return;
    // Read before SetPressed(nullptr) ends the press; a release whose press was not on this box
    // does nothing more.
    bool was = pressed_;
    parent_->SetPressed(nullptr);
    if (!was || !enabled_) return;
    OnPopupClick(pt);
}

void NorvCheckBox::OnPopupClick(POINT pt) {
    if (!enabled_) return;
    if (on_glyph(pt)) {
        Toggle();
    } else if (HasDropDown()) {
        OpenPopup(false);
    } else if (PtInRect(&rect_, pt)) {
        OnBodyClick();
    }
}

void NorvCheckBox::OnKeyboardExecute() {
    if (!enabled_) return;
    if (HasDropDown())
        CXTPControlPopup::OnKeyboardExecute();
    else
        Toggle();
}

void NorvCheckBox::OnExecute() {
    if (enabled_) Toggle();
}

void NorvCheckBox::CopyFrom(const CXTPControl& src) {
    CXTPControlPopup::CopyFrom(src);
    type_ = XTPControlType::xtpControlCheckBox;
    if (auto* s = dynamic_cast<const NorvCheckBox*>(&src)) {
        context_ = s->context_;
        state_ = s->state_;
        // Replacing keeper_ drops the one this box had, which frees its id if no other box shares
        // it; SetID then switches to the shared id. glyph_ is not copied and is set by the copy's
        // first Draw.
        keeper_ = s->keeper_;
        if (keeper_) SetID(keeper_->id);
    }
}
