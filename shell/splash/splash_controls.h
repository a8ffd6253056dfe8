// The controls of the splash windows, each a child window drawn through the
// GDI layer: a progress bar, a flat push button with an icon (the kit's
// Office-XP look) and a drop-down list.  They speak the messages of their
// Win32 counterparts, under the names below.
#pragma once

#include <string>

#include "platform/gdi/gdi.h"
#include "platform/win32/window.h"

namespace NorvShell::splash_ui {

// Dialog results and notifications.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr WORD kButtonClicked = 0;        // BN_CLICKED
constexpr WORD kListSelectionChange = 1;  // CBN_SELCHANGE

// Progress bar (range 0..100): PBM_SETPOS, PBM_GETPOS.
constexpr UINT kProgressSetPos = WM_USER + 2;
constexpr UINT kProgressGetPos = WM_USER + 8;
HWND CreateProgressBar(HWND parent, int id, const RECT& rect);

// Flat button: its text is the window text, WM_SETFONT sets its font.
// BM_SETIMAGE with lParam an HBITMAP (kept by the caller) sets its icon,
// kButtonSetTextColor its text colour (wParam a COLORREF).  A click (press
// and release over it) or Space/Enter while it has the focus sends
// WM_COMMAND (id, BN_CLICKED) to the parent; a disabled button does nothing.
// Icon and text are centred: the gap is (width - text width - 18) / 2,
// without the icon (width - text width) / 2 when that is negative.
constexpr UINT kButtonSetImage = 0x00F7;  // BM_SETIMAGE
constexpr UINT kButtonSetTextColor = WM_USER + 101;
HWND CreateFlatButton(HWND parent, int id, const std::u16string& text, const RECT& rect);
// For tests: whether the button shows its icon, and the icon's left edge.
bool FlatButtonShowsIcon(HWND button, int* icon_left = nullptr);

// Drop-down list.  rect is the control with its open list (the closed box
// is one line high).  CB_ADDSTRING, CB_RESETCONTENT, CB_GETCOUNT,
// CB_SETCURSEL, CB_GETCURSEL, CB_GETLBTEXTLEN, CB_GETLBTEXT (the text into
// a char16_t buffer), CB_SHOWDROPDOWN, CB_GETDROPPEDSTATE.  A choice by the
// user (a click on an item of the open list, or Up/Down/Home/End on the
// closed box) sends WM_COMMAND (id, CBN_SELCHANGE) to the parent; a
// disabled list does not open.
constexpr UINT kListAddString = 0x0143, kListGetCount = 0x0146, kListGetCurSel = 0x0147,
               kListGetLbText = 0x0148, kListGetLbTextLen = 0x0149, kListResetContent = 0x014B,
               kListSetCurSel = 0x014E, kListShowDropDown = 0x014F, kListGetDroppedState = 0x0157;
HWND CreateDropList(HWND parent, int id, const RECT& rect);
// The open list's window, null while closed.
HWND DropListPopup(HWND list);
// The height of the closed box and of one item of the open list.
constexpr int kDropListBoxHeight = 21;
constexpr int kDropListItemHeight = 16;

// The selected text of a drop-down list (empty without a selection).
std::u16string DropListSelectedText(HWND list);

}  // namespace NorvShell::splash_ui
