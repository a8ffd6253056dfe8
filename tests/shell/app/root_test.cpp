// The root object in this process (a start that keeps its own root): its
// dates, choosing and opening cities, the command line it executes, the
// city views and their windows, the bounded retry of a failing start, and
// calls from other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "platform/com/bstr_t.h"
#include "platform/com/inproc_module.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/threading.h"
#include "platform/win32/window.h"
#include "shell/app/command_line.h"
#include "shell/app/main_thread_calls.h"
#include "shell/app/marker_window.h"
#include "shell/app/norv_app.h"
#include "shell/app/norv_module.h"
#include "shell/app/norv_root.h"
#include "shell/app/tray_window.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/splash/startup_progress.h"
#include "shell/splash/startup_splash.h"
#include "shell/collection/base_collection.h"
#include "shell/collection/known_bases.h"
#include "shell/collection/root_object.h"
#include "shell/options/runtime_options.h"
#include "tests/shell/app/app_fixture.h"
#include "tests/support/xvfb.h"

namespace {

using namespace app_test;
using NorvShell::NorvApp;

// Titles come in the order of the application's list, where the window activated last stands last.
std::vector<std::u16string> frame_titles() {
    std::vector<std::u16string> titles;
    for (NorvShell::NorvBaseViewFrame* f : NorvApp::Instance().frames())
        titles.push_back(title_of(f->GetSafeHwnd()));
    return titles;
}

// A scripted splash: its window answers the progress reports (by default
// "go on"), and every start-up is counted.  The root's tests use it instead
// of the start-up dialog, which waits for its user.
class scripted_splash : public NorvShell::StartupSplash {
public:
    // Counts start-ups, not objects: `SetContext` raises it, both for a new splash and for one
    // that is given another city. It lives through all tests, so a test that compares it sets it
    // to zero first.
    static inline std::atomic<int> starts{0};
    // Called for each progress report, and its result is the splash's reply: nonzero goes on, zero
    // stops the start. It must be set before a start, because calling an empty function throws.
    static inline std::function<LRESULT(const NorvShell::StartUpProgressRecord&)> answer;

    explicit scripted_splash(NorvShell::SplashHost& context) {
        // A window class can be registered once per process under its name, while every start
        // makes a new splash; the static initialiser runs the registration the first time only.
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            // The lambda captures nothing, as a window procedure must, and reaches the test's
            // script through the static `answer`.
            wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                if (m == NorvShell::kStartUpProgressMessage && w)
                    return answer(*reinterpret_cast<NorvShell::StartUpProgressRecord*>(w));
                return DefWindowProcW(h, m, w, l);
            };
            wc.lpszClassName = u"test_splash";
            return RegisterClassExW(&wc) != 0;
        }();
        (void)registered;
        window_ = CreateWindowExW(0, u"test_splash", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
        // Counts the first start and notes its city, the same way as a later change of context
        // does.
        SetContext(context);
    }
    ~scripted_splash() override { DestroyWindow(window_); }
    HWND Window() const override { return window_; }
    std::u16string ChosenCity() const override { return chosen_; }
    // Stays false even when `answer` stops the start, so the root sees a failed start and not a
    // change of city.
    bool ChoseAnotherCity() const override { return false; }
    // Returns at once. The real dialog would keep the opening waiting here for its user.
    void WaitEnd() override {}
    void End(int) override {}
    // Notes the full path of the city being opened, which is then reported as the chosen one, as
    // if the user had left the selection alone.
    void SetContext(NorvShell::SplashHost& context) override {
        ++starts;
        _bstr_t p;
        context.GetBaseReference()->get_FullPath(p.GetAddress());
        chosen_ = std::u16string(p.view());
    }

private:
    HWND window_;
    std::u16string chosen_;
};

// Gives each test a root of its own in this process, with the scripted splash in place of the
// dialog. The order matters: host and root access are set up before the root is asked for, and in
// TearDown the windows go before the root.
class Root : public AppWorld {
protected:
    void SetUp() override {
        AppWorld::SetUp();
        NorvShell::set_city_host(&NorvApp::Instance());
        NorvShell::InstallRootObjectAccess();
        NorvShell::NorvModule::Instance().set_separate(true);
        // Each test reads its own options, as a new process would.
        NorvShell::CommonOptionsHolder::Release();
        // Tests put lambdas here that refer to their own local variables. Setting a fresh one
        // before each test keeps a later start from calling into a test that has ended.
        scripted_splash::answer = [](const NorvShell::StartUpProgressRecord&) -> LRESULT {
            return 1;
        };
        NorvShell::StartupSplash::SetFactory([](NorvShell::SplashHost& c, bool) {
            return std::make_unique<scripted_splash>(c);
        });
        root_ = NorvShell::GetRootObject();
        ASSERT_TRUE(root_);
    }
    void TearDown() override {
        NorvShell::StartupSplash::SetFactory(nullptr);
        // A copy, since each destroyed window removes its frame from the list being walked.
        std::vector<NorvShell::NorvBaseViewFrame*> frames = NorvApp::Instance().frames();
        for (auto* f : frames) DestroyWindow(f->GetSafeHwnd());
        drain();
        root_ = nullptr;
        NorvShell::CommonOptionsHolder::Release();
        // With the windows gone and the last pointer dropped, neither the root nor its collection
        // may be alive. A reference someone forgot to release shows up here, in the test that
        // leaked it.
        EXPECT_FALSE(NorvShell::NorvRoot::alive());
        EXPECT_FALSE(NorvShell::BaseCollection::alive());
        AppWorld::TearDown();
    }

