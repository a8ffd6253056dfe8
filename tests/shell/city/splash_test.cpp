// Both splashes on their own threads, headless: the start-up splash's
// pictures (four in some arrangement of the slots, or one large), its
// reports, "Далее", the city box and a new city, articles handed to the
// main thread; the shut-down splash's shape, its five seconds, its closing
// picture taken in turn, and a click on an article before the work is done.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "platform/com/bstr_t.h"
#include "platform/shell/message_box.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/threading.h"
#include "platform/win32/window.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/help/help_service.h"
#include "shell/splash/shutdown_dlg.h"
#include "shell/splash/splash_art.h"
#include "shell/splash/splash_controls.h"
#include "shell/splash/startup_dlg.h"
#include "shell/splash/startup_splash.h"
#include "tests/shell/city/city_fixture.h"
#include "tests/support/xvfb.h"
#include "util/utf8.h"

namespace {

using namespace city_test;
using NorvShell::ShutDownDlg;
using NorvShell::StartUpDlg;
using NorvShell::StartupSplash;
namespace ui = NorvShell::splash_ui;

// A pixel of a top-level window, read on the window's own thread: the
// splashes paint on theirs, and a read from here could meet a paint.  The
// window's procedure is wrapped once by one that answers the read.
constexpr UINT kReadPixelMessage = WM_APP + 0x3A0;
std::mutex wrapped_mutex;
std::map<HWND, WNDPROC> wrapped;

LRESULT reading_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    WNDPROC original;
    {
        std::lock_guard lock(wrapped_mutex);
        original = wrapped[hwnd];
    }
    if (msg != kReadPixelMessage) return CallWindowProcW(original, hwnd, msg, wparam, lparam);
    int x = static_cast<int>(wparam), y = static_cast<int>(lparam);
    frame_buffer_view v = window_frame_buffer(hwnd);
    if (!v.pixels || x < 0 || y < 0 || x >= v.width || y >= v.height) return 0;
    return static_cast<LRESULT>(v.pixels[static_cast<size_t>(y) * v.stride + x] & 0xFFFFFF);
}

uint32_t pixel(HWND top, int x, int y) {
    if (!IsWindow(top)) return 0;
    {
        std::lock_guard lock(wrapped_mutex);
        if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(top, GWLP_WNDPROC)) != &reading_proc)
            wrapped[top] = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&reading_proc)));
    }
    return static_cast<uint32_t>(
        SendMessageW(top, kReadPixelMessage, static_cast<WPARAM>(x), static_cast<LPARAM>(y)));
}

std::u16string text_of(HWND w) {
    std::u16string t(GetWindowTextLengthW(w), u'\0');
    if (!t.empty()) GetWindowTextW(w, t.data(), static_cast<int>(t.size()) + 1);
    return t;
}

LPARAM point(int x, int y) {
    return static_cast<LPARAM>(static_cast<DWORD>(x & 0xFFFF) | static_cast<DWORD>(y) << 16);
}

void click(HWND w, int x, int y) {
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, point(x, y));
    SendMessageW(w, WM_LBUTTONUP, 0, point(x, y));
}

bool pump_until(const std::function<bool()>& done) {
    return norv_test::pump_until(
        [] {
            MSG m;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        },
        done);
}

// The start-up splash has painted itself: its frame shows.
bool painted(HWND w) {
    return pump_until(
        [&] { return pixel(w, 0, 200) == 0x36635Bu && pixel(w, 300, 1) != 0xFFFFFFu; });
}

class Splash : public CityWorld {
protected:
    void SetUp() override {
        CityWorld::SetUp();
        help_ = NorvShell::CHelpSvc::Instance();
        previous_ = platform::set_message_box_hook(
            [this](const std::string&, const std::string& text, unsigned) {
                boxes_.push_back(unicore::from_utf8(text));
            });
    }
    void TearDown() override {
        platform::set_message_box_hook(previous_);
        win32_clock::set_auto_advance(true);
        CityWorld::TearDown();
    }
    std::shared_ptr<NorvShell::BaseViewThreadContext> context(const std::string& path) {
        return std::make_shared<NorvShell::BaseViewThreadContext>(reference(path));
    }
    // The answer of the splash to a progress report.
    static LRESULT report(HWND splash, int percent, const std::u16string& text, int final = 0) {
        NorvShell::StartUpProgressRecord r{percent, text, final};
        return SendMessageW(splash, StartUpDlg::kProgressMessage, reinterpret_cast<WPARAM>(&r), 0);
    }
    // The accent colours of the sample advertisements.
    static uint32_t accent(const norv_test::splash_ad& ad) { return ad.accent; }

