// norv-inspect view FILE --size WxH --script SCRIPT --out OUT.png
//   makes a map view on a headless window of that size over the city's map,
//   plays the script's lines as input and calls, saves the window as PNG and
//   prints "extent=<minX>,<minY>,<maxX>,<maxY> scale=<denominator>".
//   Script lines (blank lines and lines starting with '#' are skipped):
//     wheel X Y DELTA        a wheel turn over a client point
//     key VK                 a key pressed and released (decimal virtual key)
//     drag X1 Y1 X2 Y2 [right]   a drag with the left (or right) button
//     click X Y              a left click
//     back | forward         the view's history
//     pan DX DY              the view's pan by map units
//     show X Y               centres a map point
//     resize W H             resizes the window
#include <algorithm>
#include <charconv>
#include <chrono>
#include <deque>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "map/project/map_project_impl.h"
#include "map/screen/screen.h"
#include "map/view/engine_factory.h"
#include "map/view/map_view.h"
#include "map/view/map_view_host.h"
#include "map/view/resource_module.h"
#include "mapview/callouts/map_view_objects.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "storage/base_file.h"
#include "tools/inspect/inspect.h"
#include "util/utf8.h"

namespace norv_inspect {
namespace {

constexpr const char* kViewUsage = "view FILE --size WxH --script SCRIPT --out OUT.png";
// Windows and scripts stay within these bounds: the view keeps three
// desktop-sized pictures, and every line may draw the map again.
constexpr int kMaxSide = 4096;
constexpr std::size_t kMaxScriptBytes = 1 << 20;
constexpr std::size_t kMaxScriptLines = 10000;
// The time between two script lines, so that clicks are never double clicks.
constexpr uint64_t kLineGapMs = 1000;
// A line's input may keep the view busy (an edge pan runs on its timer until
// the button is released) for at most this long on the virtual clock, and a
// whole script may run for at most this long on the wall clock.
constexpr uint64_t kMaxLineVirtualMs = 120000;
constexpr auto kMaxScriptWallTime = std::chrono::seconds(120);

struct script_line {
    std::size_t number;
    std::vector<std::string> words;
};

[[noreturn]] void line_error(std::size_t line, const std::string& text) {
    throw std::runtime_error("script line " + std::to_string(line) + ": " + text);
}

int64_t number(const script_line& l, std::size_t i, int64_t min, int64_t max) {
    const std::string& t = l.words[i];
    int64_t v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || p != t.data() + t.size() || v < min || v > max)
        line_error(l.number, "invalid number: " + t);
    return v;
}

void expect_words(const script_line& l, std::size_t n, const char* form) {
    if (l.words.size() != n) line_error(l.number, std::string("expected \"") + form + "\"");
}

std::vector<script_line> read_script(const std::string& path) {
    // Only a regular file: reading a FIFO would wait for a writer.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw std::runtime_error("the script is not a regular file: " + path);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the script " + path);
    std::string text(kMaxScriptBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxScriptBytes) throw std::runtime_error("the script is larger than 1 MiB");
    std::vector<script_line> lines;
    std::istringstream s(text);
    std::string line;
    std::size_t number = 0;
    while (std::getline(s, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        script_line l{number, {}};
        std::string w;
        while (words >> w) l.words.push_back(w);
        if (l.words.empty() || l.words[0][0] == '#') continue;
        if (lines.size() == kMaxScriptLines)
            throw std::runtime_error("the script has more than 10000 lines");
        lines.push_back(std::move(l));
    }
    return lines;
}

constexpr int64_t kCoordMin = -32768, kCoordMax = 32767;

// Hands everything waiting to the window procedures.
void drain() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) break;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

struct view_window {
    HWND hwnd = nullptr;
    IVLMapView* view = nullptr;
    ~view_window() {
        if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);  // releases the view
        drain();
    }
};

// The input events of one script line, handed to the window system one at a
// time, each after the one before has been dispatched: a press that starts a
// tool's modal loop (and takes the capture) gets its moves and release inside
// that loop, outside the window too.  A timer of the view's window delivers
// them, since modal loops dispatch timer messages.
struct input_feed {
    std::deque<std::function<void()>> events;
    uint64_t started = 0;
    bool timed_out = false;
    HWND hwnd = nullptr;
};
input_feed* feed = nullptr;
constexpr UINT_PTR kFeedTimer = 0x4E56;