    // Executes the arguments as a start of the program would and drains the queue, so that windows
    // and posted messages have settled. The result value is dropped; tests that need it call the
    // root themselves.
    HRESULT execute(const std::vector<std::u16string>& args) {
        _variant_t result;
        HRESULT hr = root_->ExecuteCommandLine(NorvUtil::CommandLineFromArguments(args), &result);
        drain();
        return hr;
    }
    // Looks a city up by key in the root's collection. The pointer stays null when nothing is
    // found, so callers that need the city have to check it.
    NorvCore::IBaseReferencePtr find(const std::u16string& key) {
        NorvCore::IBaseCollectionPtr c;
        root_->get_BaseCollection(&c);
        NorvCore::IBaseReferencePtr ref;
        _bstr_t k(std::u16string_view{key});
        c->FindBase(k.raw(), &ref);
        return ref;
    }

    NorvCore::INorvPtr root_;
};

TEST_F(Root, DatesProcessAndCollection) {
    DATE d = 0;
    ASSERT_EQ(root_->get_IssueDate(&d), S_OK);
    // A DATE counts days, with the time of day as the fraction, so a whole number is a day's
    // midnight and can be compared exactly.
    EXPECT_EQ(d, 39570.0);
    ASSERT_EQ(root_->get_MinBaseDate(&d), S_OK);
    EXPECT_EQ(d, 38687.0);
    int32_t pid = 0;
    ASSERT_EQ(root_->get_ProcessId(&pid), S_OK);
    EXPECT_EQ(pid, getpid());
    NorvCore::IBaseCollectionPtr a, b;
    ASSERT_EQ(root_->get_BaseCollection(&a), S_OK);
    ASSERT_EQ(root_->get_BaseCollection(&b), S_OK);
    // Both requests give the same object; cities found through one pointer are those of the other.
    EXPECT_EQ(a, b);
    OLE_HANDLE marker = 0;
    ASSERT_EQ(root_->get_MarkerWindow(&marker), S_OK);
    EXPECT_NE(marker, 0u);
    EXPECT_EQ(root_->get_IssueDate(nullptr), E_POINTER);
    EXPECT_EQ(root_->get_BaseCollection(nullptr), E_POINTER);
    // With both arguments null the missing result pointer decides the answer. Only with a place
    // for the result, as below, is the missing command line reported as E_INVALIDARG.
    EXPECT_EQ(root_->ExecuteCommandLine(nullptr, nullptr), E_POINTER);
    VARIANT r;
    EXPECT_EQ(root_->ExecuteCommandLine(nullptr, &r), E_INVALIDARG);
    // The same root for every request while it lives.
    EXPECT_EQ(NorvShell::GetRootObject(), root_);
}

