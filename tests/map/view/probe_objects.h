// The tools and callout the view tests install in the views they make:
// stand-ins that record what the view asks of them, so that the tests see
// the view's own part (its tool table, routing, identify and callout) apart
// from the program's tools.
#pragma once

#include <string>
#include <vector>

#include "map/view/graphic.h"
#include "map/view/tool.h"
#include "map/view/view_objects.h"

class IVLMapView;

namespace view_test {

// A tool of the table (or any id).  A click (press and release) of the
// identify tool (20) identifies at its map point; the pan tool (4) takes
// the view's right-button drags and records them.
class probe_tool : public IVLTool, public IVLPanDrag {
public:
    probe_tool(IVLMapView* view, int id, int step_x, int step_y)
        : step_x(step_x), step_y(step_y), view_(view), id_(id) {}
    int Activate(bool active) override {
        (active ? activated : deactivated)++;
        return 1;
    }
    int OnKeyDown(UINT, UINT, UINT) override { return 0; }
    int OnKeyUp(UINT, UINT, UINT) override { return 0; }
    int OnRButtonDown(POINT, WPARAM) override { return 0; }
    int OnLButtonDown(POINT p, WPARAM) override;
    int OnLButtonDblClk(POINT, WPARAM) override { return 0; }
    int OnLButtonUp(POINT p, WPARAM) override;
    int OnMouseMove(POINT, WPARAM) override { return 0; }
    void Draw(const VLPaintContext&) override { ++draws; }
    int OnSetCursor(UINT, UINT) override {
        ++cursor_calls;
        return 1;
    }
    int GetId() const override { return id_; }
    bool IsAlwaysDrawn() const override { return always_drawn; }
    int Clear() override { return 1; }
    bool IsPrintable() const override { return false; }
    void Print(IVLScreen*) override {}
    const char16_t* GetName() const override { return u"PROBE"; }
    void SetCursorResource(UINT id) override { cursor = id; }
    bool DragPan(POINT start, bool right_button) override {
        drags.push_back({start, right_button});
        return true;
    }

    struct drag_call {
        POINT start;
        bool right;
    };
    int step_x, step_y;
    UINT cursor = 0;
    bool always_drawn = false;
    // A press runs a loop that dispatches the thread's messages until the
    // view's window goes, as the tools' drags do.
    bool modal = false;
    int activated = 0, deactivated = 0, draws = 0, cursor_calls = 0;
    std::vector<drag_call> drags;

private:
    IVLMapView* view_;
    int id_;
    POINT pressed_{-1, -1};
};

// A callout that keeps what it was made with and closes itself.
class probe_callout : public IVLCallout {
public:
    void Create(IVLMapView* view, GeoPoint anchor, const std::string& tag,
                const std::u16string& html, int flags) override {
        view_ = view;
        this->anchor = anchor;
        tag_ = tag;
        this->html = html;
        this->flags = flags;
    }
    bool IsAutoClose() const override { return (flags & kAutoClose) != 0; }
    void Close() override;
    bool ProcessMessage(UINT, WPARAM, LPARAM) override { return false; }
    void Draw(const VLPaintContext&) override {}
    void InvalidateLayout() override {}
    void DrawOnDevice(IVLScreen*) override {}
    void GetBounds(RECT* out) const override { *out = RECT{0, 0, 0, 0}; }
    void SetTag(const std::string& tag) override { tag_ = tag; }
    std::string GetTag() const override { return tag_; }
    int GetZOrder() const override { return 500; }
    bool IsToolOwned() const override { return false; }

    GeoPoint anchor{0, 0};
    std::u16string html;
    int flags = 0;

private:
    IVLMapView* view_ = nullptr;
    std::string tag_;
};

class probe_objects : public IVLViewObjectFactory {
public:
    struct made {
        int id, step_x, step_y;
    };
    IVLTool* CreateStandardTool(IVLMapView* view, int id, int step_x, int step_y) override {
        calls.push_back({id, step_x, step_y});
        return new probe_tool(view, id, step_x, step_y);
    }
    IVLCallout* CreateCallout() override { return new probe_callout(); }
    std::vector<made> calls;
};

}  // namespace view_test
