/*
 * Turns mouse and key events into edits of a point, line or polygon on a map, and draws the edited
 * shape with GDI. A tool works on its own copy of the points in map coordinates: Reload fills it
 * through the resolver, and edits stay in it until SetPoints writes it back. Hit tests and drawing
 * convert the copy to device pixels. For lines and polygons the vertex or segment found by the
 * last hit test steers the drag or key press that follows, while the point tool drags its icon.
 */
#include "sketchlayer/sketch_ui_tools.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace sketch {

namespace {

// Every row must be at least as long as the first, whose length is used to index them all.
CursorImage make_cursor(std::vector<std::string> rows) {
    CursorImage c;
    c.height = static_cast<int>(rows.size());
    c.width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    // The hot spot is the pixel marked 'X' (drawn black): the tip.
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (rows[y][x] == 'X') {
                c.hot_x = x;
                c.hot_y = y;
                rows[y][x] = '#';
            }
    c.rows = std::move(rows);
    return c;
}

// An arrow whose tip is the top-left pixel, with a small sign beside it.
std::vector<std::string> arrow_with(const std::vector<std::string>& sign) {
    std::vector<std::string> rows = {
        "X               ", "##              ", "#.#             ", "#..#            ",
        "#...#           ", "#....#          ", "#.....#         ", "#......#        ",
        "#....###        ", "#.#..#          ", "##  #..#        ", "     #..#       ",
        "      ##        ", "                ", "                ", "                "};
    // The sign starts at cell (9, 9) of the 16 x 16 grid and is cut at its edge; a 5 x 5 sign
    // takes rows and columns 9 to 13.
    for (std::size_t y = 0; y < sign.size() && y + 9 < rows.size(); ++y)
        for (std::size_t x = 0; x < sign[y].size() && x + 9 < 16; ++x)
            if (sign[y][x] != ' ') rows[y + 9][x + 9] = sign[y][x];
    return rows;
}

}  // namespace

// Each picture is built once, on the first call, so the returned reference stays valid afterwards.
// The hot spot is (5, 11) for the pin, (7, 7) for both cross hairs and (0, 0) for the arrows.
const CursorImage& SketchCursorImage(SketchCursor cursor) {
    // Point: a pin whose needle ends at the hot spot.  Line and polygon:
    // cross hairs centred on it.  Move and add: the arrow with a sign.
    static const CursorImage point = make_cursor({
        "    ####    ", "   #....#   ", "  #......#  ", "  #......#  ", "  #......#  ",
        "   #....#   ", "    ####    ", "     ##     ", "     ##     ", "     ##     ",
        "     ##     ", "     X#     "});
    // The hairs are edged in white, so they show on dark maps as well.
    static const CursorImage line = make_cursor({
        "      .#.      ", "      .#.      ", "      .#.      ", "      .#.      ",
        "      .#.      ", "               ", ".....  .  .....", "#####..X..#####",
        ".....  .  .....", "               ", "      .#.      ", "      .#.      ",
        "      .#.      ", "      .#.      ", "      .#.      "});
    static const CursorImage poly = make_cursor({
        "      .#.      ", "      .#.      ", "      .#.      ", "   ###.#.###   ",
        "   #  .#.  #   ", "   #       #   ", "...#.  .  .#...", "#####..X..#####",
        "...#.  .  .#...", "   #       #   ", "   #  .#.  #   ", "   ###.#.###   ",
        "      .#.      ", "      .#.      ", "      .#.      "});
    static const CursorImage move = make_cursor(arrow_with({"  #  ", " ### ", "#####", " ### ", "  #  "}));
    static const CursorImage add = make_cursor(arrow_with({"  #  ", "  #  ", "#####", "  #  ", "  #  "}));
    switch (cursor) {
        case SketchCursor::Point: return point;
        case SketchCursor::Line: return line;
        case SketchCursor::Poly: return poly;
        case SketchCursor::Move: return move;
        case SketchCursor::Add: break;
    }
    return add;
}

std::string NextSketchToolTag() {
    static std::atomic<unsigned> counter{0};
    // The atomic increment keeps the tags of tools made on different threads apart.
    return "1001SketchlayersTool" + std::to_string(counter.fetch_add(1));
}

SketchTool::SketchTool(SketchToolKind kind, const SketchTransform& transform,
                       SketchPointsResolver resolve, SketchChangeCallback on_change)
    : kind_(kind), tag_(NextSketchToolTag()), transform_(transform), resolve_(std::move(resolve)),
      on_change_(std::move(on_change)),
      default_cursor_(kind == SketchToolKind::Point  ? SketchCursor::Point
                      : kind == SketchToolKind::Line ? SketchCursor::Line
                                                     : SketchCursor::Poly),
      cursor_(default_cursor_) {
    // Needs transform_ and resolve_ already set. The result is dropped: when the resolver yields
    // nothing, the tool starts empty.
    Reload();
}

