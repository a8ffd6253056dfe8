/*
 * Shows the wait cursor for the main thread from a second thread that runs a message-only window
 * and a timer. The constructor starts that thread and waits until the window is made or has
 * failed; Begin and End then send messages to it, and the destructor sends a stop message and
 * joins the thread. The window adds up short busy stretches, and when the timer fires it swaps the
 * main thread's cursor, which the end message puts back. The timing state is touched on the
 * indicator's thread alone, while the window handle is shared under a mutex.
 */
#include "shell/services/busy_indicator.h"

#include <condition_variable>
#include <mutex>

#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/threading.h"
#include "platform/win32/window.h"
#include "shell/dialogs/dialog_window.h"

namespace NorvShell {
namespace {

constexpr char16_t kClassName[] = u"Norv_BusyIndicator";

// The indicator's window state; lives on the indicator's thread.
class IndicatorControlWindow {
public:
    explicit IndicatorControlWindow(DWORD main_thread) : main_thread_(main_thread) {}

    LRESULT OnMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
        switch (msg) {
            case BusyIndicator::kBeginMessage: {
                DWORD now = GetTickCount();
                // The gap runs from begin to begin, and the unsigned subtraction stays right when
                // the tick count wraps. Say work begins at 10000 and ends at 10400, so 400 is
                // saved; a begin at 10450 is 450 later, keeps the 400 and waits 1100. A begin at
                // 10600 would start again from zero with the full 1500.
                if (last_begin_ == 0 ||
                    static_cast<DWORD>(now - last_begin_) > BusyIndicator::kJoinMs)
                    accumulated_ = 0;
                last_begin_ = now;
                DWORD delay = accumulated_ >= BusyIndicator::kThresholdMs
                                  ? 0
                                  : BusyIndicator::kThresholdMs - accumulated_;
                // Also covers a used-up threshold: 1495 saved leaves 5 and 1500 leaves 0, and both
                // become 10.
                if (delay < BusyIndicator::kMinDelayMs) delay = BusyIndicator::kMinDelayMs;
                KillTimer(hwnd, BusyIndicator::kTimerId);
                timer_ = SetTimer(hwnd, BusyIndicator::kTimerId, delay, nullptr);
                return 0;
            }
            case BusyIndicator::kEndMessage: {
                DWORD now = GetTickCount();
                KillTimer(hwnd, BusyIndicator::kTimerId);
                timer_ = 0;
                // A stretch that ended before the cursor appeared adds its length. Once the cursor
                // was shown, the total already stands at the threshold, so a begin that still
                // joins shows it after the minimum delay.
                if (shown_)
                    Restore();
                else
                    accumulated_ += now - last_begin_;
                return 0;
            }
            case WM_TIMER:
                if (wparam != BusyIndicator::kTimerId) break;
                accumulated_ = BusyIndicator::kThresholdMs;
                // A window timer repeats until killed, and a second tick would save the wait
                // cursor as the one to restore.
                KillTimer(hwnd, BusyIndicator::kTimerId);
                timer_ = 0;
                // The main thread's cursor, set from here with its input
                // attached for the one call.
                AttachThreadInput(GetCurrentThreadId(), main_thread_, TRUE);
                saved_ = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_WAIT)));
                shown_ = true;
                AttachThreadInput(GetCurrentThreadId(), main_thread_, FALSE);
                return 0;
            case BusyIndicator::kStopMessage:
                // Stopping in the middle of busy work must still give the main thread its old
                // cursor back.
                if (shown_) Restore();
                DestroyWindow(hwnd);
                PostQuitMessage(0);
                return 0;
            default:
                break;
        }
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }

