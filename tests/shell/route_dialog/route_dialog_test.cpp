// The route calculation window on the headless backend: the worker runs
// while the window's thread goes on, Esc stops it (before and after the
// worker started), and each way a calculation ends gives its own message.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/image/picture.h"
#include "platform/shell/message_box.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "resources/builtin_resources.h"
#include "shell/dialogs/find_route_dialog.h"
#include "tests/support/pinned_font.h"
#include "tests/transport/network_fixture.h"
#include "util/resource_string.h"
#include "util/utf8.h"

namespace {

using NorvShell::FindRouteDlg;
using NorvShell::RouteDialogOutcome;

const bool pinned = norv_test::pin_bundled_font();

// A network of three stations in a line, A - B - C, one bus between them.
struct line_network {
    line_network() {
        a = n.station(u"Вокзал");
        b = n.station(u"Рынок");
        c = n.station(u"Парк");
        n.station(u"Остров");  // no route calls there
        n.route(u"1", 1, a, c,
                {{n.bay(b), 100}, {n.bay(c), 100}, {n.bay(b), 100}, {n.bay(a), 100}});
        file = std::make_unique<transport_test::net_file>(n);
        network = file->network();
    }
    transport_test::net n;
    uint32_t a = 0, b = 0, c = 0;
    std::unique_ptr<transport_test::net_file> file;
    std::shared_ptr<const NorvRouter::Network> network;
};

// A calculation the test controls: it finishes when the test lets it, or
// stops when aborted, with what the row asks for.
class TestJob : public NorvShell::RouteJob {
public:
    enum class ends { with_result, with_nothing, by_throwing };
    explicit TestJob(ends how) : how_(how) {}
    static std::shared_ptr<const NorvRouter::Network> network() {
        static line_network net;
        return net.network;
    }
    std::shared_ptr<NorvRouter::CRouteAccumulator> Calculate() override {
        ++calls;
        running = true;
        while (!aborted_ && !release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        running = false;
        if (how_ == ends::by_throwing) throw std::runtime_error("route search too large");
        if (how_ == ends::with_nothing) return nullptr;
        return std::make_shared<NorvRouter::CRouteAccumulator>(network());
    }
    void Abort() override { aborted_ = true; }
    bool IsAborted() const override { return aborted_; }

    std::atomic<int> calls{0};
    std::atomic<bool> running{false}, release{false};

private:
    ends how_;
    std::atomic<bool> aborted_{false};
};

void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// Pumps the thread's messages until the condition holds (30 s at most).
bool pump_until(const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < end) {
        pump();
        if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pump();
    return done();
}

void press(UINT vk) {
    win32_input::key(vk, true);
    win32_input::key(vk, false);
}

// The message boxes shown while a row runs.
struct boxes {
    boxes() {
        platform::set_message_box_hook([this](const std::string&, const std::string& text,
                                              unsigned flags) {
            texts.push_back(unicore::from_utf8(text));
            icons.push_back(flags & platform::MB_ICONMASK);
            EXPECT_TRUE(flags & platform::MB_TASKMODAL);
        });
    }
    ~boxes() { platform::set_message_box_hook(nullptr); }
    std::vector<std::u16string> texts;
    std::vector<unsigned> icons;
};

std::u16string text(uint32_t id) { return unicore::load_resource_string(id); }

}  // namespace

TEST(RouteAnimation, TheProgramsPictureHas29FramesOf48Pixels) {
    norv_resources::resource gif = norv_resources::find("GIF", FindRouteDlg::kAnimationResource);
    ASSERT_TRUE(gif);
    std::vector<imaging::animation_frame> frames;
    std::string error;
    ASSERT_TRUE(imaging::decode_gif_frames(gif.data, gif.size, frames, &error)) << error;
    ASSERT_EQ(frames.size(), 29u);
    for (const auto& f : frames) {
        EXPECT_EQ(f.image.width, 48);
        EXPECT_EQ(f.image.height, 48);
        EXPECT_EQ(f.delay, 10);
    }
    // Frames differ from each other: the picture moves.
    EXPECT_NE(frames[0].image.pixels, frames[1].image.pixels);
    EXPECT_NE(frames[0].image.pixels, frames[14].image.pixels);
}

TEST(RouteAnimation, DamagedPicturesGiveFewerFramesOrAnError) {
    norv_resources::resource gif = norv_resources::find("GIF", FindRouteDlg::kAnimationResource);
    ASSERT_TRUE(gif);
    std::vector<uint8_t> bytes(gif.data, gif.data + gif.size);
    std::vector<imaging::animation_frame> frames;
    // Cut in the middle: the frames before the cut.
    std::vector<uint8_t> half(bytes.begin(), bytes.begin() + bytes.size() / 2);
    EXPECT_TRUE(imaging::decode_gif_frames(half.data(), half.size(), frames));
    EXPECT_GT(frames.size(), 0u);
    EXPECT_LT(frames.size(), 29u);
    // Only the header: an error, no frame.
    std::string error;
    EXPECT_FALSE(imaging::decode_gif_frames(bytes.data(), 13, frames, &error));
    EXPECT_TRUE(frames.empty());
    EXPECT_FALSE(error.empty());
    // At most the frames asked for.
    EXPECT_TRUE(imaging::decode_gif_frames(bytes.data(), bytes.size(), frames, nullptr, 5));
    EXPECT_EQ(frames.size(), 5u);
}

TEST(RouteDialog, TheWindowAnimatesWhileTheWorkerRunsAndEscStopsIt) {
    auto job = std::make_shared<TestJob>(TestJob::ends::with_result);
    FindRouteDlg dialog(job, u"от остановки \"Вокзал\"", u"до остановки \"Рынок\"");
    ASSERT_TRUE(dialog.Create(nullptr));
    EXPECT_EQ(dialog.Line(1), text(241));
    ASSERT_TRUE(pump_until([&] { return job->running.load(); }));
    EXPECT_TRUE(dialog.WorkerRunning());
    ASSERT_EQ(dialog.FrameCount(), 29u);
    EXPECT_EQ(dialog.TimerPeriod(), 10u);
    // The worker is busy; the window's thread still moves the picture on
    // as the clock goes (the timer is 10 ms a frame).
    win32_clock::set_auto_advance(false);
    const uint32_t first = dialog.FrameIndex();
    for (int i = 0; i < 5; ++i) {
        win32_clock::advance(10);
        ASSERT_TRUE(pump_until([&] { return dialog.FrameIndex() == (first + i + 1) % 29; }));
    }
    win32_clock::set_auto_advance(true);
    EXPECT_TRUE(dialog.IsRunning());
    // Esc asks the worker to stop; the window closes once it has.
    SetFocus(dialog.GetHwnd());
    press(VK_ESCAPE);
    ASSERT_TRUE(pump_until([&] { return dialog.IsEnded(); }));
    EXPECT_FALSE(dialog.WorkerRunning());
    RouteDialogOutcome o = dialog.Outcome();
    EXPECT_TRUE(o.aborted);
    EXPECT_FALSE(o.failed);
    // The journeys found before the stop are kept, and the user is told.
    boxes shown;
    EXPECT_NE(NorvShell::ReportRouteOutcome(o), nullptr);
    ASSERT_EQ(shown.texts.size(), 1u);
    EXPECT_EQ(shown.texts[0], text(239));
    EXPECT_EQ(shown.icons[0], platform::MB_ICONWARNING);
}

TEST(RouteDialog, EscBeforeTheWorkerStartedCalculatesNothing) {
    auto job = std::make_shared<TestJob>(TestJob::ends::with_result);
    FindRouteDlg dialog(job, u"", u"");
    ASSERT_TRUE(dialog.Create(nullptr));
    // The start of the worker is still queued.
    SendMessageW(dialog.GetHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(dialog.IsEnded());
    pump();
    EXPECT_EQ(job->calls.load(), 0);
    RouteDialogOutcome o = dialog.Outcome();
    EXPECT_TRUE(o.aborted);
    boxes shown;
    EXPECT_EQ(NorvShell::ReportRouteOutcome(o), nullptr);
    ASSERT_EQ(shown.texts.size(), 1u);
    EXPECT_EQ(shown.texts[0], text(239));  // stopped, not "nothing found"
}

TEST(RouteDialog, EachEndHasItsOwnMessage) {
    const struct {
        TestJob::ends how;
        bool result;
        std::u16string message;  // empty: none
        unsigned icon;
    } rows[] = {
        {TestJob::ends::with_result, true, u"", 0},
        {TestJob::ends::with_nothing, false, text(240), platform::MB_ICONWARNING},
        {TestJob::ends::by_throwing, false, NorvShell::RouteFailureText(u"route search too large"),
         platform::MB_ICONERROR},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.how));
        auto job = std::make_shared<TestJob>(row.how);
        job->release = true;
        FindRouteDlg dialog(job, u"a", u"b");
        ASSERT_TRUE(dialog.Create(nullptr));
        ASSERT_TRUE(pump_until([&] { return dialog.IsEnded(); }));
        EXPECT_EQ(job->calls.load(), 1);
        RouteDialogOutcome o = dialog.Outcome();
        EXPECT_FALSE(o.aborted);
        boxes shown;
        auto result = NorvShell::ReportRouteOutcome(o);
        EXPECT_EQ(result != nullptr, row.result);
        if (row.message.empty()) {
            EXPECT_TRUE(shown.texts.empty());
        } else {
            ASSERT_EQ(shown.texts.size(), 1u);
            EXPECT_EQ(shown.texts[0], row.message);
            EXPECT_EQ(shown.icons[0], row.icon);
        }
    }
    // A failure never reads as "nothing found".
    EXPECT_NE(NorvShell::RouteFailureText(u""), text(240));
}

