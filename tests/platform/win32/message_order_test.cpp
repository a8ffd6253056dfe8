// The order in which a queue hands out messages, sends across threads,
// timers on the virtual clock and nested loops.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/win32/clock.h"
#include "platform/win32/message_pump.h"
#include "tests/platform/win32/test_window.h"

using namespace win32_test;
using V = std::vector<std::string>;

namespace {

// The five sources are readied in the reverse of the expected order (timer, paint, key, posted,
// sent), so order of arrival cannot explain the result.
TEST(MessageOrder, SentBeforePostedBeforeInputBeforePaintBeforeTimer) {
    HWND w = make("w", WS_VISIBLE);
    drain();
    the_log().take();
    // Due at 10 ms with the clock moved on by 20, the timer is already waiting before anything
    // else is queued.
    SetTimer(w, 1, 10, nullptr);
    win32_clock::advance(20);
    InvalidateRect(w, nullptr, FALSE);
    SetFocus(w);
    the_log().take();
    win32_input::key('A', true, u"a");
    PostMessageW(w, WM_USER + 1, 0, 0);
    // The send blocks until this thread handles it, so joining here would hang. The thread is
    // detached, and the queue status tells when its message has arrived.
    std::thread([&] { SendMessageW(w, WM_USER + 2, 0, 0); }).detach();
    // Wait until the other thread's send is queued.
    while (!(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) &&
           !(LOWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE))
        std::this_thread::yield();
    MSG m;
    V got;
    // Five messages are expected. The sixth pass finds the queue empty or brings a surplus message
    // into `got`, and the bound also stops a paint that keeps coming back.
    for (int i = 0; i < 6 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
        got.push_back(name_of(m.message));
        // Removing WM_PAINT does not clear the update region. Without this the paint would be
        // handed out again and the timer, which ranks below it, would not get its turn.
        if (m.message == WM_PAINT) ValidateRect(w, nullptr);
        if (m.message == WM_KEYDOWN) TranslateMessage(&m);
    }
    // The sent message ran inside the first PeekMessage; the typed character
    // comes right after its key.
    EXPECT_EQ(the_log().take(), V{"user2:w"});
    // user2 is missing here because a sent message goes straight to the window procedure and is
    // not returned by PeekMessage.
    EXPECT_EQ(got, (V{"user1", "keydown", "char", "paint", "timer"}));
    DestroyWindow(w);
}

TEST(MessageOrder, PostedInOrderAndFilteredByWindowAndRange) {
    HWND a = make("a"), b = make("b");
    // The queue now holds user1 for a, user2 for b and user3 for a; the thread message user9
    // follows, with no window.
    for (UINT i = 1; i <= 3; ++i) PostMessageW(i == 2 ? b : a, WM_USER + i, i, 0);
    PostMessageW(nullptr, WM_USER + 9, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 2u);
    // PM_NOREMOVE leaves user3 in place, which is why it turns up once more as the last message
    // below.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER + 3, WM_USER + 3, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 3u);
    ASSERT_TRUE(PeekMessageW(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 9u);  // the thread message alone
    EXPECT_EQ(m.hwnd, nullptr);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 1u);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 3u);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    // A handle that names no window gives -1, not 0. That is why the loops here test for > 0: a
    // plain truth test would go round forever on the error.
    EXPECT_EQ(GetMessageW(&m, reinterpret_cast<HWND>(0x7777), 0, 0), -1);
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST(MessageOrder, QuitComesAfterPostedMessages) {
    // The quit is requested first and yet comes second: it is held back until no posted message is
    // left.
    PostQuitMessage(7);
    PostMessageW(nullptr, WM_USER + 1, 0, 0);
    MSG m;
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_USER + 1u);
    EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 7u);
}

