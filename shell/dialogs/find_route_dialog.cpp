/*
 * Runs a route calculation on a worker thread behind a small modal window and turns the way it
 * ended into a result or a message box. CalculateRoutes builds the calculator, wraps it as a job
 * and runs the dialog; OnInitDialog lays the window out and posts kStartWorker, StartWorker
 * launches the thread, and the thread's last act is to post kWorkerDone, on which WorkerDone joins
 * it and ends the dialog. The result and error fields have no lock: the join is what makes them
 * readable, so Finish must come before Outcome. ReportRouteOutcome then shows the message, if one
 * is due.
 */
#include "shell/dialogs/find_route_dialog.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "platform/gdi/gdi.h"
#include "platform/gdi/picture_bitmap.h"
#include "platform/shell/message_box.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "resources/builtin_resources.h"
#include "transport/route_calculator.h"
#include "util/resource_string.h"
#include "util/utf8.h"

namespace NorvShell {

namespace {

// In dialog units, converted by InitialSize. The size is provisional: OnInitDialog replaces it
// once the lines are measured.
constexpr int kTemplateWidth = 232, kTemplateHeight = 41;

RouteDialogObserver& observer() {
    static RouteDialogObserver o;
    return o;
}

// Calls a copy, so an observer that installs another one while it runs does not destroy the
// function being executed.
void notify_observer(FindRouteDlg& dialog, bool worker) {
    if (RouteDialogObserver o = observer()) o(dialog, worker);
}

// One font per weight, made on first use from the dialog font and kept for the process. Callers
// share the handles and must not delete them.
HFONT dialog_font(bool bold) {
    static HFONT fonts[2] = {};
    HFONT& f = fonts[bold ? 1 : 0];
    if (!f) {
        LOGFONTW lf{};
        HFONT base = DialogWindow::DialogFont();
        GetObjectW(base, sizeof lf, &lf);
        lf.lfWeight = bold ? 700 : 400;
        f = CreateFontIndirectW(&lf);
    }
    return f;
}

// An empty text has no width but still the height of a line, so the lines below it keep their
// places. The font must be the one Paint uses for the same line, or the text would not fit its
// rectangle.
SIZE measure(HDC dc, const std::u16string& text, bool bold) {
    HGDIOBJ old = SelectObject(dc, dialog_font(bold));
    SIZE s{0, 0};
    if (!text.empty()) {
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &s);
    } else {
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        s.cy = tm.tmHeight;
    }
    SelectObject(dc, old);
    return s;
}

// Replaces each "{name}" of the resource string. The search goes on behind the inserted name: with
// the key at 5 and a name of 3 characters it resumes at 8, so a name that itself contains "{name}"
// cannot make the loop endless.
std::u16string with_name(uint32_t id, const std::u16string& name) {
    std::u16string text = unicore::load_resource_string(id);
    const std::u16string key = u"{name}";
    for (size_t at = text.find(key); at != std::u16string::npos; at = text.find(key, at + name.size()))
        text.replace(at, key.size(), name);
    return text;
}

// The caption is left empty, for which MessageBoxDialog puts its own default title.
void box(const std::u16string& text, unsigned icon) {
    platform::message_box("", unicore::to_utf8(text), platform::MB_TASKMODAL | icon);
}

// The route finder's calculator as the window's job.
class CalculatorJob : public RouteJob {
public:
    explicit CalculatorJob(std::shared_ptr<NorvRouter::RouteCalculator> c) : c_(std::move(c)) {}
    std::shared_ptr<NorvRouter::CRouteAccumulator> Calculate() override { return c_->Calculate(); }
    void Abort() override { c_->Abort(); }
    bool IsAborted() const override { return c_->IsAborted(); }

private:
    // Shared with CalculateRoutes; the worker's copy of the job keeps the calculator alive while
    // it runs.
    std::shared_ptr<NorvRouter::RouteCalculator> c_;
};

}  // namespace

FindRouteDlg::FindRouteDlg(std::shared_ptr<RouteJob> job, std::u16string line2, std::u16string line3)
    : job_(std::move(job)) {
    lines_[0] = unicore::load_resource_string(241);
    lines_[1] = std::move(line2);
    lines_[2] = std::move(line3);
}

