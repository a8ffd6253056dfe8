// The X11 backend under a private Xvfb server: windows are shown, draw,
// receive input (clicks, Latin and Cyrillic keys through XIM, a Russian
// layout's shortcuts, the keypad), follow the display's focus, carry UTF-8
// titles, and their pixels are read back from the server.
//
// Every key the tests type is put on the server's keyboard before the
// backend connects, so the backend never races a key-map change.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/x11_backend.h"
#include "tests/support/x11_display.h"
#include "tests/support/xvfb.h"

namespace {

norv_test::private_xvfb xvfb;

// A server no client reached is stopped once every test has run; one the
// backend reached ends with the process.
struct xvfb_env : ::testing::Environment {
    void TearDown() override { xvfb.stop(); }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new xvfb_env);

// Key codes of the test keyboard: a key of the Latin and the Russian group
// each, the keypad's 7 and +.
struct test_keys {
    KeyCode a = 0, p = 0, kp7 = 0, kp_add = 0, control = 0;
    unsigned num_lock_mask = 0;
};

// The XKB group of a key event's state: the second group is the Russian one.
constexpr unsigned kSecondGroup = 1u << 13;

struct session {
    Display* d = nullptr;  // the test's own connection
    test_keys keys;
};

// Puts the keys on spare key codes, from the top of the range down.
test_keys prepare_keyboard(Display* d) {
    int min = 0, max = 0;
    XDisplayKeycodes(d, &min, &max);
    test_keys k;
    KeyCode next = static_cast<KeyCode>(max);
    auto put = [&](std::vector<KeySym> syms) {
        KeyCode code = next--;
        XChangeKeyboardMapping(d, code, static_cast<int>(syms.size()), syms.data(), 1);
        return code;
    };
    k.a = put({XK_a, XK_A, XK_Cyrillic_ef, XK_Cyrillic_EF});
    k.p = put({XK_p, XK_P, XK_Cyrillic_ze, XK_Cyrillic_ZE});
    k.kp7 = put({XK_KP_Home, XK_KP_7});
    k.kp_add = put({XK_KP_Add, XK_KP_Add});
    k.control = XKeysymToKeycode(d, XK_Control_L);
    if (!k.control) k.control = put({XK_Control_L, NoSymbol});
    XSync(d, False);
    KeyCode num_lock = XKeysymToKeycode(d, XK_Num_Lock);
    if (XModifierKeymap* map = XGetModifierMapping(d)) {
        for (int m = 0; m < 8 && num_lock; ++m)
            for (int i = 0; i < map->max_keypermod; ++i)
                if (map->modifiermap[m * map->max_keypermod + i] == num_lock)
                    k.num_lock_mask |= 1u << m;
        XFreeModifiermap(map);
    }
    return k;
}

// The server, the keyboard and the backend, set up once per process; null
// when no server starts.
session* the_session() {
    static session s;
    static bool tried = false;
    if (tried) return s.d ? &s : nullptr;
    tried = true;
    if (!xvfb.start(320, 240)) return nullptr;
    s.d = XOpenDisplay(xvfb.display().c_str());
    if (!s.d) return nullptr;
    s.keys = prepare_keyboard(s.d);
    std::string error;
    if (!win32_x11::install(xvfb.display(), &error)) {
        ADD_FAILURE() << error;
        XCloseDisplay(s.d);
        s.d = nullptr;
        return nullptr;
    }
    xvfb.leave_to_clients();
    return &s;
}

#define NEED_SESSION(name)                                                     \
    session* name = the_session();                                             \
    if (!name) GTEST_SKIP() << "no X server could be started (Xvfb missing?)"; \
    Display* d = name->d

struct window_log {
    std::u16string typed;
    std::vector<WPARAM> downs, ups;
    bool clicked = false;
    int activations = 0;
    std::vector<SIZE> sizes;  // of WM_SIZE
};
window_log the_log;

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
            the_log.typed.push_back(static_cast<char16_t>(w));
            return 0;
        case WM_KEYDOWN:
            the_log.downs.push_back(w);
            return 0;
        case WM_KEYUP:
            the_log.ups.push_back(w);
            return 0;
        case WM_LBUTTONDOWN:
            the_log.clicked = GET_X_LPARAM(l) == 10 && GET_Y_LPARAM(l) == 12;
            return 0;
        case WM_SIZE:
            the_log.sizes.push_back(SIZE{LOWORD(l), HIWORD(l)});
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(static_cast<DWORD>(w)) != WA_INACTIVE) ++the_log.activations;
            return DefWindowProcW(h, m, w, l);
        default:
            return DefWindowProcW(h, m, w, l);
    }
}

