/*
 * Draws single pages of a root element. Each draw first makes sure that a layout for the DC's
 * resolution exists, then takes a job from the root, moves it to the page before the wanted one
 * and prints once. The printing flag is kept here and handed to the root's active preview element,
 * so a new root gets it too.
 */
#include "print/print_drawer.h"

#include "print/print_layout.h"

namespace NorvPrint {

NorvPrintDrawer::NorvPrintDrawer(PrintableRect printable) : printable_(std::move(printable)) {}

void NorvPrintDrawer::SetRoot(PrintElementPtr root) {
    root_ = std::move(root);
    laid_out_ = false;
    PassPrinting();
}

void NorvPrintDrawer::PassPrinting() {
    if (!root_) return;
    if (IPreviewActiveElementInt* active = root_->GetPreviewActive())
        active->SetPrintedOnly(printing_);
}

void NorvPrintDrawer::Layout(HDC dc) {
    if (!root_) return;
    IPrintElementLayoutManagerInt* layout = root_->GetLayoutInt();
    if (!layout) return;
    RECT page = printable_ ? printable_(dc) : RECT{0, 0, 0, 0};
    layout->Layout(dc, page, RECT{0, 0, 0, 0});
    laid_out_ = true;
    // PrePrintPage compares these with its DC, so a layout made at 96 dpi is not reused at 600.
    dpi_x_ = GetDeviceCaps(dc, LOGPIXELSX);
    dpi_y_ = GetDeviceCaps(dc, LOGPIXELSY);
}

int NorvPrintDrawer::GetPageCount() const {
    // The root may still hold an older layout, so laid_out_ decides.
    if (!laid_out_ || !root_) return 0;
    IPrintElementLayoutManagerInt* layout = root_->GetLayoutInt();
    return layout ? layout->GetPageCount() : 0;
}

void NorvPrintDrawer::ClearLayout() {
    laid_out_ = false;
    if (root_)
        if (auto* own = dynamic_cast<PrintElementAndJobImpl*>(root_.get())) own->ForgetPageStarts();
}

void NorvPrintDrawer::BeginPrinting() {
    printing_ = true;
    PassPrinting();
}

void NorvPrintDrawer::EndPrinting() {
    printing_ = false;
    PassPrinting();
}

void NorvPrintDrawer::PrePrintPage(int, HDC dc) {
    if (!laid_out_ || GetDeviceCaps(dc, LOGPIXELSX) != dpi_x_ ||
        GetDeviceCaps(dc, LOGPIXELSY) != dpi_y_)
        Layout(dc);
}

bool NorvPrintDrawer::PrintPage(int page, HDC dc) {
    if (!root_) return false;
    PrePrintPage(page, dc);
    RECT printable = printable_ ? printable_(dc) : RECT{0, 0, 0, 0};
    PrintJobPtr job = root_->CreatePrintJob(dc);
    bool reached = job != nullptr;
    // A job that can't be placed is stepped instead: page 4 takes three measured pages first.
    if (job && !job->SkipTo(page - 1)) {
        for (int i = 1; i < page; ++i) {
            job->MeasurePage(dc, printable);
            if (!job->HasMorePages()) {
                reached = false;
                break;
            }
        }
    } else if (job && page > GetPageCount()) {
        reached = false;  // beyond the last page: nothing is drawn
    }
    // Page 0 or below draws nothing, yet still returns true.
    if (reached && page >= 1) job->PrintPage(dc, printable);
    return true;
}

bool NorvPrintDrawer::IsValidPage(int page) {
    if (!root_ || page <= 0) return false;
    // Page 1 is valid even before a layout, when the count is still 0.
    return page == 1 || GetPageCount() >= page;
}

}  // namespace NorvPrint
