/*
 * Shows a list of search results as cells stacked in one scrolling window, with a scroll bar,
 * hover effects and a text for an empty result painted by the grid itself. SetResults gives every
 * row a cell and a controller; heights start as estimates and become real when a row comes into
 * view, lies in the next scroll step or is reached at idle time. Paint, idle handling and
 * scrolling call RelayoutChanged first, because tops, scroll range and hit tests rest on the
 * current heights. When heights change, an anchor (a row and an offset in it) keeps the visible
 * cards in place. Laid-out documents far from the view are dropped, while their heights stay.
 */
#include "directory/view_grid.h"

#include <tinyxml.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "api/device_values.h"
#include "directory/cell_layout.h"
#include "directory/grid_menu.h"
#include "directory/html_view_cell.h"
#include "platform/com/com_error.h"
#include "platform/com/com_guard.h"
#include "platform/win32/input.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "ui/theme/norv_paint_manager.h"
#include "util/resource_string.h"
#include "util/utf8.h"

namespace NorvDirectory {

namespace {

constexpr COLORREF kRedText = RGB(201, 37, 37);    // CriteriaDirRedFont
constexpr COLORREF kGreenText = RGB(78, 111, 69);  // CriteriaDirGreenFont
constexpr int kWheelLines = 3;                     // the system's default
// The least height of the thumb in pixels, so that a very long list still leaves something to
// grab. bar_layout cuts it down again when the track itself is shorter.
constexpr int kMinThumb = 12;
// Threads beside the window's own that lay out the cards coming into view.
constexpr size_t kMaxLayoutThreads = 7;

// Atomic because grids on different threads read it while SetSideBySide may write it. It is one
// setting for the process, not one per grid.
std::atomic<int> g_side_by_side{int(DirectoryViewGrid::SideBySide::always)};

// How many threads beside this one take `pieces` pieces of work for the
// rows in view: none when side by side is off or there is one piece.  A
// busy machine is no reason for fewer: its processors are shared among the
// threads ready to run, so the pieces still end sooner together than one
// after another on this thread (laid out one by one with every processor
// busy, seven cards took about three times as long).
size_t side_by_side_helpers(size_t pieces) {
    // For example, 7 pieces on 4 cores give min(6, 3, 7) = 3 helpers, the calling thread being the
    // fourth worker. hardware_concurrency may answer 0 when the number is unknown; that counts as
    // fewer than two cores and gives no helpers.
    const auto mode = DirectoryViewGrid::SideBySide(g_side_by_side.load());
    const unsigned cores = std::thread::hardware_concurrency();
    if (mode == DirectoryViewGrid::SideBySide::never || pieces < 2 || cores < 2) return 0;
    return std::min({pieces - 1, size_t(cores - 1), kMaxLayoutThreads});
}

// Threads kept for the layouts side by side: started on first need (at most
// kMaxLayoutThreads), asleep between lists.  A list is offered to them; each
// that wakes while the offer stands takes a seat and runs the pieces left,
// and the offer is withdrawn as soon as the window's thread has run out of
// pieces, so a helper that a busy machine has not run yet is not waited for
// (nor is a thread started anew for every list).
class layout_crew {
public:
    // The crew is built on the first call, which C++ makes thread-safe for a local static, and
    // lives until the process tears down its statics. No thread starts here; grow does that.
    static layout_crew& get() {
        static layout_crew crew;
        return crew;
    }
    layout_crew(const layout_crew&) = delete;
    layout_crew& operator=(const layout_crew&) = delete;
    // stop_ is set under the lock so that a thread between testing its condition and falling
    // asleep cannot miss it. The lock is released before the joins, since each thread needs mutex_
    // to wake up and see stop_.
    ~layout_crew() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    // Runs `task` on this thread and on up to `helpers` of the kept threads;
    // returns once this thread's run and that of every helper that took a
    // seat have ended.  `task` must not throw.
    void run(size_t helpers, const std::function<void()>& task) {
        // One list at a time: the crew holds one offer, and the windows of
        // two cities lay out on threads of their own.
        std::lock_guard<std::mutex> one_at_a_time(run_mutex_);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            grow(helpers);
            // Only a pointer to the caller's function is kept. It stays valid for the helpers
            // because run does not return before busy_ is back to 0.
            task_ = &task;
            seats_ = std::min(helpers, threads_.size());
            // The new number lets a helper tell this offer from the one it last served, so no
            // thread takes two seats on the same list.
            ++offer_;
        }
        if (helpers > 0) wake_.notify_all();
        task();
        std::unique_lock<std::mutex> lock(mutex_);
        // With the seats gone, a helper that wakes late goes back to sleep, and busy_ can only
        // fall from here on. Both happen under mutex_, so no helper can slip in between this line
        // and the wait.
        seats_ = 0;
        done_.wait(lock, [&] { return busy_ == 0; });
        task_ = nullptr;
    }

private:
    layout_crew() = default;

    // Under the lock.  A thread started now takes the offer about to be made.
    void grow(size_t wanted) {
        wanted = std::min(wanted, kMaxLayoutThreads);
        while (threads_.size() < wanted) {
            try {
                // seen takes the value of offer_ before run raises it, so the new thread finds
                // offer_ != seen and may take the coming offer even if the notification came
                // before it began to wait. The thread cannot read the shared state sooner, as run
                // still holds mutex_.
                threads_.emplace_back([this, seen = offer_] { serve(seen); });
            } catch (...) {
                break;  // no more threads: fewer helpers
            }
        }
    }

    void serve(uint64_t seen) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            // The condition is tested again after each wake-up, which covers spurious ones and
            // threads that find the seats already taken. A thread that slept through several
            // offers just compares with the latest number.
            wake_.wait(lock, [&] { return stop_ || (seats_ > 0 && offer_ != seen); });
            if (stop_) return;
            seen = offer_;
            --seats_;
            ++busy_;
            const std::function<void()>* task = task_;
            // The task runs without the lock; otherwise the helpers would run one after another
            // and run could not withdraw the offer.
            lock.unlock();
            (*task)();
            lock.lock();
            // The last helper to finish wakes run. If run has not reached its wait yet, it finds
            // busy_ at 0 and does not sleep at all.
            if (--busy_ == 0) done_.notify_all();
        }
    }

    // run_mutex_ is held for a whole list, mutex_ only for short looks at the fields below. run
    // takes run_mutex_ first and the helpers take only mutex_, so the two cannot block each other.
    std::mutex run_mutex_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    const std::function<void()>* task_ = nullptr;
    uint64_t offer_ = 0;
    // seats_ counts the helpers that may still join the current offer, busy_ those that are inside
    // the task.
    size_t seats_ = 0, busy_ = 0;
    bool stop_ = false;
};

// Runs the pieces of work on this thread and at most `helpers` others, and
// waits for those that took some; one char per piece (a vector<bool> would
// share bytes between the threads): whether it threw.
std::vector<char> run_side_by_side(std::vector<std::function<void()>>& work, size_t helpers) {
    std::vector<char> failed(work.size(), 0);
    // The shared counter hands each index to exactly one thread, so failed needs no lock: no two
    // threads write the same element, and its size is fixed beforehand. Each thread stops at the
    // first index it draws past the end.
    std::atomic<size_t> next{0};
    const std::function<void()> run = [&] {
        for (size_t k; (k = next++) < work.size();) {
            // Nothing may escape from here: an exception leaving a std::thread ends the process,
            // and one leaving the calling thread would skip the wait for the helpers.
            try {
                work[k]();
            } catch (...) {
                failed[k] = 1;
            }
        }
    };
    // One piece is left for the calling thread, so three pieces never ask for more than two
    // helpers. The test for an empty list keeps size() - 1 from wrapping around.
    helpers = std::min(helpers, work.empty() ? 0 : work.size() - 1);
    layout_crew::get().run(helpers, run);
    return failed;
}

