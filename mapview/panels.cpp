/*
 * Keeps a panel's controls in a list, places them and passes messages, painting and tooltip
 * queries on to them. Moving the panel or adding a control calls the virtual Relayout, through
 * which a subclass picks the direction for LayoutControls. That sets each control's position and
 * the panel's own rectangle, which painting, invalidation and hit tests then rely on. While a
 * control holds the capture, a visible panel sends messages to it alone.
 */
#include "mapview/panels.h"

#include <algorithm>

#include "platform/win32/paint.h"
#include "platform/win32/window_constants.h"
#include "ui/theme/norv_paint_manager.h"

namespace NorvMap {

STPanelBase::STPanelBase(MapCityContext* context, IVLMapView* view, HWND map_window)
    : context_(context), view_(view), hwnd_(map_window) {}

void STPanelBase::SetPosition(POINT p) {
    if (rect_.left == p.x && rect_.top == p.y) return;
    // The old place has to be invalidated before the move: LayoutControls takes its old rectangle
    // from rect_ after the shift and would miss it.
    if (hwnd_) InvalidateRect(hwnd_, &rect_, FALSE);
    OffsetRect(&rect_, p.x - rect_.left, p.y - rect_.top);
    Relayout();
}

SIZE STPanelBase::GetSize() const {
    return SIZE{rect_.right - rect_.left, rect_.bottom - rect_.top};
}

void STPanelBase::AddControl(std::shared_ptr<IEmbeddedControl> control) {
    if (!control) return;
    // The entry's rectangle stays empty until Relayout places the control.
    entries_.push_back(Entry{std::move(control), RECT{0, 0, 0, 0}});
    Relayout();
}

bool STPanelBase::ProcessMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    if (!visible_) return false;
    // The captured control's answer is ignored: the message counts as handled even if the control
    // did nothing with it.
    if (captured_) {
        captured_->OnMessage(message, wparam, lparam);
        return true;
    }
    // A control may remove the panel's entries while it handles the message
    // (none does today); the loop holds its own reference.
    for (size_t i = 0; i < entries_.size(); ++i) {
        std::shared_ptr<IEmbeddedControl> c = entries_[i].control;
        if (c->OnMessage(message, wparam, lparam)) return true;
    }
    // Moves and right clicks on the panel's bare parts are taken too, so they don't reach the map
    // underneath. Other messages that no control takes return false.
    if (message == WM_MOUSEMOVE || message == WM_RBUTTONDOWN || message == WM_RBUTTONUP) {
        POINT p = MessagePoint(lparam);
        if (PtInRect(&rect_, p)) return true;
    }
    return false;
}

void STPanelBase::Draw(HDC dc) {
    if (!visible_ || entries_.empty()) return;
    // The frame goes first, since it would cover the controls. Without a context the controls are
    // drawn unframed.
    if (context_) context_->GetPaintManager().DrawOnMapFrame(dc, rect_);
    for (auto& e : entries_) e.control->Draw(dc);
}

bool STPanelBase::GetTooltip(POINT p, VLTooltip* out) const {
    if (!visible_) return false;
    for (auto& e : entries_)
        if (e.control->GetTooltip(p, out)) return true;
    return false;
}

void STPanelBase::Invalidate() {
    if (visible_ && hwnd_) InvalidateRect(hwnd_, &rect_, FALSE);
}

void STPanelBase::SetCapturedControl(IEmbeddedControl* control, bool capture) {
    if (!visible_) return;
    if (!capture) {
        captured_ = nullptr;
        if (view_) view_->ReleaseCaptureElement(this);
        return;
    }
    // Only a control of this panel can take the capture; an unknown pointer changes nothing.
    for (auto& e : entries_) {
        if (e.control.get() == control) {
            captured_ = control;
            captured_rect_ = e.rect;
            if (view_) view_->SetCaptureElement(this);
            return;
        }
    }
}

void STPanelBase::LayoutControls(bool horizontal) {
    // The theme's margins; controls stand 2 pixels apart.
    NorvMargins m = NorvPaintManager::GetPanelMargins();
    const int spacing = 2;
    RECT old = rect_;
    int x = rect_.left + m.left, y = rect_.top + m.top;
    // Starting values for a panel without controls, which shrinks to its margins.
    int right = x + m.right, bottom = y + m.bottom;
    // With margins of 4 and controls of 20x20 and 30x24, a row puts them at x 4 and 26 and gives a
    // 60x32 panel; a column puts them at y 4 and 26 and gives 38x54. Spacing is added to the next
    // position only, so none follows the last control.
    for (auto& e : entries_) {
        SIZE s = e.control->GetSize();
        e.control->SetPosition(x, y);
        e.rect = RECT{x, y, x + s.cx, y + s.cy};
        if (horizontal) {
            right = x + s.cx + m.right;
            bottom = std::max<int>(bottom, y + s.cy + m.bottom);
            x += s.cx + spacing;
        } else {
            right = std::max<int>(right, x + s.cx + m.right);
            bottom = y + s.cy + m.bottom;
            y += s.cy + spacing;
        }
    }
    rect_.right = right;
    rect_.bottom = bottom;
    if (hwnd_ && visible_) {
        RECT both;
        // Covers both rectangles, so that the map is repainted where a shrinking panel no longer
        // reaches.
        UnionRect(&both, &old, &rect_);
        InvalidateRect(hwnd_, &both, TRUE);
    }
}

}  // namespace NorvMap