// Follows one city from its opening to the closing of its window: the title and state of the
// window, the view handed to clients, a repeated opening, and what a client's view answers
// afterwards.
TEST_F(Root, OpensACityWindowTitledWithItsName) {
    std::string kazan = city("prog/kazan.vldat", u"Казань");
    // The arguments after the key go to the city's command interpreter,
    // which has nothing to say to "!clear": S_FALSE.
    ASSERT_EQ(execute({wide(kazan), u"!clear"}), S_FALSE);
    ASSERT_EQ(NorvApp::Instance().frames().size(), 1u);
    HWND frame = NorvApp::Instance().frames()[0]->GetSafeHwnd();
    EXPECT_EQ(title_of(frame), u"Казань (ноябрь 2007) - Веллоран");
    EXPECT_TRUE(IsWindowVisible(frame));
    // A city's window comes up maximised.
    EXPECT_TRUE(IsZoomed(frame));
    EXPECT_EQ(NorvApp::Instance().GetMainFrame(), NorvApp::Instance().frames()[0]);
    EXPECT_TRUE(NorvApp::Instance().IsCityOpen(u"Казань (ноябрь 2007)"));
    // An open city is known by its full name with the month; the bare name, though good enough as
    // a key for opening, does not match here.
    EXPECT_FALSE(NorvApp::Instance().IsCityOpen(u"Казань"));
    EXPECT_TRUE(NorvApp::Instance().UserControl());

    // The open city's view, whatever bRun says.
    NorvCore::IBaseReferencePtr ref = find(u"Казань");
    NorvCore::IBaseViewThreadPtr view, again;
    ASSERT_EQ(root_->GetBaseView(ref, VARIANT_FALSE, VARIANT_TRUE, &view), S_OK);
    ASSERT_EQ(root_->GetBaseView(ref, VARIANT_TRUE, VARIANT_TRUE, &again), S_OK);
    // Clients share one view object per open city, so asking again, with or without the wish to
    // run it, gives the same pointer.
    EXPECT_EQ(view, again);
    NorvCore::IBaseReferencePtr from_view;
    ASSERT_EQ(view->get_BaseReference(&from_view), S_OK);
    EXPECT_EQ(from_view, ref);
    // The same city again opens no second window.
    ASSERT_EQ(execute({u"казань"}), S_OK);
    EXPECT_EQ(NorvApp::Instance().frames().size(), 1u);
    // A command line with commands for the city: nothing to run yet.
    VARIANT result;
    EXPECT_EQ(view->ExecuteCommandLine(NorvUtil::CommandLineFromArguments({}), &result), S_FALSE);
    // The caller's VARIANT is not initialised beforehand, so the method has to set it to empty
    // even when it has nothing to return.
    EXPECT_EQ(result.vt, VT_EMPTY);

    // The window closes: the city is recorded as used, the view forgotten,
    // and the view object kept by a client answers E_FAIL.
    DestroyWindow(frame);
    drain();
    EXPECT_TRUE(NorvApp::Instance().frames().empty());
    EXPECT_FALSE(NorvApp::Instance().UserControl());
    // The city used last stands at the end of the list of recent cities.
    EXPECT_EQ(NorvShell::GetRecentBases().names().back(), u"Казань");
    NorvCore::IBaseViewThreadPtr none;
    // With `bRun` false nothing is started: a city that is not open gives S_FALSE and a null view,
    // which a caller must tell from a failure.
    EXPECT_EQ(root_->GetBaseView(ref, VARIANT_FALSE, VARIANT_TRUE, &none), S_FALSE);
    EXPECT_FALSE(none);
    NorvCore::IBaseReferencePtr gone;
    // The client's pointer keeps the view object alive after its window has gone, so each call has
    // to notice this and answer with an error.
    EXPECT_EQ(view->get_BaseReference(&gone), E_FAIL);
    EXPECT_EQ(view->Activate(1), E_FAIL);
}

// Goes through the ways a command line can lack a key. Nothing at all or a lone "!clear" brings
// the current window up; arguments after a missing key, or a key that names no city, fail and open
// nothing.
TEST_F(Root, NoArgumentsBringUpTheCurrentWindow) {
    city("prog/a.vldat", u"Астрахань");
    city("prog/b.vldat", u"Брянск");
    ASSERT_EQ(execute({u"Брянск"}), S_OK);
    HWND frame = NorvApp::Instance().frames()[0]->GetSafeHwnd();
    ShowWindow(frame, SW_MINIMIZE);
    ASSERT_EQ(execute({}), S_OK);  // activates, opens nothing
    EXPECT_EQ(NorvApp::Instance().frames().size(), 1u);
    // Bringing the window up includes restoring it from its minimised state, not just making it
    // active.
    EXPECT_FALSE(IsIconic(frame));
    EXPECT_EQ(GetActiveWindow(), frame);
    ASSERT_EQ(execute({u"!clear"}), S_OK);  // "!clear" first: no key
    EXPECT_EQ(NorvApp::Instance().frames().size(), 1u);
    EXPECT_EQ(execute({u"!clear", u"Астрахань"}), E_FAIL);  // arguments without a key
    EXPECT_EQ(execute({u"Самара"}), E_FAIL);                // no such city
    EXPECT_EQ(execute({u"/NoSkin", u"Самара"}), E_FAIL);
    // An option such as /NoSkin is not taken for the key: the first argument after it is. The
    // S_FALSE comes from "!clear", which again reaches the city's interpreter.
    ASSERT_EQ(execute({u"/NoSkin", u"Астрахань", u"!clear"}), S_FALSE);
    EXPECT_EQ(frame_titles(), (std::vector<std::u16string>{u"Брянск (ноябрь 2007) - Веллоран",
                                                           u"Астрахань (ноябрь 2007) - Веллоран"}));
    // Removing a frame that is not the last changes nothing else.
    NorvShell::NorvBaseViewFrame* last = NorvApp::Instance().frames()[1];
    DestroyWindow(frame);
    drain();
    EXPECT_EQ(NorvApp::Instance().GetMainFrame(), last);
}