// The thread writes members of this object, so it must be finished before they go; destroying a
// joinable std::thread would also terminate the program.
FindRouteDlg::~FindRouteDlg() { StopWorker(); }

// Abort comes before join, else the caller would wait for the whole calculation. It still blocks
// until Calculate returns. A second call finds nothing to join and does nothing.
void FindRouteDlg::StopWorker() {
    if (!worker_.joinable()) return;
    if (job_) job_->Abort();
    worker_.join();
}

SIZE FindRouteDlg::InitialSize() const {
    return SIZE{UnitsX(kTemplateWidth), UnitsY(kTemplateHeight)};
}

// Milliseconds the current frame stays: a delay of 100 gives 100, a delay of 0 or less gives 20,
// and no picture gives 0.
UINT FindRouteDlg::TimerPeriod() const {
    if (frames_.empty()) return 0;
    int delay = frames_[frame_].delay;
    return delay > 0 ? static_cast<UINT>(delay) : 20u;
}

bool FindRouteDlg::OnInitDialog() {
    try {
        // The picture: every frame of the program's animation; none when
        // the resource is missing or does not decode (decoded once for the
        // process, and shown from there).
        static const std::vector<imaging::animation_frame> decoded = [] {
            std::vector<imaging::animation_frame> frames;
            norv_resources::resource gif = norv_resources::find("GIF", kAnimationResource);
            // A failed decode may leave some frames behind; clearing them makes it the whole
            // animation or none.
            if (gif && gif.size > 0 &&
                !imaging::decode_gif_frames(gif.data, gif.size, frames, nullptr))
                frames.clear();
            return frames;
        }();
        // A view into the static vector, which outlives every dialog, so nothing is copied.
        frames_ = decoded;
        HDC dc = GetDC(GetHwnd());
        // The first line is measured bold because Paint draws it bold.
        SIZE s1 = measure(dc, lines_[0], true), s2 = measure(dc, lines_[1], false),
             s3 = measure(dc, lines_[2], false);
        ReleaseDC(GetHwnd(), dc);
        int height = s1.cy + s2.cy + s3.cy + 2, x = 4;
        if (!frames_.empty()) {
            const int pw = frames_[0].image.width, ph = frames_[0].image.height;
            // A taller picture sets the height, a lower one is centred: 31 pixels beside 41 of
            // text stand from 9 to 40. The lines start at the top margin either way.
            height = std::max(height, ph);
            picture_rect_ = RECT{4, 4 + (height - ph) / 2, 4 + pw, 4 + (height - ph) / 2 + ph};
            // The picture ends at pw + 4, which leaves 3 pixels before the text.
            x = pw + 7;
            SetTimer(GetHwnd(), kAnimationTimer, TimerPeriod(), nullptr);
        }
        line_rect_[0] = RECT{x, 4, x + s1.cx, 4 + s1.cy};
        line_rect_[1] = RECT{x, s1.cy + 5, x + s2.cx, s1.cy + s2.cy + 5};
        line_rect_[2] = RECT{x, s1.cy + s2.cy + 6, x + s3.cx, s1.cy + s2.cy + s3.cy + 6};
        int width = std::max({line_rect_[0].right, line_rect_[1].right, line_rect_[2].right});
        // Windows here have no frame: the window is its client area.
        SetWindowPos(GetHwnd(), nullptr, 0, 0, width + 7, height + 8,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        CenterOverOwner();
        SetFocus(GetHwnd());
        // Posted, not called, so that the initialisation returns first and the worker starts from
        // the message loop.
        PostMessageW(GetHwnd(), kStartWorker, 0, 0);
        notify_observer(*this, false);
        return true;
    } catch (const std::exception& e) {
        // The exception stops here and is kept for Outcome, so it does not pass through the window
        // procedure.
        failed_ = true;
        error_ = unicore::from_utf8(e.what());
    } catch (...) {
        failed_ = true;
    }
    EndDialog(-1);
    return false;
}

void FindRouteDlg::StartWorker() {
    // A repeated kStartWorker must not start a second thread, and one still queued when the user
    // closed the window must not start the first.
    if (started_ || IsEnded()) return;
    started_ = true;
    if (!job_) {
        failed_ = true;
        EndDialog(-1);
        return;
    }
    // Taken by value, as is the job, so the thread need not read these members of the window.
    HWND hwnd = GetHwnd();
    try {
        // The worker writes only its own slots and posts; the window reads
        // them after joining it.
        worker_ = std::thread([this, hwnd, job = job_] {
            // An exception leaving a thread function would terminate the program, so each one
            // becomes a failure here.
            try {
                result_ = job->Calculate();
            } catch (const std::exception& e) {
                failed_ = true;
                error_ = unicore::from_utf8(e.what());
            } catch (...) {
                failed_ = true;
            }
            // Sent after success and failure alike; without it the window would stay open for
            // good.
            PostMessageW(hwnd, kWorkerDone, 0, 0);
        });
        notify_observer(*this, true);
    } catch (const std::system_error& e) {
        // No worker: the search cannot run; said so, not as "nothing found".
        failed_ = true;
        error_ = unicore::from_utf8(e.what());
        EndDialog(-1);
    }
}

// The join comes first because it makes the worker's writes visible to this thread. The code given
// to EndDialog does not matter to CalculateRoutes, which asks Outcome instead.
void FindRouteDlg::WorkerDone() {
    if (worker_.joinable()) worker_.join();
    EndDialog(IDCANCEL);
}

void FindRouteDlg::OnCommand(int id) {
    // Enter and Esc mean the same here: the window has no buttons, and both stop the search.
    if (id != IDOK && id != IDCANCEL) return;
    // A joinable worker implies a job, since StartWorker makes no thread without one.
    if (worker_.joinable()) {
        // The worker stops soon and its message closes the window.
        job_->Abort();
        return;
    }
    // Before the worker started: nothing is calculated; the user stopped it.
    if (job_) job_->Abort();
    // The kStartWorker that may still be queued is then dropped by StartWorker, which checks
    // IsEnded.
    EndDialog(-1);
}

void FindRouteDlg::Paint() {
    // The picture's frames invalidate the picture alone: the lines are drawn
    // only where the paint reaches them (the window's DC is clipped to what
    // is painted, so nothing else would show).
    RECT update{};
    // Read before PaintBuffered, since beginning the paint empties the update region.
    if (!GetUpdateRect(GetHwnd(), &update, FALSE)) GetClientRect(GetHwnd(), &update);
    PaintBuffered(GetHwnd(), [this, update](HDC dc, const RECT& client) {
        // The modal frame: windows here have none of their own, so the
        // window draws its edge inside its margins.
        FrameRect(dc, &client, GetSysColorBrush(COLOR_BTNSHADOW));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        for (int i = 0; i < 3; ++i) {
            RECT reached;
            // A line without text has a rectangle of no width, which intersects nothing, so it is
            // skipped too.
            if (!IntersectRect(&reached, &line_rect_[i], &update)) continue;
            HGDIOBJ old = SelectObject(dc, dialog_font(i == 0));
            RECT r = line_rect_[i];
            DrawTextW(dc, lines_[i].c_str(), static_cast<int>(lines_[i].size()), &r,
                      DT_NOPREFIX | DT_SINGLELINE);
            SelectObject(dc, old);
        }
        // Also false when there are no frames, as frame_ is then 0 and so is the size.
        if (frame_ < frames_.size()) {
            const imaging::picture& p = frames_[frame_].image;
            HBITMAP bitmap = gdi::bitmap_from_picture(p);
            if (bitmap) {
                HDC mem = CreateCompatibleDC(dc);
                HGDIOBJ old = SelectObject(mem, bitmap);
                BitBlt(dc, picture_rect_.left, picture_rect_.top, p.width, p.height, mem, 0, 0,
                       SRCCOPY);
                // The bitmap has to leave the DC before it can be deleted.
                SelectObject(mem, old);
                DeleteDC(mem);
                DeleteObject(bitmap);
            }
        }
    });
}

LRESULT FindRouteDlg::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
    switch (message) {
        case kStartWorker:
            handled = true;
            StartWorker();
            return 0;
        case kWorkerDone:
            handled = true;
            WorkerDone();
            return 0;
        case WM_TIMER:
            handled = true;
            if (wparam == kAnimationTimer && !frames_.empty()) {
                // Wraps round: with three frames the index runs 0, 1, 2, 0. This keeps it in range
                // for TimerPeriod and Paint.
                frame_ = (frame_ + 1) % static_cast<uint32_t>(frames_.size());
                InvalidateRect(GetHwnd(), &picture_rect_, TRUE);
                // Setting a timer with the same id replaces it, so each frame gets its own delay.
                SetTimer(GetHwnd(), kAnimationTimer, TimerPeriod(), nullptr);
            }
            return 0;
        case WM_ERASEBKGND:
            handled = true;
            // Claims the background as erased; Paint covers the window from its buffer, and
            // erasing first would flicker.
            return 1;
        case WM_PAINT:
            handled = true;
            Paint();
            return 0;
        default:
            return DialogWindow::OnMessage(message, wparam, lparam, handled);
    }
}

