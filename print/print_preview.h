// NorvPrintPreview: the print-preview view of a city frame, shown in place
// of the standard view while the frame is in print-preview mode, and the
// print command of the standard ribbon that enters it.
//
// This is the preview's first form: a preview without pages (the page
// layout and the printed elements come with the printing).
#pragma once

#include <cstdint>

#include "platform/com/com_ptr.h"
#include "print/print_context.h"
#include "ui/banners/window_impl.h"
#include "ui/menus/command_button_context.h"

namespace NorvPrint {

class NorvPrintPreview : public NorvUI::PaintedWindowImpl, public NorvUtil::PrintPreviewControl {
public:
    static constexpr const char16_t* kClassName = u"Norv_PrintPreview";

    explicit NorvPrintPreview(PrintCityContext* context);
    ~NorvPrintPreview() override;

    // Creates the window (a visible child of parent); false when not made.
    bool Create(HWND parent, DWORD style);
    // Entering and leaving print preview.
    void Activate();
    void Deactivate();
    bool IsActive() const { return active_; }
    // Takes the rectangle of its parent's client area.
    void LayoutTo(const RECT& rect);

    // The print command of the standard ribbon ("Norv.PrintMenu"), with
    // an accelerator value: it enters print preview.
    static _com_ptr_t<IUnknown> CreatePrintMenuCommand(PrintCityContext* context,
                                                       int32_t accelerator);

    // What the preview's buttons ask: no pages yet.
    int CurrentPage() override { return 0; }
    int PageCount() override { return 0; }
    void GoToPage(int) override {}
    bool IsCommentWindowVisible() override { return false; }
    void ShowCommentWindow(bool) override {}
    void PrintPreparedLayout() override {}

protected:
    void OnPaint(HDC dc, const RECT& dirty) override;

private:
    [[maybe_unused]] PrintCityContext* context_;
    bool active_ = false;
};

}  // namespace NorvPrint