private:
    // Needs shown_ to be true, as saved_ holds a cursor only then. The input is attached again
    // because SetCursor otherwise acts on this thread's own cursor state.
    void Restore() {
        AttachThreadInput(GetCurrentThreadId(), main_thread_, TRUE);
        SetCursor(saved_);
        saved_ = nullptr;
        AttachThreadInput(GetCurrentThreadId(), main_thread_, FALSE);
        shown_ = false;
    }

    DWORD main_thread_;
    HCURSOR saved_ = nullptr;
    bool shown_ = false;
    UINT_PTR timer_ = 0;
    DWORD accumulated_ = 0;
    // The tick count of the latest begin; 0 means there has been none.
    DWORD last_begin_ = 0;
};

LRESULT IndicatorProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // The state pointer arrives as the last argument of CreateWindowExW and is stored at this
    // message. Messages that come earlier find null and get the default handling.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    auto* self = reinterpret_cast<IndicatorControlWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wparam, lparam);
    if (msg == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    return self->OnMessage(hwnd, msg, wparam, lparam);
}

}  // namespace

// Shared by the main thread and the indicator's thread, which keeps its own
// reference until its loop has ended: nothing it uses can go before it.
struct BusyIndicator::Shared {
    DWORD main_thread = 0;
    std::unique_ptr<IndicatorControlWindow> state;
    std::mutex mutex;
    std::condition_variable made;
    // Separate from window because a failed creation also has to end the constructor's wait: ready
    // is then true and window null.
    bool ready = false;
    HWND window = nullptr;
};

namespace {

struct ThreadStart {
    std::shared_ptr<BusyIndicator::Shared> shared;
};

DWORD ControlWindowRunnableHandler(void* param) {
    // Takes over the start block from the constructor, which deletes it itself only when no thread
    // was made.
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(param));
    std::shared_ptr<BusyIndicator::Shared> shared = std::move(start->shared);
    RegisterDialogClass(kClassName, &IndicatorProc);
    shared->state = std::make_unique<IndicatorControlWindow>(shared->main_thread);
    HWND hwnd = CreateWindowExW(0, kClassName, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                shared->state.get());
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->window = hwnd;
        shared->ready = true;
        shared->made.notify_all();
    }
    if (!hwnd) return 1;
    MSG msg;
    for (;;) {
        BOOL r = GetMessageW(&msg, nullptr, 0, 0);
        // 0 is WM_QUIT, posted by the stop message, and -1 is an error; testing for non-zero alone
        // would loop on the error.
        if (r == 0 || r == -1) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

}  // namespace

BusyIndicator::BusyIndicator() : shared_(std::make_shared<Shared>()) {
    shared_->main_thread = GetCurrentThreadId();
    auto* start = new ThreadStart{shared_};
    thread_ = CreateThread(nullptr, 0, &ControlWindowRunnableHandler, start, 0, nullptr);
    if (!thread_) {
        delete start;
        return;
    }
    // Begin must not reach the window before it exists.
    std::unique_lock<std::mutex> lock(shared_->mutex);
    // The predicate covers both a false wake-up and a thread that had finished before the wait
    // began.
    shared_->made.wait(lock, [this] { return shared_->ready; });
}

BusyIndicator::~BusyIndicator() {
    // SendMessageW returns after the window has handled the stop, and the wait then lets the
    // thread leave its loop before its handle is closed.
    if (HWND w = window()) SendMessageW(w, kStopMessage, 0, 0);
    if (thread_) {
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
}

HWND BusyIndicator::window() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->window;
}

void BusyIndicator::Begin() {
    // Begin, Begin, End, End sends one begin and one end. The count is a plain int, so both calls
    // belong to the main thread. It is kept even when there is no window.
    if (count_ == 0)
        if (HWND w = window()) SendMessageW(w, kBeginMessage, 0, 0);
    ++count_;
}

void BusyIndicator::End() {
    // An End without a Begin is ignored; a negative count would upset the pairing of later calls.
    if (count_ == 0) return;
    if (--count_ == 0)
        if (HWND w = window()) SendMessageW(w, kEndMessage, 0, 0);
}

}  // namespace NorvShell
