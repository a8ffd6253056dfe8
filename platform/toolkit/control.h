// Controls of the command bars: buttons, pop-ups, split pop-ups, check
// boxes, labels, hyperlinks, edit and combo boxes and hosts of custom
// windows.
//
// A control is drawn and hit-tested by the bar window that holds it (its
// rectangle is in that bar's client coordinates); edit and combo boxes and
// custom controls also own a child window of the bar while it is shown, which
// takes the keyboard focus and the typed text.  A bar owns its controls.
// Executing a control sends WM_COMMAND with the control's id to the site
// window of the command bars (after open pop-ups have closed); controls
// without the manual-update flag are offered to the site's update handler on
// idle, which sets their enabled, checked and visible states.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win32/window_types.h"

class CXTPCommandBar;
class CXTPCommandBars;
class CXTPPaintManager;
class CXTPPopupBar;
class CXTPEditWindow;

enum class XTPControlType {
    xtpControlButton,
    xtpControlPopup,             // a pop-up item (menus, sub-menus)
    xtpControlButtonPopup,       // a button that opens its pop-up
    xtpControlSplitButtonPopup,  // a button with an arrow part that opens its pop-up
    xtpControlCheckBox,
    xtpControlLabel,
    xtpControlHyperlink,
    xtpControlEdit,
    xtpControlComboBox,
    xtpControlCustom,
};

enum class XTPButtonStyle {
    xtpButtonAutomatic,
    xtpButtonCaption,
    xtpButtonIcon,
    xtpButtonIconAndCaption,
    xtpButtonIconAndCaptionBelow,  // the large ribbon button
};

// Where a control stands, which decides how it is measured and drawn.
enum class XTPBarPosition { toolbar, popup, ribbon_group, ribbon_tab_row, quick_access };

class CXTPControl {
public:
    explicit CXTPControl(XTPControlType type = XTPControlType::xtpControlButton);
    virtual ~CXTPControl();
    CXTPControl(const CXTPControl&) = delete;
    CXTPControl& operator=(const CXTPControl&) = delete;

    XTPControlType GetType() const { return type_; }
    int GetID() const { return id_; }
    void SetID(int id) { id_ = id; }
    // The icon id: the control id unless set.
    int GetIconId() const { return icon_id_ ? icon_id_ : id_; }
    void SetIconId(int id) { icon_id_ = id; }
    const std::u16string& GetCaption() const { return caption_; }
    void SetCaption(const std::u16string& s);
    const std::u16string& GetTooltip() const { return tooltip_; }
    void SetTooltip(const std::u16string& s) { tooltip_ = s; }
    const std::u16string& GetDescription() const { return description_; }
    void SetDescription(const std::u16string& s) { description_ = s; }
    const std::u16string& GetShortcutText() const { return shortcut_; }
    void SetShortcutText(const std::u16string& s) { shortcut_ = s; }
    XTPButtonStyle GetStyle() const { return style_; }
    void SetStyle(XTPButtonStyle s);
    // The style a ribbon group's reduction gives the control for its current
    // layout (automatic: none); it comes before the control's own style.
    void SetLayoutStyle(XTPButtonStyle s) { layout_style_ = s; }

    bool IsVisible() const { return visible_; }
    virtual void SetVisible(bool v);
    bool IsEnabled() const { return enabled_; }
    virtual void SetEnabled(bool e);
    bool GetChecked() const { return checked_; }
    virtual void SetChecked(bool c);
    bool GetBeginGroup() const { return begin_group_; }
    void SetBeginGroup(bool b);
    // Controls with this flag are left out of the site's update handler.
    bool GetManualUpdate() const { return manual_update_; }
    void SetManualUpdate(bool m) { manual_update_ = m; }
    // Right-aligned in the tab row of a ribbon.
    bool GetRightAligned() const { return right_aligned_; }
    void SetRightAligned(bool r) { right_aligned_ = r; }
    // A fixed width (edit and combo boxes; 0: measured).
    int GetWidth() const { return width_; }
    void SetWidth(int w);
    // A program's value carried by the control.
    uintptr_t GetTag() const { return tag_; }
    void SetTag(uintptr_t t) { tag_ = t; }

    // The rectangle in the client coordinates of the bar, set by its layout.
    const RECT& GetRect() const { return rect_; }
    virtual void SetRect(const RECT& r);
    // The rectangle of the row the control stands in (ribbon groups).
    const RECT& GetRowRect() const { return row_rect_; }
    void SetRowRect(const RECT& r) { row_rect_ = r; }
    // Whether the last layout placed the control (visible and laid out).
    bool IsLaidOut() const { return laid_out_; }
    void SetLaidOut(bool b) { laid_out_ = b; }
    // True when the control is the bar's highlighted control.
    bool GetSelected() const;
    bool GetPressed() const { return pressed_; }
    void SetPressed(bool p);