    std::shared_ptr<NorvShell::CHelpSvc> help_;
    std::vector<std::u16string> boxes_;
    platform::message_box_hook previous_;
};

TEST_F(Splash, FourPicturesInSomeArrangementOfTheSlots) {
    auto c = context(city("prog/four.vldat", u"Четырёхград", 4));
    auto splash = StartupSplash::Start(*c, true);
    HWND w = splash->Window();
    ASSERT_TRUE(w);
    RECT r;
    GetClientRect(w, &r);
    EXPECT_EQ(r.right, 558);
    EXPECT_EQ(r.bottom, 438);
    EXPECT_EQ(text_of(w), u"Четырёхград (ноябрь 2007) - Веллоран — справочник города");
    ASSERT_TRUE(painted(w));
    // Each slot shows one of the four advertisements, each once.
    std::multiset<uint32_t> shown, wanted;
    for (std::size_t s = 0; s < 4; ++s) {
        RECT slot = NorvShell::StartupPictureSlot(4, s);
        shown.insert(pixel(w, slot.left + 5, slot.top + 5));
        // The outline one pixel outside the slot.
        EXPECT_EQ(pixel(w, slot.left - 1, slot.top + 40), 0x36635Bu);
    }
    for (const auto& ad : norv_test::sample_front_ads(4)) wanted.insert(accent(ad));
    EXPECT_EQ(shown, wanted);
    // The background: the top gradient's first row and the frame.
    EXPECT_EQ(pixel(w, 0, 200), 0x36635Bu);
    EXPECT_EQ(pixel(w, 300, 1), 0xDBF1E4u);
    // The city box holds the city being opened, chosen and enabled.
    HWND box = GetDlgItem(w, StartUpDlg::kCityBoxId);
    EXPECT_EQ(ui::DropListSelectedText(box), u"Четырёхград (ноябрь 2007)");
    EXPECT_TRUE(IsWindowEnabled(box));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, StartUpDlg::kNextId)));
    EXPECT_TRUE(ui::FlatButtonShowsIcon(GetDlgItem(w, StartUpDlg::kNextId)));
    EXPECT_TRUE(norv_test::artefact_path("").size() > 0);
    save_window_png(w, norv_test::artefact_path("startup-splash-4-headless.png"));
}

TEST_F(Splash, OnePictureFillsTheLargeSlotAndTwoOrThreeMakeNoSplash) {
    auto one = context(city("prog/one.vldat", u"Одноград", 1));
    auto splash = StartupSplash::Start(*one, true);
    HWND w = splash->Window();
    ASSERT_TRUE(w);
    ASSERT_TRUE(painted(w));
    EXPECT_EQ(pixel(w, 15, 93), norv_test::sample_front_ads(1)[0].accent);
    EXPECT_EQ(pixel(w, 540, 100), norv_test::sample_front_ads(1)[0].accent);
    splash.reset();
    for (int n : {0, 2, 3}) {
        boxes_.clear();
        auto c = context(city("prog/bad" + std::to_string(n) + ".vldat", u"Неград", n));
        auto none = StartupSplash::Start(*c, true);
        EXPECT_EQ(none->Window(), nullptr);
        EXPECT_EQ(none->ChosenCity(), u"");
        ASSERT_EQ(boxes_.size(), 1u) << n;
        EXPECT_NE(boxes_[0].find(u"«Неград (ноябрь 2007)»"), std::u16string::npos);
        // Its start-up stops at the first report.
        EXPECT_FALSE(c->RunStartUp(none->Window()));
        c->DiscardFrame();
    }
    // Pictures in the main tables only: the splash does not find them.
    norv_test::splash_city misplaced;
    misplaced.base.name = u"Мимоград";
    misplaced.front_in_quick = false;
    norv_test::write_splash_city(dir_ / "prog/mis.vldat", misplaced);
    auto m = context(dir_ / "prog/mis.vldat");
    EXPECT_EQ(StartupSplash::Start(*m, true)->Window(), nullptr);
}

