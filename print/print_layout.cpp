#include "print/print_layout.h"

#include <algorithm>
#include <string>

namespace NorvPrint {

namespace {

// A job that answers empty pieces this many times in a row while it still
// has pages makes no progress: its flow ends there.
constexpr int kMaxEmptyPieces = 3;

void check_page_cap(int page) {
    if (page > kMaxPrintPages)
        throw std::runtime_error("the printout has more than " + std::to_string(kMaxPrintPages) +
                                 " pages");
}

struct child_lists {
    std::vector<IPrintElement*> repeated, flowing;
    std::vector<PrintElementPtr> hold;  // keeps them alive during the layout
};

child_lists split_children(IPrintElementContainerInt* container) {
    child_lists lists;
    for (int i = 0; i < container->GetCount(); ++i) {
        if (!container->IsElementEnabled(i)) continue;
        PrintElementPtr e = container->GetElement(i);
        if (!e) continue;
        lists.hold.push_back(e);
        (e->IsRepeated() ? lists.repeated : lists.flowing).push_back(e.get());
    }
    return lists;
}

// Each repeated element takes one piece at the top of the rectangle.
void place_repeated(const std::vector<IPrintElement*>& repeated, PrintTaskLayout& layout, HDC dc,
                    RECT& rect, int gap, int page, bool record) {
    for (IPrintElement* e : repeated) {
        PrintJobPtr job = e->CreatePrintJob(dc);
        if (!job) continue;  // a header with nothing to print takes no room
        RECT filled = job->MeasurePage(dc, rect);
        if (record) layout.AddPiece(e, page, filled, rect);
        rect.top += Height(filled) + gap;
    }
}

// A page's area below its repeated elements (recorded).
RECT start_page(const std::vector<IPrintElement*>& repeated, PrintTaskLayout& layout, HDC dc,
                IPrintPageMeasurer& measurer, int page, int gap) {
    check_page_cap(page);
    RECT r = measurer.GetPageRect(page);
    place_repeated(repeated, layout, dc, r, gap, page, true);
    return r;
}

void flow_element(IPrintElement* element, HDC dc, RECT& rect, IPrintPageMeasurer& measurer,
                  int& page, PrintTaskLayout& layout, int gap,
                  const std::vector<IPrintElement*>& repeated) {
    // A rectangle used up by what came before gives the element a new page.
    if (rect.top >= rect.bottom) {
        ++page;
        rect = start_page(repeated, layout, dc, measurer, page, gap);
    }
    if (IPrintElementLayoutManagerInt* inner = element->GetLayoutInt()) {
        // Its first page is the rest of this one, every later page a page
        // below the repeated elements.
        RECT next = measurer.GetPageRect(page + 1);
        place_repeated(repeated, layout, dc, next, gap, page + 1, false);
        inner->Layout(dc, next, rect);
    }
    PrintJobPtr job = element->CreatePrintJob(dc);
    if (!job) return;
    bool first = true;
    int empty = 0;
    do {
        if (!first) {
            ++page;
            rect = start_page(repeated, layout, dc, measurer, page, gap);
        }
        const bool fresh = !first;
        first = false;
        RECT filled = job->MeasurePage(dc, rect);
        if (Width(filled) != 0 && Height(filled) != 0) {
            layout.AddPiece(element, page, filled, rect);
            rect.top += Height(filled) + gap;
            empty = 0;
        } else if (fresh && ++empty >= kMaxEmptyPieces) {
            // Nothing taken by whole pages, again and again: the element
            // makes no progress and ends here.
            break;
        }
    } while (job->HasMorePages());
}

}  // namespace

// ---- task layout ------------------------------------------------------------

const PrintTaskLayout::page_entry* PrintTaskLayout::Find(const IPrintElement* element,
                                                         int page) const {
    auto it = elements_.find(element);
    if (it == elements_.end()) return nullptr;
    const auto& pages = it->second;
    auto p = std::lower_bound(pages.begin(), pages.end(), page,
                              [](const page_entry& e, int n) { return e.page < n; });
    return p != pages.end() && p->page == page ? &*p : nullptr;
}

int PrintTaskLayout::GetPieceCount(const IPrintElement* element, int page) const {
    const page_entry* e = Find(element, page);
    return e ? static_cast<int>(e->pieces.size()) : 0;
}

RECT PrintTaskLayout::GetPieceSourceRect(const IPrintElement* element, int page, int index) const {
    const page_entry* e = page > 0 && index >= 0 ? Find(element, page) : nullptr;
    if (!e || index >= static_cast<int>(e->pieces.size())) return RECT{0, 0, 0, 0};
    return e->pieces[index].source;
}

RECT PrintTaskLayout::GetPieceTargetRect(const IPrintElement* element, int page, int index) const {
    const page_entry* e = page > 0 && index >= 0 ? Find(element, page) : nullptr;
    if (!e || index >= static_cast<int>(e->pieces.size())) return RECT{0, 0, 0, 0};
    return e->pieces[index].target;
}

int PrintTaskLayout::GetFirstPage(const IPrintElement* element) const {
    auto it = elements_.find(element);
    return it == elements_.end() || it->second.empty() ? -1 : it->second.front().page;
}

int PrintTaskLayout::GetLastPage(const IPrintElement* element) const {
    auto it = elements_.find(element);
    return it == elements_.end() || it->second.empty() ? -1 : it->second.back().page;
}

void PrintTaskLayout::AddPiece(const IPrintElement* element, int page, const RECT& source,
                               const RECT& target) {
    auto& pages = elements_[element];
    auto p = std::lower_bound(pages.begin(), pages.end(), page,
                              [](const page_entry& e, int n) { return e.page < n; });
    if (p == pages.end() || p->page != page) p = pages.insert(p, page_entry{page, {}});
    p->pieces.push_back(piece{source, target});
}

void PrintTaskLayout::RemovePiece(const IPrintElement* element, int page, int index) {
    auto it = elements_.find(element);
    if (it == elements_.end() || index < 0) return;
    auto& pages = it->second;
    auto p = std::find_if(pages.begin(), pages.end(),
                          [page](const page_entry& e) { return e.page == page; });
    if (p == pages.end() || index >= static_cast<int>(p->pieces.size())) return;
    p->pieces.erase(p->pieces.begin() + index);
    if (p->pieces.empty()) pages.erase(p);
    if (pages.empty()) elements_.erase(it);
}

// ---- managers ---------------------------------------------------------------

std::shared_ptr<IPrintTaskLayout> IPrintTaskLayoutManager::Place(
    IPrintElementContainerInt* container, HDC dc, const RECT& page_rect, const RECT& first_rect) {
    class FixedMeasurer : public IPrintPageMeasurer {
    public:
        FixedMeasurer(const RECT& page, const RECT& first) : page_(page), first_(first) {}
        RECT GetPageRect(int page) override {
            return page == 1 && !IsRectEmpty(&first_) ? first_ : page_;
        }

    private:
        RECT page_, first_;
    } measurer(page_rect, first_rect);
    return Place(container, dc, measurer);
}

std::shared_ptr<IPrintTaskLayout> NorvPrintSimpleLayoutManager::Place(
    IPrintElementContainerInt* container, HDC dc, IPrintPageMeasurer& measurer) {
    if (!container) return nullptr;
    child_lists lists = split_children(container);
    auto layout = std::make_shared<PrintTaskLayout>();
    const int gap = HmmToDeviceY(dc, 500);
    int page = 1;
    RECT rect = measurer.GetPageRect(1);
    place_repeated(lists.repeated, *layout, dc, rect, gap, 1, true);
    for (std::size_t j = 0; j < lists.flowing.size(); ++j) {
        flow_element(lists.flowing[j], dc, rect, measurer, page, *layout, gap, lists.repeated);
        if (rect.top >= rect.bottom && j + 1 < lists.flowing.size()) {
            ++page;
            rect = start_page(lists.repeated, *layout, dc, measurer, page, gap);
        }
    }
    int count = 0;
    for (IPrintElement* e : lists.flowing) count = std::max(count, layout->GetLastPage(e));
    if (!lists.repeated.empty()) count = std::max(count, 1);
    layout->SetPageCount(count);
    return layout;
}

namespace {

// One run of consecutive narrow elements flowed into columns.
class column_flow {
public:
    column_flow(const std::vector<IPrintElement*>& run, HDC dc, IPrintPageMeasurer& measurer,
                PrintTaskLayout& layout, const std::vector<IPrintElement*>& repeated, int n,
                int column_width, int element_gap, int column_gap)
        : run_(run),
          dc_(dc),
          measurer_(measurer),
          layout_(layout),
          repeated_(repeated),
          n_(n),
          width_(column_width),
          gap_(element_gap),
          column_gap_(column_gap) {}