// Without a key the most recently used city that can be opened is chosen, and when there is none,
// the first one in the collection that can.
TEST_F(Root, WithoutAKeyTheRecentCompatibleCityThenTheFirst) {
    city("prog/a.vldat", u"Астрахань");
    city("prog/b.vldat", u"Брянск");
    // The date 38000 lies below 38687, the value `get_MinBaseDate` answers, so this city is listed
    // but not compatible.
    city("prog/old.vldat", u"Архангельск", 38000);  // too old to open
    const std::u16string& recent = NorvShell::recently_used_key();
    // The larger number is the more recent use. Архангельск with 300 comes first but cannot be
    // opened, so Брянск with 200 wins over Астрахань with 100. "soon" is not a number and must not
    // disturb the order.
    write_user_string(recent, u"Архангельск", u"300");  // newest, but not compatible
    write_user_string(recent, u"Брянск", u"200");
    write_user_string(recent, u"Астрахань", u"100");
    write_user_string(recent, u"Garbage", u"soon");
    // The list of recent cities is read once per process: read it afresh.
    NorvShell::GetRecentBases().Reload();
    ASSERT_EQ(execute({}), S_OK);
    EXPECT_EQ(frame_titles(), (std::vector<std::u16string>{u"Брянск (ноябрь 2007) - Веллоран"}));
    // Closing the window records Брянск as used again, so its value has to be deleted along with
    // the others below.
    DestroyWindow(NorvApp::Instance().frames()[0]->GetSafeHwnd());
    drain();
    // No recent city: the first compatible one of the collection.
    for (const char16_t* n : {u"Архангельск", u"Брянск", u"Астрахань", u"Garbage"})
        delete_user_value(recent, n);
    NorvShell::GetRecentBases().Reload();
    ASSERT_EQ(execute({}), S_OK);
    // The incompatible Архангельск is passed over here as well, not just in the list of recent
    // cities.
    EXPECT_EQ(frame_titles(), (std::vector<std::u16string>{u"Астрахань (ноябрь 2007) - Веллоран"}));
}

TEST_F(Root, RelativeFileNamesAreCompletedHere) {
    city("elsewhere/omsk.vldat", u"Омск");
    // The working folder belongs to the whole process, and the relative name is completed against
    // it before the root looks for the city.
    ASSERT_EQ(chdir((dir_ / "elsewhere").c_str()), 0);
    ASSERT_EQ(execute({u"omsk.vldat"}), S_OK);
    EXPECT_EQ(frame_titles(), (std::vector<std::u16string>{u"Омск (ноябрь 2007) - Веллоран"}));
    // A relative name that is no file is used as it is: it may name a city.
    EXPECT_EQ(NorvShell::complete_existing_file(u"Омск"), u"Омск");
    EXPECT_EQ(NorvShell::complete_existing_file(u"omsk.vldat"),
              wide(dir_ / "elsewhere/omsk.vldat"));
    // The dot exists but is a folder, not a file, so it comes back unchanged.
    EXPECT_EQ(NorvShell::complete_existing_file(u"."), u".");
}

// Bad arguments have answers of their own, while a file that has gone bad is E_FAIL and leaves
// neither a view nor a window behind.
TEST_F(Root, BadReferencesAndFilesThatDoNotOpen) {
    NorvCore::IBaseViewThreadPtr view;
    EXPECT_EQ(root_->GetBaseView(nullptr, VARIANT_TRUE, VARIANT_TRUE, &view), E_INVALIDARG);
    // Here both the reference and the place for the view are null, and the missing place is
    // reported first.
    EXPECT_EQ(root_->GetBaseView(nullptr, VARIANT_TRUE, VARIANT_TRUE, nullptr), E_POINTER);
    std::string path = city("prog/tver.vldat", u"Тверь");
    NorvCore::IBaseReferencePtr ref = find(u"Тверь");
    // Checked at once: a null reference would make the call below fail with E_INVALIDARG and hide
    // what is being tested.
    ASSERT_TRUE(ref);
    // The file goes bad after it was listed: the start fails, once.
    std::ofstream(path) << "damaged";
    EXPECT_EQ(root_->GetBaseView(ref, VARIANT_TRUE, VARIANT_TRUE, &view), E_FAIL);
    EXPECT_FALSE(view);
    EXPECT_TRUE(NorvApp::Instance().frames().empty());
    // The same city through the command line fails too, so the damage is met on both ways of
    // opening.
    EXPECT_EQ(execute({u"Тверь"}), E_FAIL);
}

