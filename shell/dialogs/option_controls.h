// The controls of the option dialogs: check boxes, radio buttons, group
// boxes, colour pickers and the warning icon, each a child window drawn
// with the dialog font, answering the Win32 button messages the dialogs use.
//
// A check box or radio button sends WM_COMMAND (its id, BN_CLICKED) to its
// parent when clicked or toggled with Space; a radio button checks itself
// and unchecks the other radio buttons of its group (the siblings from the
// last one with WS_GROUP up to the next one with WS_GROUP).  A colour picker
// shows its colour; a click opens a pop-up of 40 colours, and choosing one
// sets it and sends WM_COMMAND (its id, CPN_SELENDOK).
#pragma once

#include <string>

#include "platform/gdi/gdi.h"
#include "platform/win32/window.h"

namespace NorvShell {

constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr WPARAM BST_UNCHECKED = 0;
constexpr WPARAM BST_CHECKED = 1;

// The colour picker's messages: CPM_GETCOLOR answers the COLORREF,
// CPM_SETCOLOR takes it in wParam.
constexpr UINT CPM_GETCOLOR = 0x0400 + 310;
constexpr UINT CPM_SETCOLOR = 0x0400 + 311;
constexpr WORD CPN_SELENDOK = 0x0101;

// visible false makes the control without WS_VISIBLE (it stays hidden).
HWND CreateDialogCheckBox(HWND parent, int id, const std::u16string& text, const RECT& rect,
                          bool visible = true);
// group: the first radio button of a group (WS_GROUP).
HWND CreateDialogRadioButton(HWND parent, int id, const std::u16string& text, const RECT& rect,
                             bool group);
// Made after the controls inside its frame, so that it lies below them (new
// children go below their siblings) and they show and take the clicks.
HWND CreateDialogGroupBox(HWND parent, int id, const std::u16string& text, const RECT& rect);
HWND CreateColorPicker(HWND parent, int id, const RECT& rect, COLORREF color);
// The system's warning icon (a yellow triangle with an exclamation mark).
HWND CreateDialogWarningIcon(HWND parent, int id, const RECT& rect);

// The colours of the picker's pop-up, in its order (8 columns, 5 rows).
const COLORREF* ColorPickerPalette(int* count);
// The picker's open pop-up window, null when none is open.
HWND ColorPickerPopup(HWND picker);

// The rectangle of a child in its parent's client coordinates.
RECT ChildRect(HWND child);

}  // namespace NorvShell