// Drops the old copy and the hit-test state before resolving, since old indexes need not fit the
// new points. When the resolver yields null, the tool is left empty and not with the old shape.
bool SketchTool::Reload() {
    points_.clear();
    vertex_ = -1;
    segment_ = -1;
    segment_hit_ = false;
    dragging_ = false;
    std::vector<GeoPoint>* geo = resolve_ ? resolve_() : nullptr;
    if (!geo) return false;
    points_.reserve(geo->size());
    for (const GeoPoint& g : *geo) points_.push_back(transform_.GeoToMap(g));
    return true;
}

// Resolves the target again instead of keeping a pointer to it, and writes nothing when that
// yields null. The converted list is built aside and then replaces the object's whole list in one
// move.
bool SketchTool::SetPoints() {
    std::vector<GeoPoint>* target = resolve_ ? resolve_() : nullptr;
    if (!target) return false;
    std::vector<GeoPoint> geo;
    geo.reserve(points_.size());
    for (const MapXY& m : points_) geo.push_back(transform_.MapToGeo(m));
    *target = std::move(geo);
    return true;
}

// Called when point 0 is new, moved or replaced by its successor. An empty list reports nothing,
// so removing the only point is silent.
void SketchTool::changed_first() {
    if (on_change_ && !points_.empty()) on_change_(SketchChange::FirstPoint, transform_.MapToGeo(points_[0]));
}

std::vector<POINT> SketchTool::device_points() const {
    std::vector<POINT> out;
    out.reserve(points_.size());
    for (const MapXY& m : points_) {
        MapXY d = transform_.MapToDevice(m);
        // Far outside the screen the pixels are clamped, so a point of a huge
        // map never overflows the device's integers.
        auto clamp = [](double v) {
            return static_cast<LONG>(std::lround(std::clamp(v, -1e6, 1e6)));
        };
        out.push_back(POINT{clamp(d.x), clamp(d.y)});
    }
    return out;
}

// Tested in device pixels, so the grab box keeps its size at every map scale. The right and bottom
// edges are excluded, like those of the square FillRect paints in draw_vertices. Where boxes
// overlap, the lowest index wins.
int SketchTool::VertexAt(MapXY p) const {
    for (std::size_t i = 0; i < points_.size(); ++i) {
        MapXY v = transform_.MapToDevice(points_[i]);
        if (v.x - kVertexHalfBox <= p.x && p.x < v.x + kVertexHalfBox && v.y - kVertexHalfBox <= p.y &&
            p.y < v.y + kVertexHalfBox)
            return static_cast<int>(i);
    }
    return -1;
}

namespace {

bool on_segment(MapXY a, MapXY b, MapXY p) {
    // The box, grown by 1 pixel, keeps the hit on the segment itself; the slope test alone would
    // accept the whole infinite line.
    if (p.x < std::min(a.x, b.x) - 1 || p.x > std::max(a.x, b.x) + 1) return false;
    if (p.y < std::min(a.y, b.y) - 1 || p.y > std::max(a.y, b.y) + 1) return false;
    // Near-vertical and near-horizontal segments: the box is the test (and
    // the slope below never divides by a width of 1 pixel or less).
    if (std::fabs(b.x - a.x) <= 1 || std::fabs(b.y - a.y) <= 1) return true;
    double k = (b.y - a.y) / (b.x - a.x);
    double y = k * p.x + (a.y - k * a.x);
    // The tolerance is measured along y, so a steep segment has a narrower strip to hit: from (0,
    // 0) to (10, 100) the slope is 10, and 1 pixel sideways shifts y by 10.
    return p.y - kSegmentTolerance <= y && y <= p.y + kSegmentTolerance;
}

}  // namespace

// Returns the index of the segment's end point, which is also where a new point has to be
// inserted: a hit between points 1 and 2 gives 2. A polygon's closing edge sets hit but returns
// -1, because a point on it belongs at the end of the list.
int SketchTool::SegmentAt(MapXY p, bool& hit) const {
    hit = false;
    std::size_t n = points_.size();
    if (n < 2) return -1;
    MapXY first = transform_.MapToDevice(points_[0]);
    MapXY a = first;
    for (std::size_t i = 1; i < n; ++i) {
        MapXY b = transform_.MapToDevice(points_[i]);
        if (on_segment(a, b, p)) {
            hit = true;
            return static_cast<int>(i);
        }
        a = b;
    }
    if (kind_ == SketchToolKind::Polygon && on_segment(a, first, p)) {
        hit = true;
        return -1;
    }
    return -1;
}

