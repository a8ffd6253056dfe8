#include "print/print_dialogs.h"

namespace NorvPrint {

// The dialogs are not built yet: both answer as a user cancelling them.
PrintDialogResult ShowPrintDialog(HWND, const PrinterSettings&, int, int) {
    return {};
}

bool ShowPageSetupDialog(HWND, const PrinterSettings&, platform_print::device_mode*, RECT*) {
    return false;
}

}  // namespace NorvPrint
