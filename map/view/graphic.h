// Elements that share a map view's window with the map: overlay graphics
// (callouts, tool graphics) kept by z-order, and the map window's panels
// (overlay elements) drawn over everything.  Either kind may hold the view's
// capture and then gets every message of the window first.
#pragma once

#include <cstdint>
#include <string>

#include "geometry/geo_point.h"
#include "map/view/tool.h"

class IVLMapView;
class IVLScreen;

class IActiveElement {
public:
    virtual ~IActiveElement() = default;
    // A message of the map window; true when handled.
    virtual bool ProcessMessage(UINT message, WPARAM wparam, LPARAM lparam) = 0;
};

class IVLGraphic : public IActiveElement {
public:
    virtual void Draw(const VLPaintContext& ctx) = 0;
    // The visible map area changed: device positions must be computed again.
    virtual void InvalidateLayout() = 0;
    // Draws onto a printed map through the page's screen.
    virtual void DrawOnDevice(IVLScreen* screen) = 0;
    // The device rectangle the graphic covers.
    virtual void GetBounds(RECT* out) const = 0;
    virtual void SetTag(const std::string& tag) = 0;
    virtual std::string GetTag() const = 0;
    // The list is kept ascending: higher draws later and gets messages first.
    virtual int GetZOrder() const = 0;
    // True when a tool owns the graphic: the view neither deletes it nor
    // tells the listener about it.
    virtual bool IsToolOwned() const = 0;
};

// A panel's tooltip: what the tooltip window shows over a rectangle.
struct VLTooltip {
    std::u16string text;
    std::u16string title;
    int icon = 0;
    RECT rect{0, 0, 0, 0};
};

// A panel of the map window (overlay element of the view).
class IGUIElement : public IActiveElement {
public:
    virtual void Draw(HDC dc) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsVisible() const = 0;
    // False when the panel has no tooltip at the client point.
    virtual bool GetTooltip(POINT p, VLTooltip* out) const = 0;
};

// What the view needs of a callout: it makes the identify callout and closes
// the callouts that close themselves.
class IVLCallout : public IVLGraphic {
public:
    // Flag bits of Create.
    static constexpr int kCloseButton = 1;
    static constexpr int kPinButton = 2;
    static constexpr int kAutoClose = 4;

    // Pins the callout to a map point; a non-empty HTML text becomes its
    // default tab.
    virtual void Create(IVLMapView* view, GeoPoint anchor, const std::string& tag,
                        const std::u16string& html, int flags) = 0;
    virtual bool IsAutoClose() const = 0;
    // Removes the callout from its view (at the end of its own message when
    // called from inside it).
    virtual void Close() = 0;
};