HWND make_window(const char16_t* title, DWORD style, int x = 0, int y = 0) {
    static bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.lpszClassName = u"NorvX11Smoke";
        return RegisterClassExW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return CreateWindowExW(0, u"NorvX11Smoke", title, style, x, y, 64, 48, nullptr, nullptr,
                           nullptr, nullptr);
}

void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

bool wait_for(const std::function<bool()>& done) {
    return norv_test::pump_until(pump, done);
}

bool viewable(Display* d, Window xw) {
    XWindowAttributes attrs;
    return XGetWindowAttributes(d, xw, &attrs) && attrs.map_state == IsViewable;
}

void send_key(Display* d, Window w, KeyCode code, bool down, unsigned state = 0) {
    XEvent ev{};
    ev.xkey.type = down ? KeyPress : KeyRelease;
    ev.xkey.display = d;
    ev.xkey.window = w;
    ev.xkey.root = DefaultRootWindow(d);
    ev.xkey.keycode = code;
    ev.xkey.state = state;
    ev.xkey.same_screen = True;
    XSendEvent(d, w, True, down ? KeyPressMask : KeyReleaseMask, &ev);
    XFlush(d);
}

void stroke(Display* d, Window w, KeyCode code, unsigned state = 0) {
    send_key(d, w, code, true, state);
    send_key(d, w, code, false, state);
}

TEST(X11Backend, ShowsDrawsTakesInputAndReadsBack) {
    NEED_SESSION(s);
    the_log = {};
    HWND w = make_window(u"Норв", WS_VISIBLE);
    ASSERT_NE(w, nullptr);
    Window xw = win32_x11::x_window_of(w);
    ASSERT_NE(xw, 0u);
    auto pixel_ok = [&] {
        // Reading an unmapped window is an X error: wait until it is viewable.
        if (!viewable(d, xw)) return false;
        XImage* img = XGetImage(d, xw, 20, 20, 1, 1, AllPlanes, ZPixmap);
        if (!img) return false;
        unsigned long p = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        return p == 0xC81E28;  // RGB(200, 30, 40)
    };
    EXPECT_TRUE(wait_for(pixel_ok));

    norv_test::x_click(d, xw, 10, 12);
    EXPECT_TRUE(wait_for([] { return the_log.clicked; }));

    stroke(d, xw, s->keys.a);
    stroke(d, xw, s->keys.a, kSecondGroup);
    EXPECT_TRUE(wait_for([] { return the_log.typed.size() >= 2 && the_log.ups.size() >= 2; }));
    EXPECT_EQ(the_log.typed, u"aф");
    // Both are the A key, whatever the layout group.
    EXPECT_EQ(the_log.downs, (std::vector<WPARAM>{'A', 'A'}));
    EXPECT_EQ(the_log.ups, (std::vector<WPARAM>{'A', 'A'}));

    // The title reaches the window manager in UTF-8 (the backend's requests
    // travel on its own connection: wait for the server to have them).
    auto title = [&] {
        Atom net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
        Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        std::string t;
        if (XGetWindowProperty(d, xw, net_wm_name, 0, 64, False, utf8, &type, &format, &n, &after,
                               &data) == Success &&
            data) {
            t.assign(reinterpret_cast<char*>(data), n);
            XFree(data);
        }
        return t;
    };
    EXPECT_TRUE(wait_for([&] { return title() == "Норв"; })) << title();
    SetWindowTextW(w, u"Карта");
    EXPECT_TRUE(wait_for([&] { return title() == "Карта"; })) << title();

    // The screen is the server's.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 240);
    DestroyWindow(w);
}

