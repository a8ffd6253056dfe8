/*
 * Forwards the ribbon buttons to the zoom slider, the overview or the print preview behind the
 * window's CommandButtonContext. The buttons hold no state here: each getter asks the target
 * afresh, and each toggle reads the current value and sets its opposite. The zoom handlers and
 * Cancel test the context() pointer for null, while the other buttons work through the Context()
 * reference.
 */
#include "ui/menus/standard_buttons.h"

namespace NorvUtil {
namespace {

// The press extension of a zoom button: without a context E_FAIL, any
// exception E_FAIL.
template <class F>
HRESULT press(CommandButtonContext* context, F f) {
    if (!context) return E_FAIL;
    try {
        // GetZoomSlider is called inside the try, so a slider that cannot be had ends as E_FAIL
        // just like a failing action.
        f(context->GetZoomSlider());
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace

HRESULT MapCommandButtonZoomIn::BeginPress() {
    return press(context(), [](ZoomSliderControl& s) { s.BeginZoomIn(); });
}

HRESULT MapCommandButtonZoomIn::EndPress(BOOL cancelled) {
    // BOOL is an integer; the comparison turns any non-zero value into true.
    return press(context(), [&](ZoomSliderControl& s) { s.EndZoomIn(cancelled != FALSE); });
}

HRESULT MapCommandButtonZoomOut::BeginPress() {
    return press(context(), [](ZoomSliderControl& s) { s.BeginZoomOut(); });
}

HRESULT MapCommandButtonZoomOut::EndPress(BOOL cancelled) {
    return press(context(), [&](ZoomSliderControl& s) { s.EndZoomOut(cancelled != FALSE); });
}

bool MapCommandButtonOverview::Enabled() {
    return !Context().IsFrameCompact();
}

bool MapCommandButtonOverview::Checked() {
    return Context().IsOverviewVisible();
}

void MapCommandButtonOverview::Execute() {
    CommandButtonContext& c = Context();
    c.SetOverviewVisible(!c.IsOverviewVisible());
    // Comes after the switch, so the banner is positioned with the overview's new visibility in
    // effect.
    c.UpdateBannerPosition();
}

// The print buttons reach the preview in every getter: one that cannot be
// reached answers E_FAIL.
bool PrintCommandButtonPrint::Available() {
    Context().GetPrintPreview();
    return true;
}

bool PrintCommandButtonPrint::Enabled() {
    Context().GetPrintPreview();
    return true;
}

bool PrintCommandButtonPrint::Checked() {
    Context().GetPrintPreview();
    // Printing is a one-time action, so the button never appears pressed.
    return false;
}

void PrintCommandButtonPrint::Execute() {
    Context().GetPrintPreview().PrintPreparedLayout();
}

bool PrintCommandButtonComment::Available() {
    Context().GetPrintPreview();
    return true;
}

bool PrintCommandButtonComment::Enabled() {
    Context().GetPrintPreview();
    return true;
}

bool PrintCommandButtonComment::Checked() {
    return Context().GetPrintPreview().IsCommentWindowVisible();
}

void PrintCommandButtonComment::Execute() {
    PrintPreviewControl& p = Context().GetPrintPreview();
    p.ShowCommentWindow(!p.IsCommentWindowVisible());
}

bool PrintCommandButtonPrevPage::Available() {
    Context().GetPrintPreview();
    return true;
}

bool PrintCommandButtonPrevPage::Enabled() {
    return Context().GetPrintPreview().CurrentPage() != 1;
}

bool PrintCommandButtonPrevPage::Checked() {
    Context().GetPrintPreview();
    return false;
}

void PrintCommandButtonPrevPage::Execute() {
    PrintPreviewControl& p = Context().GetPrintPreview();
    // Repeats the limit instead of relying on Enabled: page 3 goes to 2, page 1 stays.
    if (p.CurrentPage() > 1) p.GoToPage(p.CurrentPage() - 1);
}

bool PrintCommandButtonNextPage::Available() {
    Context().GetPrintPreview();
    return true;
}

bool PrintCommandButtonNextPage::Enabled() {
    PrintPreviewControl& p = Context().GetPrintPreview();
    // On page 5 of 5 the numbers are equal and the button is off; on page 4 it is on.
    return p.CurrentPage() != p.PageCount();
}

bool PrintCommandButtonNextPage::Checked() {
    Context().GetPrintPreview();
    return false;
}

void PrintCommandButtonNextPage::Execute() {
    PrintPreviewControl& p = Context().GetPrintPreview();
    // Stops at the last page by its own test, so a call made while the button is disabled changes
    // nothing.
    if (p.CurrentPage() < p.PageCount()) p.GoToPage(p.CurrentPage() + 1);
}

void PrintCommandButtonCancel::Execute() {
    // Leaving without a context is a silent no-op, unlike press, which reports E_FAIL.
    if (CommandButtonContext* c = context()) c->LeavePrintPreview();
}

}  // namespace NorvUtil
