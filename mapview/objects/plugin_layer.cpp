/*
 * Adapts a plug-in's COM layer to the map engine, which can then draw, highlight, hit-test and
 * copy its shapes. Shapes take one path: a query on the plug-in gives a cursor, each_shape has the
 * cursor fill the wrapper's single shape object, and the caller's lambda reads the finished parts.
 * Symbols, labels and info texts come from the cursor itself, so they are fetched while the shape
 * they belong to is being handled. Drawing also records how far markers reach from their points,
 * and a later hit test widens its query by that. A legend controller links the layer's visibility
 * to an item in the map's legend tree.
 */
#include "mapview/objects/plugin_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "geometry/geo_complex.h"
#include "geometry/geo_object.h"
#include "geometry/geo_relations.h"
#include "geometry/geo_complex.h"
#include "map/labels/label_point.h"
#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "mapview/objects/geo_values.h"
#include "mapview/objects/map_device.h"
#include "mapview/objects/symbols.h"
#include "platform/com/com_object.h"
#include "util/exception.h"
#include "util/utf8.h"

namespace NorvMap {
namespace {

using namespace NorvCore;

// Halves go up, for negative values too: 2.5 becomes 3 and -2.5 becomes -2.
int32_t round_unit(double v) { return NorvUtil::TruncateMapCoordinate(std::floor(v + 0.5)); }

// The shape a plug-in's cursor fills: parts of points, lines, polygons and
// texts; a part with too few points for its kind is left out.
class ShapeObject final : public com_object<ShapeObject, Private::IShapeFillInternal> {
public:
    HRESULT SetOID(int32_t oid) override {
        shape_.oid = oid;
        return S_OK;
    }
    // Closes the part before it and opens a new one. The new part stays open, so AddPoint can
    // still extend it; it joins the shape only in finish().
    HRESULT AddComponent(ComponentDimension kind, VARIANT xys) override {
        // finish() uses the kind as an index into its table, so a value outside the range must be
        // refused here.
        if (kind < ComponentDimensionPoint || kind > ComponentDimensionText) return E_INVALIDARG;
        try {
            std::vector<GeoPoint> points;
            // Converted into a local list first: when the array is bad, the part still open and
            // the shape stay as they were.
            HRESULT hr = NorvUtil::FillPointContainer(points, xys);
            if (FAILED(hr)) return hr;
            finish();
            kind_ = kind;
            building_ = std::move(points);
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    // Extends the open part. Points added before any AddComponent have no kind, and the next
    // finish() drops them.
    HRESULT AddPoint(double x, double y) override {
        try {
            building_.push_back(GeoPoint{round_unit(x), round_unit(y)});
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    // Has to run before each cursor step, or the next shape would inherit the parts and id of the
    // one before.
    void Reset() override {
        shape_ = PluginShape{};
        building_.clear();
        kind_ = -1;
    }
    // Closes the last part, which no further AddComponent would do. A second call adds nothing,
    // since no part is open by then. The reference is to the member itself, so its content lasts
    // only until the next Reset().
    const PluginShape& GetShape() override {
        finish();
        return shape_;
    }

private:
    void finish() {
        // Least number of points, indexed by kind: a line of one point is dropped, a line of two
        // is kept.
        static constexpr size_t kLeast[] = {1, 2, 3, 1};
        if (kind_ >= 0 && building_.size() >= kLeast[kind_])
            shape_.parts.push_back({ComponentDimension(kind_), building_});
        building_.clear();
        kind_ = -1;
    }

    PluginShape shape_;
    // Points of the open part, which shape_ doesn't contain yet.
    std::vector<GeoPoint> building_;
    // Kind of the open part, or -1 when none is open.
    int kind_ = -1;
};

// Gives null both for a null source and for an interface the object lacks, so callers test only
// the result. The reference that QueryInterface adds belongs to the returned pointer.
template <class I, class From>
_com_ptr_t<I> query(From* from) {
    _com_ptr_t<I> p;
    if (from) from->QueryInterface(I::iid, reinterpret_cast<void**>(&p));
    return p;
}

// The modes that may be cast to DeviceType and handed to a plug-in.
bool valid_draw_type(int mode) { return mode >= 0 && mode <= 2; }

std::vector<POINT> to_device(IVLScreen* screen, const std::vector<GeoPoint>& points) {
    std::vector<POINT> out(points.size());
    if (!points.empty()) screen->MapToDevice(points.data(), out.data(), int(points.size()));
    return out;
}

// Without a colour the symbol passes through unchanged. When the highlighted clone can't be made
// the result is null, so callers draw nothing with it instead of falling back to the normal
// colours.
template <class I>
_com_ptr_t<I> highlighted(_com_ptr_t<I> symbol, const COLORREF* colour) {
    if (!symbol || !colour) return symbol;
    ISymbolPtr lit;
    if (FAILED(symbol->CloneHighlighted(*colour, &lit)) || !lit) return nullptr;
    return query<I>(lit.GetInterfacePtr());
}

}  // namespace

// The caller owns the reference; the constructor below takes it over with Attach, which adds none.
Private::IShapeFillInternal* MakeShapeObject() { return ShapeObject::create(); }

// Throws unless the layer has an appearance, a placement and at least one of the two ways to show
// itself: shapes or its own drawing. With both, Draw lets the plug-in draw itself, while hit tests
// and object queries still use the shapes.
VLWrpPluginLayer::VLWrpPluginLayer(ILayer* layer, IVLMapProject* project)
    : layer_(layer), project_(project) {
    shapes_ = query<IPluginShapeLayer>(layer);
    custom_ = query<IPluginCustomDrawLayer>(layer);
    appearance_ = query<IControlAppearance>(layer);
    IControlPlacementPtr placement = query<IControlPlacement>(layer);
    if (!layer || !appearance_ || !placement || (!shapes_ && !custom_) || !project)
        throw unicore::exception("Invalid plugin layer");
    // A getter that fails leaves the member at its default. The flag is set back between the two
    // calls so that the first answer can't pass for the second.
    if (shapes_) {
        VARIANT_BOOL b = VARIANT_FALSE;
        if (SUCCEEDED(shapes_->get_Selectable(&b))) selectable_ = b != VARIANT_FALSE;
        b = VARIANT_FALSE;
        if (SUCCEEDED(shapes_->get_ScalableSymbol(&b))) scalable_ = b != VARIANT_FALSE;
        if (scalable_) shapes_->get_ReferenceScale(&reference_scale_);
    }
    _bstr_t caption, tag;
    appearance_->get_Caption(caption.GetAddress());
    // A caption is required, whereas a missing tag or placement code just stays empty.
    if (caption.length() == 0) throw unicore::exception("Invalid caption");
    name_ = unicore::to_utf8(caption.view());  // UTF-8 throughout, no code page
    appearance_->get_Tag(tag.GetAddress());
    tag_ = std::u16string(tag.view());
    placement->get_PlacementCode(code_.GetAddress());
    // Taken after the checks, so that a layer refused for its interfaces or caption uses up no id.
    id_ = project->NextLayerId();
    shape_.Attach(MakeShapeObject());
    if (!shape_) throw unicore::exception("can't initialize plugin layer wrapper");
}

// The legend controller was given a pointer to this layer, so it goes first, while the layer's
// members still exist.
VLWrpPluginLayer::~VLWrpPluginLayer() { legend_.reset(); }

// A repeated call replaces the controller: the assignment destroys the former one before the new
// one registers. The tree may be gone already, in which case no item is made.
void VLWrpPluginLayer::RegisterLegendItem(const std::weak_ptr<MapInfoLayerDataTree>& tree,
                                          std::function<void()> redraw) {
    legend_ = std::make_unique<PluginLayerLegendItemController>(this, std::move(redraw));
    legend_->Register(tree, layer_);
}

// Drops any former item first, so the controller has one item at most. The tree is remembered only
// once the item exists, and only weakly, so the controller doesn't keep it alive.
void PluginLayerLegendItemController::Register(const std::weak_ptr<MapInfoLayerDataTree>& tree,
                                               IUnknown* layer) {
    Unregister();
    std::shared_ptr<MapInfoLayerDataTree> t = tree.lock();
    if (!t || !layer) return;
    try {
        item_ = t->AddItem(t->GetRootItem(), layer, this, true);
        tree_ = tree;
    } catch (const std::exception&) {
        item_.reset();  // no item: the layer is still drawn
    }
}

// May be called repeatedly. When the tree is gone there is nothing to remove the item from, and
// only the controller's own references are dropped.
void PluginLayerLegendItemController::Unregister() {
    if (!item_) return;
    if (std::shared_ptr<MapInfoLayerDataTree> t = tree_.lock()) {
        try {
            t->RemoveItem(item_);
        } catch (const std::exception&) {
            // The tree lost the item already.
        }
    }
    item_.reset();
    tree_.reset();
}

// Ignores keys other than its own item's. The state is set before the redraw, so the redraw
// already sees it.
void PluginLayerLegendItemController::SetVisible(LegendKey key, bool visible) {
    if (!item_ || !adapter_ || key != item_->GetKey()) return;
    adapter_->SetVisible(visible, false);
    if (redraw_) redraw_();
}

// The key isn't checked, as the controller has a single item. Without an item the answer is
// hidden.
bool PluginLayerLegendItemController::IsVisible(LegendKey) {
    return item_ && adapter_ && adapter_->GetVisible(false) != 0;
}

// Steps the cursor until it fails, reports no more shapes, or fn returns false. One shape object
// serves each step, so fn must copy what it wants to keep and must not start another each_shape on
// this layer, which would overwrite the shape in hand.
template <class Fn>
void VLWrpPluginLayer::each_shape(IPluginShapeCursor* cursor, Fn&& fn) {
    if (!cursor) return;
    for (;;) {
        shape_->Reset();
        VARIANT_BOOL more = VARIANT_FALSE;
        if (FAILED(cursor->Next(shape_, &more)) || more == VARIANT_FALSE) return;
        if (!fn(shape_->GetShape())) return;
    }
}

// The wrapper's own conditions come first and the plug-in is asked last. Its failure counts as not
// visible.
bool VLWrpPluginLayer::IsVisibleAtScale(int32_t scale, int32_t, int mode, bool) {
    if (mode == kDrawDevice || !GetVisible(false) || !valid_draw_type(mode)) return false;
    VARIANT_BOOL v = VARIANT_FALSE;
    return SUCCEEDED(layer_->CheckVisible(scale, DeviceType(mode), &v)) && v != VARIANT_FALSE;
}

// Labels need the layer itself to be visible at the scale, and a layer without shapes has none.
bool VLWrpPluginLayer::AreTitlesVisibleAtScale(int32_t scale, int32_t oid, int mode, bool r) {
    if (!shapes_ || !IsVisibleAtScale(scale, oid, mode, r)) return false;
    VARIANT_BOOL v = VARIANT_FALSE;
    return SUCCEEDED(shapes_->CheckLabelVisible(scale, DeviceType(mode), &v)) && v != VARIANT_FALSE;
}

// The plug-in is asked only while the layer counts as visible, and its answer can switch the layer
// off. Once off, it stays off until SetVisible turns it on. A failed call changes nothing.
int VLWrpPluginLayer::GetVisible(bool) const {
    if (visible_) {
        VARIANT_BOOL v = VARIANT_TRUE;
        if (SUCCEEDED(layer_->get_VisibleState(&v)) && v == VARIANT_FALSE) visible_ = false;
    }
    return visible_ ? 1 : 0;
}

void VLWrpPluginLayer::SetVisible(bool visible, bool) {
    visible_ = visible;
    layer_->put_VisibleState(visible ? VARIANT_TRUE : VARIANT_FALSE);
}

// A positive reference scale sizes symbols both ways: with 1000, scale 500 gives 2.0 and scale
// 2000 gives 0.5. A negative one only enlarges: with -1000, scale 500 gives 2.0 but scale 2000
// gives 1.0. Zero leaves symbols at their own size.
double VLWrpPluginLayer::GetSymbolScale(int32_t scale) const {
    if (!scalable_ || scale == 0) return 1.0;
    int64_t r = reference_scale_;
    if (r > 0) return double(r) / scale;
    if (std::llabs(r) > scale) return double(std::llabs(r)) / scale;
    return 1.0;
}

// The walk starts at the given layer, so this layer counts as its own ancestor. Null gives false.
bool VLWrpPluginLayer::IsAncestorOf(const IVLMapLayer* layer) const {
    for (const IVLMapLayer* l = layer; l; l = l->GetParent())
        if (l->GetId() == id_) return true;
    return false;
}

void VLWrpPluginLayer::Draw(IVLScreen* screen, intptr_t, int mode, INotifyDrawing*) {
    // Cleared even when nothing gets drawn, so that hit tests don't use the reach of an earlier
    // drawing.
    marker_reach_ = 0;
    if (!screen) return;
    try {
        int32_t scale = screen->CalcScale();
        if (!IsVisibleAtScale(scale, 0, mode, false)) return;
        if (custom_) {
            // The plug-in draws itself; the device is good for this call only.
            NorvUtil::MapDeviceScope device(screen, DeviceType(mode));
            custom_->Draw(device.get());
            return;
        }
        bool labels = AreTitlesVisibleAtScale(scale, 0, mode, false);
        // The false makes the pointer take over the new rectangle's reference without adding one.
        NorvCore::IMapRectPtr rect(NorvUtil::MapRectFromGeoRect(screen->GetVisibleRect()), false);
        HDC dc = screen->GetDrawingDC();
        int old_mode = dc ? SetBkMode(dc, TRANSPARENT) : 0;
        IPluginShapeCursorPtr cursor;
        // shapes_ can't be null here: the constructor demands one of the two interfaces, and
        // custom_ was handled above.
        if (SUCCEEDED(shapes_->QueryShapes(rect, &cursor)) && cursor)
            each_shape(cursor, [&](const PluginShape& shape) {
                draw_shape(shape, screen, dc, scale, cursor, nullptr, labels);
                return true;
            });
        if (dc) SetBkMode(dc, old_mode);
    } catch (...) {
        // A plug-in's failure never reaches the engine.
    }
}

// Draws the first shape with the object's id and then stops, without labels. Kinds 1 and 2 use the
// highlight colour; other kinds draw with the shape's own symbols. The result is 1 once the
// plug-in gave a cursor, whether or not a shape matched.
int VLWrpPluginLayer::DrawHighlighted(const GeoObject* object, IVLScreen* screen, int kind, bool) {
    if (!object || !screen || !shapes_) return 0;
    try {
        COLORREF colour = COLORREF(project_->GetOption(kind == 2 ? kOptIdentifyColour : kOptSelectionColour));
        IPluginShapeCursorPtr cursor;
        if (FAILED(shapes_->QueryShapeById(object->oid, &cursor)) || !cursor) return 0;
        int32_t scale = screen->CalcScale();
        each_shape(cursor, [&](const PluginShape& shape) {
            if (shape.oid != object->oid) return true;
            draw_shape(shape, screen, screen->GetDrawingDC(), scale, cursor,
                       kind == 1 || kind == 2 ? &colour : nullptr, false);
            return false;
        });
        return 1;
    } catch (...) {
        return 0;
    }
}

// Points, lines and texts are drawn as the loop meets them, while polygon rings are gathered and
// filled together in one call afterwards. Polygon labels come last, so the fill can't cover them.
void VLWrpPluginLayer::draw_shape(const PluginShape& shape, IVLScreen* screen, HDC dc,
                                  int32_t scale, IPluginShapeCursor* cursor, COLORREF* highlight,
                                  bool labels) {
    if (!dc) return;
    // The shape's label: its text and symbol, and the anchor all its
    // labels go to when the cursor gives one.
    _bstr_t label;
    NorvUtil::Private::ITextSymbolInternalPtr text;
    bool anchored = false;
    POINT anchor{0, 0};
    if (labels) {
        ITextSymbolPtr symbol;
        // text stays null unless there is a symbol, a label that isn't empty and the internal
        // interface; write() then does nothing.
        if (SUCCEEDED(cursor->get_TextSymbol(&symbol)) && symbol &&
            SUCCEEDED(cursor->get_Label(label.GetAddress())) && label.length() > 0)
            text = query<NorvUtil::Private::ITextSymbolInternal>(
                highlighted(symbol, highlight).GetInterfacePtr());
        if (text) {
            IMapPointPtr at;
            if (SUCCEEDED(cursor->get_LabelAnchor(&at)) && at) {
                GeoPoint p = NorvUtil::GeoPointFromMapPoint(at);
                screen->MapToDevice(&p, &anchor, 1);
                anchored = true;
            }
        }
    }
    bool anchor_written = false;
    // A shape of three points gets three labels without an anchor, but a single one with it.
    auto write = [&](POINT at, UINT align) {
        if (!text) return;
        if (anchored) {
            if (anchor_written) return;  // all of the shape's labels go there: once
            anchor_written = true;
            at = anchor;
        }
        text->DrawTextAt(dc, scale, at.x, at.y, label.raw(), align);
    };
    std::vector<POINT> rings;
    std::vector<int> ring_sizes;
    for (const PluginShape::Part& part : shape.parts) {
        if (part.points.empty()) continue;
        std::vector<POINT> dev = to_device(screen, part.points);
        if (part.kind == ComponentDimensionText) {
            write(dev.front(), TA_LEFT | TA_TOP);
        } else if (part.kind == ComponentDimensionLine) {
            ILineSymbolPtr symbol;
            // A failed call gives up the rest of the shape, including rings gathered so far. A
            // success without a symbol only leaves the line undrawn, and its label is still
            // written.
            if (FAILED(cursor->get_LineSymbol(&symbol))) return;
            auto line = query<NorvUtil::Private::ISimpleLineSymbolInternal>(
                highlighted(symbol, highlight).GetInterfacePtr());
            int n = int(dev.size());
            if (line) line->DrawPolyPolyline(dc, scale, dev.data(), &n, 1);
            write(dev.front(), TA_LEFT | TA_TOP);
        } else if (part.kind == ComponentDimensionPoint) {
            IMarkerSymbolPtr symbol;
            if (FAILED(cursor->get_MarkerSymbol(&symbol))) return;
            auto marker = query<NorvUtil::Private::IMarkerSymbolInternal>(
                highlighted(symbol, highlight).GetInterfacePtr());
            SIZE size{0, 0};
            // Without a drawable marker the labels still go to the points themselves.
            if (!marker) {
                for (const POINT& p : dev) write(p, TA_BASELINE);
                continue;
            }
            marker->GetDeviceSize(&size, dc, scale);
            double hx = 0.5, hy = 0.5;
            symbol->get_HotSpotX(&hx);
            symbol->get_HotSpotY(&hy);
            // Distance from the hot spot to the farther edge, in pixels. For a marker 20 wide, a
            // hot spot at 0.5 gives 10 and one at 0 or 1 gives 20.
            int reach_x = int((std::fabs(hx - 0.5) + 0.5) * size.cx + 0.5);
            int reach_y = int((std::fabs(hy - 0.5) + 0.5) * size.cy + 0.5);
            marker_reach_ = std::max({marker_reach_, reach_x, reach_y});
            for (const POINT& p : dev) marker->DrawAt(dc, scale, p.x, p.y, DeviceTypeWindow);
            // Labels start half a marker's width to the right of the point, and in a second loop,
            // so that no marker of this part is drawn over them.
            for (const POINT& p : dev) write(POINT{p.x + size.cx / 2, p.y}, TA_BASELINE);
        } else if (part.kind == ComponentDimensionPolygon) {
            // Rings lie end to end in one array: rings of 4 and 3 points give 7 points and the
            // sizes 4 and 3.
            rings.insert(rings.end(), dev.begin(), dev.end());
            ring_sizes.push_back(int(dev.size()));
        }
    }
    if (ring_sizes.empty()) return;
    IFillSymbolPtr symbol;
    if (FAILED(cursor->get_FillSymbol(&symbol))) return;
    auto fill = query<NorvUtil::Private::ISimpleFillSymbolInternal>(
        highlighted(symbol, highlight).GetInterfacePtr());
    if (fill) fill->DrawPolyPolygon(dc, scale, rings.data(), ring_sizes.data(), int(ring_sizes.size()));
    if (!text) return;
    if (anchored) {
        write(anchor, TA_BASELINE);
        return;
    }
    // Each ring's label in the middle of its longest inside chord.
    for (const PluginShape::Part& part : shape.parts) {
        if (part.kind != ComponentDimensionPolygon || part.points.size() < 3) continue;
        std::vector<GeoPoint> ring = part.points;
        GeoComplex outline(2, ring.data(), int32_t(ring.size()), 0, true);
        // The middle of its bounds when no scan line finds a chord.
        int32_t mx = int32_t((int64_t(outline.minX) + outline.maxX) / 2);
        // Summed in 64 bits, as two coordinates of 2,000,000,000 would overflow 32. The segment
        // starts with both ends at this middle, so it is a usable answer before the search runs.
        int32_t my = int32_t((int64_t(outline.minY) + outline.maxY) / 2);
        LabelSegment seg{mx, my, mx, my};
        FindLabelPointInPolygon(screen->IsAxesSwapped(), outline, &seg);
        GeoPoint at{int32_t((int64_t(seg.x1) + seg.x2) / 2), int32_t((int64_t(seg.y1) + seg.y2) / 2)};
        POINT d;
        screen->MapToDevice(&at, &d, 1);
        write(d, TA_CENTER | TA_BASELINE);
    }
}

// Gives the number of the first part hit, counted from 1, or 0 for none. Text parts can't be hit
// but are counted, so the number matches the order in the shape. Polygons are tested with the
// point itself, lines with a square reaching e to each side, and points by their marker, or by the
// square when there is none.
int VLWrpPluginLayer::hit_part(const PluginShape& shape, IVLScreen* screen, GeoPoint p, int32_t e,
                               IPluginShapeCursor* cursor) {
    GeoRect square(int32_t(int64_t(p.x) - e), int32_t(int64_t(p.y) - e), int32_t(int64_t(p.x) + e),
                   int32_t(int64_t(p.y) + e));
    int number = 0;
    for (const PluginShape::Part& part : shape.parts) {
        ++number;
        const GeoPoint* pts = part.points.data();
        int32_t n = int32_t(part.points.size());
        switch (part.kind) {
            case ComponentDimensionPolygon:
                if (geo::PointInRing(p, pts, n)) return number;
                break;
            case ComponentDimensionLine:
                if (geo::PolylineIntersectsRect(square, pts, n)) return number;
                break;
            case ComponentDimensionPoint: {
                IMarkerSymbolPtr symbol;
                cursor->get_MarkerSymbol(&symbol);
                if (auto marker = query<NorvUtil::Private::IMarkerSymbolInternal>(symbol.GetInterfacePtr())) {
                    if (marker->HitTest(screen, p, pts, n)) return number;
                } else {
                    for (const GeoPoint& q : part.points)
                        if (square.ContainsPoint(q)) return number;
                }
                break;
            }
            default: break;
        }
    }
    return 0;
}

// Writes from results[start] on and returns how many it wrote. capacity is the length of the
// entire array: with start 2 and capacity 5, at most 3 results fit. Each shape gives one result at
// most, for its first part hit.
int VLWrpPluginLayer::HitTest(IVLScreen* screen, GeoPoint p, double tolerance, HitResult* results,
                              int capacity, int start, bool, bool) {
    if (!screen || !results || !shapes_ || !selectable_ || start >= capacity) return 0;
    try {
        if (!IsVisibleAtScale(screen->CalcScale(), 0, kDrawScreen, false)) return 0;
        // Capped before the cast, which couldn't hold a huge value. The added 1 keeps the square
        // from shrinking to a point: a tolerance of 0 gives 1, and 2.7 gives 3.
        int32_t e = int32_t(std::min(std::fabs(tolerance), 1e9)) + 1;
        // A marker can cover the point although its own position lies outside the tolerance, so
        // the query is widened by the reach noted while drawing. Only the query grows; hit_part
        // still gets the plain tolerance.
        double reach = screen->DeviceToMapLength(marker_reach_ + 1, -1);
        int32_t h = int32_t(std::min(reach, 1e9));
        int32_t half = std::max(e, h);
        NorvCore::IMapRectPtr rect(
            NorvUtil::MapRectFromXY(double(p.x) - half, double(p.y) - half, double(p.x) + half,
                                    double(p.y) + half),
            false);
        IPluginShapeCursorPtr cursor;
        if (FAILED(shapes_->QueryShapes(rect, &cursor)) || !cursor) return 0;
        int written = 0;
        each_shape(cursor, [&](const PluginShape& shape) {
            if (start + written >= capacity) return false;
            if (int part = hit_part(shape, screen, p, e, cursor))
                results[start + written++] = HitResult{id_, shape.oid, part};
            return true;
        });
        return written;
    } catch (...) {
        return 0;
    }
}

// Builds a new object that the caller must delete. No object is kept here to lend out, so a call
// with copy false gets null, as does an id that isn't found or a shape without usable parts.
GeoObject* VLWrpPluginLayer::GetObject(int32_t oid, bool copy) {
    if (!shapes_ || !copy) return nullptr;
    try {
        IPluginShapeCursorPtr cursor;
        if (FAILED(shapes_->QueryShapeById(oid, &cursor)) || !cursor) return nullptr;
        std::unique_ptr<GeoObject> out;
        each_shape(cursor, [&](const PluginShape& shape) {
            if (shape.oid != oid) return true;
            auto object = std::make_unique<GeoObject>();
            object->oid = oid;
            object->layer_id = id_;
            for (const PluginShape::Part& part : shape.parts) {
                // Text parts have no matching geometry kind and are left out, so a shape of texts
                // alone ends up empty and gives null.
                if (part.points.empty() || part.kind == ComponentDimensionText) continue;
                const int32_t kind = part.kind == ComponentDimensionPoint ? 0 : part.kind == ComponentDimensionLine ? 1 : 2;
                std::vector<GeoPoint> points = part.points;
                // A plug-in's ring is an outer ring whichever way it runs.
                object->AddPart(new GeoComplex(kind, points.data(), int32_t(points.size()), kind == 2 ? 1 : 0, true),
                                false);
            }
            if (!object->IsEmpty()) out = std::move(object);
            return false;
        });
        return out.release();
    } catch (...) {
        return nullptr;
    }
}

// The text is read inside the callback, while the cursor still stands on the matching shape. An
// unknown id or a failure gives an empty string.
std::u16string VLWrpPluginLayer::GetShapeInfo(int32_t oid) {
    if (!shapes_) return {};
    try {
        IPluginShapeCursorPtr cursor;
        if (FAILED(shapes_->QueryShapeById(oid, &cursor)) || !cursor) return {};
        std::u16string info;
        each_shape(cursor, [&](const PluginShape& shape) {
            if (shape.oid != oid) return true;
            _bstr_t text;
            if (SUCCEEDED(cursor->get_ShapeInfo(text.GetAddress()))) info = std::u16string(text.view());
            return false;
        });
        return info;
    } catch (...) {
        return {};
    }
}

}  // namespace NorvMap
