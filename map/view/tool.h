// IVLTool: an interactive map tool of a map view.  The view keeps a list of
// tools, one of them current, routes the mouse and keyboard messages of its
// window to the effective one and lets the current tool and the tools that
// are always drawn paint over the map.  Points are device pixels of the map
// window's client area; key flags are the wParam of the mouse message; every
// handler returns non-zero when it handled the message.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi.h"
#include "platform/win32/window_types.h"

class IVLScreen;

// What tools and overlay graphics draw on during a paint: the DC of the
// paint and its 32-bit pixels (BGRA), rows bottom-up: bits is the bottom row
// and each row up lies stride bytes further (the stride is negative when the
// rows are stored top-down, as the view and the window frames store them).
// The DC's viewport origin is such that client coordinates land where they
// belong; a drawer that writes the bits itself adds that origin.  The DC
// clips its own drawing; a drawer writing the bits keeps to the parts when
// there are any (the pixels the paint may change), else to width x height.
struct VLPaintContext {
    HDC dc = nullptr;
    uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes from a row to the one above it
    const RECT* parts = nullptr;
    int part_count = 0;
};

class IVLTool {
public:
    virtual ~IVLTool() = default;
    // Called with true when the tool becomes the effective tool, with false
    // when it stops being it.
    virtual int Activate(bool active) = 0;
    virtual int OnKeyDown(UINT key, UINT repeat, UINT flags) = 0;
    virtual int OnKeyUp(UINT key, UINT repeat, UINT flags) = 0;
    virtual int OnRButtonDown(POINT p, WPARAM keys) = 0;
    virtual int OnLButtonDown(POINT p, WPARAM keys) = 0;
    virtual int OnLButtonDblClk(POINT p, WPARAM keys) = 0;
    virtual int OnLButtonUp(POINT p, WPARAM keys) = 0;
    virtual int OnMouseMove(POINT p, WPARAM keys) = 0;
    // The tool's transient graphics over the map.
    virtual void Draw(const VLPaintContext& ctx) = 0;
    virtual int OnSetCursor(UINT hit_test, UINT message) = 0;
    virtual int GetId() const = 0;
    // True when the view draws the tool also while it is not current.
    virtual bool IsAlwaysDrawn() const = 0;
    // Drops what the tool made (a measured line, a circle).
    virtual int Clear() = 0;
    // Whether the tool's graphics go onto printed maps, and printing them.
    virtual bool IsPrintable() const = 0;
    virtual void Print(IVLScreen* screen) = 0;
    virtual const char16_t* GetName() const = 0;
    // Takes the tool's cursor from the view's resource manager.
    virtual void SetCursorResource(UINT id) = 0;
};

// The drag of the pan tools: the view hands a right-button press that the
// current tool did not take to the pan tool's drag.
class IVLPanDrag {
public:
    virtual ~IVLPanDrag() = default;
    // Pans the map by a drag from the client point; false when refused or
    // cancelled.
    virtual bool DragPan(POINT start, bool right_button) = 0;
};