// Under a Russian layout the letters keep their keys: Ctrl+P is VK_CONTROL
// then 'P'; the keypad's keys are the numpad keys, and a key is released as
// the key it was pressed as, whatever changed in between.
TEST(X11Backend, VirtualKeysComeFromTheFirstLayoutGroup) {
    NEED_SESSION(s);
    the_log = {};
    HWND w = make_window(u"keys", WS_VISIBLE);
    Window xw = win32_x11::x_window_of(w);
    ASSERT_TRUE(wait_for([&] { return viewable(d, xw); }));
    const test_keys& k = s->keys;
    send_key(d, xw, k.control, true, kSecondGroup);
    stroke(d, xw, k.p, kSecondGroup | ControlMask);
    send_key(d, xw, k.control, false, kSecondGroup | ControlMask);
    stroke(d, xw, k.kp_add);
    stroke(d, xw, k.kp7);  // NumLock off: Home
    std::vector<WPARAM> downs{VK_CONTROL, 'P', VK_ADD, VK_HOME};
    std::vector<WPARAM> ups{'P', VK_CONTROL, VK_ADD, VK_HOME};
    if (k.num_lock_mask) {
        // Pressed with NumLock on, released after it went off.
        send_key(d, xw, k.kp7, true, k.num_lock_mask);
        send_key(d, xw, k.kp7, false);
        downs.push_back(VK_NUMPAD0 + 7);
        ups.push_back(VK_NUMPAD0 + 7);
    }
    EXPECT_TRUE(wait_for([&] { return the_log.ups.size() >= ups.size(); }));
    EXPECT_EQ(the_log.downs, downs);
    EXPECT_EQ(the_log.ups, ups);
    EXPECT_NE(the_log.typed.find(u'+'), std::u16string::npos);
    DestroyWindow(w);
}

// The display's focus and clicks activate windows, and the program's
// activation gives the window the display's keyboard.
TEST(X11Backend, FocusAndClicksActivateWindows) {
    NEED_SESSION(s);
    the_log = {};
    HWND a = make_window(u"a", WS_VISIBLE, 0, 0);
    HWND b = make_window(u"b", WS_VISIBLE, 100, 0);
    Window xa = win32_x11::x_window_of(a), xb = win32_x11::x_window_of(b);
    ASSERT_TRUE(wait_for([&] { return viewable(d, xa) && viewable(d, xb); }));
    EXPECT_EQ(GetActiveWindow(), b);
    // b, active, was given the keyboard of the display.
    auto x_focus = [&] {
        Window f = 0;
        int revert = 0;
        XGetInputFocus(d, &f, &revert);
        return f;
    };
    EXPECT_TRUE(wait_for([&] { return x_focus() == xb; }));
    // The window manager moves the keyboard to a.
    XSetInputFocus(d, xa, RevertToParent, CurrentTime);
    XFlush(d);
    EXPECT_TRUE(wait_for([&] { return GetActiveWindow() == a && GetFocus() == a; }));
    // A click in b activates it again.
    norv_test::x_click(d, xb, 5, 5);
    EXPECT_TRUE(wait_for([&] { return GetActiveWindow() == b && GetFocus() == b; }));
    EXPECT_TRUE(wait_for([&] { return x_focus() == xb; }));
    DestroyWindow(a);
    DestroyWindow(b);
}

// Pop-up windows without a caption are placed by the program: the window
// manager never takes them over.
TEST(X11Backend, PopupsAreOverrideRedirect) {
    NEED_SESSION(s);
    struct row {
        DWORD style;
        bool override_redirect;
    } rows[] = {
        {WS_POPUP, true},
        {WS_POPUP | WS_BORDER, true},
        {WS_POPUP | WS_CAPTION | WS_SYSMENU, false},
        {WS_OVERLAPPEDWINDOW, false},
    };
    for (const row& r : rows) {
        HWND w = make_window(u"p", r.style);
        Window xw = win32_x11::x_window_of(w);
        XWindowAttributes attrs;
        ASSERT_TRUE(XGetWindowAttributes(d, xw, &attrs));
        EXPECT_EQ(attrs.override_redirect != 0, r.override_redirect) << std::hex << r.style;
        DestroyWindow(w);
    }
}

// Moves the program makes one after another end where the last one put the
// window: the server's answers to the earlier ones, arriving late, never
// move the window back.  A move of the window manager (here: another
// client) is followed.
TEST(X11Backend, QuickMovesEndAtTheLastAndOtherClientsMovesAreFollowed) {
    NEED_SESSION(s);
    HWND w = make_window(u"m", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    Window xw = win32_x11::x_window_of(w);
    ASSERT_TRUE(wait_for([&] { return viewable(d, xw); }));
    auto x_size = [&] {
        XWindowAttributes a;
        return XGetWindowAttributes(d, xw, &a) ? SIZE{a.width, a.height} : SIZE{0, 0};
    };
    auto our_size = [&] {
        RECT r;
        GetWindowRect(w, &r);
        return SIZE{r.right - r.left, r.bottom - r.top};
    };
    for (int i = 0; i < 40; ++i) SetWindowPos(w, nullptr, 0, 0, 100 + i, 80 + i, SWP_NOZORDER);
    ASSERT_TRUE(wait_for([&] { return x_size().cx == 139 && x_size().cy == 119; }));
    the_log.sizes.clear();
    // Another client moves the window; once the program has followed it,
    // every earlier notice of the server has been seen.
    XMoveResizeWindow(d, xw, 0, 0, 150, 90);
    XFlush(d);
    ASSERT_TRUE(wait_for([&] { return our_size().cx == 150 && our_size().cy == 90; }));
    for (const SIZE& z : the_log.sizes) {
        EXPECT_EQ(z.cx, 150);
        EXPECT_EQ(z.cy, 90);
    }
    EXPECT_EQ(x_size().cx, 150);
    DestroyWindow(w);
}

}  // namespace

