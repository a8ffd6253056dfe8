/*
 * Turns containers of elements into printed pages, and converts between hundredths of a millimetre
 * and device units. Layout has a layout manager place the children and keeps the result; drawing a
 * page looks up each enabled child's pieces there and has the child's own job print into them. An
 * element serves as its own job, counting the pages done. It also keeps its children's jobs
 * between pages, so that pages drawn in order need no replay. The column variant chooses a column
 * count before the layout.
 */
#include "print/print_element.h"

#include <algorithm>

#include "print/print_layout.h"

namespace NorvPrint {

namespace {

// Falls back to 96 for a null DC or a resolution of 0, so the divisions below never divide by
// zero.
int dpi(HDC dc, int index) {
    int v = dc ? GetDeviceCaps(dc, index) : 0;
    return v > 0 ? v : 96;
}

}  // namespace

// An inch is 2540 hundredths of a millimetre. MulDiv rounds to the nearest unit and keeps a 64-bit
// product: 1000 at 96 dpi is 37.8, so 38.
int HmmToDeviceX(HDC dc, int hmm) { return MulDiv(hmm, dpi(dc, LOGPIXELSX), 2540); }
int HmmToDeviceY(HDC dc, int hmm) { return MulDiv(hmm, dpi(dc, LOGPIXELSY), 2540); }
int DeviceToHmmX(HDC dc, int units) { return MulDiv(units, 2540, dpi(dc, LOGPIXELSX)); }
int DeviceToHmmY(HDC dc, int units) { return MulDiv(units, 2540, dpi(dc, LOGPIXELSY)); }

// ---- container --------------------------------------------------------------

void PrintElementContainerImpl::Check(int position) const {
    // Valid positions run from 0 to GetCount() - 1; an empty container has none.
    if (position < 0 || position >= GetCount())
        throw std::runtime_error("Invalid position for container element");
}

int PrintElementContainerImpl::AddElement(PrintElementPtr element, bool enabled) {
    entries_.push_back(entry{std::move(element), enabled});
    return GetCount() - 1;
}

void PrintElementContainerImpl::SetElementEnabled(int position, bool enabled) {
    Check(position);
    entries_[position].enabled = enabled;
}

bool PrintElementContainerImpl::IsElementEnabled(int position) const {
    Check(position);
    return entries_[position].enabled;
}

PrintElementPtr PrintElementContainerImpl::GetElement(int position) const {
    Check(position);
    return entries_[position].element;
}

// ---- element and job --------------------------------------------------------

PrintElementAndJobImpl::PrintElementAndJobImpl() = default;
PrintElementAndJobImpl::~PrintElementAndJobImpl() = default;

// The widest enabled child decides; without a container or children the width is 0.
int PrintElementAndJobImpl::GetWidth(HDC dc, int available) {
    IPrintElementContainerInt* c = GetContainer();
    int w = 0;
    if (!c) return 0;
    for (int i = 0; i < c->GetCount(); ++i)
        if (c->IsElementEnabled(i))
            if (PrintElementPtr e = c->GetElement(i)) w = std::max(w, e->GetWidth(dc, available));
    return w;
}

// The job is this same object with its counter rewound, so a second call also rewinds a job handed
// out earlier. The element must be owned by a shared_ptr for shared_from_this to work.
PrintJobPtr PrintElementAndJobImpl::CreatePrintJob(HDC) {
    counter_ = 0;
    return std::static_pointer_cast<IElementPrintJob>(
        std::shared_ptr<PrintElementAndJobImpl>(shared_from_this()));
}

RECT PrintElementAndJobImpl::PrintPage(HDC dc, const RECT& offered) {
    // The counter moves first, so pages are numbered from 1.
    ++counter_;
    return PrintPageImpl(dc, counter_, offered, true);
}

RECT PrintElementAndJobImpl::MeasurePage(HDC dc, const RECT& offered) {
    ++counter_;
    return PrintPageImpl(dc, counter_, offered, false);
}

bool PrintElementAndJobImpl::HasMorePages() { return counter_ < GetPageCount(); }

// Takes the number of pages already done: after SkipTo(4) the next PrintPage draws page 5. There
// is no upper check here; the caller compares with the page count.
bool PrintElementAndJobImpl::SkipTo(int pages_done) {
    if (pages_done < 0) return false;
    counter_ = pages_done;
    return true;
}

void PrintElementAndJobImpl::Layout(HDC dc, const RECT& every_page, const RECT& first_page) {
    // Runs before the manager_ check because a subclass may create its manager in it.
    PrepareLayoutManager(dc, every_page, first_page);
    if (!manager_) throw std::runtime_error("Layout Manager not inited");
    IPrintElementContainerInt* c = GetContainer();
    if (!c) throw std::runtime_error("invalid PrintElementContainer");
    // The kept child jobs stand at positions of the old layout and must not be continued in the
    // new one.
    ForgetPageStarts();
    layout_ = manager_->Place(c, dc, every_page, first_page);
}

int PrintElementAndJobImpl::GetPageCount() const { return layout_ ? layout_->GetPageCount() : 0; }

void PrintElementAndJobImpl::ForgetPageStarts() {
    starts_.clear();
    starts_dc_ = nullptr;
}

void PrintElementAndJobImpl::SetLayoutManager(std::shared_ptr<IPrintTaskLayoutManager> manager) {
    manager_ = std::move(manager);
}

RECT PrintElementAndJobImpl::PrintPageImpl(HDC dc, int page, const RECT& offered, bool draw) {
    return draw ? DrawImpl(dc, page) : MeasureImpl(page, offered);
}

// Works from the recorded layout alone and leaves the children's jobs where they are. The result
// starts at the offered corner and grows to the pieces' right and bottom edges; it is empty when
// the page has no pieces.
RECT PrintElementAndJobImpl::MeasureImpl(int page, const RECT& offered) {
    RECT r{offered.left, offered.top, offered.left, offered.top};
    IPrintElementContainerInt* c = GetContainer();
    if (!layout_ || !c) return r;
    for (int i = 0; i < c->GetCount(); ++i) {
        if (!c->IsElementEnabled(i)) continue;
        PrintElementPtr e = c->GetElement(i);
        if (!e) continue;
        for (int k = 0; k < layout_->GetPieceCount(e.get(), page); ++k) {
            RECT s = layout_->GetPieceSourceRect(e.get(), page, k);
            r.right = std::max(r.right, s.right);
            r.bottom = std::max(r.bottom, s.bottom);
        }
    }
    return r;
}

RECT PrintElementAndJobImpl::DrawImpl(HDC dc, int page) {
    // -1 marks left and top as not set yet, so that the first piece replaces them instead of being
    // compared with them.
    RECT r{-1, -1, 0, 0};
    IPrintElementContainerInt* c = GetContainer();
    if (!layout_ || !c) return r;
    // Kept jobs were created for one DC, so another DC starts afresh.
    if (dc != starts_dc_) {
        starts_.clear();
        starts_dc_ = dc;
    }
    for (int i = 0; i < c->GetCount(); ++i) {
        if (!c->IsElementEnabled(i)) continue;
        PrintElementPtr e = c->GetElement(i);
        if (!e) continue;
        const int first = layout_->GetFirstPage(e.get()), last = layout_->GetLastPage(e.get());
        if ((first < page && last < page) || (first > page && last > page)) continue;
        // Go on from where the page drawn before left the child's job, when
        // that was the page before this one; else replay it from its first
        // page.
        PrintJobPtr job;
        int from = first;
        auto memo = starts_.find(e.get());
        // Take a child on pages 2 to 5. After page 3 its job is kept with next_page 4, so page 4
        // continues it. Going from 3 straight to 5 doesn't match: a new job measures pages 2, 3
        // and 4, then prints 5.
        if (memo != starts_.end() && memo->second.next_page == page && memo->second.job &&
            memo->second.job->IsCurrent()) {
            job = memo->second.job;
            from = page;
        } else {
            job = e->CreatePrintJob(dc);
        }
        if (!job) continue;
        for (int j = from; j <= page; ++j)
            for (int k = 0; k < layout_->GetPieceCount(e.get(), j); ++k) {
                // Each piece takes one step of the child's job, so a page with two pieces advances
                // it twice. Earlier pieces must be measured in the same order to bring the job to
                // the right place.
                RECT t = layout_->GetPieceTargetRect(e.get(), j, k);
                if (j < page)
                    job->MeasurePage(dc, t);
                else
                    job->PrintPage(dc, t);
            }
        // Kept only while the child has pages left; after its last page the entry is dropped and
        // the job released.
        if (last > page)
            starts_[e.get()] = page_start{job, page + 1};
        else
            starts_.erase(e.get());
        for (int k = 0; k < layout_->GetPieceCount(e.get(), page); ++k) {
            RECT s = layout_->GetPieceSourceRect(e.get(), page, k);
            r.left = r.left == -1 ? s.left : std::min(r.left, s.left);
            r.top = r.top == -1 ? s.top : std::min(r.top, s.top);
            r.right = std::max(r.right, s.right);
            r.bottom = std::max(r.bottom, s.bottom);
        }
    }
    return r;
}

// ---- column containers ------------------------------------------------------

void PrintElementAndJobWithColumnLayoutImpl::SetColumnCount(int n) {
    if (!GetLayoutManager()) SetLayoutManager(std::make_shared<NorvPrintColumnLayoutManager>(1));
    // With a layout manager of another kind the call does nothing, and GetColumnCount answers 0.
    if (auto* m = dynamic_cast<NorvPrintColumnLayoutManager*>(GetLayoutManager()))
        m->SetColumnCount(n);
}

int PrintElementAndJobWithColumnLayoutImpl::GetColumnCount() const {
    auto* m = dynamic_cast<NorvPrintColumnLayoutManager*>(GetLayoutManager());
    return m ? m->GetColumnCount() : 0;
}

void PrintElementAndJobWithColumnLayoutImpl::PrepareLayoutManager(HDC dc, const RECT& every_page,
                                                                  const RECT&) {
    if (!GetLayoutManager()) SetLayoutManager(std::make_shared<NorvPrintColumnLayoutManager>(1));
    // A manual column count is kept as it is.
    if (manual_) return;
    const int w_page = Width(every_page);
    int w = GetWidth(dc, w_page);
    const int gap = HmmToDeviceX(dc, 1000), minimum = HmmToDeviceX(dc, 8000);
    w = std::max(w, minimum);
    // n columns need n * w + (n - 1) * gap, hence the gap added to the page width. At 96 dpi the
    // gap is 38 and the minimum width 302: a page of 700 gives 738 / 340, so 2 columns.
    int count = gap + w > 0 ? (w_page + gap) / (gap + w) : 0;
    if (auto* m = dynamic_cast<NorvPrintColumnLayoutManager*>(GetLayoutManager()))
        m->SetColumnCount(count);
}

RECT PrintElementAndJobWithColumnLayoutImpl::PrintPageImpl(HDC dc, int page, const RECT& offered,
                                                           bool draw) {
    // Before drawing, fit_ records how many columns the offered width would hold, with a smaller
    // minimum width than the layout uses. A failure while measuring the width only sets it to 0;
    // the page is still drawn.
    if (draw) {
        try {
            const int w_page = Width(offered);
            int w = GetWidth(dc, w_page);
            const int gap = HmmToDeviceX(dc, 1000), minimum = HmmToDeviceX(dc, 5000);
            w = std::max(w, minimum);
            fit_ = gap + w > 0 ? (gap + w_page) / (gap + w) : 0;
        } catch (...) {
            fit_ = 0;
        }
    }
    return PrintElementAndJobImpl::PrintPageImpl(dc, page, offered, draw);
}

}  // namespace NorvPrint
