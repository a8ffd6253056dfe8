// The shell's dialog windows: a top-level pop-up with a caption whose
// messages go to a C++ object, shown modally over its owner (DoModal) or
// left running in the caller's own message loop (Create; the tests drive
// dialogs so, with scripted input).
//
// Layout is in dialog units of the dialog font, "MS Shell Dlg" 8 point (a
// horizontal unit is a quarter of the font's average character width, a
// vertical one an eighth of its height), as the dialog templates give it.
// Windows here have no frame, so a dialog's window is its client area.
#pragma once

#include <functional>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/win32/window.h"

namespace NorvShell {

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr WORD BN_CLICKED = 0;

class DialogWindow {
public:
    DialogWindow() = default;
    virtual ~DialogWindow();
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    // Creates and shows the dialog (WM_INITDIALOG runs); false when the
    // window cannot be made.
    bool Create(HWND owner);
    // Create, then a nested message loop with the owner disabled until the
    // dialog ends; the result of EndDialog (IDCANCEL when it could not run,
    // or when the program quits meanwhile).
    intptr_t DoModal(HWND owner);
    // Create, with the owner disabled until the dialog ends but no nested
    // loop: the caller's loop runs the dialog, which answers when it ends.
    bool CreateWithOwnerWaiting(HWND owner);
    // Ends the dialog: its window goes at once; DoModal then returns.
    void EndDialog(intptr_t result);

    HWND GetHwnd() const { return hwnd_; }
    bool IsRunning() const { return hwnd_ != nullptr && !ended_; }
    bool IsEnded() const { return ended_; }
    intptr_t GetResult() const { return result_; }

    // The dialog font (MS Shell Dlg, 8 point) and the dialog units in pixels.
    static HFONT DialogFont();
    static int UnitsX(int units);
    static int UnitsY(int units);
    static RECT UnitsRect(int x, int y, int width, int height);

protected:
    virtual std::u16string Caption() const = 0;
    // The client size of the dialog in pixels (the template's size).
    virtual SIZE InitialSize() const = 0;
    virtual DWORD Style() const { return WS_POPUP | WS_CAPTION | WS_SYSMENU; }
    // WM_INITDIALOG: controls are made here.
    virtual bool OnInitDialog() { return true; }
    // A message of the dialog; unhandled ones go to the default procedure.
    virtual LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
    // A command of a control or the keyboard (IDOK, IDCANCEL, ids).
    virtual void OnCommand(int id) {}
    void CenterOverOwner();
    HWND Owner() const { return owner_; }

private:
    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    void release_owner();
    HWND hwnd_ = nullptr;
    HWND owner_ = nullptr;
    HWND waiting_owner_ = nullptr;  // disabled by CreateWithOwnerWaiting
    bool ended_ = false;
    intptr_t result_ = IDCANCEL;
};

// Fills a rectangle with a system colour.
void FillSysColor(HDC dc, const RECT& r, int index);

// Registers a window class of the shell's dialogs (once for the process).
void RegisterDialogClass(const char16_t* name, WNDPROC proc, uintptr_t background = 0);

// Answers WM_PAINT through an off-screen bitmap of the client area: filled
// with a colour (COLOR_BTNFACE unless given), then `draw` adds the content.
void PaintBuffered(HWND hwnd, const std::function<void(HDC, const RECT&)>& draw = {},
                   COLORREF fill = CLR_INVALID);

}  // namespace NorvShell
