// Opening a city through the root with the start-up dialog itself: its
// reports are watched on the splash's own thread (its window is subclassed)
// and the user's choices made there at given steps: another city chosen
// while a step runs or after the start, a city the collection does not
// know, and "Далее".  Closing shows the shut-down splash, except for a
// window given up during its start.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/bstr_t.h"
#include "platform/shell/message_box.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "shell/app/command_line.h"
#include "shell/app/norv_app.h"
#include "shell/app/norv_module.h"
#include "shell/app/norv_root.h"
#include "shell/city/base_view_frame.h"
#include "shell/splash/splash_controls.h"
#include "shell/splash/startup_dlg.h"
#include "shell/splash/startup_progress.h"
#include "shell/splash/startup_splash.h"
#include "shell/collection/root_object.h"
#include "shell/options/runtime_options.h"
#include "tests/shell/app/app_fixture.h"
#include "tests/support/splash_city.h"

namespace {

using namespace app_test;
using NorvShell::NorvApp;
using NorvShell::StartUpDlg;
namespace ui = NorvShell::splash_ui;

// The user of the splash: called on the splash's thread with each report
// (before the dialog answers it) and after it; returns what it did.
struct splash_user {
    // Both run on the splash's thread without the mutex held, and an empty function is skipped. A
    // choice made in `before` reaches the dialog ahead of the report; one made in `after` comes
    // when the report has been answered but the procedure has not yet returned.
    std::function<void(HWND dialog, const NorvShell::StartUpProgressRecord&)> before, after;
    // Appended under the mutex from the splash's thread. The tests read it once `execute` has
    // returned and the splash is over.
    std::vector<std::u16string> titles;  // the dialog's title at each final report
    std::vector<HWND> dialogs;
    std::mutex mutex;
};
// A window procedure and a captureless factory can carry no state of their own, so the running
// test's user is reached through this pointer. SetUp sets it; TearDown clears it after the windows
// are destroyed and the queue drained.
splash_user* user = nullptr;
// The procedure that `watching_proc` replaced. One variable serves every watched dialog, so it
// must not be set to `watching_proc` itself: the forwarding call would then recurse without end.
WNDPROC dialog_proc = nullptr;

// Stands in front of the dialog's own procedure. A progress message carries the address of its
// record in `wparam`; one with a zero `wparam`, and every other message, is forwarded untouched.
LRESULT watching_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == StartUpDlg::kProgressMessage && wparam && user) {
        const auto& r = *reinterpret_cast<const NorvShell::StartUpProgressRecord*>(wparam);
        if (user->before) user->before(hwnd, r);
        // The dialog's answer is kept and returned after the user's callbacks, so a callback
        // influences the start by acting on the dialog, not by changing the reply.
        LRESULT answer = CallWindowProcW(dialog_proc, hwnd, msg, wparam, lparam);
        if (r.final) {
            // The title is read after the dialog has handled the final report. The lock ends with
            // this block, so `after` runs without it.
            std::lock_guard lock(user->mutex);
            user->titles.push_back(title_of(hwnd));
        }
        if (user->after) user->after(hwnd, r);
        return answer;
    }
    return CallWindowProcW(dialog_proc, hwnd, msg, wparam, lparam);
}

// Chooses the city at item `index` of the box, as the user's click does.
void choose(HWND dialog, int index) {
    HWND box = GetDlgItem(dialog, StartUpDlg::kCityBoxId);
    // Setting the selection by message sends the parent no notification, so the WM_COMMAND that a
    // real click would cause is sent separately below, with the control's id in the low word and
    // the notification code in the high word.
    SendMessageW(box, ui::kListSetCurSel, static_cast<WPARAM>(index), 0);
    SendMessageW(dialog, WM_COMMAND,
                 static_cast<WPARAM>(StartUpDlg::kCityBoxId | (ui::kListSelectionChange << 16)),
                 reinterpret_cast<LPARAM>(box));
}
// Compares whole texts and returns the first match, or -1 when the box has no such item. The
// get-text message is given no buffer size, so an item must fit in 127 characters and its
// terminator.
int item_of(HWND dialog, const std::u16string& text) {
    HWND box = GetDlgItem(dialog, StartUpDlg::kCityBoxId);
    int n = static_cast<int>(SendMessageW(box, ui::kListGetCount, 0, 0));
    for (int i = 0; i < n; ++i) {
        char16_t buffer[128] = {};
        SendMessageW(box, ui::kListGetLbText, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(buffer));
        if (text == buffer) return i;
    }
    return -1;
}
// Posted, not sent: the tests press the button from inside a progress report, and the click must
// wait until that report has been answered.
void press_next(HWND dialog) {
    PostMessageW(dialog, WM_COMMAND, StartUpDlg::kNextId | (ui::kButtonClicked << 16), 0);
}