    // Flows the run from the rectangle on; on return the rectangle is what
    // is left below the tallest column of the run's last page.
    void run(RECT& rect, int& page) {
        area_ = rect;
        page_ = page;
        plain_flow();
        balance();
        // What follows continues below the tallest column of the last page.
        std::vector<int> bottoms = column_bottoms(first_on_last_page());
        int lowest = *std::max_element(bottoms.begin(), bottoms.end());
        rect = area_;
        if (lowest > area_.top) rect.top = lowest + gap_;
        page = page_;
    }

private:
    RECT column(int c, int height) const {
        LONG left = area_.left + c * (width_ + column_gap_);
        return RECT{left, area_.top, left + width_, height < 0 ? area_.bottom : area_.top + height};
    }

    void new_page() {
        ++page_;
        area_ = start_page(repeated_, layout_, dc_, measurer_, page_, gap_);
    }

    // Pass 1: column after column, page after page.
    void plain_flow() {
        int c = 0;
        RECT col = column(0, -1);
        for (IPrintElement* e : run_) {
            PrintJobPtr job = e->CreatePrintJob(dc_);
            if (!job) continue;
            int empty = 0;
            do {
                if (col.top >= col.bottom) {
                    if (++c < n_) {
                        col = column(c, -1);
                    } else {
                        new_page();
                        c = 0;
                        col = column(0, -1);
                    }
                }
                const bool fresh = col.top == area_.top;
                RECT filled = job->MeasurePage(dc_, col);
                layout_.AddPiece(e, page_, filled, col);
                col.top += Height(filled) + gap_;
                // Nothing taken by a whole column, again and again: the
                // element makes no progress and ends here.
                empty = Height(filled) == 0 ? empty + fresh : 0;
                if (empty >= kMaxEmptyPieces) break;
            } while (job->HasMorePages());
        }
    }