void fill(HDC dc, const RECT& r, COLORREF c) {
    // An empty or inverted rectangle returns before a brush is made. Callers rely on this and pass
    // bands without testing them.
    if (r.right <= r.left || r.bottom <= r.top) return;
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

RECT intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that do not meet become a rectangle of zero size instead of a negative one: 0..10
    // and 20..30 give left 20 and right 10, and right is raised to 20. empty() then recognises it.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

bool empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// The text of an element whose first child is text, else empty.
std::u16string text_of(const TiXmlElement* e) {
    const TiXmlNode* first = e->FirstChild();
    // Only the first child counts. An element that starts with a nested element or a comment gives
    // an empty string, even when text follows.
    if (!first || !first->ToText() || !first->Value()) return {};
    return unicore::from_utf8(first->Value());
}

// Draws text word-wrapped into the rectangle; the height it took.
int draw_wrapped(HDC dc, const std::u16string& text, const RECT& rect) {
    // Lines are placed with the font currently selected into dc, so the caller selects it first.
    // The bottom of the rectangle is no limit here; lines that run past it are cut by the clip
    // region of the caller.
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    const int line_h = std::max<int>(1, tm.tmHeight);
    const int width = std::max<int>(1, rect.right - rect.left);
    int y = rect.top;
    size_t pos = 0;
    while (pos < text.size()) {
        // One paragraph up to a line break.
        size_t end = text.find(u'\n', pos);
        if (end == std::u16string::npos) end = text.size();
        std::u16string para = text.substr(pos, end - pos);
        // Steps over the line break. A break at the very end of the text therefore adds no line,
        // while an empty paragraph in the middle still passes once through the loop below and
        // leaves a blank line.
        pos = end + 1;
        size_t i = 0;
        do {
            // The longest run of words that fits; a word wider than the line
            // is cut where it stops fitting.
            size_t best = i, j = i;
            while (j <= para.size()) {
                size_t next = para.find(u' ', j);
                if (next == std::u16string::npos) next = para.size();
                SIZE s{};
                // The whole run from the start of the line is measured each time. If ten
                // characters fit, "one two three four" measures 3, 7 and then 13, so the first
                // line is "one two"; after the blank is skipped, "three four" measures 10 and fits
                // the second line.
                GetTextExtentPoint32W(dc, para.data() + i, static_cast<int>(next - i), &s);
                if (s.cx > width && best > i) break;
                best = next;
                if (s.cx > width) {
                    // A single long word: as many characters as fit.
                    INT fit = 0;
                    GetTextExtentExPointW(dc, para.data() + i, static_cast<int>(next - i), width,
                                          &fit, nullptr, &s);
                    // At least one character is taken even when none fits; otherwise i would stay
                    // where it is and the loop would not end.
                    best = i + static_cast<size_t>(std::max<INT>(1, fit));
                    break;
                }
                j = next + 1;
            }
            TextOutW(dc, rect.left, y, para.data() + i, static_cast<int>(best - i));
            y += line_h;
            i = best;
            while (i < para.size() && para[i] == u' ') ++i;
        } while (i < para.size());
    }
    return y - rect.top;
}

}  // namespace

// ---- construction --------------------------------------------------------------------------

DirectoryViewGrid::DirectoryViewGrid(DirectoryViewContext* context,
                                     NorvCore::IDirectoryViewCellFactory* factory)
    : context_(context), factory_(factory) {
    animation_ = std::make_unique<DirectoryAnimation>(this);
    menu_ = MakeGridMenuTargets();
}

// The loop's filter and idle handler capture this, so they are removed before anything they use
// goes away. The cells are then dropped while the grid's members still exist, and the window goes
// near the end. loop_ is null by then, so the WM_DESTROY handler does not remove the handlers
// again.
DirectoryViewGrid::~DirectoryViewGrid() {
    if (loop_) {
        loop_->remove_filter(filter_id_);
        loop_->remove_idle_handler(idle_id_);
        loop_ = nullptr;
    }
    DetachWrapper();
    view_object_ = nullptr;
    results_.reset();
    for (Row& r : rows_) DropRow(r);
    rows_.clear();
    row_index_.clear();
    if (animation_) animation_->Reset();
    animation_.reset();
    menu_.reset();
    FreeBuffer();
    if (measure_dc_) {
        // GDI does not delete a bitmap that is selected into a device context, so the original one
        // is put back first.
        SelectObject(measure_dc_, measure_old_);
        DeleteObject(measure_bitmap_);
        DeleteDC(measure_dc_);
    }
    DestroyWindow();
    factory_.Release();
}

HWND DirectoryViewGrid::Create(HWND parent, const RECT& rect, UINT id) {
    if (IsWindow()) return GetSafeHwnd();
    NorvUI::WindowClassSpec cls;
    cls.name = kClassName;
    // With this style Windows sends WM_LBUTTONDBLCLK in place of the second WM_LBUTTONDOWN of a
    // quick pair. HandleMessage has a case for it, so that fast clicks on the scroll bar are not
    // lost.
    cls.style = CS_DBLCLKS;
    cls.cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    if (!CreateWindowImpl(cls, 0, kStyle, parent, rect, u"", id)) return nullptr;
    return GetSafeHwnd();
}

// The caller owns one reference to the returned view; the call in SetResults takes it over by
// passing false to the smart pointer. The reference from GetWrapper is released here, and a
// failing QueryInterface leaves null.
NorvCore::IDirectoryView* DirectoryViewGrid::GetViewObject() {
    IUnknown* made = GetWrapper([this]() -> NorvPrivate::ICOMWrapper* {
        auto* o = DirectoryViewCOMObject::create<NorvPrivate::ICOMWrapper>(this);
        return o;
    });
    if (!made) return nullptr;
    NorvCore::IDirectoryView* view = nullptr;
    made->QueryInterface(NorvCore::IDirectoryView::iid, reinterpret_cast<void**>(&view));
    made->Release();
    return view;
}

void DirectoryViewGrid::DropRow(Row& row) {
    if (!row.cell) return;
    // active_ is a plain pointer without a reference of its own, so it is cleared before the
    // release below can destroy the cell.
    if (row.cell.GetInterfacePtr() == active_) active_ = nullptr;
    // The controller and the view are taken away in separate try blocks, so that a cell that
    // throws for one still loses the other.
    try {
        row.cell->putref_Controller(nullptr);
    } catch (...) {
    }
    try {
        row.cell->putref_View(nullptr);
    } catch (...) {
    }
    row.cell.Release();
}

// ---- results and layout --------------------------------------------------------------------

void DirectoryViewGrid::SetResults(std::shared_ptr<DirectoryResultList> list) {
    // Cells are reused: a list of 8 after one of 10 drops two cells at the end and keeps the first
    // 8, a list of 12 adds two. A null list counts as an empty one.
    const size_t n = list ? list->GetCount() : 0;
    for (Row& r : rows_) r.changed = false;
    while (rows_.size() > n) {
        DropRow(rows_.back());
        rows_.pop_back();
    }
    // The kept cells let go of their old controllers before any new one is set. A controller that
    // appears in both lists at different places is thus not held by two cells at once.
    for (Row& r : rows_) {
        try {
            r.cell->putref_Controller(nullptr);
        } catch (...) {
        }
    }
    // The numbers in live_rows_ belong to the old list, so they are cleared together with the live
    // marks of the rows; one without the other would leave layouts that DropFarLayouts cannot
    // find.
    live_rows_.clear();
    for (Row& r : rows_) r.live = false;
    while (rows_.size() < n) {
        NorvCore::IDirectoryViewCellPtr cell;
        HRESULT hr = factory_ ? factory_->CreateViewCell(&cell) : E_POINTER;
        if (FAILED(hr)) _com_issue_error(hr);
        if (!cell) throw std::runtime_error("the cell factory made no cell");
        Row row;
        row.cell = cell;
        rows_.push_back(row);
        NorvCore::IDirectoryViewPtr view(GetViewObject(), false);
        try {
            rows_.back().cell->putref_View(view);
        } catch (...) {
        }
    }
    // Rows are only added or removed at the end, so an unchanged count means the same cells in the
    // same rows, and the sorted index still holds.
    if (row_index_.size() != rows_.size()) {
        // Cells by identity, for the views' calls that name a cell.
        row_index_.clear();
        row_index_.reserve(rows_.size());
        for (size_t i = 0; i < rows_.size(); ++i)
            row_index_.emplace_back(rows_[i].cell.GetInterfacePtr(), static_cast<uint32_t>(i));
        std::sort(row_index_.begin(), row_index_.end());
        row_index_.shrink_to_fit();
    }
    for (size_t i = 0; i < n; ++i) {
        Row& r = rows_[i];
        try {
            r.cell->putref_Controller(list->GetAt(i));
        } catch (...) {
        }
        r.height = 0;
        r.top = 0;
        r.measured = false;
        // A row that is not known has never had a real height for its present content. FullLayout
        // then gives it the average, whereas a known row keeps its old height as the estimate.
        r.known = false;
    }
    unmeasured_ = n;
    // The two idle cursors start at opposite ends: idle_down_ climbs towards the last row and
    // idle_up_ falls towards the first. MeasureSome moves both to the view before it uses them.
    idle_down_ = 0;
    idle_up_ = n;
    results_ = std::move(list);
    // Without a window or a width there is nothing to lay out for. The flag makes the next WM_SIZE
    // or RelayoutChanged do the work.
    if (IsWindow() && GetClientWidth() > 0)
        FullLayout();
    else
        layout_pending_ = true;
    if (AnimationOn()) {
        animation_->Reset();
        for (size_t i = 0; i < rows_.size(); ++i)
            animation_->Start(rows_[i].cell, true, &DirectoryAnimation::FillUpdatedCellBackground,
                              static_cast<int64_t>(i), true);
    }
    Invalidate();
}

