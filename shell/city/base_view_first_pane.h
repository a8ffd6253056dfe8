// NorvBaseViewFirstPane: the client window of a city frame below its
// ribbon.  It holds the two views of the frame, the standard view and the
// print preview, and shows the one of the current view mode over its whole
// client area.
#pragma once

#include <memory>

#include "ui/banners/window_impl.h"

namespace NorvPrint {
class NorvPrintPreview;
}

namespace NorvShell {

class CityWindowContext;
class NorvBaseView;

class NorvBaseViewFirstPane : public NorvUI::WindowImpl {
public:
    static constexpr const char16_t* kClassName = u"Norv_BaseViewFirstPane";

    explicit NorvBaseViewFirstPane(CityWindowContext* context);
    ~NorvBaseViewFirstPane() override;

    // Creates the window (a child of the frame with the id); false when it
    // (or one of its views) is not made.
    bool Create(HWND frame, UINT id);

    NorvBaseView* GetBaseView() const { return view_.get(); }
    NorvPrint::NorvPrintPreview* GetPrintPreview() const { return preview_.get(); }
    // Gives the client area to the view of the current mode again.
    void LayoutViews();
    // Shows the view of the mode and hides the other; false for a mode
    // other than 1 and 2.
    bool ShowViewOf(int mode);

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override;

private:
    int on_create();

    CityWindowContext* context_;
    std::unique_ptr<NorvBaseView> view_;
    std::unique_ptr<NorvPrint::NorvPrintPreview> preview_;
};

}  // namespace NorvShell
