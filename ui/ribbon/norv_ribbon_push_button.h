// NorvRibbonPushButton: a ribbon button that tells its command when it is
// pressed and released, for commands that act while the button is held (the
// map's zoom-in and zoom-out buttons repeat zooming while pressed).
//
//   mouse pressed          BeginPress, then the toolkit's press
//   executed (released     BeginPress first when not pressed yet (the
//   over it, or Enter)     keyboard), EndPress(false), then the command runs
//   released elsewhere,    EndPress(true)
//   capture lost, or the
//   button destroyed while
//   pressed
#pragma once

#include <memory>

#include "platform/toolkit/control.h"
#include "ui/commands/push_button_ext.h"

class NorvRibbonPushButton : public CXTPControlButton {
public:
    NorvRibbonPushButton() = default;
    explicit NorvRibbonPushButton(NorvUtil::Private::INorvRibbonPushButtonExt* ext) : ext_(ext) {}
    ~NorvRibbonPushButton() override;

    NorvUtil::Private::INorvRibbonPushButtonExt* GetPressExtension() const { return ext_; }
    bool IsHeld() const { return held_; }

    void OnLButtonDown(POINT pt) override;
    void OnLButtonUp(POINT pt) override;
    void OnPressCancelled() override;
    void OnExecute() override;
    std::unique_ptr<CXTPControl> CreateCopy() const override;
    void CopyFrom(const CXTPControl& src) override;

private:
    void end_press(bool cancelled);
    NorvUtil::Private::INorvRibbonPushButtonExtPtr ext_;
    bool held_ = false;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};