TEST(RouteDialog, AWindowThatNeverCameUpIsAFailure) {
    auto job = std::make_shared<TestJob>(TestJob::ends::with_result);
    FindRouteDlg dialog(job, u"a", u"b");
    RouteDialogOutcome o = dialog.Outcome();
    EXPECT_TRUE(o.failed);
    EXPECT_FALSE(o.aborted);
    EXPECT_EQ(job->calls.load(), 0);
}

TEST(RouteDialog, TheWindowIsAsWideAsItsLongestLine) {
    auto job = std::make_shared<TestJob>(TestJob::ends::with_result);
    job->release = true;
    FindRouteDlg small(job, u"от остановки \"А\"", u"до остановки \"Б\"");
    ASSERT_TRUE(small.Create(nullptr));
    RECT a{};
    GetWindowRect(small.GetHwnd(), &a);
    // The picture at the left, the lines beside it, 7 pixels of margin.
    EXPECT_EQ(small.PictureRect().left, 4);
    EXPECT_EQ(small.PictureRect().right - small.PictureRect().left, 48);
    EXPECT_EQ(small.LineRect(1).left, 48 + 7);
    EXPECT_EQ(a.right - a.left, small.LineRect(1).right + 7);  // line 1 is the longest
    EXPECT_EQ(small.LineRect(2).top, small.LineRect(1).bottom + 1);
    ASSERT_TRUE(pump_until([&] { return small.IsEnded(); }));

    auto job2 = std::make_shared<TestJob>(TestJob::ends::with_result);
    job2->release = true;
    std::u16string name(60, u'Ж');
    FindRouteDlg wide(job2, u"от остановки \"" + name + u"\"", u"до остановки \"\"");
    ASSERT_TRUE(wide.Create(nullptr));
    RECT b{};
    GetWindowRect(wide.GetHwnd(), &b);
    EXPECT_GT(b.right - b.left, a.right - a.left);
    EXPECT_EQ(b.right - b.left, wide.LineRect(2).right + 7);
    EXPECT_EQ(wide.Line(3), u"до остановки \"\"");
    ASSERT_TRUE(pump_until([&] { return wide.IsEnded(); }));
}