// The whole-number mean of the successful measurements, for example 120 after 100 and 140.
// SetResults does not reset the sum, so a new list starts with the experience of the earlier ones.
int DirectoryViewGrid::EstimateHeight() const {
    if (measured_count_ <= 0) return kDefaultRowEstimate;
    return static_cast<int>(std::clamp<int64_t>(measured_sum_ / measured_count_, 1, kMaxRowHeight));
}

// from is the first row whose height may have changed; its own top still follows from the row
// above. If row 2 starts at 200 and is 50 high, row 3 gets 250 and the later rows are added up
// from there. A start equal to the row count changes nothing.
void DirectoryViewGrid::RecomputeTops(size_t from) {
    int64_t y = from > 0 && from <= rows_.size() ? rows_[from - 1].top + rows_[from - 1].height : 0;
    if (from > rows_.size()) return;
    for (size_t i = from; i < rows_.size(); ++i) {
        rows_[i].top = y;
        y += rows_[i].height;
    }
}

// The sum mixes measured and estimated heights, so the scroll range shifts while rows are still
// being measured.
int64_t DirectoryViewGrid::GetContentHeight() const {
    if (rows_.empty()) return 0;
    return rows_.back().top + rows_.back().height;
}

int64_t DirectoryViewGrid::GetMaxScrollY() const {
    // The floor of 2 is the one that the step sizes and bar_layout's callers also use, so that the
    // range and the thumb are worked out from the same content height. Content of 1000 in a client
    // area of 400 gives 600.
    return std::max<int64_t>(0, std::max<int64_t>(GetContentHeight(), 2) - GetClientHeight());
}

int DirectoryViewGrid::ScrollBarWidth() {
    return GetSystemMetrics(SM_CXVSCROLL);
}

int DirectoryViewGrid::GetClientWidth() const {
    if (!IsWindow()) return 0;
    RECT c{};
    GetClientRect(GetSafeHwnd(), &c);
    // The bar's width is taken off even when the list fits the window. The layout width thus does
    // not depend on the length of the list, and new heights cannot set off another layout by
    // making the bar come or go.
    return std::max<int>(0, c.right - c.left - ScrollBarWidth());
}

int DirectoryViewGrid::GetClientHeight() const {
    if (!IsWindow()) return 0;
    RECT c{};
    GetClientRect(GetSafeHwnd(), &c);
    return std::max<int>(0, c.bottom - c.top);
}

int DirectoryViewGrid::GetLineStep() const {
    // One line is a hundredth of the content: 20000 pixels give 200, so long lists scroll in
    // larger steps. The lower bound of 1 keeps the arrows working on very short lists.
    return static_cast<int>(std::max<int64_t>(1, std::max<int64_t>(GetContentHeight(), 2) / 100));
}

int DirectoryViewGrid::GetPageStep() const {
    return static_cast<int>(std::max<int64_t>(1, std::max<int64_t>(GetContentHeight(), 2) / 10));
}

