// Command bars: windows that hold, lay out, draw and drive controls.
//
// CXTPCommandBar is the base: a window (a child window for tool bars and
// the ribbon, a top-level pop-up for pop-up bars) whose procedure hit-tests
// its controls, keeps the highlighted ("selected") control, presses and
// releases them, shows their tooltips and, in tracking mode, moves the
// selection by keyboard.  A bar's controls are drawn in its WM_PAINT over
// the background its paint manager fills.
//
// Invariant: every control of a bar's list has the bar as parent; the
// selected and pressed controls are in the list or null.  Destroying a bar
// closes the pop-ups opened from it first.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/control.h"
#include "platform/win32/window_types.h"

class CXTPBarState;

enum class XTPBarType { xtpBarTypeNormal, xtpBarTypePopup, xtpBarTypeRibbon };

class CXTPCommandBar {
public:
    explicit CXTPCommandBar(XTPBarType type = XTPBarType::xtpBarTypeNormal);
    virtual ~CXTPCommandBar();
    CXTPCommandBar(const CXTPCommandBar&) = delete;
    CXTPCommandBar& operator=(const CXTPCommandBar&) = delete;

    XTPBarType GetType() const { return type_; }
    HWND GetSafeHwnd() const { return hwnd_; }
    CXTPControls* GetControls() { return &controls_; }
    const CXTPControls* GetControls() const { return &controls_; }
    CXTPCommandBars* GetCommandBars() const { return command_bars_; }
    virtual void SetCommandBars(CXTPCommandBars* bars);
    CXTPPaintManager* GetPaintManager() const;
    const std::u16string& GetTitle() const { return title_; }
    void SetTitle(const std::u16string& t) { title_ = t; }
    // The class of the bar (ribbon bars answer true to IsRibbonBar).
    virtual bool IsRibbonBar() const { return false; }
    // How the bar's controls are measured and drawn.
    virtual XTPBarPosition GetPosition() const { return XTPBarPosition::toolbar; }
    // Where one of its controls stands (a bar with several parts answers
    // per control): the position its size, drawing and clicks follow.
    virtual XTPBarPosition GetPositionOf(const CXTPControl*) const { return GetPosition(); }

    // Creates the window: a child of parent (tool bars, the ribbon).
    virtual bool Create(HWND parent, const RECT& r, bool visible = true);
    void DestroyWindow();
    bool IsVisible() const;
    virtual void SetVisible(bool visible);

    // Places the controls in the client area; the bar's size is unchanged.
    virtual void Layout();
    // The size the bar wants for a width (tool bars: one row).
    virtual SIZE CalcSize(int width);
    // Lays out at the next idle pass of the command bars.
    void DelayLayout();
    bool IsLayoutPending() const { return layout_pending_; }
    void Redraw(const RECT* r = nullptr);

    // Drawing (WM_PAINT calls it; tests may call it on any DC).
    virtual void DrawCommandBar(HDC dc, const RECT& clip);
    virtual void FillBackground(HDC dc, const RECT& client);

    // The control at a client point (laid out, visible), or null.
    virtual CXTPControl* HitTest(POINT pt) const;
    // All controls the bar shows, in navigation order (tracking mode).
    virtual std::vector<CXTPControl*> GetNavigableControls() const;
    CXTPControl* GetSelected() const { return selected_; }
    // Highlights a control (null: none) and redraws what changed.
    virtual void SetSelected(CXTPControl* control, bool keyboard = false);
    bool IsTrackingMode() const { return tracking_; }
    // Keyboard tracking: the bar takes the focus and arrows move the selection.
    virtual void SetTrackingMode(bool on, bool select_first = true);
    CXTPControl* GetPressed() const { return pressed_; }
    void SetPressed(CXTPControl* control);

    // A control is leaving the bar's list (or being destroyed).
    virtual void OnControlRemoved(CXTPControl* control);
    // A control's size may have changed.
    virtual void OnControlSizeChanged(CXTPControl* control) { DelayLayout(); }

    // Keys of tracking mode; true when handled.
    virtual bool OnKeyDown(UINT vk);
    // The window procedure's entry (internal).
    static LRESULT dispatch(CXTPCommandBar* bar, HWND h, UINT m, WPARAM w, LPARAM l);
    // A liveness token: expired once the bar is destroyed.
    std::weak_ptr<int> GetLifeToken() const { return life_; }

    // A bar that drops down from a control: pop-up bars, and bars that show
    // one of their own making.  DropDown opens it at a screen point for the
    // control (see CXTPPopupBar::Popup); false when it does not open.
    virtual bool DropDown(int x, int y, const RECT* exclude, CXTPControl* owner,
                          CXTPPopupBar* parent_popup) {
        return false;
    }
    virtual bool IsDroppedDown() const { return false; }
    virtual void CloseDropDown() {}
    // The bar for a copy of the control that holds this one (null: none).
    virtual std::unique_ptr<CXTPCommandBar> CreateDropDownCopy() const { return nullptr; }