    CXTPCommandBar* GetParent() const { return parent_; }
    CXTPCommandBars* GetCommandBars() const;
    CXTPPaintManager* GetPaintManager() const;

    // The bar opened by this control (pop-ups; null for the others).
    virtual CXTPCommandBar* GetCommandBar() const { return nullptr; }

    // The style the control is drawn with at a position ("automatic"
    // resolved).
    virtual XTPButtonStyle GetEffectiveStyle(XTPBarPosition pos) const;
    // Its size at that position.
    virtual SIZE GetSize(HDC dc, XTPBarPosition pos);
    virtual void Draw(HDC dc, XTPBarPosition pos);
    // State bits of the look (paint_manager.h).
    int GetDrawState() const;

    // Input, in the bar's client coordinates.  The defaults press and
    // execute on release over the control.
    virtual void OnLButtonDown(POINT pt);
    virtual void OnLButtonUp(POINT pt);
    virtual void OnMouseMove(POINT pt) {}
    virtual void OnLButtonDblClk(POINT pt) { OnLButtonDown(pt); }
    // Enter or Space while the control is selected by keyboard.
    virtual void OnKeyboardExecute();
    // The press ended without a release over the bar (its window lost the
    // mouse capture).
    virtual void OnPressCancelled() {}
    // A button released over the control in a pop-up bar: the defaults run
    // it, unless it opens a pop-up of its own.
    virtual void OnPopupClick(POINT pt);
    // Right arrow in a pop-up, Down in a bar: open the control's pop-up.
    virtual bool OnOpenPopup() { return false; }
    virtual bool IsFocusable() const { return false; }
    // Gives the keyboard focus to the control's window (edit boxes).
    virtual void SetFocused(bool f) {}

    // Runs the control: closes open pop-ups, then WM_COMMAND to the site.
    // The control (or its bar) may be gone when this returns.
    virtual void OnExecute();
    // The state refresh of the idle pass (check boxes and own controls).
    virtual void OnUpdate() {}

    // A copy of the control (quick access, collapsed groups): the same
    // type, made by CreateCopy, then CopyFrom.
    std::unique_ptr<CXTPControl> Clone() const;
    virtual std::unique_ptr<CXTPControl> CreateCopy() const;
    virtual void CopyFrom(const CXTPControl& src);

    // Invalidates the control's rectangle in its bar.
    void RedrawParent();
    // The bar asks for a new layout (size changed).
    void DelayLayoutParent();

    // Called by the bar when the control enters or leaves it.
    virtual void OnAttached(CXTPCommandBar* bar);
    virtual void OnDetached();
    // The bar's window was created, shown, hidden or is going.
    virtual void OnBarShown(bool shown) {}

protected:
    void draw_button(HDC dc, XTPBarPosition pos, int state, bool with_arrow, bool split);
    SIZE button_size(HDC dc, XTPBarPosition pos, bool with_arrow);
    int icon_size_for(XTPBarPosition pos) const;

    XTPControlType type_;
    int id_ = 0;
    int icon_id_ = 0;
    std::u16string caption_, tooltip_, description_, shortcut_;
    XTPButtonStyle style_ = XTPButtonStyle::xtpButtonAutomatic;
    XTPButtonStyle layout_style_ = XTPButtonStyle::xtpButtonAutomatic;
    bool visible_ = true, enabled_ = true, checked_ = false, begin_group_ = false;
    bool manual_update_ = false, right_aligned_ = false, pressed_ = false;
    bool laid_out_ = false;
    int width_ = 0;
    uintptr_t tag_ = 0;
    RECT rect_{}, row_rect_{};
    CXTPCommandBar* parent_ = nullptr;
};

class CXTPControlButton : public CXTPControl {
public:
    CXTPControlButton() : CXTPControl(XTPControlType::xtpControlButton) {}
    std::unique_ptr<CXTPControl> CreateCopy() const override;
};