// Without at_index, or with an index out of range, the point goes to the end of the list.
void SketchTool::InsertPoint(MapXY device, int index, bool at_index) {
    MapXY m = transform_.DeviceToMap(device);
    if (at_index && index >= 0 && static_cast<std::size_t>(index) <= points_.size()) {
        points_.insert(points_.begin() + index, m);
        if (index == 0) changed_first();
    } else {
        points_.push_back(m);
        if (points_.size() == 1) changed_first();
    }
}

// A negative index removes the last point, and one past the end is ignored. Removing point 0
// reports its successor as the new first point.
void SketchTool::RemovePoint(int index) {
    if (points_.empty()) return;
    if (index >= 0) {
        if (static_cast<std::size_t>(index) >= points_.size()) return;
        points_.erase(points_.begin() + index);
        if (index == 0) changed_first();
    } else {
        points_.pop_back();
    }
    // The remembered vertex may be past the end now; the next move finds it
    // again.
    vertex_ = -1;
    // The remembered insert position may be stale after a removal, so a drag still in progress
    // goes on by appending.
    segment_hit_ = false;
    repaint();
}

// On a vertex this starts moving it. Elsewhere a point is added and vertex_ stays -1, so the drag
// that follows draws free-hand points instead of moving the new one.
bool SketchTool::MouseDown(MapXY p, bool left) {
    if (!left) return false;
    cursor_ = default_cursor_;
    // The hit tests run again here: a click may come without a move before it.
    vertex_ = VertexAt(p);
    bool hit = false;
    segment_ = vertex_ < 0 ? SegmentAt(p, hit) : -1;
    segment_hit_ = hit && segment_ >= 0;
    if (vertex_ >= 0) cursor_ = SketchCursor::Move;
    if (vertex_ < 0) {
        // A hit between points 1 and 2 inserts at 2, and the next free-hand point then goes to 3.
        InsertPoint(p, segment_, segment_hit_);
        // Free-hand points of this drag follow the new one, in the order
        // they are drawn.
        if (segment_hit_) ++segment_;
        point_added_ = true;
        repaint();
    }
    dragging_ = true;
    move_counter_ = 0;
    return true;
}

// In a drag a grabbed vertex follows each move, but free-hand drawing adds a point only at every
// kFreehandStep-th one, which limits how fast the list grows. Without a drag, the hit test is
// refreshed for the cursor and for KeyDown.
bool SketchTool::MouseMove(MapXY p) {
    if (dragging_) {
        if (vertex_ >= 0 && static_cast<std::size_t>(vertex_) < points_.size()) {
            points_[vertex_] = transform_.DeviceToMap(p);
            if (vertex_ == 0) changed_first();
        } else if (++move_counter_ % kFreehandStep == 0) {
            InsertPoint(p, segment_, segment_hit_);
            if (segment_hit_) ++segment_;
            point_added_ = true;
        }
        repaint();
        return true;
    }
    vertex_ = VertexAt(p);
    bool hit = false;
    int seg = vertex_ < 0 ? SegmentAt(p, hit) : -1;
    segment_ = seg;
    segment_hit_ = hit && seg >= 0;
    // Uses hit and not segment_hit_, so a polygon's closing edge shows the add cursor too,
    // although its index is -1.
    cursor_ = vertex_ >= 0 ? SketchCursor::Move : hit ? SketchCursor::Add : default_cursor_;
    return true;
}

bool SketchTool::MouseUp(MapXY, bool left) {
    if (!left) return false;
    dragging_ = false;
    return true;
}

// Key 27 removes the vertex found by the last hit test, or the last point when there was none.
// RemovePoint clears vertex_, so pressing again without moving the mouse takes points off the end.
bool SketchTool::KeyDown(int key) {
    if (key != 27) return false;
    RemovePoint(vertex_);
    return true;
}

// Only deactivation acts. The GeoPoint passed with it is empty and carries no position.
void SketchTool::Activate(bool active) {
    if (active) return;
    dragging_ = false;
    if (on_change_) on_change_(SketchChange::Deactivated, GeoPoint{});
}

// ---- lines and polygons

SketchLineTool::SketchLineTool(const SketchTransform& transform, SketchPointsResolver resolve,
                               SketchChangeCallback on_change)
    : SketchTool(SketchToolKind::Line, transform, std::move(resolve), std::move(on_change)) {}

