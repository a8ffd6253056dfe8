// The print dialog and the page-setup dialog of a city window: modal
// dialogs of the program's own over the owner window.
#pragma once

#include <memory>
#include <string>
#include <vector>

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

// The controls of both dialogs (GetDlgItem finds them by these ids).
enum PrintDialogControl : int {
    kIdPrint = 1,  // OK: "Печать" in the print dialog, "ОК" in page setup
    kIdCancel = 2,
    kIdApply = 3,
    kIdPrinterList = 100,
    kIdFileEdit = 101,  // the PDF file of the file printer
    kIdCopiesEdit = 102,
    kIdCollate = 103,
    kIdPagesAll = 104,
    kIdPagesRanges = 105,
    kIdPagesCurrent = 106,
    kIdRangesEdit = 107,
    kIdErrorLabel = 108,  // what is wrong with the user's input, in red
    kIdPaperList = 110,
    kIdPortrait = 111,
    kIdLandscape = 112,
    kIdMarginLeft = 113,
    kIdMarginTop = 114,
    kIdMarginRight = 115,
    kIdMarginBottom = 116,
    kIdPaperSizeLabel = 117,
};

// The control messages the dialogs' own controls answer: a check box or
// radio button its state (BM_GETCHECK, BM_SETCHECK with 0 or 1), a list its
// selected index (LB_GETCURSEL, LB_SETCURSEL, LB_GETCOUNT) and the text of
// any control through GetWindowTextW.  A list tells its dialog of a choice
// with WM_COMMAND (its id, LBN_SELCHANGE).
constexpr UINT kBmGetCheck = 0x00F0;
constexpr UINT kBmSetCheck = 0x00F1;
constexpr UINT kLbGetCount = 0x018B;
constexpr UINT kLbGetCurSel = 0x0188;
constexpr UINT kLbSetCurSel = 0x0186;
constexpr WORD kLbnSelChange = 1;

class PrintDialogWindow;

// The print dialog as an object: Create shows it and leaves it running in
// the caller's message loop (the tests drive it so); Run shows it modally.
class PrintDialog {
public:
    PrintDialog(std::vector<platform_print::printer> printers, platform_print::device_mode mode,
                int page_count, int current_page);
    ~PrintDialog();
    PrintDialog(const PrintDialog&) = delete;
    PrintDialog& operator=(const PrintDialog&) = delete;

    bool Create(HWND owner);
    PrintDialogResult Run(HWND owner);
    HWND GetHwnd() const;
    bool IsEnded() const;
    // Cancel until the user chose Print or Apply.
    const PrintDialogResult& GetResult() const;
    // Ends the dialog as the Cancel button does.
    void Cancel();

private:
    std::unique_ptr<PrintDialogWindow> window_;
};

class PageSetupDialogWindow;

// The page-setup dialog as an object, in the manner of PrintDialog.
class PageSetupDialog {
public:
    PageSetupDialog(std::vector<platform_print::printer> printers,
                    platform_print::device_mode mode, RECT margins);
    ~PageSetupDialog();
    PageSetupDialog(const PageSetupDialog&) = delete;
    PageSetupDialog& operator=(const PageSetupDialog&) = delete;

    bool Create(HWND owner);
    // True when the user chose OK.
    bool Run(HWND owner);
    HWND GetHwnd() const;
    bool IsEnded() const;
    bool IsAccepted() const;
    const platform_print::device_mode& GetMode() const;
    const RECT& GetMargins() const;
    void Cancel();

private:
    std::unique_ptr<PageSetupDialogWindow> window_;
};

}  // namespace NorvPrint
