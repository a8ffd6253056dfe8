// Invalidation, WM_PAINT and WM_ERASEBKGND, and painting child windows into
// the frame buffer of their top-level window.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/image/picture.h"
#include "tests/platform/win32/test_window.h"
#include "tests/support/temp_file.h"

using namespace win32_test;
using V = std::vector<std::string>;

namespace {

uint32_t pixel(HWND top, int x, int y) {
    frame_buffer_view f = window_frame_buffer(top);
    return f.pixels[y * f.stride + x] & 0xFFFFFF;
}

void fill_on_paint(HWND w, COLORREF color) {
    on(w, WM_PAINT, [color](HWND h, WPARAM, LPARAM) -> LRESULT {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        HBRUSH b = CreateSolidBrush(color);
        RECT r;
        GetClientRect(h, &r);
        FillRect(dc, &r, b);  // the whole client area: the DC clips
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    });
}

TEST(Paint, InvalidationBringsOnePaintWithErase) {
    HWND w = make("w", WS_VISIBLE);
    drain();
    the_log().take();
    InvalidateRect(w, nullptr, TRUE);
    InvalidateRect(w, nullptr, TRUE);
    drain();
    EXPECT_EQ(the_log().take(), (V{"paint:w", "erase:w"}));
    RECT r;
    EXPECT_FALSE(GetUpdateRect(w, &r, FALSE));
    drain();
    EXPECT_TRUE(the_log().take().empty());
    RECT a{10, 10, 20, 20}, b{30, 5, 40, 15};
    InvalidateRect(w, &a, FALSE);
    InvalidateRect(w, &b, FALSE);
    EXPECT_TRUE(GetUpdateRect(w, &r, FALSE));
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 5);
    EXPECT_EQ(r.right, 40);
    EXPECT_EQ(r.bottom, 20);
    UpdateWindow(w);
    EXPECT_EQ(the_log().take(), V{"paint:w"});  // no erase asked
    ShowWindow(w, SW_HIDE);
    InvalidateRect(w, nullptr, TRUE);
    drain();
    EXPECT_TRUE(the_log().take().empty());  // hidden windows are not painted
    DestroyWindow(w);
}

TEST(Paint, ParentsPaintBeforeChildrenAndChildrenAreClipped) {
    HWND top = make("top", WS_VISIBLE, nullptr, RECT{0, 0, 100, 80});
    HWND child = make("child", WS_CHILD | WS_VISIBLE, top, RECT{20, 10, 60, 40});
    HWND sub =
        make("sub", WS_CHILD | WS_VISIBLE, child, RECT{30, 20, 90, 70});  // sticks out of child
    fill_on_paint(top, RGB(0, 0, 255));
    fill_on_paint(child, RGB(255, 0, 0));
    fill_on_paint(sub, RGB(0, 255, 0));
    drain();
    the_log().take();
    InvalidateRect(top, nullptr, FALSE);
    drain();
    EXPECT_EQ(the_log().take(), (V{"paint:top", "paint:child", "paint:sub"}));
    // Pixels read back as 0x00RRGGBB.
    EXPECT_EQ(pixel(top, 5, 5), 0x0000FFu);    // the blue top window
    EXPECT_EQ(pixel(top, 25, 15), 0xFF0000u);  // the red child
    EXPECT_EQ(pixel(top, 55, 35), 0x00FF00u);  // the green grandchild inside the child
    EXPECT_EQ(pixel(top, 70, 35), 0x0000FFu);  // its part outside the child is cut off
    // Invalidating the child alone repaints the child and its child only.
    InvalidateRect(child, nullptr, FALSE);
    drain();
    EXPECT_EQ(the_log().take(), (V{"paint:child", "paint:sub"}));
    DestroyWindow(top);
}

TEST(Paint, ClipChildrenKeepsTheParentOffItsChildren) {
    HWND top = make("top", WS_VISIBLE | WS_CLIPCHILDREN, nullptr, RECT{0, 0, 100, 80});
    HWND child = make("child", WS_CHILD | WS_VISIBLE, top, RECT{20, 10, 60, 40});
    fill_on_paint(child, RGB(255, 0, 0));
    drain();
    fill_on_paint(top, RGB(0, 0, 255));
    the_log().take();
    InvalidateRect(top, nullptr, FALSE);
    drain();
    EXPECT_EQ(the_log().take(), V{"paint:top"});
    EXPECT_EQ(pixel(top, 25, 15), 0xFF0000u);  // the child's red stays
    EXPECT_EQ(pixel(top, 5, 5), 0x0000FFu);
    DestroyWindow(top);
}

