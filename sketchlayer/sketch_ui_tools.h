// The drawing tools of points, lines and polygons as a model: mouse events in
// device pixels go in, the working copy of the object's points (map
// coordinates) and the cursor to show come out.  Conversions go through a
// transform the owner supplies (the map's in the program, a linear one in
// tests), so the tools run without a window.
//
// A tool never holds a pointer to the points it edits: it asks the owner's
// resolver for them (the properties dialog's editable copy, resolved by its
// id) each time it reads or writes them, so a delete or a reload between two
// calls leaves it with nothing to write to (the write is refused) rather
// than a dangling pointer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "sketchlayer/layer_document.h"

namespace sketch {

struct MapXY {
    double x = 0, y = 0;
    bool operator==(const MapXY&) const = default;
};

// Map <-> device <-> geographic conversions of the map a tool works on.
class SketchTransform {
public:
    virtual ~SketchTransform() = default;
    virtual MapXY MapToDevice(MapXY map) const = 0;
    virtual MapXY DeviceToMap(MapXY device) const = 0;
    virtual MapXY GeoToMap(GeoPoint geo) const = 0;
    virtual GeoPoint MapToGeo(MapXY map) const = 0;
};

// Cursors of our own.  The hot spot is the pixel the cursor points at, so a
// mouse position is used as it comes, without a shift.
enum class SketchCursor : std::uint8_t { Point, Line, Poly, Move, Add };
struct CursorImage {
    int width = 0, height = 0;
    int hot_x = 0, hot_y = 0;
    // One character a pixel, rows top down: '#' black, '.' white, ' ' clear.
    std::vector<std::string> rows;
};
const CursorImage& SketchCursorImage(SketchCursor cursor);

enum class SketchToolKind : std::uint8_t { Point, Line, Polygon };

// What the owner hears: point 0 placed, moved, inserted or removed (with the
// new point 0's position), or the host took the tool away.
enum class SketchChange : std::uint8_t { FirstPoint = 0, Deactivated = 6 };
using SketchChangeCallback = std::function<void(SketchChange, GeoPoint)>;
// The geographic points the tool edits; null once they are gone.
using SketchPointsResolver = std::function<std::vector<GeoPoint>*()>;

// The tag of the next tool's host tool: "1001SketchlayersTool" and a counter
// of the module that starts at 0 and grows with every tool made.
std::string NextSketchToolTag();

inline constexpr int kVertexHalfBox = 3;      // vertex box: v - 3 <= p < v + 3
inline constexpr double kSegmentTolerance = 2;  // pixels off the line
inline constexpr int kFreehandStep = 5;       // a point every fifth move

class SketchTool {
public:
    SketchTool(SketchToolKind kind, const SketchTransform& transform, SketchPointsResolver resolve,
               SketchChangeCallback on_change);
    virtual ~SketchTool() = default;
    SketchTool(const SketchTool&) = delete;
    SketchTool& operator=(const SketchTool&) = delete;

    SketchToolKind kind() const { return kind_; }
    const std::string& tag() const { return tag_; }
    const std::vector<MapXY>& points() const { return points_; }
    void set_points(std::vector<MapXY> points) { points_ = std::move(points); }

    // Writes the working copy back into the object (geographic points).
    // False when the object is gone.
    bool SetPoints();
    // Reads the object's points again (false when it is gone; the copy is
    // emptied then).
    bool Reload();

    // Hit tests at a device position.
    int VertexAt(MapXY p) const;
    // The index a point inserted on the segment under p gets: i for the
    // segment from point i-1 to i, -1 for the polygon's closing segment
    // (the end of the array); none is reported through `hit`.
    int SegmentAt(MapXY p, bool& hit) const;

    void InsertPoint(MapXY device, int index, bool at_index);
    void RemovePoint(int index);

    // Events; true when the tool acted on them (left button only).
    virtual bool MouseDown(MapXY p, bool left);
    virtual bool MouseMove(MapXY p);
    virtual bool MouseUp(MapXY p, bool left);
    virtual bool KeyDown(int key);
    // The host made the tool current (true) or another tool (false, which
    // the owner hears as Deactivated).
    void Activate(bool active);

    // Draws the working copy on a device context (nothing without points).
    virtual void Draw(HDC dc) const = 0;

    SketchCursor cursor() const { return cursor_; }
    bool dragging() const { return dragging_; }
    int vertex_under_mouse() const { return vertex_; }
    // Repaints asked for since the tool was made (the owner invalidates the
    // map on each).
    int repaints() const { return repaints_; }
    bool point_added() const { return point_added_; }

protected:
    void changed_first();
    void repaint() { ++repaints_; }
    // The points as device pixels, rounded.
    std::vector<POINT> device_points() const;
    SketchToolKind kind_;
    std::string tag_;
    const SketchTransform& transform_;
    SketchPointsResolver resolve_;
    SketchChangeCallback on_change_;
    std::vector<MapXY> points_;
    int vertex_ = -1;
    int segment_ = -1;
    bool segment_hit_ = false;
    bool dragging_ = false;
    int move_counter_ = 0;
    bool point_added_ = false;
    int repaints_ = 0;
    SketchCursor default_cursor_;
    SketchCursor cursor_;
};

// Lines and polygons: points are added by clicks (on a segment: into it),
// vertices dragged, free-hand points added while the button is held, Esc
// removes the vertex under the mouse or the last point.
class SketchLineTool : public SketchTool {
public:
    SketchLineTool(const SketchTransform& transform, SketchPointsResolver resolve,
                   SketchChangeCallback on_change);
    COLORREF line_color = 0;
    int line_width = 1;
    void Draw(HDC dc) const override;

protected:
    SketchLineTool(SketchToolKind kind, const SketchTransform& transform, SketchPointsResolver resolve,
                   SketchChangeCallback on_change);
    // The red squares of the vertices.
    void draw_vertices(HDC dc, const std::vector<POINT>& pts) const;
};

class SketchPolyTool : public SketchLineTool {
public:
    SketchPolyTool(const SketchTransform& transform, SketchPointsResolver resolve,
                   SketchChangeCallback on_change);
    COLORREF fill_color = 0xFFFFFF;
    // 0 contour only, 1 contour and area, 2 area only.
    int fill_kind = 1;
    void Draw(HDC dc) const override;
};

// The point tool: one point shown as an icon with a hot spot given as
// fractions of its size.
class SketchPointTool : public SketchTool {
public:
    SketchPointTool(const SketchTransform& transform, SketchPointsResolver resolve,
                    SketchChangeCallback on_change);
    int icon_width = 32, icon_height = 32;
    double hot_x = 0.5, hot_y = 1.0;
    // The icon's pixels (BGRA, top row first, icon_width x icon_height);
    // empty draws the frame alone.
    std::vector<std::uint32_t> icon_bgra;
    // The icon's rectangle on the device: left, top, right, bottom (right and
    // bottom outside); empty without a point.
    bool IconRect(int& left, int& top, int& right, int& bottom) const;
    bool over_icon() const { return over_icon_; }

    bool MouseDown(MapXY p, bool left) override;
    bool MouseMove(MapXY p) override;
    bool MouseUp(MapXY p, bool left) override;
    // Esc does nothing to a point.
    bool KeyDown(int key) override;
    void Draw(HDC dc) const override;

private:
    bool in_icon(MapXY p) const;
    bool over_icon_ = false;
    MapXY last_{};
};

}  // namespace sketch
