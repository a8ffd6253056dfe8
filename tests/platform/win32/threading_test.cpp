// Events, thread handles and waits that keep dispatching messages.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/platform/win32/test_window.h"

using namespace win32_test;

namespace {

// A manual-reset event stays signalled until ResetEvent, while a successful wait on an auto-reset
// event clears it. The second and third arguments of CreateEventW choose the kind and the initial
// state, so the automatic event starts out set.
TEST(Events, ManualAndAutoReset) {
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE automatic = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    SetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // stays set
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 10), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);  // consumed by the wait
    HANDLE both[2] = {manual, automatic};
    SetEvent(automatic);
    // Only the event at index 1 is set, hence WAIT_OBJECT_0 + 1. This wait consumes it, so it has
    // to be set again for the next check.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    SetEvent(automatic);
    // A wait for all that times out must not consume the automatic event: the wait two lines below
    // succeeds after only the manual event has been set.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
    SetEvent(manual);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    // The successful wait for all did reset the automatic event.
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(manual));
    // The handle is already closed, so closing, waiting on and setting it all have to fail.
    EXPECT_FALSE(CloseHandle(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetEvent(manual));
    CloseHandle(automatic);
}

TEST(Threads, HandleIsSignalledAtTheEnd) {
    // The thread body is a lambda without captures, as the conversion to a plain function pointer
    // requires; a static can be used in it without capturing.
    static HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    static DWORD result = 17;
    DWORD id = 0;
    HANDLE t = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            WaitForSingleObject(go, INFINITE);
            return *static_cast<DWORD*>(p);
        },
        &result, 0, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    // The thread is still blocked on the event, so the code is STILL_ACTIVE whatever the
    // scheduling. Only after SetEvent can it return the value behind its parameter, 17.
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(t, 10), WAIT_TIMEOUT);
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 17u);
    CloseHandle(t);
}

TEST(Waits, MsgWaitReturnsForInputAndHandlesSends) {
    HWND w = make("w");
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    PostMessageW(w, WM_USER + 1, 0, 0);
    // With one handle in the array, index 0 would mean the handle and index 1 means that input is
    // waiting.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, FALSE, 1000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    drain();
    // The queue is empty after the drain and the event is not set by anyone, so only the timeout
    // can end this wait.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, FALSE, 10, QS_ALLINPUT), WAIT_TIMEOUT);
    // A thread that sends to our window while we wait for it to end.
    the_log().take();
    HANDLE t = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            return static_cast<DWORD>(SendMessageW(static_cast<HWND>(p), WM_USER + 2, 0, 0) ? 1
                                                                                            : 0);
        },
        w, 0, nullptr);
    // Installing the hook after the thread has started is in time: a message sent from another
    // thread runs only when this thread next processes messages, which happens in the wait below.
    on(w, WM_USER + 2, [](HWND, WPARAM, LPARAM) -> LRESULT { return 1; });
    EXPECT_EQ(wait_dispatching(t), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(the_log().take(), std::vector<std::string>{"user2:w"});
    // A quit seen while waiting is handed on.
    HANDLE t2 = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            PostMessageW(static_cast<HWND>(p), WM_USER + 3, 0, 0);
            return 0;
        },
        w, 0, nullptr);
    // The quit is requested before the wait, so the wait meets it while dispatching. It must still
    // return for the thread's end and leave the quit, with its code 3, for the loop below, which
    // also passes over the message the thread posted.
    PostQuitMessage(3);
    EXPECT_EQ(wait_dispatching(t2), WAIT_OBJECT_0);
    MSG m{};
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE) && m.message != WM_QUIT) DispatchMessageW(&m);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    CloseHandle(t);
    CloseHandle(t2);
    CloseHandle(never);
    DestroyWindow(w);
}

// Thread A's window is active while A waits (without taking messages) for
// thread B, which activates a window of its own: A's window hears that it
// lost the activation through A's queue, later, and B does not wait for A.
TEST(Waits, ActivationAcrossThreadsDoesNotWaitForTheOtherThread) {
    HWND a = make("a", WS_OVERLAPPED | WS_VISIBLE);
    SetActiveWindow(a);
    ASSERT_EQ(GetActiveWindow(), a);
    std::atomic<int> deactivated{0};
    on(a, WM_ACTIVATE, [&](HWND, WPARAM w, LPARAM) -> LRESULT {
        if (LOWORD(w) == WA_INACTIVE) ++deactivated;
        return 0;
    });
    static HWND b = nullptr;
    HANDLE t = CreateThread(
        nullptr, 0,
        [](void*) -> DWORD {
            b = make("b", WS_OVERLAPPED);
            ShowWindow(b, SW_SHOW);
            // The active window is kept per thread, so this asks about the thread that created b,
            // and the answer travels back as the exit code.
            DWORD active = GetActiveWindow() == b ? 1 : 0;
            DestroyWindow(b);
            return active;
        },
        nullptr, 0, nullptr);
    // This wait takes no messages, so if activating b needed an answer from a's window, neither
    // thread could go on. The time limit turns such a deadlock into a failed test.
    ASSERT_EQ(WaitForSingleObject(t, 60000), WAIT_OBJECT_0) << "the threads wait for each other";
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(deactivated.load(), 0);  // not yet: it waits in a's queue
    // Only now does this thread take messages, and the hook sees the lost activation exactly once.
    drain();
    EXPECT_EQ(deactivated.load(), 1);
    CloseHandle(t);
    // The hook refers to the local counter, so it is removed before the test returns.
    clear_hooks();
    DestroyWindow(a);
}

}  // namespace
