// The option dialogs as a user sees them on a private X server: the general
// dialog with its check boxes and radio groups, the colour dialog with its
// pickers showing the options' colours; pixels read back from the server,
// screenshots kept as test artefacts.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/win32/message_queue.h"
#include "shell/dialogs/option_dialogs.h"
#include "tests/support/pinned_font.h"
#include "tests/support/x11_screen.h"

using namespace NorvShell;

namespace {

template <class T>
struct Value {
    T value, def;
    Value(T d) : value(d), def(d) {}
    T Get() const { return value; }
    T GetDefault() const { return def; }
    bool Set(const T& v) {
        bool changed = v != value;
        value = v;
        return changed;
    }
};

struct Options {
    Value<bool> b{true}, off{false};
    Value<unsigned long> identify{0x0000FF}, sel{0x00FFFF}, tr{0xFF0080};
    Value<bool>* MapMouseWheelInv() { return &off; }
    Value<bool>* MapZoomFromCenter() { return &b; }
    Value<unsigned long>* MapColorIdentify() { return &identify; }
    Value<unsigned long>* MapColorSelectionDefault() { return &sel; }
    Value<unsigned long>* MapColorSelectionTransport() { return &tr; }
    Value<bool>* SmoothPan() { return &b; }
    Value<bool>* SmoothPosChange() { return &b; }
    Value<bool>* TipOfTheDayShow() { return &b; }
    Value<bool>* MinimizeToTray() { return &off; }
    Value<bool>* AntiAliasingOn() { return &b; }
    Value<bool>* DirectoryLeft() { return &b; }
    Value<bool>* AnimationEnabled() { return &b; }
    Value<bool>* ShowNavigationPanels() { return &b; }
    Value<bool>* ShowToolPanels() { return &b; }
};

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
    Options o;
    norv_test::server_pixels server;

    RuntimeOptionsDialog<Options> general(o);
    ASSERT_TRUE(general.Create(nullptr));
    HWND d = general.GetHwnd();
    // The checked "навигации по карте": its check mark is dark.
    RECT nav = ChildRect(GetDlgItem(d, kIdcNavigationPanels));
    imaging::picture shot;
    bool shown = norv_test::pump_until(
        [] {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        [&] {
            shot = server.grab(d);
            if (shot.width == 0) return false;
            int dark = 0;
            for (int y = nav.top; y < nav.bottom; ++y)
                for (int x = nav.left + 2; x < nav.left + 11; ++x)
                    dark += at(shot, POINT{x, y}) < 0x303030;
            return dark > 4;
        });
    norv_test::save_artefact(shot, "option-dialog-general.png");
    ASSERT_TRUE(shown);

    ColorOptionsDialog<Options> colors(o);
    ASSERT_TRUE(colors.Create(d));
    HWND c = colors.GetHwnd();
    RECT r = ChildRect(GetDlgItem(c, kIdcColorIdentify));
    POINT swatch{(r.left + r.right) / 2 - 6, (r.top + r.bottom) / 2};
    RECT t = ChildRect(GetDlgItem(c, kIdcColorSelectionTransport));
    POINT violet{(t.left + t.right) / 2 - 6, (t.top + t.bottom) / 2};
    RECT sign = ChildRect(GetDlgItem(c, kIdcColorWarningIcon));
    shown = norv_test::pump_until(
        [] {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        [&] {
            shot = server.grab(c);
            // COLORREF 0x0000FF is red, 0xFF0080 violet (red 80, blue FF).
            // The warning sign's yellow, RGB(255, 208, 0).
            return at(shot, swatch) == 0xFF0000 && at(shot, violet) == 0x8000FF &&
                   at(shot, POINT{sign.left + 22, sign.top + 24}) == 0xFFD000;
        });
    norv_test::save_artefact(shot, "option-dialog-colours.png");
    ASSERT_TRUE(shown);
    colors.EndDialog(IDCANCEL);
    general.EndDialog(IDCANCEL);
}
