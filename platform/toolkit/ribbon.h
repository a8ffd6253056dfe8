// The ribbon: a bar with an application button, a quick-access row, a row
// of tabs (with right-aligned controls of its own) and, below, the groups of
// the selected tab.
//
// Layout: every group of the selected tab is measured at its full size; while
// the groups are wider than the bar, groups are asked, from the last to the
// first, to reduce one level at a time (level 1: large buttons become small;
// 2: small buttons lose their captions; 3: the group collapses into one
// drop-down button whose pop-up shows a copy of the group).  A group may
// refuse a level.  A minimised ribbon shows only its tab row; clicking a tab
// opens its groups over the frame until a click elsewhere or an execution.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/command_bar.h"

class CXTPRibbonBar;
class CXTPRibbonTab;
class CXTPRibbonGroup;

// The drop-down button that stands for a collapsed group (and for a group
// on the quick-access row); its pop-up holds a copy of the group.
class CXTPControlRibbonGroupPopup : public CXTPControlPopup {
public:
    explicit CXTPControlRibbonGroupPopup(CXTPRibbonGroup* group);
    ~CXTPControlRibbonGroupPopup() override;
    // The group, or null once it is gone (copies on the quick-access row may
    // outlive it).
    CXTPRibbonGroup* GetRibbonGroup() const { return group_life_.expired() ? nullptr : group_; }
    void DetachGroup() { group_ = nullptr; }
    bool OpenPopup(bool by_keyboard = false) override;
    SIZE GetSize(HDC dc, XTPBarPosition pos) override;
    void Draw(HDC dc, XTPBarPosition pos) override;
    std::unique_ptr<CXTPControl> CreateCopy() const override;
    void CopyFrom(const CXTPControl& src) override;

private:
    CXTPRibbonGroup* group_;
    std::weak_ptr<int> group_life_;
};

// The pop-up bar that shows a copy of a group.
class CXTPRibbonGroupPopupBar : public CXTPPopupBar {
public:
    explicit CXTPRibbonGroupPopupBar(std::unique_ptr<CXTPRibbonGroup> copy);
    ~CXTPRibbonGroupPopupBar() override;
    CXTPRibbonGroup* GetGroup() const { return group_.get(); }
    XTPBarPosition GetPosition() const override { return XTPBarPosition::ribbon_group; }
    void Layout() override;
    SIZE CalcSize(int width) override;
    void DrawCommandBar(HDC dc, const RECT& clip) override;
    CXTPControl* HitTest(POINT pt) const override;
    std::vector<CXTPControl*> GetNavigableControls() const override;
    void UpdateControls() override;

private:
    std::unique_ptr<CXTPRibbonGroup> group_;
};

class CXTPRibbonGroup {
public:
    CXTPRibbonGroup();
    virtual ~CXTPRibbonGroup();
    CXTPRibbonGroup(const CXTPRibbonGroup&) = delete;
    CXTPRibbonGroup& operator=(const CXTPRibbonGroup&) = delete;

    int GetID() const { return id_; }
    void SetID(int id) { id_ = id; }
    const std::u16string& GetCaption() const { return caption_; }
    void SetCaption(const std::u16string& c);
    // The icon of the collapsed button (icon id; the group id unless set).
    int GetIconId() const { return icon_id_ ? icon_id_ : id_; }
    void SetIconId(int id) { icon_id_ = id; }
    bool IsVisible() const { return visible_; }
    void SetVisible(bool v);
    // The option button in the caption (sends its own id when clicked).
    bool GetShowOptionButton() const { return option_button_; }
    void SetShowOptionButton(bool b) { option_button_ = b; }
    int GetOptionButtonId() const { return option_id_; }
    void SetOptionButtonId(int id) { option_id_ = id; }
    bool IsHighlighted() const { return highlighted_; }
    void SetHighlighted(bool h);

