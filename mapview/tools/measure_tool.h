// The measure tool (id 5, "MEASURE"): a polyline of clicked map points with
// the running distance at its vertices, a live segment to the pointer and a
// cursor that shows the total and the live segment's length.  The line is a
// graphic of the view (drawn also while another tool is selected, and onto
// printed maps); the last label carries a button that removes the last
// point.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "geometry/geo_point.h"
#include "map/view/graphic.h"
#include "mapview/tools/keyed_image.h"
#include "mapview/tools/tool_base.h"
#include "mapview/tools/tool_queries.h"
#include "platform/win32/window_types.h"

class IVLMapProject;

// The map units of a metre of the view's project (100 without a project or
// with a unit factor that is not positive).
double UnitsPerMetre(IVLMapView* view);
double UnitsPerMetre(const IVLMapProject* project);

// What the measure and radius tools tell the view's listener: a tool
// became the effective one (then its value) or stopped being it; its value
// (map units, with the map units of a metre).
void TellToolActivation(IVLMapView* view, int id, bool active, double value);
void TellToolValue(IVLMapView* view, double value);

// A distance of `value` map units as the labels show it: whole metres below
// a kilometre ("%d м"), else kilometres with two decimals ("%.2f км"),
// after the prefix.
std::u16string FormatDistance(double value, const std::u16string& prefix, double units_per_metre);

// The label painter of one measure tool: vertex labels, the label cursor,
// the vertex marker and the delete button.
class MeasureLabels {
public:
    static constexpr UINT kPointerImage = 2021;
    static constexpr UINT kVertexImage = 2022;
    static constexpr UINT kDeleteImage = 2026;

    explicit MeasureLabels(IVLMapView* view);
    ~MeasureLabels();
    MeasureLabels(const MeasureLabels&) = delete;
    MeasureLabels& operator=(const MeasureLabels&) = delete;

    // The label of a vertex at device point (x, y): the distance in a box
    // on a stem, the marker on the vertex; with `last` (and not printing)
    // the delete button at the box's right.  Printed labels take their
    // sizes in tenths of a millimetre of the DC.
    void DrawVertexLabel(HDC dc, int x, int y, double value, bool last, bool print);
    // The cursor showing the total and the segment (rebuilt only when one
    // of them changed); owned.
    HCURSOR GetCursor(double total, double segment);
    // Where the delete button was drawn by the last paint (empty: nowhere).
    const RECT& DeleteButtonRect() const { return delete_rect_; }
    void ForgetDeleteButton() { delete_rect_ = RECT{0, 0, 0, 0}; }
    bool HasImages() const { return !delete_image_.IsEmpty(); }
    const KeyedImage& DeleteImage() const { return delete_image_; }

private:
    IVLMapView* view_;
    KeyedImage pointer_;
    KeyedImage vertex_image_;
    KeyedImage delete_image_;
    LOGFONTW font_{};
    HFONT screen_font_ = nullptr;
    HCURSOR cursor_ = nullptr;
    double cursor_total_ = -1, cursor_segment_ = -1;
    RECT delete_rect_{0, 0, 0, 0};
};

class VLToolMeaser;

// The measure line of the tool, an overlay graphic the tool owns.
class ToolMeaserGraphic : public IVLGraphic {
public:
    static constexpr int kZOrder = 100;

    explicit ToolMeaserGraphic(VLToolMeaser* tool) : tool_(tool) {}
    // The delete button of the last label.
    bool ProcessMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
    void Draw(const VLPaintContext& ctx) override;
    void InvalidateLayout() override {}
    void DrawOnDevice(IVLScreen* screen) override;
    void GetBounds(RECT* out) const override { *out = RECT{0, 0, 0, 0}; }
    void SetTag(const std::string&) override {}
    std::string GetTag() const override { return "tool_rules"; }
    int GetZOrder() const override { return kZOrder; }
    bool IsToolOwned() const override { return true; }

private:
    VLToolMeaser* tool_;
    bool pressed_ = false;  // the delete button took the press
};

class VLToolMeaser : public VLToolShiftBase, public IMeasureToolQuery {
public:
    VLToolMeaser(IVLMapView* view, int id);
    ~VLToolMeaser() override;

    // Tells the listener (activated and the value; or cleared).
    int Activate(bool active) override;
    // Escape: removes the last point, or with none returns to the default tool.
    int OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnClick(POINT p) override;
    // Empties the line.
    int OnLButtonDblClk(POINT p, WPARAM keys) override;
    int OnMouseMove(POINT p, WPARAM keys) override;
    // The label cursor with the lengths, or the base's cursor.
    int OnSetCursor(UINT hit_test, UINT message) override;
    bool IsAlwaysDrawn() const override { return true; }
    int Clear() override;
    const char16_t* GetName() const override { return u"MEASURE"; }

    void DeleteLastPoint() override;
    int GetPointCount() const override { return static_cast<int>(points_.size()); }
    void Reset() override { Clear(); }
    void SetLabelEveryVertex(bool on);
    bool GetLabelEveryVertex() const { return label_every_vertex_; }
    bool IsActive() const { return active_; }
    const std::vector<GeoPoint>& Points() const { return points_; }
    GeoPoint CurrentPoint() const { return current_; }
    // The sum of the segment lengths (map units), and the live segment from
    // the last point to the pointer.
    double Total() const;
    double LiveSegment() const;
    MeasureLabels& Labels() { return labels_; }

private:
    void Report();

    std::vector<GeoPoint> points_;
    bool active_ = false;
    bool label_every_vertex_ = true;
    GeoPoint current_{0, 0};
    MeasureLabels labels_;
    ToolMeaserGraphic graphic_;
};
