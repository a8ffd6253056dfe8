/*
 * Shows ribbon tooltips for a parent window through a hidden child window. The constructor creates
 * that child, RelayEvent passes the parent's messages to the frame's tooltip context, and the
 * context's callback asks the handler through OnToolHitTest which tool lies under the point. The
 * context and handler are raw pointers that this object does not own.
 */
#include "ui/ribbon/ribbon_tooltips_helper.h"

#include <stdexcept>

#include "platform/toolkit/command_bars.h"
#include "platform/win32/window.h"
#include "ui/ribbon/ribbon_context.h"

namespace {

constexpr const char16_t* kHelperClass = u"NorvRibbonToolTipsHelper";

void register_class() {
    static bool done = false;
    if (done) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = kHelperClass;
    RegisterClassExW(&wc);
    done = true;
}

}  // namespace

RibbonToolTipsHelper::RibbonToolTipsHelper(NorvRibbonContext* context, HWND parent,
                                           IToolTipsHandler* handler)
    : context_(context), handler_(handler) {
    register_class();
    // Without WS_VISIBLE the child stays hidden. Its origin at 0,0 makes its client coordinates
    // equal the parent's, so points need no conversion.
    hwnd_ = CreateWindowExW(WS_EX_TOPMOST, kHelperClass, u"", WS_CHILD, 0, 0, 2000, 2000, parent,
                            nullptr, nullptr, nullptr);
    if (!hwnd_) throw std::runtime_error("Не могу создать вспомогательное окно для тултипов");
}

RibbonToolTipsHelper::~RibbonToolTipsHelper() {
    // Tips are cancelled only if this window is the one showing them, and before the window goes
    // away.
    if (context_)
        if (CXTPCommandBars* bars = context_->GetCommandBars())
            if (bars->GetToolTipContext()->GetToolWindow() == hwnd_)
                bars->GetToolTipContext()->CancelToolTips();
    // Destroying the parent also destroys its children, so the handle may already be dead here.
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

int RibbonToolTipsHelper::OnToolHitTest(POINT point, XTPToolInfo* out) const {
    if (!handler_) return -1;
    std::optional<ToolInfo> tool = handler_->GetToolInfo(point);
    if (!tool) return -1;
    if (out) {
        *out = XTPToolInfo{};
        out->id = tool->id;
        out->rect = tool->rect;
        if (!tool->title.empty() && tool->title != tool->text) {
            out->title = tool->title;
            out->text = tool->text;
        } else {
            out->text = tool->text;
        }
    }
    return tool->id;
}

void RibbonToolTipsHelper::RelayEvent(UINT msg, WPARAM wparam, LPARAM lparam) {
    CXTPCommandBars* bars = context_ ? context_->GetCommandBars() : nullptr;
    if (!bars || !hwnd_) return;
    bars->GetToolTipContext()->RelayEvent(hwnd_, msg, wparam, lparam, [this](POINT p) {
        XTPToolInfo info;
        // On a miss OnToolHitTest leaves info untouched, so the id is set here.
        if (OnToolHitTest(p, &info) < 0) info.id = -1;
        return info;
    });
}