// Runs the root with the real start-up dialog and plays its user through `user_`. Each test sets
// the callbacks first, then calls `execute`, which returns when the opening has succeeded or
// failed.
class Opening : public AppWorld {
protected:
    void SetUp() override {
        AppWorld::SetUp();
        NorvShell::set_city_host(&NorvApp::Instance());
        NorvShell::InstallRootObjectAccess();
        NorvShell::NorvModule::Instance().set_separate(true);
        // The options are held for the whole process. Letting them go makes this test read its own
        // registry values instead of those of the test before.
        NorvShell::CommonOptionsHolder::Release();
        user = &user_;
        // The dialog itself, watched through its window procedure.
        NorvShell::StartupSplash::SetFactory([](NorvShell::SplashHost& c, bool allow) {
            // The default factory is put back while `Start` runs; otherwise `Start` would come
            // back into this lambda and recurse. The watching factory is restored straight
            // afterwards, so a later splash is watched too.
            auto previous = NorvShell::StartupSplash::SetFactory(nullptr);
            auto s = NorvShell::StartupSplash::Start(c, allow);
            NorvShell::StartupSplash::SetFactory(previous);
            if (HWND w = s->Window()) {
                {
                    std::lock_guard lock(user->mutex);
                    user->dialogs.push_back(w);
                }
                WNDPROC old = reinterpret_cast<WNDPROC>(
                    SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&watching_proc)));
                // If the window already had the watching procedure, the saved one stays as it is,
                // which keeps `dialog_proc` pointing at the dialog's own code.
                if (old != &watching_proc) dialog_proc = old;
            }
            return s;
        });
        // Message boxes are recorded instead of shown, so a test does not wait for someone to
        // dismiss them. The previous hook is kept for TearDown.
        boxes_hook_ =
            platform::set_message_box_hook([this](const std::string&, const std::string& text,
                                                  unsigned) { boxes_.push_back(text); });
        root_ = NorvShell::GetRootObject();
    }
    // Windows go first, then the posted work they leave behind, and after that `user` and the
    // root, which that work may still need.
    void TearDown() override {
        NorvShell::StartupSplash::SetFactory(nullptr);
        platform::set_message_box_hook(boxes_hook_);
        // A copy, because destroying a window takes its frame out of the application's own list.
        std::vector<NorvShell::NorvBaseViewFrame*> frames = NorvApp::Instance().frames();
        for (auto* f : frames) DestroyWindow(f->GetSafeHwnd());
        drain();
        user = nullptr;
        root_ = nullptr;
        NorvShell::CommonOptionsHolder::Release();
        AppWorld::TearDown();
    }
    // Writes a city file with `front` sample pictures for its splash and returns its path. Four
    // are enough for the start-up dialog; with three the opening fails. The structure's name is
    // qualified because this method hides it.
    std::string splash_city(const std::string& file, const std::u16string& name, int front = 4) {
        norv_test::splash_city c;
        c.base.name = name;
        c.front = norv_test::sample_front_ads(front);
        std::string path = dir_ / file;
        norv_test::write_splash_city(path, c);
        return path;
    }
    // Runs a command line as the program's start would, then drains the queue so that messages
    // posted by the opening or its end are handled before the test looks at windows.
    HRESULT execute(const std::vector<std::u16string>& args) {
        _variant_t result;
        HRESULT hr = root_->ExecuteCommandLine(NorvUtil::CommandLineFromArguments(args), &result);
        drain();
        return hr;
    }
    static std::vector<std::u16string> frame_titles() {
        std::vector<std::u16string> titles;
        for (NorvShell::NorvBaseViewFrame* f : NorvApp::Instance().frames())
            titles.push_back(title_of(f->GetSafeHwnd()));
        return titles;
    }
    // Tells whether the shut-down splash left its `LastShutDownPict` value under the city's key.
    // The number itself is not looked at, only that it can be read.
    static bool closed_once(const std::u16string& city) {
        uint32_t v = 0;
        return read_user_dword(u"Software\\Velloran\\Norv\\" + city, u"LastShutDownPict", &v);
    }

    splash_user user_;
    NorvCore::INorvPtr root_;
    std::vector<std::string> boxes_;
    platform::message_box_hook boxes_hook_;
};

// The whole ordinary path: the final report makes the user press the button, the dialog ends, the
// main window stays, and closing that window leaves the picture record. The record is checked
// before and after closing, so it cannot come from the opening.
TEST_F(Opening, TheUserPressesNextAndTheCityOpensThenClosesBehindItsSplash) {
    std::string azov = splash_city("prog/azov.vldat", u"Азов");
    user_.after = [](HWND dialog, const NorvShell::StartUpProgressRecord& r) {
        if (r.final) press_next(dialog);
    };
    ASSERT_TRUE(SUCCEEDED(execute({wide(azov)})));
    EXPECT_EQ(frame_titles(), (std::vector<std::u16string>{u"Азов (ноябрь 2007) - Веллоран"}));
    ASSERT_EQ(user_.dialogs.size(), 1u);
    EXPECT_FALSE(IsWindow(user_.dialogs[0]));  // the splash has gone
    EXPECT_EQ(user_.titles,
              (std::vector<std::u16string>{u"Азов (ноябрь 2007) - Веллоран — справочник города"}));
    EXPECT_FALSE(closed_once(u"Азов"));
    DestroyWindow(NorvApp::Instance().frames()[0]->GetSafeHwnd());
    drain();
    EXPECT_TRUE(NorvApp::Instance().frames().empty());
    EXPECT_TRUE(closed_once(u"Азов"));  // the shut-down splash showed a picture
}