TEST_F(Root, AStartThatKeepsFailingIsTriedOnceMoreThenGivenUp) {
    city("prog/perm.vldat", u"Пермь");
    // The counter is shared by all tests and still holds the starts of earlier ones.
    scripted_splash::starts = 0;
    std::vector<int> percents;
    scripted_splash::answer = [&](const NorvShell::StartUpProgressRecord& r) -> LRESULT {
        percents.push_back(r.percent);
        return 0;  // stop: as when the user picks another city
    };
    NorvShell::StartupSplash::SetFactory([](NorvShell::SplashHost& c, bool) {
        return std::make_unique<scripted_splash>(c);
    });
    EXPECT_EQ(execute({u"Пермь"}), E_FAIL);
    // Each attempt makes a splash or gives it a new context, and either raises the counter, so the
    // count equals the number of attempts.
    EXPECT_EQ(scripted_splash::starts.load(), NorvShell::NorvRoot::kStartAttempts);
    // Two entries, one for each attempt, both at 0 percent: no later step ran after the refusal.
    EXPECT_EQ(percents, (std::vector<int>{0, 0}));  // each start stopped at its first report
    EXPECT_TRUE(NorvApp::Instance().frames().empty());
}

// The second start is made from inside the first one's progress report, the moment when a client's
// call could come in. It has to be refused, and the first must finish as if nothing had happened.
TEST_F(Root, ASecondStartDuringAStartFails) {
    city("prog/perm.vldat", u"Пермь");
    city("prog/tula.vldat", u"Тула");
    NorvCore::IBaseReferencePtr tula = find(u"Тула");
    HRESULT nested = S_OK;
    std::vector<std::u16string> texts;
    scripted_splash::answer = [&](const NorvShell::StartUpProgressRecord& r) -> LRESULT {
        texts.push_back(r.text);
        // The text is added before this test, so the size is 1 during the first report alone, and
        // the nested start is tried once.
        if (texts.size() == 1) {
            NorvCore::IBaseViewThreadPtr v;
            nested = root_->GetBaseView(tula, VARIANT_TRUE, VARIANT_TRUE, &v);
        }
        return 1;
    };
    NorvShell::StartupSplash::SetFactory([](NorvShell::SplashHost& c, bool) {
        return std::make_unique<scripted_splash>(c);
    });
    ASSERT_EQ(execute({u"Пермь"}), S_OK);
    EXPECT_EQ(nested, E_FAIL);
    EXPECT_EQ(frame_titles(), (std::vector<std::u16string>{u"Пермь (ноябрь 2007) - Веллоран"}));
    // Guards the indexing below: a start that broke off early fails here instead of reading past
    // the end.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], u"Проверка заголовка файла данных");
    EXPECT_EQ(texts[1], u"Проверка файла данных");
    // The last report comes after the refused start, which shows that the outer one ran through
    // all its steps.
    EXPECT_EQ(texts.back(), u"Загрузка завершена");
}

// A worker opens a city through the root while the main thread pumps messages. The window must
// belong to the main thread although the request came from the worker.
TEST_F(Root, OtherThreadsReachTheRootOnTheMainThread) {
    city("prog/perm.vldat", u"Пермь");
    NorvShell::main_thread_calls::start();
    std::atomic<bool> done{false};
    // Starts as an error, so a worker that gets no root leaves a value that fails the comparison
    // below.
    HRESULT opened = E_UNEXPECTED;
    DWORD ran_on = 0;
    std::thread worker([&] {
        // The way of another thread: the marker window and the table of
        // interfaces.
        NorvCore::INorvPtr root = NorvShell::GetRootObject();
        if (root) {
            _variant_t result;
            opened =
                root->ExecuteCommandLine(NorvUtil::CommandLineFromArguments({u"Пермь"}), &result);
        }
        if (!NorvApp::Instance().frames().empty())
            ran_on =
                GetWindowThreadProcessId(NorvApp::Instance().frames()[0]->GetSafeHwnd(), nullptr);
        // Set last, after the other results are written. The main thread reads those after `join`,
        // so they need no atomics of their own.
        done = true;
    });
    // The worker's calls are carried out by this thread, so it has to keep draining its queue.
    // Joining straight away would leave both threads waiting for each other.
    EXPECT_TRUE(norv_test::pump_until(drain, [&] { return done.load(); }));
    worker.join();
    // Stopped after the join, when no call can still be on its way from the worker.
    NorvShell::main_thread_calls::stop();
    EXPECT_EQ(opened, S_OK);
    EXPECT_EQ(ran_on, GetCurrentThreadId());  // the window is the main thread's
}

}  // namespace