// Binary search for the first row whose bottom lies below y; the result is the row count when y is
// at or past the end. With rows at 0, 100 and 250, y = 100 gives row 1, because the bottom of row
// 0 is exactly 100. Rows of height 0 are passed over in the same way.
size_t DirectoryViewGrid::FirstRowBelow(int64_t y) const {
    // Rows are contiguous, so their bottoms ascend.
    size_t lo = 0, hi = rows_.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (rows_[mid].top + rows_[mid].height > y)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

long DirectoryViewGrid::CellFromPoint(POINT p) const {
    // The point is in client coordinates. The bar lies outside GetClientWidth, so a point on it
    // hits no cell, and neither does the (-1, -1) that callers pass for "nowhere".
    if (p.x < 0 || p.y < 0 || p.x >= GetClientWidth() || p.y >= GetClientHeight()) return -1;
    const int64_t y = p.y + scroll_y_;
    size_t i = FirstRowBelow(y);
    if (i >= rows_.size() || rows_[i].top > y) return -1;
    return static_cast<long>(i);
}

// The index is sorted by pointer and then by row, so searching for the pair with row 0 lands on
// the entry of that cell if there is one. The cell is only compared, never called, so a pointer
// that is not in the list is simply not found.
long DirectoryViewGrid::RowOfCell(NorvCore::IDirectoryViewCell* cell) const {
    auto it =
        std::lower_bound(row_index_.begin(), row_index_.end(), std::make_pair(cell, uint32_t(0)));
    return it == row_index_.end() || it->first != cell ? -1 : static_cast<long>(it->second);
}

bool DirectoryViewGrid::FindCellRow(NorvCore::IDirectoryViewCell* cell, int64_t* top, int* height) {
    long i = RowOfCell(cell);
    if (i < 0) return false;
    *top = rows_[static_cast<size_t>(i)].top;
    *height = rows_[static_cast<size_t>(i)].height;
    return true;
}

HWND DirectoryViewGrid::GetVisibleWindow() const {
    HWND h = GetSafeHwnd();
    return h && IsWindowVisible(h) ? h : nullptr;
}

NorvPaintManager* DirectoryViewGrid::GetTheme() const {
    return context_ ? context_->GetWindowTheme() : nullptr;
}

bool DirectoryViewGrid::AnimationOn() const {
    // Animation counts as on until the option has been read, which Paint does once the window has
    // options. Only an option that was read as off turns it off.
    return !(animation_read_ && !animation_on_);
}

HDC DirectoryViewGrid::MeasuringDC() {
    if (!measure_dc_) {
        HDC window_dc = IsWindow() ? GetDC(GetSafeHwnd()) : nullptr;
        measure_dc_ = CreateCompatibleDC(window_dc);
        // One pixel is enough, since nothing is drawn for show here. The bitmap is made from the
        // window's context when there is one, because a bitmap compatible with a fresh memory
        // context would be monochrome.
        measure_bitmap_ = CreateCompatibleBitmap(window_dc ? window_dc : measure_dc_, 1, 1);
        if (window_dc) ReleaseDC(GetSafeHwnd(), window_dc);
        measure_old_ = SelectObject(measure_dc_, measure_bitmap_);
        SelectObject(measure_dc_, GetStockObject(DEFAULT_GUI_FONT));
    }
    return measure_dc_;
}

// Asks the cell for its height at the current width and tells whether the height changed. Only
// this row is updated: the tops of the rows below are out of date until RecomputeTops runs from
// it, which is why callers remember the lowest row they measured.
bool DirectoryViewGrid::MeasureRow(size_t i, HDC dc) {
    Row& r = rows_[i];
    const int old = r.height;
    int32_t h = 0;
    HRESULT hr = E_FAIL;
    try {
        hr = r.cell->CalcHeight(dc, GetClientWidth(), &h);
    } catch (...) {
        hr = E_FAIL;
    }
    if (FAILED(hr)) {
        // A failing cell keeps the height it had, or none.
        if (!r.known) r.height = 0;
    } else {
        r.height = std::clamp<int32_t>(h, 0, kMaxRowHeight);
        r.known = true;
        measured_sum_ += r.height;
        ++measured_count_;
    }
    // A row counts as measured even when its cell failed. Otherwise EnsureViewMeasured would find
    // it unmeasured on every pass and never end.
    if (!r.measured) {
        r.measured = true;
        if (unmeasured_ > 0) --unmeasured_;
    }
    r.changed = false;
    // Calculating the height may leave a laid-out document in the cell. The row is listed once,
    // guarded by live, so that DropFarLayouts can let the document go later.
    if (!r.live) {
        r.live = true;
        live_rows_.push_back(i);
    }
    return r.height != old;
}

// Remembers the row at the top of the view and how far the view starts inside it. With the view at
// 260 and row 2 starting at 250, that is row 2 with an offset of 10.
DirectoryViewGrid::Anchor DirectoryViewGrid::TakeAnchor() const {
    Anchor a;
    size_t i = FirstRowBelow(scroll_y_);
    if (i >= rows_.size()) return a;
    a.row = static_cast<long>(i);
    a.offset = scroll_y_ - rows_[i].top;
    return a;
}

void DirectoryViewGrid::RestoreAnchor(const Anchor& a) {
    int64_t y = 0;
    if (a.row >= 0 && static_cast<size_t>(a.row) < rows_.size()) {
        const Row& r = rows_[static_cast<size_t>(a.row)];
        // If row 2 has moved from 250 to 300, an offset of 10 now gives 310, and the user sees the
        // same part of the same card. A row that has become shorter than the offset is limited to
        // its end.
        y = r.top + std::min<int64_t>(r.height, a.offset);
    }
    y = std::clamp<int64_t>(y, 0, GetMaxScrollY());
    if (y != scroll_y_) {
        scroll_y_ = y;
        Invalidate();
    }
}

void DirectoryViewGrid::SetSideBySide(SideBySide mode) {
    g_side_by_side = int(mode);
}

size_t DirectoryViewGrid::SideBySideHelpers(size_t pieces) {
    return side_by_side_helpers(pieces);
}

// Does the costly part of the layout ahead of MeasureRow, in three steps: PrepareLayout on this
// thread, the returned work on several threads, FinishLayout on this thread again. It sets no
// heights. Rows it leaves out, or all of them when there are no helpers, are laid out when
// MeasureRow asks for their height.
void DirectoryViewGrid::LayOutSideBySide(const std::vector<size_t>& rows) {
    const size_t helpers = side_by_side_helpers(rows.size());
    if (helpers == 0) return;
    const int W = GetClientWidth();
    std::vector<Private::IDirectoryViewCellLayoutPtr> cells;
    std::vector<std::function<void()>> work;
    for (size_t i : rows) {
        Private::IDirectoryViewCellLayoutPtr layout(rows_[i].cell.GetInterfacePtr());
        // The conversion asks the cell for the layout interface and gives null when the cell does
        // not have it; such a cell is left to MeasureRow.
        if (!layout) continue;
        std::function<void()> w;
        HRESULT hr = S_FALSE;
        try {
            hr = layout->PrepareLayout(W, &w);
        } catch (...) {
            hr = E_FAIL;
        }
        if (hr != S_OK || !w) continue;
        // cells and work grow together, so index k names the same card in both and in failed. The
        // pointers also keep the cells alive while the threads work.
        cells.push_back(layout);
        work.push_back(std::move(w));
    }
    const std::vector<char> failed = run_side_by_side(work, helpers);
    // Each cell whose work was queued gets its FinishLayout, also when the work threw, so that no
    // cell is left half prepared.
    for (size_t k = 0; k < cells.size(); ++k) {
        try {
            cells[k]->FinishLayout(failed[k] != 0);
        } catch (...) {
        }
    }
}

// Repeats until all rows in view are measured, since real heights can bring in further rows. If
// three rows estimated at 200 fill a view of 600 and turn out to be 100 each, the next pass finds
// three more rows in view.
void DirectoryViewGrid::EnsureViewMeasured() {
    const int H = GetClientHeight();
    if (rows_.empty() || GetClientWidth() <= 0) return;
    // Each pass measures at least one row, so this ends.
    for (;;) {
        const Anchor a = TakeAnchor();
        size_t first = FirstRowBelow(scroll_y_);
        if (first >= rows_.size() && !rows_.empty()) {
            // Scrolled past the end (heights shrank): the last screenful.
            scroll_y_ = GetMaxScrollY();
            first = FirstRowBelow(scroll_y_);
        }
        size_t lowest = rows_.size();
        HDC dc = nullptr;
        std::vector<size_t> coming;
        for (size_t i = first; i < rows_.size() && rows_[i].top < scroll_y_ + H; ++i)
            if (!rows_[i].measured) coming.push_back(i);
        LayOutSideBySide(coming);
        // MeasureRow changes heights but not tops, so this loop visits exactly the rows gathered
        // above. The tops are put right once per pass, after it.
        for (size_t i = first; i < rows_.size() && rows_[i].top < scroll_y_ + H; ++i) {
            if (rows_[i].measured) continue;
            if (!dc) dc = MeasuringDC();
            MeasureRow(i, dc);
            lowest = std::min(lowest, i);
        }
        if (lowest == rows_.size()) break;
        RecomputeTops(lowest);
        RestoreAnchor(a);
    }
}

void DirectoryViewGrid::FullLayout() {
    const int W = GetClientWidth();
    if (!IsWindow() || W <= 0) {
        layout_pending_ = true;
        return;
    }
    // Heights of another width, or none yet, are estimates from now on.
    const int estimate = EstimateHeight();
    // An old height at another width is a better guess than the average, so only rows without a
    // known height take the estimate. All rows are marked unmeasured, because a new width can
    // change any of them.
    for (Row& r : rows_) {
        if (!r.known) r.height = estimate;
        r.measured = false;
        r.changed = false;
    }
    unmeasured_ = rows_.size();
    idle_down_ = 0;
    idle_up_ = rows_.size();
    laid_out_width_ = W;
    RecomputeTops();
    Anchor a;
    // The place stored in the list by Paint is used rather than the present scroll position, so a
    // list that is shown again opens where it was left.
    if (results_ && static_cast<size_t>(results_->first_visible_index) < rows_.size() &&
        results_->first_visible_index >= 0) {
        a.row = results_->first_visible_index;
        a.offset = results_->first_visible_offset;
    }
    scroll_y_ = 0;
    RestoreAnchor(a);
    // The rows in view are measured at once, keeping that place.
    if (a.row >= 0) {
        // RestoreAnchor limits the position to the estimated content, which may be too short. If
        // estimates allow scrolling to 400 but the saved row starts at 900, the view is set to 900
        // again, so that the rows measured next are the ones around the saved place.
        const Row& r = rows_[static_cast<size_t>(a.row)];
        scroll_y_ = r.top + std::min<int64_t>(r.height, a.offset);
    }
    EnsureViewMeasured();
    layout_pending_ = false;
    Invalidate();
}

void DirectoryViewGrid::RelayoutChanged() {
    // in_relayout_ stops a second run from inside the first, for example when a cell or the busy
    // indicator calls back into the grid while rows are being measured.
    if (!IsWindow() || GetClientWidth() <= 0 || in_relayout_) return;
    // A changed width makes every height doubtful, so the partial pass below would not be enough.
    if (layout_pending_ || GetClientWidth() != laid_out_width_) {
        if (results_) FullLayout();
        return;
    }
    in_relayout_ = true;
    bool busy = false;
    HDC dc = nullptr;
    const Anchor a = TakeAnchor();
    size_t lowest = rows_.size();
    // Changed rows in view are measured now, the others become estimates
    // measured when they come into view or at idle time.
    const int H = GetClientHeight();
    for (size_t i = FirstRowBelow(scroll_y_); i < rows_.size() && rows_[i].top < scroll_y_ + H;
         ++i) {
        if (rows_[i].measured) continue;
        // The busy indicator appears only when a row really has to be measured, and only once per
        // pass; the assignment inside the call remembers that it has to be switched off at the
        // end.
        if (!busy && context_) context_->SetBusy(busy = true);
        if (!dc) dc = MeasuringDC();
        MeasureRow(i, dc);
        lowest = std::min(lowest, i);
    }
    if (lowest < rows_.size()) {
        RecomputeTops(lowest);
        RestoreAnchor(a);
        // The new heights may have moved other unmeasured rows into view, and those were not
        // covered by the loop above.
        EnsureViewMeasured();
    }
    if (busy && context_) context_->SetBusy(false);
    in_relayout_ = false;
}

// Measures up to count rows at idle time and tells whether any are left, which OnIdle passes on to
// the message loop. Small portions keep the window responsive while the scroll range becomes
// exact.
bool DirectoryViewGrid::MeasureSome(int count) {
    if (!IsWindow() || GetClientWidth() <= 0 || in_relayout_) return false;
    if (unmeasured_ == 0 || rows_.empty()) return false;
    const Anchor a = TakeAnchor();
    const size_t first = FirstRowBelow(scroll_y_);
    size_t lowest = rows_.size();
    int done = 0;
    HDC dc = MeasuringDC();
    // Below the view first (where the user scrolls to), then above it.
    size_t i = std::max(idle_down_, first);
    for (; i < rows_.size() && done < count; ++i) {
        if (rows_[i].measured) continue;
        MeasureRow(i, dc);
        lowest = std::min(lowest, i);
        ++done;
    }
    idle_down_ = i;
    // idle_up_ is one past the next row to look at, and rows from the view downwards belong to the
    // first loop. With 100 rows and a view that starts at row 40, rows 40 to 99 are taken first,
    // then 39 down to 0.
    size_t j = std::min(idle_up_, std::min(first, rows_.size()));
    for (; j > 0 && done < count; --j) {
        if (rows_[j - 1].measured) continue;
        MeasureRow(j - 1, dc);
        lowest = std::min(lowest, j - 1);
        ++done;
    }
    idle_up_ = j;
    if (done == 0) {
        // Rows changed behind the cursors: count again and look again from
        // the view next time.
        idle_down_ = 0;
        idle_up_ = rows_.size();
        // If the scan began at row 40 and the user then scrolled up to row 20, rows 20 to 39 lie
        // above one cursor and below the other. They are found by this count, and the reset
        // cursors reach them on the next call.
        unmeasured_ = static_cast<size_t>(
            std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return !r.measured; }));
        return unmeasured_ > 0;
    }
    RecomputeTops(lowest);
    RestoreAnchor(a);
    UpdateScrollBar();
    // Measuring lays out whole documents. Dropping the distant ones after each portion keeps
    // memory from growing with the length of the list.
    DropFarLayouts();
    return unmeasured_ > 0;
}