// A window on a thread of its own that runs a message loop until WM_QUIT.
struct window_thread {
    // Set last, after the setup and the id. The constructor spins until it is non-null, so whoever
    // holds a finished object can rely on the id and the handlers being in place.
    std::atomic<HWND> hwnd{nullptr};
    std::atomic<DWORD> id{0};
    std::thread t;
    // `setup` runs on the new thread before its loop starts, so handlers installed there are ready
    // for the first message.
    explicit window_thread(const std::string& name, std::function<void(HWND)> setup = {}) {
        t = std::thread([this, name, setup] {
            HWND h = make(name);
            if (setup) setup(h);
            id = GetCurrentThreadId();
            hwnd = h;
            MSG m;
            while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
            // A window can be destroyed only by the thread that created it, so this belongs here
            // and not in stop().
            DestroyWindow(h);
        });
        while (!hwnd) std::this_thread::yield();
    }
    // Has to be called once before the object goes out of scope, since destroying a std::thread
    // that is still joinable terminates the program.
    void stop() {
        PostThreadMessageW(id, WM_QUIT, 0, 0);
        PostMessageW(hwnd, WM_NULL, 0, 0);
        // WM_QUIT posted as a message ends GetMessage as well.
        t.join();
    }
};

TEST(MessageOrder, NestedSendsAcrossThreadsDoNotDeadlock) {
    HWND mine = make("mine");
    on(mine, WM_USER + 5,
       [](HWND, WPARAM w, LPARAM) -> LRESULT { return static_cast<LRESULT>(w) * 10; });
    // Read by the handler on the other thread, hence atomic.
    std::atomic<HWND> target{mine};
    window_thread other("other", [&](HWND h) {
        // The other thread's handler sends back to us while we wait for it.
        on(h, WM_USER + 4, [&](HWND, WPARAM w, LPARAM) -> LRESULT {
            return SendMessageW(target, WM_USER + 5, w + 1, 0) + 1;
        });
    });
    the_log().take();
    // While blocked here, this thread must still run user5 for the other one. The 4 goes out,
    // comes back as 5, gives 5 * 10 = 50, and the other handler adds 1: 51.
    EXPECT_EQ(SendMessageW(other.hwnd, WM_USER + 4, 4, 0), 51);
    EXPECT_EQ(the_log().take(), (V{"user4:other", "user5:mine"}));
    other.stop();
    DestroyWindow(mine);
}

