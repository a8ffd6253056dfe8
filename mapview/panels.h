// The map-side panels: windowless elements that the map view engine keeps
// among its overlay elements, draws over the map and offers the map window's
// mouse messages first.  A panel lays its controls out in a row
// (HorSTPanel) or a column (VerSTPanel); PanelWithIdleHandler updates its
// controls' states at idle; AutoExpandedPanel expands its expandable
// controls while the pointer is over it.
#pragma once

#include <memory>
#include <vector>

#include "map/view/map_view.h"
#include "mapview/embedded_control.h"
#include "mapview/map_city_context.h"
#include "platform/win32/window_constants.h"

namespace NorvMap {

class STPanelBase : public IGUIElement, public IEmbeddedCallback {
public:
    STPanelBase(MapCityContext* context, IVLMapView* view, HWND map_window);
    ~STPanelBase() override = default;

    void SetPosition(POINT p);
    SIZE GetSize() const;
    const RECT& GetRect() const { return rect_; }
    HWND GetWindow() const { return hwnd_; }
    IVLMapView* GetView() const { return view_; }
    MapCityContext* GetContext() const { return context_; }
    void AddControl(std::shared_ptr<IEmbeddedControl> control);
    size_t GetControlCount() const { return entries_.size(); }
    IEmbeddedControl* GetControl(size_t i) const { return entries_[i].control.get(); }

    // IGUIElement
    bool ProcessMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
    void Draw(HDC dc) override;
    void SetVisible(bool visible) override { visible_ = visible; }
    bool IsVisible() const override { return visible_; }
    bool GetTooltip(POINT p, VLTooltip* out) const override;

    // IEmbeddedCallback
    void Invalidate() override;
    void SetCapturedControl(IEmbeddedControl* control, bool capture) override;

protected:
    struct Entry {
        std::shared_ptr<IEmbeddedControl> control;
        RECT rect{0, 0, 0, 0};
    };
    // Lays the controls out from the panel's top left corner, in a row or a
    // column, and invalidates the old and new rectangles.
    void LayoutControls(bool horizontal);

    MapCityContext* context_;
    IVLMapView* view_;
    HWND hwnd_;
    RECT rect_{0, 0, 0, 0};
    std::vector<Entry> entries_;
    IEmbeddedControl* captured_ = nullptr;
    RECT captured_rect_{0, 0, 0, 0};
    bool visible_ = true;
};

class HorSTPanel : public STPanelBase {
public:
    using STPanelBase::STPanelBase;
    void Relayout() override { LayoutControls(true); }
};

class VerSTPanel : public STPanelBase {
public:
    using STPanelBase::STPanelBase;
    void Relayout() override { LayoutControls(false); }
};

// Calls Update of every control at each idle pass of the frame's loop.
template <class T>
class PanelWithIdleHandler : public T {
public:
    PanelWithIdleHandler(MapCityContext* context, IVLMapView* view, HWND map_window)
        : T(context, view, map_window) {
        loop_ = context ? context->GetMessageLoop() : nullptr;
        if (loop_)
            idle_id_ = loop_->add_idle_handler([this](long) {
                OnIdle();
                return false;
            });
    }
    ~PanelWithIdleHandler() override {
        if (loop_) loop_->remove_idle_handler(idle_id_);
    }
    void OnIdle() {
        for (auto& e : this->entries_) e.control->Update();
    }

private:
    message_pump* loop_ = nullptr;
    int idle_id_ = 0;
};

template <class T>
class AutoExpandedPanel : public PanelWithIdleHandler<T> {
public:
    using PanelWithIdleHandler<T>::PanelWithIdleHandler;
    bool ProcessMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == WM_MOUSEMOVE && this->visible_) {
            POINT p = MessagePoint(lparam);
            bool inside = PtInRect(&this->rect_, p);
            if (inside && !expanded_) {
                for_each_expandable([](IExpandableEmbeddedControl* c) { c->SetExpanded(true); });
                expanded_ = true;
            } else if (!inside) {
                bool can = true;
                for (auto& e : this->entries_) {
                    auto* c = dynamic_cast<IExpandableEmbeddedControl*>(e.control.get());
                    if (c && !c->CanChangeState(p.x, p.y, !expanded_)) {
                        can = false;
                        break;
                    }
                }
                if (can) {
                    bool to = !expanded_;
                    for_each_expandable(
                        [to](IExpandableEmbeddedControl* c) { c->SetExpanded(to); });
                    expanded_ = to;
                }
            }
        }
        return PanelWithIdleHandler<T>::ProcessMessage(message, wparam, lparam);
    }
    bool IsExpanded() const { return expanded_; }

private:
    template <class F>
    void for_each_expandable(F f) {
        for (auto& e : this->entries_)
            if (auto* c = dynamic_cast<IExpandableEmbeddedControl*>(e.control.get())) f(c);
    }
    bool expanded_ = false;
};

}  // namespace NorvMap
