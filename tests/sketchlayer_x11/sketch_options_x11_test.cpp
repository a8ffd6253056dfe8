// The options dialog under a private Xvfb as a user sees it: the system's
// proxy chosen (its radio button's dot, and none on the others), the server
// and port written in their fields, and the dot on "Не использовать Proxy"
// after a click on it; kept as screenshots.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/image/picture.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "shell/dialogs/option_controls.h"
#include "sketchlayer/sketch_ui_options.h"
#include "tests/support/site_window.h"
#include "tests/support/x11_screen.h"

using namespace sketch;

namespace {

void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void keep(const imaging::picture& p, const std::string& name) {
    auto png = imaging::encode_png(p);
    std::ofstream(norv_test::artefact_path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// Black pixels of a radio button's dot (the middle of its 13-pixel circle).
int dot(const imaging::picture& shot, HWND dialog, int id) {
    RECT r = NorvShell::ChildRect(GetDlgItem(dialog, id));
    int top = r.top + (r.bottom - r.top - 13) / 2;
    return norv_test::count_rgb(shot, 0x000000, r.left + 4, top + 4, r.left + 9, top + 9);
}

// Dark pixels (text) inside a child's rectangle.
int dark(const imaging::picture& shot, HWND dialog, int id) {
    RECT r = NorvShell::ChildRect(GetDlgItem(dialog, id));
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            uint32_t v = norv_test::rgb_at(shot, x, y);
            n += ((v >> 16) & 255) < 80 && ((v >> 8) & 255) < 80 && (v & 255) < 80;
        }
    return n;
}

TEST(sketch_options_x11, the_proxy_choice_and_fields_as_seen_on_the_server) {
    if (!norv_test::start_x11_backend()) GTEST_SKIP() << "no X server could be started";
    HWND owner = norv_test::make_site_window(u"SketchOptionsX11Owner", norv_test::white_site_proc, 640, 480,
                                             u"Город");
    ASSERT_NE(owner, nullptr);
    SketchOptionsDialog dlg;
    ASSERT_TRUE(dlg.Create(owner));
    HWND h = dlg.GetHwnd();
    norv_test::server_pixels server;
    imaging::picture shot;
    auto shown = [&] {
        shot = server.grab(h);
        return shot.width == 269 && dot(shot, h, SketchOptionsDialog::kSystemProxy) >= 9;
    };
    ASSERT_TRUE(norv_test::pump_until(pump, shown));
    keep(shot, "sketch-options.png");
    EXPECT_EQ(dot(shot, h, SketchOptionsDialog::kNoProxy), 0);
    EXPECT_EQ(dot(shot, h, SketchOptionsDialog::kCustomProxy), 0);
    EXPECT_GT(dark(shot, h, SketchOptionsDialog::kServer), 20);  // "127.0.0.1"
    EXPECT_GT(dark(shot, h, SketchOptionsDialog::kPort), 10);    // "8080"
    EXPECT_GT(dark(shot, h, SketchOptionsDialog::kClose), 20);   // "Закрыть"

    RECT r = NorvShell::ChildRect(GetDlgItem(h, SketchOptionsDialog::kNoProxy));
    int x = r.left + 6, y = (r.top + r.bottom) / 2;
    win32_input::mouse_move(h, x, y);
    win32_input::mouse_button(h, win32_input::button::left, true, x, y);
    win32_input::mouse_button(h, win32_input::button::left, false, x, y);
    auto moved = [&] {
        shot = server.grab(h);
        return shot.width == 269 && dot(shot, h, SketchOptionsDialog::kNoProxy) >= 9 &&
               dot(shot, h, SketchOptionsDialog::kSystemProxy) == 0;
    };
    EXPECT_TRUE(norv_test::pump_until(pump, moved));
    keep(shot, "sketch-options-no-proxy.png");
    dlg.EndDialog(0);
    DestroyWindow(owner);
    pump();
}

}  // namespace