    // Runs the idle update of the bar's controls (update handler, OnUpdate).
    virtual void UpdateControls();
    // Whether the bar has asked for its WM_MOUSELEAVE.  The host of a
    // plug-in's window in the bar hands the bar the mouse moves made over that
    // window with this set, so that they start no tracking that would end
    // the bar's hover at once.
    bool GetTrackingMouseLeave() const { return tracking_mouse_leave_; }
    void SetTrackingMouseLeave(bool on) { tracking_mouse_leave_ = on; }
    // The bar's own settings in the registry (no controls).
    virtual void SaveState(CXTPBarState& key) const {}
    virtual void LoadState(const CXTPBarState& key) {}

protected:
    virtual LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam);
    virtual void OnMouseMove(POINT pt);
    virtual void OnMouseLeave();
    virtual void OnLButtonDown(POINT pt);
    virtual void OnLButtonUp(POINT pt);
    virtual void OnLButtonDblClk(POINT pt);
    // Lays the visible controls out one after another: across (each centred
    // in the bar's height, a pixel apart) or down (each as wide as the bar),
    // with a separator's room before each control that begins a group.
    void layout_line(bool down);
    // Moves the keyboard selection; false at the end of the list.
    bool select_next(int step);
    bool create_window(DWORD ex_style, DWORD style, HWND parent, const RECT& r);

    XTPBarType type_;
    HWND hwnd_ = nullptr;
    CXTPControls controls_;
    CXTPCommandBars* command_bars_ = nullptr;
    std::u16string title_;
    CXTPControl* selected_ = nullptr;
    CXTPControl* pressed_ = nullptr;
    bool tracking_ = false;
    bool keyboard_selection_ = false;
    bool layout_pending_ = false;
    bool tracking_mouse_leave_ = false;
    HWND focus_before_tracking_ = nullptr;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);

    friend class CXTPCommandBars;
};

// A plain bar: one row of controls from left to right.
class CXTPToolBar : public CXTPCommandBar {
public:
    CXTPToolBar() : CXTPCommandBar(XTPBarType::xtpBarTypeNormal) {}
    void Layout() override;
    SIZE CalcSize(int width) override;
    // A copy of the bar's controls into another tool bar.
    virtual void Copy(const CXTPToolBar& src);
};

// An item of a menu template, from which pop-up bars are filled.
struct XTPMenuItem {
    int id = 0;  // 0 with no children: a separator
    std::u16string caption;
    std::vector<XTPMenuItem> children;  // a sub-menu when not empty
    bool grayed = false;
    bool checked = false;
};

// A pop-up bar: a top-level window that lists controls from top to bottom
// (menus), opened at a point by a control or the program, closed by a
// click outside it, Escape, or the execution of one of its controls.
class CXTPPopupBar : public CXTPCommandBar {
public:
    CXTPPopupBar() : CXTPCommandBar(XTPBarType::xtpBarTypePopup) {}
    ~CXTPPopupBar() override;
    XTPBarPosition GetPosition() const override { return XTPBarPosition::popup; }

    // Fills the bar from a menu template (sub-menus become pop-up controls).
    void LoadMenu(const std::vector<XTPMenuItem>& items);
    // Fills the bar from a Win32 menu (string items with their ids, '&'
    // marks and TAB-separated shortcut texts, separators, grayed and checked
    // items, sub-menus); the menu stays the caller's.  False for an unknown
    // menu (the bar is then empty).
    bool LoadMenu(HMENU menu);
    // The template of a Win32 menu (empty for an unknown menu); sub-menus
    // deeper than kMaxMenuDepth are left out.
    static std::vector<XTPMenuItem> MenuTemplate(HMENU menu);
    static constexpr int kMaxMenuDepth = 16;
    // The icon size of the items (16, or 32 for application-menu pages).
    int GetIconSize() const { return icon_size_; }
    void SetIconSize(int s) { icon_size_ = s; }

    // Opens at a screen point (the top-left corner), kept inside the screen;
    // exclude is the screen rectangle of the control that opened it (the bar
    // opens beside it when it must move).  False when it cannot open.
    virtual bool Popup(int x, int y, const RECT* exclude = nullptr, CXTPControl* owner = nullptr,
                       CXTPPopupBar* parent_popup = nullptr);
    virtual void ClosePopup();
    bool DropDown(int x, int y, const RECT* exclude, CXTPControl* owner,
                  CXTPPopupBar* parent_popup) override {
        return Popup(x, y, exclude, owner, parent_popup);
    }
    bool IsDroppedDown() const override { return open_; }
    void CloseDropDown() override { ClosePopup(); }
    std::unique_ptr<CXTPCommandBar> CreateDropDownCopy() const override { return CreateCopy(); }
    bool IsOpen() const { return open_; }
    CXTPControl* GetOwnerControl() const { return owner_control_; }
    CXTPPopupBar* GetParentPopup() const { return parent_popup_; }
    CXTPPopupBar* GetChildPopup() const { return child_popup_; }

    void Layout() override;
    SIZE CalcSize(int width) override;
    void FillBackground(HDC dc, const RECT& client) override;
    bool OnKeyDown(UINT vk) override;
    // A typed character: the item whose access key ('&' in its caption,
    // case ignored) it is runs, or opens its sub-menu; when several items
    // share the key, each press highlights the next of them.  False when no
    // item has it.
    bool OnAccessKey(char16_t typed);
    // A copy of the bar's controls (the bar of a copied pop-up control).
    virtual std::unique_ptr<CXTPPopupBar> CreateCopy() const;
    virtual void Copy(const CXTPPopupBar& src);
    // Whether the bar is the drop-down of a combo box or gallery, whose
    // items close the bar but are not commands.
    int GetGutterWidth() const { return icon_size_ + 8; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override;
    void OnLButtonUp(POINT pt) override;
    void OnMouseMove(POINT pt) override;
    // Mouse input while the bar holds the capture: forwarded to the open
    // pop-up under the point, else a click outside closes every pop-up.
    bool route_captured_mouse(UINT msg, POINT screen);
    // The window a custom control of the pop-up hosts under a client point
    // (the deepest one there), or null.
    HWND hosted_window_at(POINT pt) const;

    bool open_ = false;
    int icon_size_ = 16;
    CXTPControl* owner_control_ = nullptr;
    std::weak_ptr<int> owner_life_;
    CXTPPopupBar* parent_popup_ = nullptr;
    CXTPPopupBar* child_popup_ = nullptr;
    HWND focus_before_ = nullptr;
    friend class CXTPCommandBars;
};
