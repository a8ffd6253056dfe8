// PrintJob: one print command's job, run at once on the calling thread.
// It walks the pages (a range, or a list of ranges), prints each page
// `copies` times in a row, or with collation the whole set once per copy,
// each copy a document of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "print/print_drawer.h"

namespace NorvPrint {

// A document being printed: the printer's DC and the spooler's side of it.
class IPrintDocument {
public:
    virtual ~IPrintDocument() = default;
    virtual HDC GetDC() = 0;
    virtual bool StartPage() = 0;
    virtual bool EndPage() = 0;
    // The document goes to the printer; false (with the reason) when the
    // spooler refused it.
    virtual bool EndDoc(std::string* error) = 0;
    // The document is dropped.
    virtual void AbortDoc() = 0;
};

// The printer a job prints on.
class IPrintTarget {
public:
    virtual ~IPrintTarget() = default;
    // A started document; null (with the reason) when the printer has no DC
    // or the spooler does not take the document.
    virtual std::unique_ptr<IPrintDocument> StartDoc(const std::u16string& name,
                                                     std::string* error) = 0;
};

struct PageRange {
    int from = 1, to = 1;  // inclusive, 1-based
};

class PrintJob {
public:
    static constexpr int kMaxRanges = 1024;

    // Pages first to last.
    bool StartPrintJob(IPrintTarget* target, IPrintJobInfo* info, const std::u16string& name,
                       int first, int last, int copies, bool collate);
    // The ranges in their order (at most kMaxRanges).
    bool StartPrintJob(IPrintTarget* target, IPrintJobInfo* info, const std::u16string& name,
                       const std::vector<PageRange>& ranges, int copies, bool collate);

    // Why the job failed (empty after success): the printer had no DC, the
    // spooler refused the document, a page failed or was cancelled.
    const std::string& GetError() const { return error_; }
    bool WasCancelled() const { return cancel_; }

private:
    bool Run();
    bool RunOnce(int copies_per_page);
    bool PrintSheet(IPrintDocument& doc, int page, int copies);

    IPrintTarget* target_ = nullptr;
    IPrintJobInfo* info_ = nullptr;
    std::u16string name_;
    std::vector<PageRange> ranges_;
    bool has_ranges_ = false;
    int first_ = 1, last_ = 1;
    int copies_ = 1;
    bool collate_ = false;
    bool cancel_ = false;
    std::string error_;
};

}  // namespace NorvPrint