TEST_F(Splash, ReportsTheNextButtonAndArticlesOnTheMainThread) {
    auto c = context(city("prog/four.vldat", u"Четырёхград", 4));
    auto splash = StartupSplash::Start(*c, true);
    HWND w = splash->Window();
    ASSERT_TRUE(w);
    ASSERT_TRUE(painted(w));
    HWND step = GetDlgItem(w, StartUpDlg::kStepLabelId);
    HWND progress = GetDlgItem(w, StartUpDlg::kProgressId);
    HWND next = GetDlgItem(w, StartUpDlg::kNextId);
    EXPECT_EQ(report(w, 30, u"Создание главного окна программы"), 1);
    EXPECT_EQ(text_of(step), u"Создание главного окна программы…");
    EXPECT_EQ(SendMessageW(progress, ui::kProgressGetPos, 0, 0), 30);
    // "Далее" (or Enter, or closing) does nothing before the last report.
    SendMessageW(w, WM_COMMAND, StartUpDlg::kNextId, 0);
    SendMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindowVisible(w));
    // A click on a picture with an article while the city starts: the
    // article opens at the next report, on the main thread.
    int topics = help_->TopicCount();
    std::u16string wanted_article;
    POINT at{};
    for (std::size_t s = 0; s < 4 && wanted_article.empty(); ++s) {
        RECT slot = NorvShell::StartupPictureSlot(4, s);
        uint32_t colour = pixel(w, slot.left + 5, slot.top + 5);
        for (const auto& ad : norv_test::sample_front_ads(4))
            if (ad.accent == colour && ad.ad_file != 0) {
                wanted_article = ad.article;
                at = POINT{slot.left + 100, slot.top + 100};
            }
    }
    ASSERT_FALSE(wanted_article.empty());
    click(w, at.x, at.y);
    drain();
    EXPECT_EQ(help_->TopicCount(), topics);
    EXPECT_TRUE(IsWindowVisible(w));  // a picture with an article does not close it
    EXPECT_EQ(report(w, 67, u"Применение пользовательских настроек"), 1);
    drain();
    ASSERT_EQ(help_->TopicCount(), topics + 1);
    EXPECT_EQ(help_->LastTopic().topic, wanted_article);
    EXPECT_EQ(help_->LastTopic().thread, GetCurrentThreadId());
    // The last report: "Далее" enabled, the progress bar hidden.
    EXPECT_EQ(report(w, 100, u"Загрузка завершена", 1), 1);
    EXPECT_EQ(text_of(step), u"Загрузка завершена");
    EXPECT_TRUE(IsWindowEnabled(next));
    EXPECT_FALSE(IsWindowVisible(progress));
    // Now a click on an article opens it at once, and the splash stays.
    click(w, at.x, at.y);
    drain();
    EXPECT_EQ(help_->TopicCount(), topics + 2);
    EXPECT_TRUE(IsWindowVisible(w));
    // "Далее" ends it.
    SendMessageW(next, WM_LBUTTONDOWN, MK_LBUTTON, point(10, 10));
    SendMessageW(next, WM_LBUTTONUP, 0, point(10, 10));
    splash->WaitEnd();
    EXPECT_EQ(splash->Window(), nullptr);
    EXPECT_FALSE(splash->ChoseAnotherCity());
}

