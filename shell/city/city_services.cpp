#include "shell/city/city_services.h"

#include <stdexcept>

#include "shell/city/base_view_com_object.h"
#include "shell/city/base_view_thread_context.h"

namespace NorvShell {

void ViewModeSwitcher::SwitchTo(int32_t mode) {
    if (mode == mode_) return;
    BaseViewThreadCOMObject* view = context_.GetViewObject();
    if (view) view->FireOnBeforeViewModeChange(mode);
    if (mode != NorvCore::BaseFrameViewModeStandard &&
        mode != NorvCore::BaseFrameViewModePrintPreview)
        throw std::runtime_error("Bad mode to switch");
    mode_ = static_cast<NorvCore::BaseFrameViewMode>(mode);
    if ((view = context_.GetViewObject())) view->FireOnAfterViewModeChange(mode);
}

}  // namespace NorvShell
