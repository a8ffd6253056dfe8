/*
 * Paints buildings as raised blocks, with darker walls under a roof shifted by the pseudo-3D
 * offset. Begin must run first, because adding a building already uses the project, screen and y
 * sign it stores. Each added building gets a colour, a height, a raised rectangle and a sort key.
 * DrawAll then either follows the keys alone or works out which building must wait for which, by
 * testing the walls of one against the footprint of the other, and paints the rear ones first.
 * Directions are judged in a frame whose y grows down the screen, while intersection tests use map
 * coordinates.
 */
#include "map/buildings/building_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "map/style/graph_library.h"

namespace {

// 120 degrees, the largest angle from the +x direction at which skip_edge still keeps a wall.
constexpr double kWallAngleLimit = 2.0943951023931957;  // 2 pi / 3

// Truncates toward zero and saturates. The negated comparisons send NaN, which fails every
// comparison, to INT32_MIN instead of into an undefined cast.
int32_t trunc32(double v) {
    if (!(v > -2147483649.0)) return INT32_MIN;
    if (!(v < 2147483648.0)) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// The 3D offset of a height, with or without a project.
void offset_of(const IVLMapProject* project, int32_t h, int32_t* dx, int32_t* dy) {
    // The fixed factors stand in when there is no project: a height of 100 gives dx 34 and dy 93.
    // Callers add dx and subtract dy, so a roof moves right and up the screen.
    if (project) {
        project->GetPseudo3DOffset(h, dx, dy);
    } else {
        *dx = trunc32(h * 0.342);
        *dy = trunc32(h * 0.9397);
    }
}

// The tallest part decides. The result starts at 0, so an object without parts, or with negative
// heights only, counts as flat.
int32_t height_of(const GeoObject& o) {
    int32_t h = 0;
    for (int i = 0; i < o.PartCount(); ++i) h = std::max(h, o.Part(i)->GetHeight());
    return h;
}

// A point in the screen-oriented frame (y grows down the screen).  Map
// coordinates may lie anywhere in the 32-bit range (a damaged file): sums
// and mirrored values are clamped, never wrapped.
int32_t mirrored(int32_t v) {
    // Widened before negation because -INT32_MIN does not fit in 32 bits.
    return GeoClamp(-int64_t(v));
}
GeoPoint frame(GeoPoint p, int32_t ysign) {
    return {p.x, ysign > 0 ? p.y : mirrored(p.y)};
}
GeoPoint moved(GeoPoint p, int64_t dx, int64_t dy) {
    return {GeoClamp(p.x + dx), GeoClamp(p.y + dy)};
}

// Edge j-1 -> j of a stored ring in the screen-oriented frame, in the
// direction the wall rule reads it.  Stored rings keep their orientation
// (outer rings +1, holes -1, by the sign of Area in map coordinates), and the
// rule is stated for a frame in which map y grows down the screen.  When map
// y grows up the screen the frame mirrors the map, which turns every ring the
// other way round: the edge is then read backwards.  (Deciding by each ring's
// own area sign instead would give holes the walls of outer rings.)
std::pair<GeoPoint, GeoPoint> wall_edge(const GeoComplex& ring, int j, int32_t ysign) {
    GeoPoint p = frame(ring.Points()[j - 1], ysign), q = frame(ring.Points()[j], ysign);
    if (ysign < 0) std::swap(p, q);
    return {p, q};
}

// Whether an edge gets no wall: zero length, or facing away from the viewer.
bool skip_edge(GeoPoint p, GeoPoint q) {
    // Must precede the division below, where a zero length would give NaN.
    if (p == q) return true;
    double len = std::hypot(double(q.x) - p.x, double(q.y) - p.y);
    // The unsigned angle between the edge and +x. Rounding can push the quotient just past 1,
    // which acos would turn into NaN, hence the clamp.
    double a = std::acos(std::clamp((double(q.x) - p.x) / len, -1.0, 1.0));
    // Keeps edges that run right, and those that run straight or slightly left while going down.
    // From (0,0), an edge to (-1,2) is at about 117 degrees and stays; (-2,1) at about 153 degrees
    // goes, and so does (0,-1), which runs straight up.
    return !(a < kWallAngleLimit && (q.x > p.x || q.y >= p.y));
}

// The rectangle in the frame: x range, and the y range of footprint and roof.
GeoRect framed_bounds(const GeoObject& o, int32_t ysign) {
    if (ysign > 0) return GeoRect(o.minX, o.minY, o.maxX, o.maxY);
    // Mirroring swaps the roles of the bounds: y from 10 to 30 becomes -30 to -10, so minY is the
    // top on the screen in either case.
    return GeoRect(o.minX, mirrored(o.maxY), o.maxX, mirrored(o.minY));
}

}  // namespace

// Finds the smallest quadtree cell that holds the whole box and returns its path as base-5 digits,
// most significant first. Digits run from 1 to 4 and 0 means the path has ended, so a cell's key
// never equals that of a cell inside it. The corners may come in any order.
uint64_t QuadKey(int32_t x1, int32_t x2, int32_t y1, int32_t y2) {
    // Flipping the sign bit makes unsigned bit order follow signed order: -1 becomes 0x7FFFFFFF
    // and 0 becomes 0x80000000.
    auto off = [](int32_t v) { return static_cast<uint32_t>(v) ^ 0x80000000u; };
    uint32_t xa = off(std::min(x1, x2)), xb = off(std::max(x1, x2));
    uint32_t ya = off(std::min(y1, y2)), yb = off(std::max(y1, y2));
    uint64_t key = 0, weight = 1;
    // Bits 31 to 5 give 27 digits, so the first weighs 5^26. The largest key stays below 5^27,
    // which fits in 64 bits.
    for (int i = 0; i < 26; ++i) weight *= 5;
    for (int bit = 31; bit >= 5; --bit) {
        uint32_t m = 1u << bit;
        // The corners part here, so no deeper cell holds both. A box with x from -1 to 1 already
        // differs at bit 31 and gets key 0.
        if ((xa & m) != (xb & m) || (ya & m) != (yb & m)) break;
        bool xs = (xa & m) != 0, ys = (yb & m) != 0;
        uint64_t digit = !xs && !ys ? 1 : xs && !ys ? 2 : xs && ys ? 3 : 4;
        key += digit * weight;
        weight /= 5;
    }
    return key;
}

// Takes 70 off each channel and stops at 0 so that a dark channel cannot wrap to a bright one: 192
// becomes 122, 50 becomes 0.
COLORREF WallColour(COLORREF c) {
    auto down = [](BYTE v) { return static_cast<BYTE>(v > 70 ? v - 70 : 0); };
    return RGB(down(GetRValue(c)), down(GetGValue(c)), down(GetBValue(c)));
}

// Gives 1 when stored y can be used as it is in the screen-oriented frame and -1 when it must be
// mirrored. Without a project nothing is mirrored.
int32_t BuildingRenderer::ScreenYSign(const IVLMapProject* project) {
    if (!project) return 1;
    int32_t xa = project->GetXAxis(), ya = project->GetYAxis();
    if (xa == 2 || xa == 8) return ya == 4 ? 1 : -1;
    return 1;  // map x runs vertically: map y runs across the screen
}

// Starts a new pass and drops buildings left from an earlier one. ysign_ has to be settled here
// because Add derives both the raised rectangle and the sort key from it.
void BuildingRenderer::Begin(IVLMapProject* project, GraphLibrary* library, IVLScreen* screen,
                             bool ordered) {
    project_ = project;
    library_ = library;
    screen_ = screen;
    selections_ = project ? project->GetSelectionSet() : nullptr;
    ordered_ = ordered;
    double_size_ = screen && screen->GetSupersampling();
    ysign_ = ScreenYSign(project);
    buildings_.clear();
    order_.clear();
}

void BuildingRenderer::AddBuilding(const GeoObject* object, IVLMapLayer* layer) {
    Add(object, layer, 0, false);
}

void BuildingRenderer::AddBuilding(const GeoObject* object, IVLMapLayer* layer, int32_t order) {
    Add(object, layer, order, true);
}

// Picks the colour by precedence: highlight, then selection, then the brush of the layer's area
// style, then light grey. The object is kept by pointer and read again while painting, so it must
// live until DrawAll returns.
void BuildingRenderer::Add(const GeoObject* o, IVLMapLayer* layer, int32_t order, bool has_order) {
    COLORREF colour = 0xC0C0C0;
    IVLSelection* selection = nullptr;
    // selections_ is only set when there is a project, so project_ can be used here without a test
    // of its own.
    if (selections_ && selections_->IsHighlighted(o->layer_id, o->oid)) {
        colour = project_->GetOption(kOptIdentifyColour);
    } else if (selections_ && selections_->FindObject(o->layer_id, o->oid, &selection) &&
               selection) {
        colour = selection->GetColour();
    } else if (library_ && layer) {
        TGraphObject* style = library_->Find(2, layer->GetSymbol(kSymbolArea));
        if (style && style->brush) colour = style->brush->brush.lbColor;
    }
    std::size_t index = buildings_.size();
    int32_t height = height_of(*o);
    buildings_.push_back({o, colour, height, RaisedRect(*o, height), false, {}, {}});
    if (screen_ && screen_->IsReachProbed(*o)) {
        // Its ground and its roof, raised (dx, -dy) on the screen, with the
        // outlines' pixels round them.
        RECT ground;
        screen_->MapRectToDevice(*o, &ground);
        int32_t dx = 0, dy = 0;
        // The height is turned into device pixels first, because the offset is applied to a device
        // rectangle.
        offset_of(project_, DevicePixels(height), &dx, &dy);
        RECT roof = ground;
        OffsetRect(&roof, dx, -dy);
        RECT all;
        UnionRect(&all, &ground, &roof);
        const int k = double_size_ ? 2 : 1;
        InflateRect(&all, 10 * k, 10 * k);
        screen_->ReportReach(all);
    }
    // Without a given order the key is the top of the footprint on the screen, so buildings
    // further up, and thus further back, come first.
    int64_t key = has_order ? order : framed_bounds(*o, ysign_).minY;
    order_.push_back({key, index});
}

// The box around footprint and roof together. Only the top and right sides move: without a
// project, a height of 100 turns (0, 0, 50, 50) into (0, -93, 84, 50).
GeoRect BuildingRenderer::RaisedRect(const GeoObject& o, int32_t h) const {
    int32_t dx = 0, dy = 0;
    offset_of(project_, h, &dx, &dy);
    GeoRect f = framed_bounds(o, ysign_);
    return GeoRect(f.minX, GeoClamp(int64_t(f.minY) - dy), GeoClamp(int64_t(f.maxX) + dx), f.maxY);
}

// True when a stands in front of b, so that a has to be painted after b. The rectangle test spares
// the making of walls for pairs that lie apart.
bool BuildingRenderer::Occludes(const GeoObject& a, const GeoObject& b, int32_t ha,
                                int32_t hb) const {
    if (!RaisedRect(a, ha).BoundsOverlap(RaisedRect(b, hb))) return false;
    std::vector<GeoComplex> walls;
    WallQuads(a, walls);
    return HitsWalls(walls, b);
}

// Makes one upright quad per ring edge for the occlusion test. Unlike PaintBlock it also takes the
// edges that face away from the viewer, and each ring uses its own height.
void BuildingRenderer::WallQuads(const GeoObject& a, std::vector<GeoComplex>& walls) const {
    walls.clear();
    std::size_t edges = 0;
    for (int i = 0; i < a.PartCount(); ++i)
        if (a.Part(i)->Kind() == 2) edges += std::size_t(std::max(0, a.Part(i)->Count() - 1));
    walls.reserve(edges);
    for (int i = 0; i < a.PartCount(); ++i) {
        const GeoComplex* ring = a.Part(i);
        if (ring->Kind() != 2) continue;
        int32_t dx = 0, dy = 0;
        offset_of(project_, ring->GetHeight(), &dx, &dy);
        for (int j = 1; j < ring->Count(); ++j) {
            auto [p, q] = wall_edge(*ring, j, ysign_);
            if (p == q) continue;
            double ddx = double(q.x) - p.x, ddy = double(q.y) - p.y;
            double len = std::hypot(ddx, ddy);
            // The edge is moved 200 units sideways and cut by 100 at each end. From (0,0) to
            // (1000,0) it becomes (100,-200) to (900,-200). An edge running right faces the
            // viewer, so this shift leads into the building, and a neighbour that merely shares
            // the wall or a corner need not count as hidden.
            GeoPoint n{trunc32(ddy * 200 / len), trunc32(-ddx * 200 / len)};
            GeoPoint t{trunc32(ddx * 100 / len), trunc32(ddy * 100 / len)};
            GeoPoint p2 = moved(p, int64_t(n.x) + t.x, int64_t(n.y) + t.y);
            GeoPoint q2 = moved(q, int64_t(n.x) - t.x, int64_t(n.y) - t.y);
            GeoPoint quad[5] = {p2, q2, moved(q2, dx, -int64_t(dy)), moved(p2, dx, -int64_t(dy)),
                                p2};
            // The other object's points are stored unmirrored, so the quad has to match them
            // before Intersects is called.
            for (GeoPoint& v : quad) v = frame(v, ysign_);  // back to map coordinates
            walls.emplace_back(2, quad, 5, 0, true);
        }
    }
}

bool BuildingRenderer::HitsWalls(const std::vector<GeoComplex>& walls, const GeoObject& b) {
    for (const GeoComplex& wall : walls)
        if (b.Intersects(wall)) return true;
    return false;
}

// Turns a height into device pixels: 100 at 2 units per pixel gives 50, or 100 on a double-size
// screen. A scale of zero or less counts as 1.
int32_t BuildingRenderer::DevicePixels(int32_t h) const {
    double u = screen_ ? screen_->GetUnitsPerPixel() : 1;
    if (u <= 0) u = 1;
    double v = double(h) * (double_size_ ? 2 : 1);
    return trunc32(v / u);
}

// Strikes the freshly painted x from the list of each building that waits for it. One erase is
// enough, since DrawAll enters a pair once at most. A building whose list runs empty goes into
// ready and is painted by a later round, not here.
void BuildingRenderer::Release(std::size_t x, std::set<std::size_t>& ready) {
    for (std::size_t y : buildings_[x].waited_by) {
        auto& w = buildings_[y].waits_for;
        auto it = std::find(w.begin(), w.end(), x);
        if (it == w.end()) continue;
        w.erase(it);
        if (w.empty()) ready.insert(y);
    }
}

void BuildingRenderer::DrawAll() {
    painted_.clear();
    if (buildings_.empty()) return;
    // The stable sort keeps buildings with equal keys in the order they were added.
    std::stable_sort(order_.begin(), order_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (library_ && screen_) library_->ResetGdi(screen_->GetDrawingDC());
    if (ordered_) {
        // The caller's order is final here: no occlusion is tested.
        for (const auto& e : order_) Paint(e.second);
    } else {
        // Neighbour search: buildings filed by the grid cells their raised
        // rectangles cover; only pairs whose raised rectangles overlap are
        // tested exactly, each against the walls of the waiting building made
        // once.  A rectangle too large for the grid is filed apart and tested
        // against every building.
        constexpr int kCellShift = 11;  // cells of 2048 map units
        constexpr int64_t kMaxCells = 4096;
        std::unordered_map<uint64_t, std::vector<std::size_t>> cells;
        std::vector<std::size_t> wide;
        auto cell_range = [&](const GeoRect& r, auto&& fn) {
            // The shift rounds down for negative values too, so -1 falls in cell -1 and not in
            // cell 0 with the small positive ones.
            int64_t x0 = int64_t(r.minX) >> kCellShift, x1 = int64_t(r.maxX) >> kCellShift;
            int64_t y0 = int64_t(r.minY) >> kCellShift, y1 = int64_t(r.maxY) >> kCellShift;
            // Returns false before fn has been called at all, so a rectangle is filed either in
            // all its cells or in none. The limit equals 64 by 64 cells, 131072 units a side.
            if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCells) return false;
            for (int64_t cx = x0; cx <= x1; ++cx)
                for (int64_t cy = y0; cy <= y1; ++cy)
                    fn((uint64_t(uint32_t(cx)) << 32) | uint32_t(cy));
            return true;
        };
        for (std::size_t i = 0; i < buildings_.size(); ++i) {
            if (!cell_range(buildings_[i].raised, [&](uint64_t key) { cells[key].push_back(i); }))
                wide.push_back(i);
        }
        // Holds the last j each building was tested against, since two rectangles can share
        // several cells. SIZE_MAX matches no index.
        std::vector<std::size_t> seen(buildings_.size(), SIZE_MAX);
        auto test = [&](std::size_t j, std::size_t u, bool& walls_made) {
            if (seen[u] == j) return;
            seen[u] = j;
            Building& J = buildings_[j];
            Building& U = buildings_[u];
            // A building already drawn lies beneath j whatever happens, so there is nothing to
            // wait for.
            if (u == j || U.drawn || !J.raised.BoundsOverlap(U.raised)) return;
            // Walls are made at the first real candidate and reused for the rest of this j; many
            // buildings never need them.
            if (!walls_made) WallQuads(*J.object, walls_), walls_made = true;
            if (HitsWalls(walls_, *U.object)) {
                J.waits_for.push_back(u);
                U.waited_by.push_back(j);
            }
        };
        std::set<std::size_t> ready;
        std::size_t counted = 0;
        for (const auto& e : order_) {
            std::size_t j = e.second;
            Building& J = buildings_[j];
            bool walls_made = false;
            bool filed = cell_range(J.raised, [&](uint64_t key) {
                auto it = cells.find(key);
                if (it != cells.end())
                    for (std::size_t u : it->second) test(j, u, walls_made);
            });
            if (filed) {
                for (std::size_t u : wide) test(j, u, walls_made);
            } else {
                for (std::size_t u = 0; u < buildings_.size(); ++u) test(j, u, walls_made);
            }
            // Nothing still unpainted lies behind j, so it can go now, and buildings later in the
            // order need not be tested against it for waiting.
            if (J.waits_for.empty() && !J.drawn) {
                Paint(j);
                ++counted;
                Release(j, ready);
            }
        }
        // Paints in rounds: buildings released during one batch go into the next, and each batch
        // runs in the order of adding.
        while (!ready.empty()) {
            std::set<std::size_t> batch;
            batch.swap(ready);
            for (std::size_t i : batch) {
                if (buildings_[i].drawn) continue;
                Paint(i);
                ++counted;
                Release(i, ready);
            }
        }
        // Buildings remain only when they wait for each other in a circle, as when A waits for B
        // and B for A. The sort order breaks it: the first one left is painted despite its list,
        // and then those that waited for it alone. Others get their turn as the outer loop goes
        // on.
        if (counted < buildings_.size()) {
            for (const auto& e : order_) {
                std::size_t d = e.second;
                if (buildings_[d].drawn) continue;
                Paint(d);
                for (std::size_t g : buildings_[d].waited_by) {
                    Building& G = buildings_[g];
                    if (G.drawn) continue;
                    auto it = std::find(G.waits_for.begin(), G.waits_for.end(), d);
                    if (it != G.waits_for.end()) G.waits_for.erase(it);
                    if (G.waits_for.empty()) Paint(g);
                }
            }
        }
    }
    buildings_.clear();
    order_.clear();
}

void BuildingRenderer::Paint(std::size_t index) {
    Building& b = buildings_[index];
    // Marked and recorded before the screen test, so the order is worked out and kept in painted_
    // even without a drawing context.
    b.drawn = true;
    painted_.push_back(b.object->oid);
    if (!screen_ || !screen_->GetDrawingDC()) return;
    // An object with a hole must be painted in one go, because the hole only stays open when its
    // ring is filled together with the outer one. Objects with several solid parts are split so
    // that the parts can cover each other properly.
    bool whole = b.object->PartCount() == 1;
    for (int i = 0; i < b.object->PartCount() && !whole; ++i)
        if (b.object->Part(i)->Orientation() == -1) whole = true;
    if (whole) {
        PaintBlock(*b.object, b.colour);
    } else {
        PaintParts(*b.object, b.colour);
    }
}

// Repeatedly paints a part that stands in front of no other remaining part and removes it, which
// gives back-to-front order. When every part hides another, the one highest on the screen is
// taken, so each round removes one and the loop ends.
void BuildingRenderer::PaintParts(const GeoObject& object, COLORREF colour) {
    std::vector<const GeoComplex*> list;
    for (int i = 0; i < object.PartCount(); ++i)
        if (object.Part(i)->Kind() == 2) list.push_back(object.Part(i));
    auto single = [](const GeoComplex* part) {
        auto o = std::make_unique<GeoObject>();
        o->AddPart(const_cast<GeoComplex*>(part), true);
        return o;
    };
    while (!list.empty()) {
        std::size_t best = 0, chosen = list.size();
        for (std::size_t i = 0; i < list.size() && chosen == list.size(); ++i) {
            if (framed_bounds(*single(list[i]), ysign_).minY <
                framed_bounds(*single(list[best]), ysign_).minY)
                best = i;
            bool free = true;
            auto pi = single(list[i]);
            for (std::size_t k = 0; k < list.size() && free; ++k) {
                if (k == i) continue;
                auto qk = single(list[k]);
                if (Occludes(*pi, *qk, list[i]->GetHeight(), list[k]->GetHeight())) free = false;
            }
            if (free) chosen = i;
        }
        std::size_t pick = chosen < list.size() ? chosen : best;
        PaintBlock(*single(list[pick]), colour);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(pick));
    }
}