    std::size_t first_on_last_page() const {
        for (std::size_t i = 0; i < run_.size(); ++i)
            if (layout_.GetLastPage(run_[i]) == page_) return i;
        return run_.size();
    }

    std::vector<int> column_bottoms(std::size_t first) const {
        std::vector<int> bottoms(n_, area_.top);
        for (std::size_t i = first; i < run_.size(); ++i) {
            int pieces = layout_.GetPieceCount(run_[i], page_);
            for (int k = 0; k < pieces; ++k) {
                RECT t = layout_.GetPieceTargetRect(run_[i], page_, k);
                RECT s = layout_.GetPieceSourceRect(run_[i], page_, k);
                for (int c = 0; c < n_; ++c) {
                    RECT col = column(c, -1);
                    if (col.left == t.left && col.right == t.right)
                        bottoms[c] = std::max<int>(bottoms[c], s.bottom);
                }
            }
        }
        return bottoms;
    }

    // Reflows the elements from `first` on the last page into columns of
    // height h; false when they do not fit into the page's columns.  With
    // new_pages, what does not fit goes on to new pages as in pass 1.
    bool reflow(std::size_t first, int h, bool new_pages) {
        const int last = page_;
        int c = 0;
        RECT col = column(0, h);
        for (std::size_t i = first; i < run_.size(); ++i) {
            IPrintElement* e = run_[i];
            for (int k = layout_.GetPieceCount(e, last); k > 0; --k) layout_.RemovePiece(e, last, 0);
            PrintJobPtr job = e->CreatePrintJob(dc_);
            if (!job) continue;
            int from = layout_.GetFirstPage(e);
            if (from != -1 && from < last) {
                // Stand the job where the last page begins.
                for (int p = from; p < last; ++p)
                    for (int k = 0; k < layout_.GetPieceCount(e, p); ++k)
                        job->MeasurePage(dc_, layout_.GetPieceTargetRect(e, p, k));
            }
            int empty = 0;
            do {
                if (col.top >= col.bottom) {
                    if (++c < n_) {
                        col = column(c, h);
                    } else if (new_pages) {
                        new_page();
                        c = 0;
                        h = -1;
                        col = column(0, -1);
                    } else {
                        return false;
                    }
                }
                const bool fresh = col.top == area_.top;
                RECT filled = job->MeasurePage(dc_, col);
                layout_.AddPiece(e, page_, filled, col);
                col.top += Height(filled) + gap_;
                // Nothing taken by a whole column, again and again: the
                // element makes no progress and ends here.
                empty = Height(filled) == 0 ? empty + fresh : 0;
                if (empty >= kMaxEmptyPieces) break;
            } while (job->HasMorePages());
        }
        return true;
    }

