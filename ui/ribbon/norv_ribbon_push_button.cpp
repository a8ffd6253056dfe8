/*
 * Reports the start and end of a press to the command's extension; held_ marks an open press, so
 * execution, release, cancelling and destruction don't end it twice.
 */
#include "ui/ribbon/norv_ribbon_push_button.h"

NorvRibbonPushButton::~NorvRibbonPushButton() {
    if (held_) end_press(true);
}

void NorvRibbonPushButton::end_press(bool cancelled) {
    // Cleared before the call, so a cancel arriving from within EndPress finds no open press.
    held_ = false;
    if (ext_) ext_->EndPress(cancelled ? TRUE : FALSE);
}

void NorvRibbonPushButton::OnLButtonDown(POINT pt) {
    if (!enabled_ || !parent_) return;
    if (ext_) ext_->BeginPress();
    held_ = true;
    CXTPControlButton::OnLButtonDown(pt);
}

void NorvRibbonPushButton::OnLButtonUp(POINT pt) {
    // life_ dies with the button, so an expired watcher means no member may be touched after the
    // toolkit's call.
    std::weak_ptr<int> alive = life_;
    // Released over the button, the toolkit executes it (OnExecute ends the
    // press); the execution may destroy the button.
    CXTPControlButton::OnLButtonUp(pt);
    if (alive.expired()) return;
    if (held_) end_press(true);
}

void NorvRibbonPushButton::OnPressCancelled() {
    if (held_) end_press(true);
}

void NorvRibbonPushButton::OnExecute() {
    if (!enabled_) return;
    if (!held_ && ext_) ext_->BeginPress();
    end_press(false);
    CXTPControlButton::OnExecute();
}

std::unique_ptr<CXTPControl> NorvRibbonPushButton::CreateCopy() const {
    return std::make_unique<NorvRibbonPushButton>();
}

void NorvRibbonPushButton::CopyFrom(const CXTPControl& src) {
    CXTPControlButton::CopyFrom(src);
    if (auto* s = dynamic_cast<const NorvRibbonPushButton*>(&src)) ext_ = s->ext_;
}