// A child of a window that clips its siblings stays off the sibling above
// its parent, however the paints come; without the style it may overlap.
TEST(Paint, ClipSiblingsKeepsChildrenOffTheSiblingAboveTheirParent) {
    for (bool clip : {true, false}) {
        SCOPED_TRACE(clip);
        HWND top = make("top", WS_VISIBLE, nullptr, RECT{0, 0, 100, 80});
        // New children go below the ones made before: `above` lies over `panel`.
        HWND above = make("above", WS_CHILD | WS_VISIBLE, top, RECT{40, 0, 100, 80});
        HWND panel = make("panel", WS_CHILD | WS_VISIBLE | (clip ? WS_CLIPSIBLINGS : 0), top,
                          RECT{0, 0, 70, 80});
        HWND inner = make("inner", WS_CHILD | WS_VISIBLE, panel, RECT{0, 0, 70, 80});
        fill_on_paint(above, RGB(0, 0, 255));
        fill_on_paint(panel, RGB(0, 255, 0));
        fill_on_paint(inner, RGB(255, 0, 0));
        drain();
        // The inner window alone repaints, after the sibling above.
        InvalidateRect(inner, nullptr, FALSE);
        drain();
        EXPECT_EQ(pixel(top, 20, 20), 0xFF0000u);
        EXPECT_EQ(pixel(top, 50, 20), clip ? 0x0000FFu : 0xFF0000u);
        EXPECT_EQ(pixel(top, 80, 20), 0x0000FFu);
        DestroyWindow(top);
    }
}

TEST(Paint, EraseUsesTheClassBrushAndFramesDumpAsPng) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpszClassName = u"NorvGreen";
    wc.lpfnWndProc = DefWindowProcW;
    HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
    wc.hbrBackground = reinterpret_cast<uintptr_t>(green);
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND w = CreateWindowExW(0, u"NorvGreen", u"", WS_VISIBLE, 0, 0, 16, 8, nullptr, nullptr,
                             nullptr, nullptr);
    drain();
    EXPECT_EQ(pixel(w, 3, 3), 0x008000u);
    norv_test::temp_file png(".png");
    ASSERT_TRUE(save_window_png(w, png.path()));
    std::ifstream in(png.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    imaging::picture p;
    ASSERT_TRUE(imaging::decode_png(bytes.data(), bytes.size(), p));
    EXPECT_EQ(p.width, 16);
    EXPECT_EQ(p.height, 8);
    EXPECT_EQ(p.at(5, 5), 0xFF008000u);
    EXPECT_FALSE(save_window_png(nullptr, png.path()));
    DestroyWindow(w);
}

TEST(Paint, ResizingKeepsTheFrameAndRepaints) {
    HWND w = make("w", WS_VISIBLE, nullptr, RECT{0, 0, 10, 10});
    fill_on_paint(w, RGB(10, 20, 30));
    drain();
    the_log().take();
    MoveWindow(w, 0, 0, 30, 20, TRUE);
    drain();
    EXPECT_EQ(the_log().take(), (V{"paint:w", "erase:w"}));
    frame_buffer_view f = window_frame_buffer(w);
    EXPECT_EQ(f.width, 30);
    EXPECT_EQ(f.height, 20);
    EXPECT_EQ(pixel(w, 29, 19), 0x0A141Eu);
    DestroyWindow(w);
}


// A window moved inside its parent paints again at its new place with all
// its children (nothing copies their pixels there), also when it clips its
// children; a window only sized leaves its unmoved children alone.
TEST(Paint, AMovedWindowAndItsChildrenPaintAgainWhereTheyAreNow) {
    HWND top = make("top", WS_VISIBLE | WS_CLIPCHILDREN, nullptr, RECT{0, 0, 200, 150});
    HWND pane =
        make("pane", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, top, RECT{0, 60, 200, 150});
    HWND inner = make("inner", WS_CHILD | WS_VISIBLE, pane, RECT{10, 10, 110, 60});
    fill_on_paint(top, RGB(0, 0, 255));
    fill_on_paint(pane, RGB(0, 200, 0));
    fill_on_paint(inner, RGB(255, 0, 0));
    drain();
    EXPECT_EQ(pixel(top, 50, 90), 0xFF0000u);
    the_log().take();
    MoveWindow(pane, 0, 20, 200, 130, TRUE);
    drain();
    EXPECT_EQ(the_log().take(), (V{"paint:top", "erase:top", "paint:pane", "erase:pane",
                                   "paint:inner", "erase:inner"}));
    EXPECT_EQ(pixel(top, 50, 50), 0xFF0000u);   // the inner window where it is now
    EXPECT_EQ(pixel(top, 150, 40), 0x00C800u);  // the pane's own part
    EXPECT_EQ(pixel(top, 50, 90), 0x00C800u);   // where the inner window was
    // Only sized: the inner window did not move.
    MoveWindow(pane, 0, 20, 190, 130, TRUE);
    drain();
    EXPECT_EQ(the_log().take(), (V{"paint:top", "erase:top", "paint:pane", "erase:pane"}));
    DestroyWindow(top);
}


