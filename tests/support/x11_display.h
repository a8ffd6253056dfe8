// A test's own connection to an X server, seen as a user sees it: windows'
// pixels read back from the server (XGetImage), top-level windows found by
// their titles, mouse input sent as X events, screenshots kept as test
// artefacts.  Header only: the test programs that include it link X11 and
// norv_platform_image.  Include it after gtest's headers
// (Xlib's macros None, Bool and Status break them).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/image/picture.h"
#include "tests/support/xvfb.h"

namespace norv_test {

// A rectangle of the window's pixels (0xFFRRGGBB) as the server shows it;
// empty when the server cannot give it.
inline imaging::picture x_grab(Display* d, Window w, int x, int y, int width, int height) {
    imaging::picture p;
    if (!d || !w || width <= 0 || height <= 0) return p;
    XImage* img = XGetImage(d, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
    if (!img) return p;
    p.width = width;
    p.height = height;
    p.pixels.resize(static_cast<size_t>(width) * height);
    for (int yy = 0; yy < height; ++yy)
        for (int xx = 0; xx < width; ++xx)
            p.pixels[static_cast<size_t>(yy) * width + xx] =
                0xFF000000u | static_cast<uint32_t>(XGetPixel(img, xx, yy) & 0xFFFFFF);
    XDestroyImage(img);
    return p;
}

// Whether the window is mapped and all its ancestors are.
inline bool x_viewable(Display* d, Window w, XWindowAttributes* attrs = nullptr) {
    XWindowAttributes a;
    if (!d || !w || !XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
    if (attrs) *attrs = a;
    return true;
}

// The whole window as the server shows it; empty while it is not viewable.
inline imaging::picture x_grab(Display* d, Window w) {
    XWindowAttributes a;
    if (!x_viewable(d, w, &a)) return {};
    return x_grab(d, w, 0, 0, a.width, a.height);
}

// The pixel the server shows at (x, y) of the window, as 0xRRGGBB; -1 while
// the window is not viewable.
inline long x_pixel(Display* d, Window w, int x, int y) {
    if (!x_viewable(d, w)) return -1;
    imaging::picture p = x_grab(d, w, x, y, 1, 1);
    if (p.empty()) return -1;
    return static_cast<long>(p.pixels[0] & 0xFFFFFF);
}

// The UTF-8 title of a window (empty when it has none).
inline std::string x_window_name(Display* d, Window w) {
    XTextProperty p;
    if (!XGetWMName(d, w, &p) || !p.value) return {};
    std::string name;
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(d, &p, &list, &count) >= 0 && count > 0 && list) {
        name = list[0];
        XFreeStringList(list);
    }
    XFree(p.value);
    return name;
}

// The viewable top-level windows of the screen with their titles.
inline std::vector<std::pair<Window, std::string>> x_shown_windows(Display* d) {
    std::vector<std::pair<Window, std::string>> out;
    Window root_return, parent;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &count)) return out;
    for (unsigned i = 0; i < count; ++i)
        if (x_viewable(d, children[i]))
            out.emplace_back(children[i], x_window_name(d, children[i]));
    if (children) XFree(children);
    return out;
}

// The pointer moved to (x, y) of the window, as the server sends it.
inline void x_move(Display* d, Window w, int x, int y) {
    XEvent move{};
    move.xmotion.type = MotionNotify;
    move.xmotion.window = w;
    move.xmotion.x = x;
    move.xmotion.y = y;
    move.xmotion.same_screen = True;
    XSendEvent(d, w, True, PointerMotionMask, &move);
    XFlush(d);
}

// A click of the first button at (x, y) of the window, as the server sends
// it.
inline void x_click(Display* d, Window w, int x, int y) {
    for (int type : {ButtonPress, ButtonRelease}) {
        XEvent ev{};
        ev.xbutton.type = type;
        ev.xbutton.window = w;
        ev.xbutton.button = Button1;
        ev.xbutton.x = x;
        ev.xbutton.y = y;
        ev.xbutton.same_screen = True;
        XSendEvent(d, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &ev);
    }
    XFlush(d);
}

// A key (an X key symbol) pressed and released in the window, as the
// server sends it.
inline void x_key(Display* d, Window w, KeySym sym, unsigned state = 0) {
    for (int type : {KeyPress, KeyRelease}) {
        XEvent ev{};
        ev.xkey.type = type;
        ev.xkey.display = d;
        ev.xkey.window = w;
        ev.xkey.root = DefaultRootWindow(d);
        ev.xkey.keycode = XKeysymToKeycode(d, sym);
        ev.xkey.state = state;
        ev.xkey.same_screen = True;
        XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
    }
    XFlush(d);
}

// The window manager's request to close a top-level window
// (WM_DELETE_WINDOW).
inline void x_close(Display* d, Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XFlush(d);
}

// Keeps the picture as the PNG test artefact `name`; false when it cannot
// be written.
inline bool save_artefact(const imaging::picture& p, const std::string& name) {
    std::vector<uint8_t> png = imaging::encode_png(p);
    std::ofstream out(artefact_path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(out);
}

}  // namespace norv_test