TEST_F(Splash, ACityChosenDuringAndAfterTheStartAndTheNextCity) {
    city("prog/a.vldat", u"Азов");
    city("prog/b.vldat", u"Бийск");
    city("prog/c.vldat", u"Чита");
    host_.open.insert(u"Чита (ноябрь 2007)");  // shown by a window already
    auto a = context(dir_ / "prog/a.vldat");
    auto splash = StartupSplash::Start(*a, true);
    HWND w = splash->Window();
    ASSERT_TRUE(w);
    HWND box = GetDlgItem(w, StartUpDlg::kCityBoxId);
    ASSERT_EQ(SendMessageW(box, ui::kListGetCount, 0, 0), 2);  // not the open Чита
    char16_t item[64] = {};
    SendMessageW(box, ui::kListGetLbText, 1, reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(std::u16string(item), u"Бийск (ноябрь 2007)");
    // During the start: the next report says stop.
    EXPECT_EQ(report(w, 30, u"x"), 1);
    SendMessageW(box, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_TRUE(splash->ChoseAnotherCity());
    EXPECT_EQ(splash->ChosenCity(), u"Бийск (ноябрь 2007)");
    EXPECT_EQ(report(w, 67, u"y"), 0);
    // The next city comes to the same splash.
    auto b = context(dir_ / "prog/b.vldat");
    splash->SetContext(*b);
    EXPECT_EQ(splash->Window(), w);
    EXPECT_FALSE(splash->ChoseAnotherCity());
    EXPECT_EQ(text_of(w), u"Бийск (ноябрь 2007) - Веллоран — справочник города");
    EXPECT_EQ(SendMessageW(GetDlgItem(w, StartUpDlg::kProgressId), ui::kProgressGetPos, 0, 0), 0);
    EXPECT_EQ(report(w, 100, u"Загрузка завершена", 1), 1);
    // After the start: choosing a city ends the caller's wait at once.
    SendMessageW(box, WM_KEYDOWN, VK_UP, 0);
    splash->WaitEnd();
    EXPECT_TRUE(splash->ChoseAnotherCity());
    EXPECT_EQ(splash->ChosenCity(), u"Азов (ноябрь 2007)");
    EXPECT_TRUE(IsWindowVisible(w));  // the splash itself goes on
    // A chosen city without pictures of its own: the user is told, and the
    // splash ends.
    auto bare = context(city("prog/d.vldat", u"Дон", 2));
    splash->SetContext(*bare);
    EXPECT_EQ(splash->Window(), nullptr);
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(splash->ChosenCity(), u"");
}

TEST_F(Splash, WithoutChangeTheBoxHoldsOnlyTheCity) {
    city("prog/b.vldat", u"Бийск");
    auto a = context(city("prog/a.vldat", u"Азов"));
    auto splash = StartupSplash::Start(*a, false);
    HWND box = GetDlgItem(splash->Window(), StartUpDlg::kCityBoxId);
    EXPECT_EQ(SendMessageW(box, ui::kListGetCount, 0, 0), 1);
    EXPECT_FALSE(IsWindowEnabled(box));
    // The end given by the caller: IDCANCEL, whatever the state.
    splash->End(ui::kIdCancel);
    splash->WaitEnd();
    EXPECT_EQ(splash->Window(), nullptr);
}

// ---- the shut-down splash

TEST_F(Splash, TheClosingPictureInTurn) {
    const std::u16string key = u"Software\\Velloran\\Norv\\Город";
    enum kind { none, number, text };
    struct row {
        kind stored;
        uint32_t value, count, random_start, expected;
    } rows[] = {
        {number, 3, 3, 0, 1},  // three pictures, the last shown: the first
        {number, 1, 3, 0, 2},
        {none, 0, 3, 1, 2},  // never closed: the random start
        {none, 0, 3, 2, 3},
        {number, 7, 3, 0, 1},
        {number, 0, 1, 0, 1},
        {text, 0, 3, 0, 1},              // not a number: the random start
        {number, 0xFFFFFFFFu, 3, 0, 1},  // the largest value wraps to 0: the first
    };
    for (const row& r : rows) {
        if (r.stored == number)
            put_dword(key, u"LastShutDownPict", r.value);
        else if (r.stored == text)
            put_string(key, u"LastShutDownPict", u"2");
        else
            delete_value(key, u"LastShutDownPict");
        EXPECT_EQ(NorvShell::NextShutDownPicture(u"Город", r.count, r.random_start), r.expected)
            << r.value << " of " << r.count;
        uint32_t now = 0;
        ASSERT_TRUE(stored_dword(key, u"LastShutDownPict", &now));
        EXPECT_EQ(now, r.expected);
    }
    // The random start stays below the count, whatever the count.
    for (uint32_t n : {1u, 2u, 3u, 7u, 40000u, 0xFFFFFFFFu})
        for (int i = 0; i < 200; ++i) EXPECT_LT(NorvShell::RandomShutDownStart(n), n);
}

TEST_F(Splash, ShapedFiveSecondsAndUntilTheWorkIsDone) {
    auto c = context(city("prog/a.vldat", u"Азов"));
    put_dword(u"Software\\Velloran\\Norv\\Азов", u"LastShutDownPict", 2);  // the third now
    // The clock moves only when the test moves it, one timer period a step.
    win32_clock::set_auto_advance(false);
    auto p = ShutDownDlg::Start(*c);
    ASSERT_TRUE(p);
    HWND w = p->hwnd.load();
    ASSERT_TRUE(w);
    EXPECT_EQ(p->content.picture, 3u);
    EXPECT_EQ(p->content.city, u"Азов");
    EXPECT_EQ(p->content.issue, u"ноябрь 2007");
    EXPECT_EQ(text_of(w), u"Веллоран");
    // Its shape: the background without the colour of its corner.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(w, rgn), COMPLEXREGION);
    EXPECT_FALSE(PtInRegion(rgn, 0, 0));
    EXPECT_FALSE(PtInRegion(rgn, 1, 1));
    EXPECT_TRUE(PtInRegion(rgn, 150, 150));
    DeleteObject(rgn);
    // The third picture, once the window has painted.
    ASSERT_TRUE(
        pump_until([&] { return pixel(w, 20, 111) == norv_test::sample_back_ads(3)[2].accent; }));
    // The city's name in its band, dark green on the light band.
    bool text = false;
    for (int x = 12; x < 120 && !text; ++x)
        for (int y = 57; y < 90 && !text; ++y) text = pixel(w, x, y) == 0x006547u;
    EXPECT_TRUE(text);
    save_window_png(w, norv_test::artefact_path("shutdown-splash-headless.png"));
    // The work is done at once: the splash still stays its five seconds,
    // the 17th tick of 300 ms ending it.
    SendMessageW(w, ShutDownDlg::kWorkDoneMessage, 0, 0);
    HWND bar = GetDlgItem(w, ShutDownDlg::kProgressId);
    for (int tick = 1; tick <= 16; ++tick) {
        win32_clock::advance(300);
        int expected = (tick * 300 * 100 + 2500) / 5000;
        ASSERT_TRUE(pump_until([&] {
            return SendMessageW(bar, ui::kProgressGetPos, 0, 0) >= expected;
        })) << tick;
        EXPECT_TRUE(p->hwnd.load()) << tick;
    }
    win32_clock::advance(300);
    ASSERT_TRUE(pump_until([&] { return p->hwnd.load() == nullptr; }));
    ShutDownDlg::Finish(*p);
}

TEST_F(Splash, AFullBarWaitsForTheWork) {
    auto c = context(city("prog/a.vldat", u"Азов"));
    win32_clock::set_auto_advance(false);
    auto p = ShutDownDlg::Start(*c);
    ASSERT_TRUE(p);
    HWND w = p->hwnd.load();
    HWND bar = GetDlgItem(w, ShutDownDlg::kProgressId);
    for (int tick = 1; tick <= 20; ++tick) {
        win32_clock::advance(300);
        int expected = std::min(100, (tick * 300 * 100 + 2500) / 5000);
        ASSERT_TRUE(pump_until([&] {
            return SendMessageW(bar, ui::kProgressGetPos, 0, 0) >= expected;
        })) << tick;
    }
    EXPECT_TRUE(IsWindow(w));  // full for a while, the work not done
    EXPECT_TRUE(p->hwnd.load());
    SendMessageW(w, ShutDownDlg::kWorkDoneMessage, 0, 0);
    win32_clock::advance(300);  // the next tick ends it
    ShutDownDlg::Finish(*p);
    EXPECT_EQ(p->hwnd.load(), nullptr);
}

TEST_F(Splash, AnArticleBeforeTheWorkIsDoneEndsTheSplashRightAfterIt) {
    auto c = context(city("prog/a.vldat", u"Азов"));
    put_dword(u"Software\\Velloran\\Norv\\Азов", u"LastShutDownPict",
              3);  // the first, with an article
    win32_clock::set_auto_advance(false);
    auto p = ShutDownDlg::Start(*c);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->content.picture, 1u);
    HWND w = p->hwnd.load();
    // The hand over the picture, the arrow beside it.
    int topics = help_->TopicCount(), holds = help_->HoldCount();
    click(w, 5, 5);  // beside the picture: nothing
    click(w, 150, 200);
    EXPECT_TRUE(IsWindow(w) && p->hwnd.load());  // the work is not done yet
    EXPECT_EQ(help_->TopicCount(), topics);      // nor is the article opened beside it
    ShutDownDlg::Finish(*p);                     // no tick needed: the close was asked for
    EXPECT_EQ(p->hwnd.load(), nullptr);
    EXPECT_EQ(help_->TopicCount(), topics + 1);
    EXPECT_EQ(help_->LastTopic().topic, u"books.htm");
    EXPECT_EQ(help_->LastTopic().file, 3u);
    EXPECT_EQ(help_->LastTopic().thread, GetCurrentThreadId());
    EXPECT_EQ(help_->HoldCount(), holds + 1);
}

TEST_F(Splash, APictureWithoutArticleIgnoresClicksAndNoPicturesNoSplash) {
    auto c = context(city("prog/a.vldat", u"Азов"));
    put_dword(u"Software\\Velloran\\Norv\\Азов", u"LastShutDownPict", 1);  // the second: no article
    win32_clock::set_auto_advance(false);
    auto p = ShutDownDlg::Start(*c);
    ASSERT_TRUE(p);
    HWND w = p->hwnd.load();
    EXPECT_EQ(SendMessageW(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), HTCLIENT), FALSE);
    click(w, 150, 200);
    SendMessageW(w, ShutDownDlg::kWorkDoneMessage, 0, 0);
    EXPECT_TRUE(p->hwnd.load());  // no close was asked for: the timer decides
    win32_clock::set_auto_advance(true);
    ShutDownDlg::Finish(*p);
    EXPECT_EQ(p->hwnd.load(), nullptr);
    // A file without closing pictures has no shut-down splash.
    auto none = context(city("prog/n.vldat", u"Нет", 4, 0));
    EXPECT_EQ(ShutDownDlg::Start(*none), nullptr);
}

}  // namespace