RouteDialogOutcome FindRouteDlg::Outcome() const {
    RouteDialogOutcome o;
    if (worker_.joinable()) {
        // Still running: nothing of it can be read yet.
        o.failed = true;
        return o;
    }
    // The result and the stop are independent: a stopped search can still carry the journeys it
    // had found.
    o.result = result_;
    o.aborted = job_ && job_->IsAborted();
    o.failed = failed_;
    o.error = error_;
    // The window did not come up (no worker was asked for, nobody stopped
    // it): a failure, not "nothing found".
    if (!started_ && !o.aborted && !o.failed) {
        o.failed = true;
        o.error = u"Окно расчета маршрута не открылось.";
    }
    return o;
}

// After the swap the parameter holds the previous observer, which goes back to the caller to be
// restored.
RouteDialogObserver SetRouteDialogObserver(RouteDialogObserver o) {
    std::swap(observer(), o);
    return o;
}

std::u16string RouteFailureText(const std::u16string& error) {
    std::u16string text = u"Не удалось выполнить расчет маршрута.";
    if (!error.empty()) text += u"\n\n" + error;
    return text;
}

// The order decides the message: a stop by the user comes before a failure, so a calculation that
// threw after being stopped is told as stopped. Only a null result counts as nothing found; any
// other is returned without a message.
std::shared_ptr<NorvRouter::CRouteAccumulator> ReportRouteOutcome(const RouteDialogOutcome& o) {
    if (o.aborted) {
        box(unicore::load_resource_string(239), platform::MB_ICONWARNING);
        return o.result;
    }
    if (o.failed) {
        box(RouteFailureText(o.error), platform::MB_ICONERROR);
        return nullptr;
    }
    if (o.result) return o.result;
    box(unicore::load_resource_string(240), platform::MB_ICONWARNING);
    return nullptr;
}