// Collects the visible walls and maps all rings to device points, then paints walls from back to
// front and the roofs over them.
void BuildingRenderer::PaintBlock(const GeoObject& object, COLORREF colour) {
    HDC dc = screen_->GetDrawingDC();
    struct WallEdge {
        int32_t height;
        int32_t larger_y;
        int first, second;
        int32_t smaller_x;
    };
    std::vector<WallEdge> edges;
    std::vector<int32_t> part_heights;
    std::vector<INT> counts;
    int total = 0;
    for (int i = 0; i < object.PartCount(); ++i) {
        const GeoComplex* ring = object.Part(i);
        if (ring->Kind() != 2 || ring->Count() <= 0) continue;
        int n = ring->Count();
        for (int j = 1; j < n; ++j) {
            auto [p, q] = wall_edge(*ring, j, ysign_);
            if (skip_edge(p, q)) continue;
            // The indexes count through all rings, matching the place where MapPolygonToDevice is
            // told to put this ring. With two rings of 5 points, the second one's first edge joins
            // points 5 and 6.
            edges.push_back({ring->GetHeight(), std::max(p.y, q.y), total + j - 1, total + j,
                             std::min(p.x, q.x)});
        }
        screen_->MapPolygonToDevice(ring->Points(), total, n, false);
        part_heights.push_back(ring->GetHeight());
        counts.push_back(n);
        total += n;
    }
    if (counts.empty()) return;
    // Walls lower on the screen are nearer and come later, covering those behind. At equal depth
    // the one further left is painted last.
    std::stable_sort(edges.begin(), edges.end(), [](const WallEdge& a, const WallEdge& b) {
        if (a.larger_y != b.larger_y) return a.larger_y < b.larger_y;
        return a.smaller_x > b.smaller_x;
    });
    POINT* buf = screen_->GetBuffer();
    // Copied so that the points can be raised here without changing the screen's buffer.
    std::vector<POINT> roofs(buf, buf + total);
    std::vector<int32_t> point_height(total);
    for (std::size_t p = 0, at = 0; p < counts.size(); ++p) {
        int32_t dx = 0, dy = 0;
        offset_of(project_, DevicePixels(part_heights[p]), &dx, &dy);
        for (int k = 0; k < counts[p]; ++k, ++at) {
            roofs[at].x = GeoClamp(int64_t(roofs[at].x) + dx);
            roofs[at].y = GeoClamp(int64_t(roofs[at].y) - dy);
            point_height[at] = part_heights[p];
        }
    }
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HBRUSH wall = CreateSolidBrush(WallColour(colour));
    HGDIOBJ old_brush = SelectObject(dc, wall);
    for (const WallEdge& e : edges) {
        int32_t dx = 0, dy = 0;
        offset_of(project_, DevicePixels(e.height), &dx, &dy);
        // The roof points are already raised, so taking the same offset off again gives the foot
        // of the wall.
        POINT a = roofs[e.first], b = roofs[e.second];
        POINT quad[4] = {a,
                         {GeoClamp(int64_t(a.x) - dx), GeoClamp(int64_t(a.y) + dy)},
                         {GeoClamp(int64_t(b.x) - dx), GeoClamp(int64_t(b.y) + dy)},
                         b};
        Polygon(dc, quad, 4);
    }
    HBRUSH roof = CreateSolidBrush(colour);
    SelectObject(dc, roof);
    PolyPolygon(dc, roofs.data(), counts.data(), static_cast<int>(counts.size()));
    // The old brush goes back first, because GDI brushes must not be deleted while selected into a
    // device context.
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(wall);
    DeleteObject(roof);
}