// A pop-up control: opens its bar (owned) below it or, inside a pop-up, to
// its right.  Split pop-ups execute when their main part is clicked.
class CXTPControlPopup : public CXTPControl {
public:
    explicit CXTPControlPopup(XTPControlType type = XTPControlType::xtpControlPopup);
    ~CXTPControlPopup() override;
    CXTPCommandBar* GetCommandBar() const override { return bar_.get(); }
    // Takes the bar that the control opens (null: none).
    void SetCommandBar(std::unique_ptr<CXTPCommandBar> bar);
    // The pop-up bar, made empty on first use.
    CXTPPopupBar* GetPopupBar();
    bool IsPopupOpen() const;
    // Opens the bar (false when it has nothing to open or fails).
    virtual bool OpenPopup(bool by_keyboard = false);
    SIZE GetSize(HDC dc, XTPBarPosition pos) override;
    void Draw(HDC dc, XTPBarPosition pos) override;
    void OnLButtonDown(POINT pt) override;
    void OnLButtonUp(POINT pt) override;
    void OnMouseMove(POINT pt) override;
    void OnKeyboardExecute() override;
    bool OnOpenPopup() override { return OpenPopup(true); }
    std::unique_ptr<CXTPControl> CreateCopy() const override;
    void CopyFrom(const CXTPControl& src) override;
    // The arrow part of a split pop-up.
    RECT GetSplitRect(XTPBarPosition pos) const;
    bool IsSplit() const { return type_ == XTPControlType::xtpControlSplitButtonPopup; }

protected:
    std::unique_ptr<CXTPCommandBar> bar_;
};

// The toolkit's own check box: a glyph and a caption; executing toggles the
// checked state (unless the site's update handler sets it) and runs the command.
class CXTPControlCheckBox : public CXTPControl {
public:
    CXTPControlCheckBox() : CXTPControl(XTPControlType::xtpControlCheckBox) {}
    SIZE GetSize(HDC dc, XTPBarPosition pos) override;
    void Draw(HDC dc, XTPBarPosition pos) override;
    void OnExecute() override;
    std::unique_ptr<CXTPControl> CreateCopy() const override;
};

class CXTPControlLabel : public CXTPControl {
public:
    CXTPControlLabel() : CXTPControl(XTPControlType::xtpControlLabel) {}
    SIZE GetSize(HDC dc, XTPBarPosition pos) override;
    void Draw(HDC dc, XTPBarPosition pos) override;
    void OnLButtonDown(POINT) override {}
    void OnLButtonUp(POINT) override {}
    void OnKeyboardExecute() override {}
    std::unique_ptr<CXTPControl> CreateCopy() const override;
};

class CXTPControlHyperlink : public CXTPControl {
public:
    CXTPControlHyperlink() : CXTPControl(XTPControlType::xtpControlHyperlink) {}
    SIZE GetSize(HDC dc, XTPBarPosition pos) override;
    void Draw(HDC dc, XTPBarPosition pos) override;
    std::unique_ptr<CXTPControl> CreateCopy() const override;
};

// An edit box: a label part (the caption, when the style shows it) and a
// text field edited in its own child window.
class CXTPControlEdit : public CXTPControl {
public:
    explicit CXTPControlEdit(XTPControlType type = XTPControlType::xtpControlEdit);
    ~CXTPControlEdit() override;
    const std::u16string& GetEditText() const;
    void SetEditText(const std::u16string& s);
    // Called after every change of the text by the user.
    std::function<void(CXTPControlEdit&)> on_change;
    CXTPEditWindow* GetEditWindow() const { return edit_.get(); }
    bool IsFocusable() const override { return enabled_; }
    void SetFocused(bool f) override;
    bool IsHighlighted() const;
    SIZE GetSize(HDC dc, XTPBarPosition pos) override;
    void Draw(HDC dc, XTPBarPosition pos) override;
    void SetRect(const RECT& r) override;
    void SetVisible(bool v) override;
    void SetEnabled(bool e) override;
    void OnLButtonDown(POINT pt) override;
    void OnLButtonUp(POINT pt) override {}
    void OnKeyboardExecute() override { SetFocused(true); }
    void OnAttached(CXTPCommandBar* bar) override;
    void OnDetached() override;
    void OnBarShown(bool shown) override;
    std::unique_ptr<CXTPControl> CreateCopy() const override;
    void CopyFrom(const CXTPControl& src) override;
    // The text field's rectangle (bar coordinates).
    RECT GetEditRect() const;
    // Enter in the field executes the control.
    void OnEditReturn();
    // Escape in the field: the keyboard leaves it for the bars' site.
    virtual void OnEditEscape();
    // The text field got (or lost) the keyboard focus.
    virtual void OnFocusChanged(bool focused) { (void)focused; }
    // A key the text field does not use (Up, Down, Page Up, Page Down, Tab,
    // F4); true when the control used it.  A combo box opens its list on
    // Down and F4.
    virtual bool OnEditKey(UINT vk);

protected:
    virtual int label_width(HDC dc) const;
    void place_edit();
    std::unique_ptr<CXTPEditWindow> edit_;
    std::u16string text_;  // while no edit window exists
};

