// The X11 backend under a private Xvfb server: a window is shown, draws,
// receives input (a click, a Latin and a Cyrillic key through XIM) and its
// pixels are read back from the server.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/x11_backend.h"
#include "tests/support/xvfb.h"

namespace {

norv_test::private_xvfb xvfb;

// A server no client reached is stopped once every test has run; one the
// backend reached ends with the process.
struct xvfb_env : ::testing::Environment {
    void TearDown() override { xvfb.stop(); }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new xvfb_env);

std::u16string typed;
bool clicked = false;

LRESULT proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            HBRUSH b = CreateSolidBrush(RGB(200, 30, 40));
            RECT r{0, 0, 64, 48};
            FillRect(dc, &r, b);
            DeleteObject(b);
            EndPaint(h, &ps);
            return 0;
        }
        case WM_CHAR:
            typed.push_back(static_cast<char16_t>(w));
            return 0;
        case WM_LBUTTONDOWN:
            clicked = GET_X_LPARAM(l) == 10 && GET_Y_LPARAM(l) == 12;
            return 0;
        default:
            return DefWindowProcW(h, m, w, l);
    }
}

// Pumps messages until `done` holds or ten seconds pass (the machine may be busy).
template <class F>
bool pump_until(F done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

void send_key(Display* d, Window w, KeySym sym) {
    KeyCode code = XKeysymToKeycode(d, sym);
    if (!code) {
        // Put the symbol on a spare key code of the server's keyboard.
        int min, max;
        XDisplayKeycodes(d, &min, &max);
        code = static_cast<KeyCode>(max - 1);
        KeySym syms[1] = {sym};
        XChangeKeyboardMapping(d, code, 1, syms, 1);
        XSync(d, False);
    }
    for (int type : {KeyPress, KeyRelease}) {
        XEvent ev{};
        ev.xkey.type = type;
        ev.xkey.display = d;
        ev.xkey.window = w;
        ev.xkey.root = DefaultRootWindow(d);
        ev.xkey.keycode = code;
        ev.xkey.same_screen = True;
        XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
    }
    XFlush(d);
}

TEST(X11Backend, ShowsDrawsTakesInputAndReadsBack) {
    if (!xvfb.start(320, 240)) GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
    std::string error;
    ASSERT_TRUE(win32_x11::install(xvfb.display(), &error)) << error;
    xvfb.leave_to_clients();

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = u"NorvX11Smoke";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND w = CreateWindowExW(0, u"NorvX11Smoke", u"Норв", WS_VISIBLE, 0, 0, 64, 48, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    SetFocus(w);
    Window xw = win32_x11::x_window_of(w);
    ASSERT_NE(xw, 0u);

    // A connection of the test's own reads the pixels the server shows.
    Display* d = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(d, nullptr);
    auto pixel_ok = [&] {
        // Reading an unmapped window is an X error: wait until it is viewable.
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(d, xw, &attrs) || attrs.map_state != IsViewable) return false;
        XImage* img = XGetImage(d, xw, 20, 20, 1, 1, AllPlanes, ZPixmap);
        if (!img) return false;
        unsigned long p = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        return p == 0xC81E28;  // RGB(200, 30, 40)
    };
    EXPECT_TRUE(pump_until(pixel_ok));

    XEvent click{};
    click.xbutton.type = ButtonPress;
    click.xbutton.window = xw;
    click.xbutton.button = Button1;
    click.xbutton.x = 10;
    click.xbutton.y = 12;
    click.xbutton.same_screen = True;
    XSendEvent(d, xw, True, ButtonPressMask, &click);
    XFlush(d);
    EXPECT_TRUE(pump_until([] { return clicked; }));

    send_key(d, xw, XK_a);
    send_key(d, xw, XK_Cyrillic_ef);
    EXPECT_TRUE(pump_until([] { return typed.size() >= 2; }));
    EXPECT_EQ(typed, u"aф");

    DestroyWindow(w);
    XCloseDisplay(d);
}

}  // namespace
