/*
 * Both start calls store their arguments and go through one path: each run opens a document on the
 * target, walks the requested pages and prints each valid page through the job info. The cancel
 * flag and error text are shared by the whole command, so the first failing page ends the walk and
 * drops the open document. The target and info are held as plain pointers and must outlive the
 * call.
 */
#include "print/print_job.h"

#include <algorithm>

namespace NorvPrint {

namespace {

// Copies asked for beyond this are printed as this many.
constexpr int kMaxCopies = 999;

}  // namespace

bool PrintJob::StartPrintJob(IPrintTarget* target, IPrintJobInfo* info, const std::u16string& name,
                             int first, int last, int copies, bool collate) {
    if (!target || !info) return false;
    target_ = target;
    info_ = info;
    name_ = name;
    first_ = first;
    last_ = last;
    ranges_.clear();
    has_ranges_ = false;
    copies_ = std::clamp(copies, 1, kMaxCopies);
    collate_ = collate;
    return Run();
}

bool PrintJob::StartPrintJob(IPrintTarget* target, IPrintJobInfo* info, const std::u16string& name,
                             const std::vector<PageRange>& ranges, int copies, bool collate) {
    if (!target || !info) return false;
    target_ = target;
    info_ = info;
    name_ = name;
    ranges_.assign(ranges.begin(),
                   ranges.begin() + std::min<std::size_t>(ranges.size(), kMaxRanges));
    has_ranges_ = true;
    copies_ = std::clamp(copies, 1, kMaxCopies);
    collate_ = collate;
    return Run();
}

bool PrintJob::Run() {
    cancel_ = false;
    error_.clear();
    // Three copies of pages 1 to 2 come out as 1 1 1 2 2 2 in one document, or, collated, as 1 2
    // in each of three documents. A failed copy stops the later ones, but documents already ended
    // are not taken back.
    if (!collate_) return RunOnce(copies_);
    for (int c = 0; c < copies_; ++c)
        if (!RunOnce(1)) return false;
    return true;
}

bool PrintJob::PrintSheet(IPrintDocument& doc, int page, int copies) {
    HDC dc = doc.GetDC();
    for (int c = 0; c < copies && !cancel_; ++c) {
        if (!doc.StartPage()) {
            cancel_ = true;
            error_ = "the printer did not take page " + std::to_string(page);
            break;
        }
        info_->PrePrintPage(page, dc);
        if (!info_->PrintPage(page, dc)) {
            cancel_ = true;
            error_ = "page " + std::to_string(page) + " could not be printed";
        }
        // Runs after a failed page too, so every started page is closed; the check below then
        // keeps the first error.
        info_->PostPrintPage(page, dc);
        if (!doc.EndPage() && !cancel_) {
            cancel_ = true;
            error_ = "the printer did not take page " + std::to_string(page);
        }
    }
    return !cancel_;
}

bool PrintJob::RunOnce(int copies_per_page) {
    std::string why;
    std::unique_ptr<IPrintDocument> doc = target_->StartDoc(name_, &why);
    if (!doc) {
        error_ = why.empty() ? "the printer cannot start the document" : why;
        return false;
    }
    HDC dc = doc->GetDC();
    info_->BeginPrintJob(dc);
    auto walk = [&](int from, int to, bool range_only) {
        // false: the whole walk ends
        for (int p = from; p <= to; ++p) {
            // An invalid page is no error: it marks the end of the printout. Uncollated, ranges
            // 4-9 and 1-2 of a five-page printout give 4 5 1 2; collated, the walk ends after 5.
            if (!info_->IsValidPage(p)) return range_only;
            if (!PrintSheet(*doc, p, copies_per_page)) return false;
        }
        return true;
    };
    if (has_ranges_) {
        for (const PageRange& r : ranges_) {
            if (r.from > r.to) continue;
            if (!walk(std::max(r.from, 1), r.to, !collate_) || cancel_) break;
        }
    } else {
        walk(std::max(first_, 1), last_, false);
    }
    // Must come before the document is ended or dropped, as it still uses its DC.
    info_->EndPrintJob(dc, cancel_);
    if (cancel_) {
        doc->AbortDoc();
        return false;
    }
    why.clear();
    if (!doc->EndDoc(&why)) {
        error_ = why.empty() ? "the printer did not take the document" : why;
        return false;
    }
    return true;
}

}  // namespace NorvPrint