TEST(MessageOrder, SendToAThreadThatEndsReturnsZero) {
    std::atomic<HWND> h{nullptr};
    std::atomic<bool> go{false};
    std::thread t([&] {
        h = make("short");
        while (!go) std::this_thread::yield();
        // Ends without reading its queue: the waiting sender is released.
    });
    while (!h) std::this_thread::yield();
    // The send needs a thread of its own, as it does not return until the window's thread has
    // ended.
    std::thread sender([&] { EXPECT_EQ(SendMessageW(h, WM_USER + 1, 0, 0), 0); });
    // Gives the send time to be queued while the window still exists. Should it come later, the
    // result is 0 all the same, as the last send shows.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    go = true;
    t.join();
    sender.join();
    // Nobody called DestroyWindow: the window went with its thread.
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(SendMessageW(h, WM_USER + 1, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(MessageOrder, SendNotifyAndTimeout) {
    window_thread other("other");
    the_log().take();
    DWORD_PTR r = 1;
    EXPECT_TRUE(SendNotifyMessageW(other.hwnd, WM_USER + 1, 0, 0));
    // SendNotifyMessage does not wait for its message to be handled. This send does, and it is
    // queued behind user1, so both are in the log when it returns.
    EXPECT_EQ(SendMessageTimeoutW(other.hwnd, WM_USER + 2, 0, 0, SMTO_NORMAL, 1000, &r), 1);
    EXPECT_EQ(the_log().take(), (V{"user1:other", "user2:other"}));
    on(other.hwnd, WM_USER + 3, [](HWND, WPARAM, LPARAM) -> LRESULT {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return 5;
    });
    // The handler sleeps for 200 ms against a limit of 20, so the sender gives up with 0 and never
    // sees the 5.
    EXPECT_EQ(SendMessageTimeoutW(other.hwnd, WM_USER + 3, 0, 0, SMTO_NORMAL, 20, &r), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    other.stop();
}

TEST(Timers, FireOnTheVirtualClockWithoutPilingUp) {
    // With auto-advance off, time passes only through advance(), which makes the empty log at 50
    // ms a certain result.
    win32_clock::set_auto_advance(false);
    HWND w = make("w");
    the_log().take();
    EXPECT_EQ(SetTimer(w, 3, 100, nullptr), 3u);
    drain();
    win32_clock::advance(50);
    drain();
    EXPECT_TRUE(the_log().take().empty());
    // 50 + 60 = 110 ms, just past the period of 100.
    win32_clock::advance(60);
    drain();
    EXPECT_EQ(the_log().take(), V{"timer:w"});
    win32_clock::advance(1000);  // ten periods pass: one WM_TIMER, as on Windows
    drain();
    EXPECT_EQ(the_log().take(), V{"timer:w"});
    EXPECT_TRUE(KillTimer(w, 3));
    EXPECT_FALSE(KillTimer(w, 3));
    win32_clock::advance(1000);
    drain();
    EXPECT_TRUE(the_log().take().empty());
    // Thread timers get ids of their own and call their procedure.
    static int calls = 0;
    // A TIMERPROC is a plain function pointer, so the lambda may capture nothing and the counter
    // has to be static.
    UINT_PTR id = SetTimer(nullptr, 0, 5, [](HWND, UINT, UINT_PTR, DWORD) { ++calls; });
    EXPECT_NE(id, 0u);
    win32_clock::advance(10);  // 5 ms is raised to the 10 ms minimum
    drain();
    EXPECT_EQ(calls, 1);
    KillTimer(nullptr, id);
    DestroyWindow(w);
    // The setting is shared by the whole process; the next test counts on auto-advance being on.
    win32_clock::set_auto_advance(true);
}

TEST(Timers, AutoAdvanceRunsALoopOnVirtualTime) {
    HWND w = make("w");
    int ticks = 0;
    on(w, WM_TIMER, [&](HWND h, WPARAM, LPARAM) -> LRESULT {
        if (++ticks == 3) PostQuitMessage(0);
        return 0;
    });
    DWORD start = GetTickCount();
    SetTimer(w, 1, 250, nullptr);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    EXPECT_EQ(ticks, 3);
    // Exactly 3 * 250: with all queues idle the clock jumps to the next due time, so no real
    // waiting enters the figure.
    EXPECT_EQ(GetTickCount() - start, 750u);
    DestroyWindow(w);
}

// A virtual clock that follows the real one moves by itself: a waiting
// thread wakes for its timer in real time, with auto-advance off and nobody
// moving the clock.  Stopped, the clock stands at the reading it reached;
// advance and set move it on while it follows, too.
TEST(Timers, AVirtualClockFollowingTheRealOneFiresTimersInRealTime) {
    win32_clock::set_auto_advance(false);
    HWND w = make("w");
    drain();
    const uint64_t start = win32_clock::now();
    win32_clock::follow_real_time(true);
    EXPECT_TRUE(win32_clock::follows_real_time());
    SetTimer(w, 7, 30, nullptr);
    // Should the clock stand, a message from another thread after 20 s
    // ends the wait (and the test fails) instead of a hang.
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // wait_for returns false only if the 20 s ran out with `done` still false. The predicate
        // also covers a notify that came before the wait began.
        if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; }))
            PostMessageW(w, WM_USER + 9, 0, 0);
    });
    MSG m{};
    // The message that ends the loop is not dispatched and stays in `m`, where the checks below
    // tell the timer from the watchdog.
    while (GetMessageW(&m, nullptr, 0, 0) > 0 && m.message != WM_TIMER && m.message != WM_USER + 9)
        DispatchMessageW(&m);
    {
        // Setting the flag under the lock keeps the watchdog from missing the notify between its
        // check and its wait.
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    cv.notify_all();
    watchdog.join();
    EXPECT_EQ(m.message, UINT(WM_TIMER));
    EXPECT_EQ(m.wParam, 7u);
    KillTimer(w, 7);
    EXPECT_GE(win32_clock::now(), start + 30);
    win32_clock::advance(1000);
    // The clock keeps running between the calls, so only lower bounds hold: 30 + 1000 here, and
    // 5000 more after set().
    EXPECT_GE(win32_clock::now(), start + 1030);
    win32_clock::set(win32_clock::now() + 5000);
    EXPECT_GE(win32_clock::now(), start + 6030);
    win32_clock::follow_real_time(false);
    EXPECT_FALSE(win32_clock::follows_real_time());
    const uint64_t reached = win32_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(win32_clock::now(), reached);
    win32_clock::advance(5);
    EXPECT_EQ(win32_clock::now(), reached + 5);
    DestroyWindow(w);
    win32_clock::set_auto_advance(true);
}

