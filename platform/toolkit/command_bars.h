// CXTPCommandBars: the command bars of one frame window (the site) and what
// they share: the image manager, the paint manager, the tooltip context,
// the stack of open pop-ups, delayed layouts, the idle update, keyboard
// access and the registry exchange of the bars' state.
//
// The site's program drives it from its message loop: PreTranslateMessage
// for every message (keyboard access, Escape) and OnIdle on every idle pass.
// Executing a control sends WM_COMMAND (low word the id, lParam the bar's
// window) to the site, unless an execute handler is set.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/command_bar.h"
#include "platform/toolkit/image_manager.h"
#include "platform/toolkit/paint_manager.h"
#include "platform/toolkit/tooltip.h"

class CXTPRibbonBar;
class CXTPRibbonGroup;

class CXTPCommandBars {
public:
    explicit CXTPCommandBars(HWND site);
    ~CXTPCommandBars();
    CXTPCommandBars(const CXTPCommandBars&) = delete;
    CXTPCommandBars& operator=(const CXTPCommandBars&) = delete;

    HWND GetSite() const { return site_; }
    CXTPImageManager* GetImageManager() { return &images_; }
    CXTPPaintManager* GetPaintManager() const { return paint_.get(); }
    // Takes a paint manager (the theme) for every bar.
    void SetPaintManager(std::unique_ptr<CXTPPaintManager> pm);
    CXTPToolTipContext* GetToolTipContext() { return &tooltips_; }

    // Takes a bar made by the program, creates its window as a child of the
    // site docked at the top, and returns it.  Bars are laid out from the top
    // down in the order they were added.
    CXTPCommandBar* Add(std::unique_ptr<CXTPCommandBar> bar, const std::u16string& title,
                        bool visible = true);
    CXTPCommandBar* FindBar(const std::u16string& title) const;
    int GetCount() const { return static_cast<int>(bars_.size()); }
    CXTPCommandBar* GetAt(int i) const { return bars_[static_cast<size_t>(i)].get(); }
    // Destroys a bar (and the pop-ups opened from it).
    void Remove(CXTPCommandBar* bar);
    CXTPRibbonBar* GetRibbonBar() const;
    // The id of the site's child that fills the client area below the bars
    // (the frame's first pane).
    static constexpr int kFirstPaneId = 0xE900;
    // Places the docked bars across the site's client width and the site's
    // first pane (the child of id kFirstPaneId, when it has one) in the rest,
    // so that the frame follows every change of the bars' height; returns the
    // height the bars take.
    int RecalcFrameLayout();

    // ---- pop-ups ----------------------------------------------------------------
    CXTPPopupBar* GetTopPopup() const { return popups_.empty() ? nullptr : popups_.back(); }
    bool IsPopupOpen() const { return !popups_.empty(); }
    const std::vector<CXTPPopupBar*>& GetOpenPopups() const { return popups_; }
    // Closes every open pop-up (innermost first).
    void ClosePopups();
    // Closes the pop-ups above (not including) `keep`.
    void ClosePopupsAbove(CXTPPopupBar* keep);
    // Closes every pop-up opened from a control of `bar` (or from the bar
    // itself): called when the bar, a group or a tab goes away.
    void ClosePopupsOf(CXTPCommandBar* bar);
    void ClosePopupsOfControl(const CXTPControl* control);
    // Closes the pop-ups opened from any button that stands for the group
    // (its own, or one on the quick-access row).
    void ClosePopupsOfGroup(const CXTPRibbonGroup* group);

    // ---- execution and update ---------------------------------------------------
    // Runs a control: closes pop-ups, leaves tracking mode, then the execute
    // handler or WM_COMMAND to the site.
    void Execute(CXTPControl* control);
    std::function<void(CXTPControl&)> execute_handler;
    // Sets a control's state on idle (enabled, checked, visible) for controls
    // without the manual-update flag.
    std::function<void(CXTPControl&)> update_handler;
    // The idle pass: delayed layouts and the state update of every bar.
    // Returns false (no more idle time wanted).
    bool OnIdle();
    void DelayLayout(CXTPCommandBar* bar);
    // Runs the update handler and OnUpdate for one control.
    void UpdateControl(CXTPControl& control);

    // ---- menus of the toolkit ------------------------------------------------------
    // Tracks a Win32 menu of the bars (the quick-access menus) at a screen
    // point and answers the chosen id, 0 for none.  Replaceable (tests).
    std::function<UINT(HMENU menu, POINT screen)> track_menu;

    // ---- keyboard -----------------------------------------------------------------
    // F10, or Alt pressed and released alone, puts the ribbon (else the first
    // bar) into tracking mode; Escape leaves it.  True when the message was
    // used up.
    bool PreTranslateMessage(MSG& msg);

    // ---- windows a plug-in control opens inside a bar ------------------------------
    // Clicks in a trusted window do not close the open pop-ups.
    void AddTrustedWindow(HWND hwnd);
    void RemoveTrustedWindow(HWND hwnd);
    bool IsTrustedWindow(HWND hwnd) const;

    // ---- state in the registry -------------------------------------------------------
    // Writes (or reads) each bar's own state below the key (current user):
    // no controls, only settings such as whether the ribbon is minimised.
    // Numbers read back are checked before they are used.  False when the
    // key cannot be opened.
    bool SaveBarState(const std::u16string& key_path) const;
    bool LoadBarState(const std::u16string& key_path);

    // Internal: pop-up bookkeeping.
    void OnPopupOpened(CXTPPopupBar* popup);
    void OnPopupClosed(CXTPPopupBar* popup);
    // Internal: a bar is being destroyed (it may be a pop-up or a copy).
    void OnBarDestroyed(CXTPCommandBar* bar);

private:
    // Puts the ribbon (else the first bar) into tracking mode or out of it;
    // false when there is no bar to take the keys.
    bool toggle_keyboard_access();
    // Closes the first open pop-up for which the test holds (given the
    // pop-up and its opener, null once gone) and every pop-up above it.
    void close_first(const std::function<bool(CXTPPopupBar*, CXTPControl*)>& opened_from);

    HWND site_;
    CXTPImageManager images_;
    std::unique_ptr<CXTPPaintManager> paint_;
    CXTPToolTipContext tooltips_;
    std::vector<std::unique_ptr<CXTPCommandBar>> bars_;
    std::vector<CXTPPopupBar*> popups_;
    std::vector<CXTPCommandBar*> delayed_;
    std::vector<HWND> trusted_;
    bool alt_alone_ = false;
};