size_t DirectoryViewGrid::GetLiveLayoutCount() const {
    size_t n = 0;
    for (const Row& r : rows_) {
        if (!r.live) continue;
        Private::IDirectoryViewCellLayoutPtr layout(r.cell.GetInterfacePtr());
        // A cell without the layout interface counts as holding a document, since there is no way
        // to ask it or to make it let go.
        if (!layout || layout->HasLayout() == S_OK) ++n;
    }
    return n;
}

// The part of the content that the view would show after one more wheel notch in the last
// direction, or one screen on if that is more. With content of 30000, a height of 600 and the view
// at 1000, a notch is 3 * 300 = 900, so the range is 1900 to 2500, or 100 to 700 when scrolling
// up.
void DirectoryViewGrid::PrefetchRange(int64_t* top, int64_t* bottom) const {
    const int64_t H = std::max(1, GetClientHeight());
    const int64_t step = std::max<int64_t>(H, int64_t(kWheelLines) * GetLineStep());
    int64_t t = scroll_dir_ >= 0 ? scroll_y_ + step : scroll_y_ - step;
    t = std::clamp<int64_t>(t, 0, GetMaxScrollY());
    *top = t;
    *bottom = t + H;
}

bool DirectoryViewGrid::Prefetch(int count) {
    if (!IsWindow() || GetClientWidth() <= 0 || rows_.empty() || in_relayout_) return false;
    int64_t top = 0, bottom = 0;
    PrefetchRange(&top, &bottom);
    const Anchor a = TakeAnchor();
    size_t lowest = rows_.size();
    int done = 0;
    HDC dc = nullptr;
    for (size_t i = FirstRowBelow(top); i < rows_.size() && rows_[i].top < bottom; ++i) {
        // Being measured is not enough here. A row whose document was dropped still has its
        // height, but it is laid out again so that the next scroll step can draw it without
        // waiting.
        if (rows_[i].live && rows_[i].measured) continue;
        if (done >= count) return true;
        if (!dc) dc = MeasuringDC();
        MeasureRow(i, dc);
        lowest = std::min(lowest, i);
        ++done;
    }
    if (lowest < rows_.size()) {
        RecomputeTops(lowest);
        RestoreAnchor(a);
        UpdateScrollBar();
    }
    return false;
}

// Lets go of the documents of rows outside both the view and the range that Prefetch fills.
// Keeping that range matters: otherwise the two methods would undo each other's work at every idle
// call.
void DirectoryViewGrid::DropFarLayouts() {
    const int64_t H = std::max(1, GetClientHeight());
    int64_t ahead_top = 0, ahead_bottom = 0;
    PrefetchRange(&ahead_top, &ahead_bottom);
    auto keep = [&](const Row& r) {
        const int64_t bottom = r.top + r.height;
        return (bottom > scroll_y_ && r.top < scroll_y_ + H) ||
               (bottom > ahead_top && r.top < ahead_bottom);
    };
    // live_rows_ is compacted in place. kept never passes k, so entries are written only where
    // they have already been read, and entries that no longer name a live row fall out.
    size_t kept = 0;
    for (size_t k = 0; k < live_rows_.size(); ++k) {
        const size_t i = live_rows_[k];
        if (i >= rows_.size() || !rows_[i].live) continue;
        Row& r = rows_[i];
        if (keep(r)) {
            live_rows_[kept++] = i;
            continue;
        }
        Private::IDirectoryViewCellLayoutPtr layout(r.cell.GetInterfacePtr());
        if (!layout) {
            live_rows_[kept++] = i;  // a cell that cannot drop keeps its document
            continue;
        }
        try {
            layout->DropLayout();
        } catch (...) {
        }
        // Only the document is gone. The height and the measured mark stay, so neither the tops
        // nor the scroll range move; the row is listed as live again when it is next measured or
        // drawn.
        r.live = false;
    }
    live_rows_.resize(kept);
}

void DirectoryViewGrid::ScrollTo(int64_t y) {
    y = std::clamp<int64_t>(y, 0, GetMaxScrollY());
    if (y == scroll_y_) return;
    // The direction is recorded only for a real movement, so pushing against the end of the list
    // does not turn the prefetch range around.
    scroll_dir_ = y > scroll_y_ ? 1 : -1;
    scroll_y_ = y;
    Invalidate();
}

void DirectoryViewGrid::Invalidate() {
    if (IsWindow()) InvalidateRect(GetSafeHwnd(), nullptr, TRUE);
}

void DirectoryViewGrid::UpdateScrollBar() {
    if (!IsWindow()) return;
    RECT bar = ScrollBarRect();
    InvalidateRect(GetSafeHwnd(), &bar, FALSE);
}

// ---- IDirectoryView ------------------------------------------------------------------------

void DirectoryViewGrid::OnCellChanged(NorvCore::IDirectoryViewCell* cell) {
    long i = RowOfCell(cell);
    if (i >= 0) {
        Row& r = rows_[static_cast<size_t>(i)];
        r.changed = true;
        // The counter is raised only when the mark really changes, so a cell that reports several
        // changes before the next layout is counted once. The old height stays in use as an
        // estimate until then.
        if (r.measured) {
            r.measured = false;
            ++unmeasured_;
        }
        // The changed row may lie behind either idle cursor, so both go back to their starting
        // ends.
        idle_down_ = 0;
        idle_up_ = rows_.size();
    }
    if (AnimationOn())
        animation_->Start(cell, true, &DirectoryAnimation::FillUpdatedCellBackground,
                          i >= 0 ? i : 0, true);
    Invalidate();
}

void DirectoryViewGrid::EnsureVisible(NorvCore::IDirectoryViewCell* cell) {
    long i = RowOfCell(cell);
    if (i < 0) return;
    // Brings the tops up to date before they are compared with the view.
    RelayoutChanged();
    const Row& r = rows_[static_cast<size_t>(i)];
    if (!r.measured && IsWindow() && GetClientWidth() > 0) {
        const Anchor a = TakeAnchor();
        MeasureRow(static_cast<size_t>(i), MeasuringDC());
        RecomputeTops(static_cast<size_t>(i));
        RestoreAnchor(a);
    }
    // e is the scroll position at which the row's bottom meets the bottom of the view. With H =
    // 600 and the view at 1000, a row of 200 at 1500 gives e = 1100, and the list moves just that
    // far. A row of 800 at 1200 gives e = 1400, but its top at 1200 wins, so a card taller than
    // the view shows its beginning. A row outside the view or cut off at the top goes to the top
    // edge.
    const int64_t t = r.top, h = r.height, H = GetClientHeight(), y = scroll_y_;
    const int64_t e = t + h - H;
    if (t < y + H && t + h > y && t >= y) {
        if (e <= y) return;
        ScrollTo(std::min(e, t));
    } else {
        ScrollTo(t);
    }
    EnsureViewMeasured();
}

HRESULT DirectoryViewCOMObject::OnCellChanged(NorvCore::IDirectoryViewCell* cell) {
    if (!cell) return E_INVALIDARG;
    DirectoryViewGrid* grid = GetContent();
    if (!grid) return E_FAIL;
    // com_guarded keeps C++ exceptions from crossing the COM boundary, and whatever failure it
    // reports is passed on as E_FAIL.
    return com_guarded([&] {
               grid->OnCellChanged(cell);
               return S_OK;
           }) == S_OK
               ? S_OK
               : E_FAIL;
}

HRESULT DirectoryViewCOMObject::EnsureVisible(NorvCore::IDirectoryViewCell* cell) {
    if (!cell) return E_INVALIDARG;
    DirectoryViewGrid* grid = GetContent();
    if (!grid) return E_FAIL;
    return com_guarded([&] {
               grid->EnsureVisible(cell);
               return S_OK;
           }) == S_OK
               ? S_OK
               : E_FAIL;
}

// ---- mouse ---------------------------------------------------------------------------------

void DirectoryViewGrid::FadeOut(size_t row) {
    animation_->Start(rows_[row].cell, false, &DirectoryAnimation::DrawActiveCellBorder,
                      static_cast<int64_t>(row), true);
}

