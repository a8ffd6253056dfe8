// The windowless controls of the map-side panels and the panel as they see
// it.  Points and rectangles are client coordinates of the map window; the
// point of a mouse message is the signed low and high word of lParam.
#pragma once

#include "map/view/graphic.h"
#include "platform/gdi/gdi.h"

namespace NorvMap {

class IEmbeddedControl;

// A panel as its controls see it.
class IEmbeddedCallback {
public:
    virtual ~IEmbeddedCallback() = default;
    virtual void Relayout() = 0;
    virtual void Invalidate() = 0;
    virtual void SetCapturedControl(IEmbeddedControl* control, bool capture) = 0;
};

class IEmbeddedControl {
public:
    virtual ~IEmbeddedControl() = default;
    virtual void Draw(HDC dc) = 0;
    virtual bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam) = 0;
    virtual SIZE GetSize() = 0;
    virtual void Update() = 0;
    virtual void SetPosition(int x, int y) = 0;
    // False when the control has no tooltip at the point.
    virtual bool GetTooltip(POINT p, VLTooltip* out) = 0;
};

class IExpandableEmbeddedControl {
public:
    virtual ~IExpandableEmbeddedControl() = default;
    virtual void SetExpanded(bool expanded) = 0;
    virtual bool CanChangeState(int x, int y, bool expanding) { return true; }
};

inline POINT MessagePoint(LPARAM lparam) {
    return POINT{static_cast<short>(lparam & 0xFFFF), static_cast<short>((lparam >> 16) & 0xFFFF)};
}

}  // namespace NorvMap
