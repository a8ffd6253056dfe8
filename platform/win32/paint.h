// Invalidation and painting.
//
// Each window keeps its own invalid rectangle (the bounding box of what was
// invalidated) and an erase flag.  Invalidating a window invalidates the
// overlapping parts of its children too; WM_PAINT goes to parents before
// their children.  A paint DC draws into the frame buffer of the window's
// top-level window: its origin is the window's client origin and it is
// clipped to the window's visible part (inside every ancestor; without the
// children for WS_CLIPCHILDREN and without the siblings above it for
// WS_CLIPSIBLINGS) and, in BeginPaint, to the invalid rectangle.  When a
// paint of a top-level window's tree ends, the backend shows the frame
// buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win32/window_constants.h"
#include "platform/win32/window_types.h"

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;  // true when the background still needs erasing
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);  // null rect: all
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
// A DC over the window's visible part; release it with ReleaseDC.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
HBRUSH GetSysColorBrush(int index);
COLORREF GetSysColor(int index);

// The frame buffer of a top-level window: width x height BGRA pixels, top
// row first; null for child and message-only windows.
struct frame_buffer_view {
    const uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    int stride = 0;  // pixels per row
};
frame_buffer_view window_frame_buffer(HWND top);
// A copy of the part of a top-level window's frame buffer inside `rect`
// (frame coordinates), row after row; `*got` is the part copied.  False when
// the window has no frame buffer or the part is empty.  Safe from any thread:
// the pixels are copied under the window system's lock.
bool copy_frame_pixels(HWND top, const RECT& rect, std::vector<uint32_t>* out, RECT* got);
// Writes the frame buffer of a top-level window as a PNG file; false when
// the window has none or the file cannot be written.
bool save_window_png(HWND top, const std::string& path);