namespace {

using namespace app_test;
using NorvShell::NorvApp;

// Adds opening several cities at once to the root's fixture, for tests about the list of windows
// and the tray.
class Frames : public Root {
protected:
    void open(std::initializer_list<const char16_t*> names) {
        int i = 0;
        // All files are written before the first city is opened, so that every name is there when
        // the first command looks for its city.
        for (const char16_t* n : names) {
            city("prog/c" + std::to_string(i++) + ".vldat", n);
        }
        // S_FALSE would pass as well. A failure ends this helper, not the calling test, so tests
        // check the number of windows or meet the lack of one themselves.
        for (const char16_t* n : names) ASSERT_TRUE(SUCCEEDED(execute({n})));
    }
    // Indexes follow the current order, which changes with every activation. Keep the pointer or
    // the window's handle when it is needed after such a change.
    NorvShell::NorvBaseViewFrame* frame(int i) { return NorvApp::Instance().frames()[i]; }
};

// The list is at once the set of open windows and their order of activation, with the main frame
// at its end. The test moves, adds and removes frames and follows that end.
TEST_F(Frames, ListInTheOrderOfActivation) {
    open({u"Азов", u"Бийск", u"Чита"});
    NorvApp& app = NorvApp::Instance();
    auto* a = frame(0);
    auto* b = frame(1);
    auto* c = frame(2);
    EXPECT_EQ(app.GetMainFrame(), c);
    app.SetActiveFrame(a);
    // From {a, b, c} the activated frame moves to the end and the others keep their order.
    EXPECT_EQ(app.frames(), (std::vector<NorvShell::NorvBaseViewFrame*>{b, c, a}));
    EXPECT_EQ(app.GetMainFrame(), a);
    // A frame may stand in the list once; adding it again throws and does not move it.
    EXPECT_THROW(app.AddFrame(a), std::runtime_error);
    // An address that is not in the list has to be refused by comparison alone, since there is no
    // frame behind it.
    EXPECT_THROW(app.SetActiveFrame(reinterpret_cast<NorvShell::NorvBaseViewFrame*>(&app)),
                 std::runtime_error);
    // Not the last one: the current frame stays.
    DestroyWindow(b->GetSafeHwnd());
    drain();
    // The list went from {b, c, a} to {c, a}, so its end did not change.
    EXPECT_EQ(app.GetMainFrame(), a);
    // The last one: the new last one comes up.
    DestroyWindow(a->GetSafeHwnd());
    drain();
    // Only c is left; it becomes the main frame and its window is also made active, as the next
    // line checks.
    EXPECT_EQ(app.GetMainFrame(), c);
    EXPECT_EQ(GetActiveWindow(), c->GetSafeHwnd());
    EXPECT_TRUE(app.UserControl());
}

// The tray of a display, counting what reaches it.
class counting_tray : public NorvShell::tray_area {
public:
    int added = 0, removed = 0, modified = 0;
    // Each method counts the call and reports success, so the counts show which requests got as
    // far as the display.
    bool add(const NorvShell::notify_icon_record&) override { return ++added, true; }
    bool modify(const NorvShell::notify_icon_record&) override { return ++modified, true; }
    bool remove(const NorvShell::notify_icon_record&) override { return ++removed, true; }
};

// Puts a counting tray in place of the display's. The fixture and the program share it, so the
// counts can be read while windows come and go.
class Tray : public Frames {
protected:
    void SetUp() override {
        Frames::SetUp();
        area_ = std::make_shared<counting_tray>();
        NorvShell::set_tray_area(area_);
    }
    void TearDown() override {
        // The chooser refers to local variables of the test that set it, so it is taken away
        // before anything else is torn down.
        NorvShell::TrayWindow::set_menu_chooser(nullptr);
        Frames::TearDown();
        // The application object outlives the test, and the setting would otherwise make a tray
        // icon for the next test's windows.
        NorvApp::Instance().SetMinimizeToTray(false);
        NorvShell::set_tray_area(nullptr);
    }
    std::shared_ptr<counting_tray> area_;
};

// Two things live on their own terms: the tray object stays once made, while its window and icon
// come with the first city window and go with the last.
TEST_F(Tray, NoFramesNoTrayThenTheIconComesWithTheNextFrame) {
    NorvApp& app = NorvApp::Instance();
    // May be null or an object left by an earlier test, so the check below compares with it
    // instead of expecting null.
    NorvShell::TrayWindow* before = app.GetTrayWindow();
    // The user's option, which the next city window applies.
    write_user_dword(u"Software\\Velloran\\Norv\\Common", u"MinimizeToTray", 1);
    app.SetMinimizeToTray(true);
    EXPECT_EQ(app.GetTrayWindow(), before);  // nothing made without a frame
    open({u"Азов"});
    ASSERT_TRUE(app.GetTrayWindow());
    NorvShell::TrayWindow* tray = app.GetTrayWindow();
    EXPECT_TRUE(tray->IconAdded());
    const NorvShell::notify_icon_record& r = tray->Record();
    EXPECT_EQ(r.size, 936u);
    EXPECT_EQ(r.owner, tray->Window());
    // One above WM_APP (0x8000), in the range Windows leaves to applications' private messages.
    EXPECT_EQ(r.callback_message, 0x8001u);
    EXPECT_EQ(r.flags, NorvShell::NIF_MESSAGE | NorvShell::NIF_ICON | NorvShell::NIF_TIP);
    EXPECT_EQ(r.tip, u"Веллоран");
    // Adding, removing and modifying keep their rules.
    EXPECT_FALSE(tray->AddIcon());
    // Modifying and removing need an icon that is there, and adding needs one that is not;
    // otherwise the call answers false.
    EXPECT_TRUE(tray->ModifyIcon());
    EXPECT_TRUE(tray->RemoveIcon());
    EXPECT_FALSE(tray->RemoveIcon());
    EXPECT_FALSE(tray->ModifyIcon());
    EXPECT_TRUE(tray->AddIcon());
    // The first came with the city's window, the second from the last `AddIcon`. The refused one
    // in between did not reach the display's tray.
    EXPECT_EQ(area_->added, 2);
    EXPECT_EQ(area_->removed, 1);
    // The last window goes: so does the tray's window, and its icon.
    DestroyWindow(frame(0)->GetSafeHwnd());
    drain();
    // The tray object is still valid after its window has gone, so the pointer taken earlier may
    // be used here.
    EXPECT_EQ(tray->Window(), nullptr);
    EXPECT_FALSE(tray->IconAdded());
    // One removal was asked for above, and the second came with the closing of the last window.
    EXPECT_EQ(area_->removed, 2);
    // The next window brings the tray's window and its icon back.
    ASSERT_EQ(execute({wide(city("other/b.vldat", u"Бийск"))}), S_OK);
    ASSERT_EQ(app.GetTrayWindow(), tray);
    EXPECT_TRUE(tray->Window());
    EXPECT_TRUE(tray->IconAdded());
}

// Drives the tray by its callback message, as the display would, with a scripted chooser in place
// of the popup menu.
TEST_F(Tray, TheMenuAndItsCommands) {
    NorvApp& app = NorvApp::Instance();
    open({u"Азов", u"Бийск", u"Чита"});
    // With windows already open, switching the option on makes the tray window at once, without
    // waiting for the next city.
    app.SetMinimizeToTray(true);
    NorvShell::TrayWindow* tray = app.GetTrayWindow();
    ASSERT_TRUE(tray && tray->Window());
    // Hides every window, so that "Свернуть все" has nothing to act on and must be grayed.
    for (int i = 0; i < 3; ++i) ShowWindow(frame(i)->GetSafeHwnd(), SW_HIDE);
    std::vector<NorvShell::tray_menu_item> menu = tray->BuildMenu();
    // Three cities at 0 to 2, a separator at 3, and the common commands after it.
    ASSERT_EQ(menu.size(), 7u);
    EXPECT_EQ(menu[0].text, u"Азов (ноябрь 2007)");
    // A city's command is 100 plus its place in the menu, so the third one is 102.
    EXPECT_EQ(menu[0].command, 100u);
    EXPECT_EQ(menu[2].command, 102u);
    EXPECT_EQ(menu[3].command, 0u);  // a separator
    EXPECT_EQ(menu[4].text, u"Свернуть все");
    EXPECT_TRUE(menu[4].grayed);  // no window is visible
    EXPECT_EQ(menu[6].text, u"Закрыть Веллоран");
    EXPECT_EQ(menu[6].command, 98u);

    // The answers still to be given, one for each menu shown. A menu shown with this list empty
    // would have no front to take, so every expected one needs its entry.
    std::vector<UINT> scripted;
    int shown = 0;
    NorvShell::TrayWindow::set_menu_chooser(
        [&](const std::vector<NorvShell::tray_menu_item>&, POINT) -> UINT {
            ++shown;
            UINT c = scripted.front();
            scripted.erase(scripted.begin());
            return c;
        });
    // The callback carries the icon's id in `wparam` and the mouse message in `lparam`.
    const UINT id = tray->Record().id;
    // Another icon's notification, and a double click: no menu.
    SendMessageW(tray->Window(), NorvShell::kTrayCallbackMessage, id + 1, WM_LBUTTONDOWN);
    SendMessageW(tray->Window(), NorvShell::kTrayCallbackMessage, id, WM_LBUTTONDBLCLK);
    EXPECT_EQ(shown, 0);
    // Grayed "Свернуть все" cannot be chosen.
    scripted = {NorvShell::kTrayMinimizeAll};
    SendMessageW(tray->Window(), NorvShell::kTrayCallbackMessage, id, WM_RBUTTONDOWN);
    // The chooser returned the command all the same, so it is the tray that has to ignore a grayed
    // item.
    EXPECT_FALSE(IsIconic(frame(0)->GetSafeHwnd()));
    // A city: its window comes up maximised.
    scripted = {101};
    // The handle is taken before the choice, because activating the window moves its frame to the
    // end of the list. Command 101 is the second city, Бийск.
    HWND bijsk = frame(1)->GetSafeHwnd();
    SendMessageW(tray->Window(), NorvShell::kTrayCallbackMessage, id, WM_LBUTTONDOWN);
    EXPECT_EQ(NorvApp::Instance().GetMainFrame()->GetSafeHwnd(), bijsk);  // activated: the last
    EXPECT_TRUE(IsWindowVisible(bijsk));
    EXPECT_TRUE(IsZoomed(bijsk));
    // One window is visible again, which is enough to make "Свернуть все" available.
    EXPECT_FALSE(tray->BuildMenu()[4].grayed);
    // Every window minimised and hidden.
    scripted = {NorvShell::kTrayMinimizeAll};
    // WM_CONTEXTMENU opens the menu just as a press of the left or right button does.
    SendMessageW(tray->Window(), NorvShell::kTrayCallbackMessage, id, WM_CONTEXTMENU);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(IsIconic(frame(i)->GetSafeHwnd()));
        EXPECT_FALSE(IsWindowVisible(frame(i)->GetSafeHwnd()));
    }
    // Nothing chosen, then "Закрыть Веллоран": every window goes.
    scripted = {0, NorvShell::kTrayCloseAll};
    SendMessageW(tray->Window(), NorvShell::kTrayCallbackMessage, id, WM_LBUTTONDOWN);
    // The chooser's first answer was 0, a menu dismissed without a choice, and it must change
    // nothing.
    EXPECT_EQ(app.frames().size(), 3u);
    SendMessageW(tray->Window(), NorvShell::kTrayCallbackMessage, id, WM_LBUTTONDOWN);
    drain();
    EXPECT_TRUE(app.frames().empty());
    // One for the grayed item, one for the city, one for minimising and two for the last pair. The
    // foreign icon and the double click added none.
    EXPECT_EQ(shown, 5);
}