// Makes the cell under the point the active one. A point outside the cells, such as (-1, -1),
// leaves none active.
void DirectoryViewGrid::UpdateHover(POINT p) {
    long i = CellFromPoint(p);
    NorvCore::IDirectoryViewCell* cell =
        i >= 0 ? rows_[static_cast<size_t>(i)].cell.GetInterfacePtr() : nullptr;
    if (cell == active_) return;
    // The old cell's border fades out only if the cell is still in the list, because the fade
    // needs its row.
    if (active_ && AnimationOn()) {
        long old = RowOfCell(active_);
        if (old >= 0) FadeOut(static_cast<size_t>(old));
    }
    active_ = cell;
    // A fade still running on this cell would mix with the full border that Paint now draws around
    // it.
    if (cell && AnimationOn()) animation_->Remove(cell);
    Invalidate();
}

bool DirectoryViewGrid::PreTranslate(MSG& msg) {
    // Sees the mouse moves of the whole message loop, so a move over another of its windows also
    // ends the hover. The result is false in every case: the message is only watched and still
    // reaches its window.
    if (msg.message != WM_MOUSEMOVE || !IsWindow()) return false;
    if (msg.hwnd == GetSafeHwnd()) {
        UpdateHover(POINT{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)});
    } else if (active_) {
        UpdateHover(POINT{-1, -1});
    }
    return false;
}

bool DirectoryViewGrid::OnIdle() {
    // The documents of the last results go once the new ones are painted.
    DirectoryHTMLViewCellCOMObject::ReleaseRetiredDocuments();
    if (!IsWindow()) return false;
    RelayoutChanged();
    if (active_) {
        POINT p{-1, -1};
        // When the pointer leaves for another program, no move message arrives here, so the real
        // pointer position is looked up at idle time. A window lying over the grid counts as
        // leaving it too.
        if (GetCursorPos(&p) && WindowFromPoint(p) == GetSafeHwnd())
            ScreenToClient(GetSafeHwnd(), &p);
        else
            p = POINT{-1, -1};
        UpdateHover(p);
    }
    // The next wheel step's rows first, then the unmeasured rest.
    if (Prefetch(kIdleBatch)) return true;
    return MeasureSome(kIdleBatch);
}

void DirectoryViewGrid::OnWheel(int delta) {
    // Fine-grained wheels send parts of a notch, which are added up: three deltas of 40 make one
    // step. Division rounds towards zero, so a sum of -180 is one notch down with -60 kept for
    // later.
    wheel_rest_ += delta;
    const int notches = wheel_rest_ / WHEEL_DELTA;
    if (notches == 0) return;
    wheel_rest_ -= notches * WHEEL_DELTA;
    const int steps = notches < 0 ? -notches : notches;
    for (int s = 0; s < steps; ++s) {
        const int64_t before = scroll_y_;
        ScrollTo(scroll_y_ + (notches < 0 ? 1 : -1) * int64_t(kWheelLines) * GetLineStep());
        // The position did not move, so the end of the list is reached and further notches would
        // do nothing.
        if (before == scroll_y_) break;
        RelayoutChanged();
        // Paints each step at once; otherwise several notches would merge into a single jump on
        // the screen.
        UpdateWindow(GetSafeHwnd());
    }
}

// ---- the scroll bar ------------------------------------------------------------------------

RECT DirectoryViewGrid::ScrollBarRect() const {
    const int W = GetClientWidth();
    return RECT{W, 0, W + ScrollBarWidth(), GetClientHeight()};
}

namespace {

struct bar_parts {
    RECT up, down, track, thumb;
    bool enabled;
};

// Divides the bar into arrows, track and thumb. A bar 17 wide and 434 high has arrows of 17 and a
// track of 400; with content 4340 and client 434 the thumb is 400 * 434 / 4340 = 40. At scroll
// 1953 of 3906 it stands 180 below the track's top, from 197 to 237. When everything fits, the
// thumb stays empty at the track's top.
bar_parts bar_layout(const RECT& bar, int64_t content, int64_t client, int64_t scroll) {
    bar_parts p{};
    const int w = bar.right - bar.left;
    // On a very low window the two arrows share the height and leave no track, instead of
    // overlapping.
    const int arrow = std::min<int>(w, (bar.bottom - bar.top) / 2);
    p.up = RECT{bar.left, bar.top, bar.right, bar.top + arrow};
    p.down = RECT{bar.left, bar.bottom - arrow, bar.right, bar.bottom};
    p.track = RECT{bar.left, p.up.bottom, bar.right, p.down.top};
    p.enabled = content > client && client > 0;
    p.thumb = RECT{bar.left, p.track.top, bar.right, p.track.top};
    const int64_t track = p.track.bottom - p.track.top;
    if (p.enabled && track > 0) {
        int64_t thumb = std::max<int64_t>(kMinThumb, track * client / content);
        thumb = std::min(thumb, track);
        const int64_t range = content - client;
        const int64_t at = range > 0 ? (track - thumb) * scroll / range : 0;
        p.thumb.top = static_cast<LONG>(p.track.top + at);
        p.thumb.bottom = static_cast<LONG>(p.thumb.top + thumb);
    }
    return p;
}

void draw_arrow(HDC dc, const RECT& r, bool up, COLORREF c) {
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // Four rows of 1, 3, 5 and 7 pixels form the triangle: the tip lies at cy - 2 for the upward
    // arrow and at cy + 1 for the downward one.
    for (int k = 0; k < 4; ++k) {
        const int y = up ? cy - 2 + k : cy + 1 - k;
        fill(dc, RECT{cx - k, y, cx + k + 1, y + 1}, c);
    }
}

}  // namespace

void DirectoryViewGrid::PaintScrollBar(HDC dc) {
    const RECT bar = ScrollBarRect();
    if (empty(bar)) return;
    // ScrollBarPress calls bar_layout with the same values, so the parts that are drawn are also
    // the parts that react.
    const bar_parts p =
        bar_layout(bar, std::max<int64_t>(GetContentHeight(), 2), GetClientHeight(), scroll_y_);
    fill(dc, bar, RGB(240, 240, 240));
    const COLORREF arrow = p.enabled ? RGB(96, 96, 96) : RGB(190, 190, 190);
    fill(dc, p.up, RGB(225, 225, 225));
    fill(dc, p.down, RGB(225, 225, 225));
    draw_arrow(dc, p.up, true, arrow);
    draw_arrow(dc, p.down, false, arrow);
    if (p.enabled) {
        RECT t{p.thumb.left + 2, p.thumb.top, p.thumb.right - 2, p.thumb.bottom};
        fill(dc, t, dragging_thumb_ ? RGB(120, 120, 120) : RGB(168, 168, 168));
    }
}

bool DirectoryViewGrid::ScrollBarPress(POINT pt) {
    const RECT bar = ScrollBarRect();
    if (pt.x < bar.left || pt.x >= bar.right || pt.y < bar.top || pt.y >= bar.bottom) return false;
    const bar_parts p =
        bar_layout(bar, std::max<int64_t>(GetContentHeight(), 2), GetClientHeight(), scroll_y_);
    // The press still belongs to the bar when there is nothing to scroll. true tells the caller
    // not to treat it as the start of a click on a card.
    if (!p.enabled) return true;
    auto inside = [&](const RECT& r) { return pt.y >= r.top && pt.y < r.bottom; };
    if (inside(p.up))
        ScrollTo(scroll_y_ - GetLineStep());
    else if (inside(p.down))
        ScrollTo(scroll_y_ + GetLineStep());
    else if (inside(p.thumb)) {
        // The starting point and the scroll position at that moment are kept for the whole drag.
        // The capture lets the drag go on when the pointer leaves the narrow bar or the window.
        dragging_thumb_ = true;
        drag_from_ = pt.y;
        drag_scroll_ = scroll_y_;
        SetCapture(GetSafeHwnd());
    } else if (pt.y < p.thumb.top)
        ScrollTo(scroll_y_ - GetPageStep());
    else
        ScrollTo(scroll_y_ + GetPageStep());
    RelayoutChanged();
    UpdateScrollBar();
    return true;
}

// ---- tool tips -----------------------------------------------------------------------------