namespace {

// Pictures from a city file come in any size (and broken ones decode to
// nothing): the slot always gets its own size, white where nothing is.
TEST(SplashPictures, ScaledToTheirSlotWhateverTheyAre) {
    imaging::picture empty;
    imaging::picture white = NorvShell::ScalePicture(empty, 265, 162);
    EXPECT_EQ(white.width, 265);
    EXPECT_EQ(white.height, 162);
    EXPECT_EQ(white.pixels.size(), 265u * 162u);
    EXPECT_EQ(white.at(100, 100), 0xFFFFFFFFu);
    imaging::picture dot;
    dot.width = dot.height = 1;
    dot.pixels = {0xFF102030u};
    imaging::picture big = NorvShell::ScalePicture(dot, 536, 331);
    EXPECT_EQ(big.at(0, 0), 0xFF102030u);
    EXPECT_EQ(big.at(535, 330), 0xFF102030u);
    // Two columns averaged into one; transparent pixels over white.
    imaging::picture pair;
    pair.width = 2;
    pair.height = 1;
    pair.pixels = {0xFF000000u, 0x00000000u};
    EXPECT_EQ(NorvShell::ScalePicture(pair, 1, 1).at(0, 0), 0xFF7F7F7Fu);
    // A picture whose pixels do not fill its size is taken as none.
    imaging::picture broken;
    broken.width = 10;
    broken.height = 10;
    broken.pixels.assign(5, 0xFF000000u);
    EXPECT_EQ(NorvShell::ScalePicture(broken, 4, 4).at(2, 2), 0xFFFFFFFFu);
    EXPECT_TRUE(NorvShell::ScalePicture(dot, 0, 5).empty());
}

}  // namespace