TEST(Timers, APostedTimerMessageCannotNameAProcedure) {
    static bool called = false;
    MSG m{};
    m.message = WM_TIMER;
    m.wParam = 99;
    // The unary plus turns the lambda into a function pointer, which can then be cast to LPARAM.
    // No timer 99 was set, so the dispatch must not call it.
    m.lParam = reinterpret_cast<LPARAM>(+[](HWND, UINT, UINT_PTR, DWORD) { called = true; });
    DispatchMessageW(&m);
    EXPECT_FALSE(called);
}

TEST(ModalLoop, EndsByItsConditionAndHandsQuitOutward) {
    HWND w = make("w");
    message_pump pump;
    bool done = false, nested_result = true;
    on(w, WM_USER + 1, [&](HWND h, WPARAM, LPARAM) -> LRESULT {
        SetTimer(h, 7, 100, nullptr);
        // Blocks inside the handler while the nested loop dispatches user2 and then the timer,
        // whose handler sets `done`. It returns true because the condition ended it.
        nested_result = pump.run_until([&] { return done; });
        KillTimer(h, 7);
        the_log().add("modal ended");
        return 0;
    });
    on(w, WM_TIMER, [&](HWND, WPARAM, LPARAM) -> LRESULT {
        done = true;
        return 0;
    });
    the_log().take();
    PostMessageW(w, WM_USER + 1, 0, 0);
    PostMessageW(w, WM_USER + 2, 0, 0);
    MSG m;
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    DispatchMessageW(&m);  // runs the modal loop, which handles user2 on the way
    EXPECT_TRUE(nested_result);
    EXPECT_EQ(the_log().take(), (V{"user1:w", "user2:w", "timer:w", "modal ended"}));
    // WM_QUIT inside a modal loop ends it and reaches the outer loop.
    done = false;
    on(w, WM_USER + 3, [&](HWND, WPARAM, LPARAM) -> LRESULT {
        PostQuitMessage(4);
        // `done` stays false and the timer is dead, so only the quit can end this loop. It returns
        // false, and the outer run() still gets the exit code 4.
        nested_result = pump.run_until([&] { return done; });
        return 0;
    });
    PostMessageW(w, WM_USER + 3, 0, 0);
    EXPECT_EQ(pump.run(), 4);
    EXPECT_FALSE(nested_result);
    DestroyWindow(w);
}

