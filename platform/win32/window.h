// Window classes, windows and their tree, with the Win32 names.
//
// A window belongs to the thread that created it; its messages come from
// that thread's queue.  Child windows (WS_CHILD) live inside their parent's
// client area; top-level windows (popups, tool windows, overlapped windows)
// have screen coordinates and a frame buffer of their own; message-only
// windows (parent HWND_MESSAGE) are never shown.  Windows have no
// non-client area: the client rectangle is the window rectangle.
// Calls that name a window which is gone fail (FALSE, 0 or null) and set
// ERROR_INVALID_WINDOW_HANDLE.
#pragma once

#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win32/window_constants.h"
#include "platform/win32/window_types.h"

ATOM RegisterClassExW(const WNDCLASSEXW* wc);
ATOM RegisterClassW(const WNDCLASSW* wc);
BOOL UnregisterClassW(const char16_t* name, HINSTANCE instance);
BOOL GetClassInfoExW(HINSTANCE instance, const char16_t* name, WNDCLASSEXW* out);
int GetClassNameW(HWND hwnd, char16_t* buffer, int size);

HWND CreateWindowExW(DWORD ex_style, const char16_t* class_name, const char16_t* window_name,
                     DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, void* param);
inline HWND CreateWindowW(const char16_t* class_name, const char16_t* window_name, DWORD style,
                          int x, int y, int width, int height, HWND parent, HMENU menu,
                          HINSTANCE instance, void* param) {
    return CreateWindowExW(0, class_name, window_name, style, x, y, width, height, parent, menu,
                           instance, param);
}
// Only the owning thread may destroy a window (ERROR_ACCESS_DENIED otherwise).
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
inline LONG GetWindowLongW(HWND hwnd, int index) {
    return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}
inline LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}
BOOL SetPropW(HWND hwnd, const char16_t* name, HANDLE value);
HANDLE GetPropW(HWND hwnd, const char16_t* name);
HANDLE RemovePropW(HWND hwnd, const char16_t* name);

BOOL SetWindowTextW(HWND hwnd, const char16_t* text);
int GetWindowTextW(HWND hwnd, char16_t* buffer, int size);
int GetWindowTextLengthW(HWND hwnd);

BOOL ShowWindow(HWND hwnd, int command);    // the previous visibility
BOOL IsWindowVisible(HWND hwnd);            // visible with all its ancestors
BOOL EnableWindow(HWND hwnd, BOOL enable);  // true when it was disabled
BOOL IsWindowEnabled(HWND hwnd);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL GetWindowRect(HWND hwnd, RECT* rect);  // screen coordinates
// The shape of a top-level window: only the region's part (client
// coordinates) is shown and takes the mouse.  The window owns the region
// from then on (it is deleted when replaced, when the window goes, or here
// on failure); null gives the whole window back.  The X11 backend shapes
// the X window; headless, the frame buffer stays whole.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
// Copies the window's region into `out`: SIMPLEREGION or COMPLEXREGION, or
// ERROR (0) when the window has none.
int GetWindowRgn(HWND hwnd, HRGN out);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);

HWND GetParent(HWND hwnd);  // the parent of a child, else the owner
HWND SetParent(HWND hwnd, HWND parent);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetWindow(HWND hwnd, UINT command);
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetDesktopWindow();
// The deepest visible, enabled window at a screen point (message-only
// windows excluded).
HWND WindowFromPoint(POINT point);
HWND ChildWindowFromPoint(HWND parent, POINT client_point);
HWND FindWindowW(const char16_t* class_name, const char16_t* window_name);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);
BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC proc, LPARAM param);

BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL BringWindowToTop(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL AttachThreadInput(DWORD attach, DWORD to, BOOL on);

// The width of a vertical scroll bar (and height of a horizontal one).
constexpr int SM_CXVSCROLL = 2, SM_CYHSCROLL = 3;
int GetSystemMetrics(int index);
DWORD GetLastError();
void SetLastError(DWORD code);
