// ViewModeSwitcher: switches a city frame between its standard view (map,
// directory, criteria line, banner) and print preview.  Entering print
// preview leaves only the preview tab of the ribbon (without the
// application button, the quick-access row and the options pop-up), hides
// the map's floating windows and shows the preview view; leaving puts all
// of it back as it was.
#pragma once

#include <cstdint>

namespace NorvShell {

class BaseViewThreadContext;

constexpr int32_t kViewModeStandard = 1;
constexpr int32_t kViewModePrintPreview = 2;

class ViewModeSwitcher {
public:
    explicit ViewModeSwitcher(BaseViewThreadContext& context) : context_(context) {}
    ViewModeSwitcher(const ViewModeSwitcher&) = delete;
    ViewModeSwitcher& operator=(const ViewModeSwitcher&) = delete;

    int32_t GetMode() const { return mode_; }
    // Nothing when mode is the current one.  The view object's events go
    // out before and after; a mode other than 1 and 2 throws
    // std::runtime_error "Bad mode to switch" after the first event and
    // leaves the mode as it was.
    void SwitchTo(int32_t mode);

private:
    void enter_preview();
    void leave_preview();

    BaseViewThreadContext& context_;
    int32_t mode_ = kViewModeStandard;
    int saved_tab_ = -1;  // the tab selected before print preview
    bool layers_window_hidden_ = false;
};

}  // namespace NorvShell
