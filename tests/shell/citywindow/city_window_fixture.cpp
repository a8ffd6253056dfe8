/*
 * Runs a whole city window inside a test, on a virtual clock and a desktop of fixed size, and
 * drives it with simulated mouse input. open writes or reuses a city file, starts a context on it
 * and shows the frame; the input helpers then take points in frame coordinates and pump messages,
 * so their effects can be checked on return. Time moves only when a helper advances the clock. The
 * accessors look the frame up through the context on each call and give null once it is gone,
 * while the map readings need an open city.
 */
#include "tests/shell/citywindow/city_window_fixture.h"

#include <filesystem>

#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "map/view/map_view.h"
#include "mapview/map_view.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "shell/city/base_view.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/city/city_window_context.h"
#include "shell/collection/base_reference.h"
#include "shell/options/runtime_options.h"
#include "ui/ribbon/norv_main_ribbon_bar.h"
#include "util/utf8.h"

namespace citywindow_test {

void city_window_fixture::SetUp() {
    std::filesystem::create_directories(dir / "registry");
    setenv("NORV_REGISTRY_DIR", (dir / "registry").c_str(), 1);
    win32_clock::use_virtual(true);
    ScreenDevice d;
    d.width_px = 1920, d.height_px = 1080;
    // The size in millimetres is derived from 96 dots per inch: 1920 * 25.4 / 96 = 508 mm by
    // 285.75 mm. Scales computed from the screen therefore don't depend on the machine.
    d.width_mm = 1920 * 25.4 / 96, d.height_mm = 1080 * 25.4 / 96;
    SetDesktopDevice(d);
    NorvShell::set_city_host(&host);
}

// The order matters: the window is destroyed and its messages pumped while the context still
// exists, then the context goes, then the splash it was started with. The host is taken away last,
// after the second pump. A test that has already closed its window skips the destroy step.
void city_window_fixture::TearDown() {
    if (GetCapture()) ReleaseCapture();
    if (context && context->GetFrame()) {
        HWND hwnd = context->GetFrame()->GetSafeHwnd();
        if (hwnd) DestroyWindow(hwnd);
    }
    pump();
    context.reset();
    splash.reset();
    pump();
    NorvShell::set_city_host(nullptr);
    SetDesktopDevice(ScreenDevice{});
}

void city_window_fixture::open(const norv_test::window_city& city, int w, int h, bool rewrite) {
    path = dir / "city.vldat";
    // With rewrite false a file already there is kept, so a test can open the same city again with
    // what an earlier session left in it. A missing file is written either way.
    if (rewrite || !std::filesystem::exists(path)) norv_test::write_window_city(path, city);
    auto ref = NorvShell::CreateBaseReference(unicore::from_utf8(path));
    ASSERT_TRUE(ref);
    context = std::make_shared<NorvShell::BaseViewThreadContext>(ref);
    splash = std::make_unique<scripted_splash>();
    started = context->RunStartUp(splash->window());
    // A failed ASSERT leaves only this function, not the calling test; started lets the caller
    // find out.
    ASSERT_TRUE(started);
    context->ShowFrame();
    HWND hwnd = frame_window();
    ASSERT_NE(hwnd, nullptr);
    // The client area asked for (the window has no frame of its own here).
    SetWindowPos(hwnd, nullptr, 0, 0, w, h, SWP_NOZORDER);
    SetActiveWindow(hwnd);
    pump();
    // Moves are made at once, without frames on the clock.
    if (IVLMapProject* p = map() ? map()->GetProject() : nullptr) p->SetOption(kOptAnimate, 0);
    pump();
}

void city_window_fixture::close() {
    // Posted, not sent, so the close passes through the queue and the frame's own message handling
    // like other input.
    if (HWND hwnd = frame_window()) PostMessageW(hwnd, WM_CLOSE, 0, 0);
    pump();
}

void city_window_fixture::pump() {
    // Both limits keep a window that goes on posting messages from hanging the test: at most
    // 100000 messages a round and 50 rounds.
    for (int round = 0; round < 50; ++round) {
        MSG m;
        int n = 0;
        while (n < 100000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            ++n;
            // Fetched again for each message, because the one before may have closed the frame.
            NorvShell::NorvBaseViewFrame* f = frame();
            if (f && f->PreTranslateMessage(m)) continue;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        // Idle work can post new messages, so another round follows unless the queue is empty
        // afterwards.
        if (NorvShell::NorvBaseViewFrame* f = frame()) f->OnIdle(0);
        if (!PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE)) break;
    }
}

void city_window_fixture::let_time_pass(int ms) {
    // Small steps let timers fire in turn, with their messages handled in between. The time is
    // rounded up to whole steps: 120 ms passes as 150.
    for (int t = 0; t < ms; t += 50) {
        win32_clock::advance(50);
        pump();
    }
}

NorvShell::NorvBaseViewFrame* city_window_fixture::frame() const {
    return context ? context->GetFrame() : nullptr;
}

HWND city_window_fixture::frame_window() const {
    NorvShell::NorvBaseViewFrame* f = frame();
    return f ? f->GetSafeHwnd() : nullptr;
}

NorvShell::NorvBaseView* city_window_fixture::view() const {
    NorvShell::NorvBaseViewFrame* f = frame();
    return f ? f->GetBaseView() : nullptr;
}

NorvMap::MapView* city_window_fixture::map() const {
    NorvShell::NorvBaseViewFrame* f = frame();
    return f ? f->GetMapViewWindow() : nullptr;
}

NorvMainRibbonBar* city_window_fixture::ribbon() const {
    NorvShell::NorvBaseViewFrame* f = frame();
    return f ? f->GetMainRibbonBar() : nullptr;
}

NorvShell::CityWindowContext* city_window_fixture::window_context() const {
    NorvShell::NorvBaseViewFrame* f = frame();
    return f ? f->GetCityWindowContext() : nullptr;
}

POINT city_window_fixture::in_frame(HWND window, POINT p) const {
    ClientToScreen(window, &p);
    ScreenToClient(frame_window(), &p);
    return p;
}

RECT city_window_fixture::rect_in_frame(HWND window) const {
    RECT r;
    GetWindowRect(window, &r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    // GetWindowRect answers in screen coordinates; the null source window stands for the screen.
    MapWindowPoints(nullptr, frame_window(), corners, 2);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

void city_window_fixture::move_to(POINT p) {
    win32_input::mouse_move(frame_window(), p.x, p.y);
    pump();
}

void city_window_fixture::click(POINT p) {
    // The pause keeps this press from joining an earlier click into a double click.
    win32_clock::advance(1000);
    win32_input::mouse_move(frame_window(), p.x, p.y);
    win32_input::mouse_button(frame_window(), win32_input::button::left, true, p.x, p.y);
    win32_input::mouse_button(frame_window(), win32_input::button::left, false, p.x, p.y);
    pump();
}

void city_window_fixture::right_click(POINT p) {
    win32_clock::advance(1000);
    win32_input::mouse_move(frame_window(), p.x, p.y);
    win32_input::mouse_button(frame_window(), win32_input::button::right, true, p.x, p.y);
    win32_input::mouse_button(frame_window(), win32_input::button::right, false, p.x, p.y);
    pump();
}

void city_window_fixture::drag(POINT a, POINT b) {
    win32_clock::advance(1000);
    win32_input::mouse_move(frame_window(), a.x, a.y);
    win32_input::mouse_button(frame_window(), win32_input::button::left, true, a.x, a.y);
    // Ten even steps, as a real drag sends moves between press and release. Multiplying before
    // dividing makes the last step land exactly on b: from 100 to 150 the moves go 105, 110 and so
    // on up to 150.
    for (int i = 1; i <= 10; ++i)
        win32_input::mouse_move(frame_window(), a.x + (b.x - a.x) * i / 10,
                                a.y + (b.y - a.y) * i / 10);
    win32_input::mouse_button(frame_window(), win32_input::button::left, false, b.x, b.y);
    pump();
}

void city_window_fixture::wheel(POINT p, int delta) {
    // A turn of its own, apart from the last change of the map.
    win32_clock::advance(2000);
    win32_input::mouse_move(frame_window(), p.x, p.y);
    win32_input::mouse_wheel(frame_window(), delta, p.x, p.y);
    pump();
    // Gives whatever the turn started on timers 2.5 seconds to finish, so the view can be read on
    // return.
    let_time_pass(2500);
}

POINT city_window_fixture::map_point(int x, int y) const {
    return in_frame(map()->GetSafeHwnd(), POINT{x, y});
}

GeoRect city_window_fixture::visible() const {
    GeoRect r;
    map()->GetEngineView()->GetVisibleRect(&r);
    return r;
}

int city_window_fixture::scale() const {
    return map()->GetEngineView()->GetScreen()->CalcScale();
}

COLORREF city_window_fixture::pixel(POINT p) const {
    frame_buffer_view f = window_frame_buffer(frame_window());
    // A point outside the frame, or a window without a buffer, gives CLR_INVALID, which equals no
    // real colour.
    if (!f.pixels || p.x < 0 || p.y < 0 || p.x >= f.width || p.y >= f.height) return CLR_INVALID;
    uint32_t v = f.pixels[static_cast<std::size_t>(p.y) * f.stride + p.x];
    // The buffer holds red in the high byte and COLORREF holds it in the low one, so 0x36635B is
    // returned as 0x5B6336.
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

void city_window_fixture::set_directory_left(bool left) {
    ASSERT_TRUE(context && context->GetRuntimeOptions());
    context->GetRuntimeOptions()->DirectoryLeft()->Set(left);
    pump();
}

}  // namespace citywindow_test
