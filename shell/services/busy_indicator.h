// The busy indicator of a city window: while the main thread is busy with a
// long operation (a search, building result cards) the user sees the wait
// cursor, but only once the work has lasted 1.5 seconds.  A busy main thread
// cannot change its own cursor in time, so a hidden window on a thread of
// the indicator's own keeps the time and puts the cursor up; the main thread
// only reports the beginning and the end of busy work (BusyIndicatorScope).
//
// Busy stretches that begin within half a second of each other add up, so a
// run of short operations shows the cursor as one long one would.
#pragma once

#include <memory>

#include "platform/win32/window_types.h"

namespace NorvShell {

class BusyIndicator {
public:
    // The calling thread is the main thread.  Returns once the indicator's
    // window exists.
    BusyIndicator();
    // Stops the indicator's thread and waits for its end.
    ~BusyIndicator();
    BusyIndicator(const BusyIndicator&) = delete;
    BusyIndicator& operator=(const BusyIndicator&) = delete;

    // Nested: only the outermost begin and end reach the indicator.
    void Begin();
    void End();

    int nesting() const { return count_; }
    // The indicator's window (on its own thread), for tests.
    HWND window() const;

    static constexpr UINT kBeginMessage = 0x0400 + 101;  // WM_USER + 101
    static constexpr UINT kEndMessage = 0x0400 + 102;
    static constexpr UINT kStopMessage = 0x0400 + 103;
    static constexpr UINT_PTR kTimerId = 1001;
    static constexpr DWORD kThresholdMs = 1500;
    static constexpr DWORD kJoinMs = 500;  // begins closer than this add up
    static constexpr DWORD kMinDelayMs = 10;

    struct Shared;

private:
    int count_ = 0;
    std::shared_ptr<Shared> shared_;
    HANDLE thread_ = nullptr;
};

// Holds the indicator busy for its lifetime.
class BusyIndicatorScope {
public:
    explicit BusyIndicatorScope(BusyIndicator* indicator) : indicator_(indicator) {
        if (indicator_) indicator_->Begin();
    }
    ~BusyIndicatorScope() {
        if (indicator_) indicator_->End();
    }
    BusyIndicatorScope(const BusyIndicatorScope&) = delete;
    BusyIndicatorScope& operator=(const BusyIndicatorScope&) = delete;

private:
    BusyIndicator* indicator_;
};

}  // namespace NorvShell