    CXTPControls* GetControls() { return &controls_; }
    const CXTPControls* GetControls() const { return &controls_; }
    int GetCount() const { return controls_.GetCount(); }
    CXTPControl* GetAt(int i) const { return controls_.GetAt(i); }
    CXTPRibbonTab* GetParentTab() const { return tab_; }
    CXTPRibbonBar* GetRibbonBar() const;
    // The bar that draws the group (the ribbon, or the pop-up of a copy).
    CXTPCommandBar* GetParentBar() const { return bar_; }
    void SetParentBar(CXTPCommandBar* bar);

    const RECT& GetRect() const { return rect_; }
    // Reduction: 0 full size .. 3 collapsed.
    int GetReductionLevel() const { return level_; }
    bool IsReduced() const { return level_ >= 3; }
    CXTPControlRibbonGroupPopup* GetControlGroupPopup() const { return popup_.get(); }
    RECT GetOptionButtonRect() const;

    // ---- the passes of a layout (the ribbon calls them in this order) ----
    // Measuring pass: back to full size, controls measured.
    virtual void OnBeforeCalcSize(HDC dc);
    // The group's width at its current level.
    virtual int OnCalcDynamicSize(HDC dc);
    // A request to reduce to `level` (1..3); false refuses it.
    virtual bool OnReduceSize(int level);
    // Positioning pass: the group got its rectangle (bar coordinates).
    virtual void OnAdjustBorders(HDC dc, const RECT& rect);
    virtual void Draw(HDC dc, const RECT& clip);
    // The content height of a group (the group height less its caption and
    // borders), in which controls are placed.
    int GetContentHeight() const;

    // Copies (collapsed-group pop-ups, quick access).
    virtual std::unique_ptr<CXTPRibbonGroup> CreateCopy() const;
    virtual void Copy(const CXTPRibbonGroup* src);
    // The group a copy was made of (null for originals); cleared when the
    // source goes away.
    CXTPRibbonGroup* GetCopiedFrom() const { return source_; }

    // The control at a point (bar coordinates).
    CXTPControl* HitTest(POINT pt) const;
    // A liveness token: expired once the group is destroyed.
    std::weak_ptr<int> GetLifeToken() const { return life_; }

protected:
    // The plain layout of the group's controls: large buttons take the full
    // height, small controls stack three to a column; a begin-group control
    // starts a new column after a separator.
    int layout_plain(HDC dc, bool place, int left, int top);
    void draw_controls(HDC dc, const RECT& clip);

    int id_ = 0, icon_id_ = 0, option_id_ = 0;
    std::u16string caption_;
    bool visible_ = true, option_button_ = false, highlighted_ = false;
    int level_ = 0;
    int width_ = 0;
    RECT rect_{};
    CXTPControls controls_;
    CXTPRibbonTab* tab_ = nullptr;
    CXTPCommandBar* bar_ = nullptr;
    std::unique_ptr<CXTPControlRibbonGroupPopup> popup_;
    CXTPRibbonGroup* source_ = nullptr;
    std::vector<CXTPRibbonGroup*> copies_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    friend class CXTPRibbonTab;
    friend class CXTPRibbonBar;
};

class CXTPRibbonTab {
public:
    CXTPRibbonTab();
    virtual ~CXTPRibbonTab();
    CXTPRibbonTab(const CXTPRibbonTab&) = delete;
    CXTPRibbonTab& operator=(const CXTPRibbonTab&) = delete;

    int GetID() const { return id_; }
    void SetID(int id) { id_ = id; }
    const std::u16string& GetCaption() const { return caption_; }
    void SetCaption(const std::u16string& c);
    bool IsVisible() const { return visible_; }
    void SetVisible(bool v);
    CXTPRibbonBar* GetRibbonBar() const { return ribbon_; }
    const RECT& GetRect() const { return rect_; }

    int GetGroupCount() const { return static_cast<int>(groups_.size()); }
    CXTPRibbonGroup* GetGroup(int i) const;
    // Takes a group into the tab at index (-1: last); returns it.
    CXTPRibbonGroup* InsertGroup(int index, std::unique_ptr<CXTPRibbonGroup> group);
    // A plain group.
    CXTPRibbonGroup* AddGroup(const std::u16string& caption, int id = 0);
    void RemoveGroup(CXTPRibbonGroup* group);
    int IndexOf(const CXTPRibbonGroup* group) const;
    CXTPRibbonGroup* FindGroup(int id) const;

private:
    int id_ = 0;
    std::u16string caption_;
    bool visible_ = true;
    RECT rect_{};
    CXTPRibbonBar* ribbon_ = nullptr;
    std::vector<std::unique_ptr<CXTPRibbonGroup>> groups_;
    friend class CXTPRibbonBar;
};

