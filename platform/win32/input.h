// Keyboard and mouse state: focus, capture, key state, cursors, and the
// input that the backends put into the queues.
//
// Input goes to the queue of the thread that owns the target window: mouse
// messages to the capture window or else the deepest visible, enabled
// window under the point; keys to the focus window.  GetKeyState answers
// the state as of the last input message the calling thread took out of its
// queue; GetAsyncKeyState the state now.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/window_constants.h"
#include "platform/win32/window_types.h"

HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
UINT GetDoubleClickTime();

// Keyboard layouts: a layout is named by its hexadecimal identifier
// ("00000419" Russian); the handle holds the language in both halves, as on
// Windows.  The typed text itself comes from the display's input method, so
// a layout here only records what the program asked for: the thread's
// active layout.  Null for an identifier that is not 8 hexadecimal digits.
using HKL = struct HKL__*;
constexpr UINT KLF_ACTIVATE = 0x00000001, KLF_SUBSTITUTE_OK = 0x00000002;
HKL LoadKeyboardLayoutW(const char16_t* id, UINT flags);
// The calling thread's active layout (thread 0: the calling thread; other
// threads answer theirs when they have set one, else the default).
HKL GetKeyboardLayout(DWORD thread);

struct TRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};
// TME_LEAVE: WM_MOUSELEAVE is posted once the mouse leaves the window.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);

// Cursors: the standard ones (IDC_*) and cursors made from 32-bit pixels.
inline const char16_t* MAKEINTRESOURCEW(UINT id) {
    return reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(id));
}
HCURSOR LoadCursorW(HINSTANCE instance, const char16_t* name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
int ShowCursor(BOOL show);
BOOL DestroyCursor(HCURSOR cursor);
// A cursor from width x height BGRA pixels (top row first) with its hot spot.
HCURSOR create_cursor(int width, int height, int hot_x, int hot_y, const uint32_t* bgra);
// The standard id (IDC_*) of a cursor, or 0 for a made one.
UINT cursor_standard_id(HCURSOR cursor);
// The pixels of a made cursor; false for standard cursors and unknown handles.
bool cursor_pixels(HCURSOR cursor, int* width, int* height, int* hot_x, int* hot_y,
                   std::vector<uint32_t>* bgra);

namespace win32_input {

// Mouse buttons of the injection functions.
enum class button { left, right, middle };

// Input as a backend or a test delivers it: positions are client
// coordinates of the top-level window `top`.
void mouse_move(HWND top, int x, int y);
void mouse_button(HWND top, button b, bool down, int x, int y);
void mouse_wheel(HWND top, int delta, int x, int y);
// A key going down or up; `text` is what the key typed (UTF-16), which
// TranslateMessage turns into WM_CHAR.  The left and right Shift, Ctrl and
// Alt keys (VK_LSHIFT ...) arrive in WM_KEYDOWN as VK_SHIFT, VK_CONTROL and
// VK_MENU, the right-hand Ctrl and Alt marked as extended keys, as on
// Windows; GetKeyState answers both names.  Keys go to the focus window when
// it belongs to the active window, else to the active window.
void key(UINT vk, bool down, const std::u16string& text = {});
// The display gave the keyboard to the top-level window `top` (true) or took
// it away (false): the window is activated (WM_ACTIVATE, and with the default
// handling WM_SETFOCUS) or deactivated, losing the focus.
void window_focus(HWND top, bool got);
// Types text as VK_PACKET key strokes, one per UTF-16 unit.
void type_text(const std::u16string& text);

}  // namespace win32_input