TEST(MarkerWindow, ClosedOnlyByItsOwnMessage) {
    HWND marker = NorvShell::GetMarkerWindow();
    ASSERT_TRUE(marker);
    EXPECT_EQ(NorvShell::GetMarkerWindow(), marker);  // one per process
    // By default WM_CLOSE destroys a window, so the marker has to refuse it; other programs may
    // send it to every top-level window they find.
    SendMessageW(marker, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(marker));
    EXPECT_FALSE(IsWindowVisible(marker));
    SendMessageW(marker, NorvShell::kMarkerDestroyMessage, 0, 0);
    EXPECT_FALSE(IsWindow(marker));
    // Asks for the marker without making a new one, unlike `GetMarkerWindow`, so null here means
    // it has really gone.
    EXPECT_EQ(NorvShell::ExistingMarkerWindow(), nullptr);
}

TEST(DllsManager, EachModuleOnce) {
    NorvShell::NorvDllsManager dlls;
    EXPECT_EQ(dlls.Load(u"/nowhere/plugin.so"), nullptr);
    // A library that cannot be loaded leaves no entry behind.
    EXPECT_EQ(dlls.size(), 0u);
    inproc_module* m = dlls.Load(unicore::from_utf8(NORV_TEST_GREETER));
    ASSERT_NE(m, nullptr);
    // The second request for the same path gives the same module and does not add to the count.
    EXPECT_EQ(dlls.Load(unicore::from_utf8(NORV_TEST_GREETER)), m);
    EXPECT_EQ(dlls.size(), 1u);
    dlls.FreeAll();
    EXPECT_EQ(dlls.size(), 0u);
}

}  // namespace

