// CXTPTabControl: a row of tabs over a page, in a child window, in the
// manner of the Win32 tab control (a page control of several pages): one
// tab is current, its page's windows are shown and the other pages' hidden.
//
// The pages' windows are the control's siblings (children of the same
// parent, which keeps finding them by their ids); the control stands below
// them (it clips its siblings and goes to the bottom of the parent's
// children), draws the tabs and the page's frame, and shows and hides the
// windows given for each tab.  A tab may be hidden: it leaves the row and
// cannot be chosen (a hidden current tab gives way to the first shown one).
//
// The user chooses a tab with the mouse, or with Left, Right, Home and End
// while the control has the focus (it takes the focus on a click); the owner hears of every change the user makes
// through on_change (on_changing may refuse it first), never of its own
// SetCurSel calls.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win32/window_types.h"

// Messages the control answers, as the Win32 tab control's: the current
// tab (-1 for none); making a tab current (the former index, -1 when it
// cannot be; no on_change); a tab's rectangle (lParam a RECT*, client
// coordinates; FALSE for a hidden tab).  For those who hold only the window.
constexpr UINT TCM_GETITEMRECT = 0x130A, TCM_GETCURSEL = 0x130B, TCM_SETCURSEL = 0x130C;

class CXTPTabControl {
public:
    // The tab row's height and a tab's room around its caption.
    static constexpr int kTabHeight = 21;
    static constexpr int kTabPadding = 8;

    CXTPTabControl() = default;
    ~CXTPTabControl();
    CXTPTabControl(const CXTPTabControl&) = delete;
    CXTPTabControl& operator=(const CXTPTabControl&) = delete;

    bool Create(HWND parent, const RECT& r, int id);
    void Destroy();
    HWND GetSafeHwnd() const { return hwnd_; }

    // A new tab at index (at the end when out of range); its index.  The
    // first tab becomes current.
    int InsertItem(int index, const std::u16string& caption);
    int AddItem(const std::u16string& caption) { return InsertItem(GetItemCount(), caption); }
    int GetItemCount() const { return static_cast<int>(items_.size()); }
    std::u16string GetItemText(int index) const;
    // The windows shown while the tab is current (hidden otherwise).
    void SetItemWindows(int index, std::vector<HWND> windows);
    void AddItemWindow(int index, HWND window);
    const std::vector<HWND>& GetItemWindows(int index) const;
    void SetItemVisible(int index, bool visible);
    bool IsItemVisible(int index) const;

    int GetCurSel() const { return cur_; }
    // Makes a shown tab current (no on_change); false for another index.
    bool SetCurSel(int index);
    // Shows the current page's windows and hides the others' (after the
    // owner showed or hid windows of its own).
    void ShowPages();

    // A shown tab's rectangle in the control's client coordinates; false
    // for a hidden tab or an index out of range.
    bool GetItemRect(int index, RECT* r) const;
    // The tab at a point of the control's client area, -1 for none.
    int HitTest(POINT p) const;
    // The page's inside (within its frame) in the parent's client
    // coordinates: where the pages' windows go.
    RECT GetPageRect() const;

    // The user moves to another tab: (from, to); false keeps the current one.
    std::function<bool(int from, int to)> on_changing;
    // The user made a tab current.
    std::function<void(int index)> on_change;

    static LRESULT proc(HWND h, UINT m, WPARAM w, LPARAM l);

private:
    struct Item {
        std::u16string caption;
        std::vector<HWND> windows;
        bool visible = true;
    };
    LRESULT handle(UINT m, WPARAM w, LPARAM l);
    void paint(HDC dc);
    void layout() const;
    void to_bottom();
    void choose(int index);
    int step(int from, int delta) const;
    int first_shown() const;
    HFONT font() const;

    HWND hwnd_ = nullptr;
    std::vector<Item> items_;
    int cur_ = -1;
    bool focused_ = false;
    // The tabs' rectangles (empty for hidden ones), measured when needed.
    mutable std::vector<RECT> rects_;
    mutable bool dirty_ = true;
};