// Builds the raised block as real geometry in map coordinates: for each ring its walls, the ground
// ring and the raised roof, with other parts passed on unraised. All walls are included, whichever
// way they face. The caller owns the returned object.
GeoObject* BuildingRenderer::BuildExtrudedObject(const GeoObject& o, const IVLMapProject* project) {
    int32_t ysign = ScreenYSign(project);
    auto* out = new GeoObject;
    out->oid = o.oid;
    out->layer_id = o.layer_id;
    for (int i = 0; i < o.PartCount(); ++i) {
        const GeoComplex* part = o.Part(i);
        if (part->Kind() != 2) {
            out->AddPart(const_cast<GeoComplex*>(part), true);
            continue;
        }
        int32_t dx = 0, dy = 0;
        offset_of(project, part->GetHeight(), &dx, &dy);
        // Up the screen means smaller map y when ysign is 1 and larger when it is -1, so dy
        // changes sign with it.
        GeoPoint off{dx, -ysign * dy};  // the roof's move in map units
        int n = part->Count();
        std::vector<GeoPoint> roof(n);
        for (int k = 0; k < n; ++k) roof[k] = moved(part->Points()[k], off.x, off.y);
        auto wall = [&](GeoPoint r1, GeoPoint r2) {
            GeoPoint g1 = moved(r1, -int64_t(off.x), -int64_t(off.y));
            GeoPoint g2 = moved(r2, -int64_t(off.x), -int64_t(off.y));
            GeoPoint q[5] = {g1, g2, r2, r1, g1};
            out->AddPart(new GeoComplex(2, q, 5, 1, true), false);
        };
        for (int k = 1; k < n; ++k)
            if (!(roof[k - 1] == roof[k])) wall(roof[k - 1], roof[k]);
        // Closes a ring whose last point does not repeat the first; otherwise that side would have
        // no wall.
        if (n > 2 && !(roof[n - 1] == roof[0])) wall(roof[n - 1], roof[0]);
        out->AddPart(const_cast<GeoComplex*>(part), true);
        out->AddPart(new GeoComplex(2, roof.data(), n, part->Orientation(), true), false);
    }
    return out;
}

// A click on a roof can lie far from the footprint. Without a project, a height of 20000 moves the
// roof by 6840 across and 18794 up, within both margins. The sums are made in 64 bits so that a
// large t cannot wrap.
GeoRect BuildingRenderer::HitSearchRect(GeoPoint p, int32_t t, const IVLMapProject*) {
    // Wide enough for raised images of buildings up to ~40000 map units high.
    return GeoRectAround(p, int64_t(t) + 10000, int64_t(t) + 40000);
}
