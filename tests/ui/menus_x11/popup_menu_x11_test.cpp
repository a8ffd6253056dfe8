// A popup menu of commands under a private Xvfb server: the menu shows on
// the display (its pixels are read back from the server and a screenshot is
// kept as a test artefact), is walked by a key and a mouse click sent as X
// events, and the chosen command runs.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <memory>

#include "api/device_values.h"
#include "platform/win32/input.h"
#include "platform/win32/menu.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/x11_backend.h"
#include "tests/support/x11_display.h"
#include "tests/support/xvfb.h"
#include "tests/ui/commands/test_commands.h"
#include "ui/menus/popup_menu.h"

using namespace commands_test;
using namespace NorvCore;

namespace {

norv_test::private_xvfb xvfb;

struct xvfb_env : ::testing::Environment {
    void TearDown() override { xvfb.stop(); }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new xvfb_env);

// The owner window: while the menu is open it re-checks the script's current
// step on every idle pass (a timer keeps the passes coming) until the step
// says it is done, and ends the menu when the time is up.
struct Owner : NorvUtil::PopupMenuOwner {
    HWND hwnd = nullptr;
    std::vector<std::function<bool(HWND level)>> steps;
    size_t next = 0;
    std::chrono::steady_clock::time_point deadline;
    std::vector<UINT> selected;  // ids lit, as WM_MENUSELECT reports them
    HMENU shown = nullptr;       // as WM_INITMENUPOPUP reports it

    HWND GetMenuOwnerWindow() override { return hwnd; }

    static LRESULT proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        auto* self = reinterpret_cast<Owner*>(GetWindowLongPtrW(h, GWLP_USERDATA));
        if (m == WM_NCCREATE) {
            self = static_cast<Owner*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
            SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        if (self && m == WM_INITMENUPOPUP) self->shown = reinterpret_cast<HMENU>(w);
        if (self && m == WM_MENUSELECT && HIWORD(static_cast<DWORD>(w)) != 0xFFFF)
            self->selected.push_back(LOWORD(static_cast<DWORD>(w)));
        if (self && m == WM_ENTERIDLE && w == MSGF_MENU) {
            HWND level = reinterpret_cast<HWND>(l);
            if (std::chrono::steady_clock::now() > self->deadline ||
                self->next >= self->steps.size())
                EndMenu();
            else if (self->steps[self->next](level))
                ++self->next;
            return 0;
        }
        if (m == WM_TIMER) return 0;
        return DefWindowProcW(h, m, w, l);
    }
};

void send_key(Display* d, Window w, KeySym sym) {
    for (int type : {KeyPress, KeyRelease}) {
        XEvent ev{};
        ev.xkey.type = type;
        ev.xkey.display = d;
        ev.xkey.window = w;
        ev.xkey.root = DefaultRootWindow(d);
        ev.xkey.keycode = XKeysymToKeycode(d, sym);
        ev.xkey.same_screen = True;
        XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
    }
    XFlush(d);
}

void send_click(Display* d, Window w, int x, int y) {
    norv_test::x_move(d, w, x, y);
    norv_test::x_click(d, w, x, y);
}

uint32_t rgb(COLORREF c) {
    return (uint32_t(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

TEST(PopupMenuX11, ShowsOnTheDisplayAndIsWalkedByKeyAndMouse) {
    if (!xvfb.start(640, 480)) GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
    std::string error;
    ASSERT_TRUE(win32_x11::install(xvfb.display(), &error)) << error;
    xvfb.leave_to_clients();
    Display* d = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(d, nullptr);

    Owner owner;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Owner::proc;
    wc.lpszClassName = u"NorvMenuX11Owner";
    RegisterClassExW(&wc);
    owner.hwnd = CreateWindowExW(0, u"NorvMenuX11Owner", u"Норв", WS_VISIBLE, 0, 0, 320, 240,
                                 nullptr, nullptr, nullptr, &owner);
    ASSERT_NE(owner.hwnd, nullptr);
    SetFocus(owner.hwnd);
    SetTimer(owner.hwnd, 1, 50, nullptr);

    auto container = std::make_shared<NorvUtil::ActionContainer>(nullptr);
    auto clear = make<TestCommand>(u"0100NorvMapTools:0100", u"Очистить окружность радиуса");
    auto identify = make<TestCommand>(u"1100NorvMapTool:1000Identify", u"&Получить информацию");
    auto print = make<TestCommand>(u"1500Print:0500", u"Печать", 0x90050);
    auto off = make<TestCommand>(u"1500Print:0600", u"Недоступно");
    off->enabled = false;
    IPopupMenuPtr menu(NorvUtil::NorvCOMPopupMenu::Create(&owner, container), false);
    for (auto* c : {clear.GetInterfacePtr(), identify.GetInterfacePtr(), print.GetInterfacePtr(),
                    off.GetInterfacePtr()})
        ASSERT_EQ(menu->AddControl(unknown(c)), S_OK);
    uint16_t print_id = container->FindId(unknown(print));
    uint16_t clear_id = container->FindId(unknown(clear));

    std::string shot = norv_test::artefact_path("popup_menu_x11.png");
    bool seen_on_display = false;
    owner.deadline = std::chrono::steady_clock::now() + norv_test::kGenerousWait;
    owner.steps = {
        // 1. The menu is on the display: its face and its text are read back
        // from the server; then the screenshot, and a key goes to the owner.
        [&](HWND level) {
            imaging::picture img = norv_test::x_grab(d, win32_x11::x_window_of(level));
            if (img.empty()) return false;
            int face = 0, dark = 0;
            for (uint32_t v : img.pixels) {
                uint32_t p = v & 0xFFFFFF;
                face += p == rgb(GetSysColor(COLOR_MENU));
                dark += (p & 0xFF) < 0x40 && ((p >> 8) & 0xFF) < 0x40;
            }
            if (face < img.width * img.height / 2 || dark < 50) return false;
            seen_on_display = true;
            EXPECT_TRUE(save_window_png(level, shot));
            send_key(d, win32_x11::x_window_of(owner.hwnd), XK_Down);
            return true;
        },
        // 2. The key lit the first item; the mouse clicks the print item
        // (items: clear, separator, identify, separator, print, disabled).
        [&](HWND level) {
            if (owner.selected.empty()) return false;
            EXPECT_EQ(owner.selected.front(), clear_id);
            RECT r{};
            if (!GetMenuItemRect(nullptr, owner.shown, 4, &r)) return false;
            POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            ScreenToClient(level, &p);
            send_click(d, win32_x11::x_window_of(level), p.x, p.y);
            return true;
        },
        // 3. Wait for the click to end the menu.
        [&](HWND) { return false; },
    };
    IDevPointPtr at(NorvUtil::DevPointFromXY(40, 40), false);
    EXPECT_EQ(menu->Show(at, nullptr, nullptr), S_OK);
    EXPECT_TRUE(seen_on_display);
    EXPECT_LT(std::chrono::steady_clock::now(), owner.deadline) << "the menu had to be ended";
    EXPECT_EQ(owner.next, 2u);
    // The choice reaches the container's window and runs the command.
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    EXPECT_EQ(print->runs, 1);
    EXPECT_EQ(clear->runs, 0);
    (void)print_id;
    container->SetExecContext(nullptr);
    SUCCEED();
    XCloseDisplay(d);
    DestroyWindow(owner.hwnd);
}

}  // namespace
