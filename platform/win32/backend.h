// The display behind the window system.  The headless backend (the default)
// shows nothing; the X11 backend maps each shown top-level window to an X
// window that displays the window's frame buffer and turns X input into
// win32_input calls.  Calls come from the thread that owns the window.
#pragma once

#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/window_types.h"

class window_backend {
public:
    virtual ~window_backend() = default;
    virtual const char* name() const = 0;
    // A top-level, non-message-only window was created (hidden).
    virtual void top_created(HWND top, const RECT& screen_rect, const std::u16string& title) {}
    virtual void top_destroyed(HWND top) {}
    virtual void top_shown(HWND top, bool shown) {}
    virtual void top_moved(HWND top, const RECT& screen_rect) {}
    virtual void top_title(HWND top, const std::u16string& title) {}
    // The window's shape: the rectangles shown (client coordinates), or
    // null for the whole window.
    virtual void top_region(HWND top, const std::vector<RECT>* region) {}
    // The part `dirty` (client coordinates) of the frame buffer changed.
    virtual void present(HWND top, const RECT& dirty) {}
    virtual void cursor_changed(HCURSOR cursor) {}
    virtual void capture_changed(HWND top, bool captured) {}
    // The process put new content on the clipboard (clipboard.h).
    virtual void clipboard_changed() {}
    // Data of a format that another program holds on the clipboard; false
    // when there is none.  Waits a bounded time for the other program.
    virtual bool clipboard_fetch(UINT format, std::vector<uint8_t>& out) { return false; }
    virtual bool clipboard_offers(UINT format) { return false; }
    // The window system made `top` the active window (the program asked, or a
    // click): the display gives it the keyboard.
    virtual void top_activated(HWND top) {}
    // The program brings `top` to the front (SetForegroundWindow): the
    // display raises it and asks its window manager to activate it, also
    // when the window system has it active already.
    virtual void top_to_front(HWND top) {}
    // The size of the screen in pixels; false when the backend shows no
    // screen (the window system then answers 1920 x 1080).
    virtual bool screen_size(int* width, int* height) { return false; }
};

namespace win32_backend {

// The current backend (headless unless another was installed).
window_backend& current();
// Installs a backend for windows created from now on; null restores the
// headless one.  Call before creating windows.
void install(std::unique_ptr<window_backend> backend);

}  // namespace win32_backend
