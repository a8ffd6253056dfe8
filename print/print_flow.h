// The print flow after the print dialog: the dialog's choice applied to the
// printer settings and the pages printed at once, on the calling thread.
#pragma once

#include <string>
#include <vector>

#include "platform/print/print_system.h"
#include "print/print_drawer.h"
#include "print/print_job.h"
#include "print/printer_settings.h"

namespace NorvPrint {

struct PrintDialogResult {
    enum class Action { Cancel, Print, Apply };
    enum class Pages { All, Ranges, Current };
    Action action = Action::Cancel;
    platform_print::device_mode mode;
    int copies = 1;
    bool collate = false;
    Pages pages = Pages::All;
    std::vector<PageRange> ranges;  // at most PrintJob::kMaxRanges
};

// "1-3, 5, 8-" as page ranges of a printout of max_page pages ("8-" runs to
// the last page); false with the reason for a malformed text, a page below 1
// or more than PrintJob::kMaxRanges ranges.
bool ParsePageRanges(const std::u16string& text, int max_page, std::vector<PageRange>* out,
                     std::string* error);

// Applies the dialog's choice (Print and Apply change the printer settings
// and tell the frames in preview) and, for Print, prints: the current page,
// the ranges or every page, copies times, collated or not.  False with the
// reason when nothing or not everything was printed (a cancelled dialog is
// no failure).
bool RunPrintDialogResult(PrinterSettings& settings, NorvPrintDrawer& drawer,
                          const PrintDialogResult& result, int current_page, std::string* error);

// RunPrintDialogResult for the print button: a failure is told to the user
// in a message box (caption "Веллоран") over the owner window.
bool PrintAndReport(PrinterSettings& settings, NorvPrintDrawer& drawer,
                    const PrintDialogResult& result, int current_page, void* owner);

// The page-setup dialog's choice: the printer and paper, and the margins
// raised to whole millimetres; false with the reason when the printer does
// not exist or the margins leave no room on the paper (nothing changes).
bool ApplyPageSetup(PrinterSettings& settings, const platform_print::device_mode& mode,
                    const RECT& margins, std::string* error);

}  // namespace NorvPrint
