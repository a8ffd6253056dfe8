// The controls of the shell's dialogs: push buttons, static labels and
// hyperlinks, each a child window drawn with the dialog font.
//
// A push button sends WM_COMMAND (its id, BN_CLICKED) to its parent when it
// is clicked (pressed and released over it) or pressed with Space or Enter
// while it has the focus.  A hyperlink shows its text in its link colour,
// in its hover colour under the mouse, with the hand cursor, and opens its
// target through NorvUtil::OpenExternalLink when clicked.
#pragma once

#include <string>

#include "platform/gdi/gdi.h"
#include "platform/win32/window.h"

namespace NorvShell {

HWND CreateDialogButton(HWND parent, int id, const std::u16string& text, const RECT& rect,
                        bool is_default);
HWND CreateDialogLabel(HWND parent, int id, const std::u16string& text, const RECT& rect);
HWND CreateDialogLink(HWND parent, int id, const std::u16string& text, const std::u16string& target,
                      const RECT& rect, COLORREF link, COLORREF hover);

// For tests: whether a hyperlink shows its hover colour now.
bool IsDialogLinkHot(HWND link);

}  // namespace NorvShell