std::optional<RibbonToolTipsHelper::ToolInfo> DirectoryViewGrid::GetToolTipInfo(POINT point) {
    try {
        // The window has no frame: window and client coordinates agree.
        long i = CellFromPoint(point);
        if (i < 0) return std::nullopt;
        const Row& r = rows_[static_cast<size_t>(i)];
        _com_ptr_t<TooltipInfoFiller> filler(TooltipInfoFiller::create<TooltipInfoFiller>(), false);
        NorvCore::IDevPointPtr local(
            NorvUtil::DevPointFromXY(point.x, static_cast<int32_t>(point.y + scroll_y_ - r.top)),
            false);
        VARIANT_BOOL done = VARIANT_FALSE;
        if (r.cell->HitTest(local, filler.GetInterfacePtr(), &done) != S_OK || !done)
            return std::nullopt;
        std::optional<RibbonToolTipsHelper::ToolInfo> info = filler->TakeToolInfo();
        if (!info) return std::nullopt;
        // The cell works in its own coordinates, with 0 at its top, so the point goes in shifted
        // and the rectangle comes back shifted the other way. For a row at 250 with the view at
        // 200, y = 80 becomes 30 for the cell, and its rectangle top of 20 becomes 70 in the
        // window.
        const int64_t dy = r.top - scroll_y_;
        info->rect.top = static_cast<LONG>(info->rect.top + dy);
        info->rect.bottom = static_cast<LONG>(info->rect.bottom + dy);
        return info;
    } catch (...) {
        return std::nullopt;
    }
}

// ---- painting ------------------------------------------------------------------------------

std::u16string DirectoryViewGrid::DescribeSearch(const std::u16string& description) {
    // Joins the top-level elements into one sentence. The caption "Search", the description
    // "Category" and the criteria "cafe" and "open now" give "Search. Category cafe, open now". A
    // text that does not parse gives an empty line, and PaintEmpty then draws only its own
    // message.
    std::u16string line;
    TiXmlDocument doc;
    doc.Parse(unicore::to_utf8(description).c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error()) return line;
    if (const TiXmlElement* c = doc.FirstChildElement("caption")) {
        std::u16string t = text_of(c);
        if (!t.empty()) line = t + u". ";
    }
    bool last_criterion = false;
    // The caption is met again in this loop but matches neither name, so it is not added twice.
    // Elements without text are skipped and do not break a run of criteria.
    for (const TiXmlElement* e = doc.FirstChildElement(); e; e = e->NextSiblingElement()) {
        const std::string name = e->Value() ? e->Value() : "";
        std::u16string t = text_of(e);
        if (t.empty()) continue;
        if (name == "description") {
            if (last_criterion) line += u" ";
            line += t + u" ";
            last_criterion = false;
        } else if (name == "criterion") {
            if (last_criterion) line += u", ";
            line += t;
            last_criterion = true;
        }
    }
    return line;
}