TEST_F(Opening, AnotherCityChosenWhileTheMainWindowIsMade) {
    std::string azov = splash_city("prog/azov.vldat", u"Азов");
    // This path is not passed to `execute`; the city has to be found through the collection and
    // offered in the dialog's box.
    splash_city("prog/bijsk.vldat", u"Бийск");
    // The title check makes the choice happen once. When the start is repeated for Бийск the same
    // sub-step is reported again, but the title no longer begins with Азов.
    user_.before = [&](HWND dialog, const NorvShell::StartUpProgressRecord& r) {
        // Inside the making of the window: its sub-step's report.
        if (r.text == u"Создание главного окна программы: создание окна" &&
            title_of(dialog).rfind(u"Азов", 0) == 0)
            choose(dialog, item_of(dialog, u"Бийск (ноябрь 2007)"));
    };
    user_.after = [&](HWND dialog, const NorvShell::StartUpProgressRecord& r) {
        if (r.final) press_next(dialog);
    };
    ASSERT_TRUE(SUCCEEDED(execute({wide(azov)})));
    // The same splash went on with Бийск; Азов's half-made window went
    // without a shut-down splash.
    EXPECT_EQ(frame_titles(), (std::vector<std::u16string>{u"Бийск (ноябрь 2007) - Веллоран"}));
    EXPECT_EQ(user_.dialogs.size(), 1u);
    // One title, not two: the start of Азов was given up before its final report, so that name was
    // not recorded.
    EXPECT_EQ(user_.titles,
              (std::vector<std::u16string>{u"Бийск (ноябрь 2007) - Веллоран — справочник города"}));
    EXPECT_FALSE(closed_once(u"Азов"));
}

TEST_F(Opening, AnotherCityChosenAfterTheStart) {
    std::string azov = splash_city("prog/azov.vldat", u"Азов");
    splash_city("prog/bijsk.vldat", u"Бийск");
    // Two final reports are expected. At the first the title begins with Азов, so the other city
    // is chosen; at the second it is Бийск, and the button is pressed. Each title is stored before
    // this callback runs, which is why both appear below.
    user_.after = [](HWND dialog, const NorvShell::StartUpProgressRecord& r) {
        if (!r.final) return;
        if (title_of(dialog).rfind(u"Азов", 0) == 0)
            choose(dialog, item_of(dialog, u"Бийск (ноябрь 2007)"));
        else
            press_next(dialog);
    };
    ASSERT_TRUE(SUCCEEDED(execute({wide(azov)})));
    EXPECT_EQ(frame_titles(), (std::vector<std::u16string>{u"Бийск (ноябрь 2007) - Веллоран"}));
    EXPECT_EQ(user_.titles,
              (std::vector<std::u16string>{u"Азов (ноябрь 2007) - Веллоран — справочник города",
                                           u"Бийск (ноябрь 2007) - Веллоран — справочник города"}));
    EXPECT_FALSE(closed_once(u"Азов"));  // ready, but given up: no shut-down splash
}

// The unknown city is added to the box by hand, so the choice passes through the dialog like a
// real one and fails when the collection is asked for it.
TEST_F(Opening, ACityTheCollectionDoesNotKnowEndsTheSplash) {
    std::string azov = splash_city("prog/azov.vldat", u"Азов");
    user_.before = [](HWND dialog, const NorvShell::StartUpProgressRecord& r) {
        if (r.text != u"Проверка файла данных") return;
        HWND box = GetDlgItem(dialog, StartUpDlg::kCityBoxId);
        SendMessageW(box, ui::kListAddString, 0,
                     reinterpret_cast<LPARAM>(u"Нигдеград (январь 2000)"));
        choose(dialog, item_of(dialog, u"Нигдеград (январь 2000)"));
    };
    EXPECT_EQ(execute({wide(azov)}), E_FAIL);
    EXPECT_TRUE(NorvApp::Instance().frames().empty());
    ASSERT_EQ(user_.dialogs.size(), 1u);
    EXPECT_FALSE(IsWindow(user_.dialogs[0]));  // ended (IDCANCEL) and waited for
}

TEST_F(Opening, ACityWithoutItsPicturesCannotBeOpenedAndTheUserIsTold) {
    std::string three = splash_city("prog/three.vldat", u"Тройск", 3);
    EXPECT_EQ(execute({wide(three)}), E_FAIL);
    EXPECT_TRUE(NorvApp::Instance().frames().empty());
    // The opening stops before any splash window is made, so the message box is the one thing the
    // user sees, and it has to name the city.
    EXPECT_TRUE(user_.dialogs.empty());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("Тройск"), std::string::npos);
}

}  // namespace
