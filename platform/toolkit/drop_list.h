// CXTPDropList: a drop-down list for dialogs, in a child window: a text
// field (an edit window when the list is editable, the chosen item's text
// when it is a list only) with a drop button at its right, and a pop-up list
// under it.  The button, F4 and Alt+Down open the list; Up and Down step the
// selection (and move in the open list), Enter or a click takes the item,
// Escape or a click elsewhere closes it.  While the user types into an
// editable list, the open list shows the items that hold the typed text (a
// list of suggestions); a typed text equal to an item selects that item.
//
// The owner hears of every change the user makes (typed or chosen) through
// on_change, never of its own SetText, SetItems or SetCurSel calls.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win32/window_types.h"

class CXTPEditWindow;

class CXTPDropList {
public:
    static constexpr int kButtonWidth = 17;
    static constexpr int kRowHeight = 16;
    static constexpr int kVisibleRows = 10;

    CXTPDropList();
    ~CXTPDropList();
    CXTPDropList(const CXTPDropList&) = delete;
    CXTPDropList& operator=(const CXTPDropList&) = delete;

    // editable: the text can be typed (else only an item can be chosen).
    bool Create(HWND parent, const RECT& r, int id, bool editable);
    void Destroy();
    HWND GetSafeHwnd() const { return hwnd_; }
    // The window that takes the keyboard: the edit window of an editable
    // list, else the list's own window.
    HWND GetFocusHwnd() const;
    bool IsEditable() const { return editable_; }

    // The items; the selection is cleared, the text kept.
    void SetItems(std::vector<std::u16string> items);
    const std::vector<std::u16string>& GetItems() const { return items_; }
    int GetCurSel() const { return sel_; }
    // Selects an item and shows its text; -1 clears the selection (the text
    // stays).
    void SetCurSel(int index);
    const std::u16string& GetText() const;
    void SetText(const std::u16string& text);
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return enabled_; }

    bool DropDown();
    void CloseUp();
    bool IsDroppedDown() const { return popup_ != nullptr; }
    // The open list's window (null while closed), its rows (item indexes,
    // in the order shown) and the row under the mouse or keyboard.
    HWND GetListHwnd() const { return popup_; }
    const std::vector<int>& GetShownItems() const { return shown_; }
    int GetHotRow() const { return hot_; }
    // The rectangle of a shown row in the list window's client coordinates.
    RECT GetRowRect(int row) const;

    // After every change by the user.
    std::function<void()> on_change;
    // The list got the keyboard focus (the owner can fill the items then,
    // before they are shown).
    std::function<void()> on_enter;
    // Tab and Enter (with the list closed) and Escape; true when the owner
    // used the key.
    std::function<bool(UINT vk)> on_key;

    static LRESULT proc(HWND h, UINT m, WPARAM w, LPARAM l);
    static LRESULT popup_proc(HWND h, UINT m, WPARAM w, LPARAM l);

private:
    LRESULT handle(UINT m, WPARAM w, LPARAM l);
    LRESULT handle_popup(HWND h, UINT m, WPARAM w, LPARAM l);
    void paint(HDC dc);
    void paint_popup(HDC dc);
    // Keys of the field and of the list; true when used.
    bool key(UINT vk);
    void choose(int index);
    void typed();
    void filter(const std::u16string& part);
    void step(int delta);
    void ensure_shown(int row);
    RECT button_rect() const;
    HFONT font() const;

    HWND hwnd_ = nullptr;
    HWND popup_ = nullptr;
    std::unique_ptr<CXTPEditWindow> edit_;
    std::vector<std::u16string> items_;
    std::vector<int> shown_;
    std::u16string text_;  // the text of a list-only field
    int sel_ = -1;
    int hot_ = -1;
    int top_ = 0;  // the first row shown
    bool editable_ = false, enabled_ = true, focused_ = false;
};