void DirectoryViewGrid::PaintEmpty(HDC dc, const RECT& client) {
    NorvPaintManager* theme = GetTheme();
    HFONT own = nullptr;
    HFONT font = theme ? theme->GetRegularBoldFont() : nullptr;
    if (!font)
        font = own =
            CreateFontW(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    RECT r{client.left + 5, client.top + 4, client.right - 5, client.bottom};
    const std::u16string line =
        DescribeSearch(context_ ? context_->GetCurrentSearchDescription() : std::u16string());
    if (!line.empty()) {
        SetTextColor(dc, theme ? theme->GetCriteriaDirGreenFont() : kGreenText);
        // Moves the rectangle down by the height of the wrapped search line, so the message below
        // starts under it however many lines it took.
        r.top += draw_wrapped(dc, line, r);
    }
    SetTextColor(dc, theme ? theme->GetCriteriaDirRedFont() : kRedText);
    draw_wrapped(dc, unicore::load_resource_string(kNothingFoundString), r);
    // The font is taken out of the context before it is deleted. Only the font made here is
    // deleted; the theme's font is borrowed.
    SelectObject(dc, old);
    if (own) DeleteObject(own);
}

void DirectoryViewGrid::Paint(HDC target, const RECT& clip_in) {
    // Heights may have changed since the last paint. Everything below reads tops and the scroll
    // position, so they are settled first.
    RelayoutChanged();
    RECT client{0, 0, GetClientWidth() + ScrollBarWidth(), GetClientHeight()};
    const RECT clip = intersect(clip_in, client);
    if (empty(clip)) return;
    // One off-screen buffer of the client's size, kept from paint to paint
    // (client coordinates; the clip's part is drawn and copied).
    if (!buffer_dc_ || buffer_w_ != client.right || buffer_h_ != client.bottom) {
        FreeBuffer();
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = client.right;
        // A negative height makes a top-down bitmap, whose first line in memory is the top one.
        // The pixel address worked out for the fades depends on that.
        bi.bmiHeader.biHeight = -client.bottom;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        buffer_dc_ = CreateCompatibleDC(target);
        buffer_bitmap_ =
            CreateDIBSection(buffer_dc_, &bi, DIB_RGB_COLORS, &buffer_bits_, nullptr, 0);
        if (!buffer_bitmap_ || !buffer_bits_) {
            FreeBuffer();
            return;
        }
        buffer_old_ = SelectObject(buffer_dc_, buffer_bitmap_);
        buffer_w_ = client.right;
        buffer_h_ = client.bottom;
    }
    HDC mem = buffer_dc_;
    void* bits = buffer_bits_;
    const int stride = buffer_w_;
    // The buffer's context is kept from paint to paint. Without saving and restoring it, the clip
    // regions would go on shrinking with every paint.
    const int saved = SaveDC(mem);
    IntersectClipRect(mem, clip.left, clip.top, clip.right, clip.bottom);
    HGDIOBJ old_font = SelectObject(mem, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(mem, TRANSPARENT);

    const int W = GetClientWidth();
    const RECT cells = intersect(clip, RECT{0, 0, W, GetClientHeight()});
    if (results_ && !rows_.empty()) {
        // Where the list is scrolled to, for when it is shown again.
        size_t top_row = FirstRowBelow(scroll_y_);
        results_->first_visible_index = static_cast<int>(top_row);
        results_->first_visible_offset =
            top_row < rows_.size() ? static_cast<int>(scroll_y_ - rows_[top_row].top) : 0;
        std::vector<size_t> visible;
        const int64_t ctop = scroll_y_ + cells.top, cbottom = scroll_y_ + cells.bottom;
        size_t i = FirstRowBelow(ctop);
        if (!empty(cells))
            for (; i < rows_.size() && rows_[i].top < cbottom; ++i) visible.push_back(i);
        // The part of a row to be drawn, in the row's own coordinates. With the view from 260 to
        // 860, a row of 100 at 250 gives 10 to 100, and one at 800 gives 0 to 60.
        auto band_of = [&](const Row& r) {
            return RECT{cells.left, static_cast<LONG>(std::max<int64_t>(ctop - r.top, 0)),
                        cells.right,
                        static_cast<LONG>(std::min<int64_t>(cbottom - r.top, r.height))};
        };
        // Backgrounds.
        for (size_t k : visible) {
            const Row& r = rows_[k];
            const int dy = static_cast<int>(r.top - scroll_y_);
            RECT band = band_of(r);
            OffsetRect(&band, 0, dy);
            fill(mem, band, DirectoryAnimation::RowColor(static_cast<int64_t>(k)));
            if (r.cell.GetInterfacePtr() == active_) {
                SaveDC(mem);
                IntersectClipRect(mem, cells.left, cells.top, cells.right, cells.bottom);
                // The border is drawn for the whole row, not for the band, and the clip cuts it.
                // Using the band would put an edge in the middle of a card that is only partly
                // repainted.
                DirectoryAnimation::DrawActiveCellBorder(
                    GetTheme(), mem, RECT{0, dy, laid_out_width_, dy + r.height});
                RestoreDC(mem, -1);
            }
        }
        // Fades.
        if (!animation_read_) {
            if (NorvShell::IOptionValueT<bool>* o =
                    context_ ? context_->GetAnimationOption() : nullptr) {
                animation_read_ = true;
                animation_on_ = o->Get();
            }
        }
        if (!AnimationOn()) {
            animation_->Reset();
        } else if (!empty(cells)) {
            animation_->BeginPaint();
            // GDI may hold back drawing calls. They have to be finished before the fades write
            // straight into the bitmap's memory, or the backgrounds could land on top of them.
            GdiFlush();
            // Points to the top left pixel of the cells' part. stride counts pixels, not bytes:
            // with a stride of 800, top 10 and left 5 it is pixel 8005.
            uint32_t* px =
                static_cast<uint32_t*>(bits) + static_cast<size_t>(cells.top) * stride + cells.left;
            for (size_t k : visible) animation_->DrawCell(rows_[k].cell, px, stride, cells);
        }
        // Content.
        for (size_t k : visible) {
            const Row& r = rows_[k];
            const RECT band = band_of(r);
            if (empty(band)) continue;
            const int dy = static_cast<int>(r.top - scroll_y_);
            const int saved = SaveDC(mem);
            // The origin is moved first and the clip set after it, because IntersectClipRect takes
            // the shifted coordinates and band is given in the row's own. The cell can then draw
            // as if its top were at 0.
            OffsetViewportOrgEx(mem, 0, dy, nullptr);
            IntersectClipRect(mem, band.left, band.top, band.right, band.bottom);
            try {
                NorvCore::IDevRectPtr b(NorvUtil::DevRectFromRect(band), false);
                r.cell->Draw(mem, b);
            } catch (...) {
                // A failing row is skipped.
            }
            RestoreDC(mem, saved);
            // Drawing may have laid out a document that had been dropped. Without this entry
            // DropFarLayouts would not find it again.
            if (!rows_[k].live) {
                rows_[k].live = true;
                live_rows_.push_back(k);
            }
        }
        // Below the last row.
        const int64_t end = GetContentHeight();
        // The rest of the view gets the colour that a next row would have, so a short list does
        // not end in a patch left over from an earlier paint.
        if (end < cbottom)
            fill(mem,
                 RECT{cells.left, static_cast<LONG>(std::max<int64_t>(end - scroll_y_, cells.top)),
                      cells.right, cells.bottom},
                 DirectoryAnimation::RowColor(static_cast<int64_t>(rows_.size())));
    } else {
        fill(mem, cells, RGB(255, 255, 255));
        SaveDC(mem);
        IntersectClipRect(mem, cells.left, cells.top, cells.right, cells.bottom);
        PaintEmpty(mem, RECT{0, 0, W, GetClientHeight()});
        RestoreDC(mem, -1);
    }
    PaintScrollBar(mem);
    SelectObject(mem, old_font);
    RestoreDC(mem, saved);
    BitBlt(target, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, mem,
           clip.left, clip.top, SRCCOPY);
    // Runs after drawing, when the rows in view are certain and the documents just made are on the
    // list.
    DropFarLayouts();
}

void DirectoryViewGrid::FreeBuffer() {
    if (buffer_dc_) {
        // The bitmap can be deleted only after it has been taken out of the context. The method
        // also clears up a buffer that was only half made, and a second call does nothing.
        SelectObject(buffer_dc_, buffer_old_);
        DeleteDC(buffer_dc_);
    }
    if (buffer_bitmap_) DeleteObject(buffer_bitmap_);
    buffer_dc_ = nullptr;
    buffer_bitmap_ = nullptr;
    buffer_bits_ = nullptr;
    buffer_old_ = nullptr;
    buffer_w_ = buffer_h_ = 0;
}

// ---- messages ------------------------------------------------------------------------------

LRESULT DirectoryViewGrid::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
    const HWND hwnd = GetSafeHwnd();
    switch (msg) {
        case WM_CREATE:
            scroll_y_ = 0;
            loop_ = context_ ? context_->GetMessageLoop() : nullptr;
            if (loop_) {
                // Both handlers are bound to the life of the window: added here and removed in
                // WM_DESTROY or in the destructor, whichever comes first. loop_ set to null marks
                // them as removed.
                filter_id_ = loop_->add_filter([this](MSG& m) { return PreTranslate(m); });
                idle_id_ = loop_->add_idle_handler([this](long) { return OnIdle(); });
            }
            return 0;
        case WM_DESTROY:
            if (loop_) {
                loop_->remove_filter(filter_id_);
                loop_->remove_idle_handler(idle_id_);
                loop_ = nullptr;
            }
            handled = false;
            return 0;
        case WM_ERASEBKGND:
            // Claims the background as erased. Paint covers the whole clip from its buffer, so
            // erasing first would only make the window flicker.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            if (dc) Paint(dc, ps.rcPaint);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_PRINTCLIENT: {
            RECT c{};
            GetClientRect(hwnd, &c);
            Paint(reinterpret_cast<HDC>(wparam), c);
            return 0;
        }
        case WM_SIZE: {
            const int W = GetClientWidth();
            // A new width needs new heights for all rows. When only the height changed, ScrollTo
            // with the present position brings it back into the new range.
            if ((layout_pending_ || W != laid_out_width_) && results_ && W > 0)
                FullLayout();
            else
                ScrollTo(scroll_y_);
            Invalidate();
            return 0;
        }
        case WM_SETCURSOR: {
            if (reinterpret_cast<HWND>(wparam) != hwnd || LOWORD(lparam) != HTCLIENT) {
                handled = false;
                return 0;
            }
            POINT p{};
            GetCursorPos(&p);
            ScreenToClient(hwnd, &p);
            long i = CellFromPoint(p);
            if (i >= 0) {
                const Row& r = rows_[static_cast<size_t>(i)];
                try {
                    NorvCore::IDevPointPtr local(
                        NorvUtil::DevPointFromXY(p.x,
                                                 static_cast<int32_t>(p.y + scroll_y_ - r.top)),
                        false);
                    VARIANT_BOOL done = VARIANT_FALSE;
                    if (r.cell->OnSetCursor(local, &done) == S_OK && done) return TRUE;
                } catch (...) {
                }
            }
            handled = false;
            return 0;
        }
        case WM_CONTEXTMENU: {
            if (reinterpret_cast<HWND>(wparam) != hwnd) {
                handled = false;
                return 0;
            }
            POINT screen{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            // Windows sends (-1, -1) when the menu is asked for from the keyboard; there is no
            // point to look up a cell for, so the message is passed on.
            if (screen.x == -1 && screen.y == -1) {
                handled = false;
                return 0;
            }
            bool shown = false;
            try {
                shown = OnContextMenu(screen);
            } catch (...) {
                shown = false;
            }
            handled = shown;
            return 0;
        }
        case WM_MOUSEMOVE:
            if (dragging_thumb_) {
                // The layout is taken at the scroll position where the drag began, and the
                // distance is measured from the first press, so rounding does not add up over many
                // moves. With 360 pixels of travel and a range of 3906, dragging 36 pixels scrolls
                // by 390.
                const bar_parts p =
                    bar_layout(ScrollBarRect(), std::max<int64_t>(GetContentHeight(), 2),
                               GetClientHeight(), drag_scroll_);
                const int64_t track =
                    (p.track.bottom - p.track.top) - (p.thumb.bottom - p.thumb.top);
                const int64_t range = GetMaxScrollY();
                if (track > 0)
                    ScrollTo(drag_scroll_ + (GET_Y_LPARAM(lparam) - drag_from_) * range / track);
                RelayoutChanged();
                UpdateScrollBar();
            }
            return 0;
        case WM_LBUTTONDOWN: {
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            // The grid takes the focus, so that the wheel comes to it.
            if (GetFocus() != hwnd) SetFocus(hwnd);
            // The bar is asked first. Only a press outside it starts a possible click, which
            // WM_LBUTTONUP completes.
            if (ScrollBarPress(p)) return 0;
            SetCapture(hwnd);
            captured_ = true;
            down_ = p;
            return 0;
        }
        case WM_LBUTTONDBLCLK: {
            // A second quick press on the scroll bar scrolls again, as a
            // press does; on a card it is nothing.
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            ScrollBarPress(p);
            return 0;
        }
        case WM_LBUTTONUP: {
            if (dragging_thumb_) {
                dragging_thumb_ = false;
                if (GetCapture() == hwnd) ReleaseCapture();
                UpdateScrollBar();
                return 0;
            }
            if (!captured_) return 0;
            captured_ = false;
            if (GetCapture() == hwnd) ReleaseCapture();
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            // A press that moved by more than one pixel in either direction is not a click, so
            // dragging across a card does not open a link.
            if (std::abs(p.x - down_.x) > 1 || std::abs(p.y - down_.y) > 1) return 0;
            long i = CellFromPoint(p);
            if (i < 0) return 0;
            // The cell may change the list; hold it for the call.
            NorvCore::IDirectoryViewCellPtr cell = rows_[static_cast<size_t>(i)].cell;
            const int64_t top = rows_[static_cast<size_t>(i)].top;
            try {
                NorvCore::IDevPointPtr local(
                    NorvUtil::DevPointFromXY(p.x, static_cast<int32_t>(p.y + scroll_y_ - top)),
                    false);
                cell->OnClick(local);
            } catch (...) {
            }
            return 0;
        }
        case WM_CAPTURECHANGED:
            // Another window took the capture, or it was released here. No button-up can be
            // counted on any more, so both a thumb drag and a pending click end.
            captured_ = false;
            dragging_thumb_ = false;
            handled = false;
            return 0;
        case WM_MOUSEWHEEL:
            OnWheel(GET_WHEEL_DELTA_WPARAM(wparam));
            return 0;
        default:
            handled = false;
            return 0;
    }
}

}  // namespace NorvDirectory