// The quick-access row's list of control copies, owned by the ribbon.
class CXTPRibbonQuickAccessControls {
public:
    virtual ~CXTPRibbonQuickAccessControls();
    int GetCount() const { return static_cast<int>(items_.size()); }
    CXTPControl* GetAt(int i) const;
    // Takes a control at an index (-1: last).
    virtual CXTPControl* InsertAt(std::unique_ptr<CXTPControl> control, int index);
    void Remove(CXTPControl* control);
    void RemoveAll();
    int IndexOf(const CXTPControl* c) const;
    CXTPControl* FindControl(int id) const;

protected:
    friend class CXTPRibbonBar;
    CXTPRibbonBar* ribbon_ = nullptr;
    std::vector<std::unique_ptr<CXTPControl>> items_;
};

class CXTPRibbonBar : public CXTPCommandBar {
public:
    CXTPRibbonBar();
    ~CXTPRibbonBar() override;
    bool IsRibbonBar() const override { return true; }
    XTPBarPosition GetPosition() const override { return XTPBarPosition::ribbon_tab_row; }
    // The controls of the tabs' groups stand in a group, the others in the
    // tab row.
    XTPBarPosition GetPositionOf(const CXTPControl* control) const override;

    // ---- tabs -----------------------------------------------------------------
    int GetTabCount() const { return static_cast<int>(tabs_.size()); }
    CXTPRibbonTab* GetTab(int i) const;
    // Takes a tab at an index (-1: last); the first visible tab is selected
    // when none is.
    CXTPRibbonTab* InsertTab(int index, std::unique_ptr<CXTPRibbonTab> tab);
    CXTPRibbonTab* AddTab(const std::u16string& caption, int id = 0);
    void RemoveTab(CXTPRibbonTab* tab);
    int IndexOf(const CXTPRibbonTab* tab) const;
    CXTPRibbonTab* FindTab(int id) const;
    CXTPRibbonTab* GetSelectedTab() const { return selected_tab_; }
    // Selects a visible tab (null: none); false for a hidden or foreign tab.
    bool SetCurSel(CXTPRibbonTab* tab);

    // ---- minimising -----------------------------------------------------------
    bool IsRibbonMinimized() const { return minimized_; }
    void SetRibbonMinimized(bool m);
    // The groups of a minimised ribbon shown over the frame.
    bool IsMinimizedPopupShown() const { return popup_shown_; }

    // ---- the application button and the tab row's own controls -----------------
    // Adds the application button with its pop-up bar (the application menu).
    CXTPControlPopup* AddSystemButton(int id);
    CXTPControlPopup* GetSystemButton() const { return system_button_; }
    // The exit button at the end of the application menu ("Выход", after a
    // separator), sending id.
    CXTPControl* AddApplicationExitButton(int id);
    // Controls of the tab row (right-aligned ones stand at the right).
    CXTPControl* AddTabRowControl(std::unique_ptr<CXTPControl> control, int id = 0);

    // ---- the quick-access row -----------------------------------------------------
    CXTPRibbonQuickAccessControls* GetQuickAccessControls() const { return quick_access_.get(); }
    // Replaces the list (controls of the old one are dropped).
    void SetQuickAccessControls(std::unique_ptr<CXTPRibbonQuickAccessControls> list);
    bool IsQuickAccessBelowRibbon() const { return qa_below_; }
    // The row's controls are shown (laid out and drawn) unless hidden here.
    bool IsQuickAccessVisible() const { return qa_visible_; }
    void SetQuickAccessVisible(bool visible);
    void ShowQuickAccessBelowRibbon(bool below);
    // The toolkit's test whether a control may go on the quick-access row:
    // not a label, an edit box or a custom control, not a quick-access copy.
    virtual bool IsAllowQuickAccessControl(CXTPControl* control);
    // Adds a copy of a control to the quick-access row (after the admission
    // test); the copy shows its icon only for pop-ups, else automatic.
    virtual CXTPControl* AddToQuickAccess(CXTPControl* control, int index = -1);

