// The print dialog and the page-setup dialog of a city window: modal
// dialogs of the program's own over the owner window.
#pragma once

#include "platform/print/print_system.h"
#include "platform/win32/window_types.h"
#include "print/print_flow.h"
#include "print/printer_settings.h"

namespace NorvPrint {

// The print dialog: the printer (with "print to a PDF file"), copies,
// collate, and the pages (all, ranges of at most PrintJob::kMaxRanges, the
// current page) of a printout of page_count pages.  Cancel when the user
// closes it; Print or Apply with the choice otherwise.
PrintDialogResult ShowPrintDialog(HWND owner, const PrinterSettings& settings, int page_count,
                                  int current_page);

// The page-setup dialog: the printer and its paper, the orientation and the
// margins (in hundredths of a millimetre, as PrinterSettings keeps them).
// False when the user cancels; nothing is changed then.
bool ShowPageSetupDialog(HWND owner, const PrinterSettings& settings,
                         platform_print::device_mode* mode, RECT* margins);

}  // namespace NorvPrint