TEST(MessagePump, FiltersFromTheLastAndIdleCounts) {
    HWND w = make("w");
    message_pump pump;
    the_log().take();
    V order;
    // Filters run from the last added to the first. user1 stops at "second"; user2 passes both and
    // is dispatched, hence second, second, first.
    pump.add_filter([&](MSG& m) {
        order.push_back("first");
        return false;
    });
    int second = pump.add_filter([&](MSG& m) {
        order.push_back("second");
        return m.message == WM_USER + 1;  // consumed: never dispatched
    });
    std::vector<long> counts;
    // The first idle pass (count 0) posts two messages. Once they are handled the count starts
    // again at 0, goes on to 1, and that third call quits: 0, 0, 1.
    pump.add_idle_handler([&](long count) {
        counts.push_back(count);
        if (counts.size() == 1) {
            PostMessageW(w, WM_USER + 1, 0, 0);
            PostMessageW(w, WM_USER + 2, 0, 0);
        } else if (counts.size() == 3) {
            PostQuitMessage(0);
        }
        return count < 1;  // two idle passes each time
    });
    pump.run();
    EXPECT_EQ(order, (V{"second", "second", "first"}));
    EXPECT_EQ(the_log().take(), V{"user2:w"});
    EXPECT_EQ(counts, (std::vector<long>{0, 0, 1}));
    pump.remove_filter(second);
    DestroyWindow(w);
}

}  // namespace

namespace {

TEST(MessageOrder, ReplyMessageReleasesTheSenderEarly) {
    HWND mine = make("mine");
    std::atomic<bool> replied{false}, in_send{false};
    on(mine, WM_USER + 6, [&](HWND, WPARAM, LPARAM) -> LRESULT {
        in_send = InSendMessage() != FALSE;
        // The sender is released here with 66, while this handler is still running.
        ReplyMessage(66);
        replied = true;
        return 1;  // too late: the sender has its answer
    });
    LRESULT got = 0;
    std::thread sender([&] { got = SendMessageW(mine, WM_USER + 6, 0, 0); });
    while (!replied) {
        MSG m;
        // Nothing is posted, but each peek lets waiting sends run, and without it the handler
        // would never be called.
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // handles the incoming send
        std::this_thread::yield();
    }
    // `got` is a plain variable written by the sender, so it may be read only after the join.
    sender.join();
    EXPECT_EQ(got, 66);
    EXPECT_TRUE(in_send);
    // Outside a handler no sender is waiting, so there is nothing to reply to.
    EXPECT_FALSE(InSendMessage());
    EXPECT_FALSE(ReplyMessage(1));
    DestroyWindow(mine);
}

TEST(MessageOrder, QueueStatusTellsWhatWaits) {
    HWND w = make("w", WS_VISIBLE);
    drain();
    GetQueueStatus(QS_ALLINPUT);  // forget earlier changes
    EXPECT_EQ(HIWORD(GetQueueStatus(QS_ALLINPUT)), 0);
    PostMessageW(w, WM_USER + 1, 0, 0);
    InvalidateRect(w, nullptr, FALSE);
    // The high word tells what is waiting now, the low word what arrived since the last call. Each
    // call clears the low-word bits it reports.
    DWORD s = GetQueueStatus(QS_ALLINPUT);
    EXPECT_TRUE(HIWORD(s) & QS_POSTMESSAGE);
    EXPECT_TRUE(HIWORD(s) & QS_PAINT);
    EXPECT_TRUE(LOWORD(s) & QS_POSTMESSAGE);
    s = GetQueueStatus(QS_ALLINPUT);
    EXPECT_TRUE(HIWORD(s) & QS_POSTMESSAGE);   // still waiting
    EXPECT_FALSE(LOWORD(s) & QS_POSTMESSAGE);  // but no longer new
    drain();
    DestroyWindow(w);
}

TEST(MessageOrder, PostedMessagesAreBounded) {
    HWND w = make("w");
    // Counts only successful posts. The cap of 20000 ends the loop should the queue have no limit.
    int accepted = 0;
    while (PostMessageW(w, WM_USER + 1, 0, 0) && accepted < 20000) ++accepted;
    EXPECT_EQ(accepted, 10000);
    EXPECT_EQ(GetLastError(), 1816u);  // ERROR_NOT_ENOUGH_QUOTA
    EXPECT_EQ(drain(), 10000);
    // Draining makes room again, so the refusal was not lasting.
    EXPECT_TRUE(PostMessageW(w, WM_USER + 1, 0, 0));
    drain();
    DestroyWindow(w);
}

}  // namespace
