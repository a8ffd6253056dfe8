// The radius tool (id 11, "RADIUS"): a circle on the map that the radius
// search and the measure dialog use.  A click places its centre, the radius
// then follows the pointer until the next click fixes it; a fixed circle is
// moved by its centre handle and resized by its four side handles or by its
// line.  The circle is a graphic of the view (drawn also while another tool
// is selected, and onto printed maps), with a title above the map while it
// exists.
#pragma once

#include <memory>
#include <string>

#include "geometry/geo_point.h"
#include "map/view/graphic.h"
#include "mapview/tools/tool_base.h"
#include "mapview/tools/tool_queries.h"

class VLToolDrawCircle;
class ToolCircleInfoTitle;

// The circle, an overlay graphic the tool owns.
class ToolCircleGraphic : public IVLGraphic {
public:
    static constexpr int kZOrder = 101;

    explicit ToolCircleGraphic(VLToolDrawCircle* tool) : tool_(tool) {}
    bool ProcessMessage(UINT, WPARAM, LPARAM) override { return false; }
    // Anti-aliased into the paint's pixels.
    void Draw(const VLPaintContext& ctx) override;
    void InvalidateLayout() override {}
    // A 0.5 mm line of the printer's DC.
    void DrawOnDevice(IVLScreen* screen) override;
    void GetBounds(RECT* out) const override { *out = RECT{0, 0, 0, 0}; }
    void SetTag(const std::string&) override {}
    std::string GetTag() const override { return "tool_radius"; }
    int GetZOrder() const override { return kZOrder; }
    bool IsToolOwned() const override { return true; }

private:
    VLToolDrawCircle* tool_;
};

class VLToolDrawCircle : public VLToolShiftBase, public IRadiusToolQuery {
public:
    static constexpr int kId = 11;
    static constexpr int kHandleHalf = 4;
    // Parts of the circle a press may take.
    enum part { kNone = -1, kLine = 0, kCentre = 1, kWest = 2, kEast = 3, kSouth = 4, kNorth = 5 };

    explicit VLToolDrawCircle(IVLMapView* view);
    ~VLToolDrawCircle() override;

    int Activate(bool active) override;
    // Escape: ends a handle's drag; else a placed circle goes back to
    // placing, a circle being placed is cleared, and with no circle at all
    // the default tool returns.
    int OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    int OnLButtonDown(POINT p, WPARAM keys) override;
    int OnLButtonUp(POINT p, WPARAM keys) override;
    int OnLButtonDblClk(POINT p, WPARAM keys) override;
    int OnMouseMove(POINT p, WPARAM keys) override;
    int OnSetCursor(UINT hit_test, UINT message) override;
    void OnClick(POINT p) override;
    bool IsAlwaysDrawn() const override { return true; }
    int Clear() override;
    const char16_t* GetName() const override { return u"RADIUS"; }

    // A circle exists: a radius of at least 0.001 map units that is not
    // being placed.
    bool HasCircle() const override;
    void Reset() override { Clear(); }
    GeoPoint Centre() const { return centre_; }
    double Radius() const { return radius_; }
    bool IsPlacing() const { return placing_; }
    bool IsResizing() const { return resizing_; }
    // The part of the circle at a device point.
    int HitTest(POINT p) const;
    // The circle's device rectangle with its handles (empty without one).
    RECT Bounds() const;
    // The centre and the radius in device pixels; false without a screen.
    bool DeviceCircle(POINT* centre, int* radius) const;
    void ClearCircle();
    ToolCircleInfoTitle* Title() const { return title_.get(); }

private:
    void Report();

    bool resizing_ = false;
    int part_ = kNone;
    bool placing_ = false;
    GeoPoint centre_{0, 0};
    double radius_ = 0;
    ToolCircleGraphic graphic_;
    std::unique_ptr<ToolCircleInfoTitle> title_;
};