namespace {

// Six threads make and release the root 300 times each, so the last release on one thread keeps
// meeting a creation on another. Every creation must give a working root, and none may be left at
// the end.
TEST(RootObject, MadeAndReleasedByManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                NorvCore::INorv* root = nullptr;
                if (NorvShell::NorvRoot::create_instance(nullptr, NorvCore::INorv::iid,
                                                         reinterpret_cast<void**>(&root)) != S_OK) {
                    ++failures;
                    // No root was handed out, so there is nothing to ask or release.
                    continue;
                }
                DATE d = 0;
                // The date serves as a sign of life: a root already being torn down could not be
                // relied on to answer it.
                if (root->get_IssueDate(&d) != S_OK || d != 39570.0) ++failures;
                root->Release();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_FALSE(NorvShell::NorvRoot::alive());
    // Aggregation is refused; an interface it has not takes nothing along.
    void* p = nullptr;
    // Just an address that is not null. The refusal has to come before anything is called on it,
    // as there is no object there.
    IUnknown* outer = reinterpret_cast<IUnknown*>(&p);
    EXPECT_EQ(NorvShell::NorvRoot::create_instance(outer, NorvCore::INorv::iid, &p),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(NorvShell::NorvRoot::create_instance(nullptr, NorvCore::IBaseCollection::iid, &p),
              E_NOINTERFACE);
    // The refused requests above must not leave a root behind, including one made only to be asked
    // for the interface it does not have.
    EXPECT_FALSE(NorvShell::NorvRoot::alive());
}

}  // namespace
