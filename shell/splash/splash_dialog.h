// What the two splashes share as windows: a top-level window whose messages
// go to a C++ object, run modally on the calling thread (the splash's own)
// until it is ended, and ended from inside any message, a sent one
// included.  Also the few drawing helpers of the splash windows.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/win32/window.h"

namespace NorvShell {

class SplashDialog {
public:
    virtual ~SplashDialog() = default;

    // Creates the window (class, styles, place, owner, title), runs
    // InitDialog, then the modal loop until End; the result given to End
    // (-1 when the window could not be made or InitDialog threw).
    int RunModal(const char16_t* class_name, DWORD ex_style, DWORD style, const RECT& place,
                 HWND owner, const std::u16string& title);
    // Ends the dialog: it is hidden at once and its loop stops (the window
    // goes when RunModal returns).  A second end changes nothing.
    void End(int result);
    bool Ended() const { return ended_; }
    HWND Hwnd() const { return hwnd_; }

protected:
    virtual void InitDialog() = 0;
    // A message of the window: the result when handled, else handled is
    // set to false (default processing follows).  Exceptions are answered
    // with 0.
    virtual LRESULT Handle(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) = 0;
    // A message of the loop before it is dispatched; true when taken.
    virtual bool PreTranslate(const MSG&) { return false; }
    // The dialog has ended (before its window is hidden).
    virtual void OnEnd() {}

private:
    static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    HWND hwnd_ = nullptr;
    bool ended_ = false;
    int result_ = 0;
};

// The splash's thread as its starter sees it.  The starter waits for the
// ready event (set when the dialog is up, or when the thread has ended
// without one) while it handles the messages sent to its own thread: a
// splash coming up deactivates the starter's windows, which takes a message
// sent to them.  The end event (auto-reset) is set when the thread ends.
struct SplashThread {
    SplashThread();
    ~SplashThread();
    SplashThread(const SplashThread&) = delete;
    SplashThread& operator=(const SplashThread&) = delete;

    // Runs `dialog` (which returns the dialog's result) on a new thread and
    // waits until the dialog is up or the thread has ended; false when no
    // thread could be started.  `dialog` must set `hwnd` and the ready event
    // once its window is up.
    bool Start(std::shared_ptr<SplashThread> self, std::function<int()> dialog);

    HANDLE ready_event = nullptr;
    HANDLE end_event = nullptr;
    HANDLE thread = nullptr;
    std::atomic<HWND> hwnd{nullptr};  // null until the dialog is up, and after it
    int result = 0;
};

// The point of a mouse message's lParam.
inline POINT PointOf(LPARAM lparam) {
    return POINT{static_cast<short>(LOWORD(static_cast<DWORD>(lparam))),
                 static_cast<short>(HIWORD(static_cast<DWORD>(lparam)))};
}

void SplashFill(HDC dc, const RECT& r, COLORREF colour);
// Copies width x height pixels of a bitmap to the DC's origin.
void SplashBlit(HDC dc, HBITMAP bitmap, int width, int height);
void SplashFrame(HDC dc, const RECT& r, COLORREF colour);
// For WM_SETCURSOR: shows the hand when the mouse is in the window's client
// area over a link (as `over_link` tells of a client point); true when it
// did, and the message is then answered TRUE.
bool SplashLinkCursor(HWND hwnd, WPARAM wparam, LPARAM lparam,
                      const std::function<bool(POINT)>& over_link);

}  // namespace NorvShell
