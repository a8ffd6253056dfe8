// The route calculation window of a journey search: a small modal pop-up
// with the animated picture (the program's GIF 210) and three lines ("Выполняется
// расчет маршрута", the start stop, the finish stop).  Once shown it starts
// the calculation on a worker thread, so the window's own thread goes on
// handling messages; Esc, Enter or closing the window asks the calculation
// to stop, and the window closes when the worker has finished (the worker's
// only way to the window is a posted message; its result is read after the
// thread was joined).
//
// CalculateRoutes runs a whole journey search behind the window and tells
// the user how it ended: stops too close to search (238), stopped by the
// user (239, with the journeys found before the stop), nothing found (240),
// or a failure of the calculation (its own message, never taken for "nothing
// found").
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/image/picture.h"
#include "shell/dialogs/dialog_window.h"
#include "transport/network.h"
#include "transport/route_results.h"

namespace NorvShell {

// The work behind the window: the calculation (on the worker thread) and
// the request to stop it (from the window's thread).
class RouteJob {
public:
    virtual ~RouteJob() = default;
    // May throw: the failure is reported, not taken for "nothing found".
    virtual std::shared_ptr<NorvRouter::CRouteAccumulator> Calculate() = 0;
    // Returns at once; the calculation stops soon after.
    virtual void Abort() = 0;
    virtual bool IsAborted() const = 0;
};

// How a calculation behind the window ended.
struct RouteDialogOutcome {
    std::shared_ptr<NorvRouter::CRouteAccumulator> result;  // null: none stored
    bool aborted = false;
    bool failed = false;        // the calculation threw or could not start
    std::u16string error;       // what failed (may be empty)
};

class FindRouteDlg : public DialogWindow {
public:
    // Private messages: the worker has finished; start the worker.
    static constexpr UINT kWorkerDone = WM_USER + 1, kStartWorker = WM_USER + 2;
    static constexpr UINT_PTR kAnimationTimer = 700;
    static constexpr uint32_t kAnimationResource = 210;

    // The job and the two stop lines (shown as plain text).
    FindRouteDlg(std::shared_ptr<RouteJob> job, std::u16string line2, std::u16string line3);
    // A worker still running is stopped and joined first.
    ~FindRouteDlg() override;

    // After the dialog ended.
    RouteDialogOutcome Outcome() const;
    // A worker still running (the modal loop ended otherwise) is stopped
    // and joined.
    void Finish() { StopWorker(); }
    // What the window shows (for tests): the frames of its picture, the one
    // shown, the rectangles of the picture and the three lines.
    size_t FrameCount() const { return frames_.size(); }
    uint32_t FrameIndex() const { return frame_; }
    UINT TimerPeriod() const;
    const RECT& PictureRect() const { return picture_rect_; }
    const RECT& LineRect(int line) const { return line_rect_[line < 1 ? 0 : line > 3 ? 2 : line - 1]; }
    const std::u16string& Line(int line) const { return lines_[line < 1 ? 0 : line > 3 ? 2 : line - 1]; }
    bool WorkerRunning() const { return worker_.joinable(); }

protected:
    std::u16string Caption() const override { return {}; }
    SIZE InitialSize() const override;
    DWORD Style() const override { return WS_POPUP | WS_BORDER; }
    bool OnInitDialog() override;
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void OnCommand(int id) override;

private:
    void StartWorker();
    void WorkerDone();
    void Paint();
    void StopWorker();

    std::shared_ptr<RouteJob> job_;
    std::u16string lines_[3];
    // The frames of the picture, decoded once for the process (none: no picture).
    std::span<const imaging::animation_frame> frames_;
    uint32_t frame_ = 0;
    RECT picture_rect_{}, line_rect_[3]{};
    std::thread worker_;
    // Written by the worker once, before it posts kWorkerDone; read only
    // after it was joined.
    std::shared_ptr<NorvRouter::CRouteAccumulator> result_;
    bool failed_ = false;
    std::u16string error_;
    bool started_ = false;  // the worker was asked to start (or failed to)
};

// For tests: called when a route calculation window has come up (worker
// false) and again once its worker runs (worker true).  An empty function
// removes it; returns the previous one.
using RouteDialogObserver = std::function<void(FindRouteDlg& dialog, bool worker)>;
RouteDialogObserver SetRouteDialogObserver(RouteDialogObserver observer);

// The journey search between two stations (rows of the stops table) behind
// the window, owned by `owner`; the journeys found or null after telling the
// user why there are none.  Called on the window's thread.
std::shared_ptr<NorvRouter::CRouteAccumulator> CalculateRoutes(
    std::shared_ptr<const NorvRouter::Network> network, uint32_t from, uint32_t to, HWND owner);

// The message that ends a calculation (after the window closed), shown as
// a message box; the journeys to show (null: none).
std::shared_ptr<NorvRouter::CRouteAccumulator> ReportRouteOutcome(const RouteDialogOutcome& outcome);

// The text shown when a calculation failed.
std::u16string RouteFailureText(const std::u16string& error);

}  // namespace NorvShell