// A combo box: an edit box with a drop-down list of texts.
class CXTPControlComboBox : public CXTPControlEdit {
public:
    CXTPControlComboBox();
    ~CXTPControlComboBox() override;
    void AddString(const std::u16string& s) { items_.push_back(s); }
    void ResetContent() {
        items_.clear();
        cur_sel_ = -1;
    }
    int GetCount() const { return static_cast<int>(items_.size()); }
    const std::u16string& GetItemText(int i) const { return items_[static_cast<size_t>(i)]; }
    int GetCurSel() const { return cur_sel_; }
    // Selects an item and takes its text; -1 clears the selection.
    void SetCurSel(int i);
    bool IsDroppedDown() const;
    // Opens the list below the box (or the box's own drop-down bar).
    virtual bool DropDown();
    std::function<void(CXTPControlComboBox&)> on_select;
    // The open list, null while it is closed (and while the box has a
    // drop-down bar of its own).
    CXTPPopupBar* GetListBar() const {
        return !drop_bar_ && IsDroppedDown() ? list_.get() : nullptr;
    }
    // A bar of the program's that drops down instead of the list (a tree,
    // for example); it opens under the box and leaves the keyboard where it
    // was.  Null goes back to the list.
    void SetDropDownBar(std::unique_ptr<CXTPPopupBar> bar);
    CXTPPopupBar* GetDropDownBar() const { return drop_bar_.get(); }
    RECT GetDropDownRect() const;
    void Draw(HDC dc, XTPBarPosition pos) override;
    void OnLButtonDown(POINT pt) override;
    bool OnOpenPopup() override { return DropDown(); }
    void OnEditEscape() override;
    std::unique_ptr<CXTPControl> CreateCopy() const override;
    void CopyFrom(const CXTPControl& src) override;

private:
    std::vector<std::u16string> items_;
    int cur_sel_ = -1;
    std::unique_ptr<CXTPPopupBar> list_;
    std::unique_ptr<CXTPPopupBar> drop_bar_;
};

// A control whose content is a window of the program (reparented to the
// bar while shown, moved with the control).
class CXTPControlCustom : public CXTPControl {
public:
    CXTPControlCustom() : CXTPControl(XTPControlType::xtpControlCustom) {}
    ~CXTPControlCustom() override;
    // The hosted window; the control takes its current size as its size.
    void SetControl(HWND hwnd);
    HWND GetControlWindow() const { return hwnd_; }
    void SetSize(SIZE s) { size_ = s; }
    SIZE GetSize(HDC dc, XTPBarPosition pos) override;
    void Draw(HDC dc, XTPBarPosition pos) override {}
    void SetRect(const RECT& r) override;
    void SetVisible(bool v) override;
    void OnBarShown(bool shown) override;
    void OnLButtonDown(POINT) override {}
    void OnLButtonUp(POINT) override {}
    bool IsFocusable() const override { return hwnd_ != nullptr; }
    void SetFocused(bool f) override;
    std::unique_ptr<CXTPControl> CreateCopy() const override;
    void CopyFrom(const CXTPControl& src) override;

private:
    void place();
    HWND hwnd_ = nullptr;
    SIZE size_{0, 0};
};

// A list of controls owned by one bar, in order.
class CXTPControls {
public:
    explicit CXTPControls(CXTPCommandBar* owner) : owner_(owner) {}
    ~CXTPControls();
    CXTPControls(const CXTPControls&) = delete;
    CXTPControls& operator=(const CXTPControls&) = delete;

    int GetCount() const { return static_cast<int>(items_.size()); }
    CXTPControl* GetAt(int i) const;
    // Takes the control into the list at index (-1 or past the end: last),
    // with the given id (0 keeps the control's own); returns it.
    CXTPControl* Add(std::unique_ptr<CXTPControl> control, int id = 0, int index = -1);
    // A new control of a type.
    CXTPControl* Add(XTPControlType type, int id, const std::u16string& caption = {},
                     int index = -1);
    // Takes the control out and returns it (null when not in the list).
    std::unique_ptr<CXTPControl> Detach(CXTPControl* control);
    void Remove(CXTPControl* control);
    void RemoveAt(int index);
    void RemoveAll();
    CXTPControl* FindControl(int id) const;
    int IndexOf(const CXTPControl* control) const;

private:
    CXTPCommandBar* owner_;
    std::vector<std::unique_ptr<CXTPControl>> items_;
};

// A control of a type, made by the toolkit.
std::unique_ptr<CXTPControl> make_control(XTPControlType type);