std::shared_ptr<NorvRouter::CRouteAccumulator> CalculateRoutes(
    std::shared_ptr<const NorvRouter::Network> network, uint32_t from, uint32_t to, HWND owner) {
    // Without a network the answer is null and the user sees no message.
    if (!network) return nullptr;
    std::shared_ptr<NorvRouter::RouteCalculator> calculator;
    try {
        calculator = NorvRouter::RouteCalculator::Create(network, from, to);
        // Checked before any window opens, so stops that overlap cost no thread.
        if (calculator->StartAndEndOverlap()) {
            box(unicore::load_resource_string(238), platform::MB_ICONINFORMATION);
            return nullptr;
        }
    } catch (const std::exception& e) {
        box(RouteFailureText(unicore::from_utf8(e.what())), platform::MB_ICONERROR);
        return nullptr;
    }
    const NorvRouter::DBRecStation* a = network->StationByRow(from);
    const NorvRouter::DBRecStation* b = network->StationByRow(to);
    // A row without a station leaves its name empty, and the line is shown without it.
    FindRouteDlg dialog(std::make_shared<CalculatorJob>(calculator),
                        with_name(242, a ? a->name : std::u16string()),
                        with_name(243, b ? b->name : std::u16string()));
    dialog.DoModal(owner);
    // The modal loop may have ended with the worker still running; Outcome could then read nothing
    // and would report a failure.
    dialog.Finish();
    return ReportRouteOutcome(dialog.Outcome());
}

}  // namespace NorvShell
