// The tray icon on an X display: none without a system tray; docked into a
// tray that owns the selection, drawn there, and its clicks back to the
// icon's owner as the callback message.
#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool, Status) would break it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <vector>

#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "shell/app/tray_window.h"
#include "shell/app/x11_tray_area.h"
#include "tests/shell/process/display.h"

namespace {

using process_test::eventually;

TEST(TrayIcon, DocksWhereATrayIsAndNowhereElse) {
    if (!process_test::display_ready()) GTEST_SKIP() << "no Xvfb";
    Display* d = XOpenDisplay(process_test::test_display().display().c_str());
    ASSERT_NE(d, nullptr);
    // The owner of the icon: a window of this thread that notes callbacks.
    static std::vector<std::pair<WPARAM, LPARAM>> callbacks;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == NorvShell::kTrayCallbackMessage) callbacks.emplace_back(w, l);
        return DefWindowProcW(h, m, w, l);
    };
    wc.lpszClassName = u"tray_owner";
    RegisterClassExW(&wc);
    HWND owner =
        CreateWindowExW(0, u"tray_owner", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    NorvShell::notify_icon_record record;
    record.owner = owner;
    record.id = 7;
    record.callback_message = NorvShell::kTrayCallbackMessage;
    record.icon = &NorvShell::program_tray_icon();
    record.tip = u"Веллоран";
    std::shared_ptr<NorvShell::tray_area> area =
        NorvShell::make_x11_tray_area(process_test::test_display().display());
    EXPECT_FALSE(area->add(record));  // no tray on this display: no icon

    // A tray of this test's own: it owns the selection and docks what asks.
    Atom selection = XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False);
    Atom opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
    Window tray = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 64, 64, 0, 0,
                                      WhitePixel(d, DefaultScreen(d)));
    XSetSelectionOwner(d, selection, tray, CurrentTime);
    XMapWindow(d, tray);
    XSync(d, False);
    ASSERT_EQ(XGetSelectionOwner(d, selection), tray);
    ASSERT_TRUE(area->add(record));
    Window icon = 0;
    ASSERT_TRUE(eventually([&] {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == ClientMessage && e.xclient.message_type == opcode &&
                e.xclient.data.l[1] == 0)
                icon = static_cast<Window>(e.xclient.data.l[2]);
        }
        return icon != 0;
    }));
    XReparentWindow(d, icon, tray, 24, 24);
    XMapWindow(d, icon);
    XSync(d, False);
    // The icon draws the program's mark: the blue disc around a white pin.
    ASSERT_TRUE(eventually([&] {
        XImage* img = XGetImage(d, icon, 0, 0, 16, 16, AllPlanes, ZPixmap);
        if (!img) return false;
        bool blue = (XGetPixel(img, 3, 8) & 0xFFFFFF) == 0x1F5FAF;
        bool white = (XGetPixel(img, 7, 5) & 0xFFFFFF) == 0xFFFFFF;
        XDestroyImage(img);
        return blue && white;
    }));
    // A click on it reaches the owner as the record's callback.
    XEvent click{};
    click.type = ButtonPress;
    click.xbutton.window = icon;
    click.xbutton.button = Button1;
    XSendEvent(d, icon, False, ButtonPressMask, &click);
    click.xbutton.button = Button3;
    XSendEvent(d, icon, False, ButtonPressMask, &click);
    XFlush(d);
    ASSERT_TRUE(eventually([&] {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        return callbacks.size() >= 2;
    }));
    EXPECT_EQ(callbacks[0], (std::pair<WPARAM, LPARAM>{7, WM_LBUTTONDOWN}));
    EXPECT_EQ(callbacks[1], (std::pair<WPARAM, LPARAM>{7, WM_RBUTTONDOWN}));
    EXPECT_TRUE(area->modify(record));
    EXPECT_TRUE(area->remove(record));
    EXPECT_FALSE(area->remove(record));
    area.reset();
    DestroyWindow(owner);
    XCloseDisplay(d);
}

}  // namespace