TEST(CalculateRoutes, ARealSearchClosesItsWindowAndGivesTheJourneys) {
    line_network net;
    boxes shown;
    auto result = NorvShell::CalculateRoutes(net.network, net.a, net.c, nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->journeys.empty());
    EXPECT_TRUE(shown.texts.empty());
}

TEST(CalculateRoutes, StopsWithoutAJourneyAndStopsTooCloseSaySo) {
    line_network net;
    {
        boxes shown;
        EXPECT_EQ(NorvShell::CalculateRoutes(net.network, net.a, 4, nullptr), nullptr);
        ASSERT_EQ(shown.texts.size(), 1u);
        EXPECT_EQ(shown.texts[0], text(240));
    }
    {
        // Two stops one walk apart: no window, no search.
        transport_test::net n;
        uint32_t a = n.station(u"А"), b = n.station(u"Б");
        n.route(u"2", 1, a, b, {{n.bay(b), 100}, {n.bay(a), 100}});
        n.walk(a, b, 50);
        transport_test::net_file f(n);
        boxes shown;
        EXPECT_EQ(NorvShell::CalculateRoutes(f.network(), a, b, nullptr), nullptr);
        ASSERT_EQ(shown.texts.size(), 1u);
        EXPECT_EQ(shown.texts[0], text(238));
        EXPECT_EQ(shown.icons[0], platform::MB_ICONINFORMATION);
    }
    {
        // A stop outside the network: a failure, told as one.
        boxes shown;
        EXPECT_EQ(NorvShell::CalculateRoutes(net.network, net.a, 999, nullptr), nullptr);
        ASSERT_EQ(shown.texts.size(), 1u);
        EXPECT_NE(shown.texts[0], text(240));
        EXPECT_EQ(shown.icons[0], platform::MB_ICONERROR);
    }
}