void feed_tick(HWND, UINT, UINT_PTR, DWORD) {
    if (!feed) return;
    if (win32_clock::now() - feed->started > kMaxLineVirtualMs) {
        // Too long: the rest is dropped and any modal loop left (the loops
        // end when they lose the capture).
        feed->timed_out = true;
        feed->events.clear();
        if (GetCapture()) ReleaseCapture();
        return;
    }
    if (feed->events.empty()) return;
    std::function<void()> next = std::move(feed->events.front());
    feed->events.pop_front();
    next();
}

void feed_input(const script_line& l, view_window& w, std::deque<std::function<void()>> events) {
    input_feed f;
    f.events = std::move(events);
    f.started = win32_clock::now();
    f.hwnd = w.hwnd;
    feed = &f;
    SetTimer(w.hwnd, kFeedTimer, 1, &feed_tick);
    MSG m;
    while ((!f.events.empty() || GetCapture()) && !f.timed_out && IsWindow(w.hwnd)) {
        if (GetMessageW(&m, nullptr, 0, 0) <= 0) break;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    if (IsWindow(w.hwnd)) KillTimer(w.hwnd, kFeedTimer);
    feed = nullptr;
    if (f.timed_out)
        line_error(l.number, "the view is still busy after " +
                                 std::to_string(kMaxLineVirtualMs / 1000) +
                                 " s of the script's time");
}

void play(const script_line& l, view_window& w) {
    using win32_input::button;
    const std::string& c = l.words[0];
    HWND top = w.hwnd;
    if (c == "wheel") {
        expect_words(l, 4, "wheel X Y DELTA");
        int x = int(number(l, 1, kCoordMin, kCoordMax)),
            y = int(number(l, 2, kCoordMin, kCoordMax));
        int delta = int(number(l, 3, -32768, 32767));
        feed_input(l, w,
                   {[=] { win32_input::mouse_move(top, x, y); },
                    [=] { win32_input::mouse_wheel(top, delta, x, y); }});
    } else if (c == "key") {
        expect_words(l, 2, "key VK");
        UINT vk = UINT(number(l, 1, 1, 254));
        feed_input(l, w, {[=] { win32_input::key(vk, true); }, [=] { win32_input::key(vk, false); }});
    } else if (c == "drag") {
        if (l.words.size() == 6 && l.words[5] != "right")
            line_error(l.number, "expected \"right\"");
        if (l.words.size() != 6) expect_words(l, 5, "drag X1 Y1 X2 Y2 [right]");
        int x1 = int(number(l, 1, kCoordMin, kCoordMax)),
            y1 = int(number(l, 2, kCoordMin, kCoordMax));
        int x2 = int(number(l, 3, kCoordMin, kCoordMax)),
            y2 = int(number(l, 4, kCoordMin, kCoordMax));
        button b = l.words.size() == 6 ? button::right : button::left;
        feed_input(l, w,
                   {[=] { win32_input::mouse_move(top, x1, y1); },
                    [=] { win32_input::mouse_button(top, b, true, x1, y1); },
                    [=] { win32_input::mouse_move(top, x2, y2); },
                    [=] { win32_input::mouse_button(top, b, false, x2, y2); }});
    } else if (c == "click") {
        expect_words(l, 3, "click X Y");
        int x = int(number(l, 1, kCoordMin, kCoordMax)),
            y = int(number(l, 2, kCoordMin, kCoordMax));
        feed_input(l, w,
                   {[=] { win32_input::mouse_move(top, x, y); },
                    [=] { win32_input::mouse_button(top, button::left, true, x, y); },
                    [=] { win32_input::mouse_button(top, button::left, false, x, y); }});
    } else if (c == "back" || c == "forward") {
        expect_words(l, 1, c.c_str());
        w.view->GoBackOrForward(c == "back");
    } else if (c == "pan") {
        expect_words(l, 3, "pan DX DY");
        w.view->Pan(int32_t(number(l, 1, INT32_MIN, INT32_MAX)),
                    int32_t(number(l, 2, INT32_MIN, INT32_MAX)), true);
    } else if (c == "show") {
        expect_words(l, 3, "show X Y");
        w.view->ShowPoint(int32_t(number(l, 1, INT32_MIN, INT32_MAX)),
                          int32_t(number(l, 2, INT32_MIN, INT32_MAX)), true, 0, false, false);
    } else if (c == "resize") {
        expect_words(l, 3, "resize W H");
        SetWindowPos(top, nullptr, 0, 0, int(number(l, 1, 1, kMaxSide)),
                     int(number(l, 2, 1, kMaxSide)), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        line_error(l.number, "unknown command \"" + c + "\"");
    }
    drain();
}

int run_view(context& ctx) {
    std::string size, script_path, out;
    if (!take_option(ctx, "--size", size) || !take_option(ctx, "--script", script_path) ||
        !take_option(ctx, "--out", out))
        usage_error(std::string("usage: ") + kViewUsage);
    expect_args(ctx, 1, kViewUsage);
    std::size_t x = size.find('x');
    if (x == std::string::npos) usage_error(std::string("usage: ") + kViewUsage);
    int width = int(parse_int(size.substr(0, x), 1, kMaxSide));
    int height = int(parse_int(size.substr(x + 1), 1, kMaxSide));
    if (out.size() < 4 || out.compare(out.size() - 4, 4, ".png") != 0)
        usage_error("the output must be a .png file: " + out);
    std::vector<script_line> script = read_script(script_path);
    // Every line is checked before anything is played.
    int desk_w = width, desk_h = height;
    for (const script_line& l : script) {
        static const char* known[] = {"wheel",   "key", "drag", "click", "back",
                                      "forward", "pan", "show", "resize"};
        if (std::find(std::begin(known), std::end(known), l.words[0]) == std::end(known))
            line_error(l.number, "unknown command \"" + l.words[0] + "\"");
        if (l.words[0] == "resize" && l.words.size() == 3) {
            desk_w = std::max(desk_w, int(number(l, 1, 1, kMaxSide)));
            desk_h = std::max(desk_h, int(number(l, 2, 1, kMaxSide)));
        }
    }

    const std::string& path = ctx.args.at(0);
    NorvData::base_file file(unicore::from_utf8(path));
    unicore::file_view block = file.map_block();
    // The desktop is as large as the largest window of the script, at 96 dpi.
    ScreenDevice device;
    device.width_px = desk_w, device.height_px = desk_h;
    device.width_mm = desk_w * 25.4 / 96, device.height_mm = desk_h * 25.4 / 96;
    SetDesktopDevice(device);
    // The map's own reports of drawing errors are kept by the project and
    // turned into the command's error below, instead of being printed.
    VLMapProjectImpl::SetErrorReporter([](const std::u16string&, const std::u16string&) {});
    std::unique_ptr<IVLMapProject, void (*)(IVLMapProject*)> project(CreateMapProject(),
                                                                     DestroyMapProject);
    auto* impl = static_cast<VLMapProjectImpl*>(project.get());
    if (impl->OpenFileBlock(unicore::from_utf8(path), block.offset(), block.length()) != 0)
        throw std::runtime_error("cannot open the map: " + impl->LoadError());

    view_window w;
    InstallMapViewObjects();  // the program's tools
    w.view = CreateMapView();
    w.view->Create(vlres::program_module(), u"norv-inspect", true, 20);
    w.hwnd =
        CreateMapViewHost(w.view, nullptr, RECT{0, 0, width, height}, WS_POPUP | WS_VISIBLE, true);
    if (!w.hwnd) {
        DestroyMapView(w.view);
        throw std::runtime_error("cannot create the view's window");
    }
    w.view->SetProject(project.get());
    SetActiveWindow(w.hwnd);
    SetFocus(w.hwnd);
    drain();
    const auto wall_start = std::chrono::steady_clock::now();
    for (const script_line& l : script) {
        if (std::chrono::steady_clock::now() - wall_start > kMaxScriptWallTime)
            line_error(l.number, "the script runs longer than " +
                                     std::to_string(kMaxScriptWallTime.count()) + " s");
        win32_clock::advance(kLineGapMs);
        play(l, w);
    }
    UpdateWindow(w.hwnd);
    drain();
    // A drawing error of the map fails the command, as every other error.
    if (!impl->DrawingErrors().empty()) {
        std::string what = unicore::to_utf8(impl->DrawingErrors().front());
        w.view->SetProject(nullptr);
        throw std::runtime_error(what);
    }
    if (!save_window_png(w.hwnd, out)) throw std::runtime_error("cannot write " + out);
    GeoRect v;
    w.view->GetVisibleRect(&v);
    IVLScreen* screen = w.view->GetScreen();
    ctx.out << "extent=" << v.minX << "," << v.minY << "," << v.maxX << "," << v.maxY
            << " scale=" << (screen ? screen->CalcScale() : 0) << "\n";
    w.view->SetProject(nullptr);
    return 0;
}

}  // namespace

NORV_INSPECT_COMMAND("view", run_view, kViewUsage);

}  // namespace norv_inspect
