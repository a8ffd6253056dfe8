// Plug-ins' own controls in ribbon groups and tool bars: an object that
// answers IRibbonGroupControl, IControlPlacement and IRibbonHostedControl
// (optionally IControlAppearance for its tooltip) is handed to a group's
// IControlSet.AddControl; its container item (ItemRibbonControl) makes a
// NorvRibbonControlEx, a toolkit custom control whose window is a host
// window of the program that holds the plug-in's control.
//
// The host paints the ribbon's background under the control, shows the
// control's tooltip, keeps the ribbon's hover, selection, focus and keyboard
// behaviour while the mouse or keyboard is inside the plug-in's window, and
// keeps clicks in the control's drop-down windows from closing the ribbon's
// pop-ups.  When the toolkit copies the control (the quick-access row, a
// collapsed group's pop-up) the plug-in is asked for a second instance
// (IRibbonGroupControl.Clone).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "api/ribbon.h"
#include "platform/toolkit/control.h"
#include "ui/ribbon/control_container.h"
#include "ui/ribbon/ribbon_tooltips_helper.h"

class NorvRibbonContext;
class NorvRibbonControlEx;

// The container's item of a plug-in control (null when the object is none).
NorvXTPControlContainer::item_ptr CreateItemRibbonControl(NorvXTPControlContainer* container,
                                                          IUnknown* object);

class NorvRibbonControlEx : public CXTPControlCustom {
public:
    // The window class of the host windows.
    static constexpr char16_t kHostClass[] = u"Norv_RibbonControlHost";

    class MyAxHost;

    // Throws "can't create control button" when the host window cannot be
    // made.
    NorvRibbonControlEx(NorvRibbonContext* context, NorvCore::IRibbonGroupControl* control,
                        uint16_t id);
    // An empty control, for the toolkit's copies (CopyFrom fills it).
    NorvRibbonControlEx() = default;
    ~NorvRibbonControlEx() override;

    MyAxHost* GetHost() const { return host_.get(); }
    HWND GetHostWindow() const;
    NorvRibbonContext* GetContext() const { return context_; }
    bool IsFocused() const { return focused_; }

    bool IsFocusable() const override;
    void SetFocused(bool focused) override;
    std::unique_ptr<CXTPControl> CreateCopy() const override;
    void CopyFrom(const CXTPControl& src) override;

private:
    void CreateHostWindow();

    uint16_t control_id_ = 0;
    std::unique_ptr<MyAxHost> host_;
    NorvRibbonContext* context_ = nullptr;
    bool focused_ = false;
    HWND focus_child_ = nullptr;
};

class NorvRibbonControlEx::MyAxHost : public RibbonToolTipsHelper::IToolTipsHandler {
public:
    MyAxHost(NorvCore::IRibbonGroupControl* control, NorvRibbonContext* context,
             NorvRibbonControlEx* owner);
    ~MyAxHost() override;
    MyAxHost(const MyAxHost&) = delete;
    MyAxHost& operator=(const MyAxHost&) = delete;

    // Makes the host window (a child of the frame, the control id as its
    // window id) with the control's extent; false when it cannot be made.
    bool Create(HWND parent, uint16_t id);
    HWND hwnd() const { return hwnd_; }
    NorvCore::IRibbonGroupControl* control() const { return control_; }
    // The plug-in's control once it was attached (at the first non-empty
    // size), null before and after a failed attachment.
    IUnknown* attached() const { return attached_; }
    HWND control_window() const { return control_window_; }
    const std::vector<HWND>& trusted_lists() const { return trusted_; }

    // The tool under a point of the host's client area: the control's
    // caption, description and icon (IControlAppearance).
    std::optional<RibbonToolTipsHelper::ToolInfo> GetToolInfo(POINT point) override;
    // The frame's message filter: messages for the host or a window inside
    // it, under the mouse, are relayed (never used up).
    void Filter(const MSG& msg);
    void PaintBackground(HDC dc);

private:
    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
    void Attach();
    void Detach();
    bool IsOwnWindow(HWND window) const;

    NorvCore::IRibbonGroupControlPtr control_;
    NorvCore::IRibbonHostedControlPtr hosted_;
    IUnknown* attached_ = nullptr;
    NorvRibbonContext* context_;
    NorvRibbonControlEx* owner_;
    std::vector<HWND> trusted_;
    std::unique_ptr<RibbonToolTipsHelper> tooltips_;
    HWND hwnd_ = nullptr;
    HWND control_window_ = nullptr;
    int filter_id_ = 0;
};