    // The height of the tallest element from `first` on that lies wholly on
    // the last page in one piece.
    int tallest_whole(std::size_t first) const {
        int tallest = 0;
        for (std::size_t i = first; i < run_.size(); ++i) {
            if (layout_.GetFirstPage(run_[i]) != page_ || layout_.GetPieceCount(run_[i], page_) != 1)
                continue;
            tallest = std::max<int>(tallest, Height(layout_.GetPieceSourceRect(run_[i], page_, 0)));
        }
        return tallest;
    }

    // Pass 2: the columns of the last page made about equally tall.
    void balance() {
        if (n_ < 2) return;
        std::size_t first = first_on_last_page();
        if (first >= run_.size()) return;
        const int area_h = Height(area_);
        if (area_h <= 0) return;
        std::vector<int> bottoms = column_bottoms(first);
        int64_t free = 0;
        for (int c = 0; c < n_; ++c)
            if (c == n_ - 1 || bottoms[c + 1] == area_.top) free += area_.bottom - bottoms[c];
        int used = static_cast<int>((int64_t(area_h) * n_ - free) / n_);
        int h = used + MulDiv(used, 5, 100);
        // Columns are never made lower than an element that begins on this
        // page and fits into one: balancing does not split it.
        h = std::max(h, tallest_whole(first));
        if (area_.top + h > area_.bottom) h = area_h;
        bool overflowed = false;
        // At most this many passes: the height grows by 5 % each time and
        // stops at the page's, where pass 1 fitted.
        constexpr int kMaxPasses = 64;
        int done = 0;
        for (int pass = 0; pass < 3 && done < kMaxPasses; ++pass, ++done) {
            if (!overflowed && bottoms[0] - bottoms[n_ - 1] < MulDiv(area_h, 10, 100)) return;
            if (!reflow(first, h, false)) {
                overflowed = true;
                // The height grows, but never past the page's area.
                h = std::min(area_h, h + MulDiv(h, 5, 100));
                if (pass == 2) pass = 0;  // one more pass follows
                continue;
            }
            overflowed = false;
            h = std::min(area_h, h + MulDiv(h, 5, 100));
            bottoms = column_bottoms(first);
        }
        // Still not placed: flowed as pass 1 does, on to new pages.
        if (overflowed) reflow(first, area_h, true);
    }

    const std::vector<IPrintElement*>& run_;
    HDC dc_;
    IPrintPageMeasurer& measurer_;
    PrintTaskLayout& layout_;
    const std::vector<IPrintElement*>& repeated_;
    int n_, width_, gap_, column_gap_;
    RECT area_{};
    int page_ = 1;
};

}  // namespace

std::shared_ptr<IPrintTaskLayout> NorvPrintColumnLayoutManager::Place(
    IPrintElementContainerInt* container, HDC dc, IPrintPageMeasurer& measurer) {
    if (columns_ <= 1) return NorvPrintSimpleLayoutManager::Place(container, dc, measurer);
    if (!container || container->GetCount() == 0) return nullptr;
    child_lists lists = split_children(container);
    if (lists.hold.empty()) return nullptr;
    const int n = columns_;
    const int element_gap = HmmToDeviceY(dc, 200);
    const int column_gap = HmmToDeviceX(dc, 1000);
    auto layout = std::make_shared<PrintTaskLayout>();
    int page = 1;
    const int w = Width(measurer.GetPageRect(1));
    const int available = w - (n - 1) * column_gap;
    std::vector<int> need;
    int smallest = INT32_MAX;
    for (IPrintElement* e : lists.flowing) {
        need.push_back(e->GetWidth(dc, available));
        smallest = std::min(smallest, need.back());
    }
    if (!need.empty() && int64_t(n) * smallest > w - column_gap) {
        columns_ = n - 1;
        return Place(container, dc, measurer);
    }
    const int column_width = available / n;
    RECT rect = measurer.GetPageRect(1);
    place_repeated(lists.repeated, *layout, dc, rect, element_gap, 1, true);
    std::size_t i = 0;
    while (i < lists.flowing.size()) {
        if (need[i] > column_width) {
            flow_element(lists.flowing[i], dc, rect, measurer, page, *layout, element_gap,
                         lists.repeated);
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < lists.flowing.size() && need[end] <= column_width) ++end;
        std::vector<IPrintElement*> run(lists.flowing.begin() + i, lists.flowing.begin() + end);
        if (rect.top >= rect.bottom) {
            ++page;
            rect = start_page(lists.repeated, *layout, dc, measurer, page, element_gap);
        }
        column_flow flow(run, dc, measurer, *layout, lists.repeated, n, column_width, element_gap,
                         column_gap);
        flow.run(rect, page);
        i = end;
    }
    layout->SetPageCount(page);
    return layout;
}

}  // namespace NorvPrint
