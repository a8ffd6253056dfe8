// The option dialogs as a user sees them on a private X server: the general
// dialog with its check boxes and radio groups, the colour dialog with its
// pickers showing the options' colours; pixels read back from the server,
// screenshots kept as test artefacts.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/image/picture.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/x11_backend.h"
#include "shell/dialogs/option_dialogs.h"
#include "tests/support/pinned_font.h"
#include "tests/support/xvfb.h"

using namespace NorvShell;

namespace {

norv_test::private_xvfb xvfb;
bool installed = false;

struct xvfb_env : ::testing::Environment {
    void TearDown() override { xvfb.stop(); }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new xvfb_env);

bool start_server() {
    if (installed) return true;
    if (!xvfb.start(1280, 900)) return false;
    std::string error;
    if (!win32_x11::install(xvfb.display(), &error)) return false;
    xvfb.leave_to_clients();
    installed = true;
    return true;
}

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

struct ServerPixels {
    Display* d = XOpenDisplay(xvfb.display().c_str());
    ~ServerPixels() {
        if (d) XCloseDisplay(d);
    }
    imaging::picture grab(Window w) {
        imaging::picture p;
        XWindowAttributes a;
        if (!d || !w || !XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return p;
        XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width),
                                static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
        if (!img) return p;
        p.width = a.width;
        p.height = a.height;
        p.pixels.resize(static_cast<size_t>(a.width) * a.height);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                p.pixels[static_cast<size_t>(y) * a.width + x] =
                    0xFF000000u | (XGetPixel(img, x, y) & 0xFFFFFF);
        XDestroyImage(img);
        return p;
    }
};

uint32_t at(const imaging::picture& p, POINT q) {
    if (q.x < 0 || q.y < 0 || q.x >= p.width || q.y >= p.height) return 0xFFFFFFFF;
    return p.pixels[static_cast<size_t>(q.y) * p.width + q.x] & 0xFFFFFF;
}

void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

void save(const imaging::picture& p, const std::string& name) {
    std::vector<uint8_t> png = imaging::encode_png(p);
    std::ofstream(norv_test::artefact_path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

}  // namespace

TEST(OptionDialogsX11, BothDialogsShownWithTheOptions) {
    if (!start_server()) GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
    ASSERT_TRUE(norv_test::pin_bundled_font());
    Options o;
    ServerPixels server;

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
            shot = server.grab(win32_x11::x_window_of(d));
            if (shot.width == 0) return false;
            int dark = 0;
            for (int y = nav.top; y < nav.bottom; ++y)
                for (int x = nav.left + 2; x < nav.left + 11; ++x)
                    dark += at(shot, POINT{x, y}) < 0x303030;
            return dark > 4;
        });
    save(shot, "option-dialog-general.png");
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
            shot = server.grab(win32_x11::x_window_of(c));
            // COLORREF 0x0000FF is red, 0xFF0080 violet (red 80, blue FF).
            // The warning sign's yellow, RGB(255, 208, 0).
            return at(shot, swatch) == 0xFF0000 && at(shot, violet) == 0x8000FF &&
                   at(shot, POINT{sign.left + 22, sign.top + 24}) == 0xFFD000;
        });
    save(shot, "option-dialog-colours.png");
    ASSERT_TRUE(shown);
    colors.EndDialog(IDCANCEL);
    general.EndDialog(IDCANCEL);
}
