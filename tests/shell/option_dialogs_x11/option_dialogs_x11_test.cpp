// The option dialogs as a user sees them on a private X server: the general
// dialog with its check boxes and radio groups, the colour dialog with its
// pickers showing the options' colours; pixels read back from the server,
// screenshots kept as test artefacts.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "shell/dialogs/option_dialogs.h"
#include "tests/shell/option_dialogs/fake_options.h"
#include "tests/support/pinned_font.h"
#include "tests/support/x11_screen.h"

using namespace NorvShell;
using option_dialogs_test::Options;

namespace {

uint32_t at(const imaging::picture& p, POINT q) {
    return norv_test::rgb_at(p, q.x, q.y);
}

void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

}  // namespace

TEST(OptionDialogsX11, BothDialogsShownWithTheOptions) {
    if (!norv_test::start_x11_backend())
        GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
    ASSERT_TRUE(norv_test::pin_bundled_font());
    Options o(true);
    norv_test::server_pixels server;

    RuntimeOptionsDialog<Options> general(o);
    ASSERT_TRUE(general.Create(nullptr));
    HWND d = general.GetHwnd();
    // The checked "навигации по карте": its check mark is dark.  Where the
    // box is is asked each time: the dialog may still lay out its controls
    // while the first pictures are read.
    imaging::picture shot;
    bool shown = norv_test::pump_until(
        [] {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        [&] {
            shot = server.grab(d);
            if (shot.width == 0) return false;
            RECT nav = ChildRect(GetDlgItem(d, kIdcNavigationPanels));
            int dark = 0;
            for (int y = nav.top; y < nav.bottom; ++y)
                for (int x = nav.left + 2; x < nav.left + 11; ++x)
                    dark += at(shot, POINT{x, y}) < 0x303030;
            return dark > 4;
        });
    norv_test::save_artefact(shot, "option-dialog-general.png");
    if (!shown) save_window_png(d, norv_test::artefact_path("option-dialog-general-drawn.png"));
    ASSERT_TRUE(shown);

    ColorOptionsDialog<Options> colors(o);
    ASSERT_TRUE(colors.Create(d));
    HWND c = colors.GetHwnd();
    shown = norv_test::pump_until(
        [] {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        [&] {
            shot = server.grab(c);
            RECT r = ChildRect(GetDlgItem(c, kIdcColorIdentify));
            POINT swatch{(r.left + r.right) / 2 - 6, (r.top + r.bottom) / 2};
            RECT t = ChildRect(GetDlgItem(c, kIdcColorSelectionTransport));
            POINT violet{(t.left + t.right) / 2 - 6, (t.top + t.bottom) / 2};
            RECT sign = ChildRect(GetDlgItem(c, kIdcColorWarningIcon));
            // COLORREF 0x0000FF is red, 0xFF0080 violet (red 80, blue FF).
            // The warning sign's yellow, RGB(255, 208, 0).
            return at(shot, swatch) == 0xFF0000 && at(shot, violet) == 0x8000FF &&
                   at(shot, POINT{sign.left + 22, sign.top + 24}) == 0xFFD000;
        });
    norv_test::save_artefact(shot, "option-dialog-colours.png");
    // What the dialog itself drew, beside what the server shows, to tell a
    // paint that never came from one that never reached the server.
    if (!shown) save_window_png(c, norv_test::artefact_path("option-dialog-colours-drawn.png"));
    ASSERT_TRUE(shown);
    colors.EndDialog(IDCANCEL);
    general.EndDialog(IDCANCEL);
}
