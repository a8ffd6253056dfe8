// WindowImpl: a window whose messages go to a C++ object, in the manner of
// the ATL window classes.  The class is registered on first use; the object
// learns its handle at WM_NCCREATE and forgets it at WM_NCDESTROY, after
// which OnFinalMessage runs (an object that owns itself may delete itself
// there).  An exception that leaves a handler never reaches the window
// system: WM_CREATE then fails the creation (-1), other messages answer 0.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/win32/window_types.h"

namespace NorvUI {

struct WindowClassSpec {
    const char16_t* name = nullptr;
    UINT style = 0;
    HCURSOR cursor = nullptr;
    uintptr_t background = 0;  // an HBRUSH or a system colour index + 1
};

class WindowImpl {
public:
    WindowImpl() = default;
    WindowImpl(const WindowImpl&) = delete;
    WindowImpl& operator=(const WindowImpl&) = delete;
    // Destroys the window when it still exists.
    virtual ~WindowImpl();

    HWND GetSafeHwnd() const { return hwnd_; }
    bool IsWindow() const { return hwnd_ != nullptr; }
    void DestroyWindow();

protected:
    // Registers the class (when not yet registered) and creates the window;
    // false when no window was made (WM_CREATE included).
    bool CreateWindowImpl(const WindowClassSpec& cls, DWORD ex_style, DWORD style, HWND parent,
                          const RECT& rect, const char16_t* title = u"", UINT id = 0);
    // A message of the window; set handled to false to have the default
    // window procedure run (then the result is ignored).
    virtual LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) = 0;
    virtual void OnFinalMessage() {}
    LRESULT DefaultProc(UINT msg, WPARAM wparam, LPARAM lparam);

private:
    static LRESULT window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    HWND hwnd_ = nullptr;
};

// A window that paints all of itself: the background is never erased apart
// (no flicker) and every WM_PAINT calls OnPaint between BeginPaint and
// EndPaint; other messages go to the default window procedure.
class PaintedWindowImpl : public WindowImpl {
protected:
    // Paints the window; dirty is the part to paint, in client coordinates.
    virtual void OnPaint(HDC dc, const RECT& dirty) = 0;
    LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override;
};

}  // namespace NorvUI