namespace {

// A frame that clips its children, with a child painted green; the frame
// paints itself dark blue around it.
LRESULT clipping_frame_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT all;
        GetClientRect(h, &all);
        HBRUSH b = CreateSolidBrush(RGB(20, 30, 120));
        FillRect(dc, &all, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

int child_paints = 0;
LRESULT green_child_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) {
        ++child_paints;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT all;
        GetClientRect(h, &all);
        HBRUSH b = CreateSolidBrush(RGB(30, 160, 60));
        FillRect(dc, &all, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

// Another client's window laid over a child of a frame that clips its
// children, then taken away: what was under it shows again as the window
// had painted it (the child's green, the frame's blue), not the X window's
// white background, and without waiting for the child to paint again.
TEST(X11Backend, AreasUncoveredByAnotherClientsWindowShowTheirPixelsAgain) {
    NEED_SESSION(s);
    static bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = clipping_frame_proc;
        wc.lpszClassName = u"NorvX11ClipFrame";
        bool ok = RegisterClassExW(&wc) != 0;
        wc.lpfnWndProc = green_child_proc;
        wc.lpszClassName = u"NorvX11GreenChild";
        return ok && RegisterClassExW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    HWND frame = CreateWindowExW(0, u"NorvX11ClipFrame", u"expose",
                                 WS_POPUP | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 200, 150, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    HWND child = CreateWindowExW(0, u"NorvX11GreenChild", u"", WS_CHILD | WS_VISIBLE, 40, 30, 120,
                                 90, frame, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    Window xw = win32_x11::x_window_of(frame);
    const long green = 0x1EA03C, blue = 0x141E78;
    ASSERT_TRUE(wait_for([&] {
        return norv_test::x_pixel(d, xw, 100, 75) == green &&
               norv_test::x_pixel(d, xw, 10, 10) == blue;
    }));
    pump();
    const int paints_before = child_paints;

    // The other client's window covers a part of the child, then a part of
    // the child and a strip of the frame.
    struct probe {
        int x, y;
        long rgb;
    };
    struct cover_case {
        const char* what;
        RECT cover;  // in the frame
        std::vector<probe> probes;
    } cases[] = {
        {"inside the child", {50, 40, 150, 110}, {{100, 75, green}, {52, 42, green}, {147, 107, green}}},
        {"over the child and the frame",
         {20, 20, 180, 130},
         {{100, 75, green}, {42, 32, green}, {157, 117, green}, {25, 25, blue}, {170, 125, blue}}},
    };
    for (const cover_case& c : cases) {
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = BlackPixel(d, DefaultScreen(d));
        Window cover = XCreateWindow(d, DefaultRootWindow(d), c.cover.left, c.cover.top,
                                     c.cover.right - c.cover.left, c.cover.bottom - c.cover.top, 0,
                                     CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixel, &a);
        XMapRaised(d, cover);
        XSync(d, False);
        ASSERT_TRUE(wait_for([&] { return norv_test::x_pixel(d, cover, 10, 10) == 0; })) << c.what;
        XDestroyWindow(d, cover);
        XSync(d, False);
        auto all_back = [&] {
            for (const probe& p : c.probes)
                if (norv_test::x_pixel(d, xw, p.x, p.y) != p.rgb) return false;
            return true;
        };
        bool back = wait_for(all_back);
        norv_test::save_artefact(norv_test::x_grab(d, xw),
                                 std::string("x11_uncovered_") + (&c == cases ? "child" : "both") +
                                     ".png");
        EXPECT_TRUE(back) << c.what;
        for (const probe& p : c.probes)
            EXPECT_EQ(norv_test::x_pixel(d, xw, p.x, p.y), p.rgb) << c.what << ": " << p.x << ","
                                                                  << p.y;
    }
    // The pixels came from the frame buffer: the child did not paint again.
    EXPECT_EQ(child_paints, paints_before);
    DestroyWindow(frame);
}

}  // namespace