// Lets the polygon tool pass its own kind, which selects its cursor and makes SegmentAt test the
// closing edge.
SketchLineTool::SketchLineTool(SketchToolKind kind, const SketchTransform& transform,
                               SketchPointsResolver resolve, SketchChangeCallback on_change)
    : SketchTool(kind, transform, std::move(resolve), std::move(on_change)) {}

SketchPolyTool::SketchPolyTool(const SketchTransform& transform, SketchPointsResolver resolve,
                               SketchChangeCallback on_change)
    : SketchLineTool(SketchToolKind::Polygon, transform, std::move(resolve), std::move(on_change)) {}

namespace {

// Selects a pen and a brush into a DC for a scope and puts the DC's own back.
class dc_tools {
public:
    // Takes over the pen and the brush: the caller passes handles made for this scope and must not
    // delete them.
    dc_tools(HDC dc, HPEN pen, HBRUSH brush) : dc_(dc), pen_(pen), brush_(brush) {
        old_pen_ = SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
        old_brush_ = SelectObject(dc, reinterpret_cast<HGDIOBJ>(brush));
    }
    // The DC's own objects go back first, because a pen or brush must not be deleted while it is
    // selected.
    ~dc_tools() {
        SelectObject(dc_, old_pen_);
        SelectObject(dc_, old_brush_);
        DeleteObject(reinterpret_cast<HGDIOBJ>(pen_));
        DeleteObject(reinterpret_cast<HGDIOBJ>(brush_));
    }
    // A copy would delete the same handles twice.
    dc_tools(const dc_tools&) = delete;
    dc_tools& operator=(const dc_tools&) = delete;

private:
    HDC dc_;
    HPEN pen_;
    HBRUSH brush_;
    HGDIOBJ old_pen_, old_brush_;
};

HBRUSH hollow_brush() {
    LOGBRUSH lb{BS_HOLLOW, 0, 0};
    return CreateBrushIndirect(&lb);
}

}  // namespace

void SketchLineTool::draw_vertices(HDC dc, const std::vector<POINT>& pts) const {
    HBRUSH red = CreateSolidBrush(0x0000FF);
    for (const POINT& p : pts) {
        RECT r{p.x - kVertexHalfBox, p.y - kVertexHalfBox, p.x + kVertexHalfBox, p.y + kVertexHalfBox};
        FillRect(dc, &r, red);
    }
    DeleteObject(reinterpret_cast<HGDIOBJ>(red));
}

// The inner block puts the DC's own pen and brush back before the squares are painted over the
// line. A single point makes no line, so just its square shows.
void SketchLineTool::Draw(HDC dc) const {
    if (!dc || points_.empty()) return;
    std::vector<POINT> pts = device_points();
    {
        dc_tools tools(dc, CreatePen(PS_SOLID, std::max(1, line_width), line_color), CreateSolidBrush(0x0000FF));
        Polyline(dc, pts.data(), static_cast<int>(pts.size()));
    }
    draw_vertices(dc, pts);
}

// A fill_kind of 0 draws the outline alone, 2 the fill alone, and other values both.
void SketchPolyTool::Draw(HDC dc) const {
    if (!dc || points_.empty()) return;
    std::vector<POINT> pts = device_points();
    {
        HPEN pen = fill_kind == 2 ? CreatePen(PS_NULL, 1, 0)
                                  : CreatePen(PS_SOLID, std::max(1, line_width), line_color);
        dc_tools tools(dc, pen, fill_kind == 0 ? hollow_brush() : CreateSolidBrush(fill_color));
        if (fill_kind == 0) {
            MoveToEx(dc, pts[0].x, pts[0].y, nullptr);
            for (std::size_t i = 1; i < pts.size(); ++i) LineTo(dc, pts[i].x, pts[i].y);
            // The outline is closed by hand here, while Polygon in the other branch closes the
            // shape itself.
            LineTo(dc, pts[0].x, pts[0].y);
        } else {
            Polygon(dc, pts.data(), static_cast<int>(pts.size()));
        }
    }
    draw_vertices(dc, pts);
}

// ---- points

SketchPointTool::SketchPointTool(const SketchTransform& transform, SketchPointsResolver resolve,
                                 SketchChangeCallback on_change)
    : SketchTool(SketchToolKind::Point, transform, std::move(resolve), std::move(on_change)) {}

