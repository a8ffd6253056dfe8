// WM_PAINT of the layers window's own windows, painted through a memory DC
// of the client area so that nothing flickers.
#pragma once

#include "platform/gdi/draw_util.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"

namespace NorvMap {

// Paints the window between BeginPaint and EndPaint: paint(dc, client,
// dirty) draws into the memory DC, which then goes to the screen at once.
template <class Paint>
void PaintBuffered(HWND hwnd, Paint&& paint) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc) {
        RECT client;
        GetClientRect(hwnd, &client);
        NorvUtil::memory_dc mem(dc, client);
        paint(mem.dc(), client, ps.rcPaint);
        mem.blit(dc, 0, 0);
    }
    EndPaint(hwnd, &ps);
}

}  // namespace NorvMap