    // ---- the quick-access menus ------------------------------------------------------
    // A right click on a control of the ribbon (menu 9601: add it to, or
    // remove its copy from, the quick-access row, customise, place the row,
    // minimise) or elsewhere on the ribbon (menu 9602: the row's commands,
    // more commands, place the row, minimise).  The program adjusts the menu
    // before it is shown (OnQuickAccessMenu).
    static constexpr int kControlMenu = 9601, kRowMenu = 9602;
    static constexpr int kAddToQuickAccess = 9603, kRemoveFromQuickAccess = 9604,
                         kQuickAccessBelow = 9605, kQuickAccessAbove = 9606, kCustomize = 9607,
                         kMinimize = 9612, kCommandList = 9613;
    // Shows the menu for a client point; false when none was shown.
    bool ShowQuickAccessMenu(POINT client);
    virtual void OnQuickAccessMenu(HMENU menu, int resource) {}

    // ---- layout and drawing -------------------------------------------------------
    // The height the ribbon wants (tab row, groups, quick access).
    int GetRibbonHeight() const;
    // The height of the minimised ribbon (tab row and quick access): also
    // the place the frame keeps for it while its groups are shown over the
    // frame's other windows.
    int GetMinimizedHeight() const;
    SIZE CalcSize(int width) override;
    void Layout() override;
    void DrawCommandBar(HDC dc, const RECT& clip) override;
    CXTPControl* HitTest(POINT pt) const override;
    std::vector<CXTPControl*> GetNavigableControls() const override;
    bool OnKeyDown(UINT vk) override;
    void SetTrackingMode(bool on, bool select_first = true) override;
    void UpdateControls() override;
    void OnControlRemoved(CXTPControl* control) override;
    void SetCommandBars(CXTPCommandBars* bars) override;
    // The rectangles of the last layout (client coordinates).
    const RECT& GetTabRowRect() const { return tab_row_; }
    const RECT& GetGroupsRect() const { return groups_rect_; }
    const RECT& GetQuickAccessRect() const { return qa_rect_; }
    CXTPRibbonTab* HitTestTab(POINT pt) const;
    CXTPRibbonGroup* HitTestGroup(POINT pt) const;
    // The width of the groups of the selected tab after the last layout.
    int GetGroupsWidth() const { return groups_width_; }

    void SaveState(CXTPBarState& key) const override;
    void LoadState(const CXTPBarState& key) override;

    // Internal: a tab or group is going away.
    void OnTabRemoved(CXTPRibbonTab* tab);
    void OnGroupRemoved(CXTPRibbonGroup* group);

protected:
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override;
    void OnLButtonDown(POINT pt) override;
    void OnLButtonDblClk(POINT pt) override;
    void OnMouseMove(POINT pt) override;
    void OnMouseLeave() override;
    void show_minimized_popup(bool show);
    void layout_groups(HDC dc);
    bool keyboard_in_tabs() const { return tracking_ && keyboard_tab_ != nullptr; }

    std::vector<std::unique_ptr<CXTPRibbonTab>> tabs_;
    CXTPRibbonTab* selected_tab_ = nullptr;
    CXTPRibbonTab* hot_tab_ = nullptr;
    CXTPRibbonTab* keyboard_tab_ = nullptr;  // tracking mode: the tab that has the focus
    CXTPRibbonGroup* hot_group_ = nullptr;
    CXTPControlPopup* system_button_ = nullptr;
    std::unique_ptr<CXTPRibbonQuickAccessControls> quick_access_;
    bool minimized_ = false, popup_shown_ = false, qa_below_ = false, qa_visible_ = true;
    int normal_height_ = 0;
    RECT tab_row_{}, groups_rect_{}, qa_rect_{};
    int groups_width_ = 0;
};
