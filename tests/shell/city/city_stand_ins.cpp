/*
 * Gives tests a hidden window that records each start-up progress report and replies as the test
 * has scripted. The object travels through CreateWindowExW into the window's user data, where the
 * window procedure finds it again.
 */
#include "tests/shell/city/city_stand_ins.h"

#include "platform/win32/window.h"

namespace city_test {

scripted_splash::scripted_splash() {
    // Registered once per process, as a second registration under the same name would fail.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &scripted_splash::proc;
        wc.lpszClassName = u"city_test_splash";
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    hwnd_ = CreateWindowExW(0, u"city_test_splash", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                            nullptr, this);
}

scripted_splash::~scripted_splash() {
    DestroyWindow(hwnd_);
}

LRESULT scripted_splash::proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<scripted_splash*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
        self =
            static_cast<scripted_splash*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    // Messages sent before WM_NCCREATE find no object and get default handling.
    if (self && msg == NorvShell::kStartUpProgressMessage && wparam) {
        const auto& r = *reinterpret_cast<const NorvShell::StartUpProgressRecord*>(wparam);
        self->reports.push_back({r.percent, r.text, r.final});
        if (self->answer) return self->answer(r);
        // The report is already counted: with stop_after 2 the first two get 1 and the third 0. A
        // negative value never stops, and a set answer overrides this.
        if (self->stop_after >= 0 && static_cast<int>(self->reports.size()) > self->stop_after)
            return 0;
        return 1;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace city_test