// A window hidden and shown again comes back with its children painted,
// also when it clips its children (the pane's pages hide and show their
// plug-ins' windows so).
TEST(Paint, AWindowShownAgainPaintsItsChildrenToo) {
    HWND top = make("top", WS_VISIBLE | WS_CLIPCHILDREN, nullptr, RECT{0, 0, 200, 150});
    HWND pane =
        make("pane", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, top, RECT{0, 60, 200, 150});
    HWND inner = make("inner", WS_CHILD | WS_VISIBLE, pane, RECT{10, 10, 110, 60});
    fill_on_paint(top, RGB(0, 0, 255));
    fill_on_paint(pane, RGB(0, 200, 0));
    fill_on_paint(inner, RGB(255, 0, 0));
    drain();
    EXPECT_EQ(pixel(top, 50, 90), 0xFF0000u);
    ShowWindow(pane, SW_HIDE);
    drain();
    EXPECT_EQ(pixel(top, 50, 90), 0x0000FFu);
    the_log().take();
    ShowWindow(pane, SW_SHOWNA);
    drain();
    EXPECT_EQ(the_log().take(), (V{"paint:pane", "erase:pane", "paint:inner", "erase:inner"}));
    EXPECT_EQ(pixel(top, 50, 90), 0xFF0000u);
    EXPECT_EQ(pixel(top, 150, 80), 0x00C800u);
    DestroyWindow(top);
}

// A window that shrinks uncovers what lies under it: the children of a
// sibling there paint again, also below a parent that clips its children;
// those away from the uncovered part do not.
TEST(Paint, WhatAShrinkingWindowUncoversPaintsAgainWithItsChildren) {
    HWND top = make("top", WS_VISIBLE | WS_CLIPCHILDREN, nullptr, RECT{0, 0, 200, 150});
    HWND pane = make("pane", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, top,
                     RECT{0, 30, 200, 150});
    HWND under = make("under", WS_CHILD | WS_VISIBLE, pane, RECT{10, 10, 110, 40});
    HWND away = make("away", WS_CHILD | WS_VISIBLE, pane, RECT{10, 80, 110, 110});
    // Above the pane (first in z-order) and over the top of it.
    HWND bar = make("bar", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, top, RECT{0, 0, 200, 90});
    SetWindowPos(bar, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    fill_on_paint(top, RGB(0, 0, 255));
    fill_on_paint(pane, RGB(0, 200, 0));
    fill_on_paint(under, RGB(255, 0, 0));
    fill_on_paint(away, RGB(200, 200, 0));
    fill_on_paint(bar, RGB(90, 90, 90));
    drain();
    EXPECT_EQ(pixel(top, 50, 50), 0x5A5A5Au);  // the bar over the child
    the_log().take();
    MoveWindow(bar, 0, 0, 200, 30, TRUE);
    drain();
    std::vector<std::string> log = the_log().take();
    EXPECT_NE(std::find(log.begin(), log.end(), "paint:under"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "paint:away"), log.end());
    EXPECT_EQ(pixel(top, 50, 50), 0xFF0000u);  // the child shows again
    EXPECT_EQ(pixel(top, 150, 50), 0x00C800u);  // the pane's own part
    DestroyWindow(top);
}

}  // namespace

// GetDC(null) is the screen's DC: true colour at the screen's size, so a
// bitmap made compatible with it keeps the colours drawn into it.
TEST(Paint, TheScreenDcIsTrueColourAtTheScreenSize) {
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(GetDeviceCaps(screen, VERTRES), GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    HBITMAP bm = CreateCompatibleBitmap(screen, 8, 8);
    ASSERT_NE(bm, nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, bm);
    HBRUSH red = CreateSolidBrush(RGB(200, 40, 10));
    RECT r{0, 0, 8, 8};
    FillRect(mem, &r, red);
    EXPECT_EQ(GetPixel(mem, 3, 3), RGB(200, 40, 10));
    SelectObject(mem, old);
    DeleteObject(red);
    DeleteObject(bm);
    DeleteDC(mem);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}
