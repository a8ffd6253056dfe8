/*
 * Opens a map view over a city file inside a plain popup frame and drives it with synthetic input
 * on a virtual clock. SetUp fixes the clock and the desktop's size; open writes a city to disk and
 * passes it to open_file, which builds the file, the context, the frame and the map in that order.
 * The input helpers take points in the map's client area, convert them to frame points and drain
 * the queue, so the messages they caused are handled on return. TearDown takes the objects apart
 * in the reverse order of their dependence.
 */
#include "tests/mapview/map_window_fixture.h"

#include <stdexcept>

#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "map/view/map_view.h"
#include "mapview/zoom_slider.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "util/utf8.h"

namespace mapview_test {

namespace {

LRESULT frame_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

class no_preview : public NorvUtil::PrintPreviewControl {
public:
    int CurrentPage() override { return 1; }
    int PageCount() override { return 0; }
    void GoToPage(int) override {}
    bool IsCommentWindowVisible() override { return false; }
    void ShowCommentWindow(bool) override {}
    void PrintPreparedLayout() override {}
};

}  // namespace

// Samples the leftmost column of the frame image at half its height, or gives CLR_INVALID if the
// theme has no such image. The picture stores red in the high byte, so the channels are reordered
// for a COLORREF.
COLORREF theme_frame_edge(const NorvPaintManager& theme) {
    const CXTPResourceImage* img = theme.GetResourceTheme().GetImage("VELMAPONMAPFRAME");
    if (!img) return CLR_INVALID;
    uint32_t p = img->picture().at(0, img->picture().height / 2);
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

test_city_context::test_city_context(NorvData::base_file* f)
    : file(f), container(std::make_shared<NorvUtil::ActionContainer>(&loop)) {}

test_city_context::~test_city_context() {
    // The container is shared and may outlive this context, so its link back and its registered
    // actions are dropped here.
    container->SetExecContext(nullptr);
    container->UnregisterAll();
}

// The result is a reference and cannot be null, so a missing map or slider is reported by
// throwing.
NorvUtil::ZoomSliderControl& test_city_context::GetZoomSlider() {
    if (!map || !map->GetZoomSlider()) throw std::runtime_error("view is absent");
    return *map->GetZoomSlider();
}

NorvUtil::PrintPreviewControl& test_city_context::GetPrintPreview() {
    static no_preview preview;
    return preview;
}

void map_window_fixture::SetUp() {
    setenv("NORV_REGISTRY_DIR", (dir / "registry").c_str(), 1);
    win32_clock::use_virtual(true);
    ScreenDevice d;
    d.width_px = 1280, d.height_px = 1024;
    // The size in millimetres is derived for 96 dots per inch: 1280 pixels make about 338.7 mm.
    // Map scales then do not depend on the machine running the tests.
    d.width_mm = 1280 * 25.4 / 96, d.height_mm = 1024 * 25.4 / 96;
    SetDesktopDevice(d);
}

void map_window_fixture::open(const norv_test::window_city& city, int w, int h) {
    path = dir / "city.vldat";
    norv_test::write_window_city(path, city);
    open_file(path, w, h);
}

void map_window_fixture::open_file(const std::string& city_path, int w, int h) {
    path = city_path;
    file = std::make_unique<NorvData::base_file>(unicore::from_utf8(path));
    context = std::make_unique<test_city_context>(file.get());
    // A window class name can be registered only once per process, so the static keeps the first
    // result for all later tests.
    static bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &frame_proc;
        wc.lpszClassName = u"MapTestFrame";
        return RegisterClassExW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    frame = CreateWindowExW(0, u"MapTestFrame", u"test", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    context->frame = frame;
    map = std::make_unique<NorvMap::MapView>(frame, context.get());
    context->map = map.get();
    NorvData::base_file* f = file.get();
    (void)f;
    if (IVLMapProject* p = map->GetProject()) {
        p->SetOption(kOptAnimate, 0);
        p->SetOption(kOptWheelReversed, 0);
    }
    MoveWindow(map->GetSafeHwnd(), 0, 0, w, h, TRUE);
    SetActiveWindow(frame);
    SetFocus(map->GetSafeHwnd());
    idle();
}

// Only the view goes; the frame, context and file stay until TearDown. A map must have been opened
// before, as the context is used unchecked.
void map_window_fixture::close() {
    context->map = nullptr;
    map.reset();
    drain();
}

void map_window_fixture::TearDown() {
    // A test that stopped in the middle of a drag may still hold the mouse capture, which would
    // affect the next test.
    if (GetCapture()) ReleaseCapture();
    if (context) context->map = nullptr;
    map.reset();
    if (frame) DestroyWindow(frame);
    drain();
    context.reset();
    file.reset();
    SetDesktopDevice(ScreenDevice{});
}

void map_window_fixture::drain() {
    MSG m;
    for (int i = 0; i < 100000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (context && context->loop.pre_translate(m)) continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

void map_window_fixture::idle() {
    drain();
    // Just one idle pass runs, so work that asks for another waits for the next call.
    if (context) context->loop.on_idle(0);
    drain();
}

POINT map_window_fixture::to_frame(POINT p) const {
    ClientToScreen(map->GetSafeHwnd(), &p);
    ScreenToClient(frame, &p);
    return p;
}

void map_window_fixture::click(int x, int y) {
    // The clock jumps first so that two clicks in a row at one place are not taken for a
    // double-click.
    win32_clock::advance(1000);
    POINT p = to_frame(POINT{x, y});
    win32_input::mouse_move(frame, p.x, p.y);
    win32_input::mouse_button(frame, win32_input::button::left, true, p.x, p.y);
    win32_input::mouse_button(frame, win32_input::button::left, false, p.x, p.y);
    drain();
}

void map_window_fixture::drag(int x1, int y1, int x2, int y2) {
    win32_clock::advance(1000);
    POINT a = to_frame(POINT{x1, y1}), b = to_frame(POINT{x2, y2});
    win32_input::mouse_move(frame, a.x, a.y);
    win32_input::mouse_button(frame, win32_input::button::left, true, a.x, a.y);
    // Multiplying before dividing makes the tenth step land exactly on the end point: from 100 to
    // 125 the moves go 102, 105, 107 and so on to 125.
    for (int i = 1; i <= 10; ++i)
        win32_input::mouse_move(frame, a.x + (b.x - a.x) * i / 10, a.y + (b.y - a.y) * i / 10);
    win32_input::mouse_button(frame, win32_input::button::left, false, b.x, b.y);
    drain();
}

void map_window_fixture::wheel(int x, int y, int delta) {
    POINT p = to_frame(POINT{x, y});
    win32_input::mouse_move(frame, p.x, p.y);
    win32_input::mouse_wheel(frame, delta, p.x, p.y);
    drain();
    // The wheel's steps arrive as posted messages on the view's clock.
    for (int i = 0; i < 50; ++i) {
        // Time advances in small steps with a drain after each, so a step that posts the next one
        // finds the clock moved on.
        win32_clock::advance(100);
        drain();
    }
}

GeoRect map_window_fixture::visible() const {
    GeoRect r;
    map->GetEngineView()->GetVisibleRect(&r);
    return r;
}

int map_window_fixture::scale() const {
    return map->GetEngineView()->GetScreen()->CalcScale();
}

COLORREF map_window_fixture::pixel(int x, int y) const {
    frame_buffer_view f = window_frame_buffer(frame);
    POINT p = to_frame(POINT{x, y});
    // Points outside the frame give CLR_INVALID instead of reading beyond the buffer.
    if (!f.pixels || p.x < 0 || p.y < 0 || p.x >= f.width || p.y >= f.height) return CLR_INVALID;
    uint32_t v = f.pixels[static_cast<std::size_t>(p.y) * f.stride + p.x];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

}  // namespace mapview_test