// hot_x and hot_y are fractions of the icon's size, measured from its top-left corner, and mark
// the spot that lies on point 0. For an icon 32 pixels high, hot_y 1 puts the top 32 pixels above
// the point and the bottom edge level with it. When this returns false, the four values are not
// set.
bool SketchPointTool::IconRect(int& left, int& top, int& right, int& bottom) const {
    if (points_.empty()) return false;
    std::vector<POINT> d = device_points();
    left = d[0].x - static_cast<int>(std::lround(icon_width * hot_x));
    top = d[0].y - static_cast<int>(std::lround(icon_height * hot_y));
    right = left + icon_width;
    bottom = top + icon_height;
    return true;
}

bool SketchPointTool::in_icon(MapXY p) const {
    int l, t, r, b;
    if (!IconRect(l, t, r, b)) return false;
    return l <= p.x && p.x < r && t <= p.y && p.y < b;
}

// A press on the icon starts a drag and leaves the point where it is. A press elsewhere moves
// point 0 there at once and starts no drag.
bool SketchPointTool::MouseDown(MapXY p, bool left) {
    if (!left) return false;
    if (in_icon(p)) {
        dragging_ = true;
        last_ = p;
        return true;
    }
    // A point object without coordinates gets its point 0 from the click.
    MapXY m = transform_.DeviceToMap(p);
    if (points_.empty())
        points_.push_back(m);
    else
        points_[0] = m;
    changed_first();
    repaint();
    return true;
}

bool SketchPointTool::MouseMove(MapXY p) {
    if (dragging_) {
        if (points_.empty()) return true;
        // The movement is applied on the device and converted back, so a
        // map whose y axis runs against the device's moves the right way.
        MapXY d = transform_.MapToDevice(points_[0]);
        points_[0] = transform_.DeviceToMap({d.x + (p.x - last_.x), d.y + (p.y - last_.y)});
        // The next step is measured from here, so the icon keeps its offset from the mouse: going
        // from (100, 100) to (103, 98) shifts it 3 pixels right and 2 up.
        last_ = p;
        changed_first();
        repaint();
        return true;
    }
    bool over = in_icon(p);
    // The mouse position affects just the frame's colour, so a repaint is needed only when the
    // mouse enters or leaves the icon.
    if (over != over_icon_) {
        over_icon_ = over;
        repaint();
    }
    return true;
}

bool SketchPointTool::MouseUp(MapXY, bool left) {
    if (!left) return false;
    dragging_ = false;
    return true;
}

// Replaces the base tool's key handling, so key 27 does not remove the point here.
bool SketchPointTool::KeyDown(int) {
    return false;
}

// The frame is drawn even when the pixel count does not match the icon's size or the bitmap cannot
// be made; then the picture alone is left out.
void SketchPointTool::Draw(HDC dc) const {
    int l, t, r, b;
    if (!dc || !IconRect(l, t, r, b)) return;
    if (icon_width > 0 && icon_height > 0 &&
        icon_bgra.size() == static_cast<std::size_t>(icon_width) * static_cast<std::size_t>(icon_height)) {
        // The icon over the map with its transparency.
        HDC mem = CreateCompatibleDC(dc);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = icon_width;
        // A negative height makes the bitmap top-down, so the pixels can be copied in order with
        // the first row at the top.
        info.bmiHeader.biHeight = -icon_height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bmp = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (mem && bmp && bits) {
            // Premultiplied for the blend.
            auto* out = static_cast<std::uint32_t*>(bits);
            for (std::size_t i = 0; i < icon_bgra.size(); ++i) {
                std::uint32_t c = icon_bgra[i];
                std::uint32_t a = c >> 24;
                // AlphaBlend with AC_SRC_ALPHA expects channels already scaled by alpha: at alpha
                // 128 a channel of 200 becomes 200 * 128 / 255 = 100.
                auto pm = [&](int shift) { return (((c >> shift) & 0xFF) * a / 255) << shift; };
                out[i] = (a << 24) | pm(16) | pm(8) | pm(0);
            }
            HGDIOBJ old = SelectObject(mem, reinterpret_cast<HGDIOBJ>(bmp));
            BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            AlphaBlend(dc, l, t, icon_width, icon_height, mem, 0, 0, icon_width, icon_height, blend);
            // The bitmap has to leave the memory DC before it is deleted below.
            SelectObject(mem, old);
        }
        if (bmp) DeleteObject(reinterpret_cast<HGDIOBJ>(bmp));
        if (mem) DeleteDC(mem);
    }
    // Yellow while the mouse is over the icon, else purple.
    dc_tools tools(dc, CreatePen(PS_SOLID, 2, over_icon_ ? 0x00FFFF : 0x800080), hollow_brush());
    Rectangle(dc, l, t, r, b);
}

}  // namespace sketch
