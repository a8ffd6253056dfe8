// A plug-in's layers on the map window of a generated city: added through
// the map object's layer collection, drawn by the engine (shapes with the
// host's symbols, or the plug-in's own drawing), identified, removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "map/view/listener.h"
#include "map/view/map_view.h"
#include "data/objects/data_objects.h"
#include "mapview/infolayers/info_layer_context.h"
#include "mapview/infolayers/map_info_layer_data_tree.h"
#include "mapview/infolayers/norv_map_info_layer.h"
#include "mapview/objects/geo_values.h"
#include "mapview/objects/map_object.h"
#include "api/raster_objects.h"
#include "mapview/objects/symbols.h"
#include "platform/com/bstr_t.h"
#include "util/utf8.h"
#include "tests/mapview/map_window_fixture.h"

using namespace NorvCore;
using namespace NorvUtil;

namespace {

// The plug-in's layer: a grid of n x n squares over an area, each
// `size` map units wide, one square a shape (oid = 1 + row * n + column).
class GridLayer final
    : public com_object<GridLayer, ILayer, IPluginShapeLayer, IPluginCustomDrawLayer,
                        IControlAppearance, IControlPlacement> {
public:
    // `custom` decides whether QueryInterface admits to IPluginCustomDrawLayer, so one class plays
    // both kinds of layer.
    GridLayer(std::u16string tag, std::u16string code, std::u16string caption, bool custom)
        : tag_(std::move(tag)), code_(std::move(code)), caption_(std::move(caption)), custom_(custom) {
        // Attach takes over the reference the factory hands out, without counting it again. The
        // pure red matters: the tests compare pixels with exactly this colour to tell whether a
        // square was drawn.
        fill_.Attach(MakeSimpleFillSymbol(SimpleFillStyleSolid, RGB(255, 0, 0)));
    }
    bool query_extra(REFIID iid, void** out) {
        (void)iid;
        (void)out;
        return false;
    }

    // ILayer
    HRESULT get_VisibleState(VARIANT_BOOL* out) override { return *out = visible, S_OK; }
    HRESULT put_VisibleState(VARIANT_BOOL v) override { return visible = v, S_OK; }
    // Scale and device play no part here, so `visible` alone decides whether the layer is shown.
    HRESULT CheckVisible(int32_t, DeviceType, VARIANT_BOOL* out) override {
        return *out = VARIANT_TRUE, S_OK;
    }
    // IPluginShapeLayer
    HRESULT CheckLabelVisible(int32_t, DeviceType, VARIANT_BOOL* out) override {
        // Labels are on exactly when a text symbol is set, so a test without one draws bare
        // squares.
        return *out = text ? VARIANT_TRUE : VARIANT_FALSE, S_OK;
    }
    HRESULT get_Selectable(VARIANT_BOOL* out) override { return *out = VARIANT_TRUE, S_OK; }
    HRESULT get_ScalableSymbol(VARIANT_BOOL* out) override { return *out = VARIANT_FALSE, S_OK; }
    HRESULT get_ReferenceScale(int32_t* out) override { return *out = 0, S_OK; }
    HRESULT QueryShapes(IMapRect* rect, IPluginShapeCursor** out) override;
    // An oid outside 1..n * n still yields S_OK, with a cursor that has no shapes.
    HRESULT QueryShapeById(int32_t oid, IPluginShapeCursor** out) override;
    // IPluginCustomDrawLayer: answered only when asked to be one
    HRESULT Draw(IMapDevice* device) override {
        kept_device = device;
        ++custom_draws;
        return S_OK;
    }
    // IControlAppearance, IControlPlacement
    HRESULT get_Tag(BSTR* out) override { return *out = SysAllocString(tag_.c_str()), S_OK; }
    HRESULT get_Caption(BSTR* out) override { return *out = SysAllocString(caption_.c_str()), S_OK; }
    HRESULT get_Description(BSTR* out) override { return *out = nullptr, S_OK; }
    HRESULT get_Icon(IUnknown** out) override { return *out = nullptr, S_OK; }
    HRESULT get_PlacementCode(BSTR* out) override { return *out = SysAllocString(code_.c_str()), S_OK; }

    // The class derives from IPluginCustomDrawLayer in both modes, so a plain layer has to deny
    // that interface here. Otherwise the host would find it and could call Draw instead of asking
    // for shapes. The out pointer is cleared on refusal, as COM requires.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!custom_ && iid == IPluginCustomDrawLayer::iid) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return com_object::QueryInterface(iid, out);
    }

    GeoRect area;
    // Stays 0 for layers that are added without shapes. QueryShapes then never enters its loop,
    // which matters because square() divides by n.
    int n = 0;
    int32_t size = 0;
    VARIANT_BOOL visible = VARIANT_TRUE;
    IMapDevicePtr kept_device;
    int custom_draws = 0;
    ISimpleFillSymbolPtr fill_;
    // With a text symbol the squares are labelled (label, or none when
    // empty), at the anchor when one is set.
    ITextSymbolPtr text;
    std::u16string label = u"Ж";
    bool anchored = false;
    GeoPoint anchor;

    // The step comes from the width and serves both axes, so cells are as high as they are wide,
    // and in an area wider than tall the last rows lie beyond maxY. With minX = minY = 0, a width
    // of 1000, n = 10 and size = 50, square 23 is column 3 of row 2: x 300 to 350, y 200 to 250.
    GeoRect square(int i) const {
        int32_t step = (area.maxX - area.minX) / n;
        int32_t x = area.minX + (i % n) * step, y = area.minY + (i / n) * step;
        return GeoRect(x, y, x + size, y + size);
    }

private:
    std::u16string tag_, code_, caption_;
    bool custom_;
};

// Walks a list of square numbers fixed at creation, while corners, label and symbols are read from
// the layer at the moment they are asked for.
class GridCursor final : public com_object<GridCursor, IPluginShapeCursor> {
public:
    // The cast to ILayer picks one of the layer's several interface bases, as a direct conversion
    // to IUnknown would be ambiguous.
    GridCursor(GridLayer* layer, std::vector<int> shapes)
        : hold_(static_cast<ILayer*>(layer)), layer_(layer), shapes_(std::move(shapes)) {}
    // The end is told through *out, not the result: S_OK comes back both with a shape and without
    // one. Calls after the end keep answering VARIANT_FALSE, because at_ no longer moves.
    HRESULT Next(IShapeFill* shape, VARIANT_BOOL* out) override {
        *out = VARIANT_FALSE;
        if (at_ >= shapes_.size()) return S_OK;
        int i = shapes_[at_++];
        GeoRect r = layer_->square(i);
        // Oids start at 1 while square numbers start at 0; QueryShapeById undoes the same shift.
        shape->SetOID(i + 1);
        VARIANT none;
        VariantInit(&none);
        // The component has to be opened before its points. The four corners follow in order round
        // the square, and the first one is not repeated to close the ring.
        shape->AddComponent(ComponentDimensionPolygon, none);
        shape->AddPoint(r.minX, r.minY);
        shape->AddPoint(r.maxX, r.minY);
        shape->AddPoint(r.maxX, r.maxY);
        shape->AddPoint(r.minX, r.maxY);
        *out = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT get_ShapeInfo(BSTR* out) override { return *out = SysAllocString(u"квадрат"), S_OK; }
    HRESULT get_Label(BSTR* out) override { return *out = SysAllocString(layer_->label.c_str()), S_OK; }
    // MapPointFromGeoPoint returns a reference that already belongs to the receiver, so no AddRef
    // is needed, unlike in the symbol getters. E_NOTIMPL with a null pointer says the shape has no
    // anchor of its own.
    HRESULT get_LabelAnchor(IMapPoint** out) override {
        *out = layer_->anchored ? MapPointFromGeoPoint(layer_->anchor) : nullptr;
        return layer_->anchored ? S_OK : E_NOTIMPL;
    }
    // GetInterfacePtr only lends the pointer, so the reference passed to the caller must be
    // counted here. Without a text symbol the answer is null and S_FALSE.
    HRESULT get_TextSymbol(ITextSymbol** out) override {
        *out = layer_->text.GetInterfacePtr();
        if (!*out) return S_FALSE;
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT get_MarkerSymbol(IMarkerSymbol** out) override { return *out = nullptr, S_FALSE; }
    HRESULT get_LineSymbol(ILineSymbol** out) override { return *out = nullptr, S_FALSE; }
    // Needs no null check, since the layer's constructor sets fill_ and nothing here clears it.
    HRESULT get_FillSymbol(IFillSymbol** out) override {
        *out = layer_->fill_.GetInterfacePtr();
        (*out)->AddRef();
        return S_OK;
    }

private:
    _com_ptr_t<IUnknown> hold_;  // the layer lives while its cursor does
    // Plain pointer for reaching the class's own members; hold_ is what keeps it valid.
    GridLayer* layer_;
    std::vector<int> shapes_;
    size_t at_ = 0;
};

// Tests each square against the rectangle, 10,000 of them for n = 100. The cursor is returned even
// when nothing overlaps, so an empty answer is a cursor whose first Next gives VARIANT_FALSE.
HRESULT GridLayer::QueryShapes(IMapRect* rect, IPluginShapeCursor** out) {
    GeoRect q = GeoRectFromMapRect(rect);
    std::vector<int> hits;
    for (int i = 0; i < n * n; ++i)
        if (square(i).BoundsOverlap(q)) hits.push_back(i);
    *out = GridCursor::create(this, std::move(hits));
    return S_OK;
}

HRESULT GridLayer::QueryShapeById(int32_t oid, IPluginShapeCursor** out) {
    std::vector<int> one;
    // With n = 4 there are 16 squares: oid 5 gives square 4, while oid 99 leaves the list empty.
    if (oid >= 1 && oid <= n * n) one.push_back(oid - 1);
    *out = GridCursor::create(this, std::move(one));
    return S_OK;
}

// Opens a city in a 640 x 480 window and puts a map object on it, the way a plug-in would meet it.
// Tests set up a layer through grid(), add it to `layers`, call redraw() and then read pixels or
// query the engine. Those that check behaviour after closing reset `owner` first and then call
// close() themselves.
class PluginLayer : public mapview_test::map_window_fixture {
protected:
    void SetUp() override {
        map_window_fixture::SetUp();
        open({}, 640, 480);
        owner = std::make_unique<NorvMap::MapObjectOwner>(*map);
        object.Attach(owner->GetMapObject());
        ASSERT_TRUE(object);
        ASSERT_EQ(object->get_Layers(&layers), S_OK);
        // The full extent is shown and painted before a test starts, because grid() takes the
        // visible rectangle as the area for its squares.
        ASSERT_EQ(object->ShowFullExtent(), S_OK);
        drain();
    }
    // The COM pointers go first, then the owner, and the window last, so nothing is released after
    // the things it was made from. A test that has already reset the owner can pass through here
    // too, since resetting an empty pointer does nothing.
    void TearDown() override {
        layers = nullptr;
        object = nullptr;
        owner.reset();
        map_window_fixture::TearDown();
    }
    // Makes a layer over the visible area with n and size still 0, which is enough for tests about
    // tags and order. Tests that look at pixels set both before adding it.
    _com_ptr_t<GridLayer> grid(const char16_t* tag, const char16_t* code = u"5000PluginLayer:0100",
                               const char16_t* caption = u"Сетка", bool custom = false) {
        GridLayer* g = new GridLayer(tag, code, caption, custom);
        // This is the one reference that Attach then takes over uncounted, leaving the returned
        // pointer as sole owner. The reference count checked after closing the city relies on
        // that.
        g->AddRef();
        _com_ptr_t<GridLayer> p;
        p.Attach(g);
        p->area = map->GetVisibleRect();
        return p;
    }
    // Turns a map point into window pixels with the engine's own screen, so the result fits what
    // pixel() reads as long as the view does not move in between.
    POINT to_window(GeoPoint p) {
        POINT d;
        map->GetEngineView()->GetScreen()->MapToDevice(&p, &d, 1);
        return d;
    }
    // Invalidate only asks for painting; the drain afterwards lets it happen before pixels are
    // read. A failed ASSERT leaves this helper but not the test that called it.
    void redraw() {
        ASSERT_EQ(object->Invalidate(VARIANT_TRUE), S_OK);
        drain();
    }
    // Lists what GetName gives, which for plug-in layers is the caption in UTF-8 and not the table
    // name. The order is the engine's own, and the placement tests depend on it.
    std::vector<std::string> tables() {
        std::vector<std::string> out;
        std::unique_ptr<IMapLayerIterator> it(map->GetProject()->CreateLayerIterator());
        it->Reset();
        while (IVLMapLayer* l = it->Next()) out.push_back(l->GetName());
        return out;
    }
    std::unique_ptr<NorvMap::MapObjectOwner> owner;
    IMapPtr object;
    ILayerCollectionPtr layers;
};

TEST_F(PluginLayer, TagsAndPlacementCodesAreChecked) {
    EXPECT_EQ(layers->AddLayer(nullptr), E_INVALIDARG);
    // The program's own tags start with Norv_, and a plug-in may not use that prefix even in
    // different letter case.
    EXPECT_EQ(layers->AddLayer(grid(u"nORV_mine")), E_FAIL);
    EXPECT_EQ(layers->AddLayer(grid(u"")), E_FAIL);
    // Here the tag and caption are fine and the code is what gets refused: 0900 is too low and, on
    // the next line, 9500 too high, while codes from 2000 to 6000 are accepted in these tests.
    EXPECT_EQ(layers->AddLayer(grid(u"low", u"0900PluginLayer:1")), E_FAIL);
    EXPECT_EQ(layers->AddLayer(grid(u"high", u"9500Other:1")), E_FAIL);
    // An empty caption is enough for a refusal, even with a good tag and code.
    EXPECT_EQ(layers->AddLayer(grid(u"nameless", u"5000PluginLayer:1", u"")), E_FAIL);
    auto first = grid(u"mine");
    EXPECT_EQ(layers->AddLayer(first), S_OK);
    EXPECT_EQ(layers->AddLayer(grid(u"mine")), E_FAIL);  // the tag is taken
    // The caption reaches the engine as UTF-8, not through a code page.
    EXPECT_EQ(tables().back(), unicore::to_utf8(u"Сетка"));
    ILayerPtr found;
    EXPECT_EQ(layers->FindLayer(_bstr_t(u"mine").raw(), &found), S_OK);
    // The layer has several interface bases at different addresses, so it must be cast to ILayer
    // before the two pointers can be compared.
    EXPECT_EQ(found.GetInterfacePtr(), static_cast<ILayer*>(first.GetInterfacePtr()));
    EXPECT_EQ(layers->FindLayer(_bstr_t(u"MINE").raw(), &found), S_FALSE);  // tags compare exactly
    EXPECT_FALSE(found);
    EXPECT_EQ(layers->FindLayer(nullptr, &found), E_INVALIDARG);
}

TEST_F(PluginLayer, LayersStandInPlacementOrderAfterTheProjects) {
    // Counts the project's layers first, so that the three added ones can be looked for right
    // behind them.
    size_t own = tables().size();
    // Added as A, B, C but expected as B, A, C: 2000 comes before 3000, and within 3000 the part
    // after the colon puts :1 before :2.
    ASSERT_EQ(layers->AddLayer(grid(u"a", u"3000PluginLayer:1", u"A")), S_OK);
    ASSERT_EQ(layers->AddLayer(grid(u"b", u"2000PluginLayer:1", u"B")), S_OK);
    ASSERT_EQ(layers->AddLayer(grid(u"c", u"3000PluginLayer:2", u"C")), S_OK);
    std::vector<std::string> all = tables();
    ASSERT_EQ(all.size(), own + 3);
    EXPECT_EQ(std::vector<std::string>(all.begin() + own, all.end()),
              (std::vector<std::string>{"B", "A", "C"}));
}

TEST_F(PluginLayer, TenThousandShapesAreDrawnAndIdentified) {
    auto g = grid(u"squares");
    g->n = 100;
    int32_t step = (g->area.maxX - g->area.minX) / 100;
    // Squares fill half of a step and leave the other half as a gap. The check for a step of at
    // least 8 keeps the divisions useful: step 8 gives size 4, a centre 2 units in and a gap probe
    // 2 units past the edge.
    g->size = step / 2;
    ASSERT_GE(step, 8);
    ASSERT_EQ(layers->AddLayer(g), S_OK);
    redraw();
    int red = 0, probes = 0;
    for (int i : {0, 101, 4242, 5050, 9999, 777, 3131}) {
        GeoRect r = g->square(i);
        POINT inside = to_window(GeoPoint{r.minX + g->size / 2, r.minY + g->size / 2});
        // Squares close to the border or outside the window are skipped, as their pixels cannot be
        // judged. Some of the last rows may well lie outside, because the grid is as high as the
        // area is wide.
        if (inside.x < 2 || inside.y < 2 || inside.x > 637 || inside.y > 477) continue;
        ++probes;
        red += pixel(inside.x, inside.y) == RGB(255, 0, 0);
        // A quarter step past the right edge is the middle of the gap. With step 8 the square
        // covers 0 to 4, the probe is at 6 and the next square starts at 8.
        POINT gap = to_window(GeoPoint{r.maxX + step / 4, r.minY + g->size / 2});
        EXPECT_NE(pixel(gap.x, gap.y), RGB(255, 0, 0)) << i;
    }
    // Guards against an empty success: if too many squares were skipped, red == probes would prove
    // nothing.
    EXPECT_GE(probes, 4);
    EXPECT_EQ(red, probes);

    // Identify through the engine: the square under the point, by its oid.
    GeoRect r = g->square(5050);
    GeoPoint centre{r.minX + g->size / 2, r.minY + g->size / 2};
    HitResult hits[8];
    int n = map->GetProject()->HitTest(map->GetEngineView()->GetScreen(), centre, 1, hits, 8, false,
                                       false);
    bool found = false;
    for (int i = 0; i < n; ++i) {
        IVLMapLayer* l = map->GetProject()->GetLayerById(hits[i].layer_id);
        // Layers of the city may be hit at the same point, so hits from other tables are passed
        // over, and `found` makes sure the plug-in's layer was among them.
        if (l && l->GetTable() == "PLUGINLAYER") {
            EXPECT_EQ(hits[i].oid, 5051);
            EXPECT_EQ(hits[i].part, 1);
            found = true;
        }
    }
    EXPECT_TRUE(found);

    // Hidden by the plug-in: no longer drawn.
    g->visible = VARIANT_FALSE;
    // The field was changed directly, without telling the map, so the layer is left out only
    // because this repaint asks it for its state again.
    redraw();
    GeoRect s = g->square(5050);
    POINT p = to_window(GeoPoint{s.minX + g->size / 2, s.minY + g->size / 2});
    EXPECT_NE(pixel(p.x, p.y), RGB(255, 0, 0));
}

TEST_F(PluginLayer, ShapesAreLabelledInsideOrAtTheirAnchor) {
    // Pixels are compared with this exact colour, so letter edges blended with the red fill are
    // not counted.
    const COLORREF blue = RGB(0, 0, 230);
    FONTDESC d{u"DejaVu Sans", 16, 700};
    IFontDisp* font = nullptr;
    ASSERT_EQ(OleCreateFontIndirect(&d, IFontDisp::iid, reinterpret_cast<void**>(&font)), S_OK);
    auto g = grid(u"labelled");
    g->n = 2;
    // With n = 2 the step is half the area's width and a square takes three quarters of it, which
    // leaves room for a label inside and a clear strip between squares.
    int32_t step = (g->area.maxX - g->area.minX) / 2;
    g->size = step * 3 / 4;
    g->text.Attach(MakeTextSymbol(font, blue));
    font->Release();
    ASSERT_EQ(layers->AddLayer(g), S_OK);
    redraw();
    // Blue letters in the middle part of each square, none outside them.
    auto blue_in = [&](const RECT& r) {
        int n = 0;
        // Clamped to the window, because squares of the second row can reach beyond its edge.
        for (int y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, 480); ++y)
            for (int x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, 640); ++x)
                n += pixel(x, y) == blue;
        return n;
    };
    auto window_rect = [&](GeoRect r) {
        // Map y grows upwards and window y downwards, so the corner with maxY becomes the top left
        // of the window rectangle.
        POINT a = to_window(GeoPoint{r.minX, r.maxY}), b = to_window(GeoPoint{r.maxX, r.minY});
        return RECT{a.x, a.y, b.x, b.y};
    };
    int inside = 0;
    for (int i = 0; i < 4; ++i) {
        RECT sq = window_rect(g->square(i));
        int w = sq.right - sq.left, h = sq.bottom - sq.top;
        // Cuts a quarter off each side: a square 240 pixels wide keeps its columns from 60 to 180.
        RECT middle{sq.left + w / 4, sq.top + h / 4, sq.right - w / 4, sq.bottom - h / 4};
        int here = blue_in(middle);
        EXPECT_GT(here, 0) << "square " << i << " has no label in its middle";
        // Equal counts for the middle and the whole square mean that no blue lies in the outer
        // quarters.
        EXPECT_EQ(blue_in(sq), here) << "square " << i << "'s label is not in its middle";
        inside += here;
    }
    // The squares do not overlap, so the sum counts no pixel twice, and an equal total shows that
    // nothing blue was drawn between them.
    EXPECT_EQ(blue_in(RECT{0, 0, 640, 480}), inside);

    // An empty label writes nothing.
    g->label = u"";
    redraw();
    EXPECT_EQ(blue_in(RECT{0, 0, 640, 480}), 0);

    // With an anchor, each shape's label stands on it (one label each:
    // four shapes, four labels at one place) and nowhere else.
    g->label = u"Ж";
    g->anchored = true;
    GeoRect all = map->GetVisibleRect();
    // Halving before adding keeps the sum of two large coordinates from overflowing. For odd
    // values the result may be one unit low, which is of no importance here.
    g->anchor = GeoPoint{all.minX / 2 + all.maxX / 2, all.minY / 2 + all.maxY / 2};
    redraw();
    POINT at = to_window(g->anchor);
    // The box reaches 30 pixels right and up but only a few left and down, as the text starts at
    // the anchor and stands on it. The four labels cover the same pixels, so they count as one.
    int near = blue_in(RECT{at.x - 2, at.y - 30, at.x + 30, at.y + 4});
    EXPECT_GT(near, 0);
    EXPECT_EQ(blue_in(RECT{0, 0, 640, 480}), near);
}

TEST_F(PluginLayer, TheLegendItemShowsAndHidesTheLayer) {
    auto tree = std::make_shared<NorvMap::MapInfoLayerDataTree>(nullptr);
    // The tree has to be known before the layer is added, since it is AddLayer that puts the item
    // into it.
    owner->SetLegendTree(tree);
    auto g = grid(u"legend", u"5000PluginLayer:1", u"Легенда");
    g->n = 2;
    g->size = (g->area.maxX - g->area.minX) / 4;
    ASSERT_EQ(layers->AddLayer(g), S_OK);
    // This copy of the nodes keeps the item alive, so the tree can still be asked about it after
    // the layer has been removed.
    std::vector<NorvMap::LegendTreeNode> items = tree->GetChildren(tree->GetRootItem());
    ASSERT_EQ(items.size(), 1u);
    auto* item = dynamic_cast<NorvMap::NorvLegendItem*>(items[0].item.get());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetName(), u"Легенда");
    NorvMap::ILegendItemCallback* box = item->GetCallback();
    ASSERT_TRUE(box);
    const NorvMap::LegendKey key = item->GetKey();
    EXPECT_TRUE(box->IsVisible(key));
    GeoRect r = g->square(0);
    GeoPoint inside{r.minX + g->size / 2, r.minY + g->size / 2};
    redraw();
    POINT p = to_window(inside);
    // Proves that the square was there to begin with; without this the later check for a missing
    // red pixel could pass for nothing.
    ASSERT_EQ(pixel(p.x, p.y), RGB(255, 0, 0));

    // Unchecked: hidden, the plug-in told, the map drawn again without it.
    box->SetVisible(key, false);
    EXPECT_EQ(g->visible, VARIANT_FALSE);
    EXPECT_FALSE(box->IsVisible(key));
    // Only waits for painting and does not invalidate, unlike redraw(): the change of visibility
    // must itself have asked for the repaint.
    drain();
    EXPECT_NE(pixel(p.x, p.y), RGB(255, 0, 0));
    box->SetVisible(key + 1, true);  // another item's key changes nothing
    EXPECT_FALSE(box->IsVisible(key));
    // Checked again: shown, even though the plug-in had answered hidden.
    box->SetVisible(key, true);
    EXPECT_EQ(g->visible, VARIANT_TRUE);
    EXPECT_TRUE(box->IsVisible(key));
    drain();
    EXPECT_EQ(pixel(p.x, p.y), RGB(255, 0, 0));

    // The item goes with the layer.
    ASSERT_EQ(layers->RemoveLayer(g), S_OK);
    EXPECT_TRUE(tree->GetChildren(tree->GetRootItem()).empty());
    EXPECT_FALSE(tree->Contains(items[0].item));

    // A layer whose tree went first loses nothing when it goes.
    ASSERT_EQ(layers->AddLayer(g), S_OK);
    EXPECT_EQ(tree->GetChildren(tree->GetRootItem()).size(), 1u);
    tree.reset();
    EXPECT_EQ(layers->RemoveLayer(g), S_OK);
}

TEST_F(PluginLayer, ACustomDrawLayerDrawsOnADeviceGoodForTheCallOnly) {
    auto g = grid(u"own", u"5000PluginLayer:1", u"Своя", true);
    // Squares are set up although the layer draws for itself. If the host used the shapes as well,
    // square 55 would show red at its centre.
    g->n = 10;
    g->size = 10;
    ASSERT_EQ(layers->AddLayer(g), S_OK);
    redraw();
    ASSERT_GE(g->custom_draws, 1);
    ASSERT_TRUE(g->kept_device);
    // Starts with a different value, so the check below fails unless get_Type really writes its
    // answer.
    DeviceType type = DeviceTypePrinter;
    EXPECT_EQ(g->kept_device->get_Type(&type), S_OK);
    EXPECT_EQ(type, DeviceTypeWindow);
    IDevRectPtr rect;
    EXPECT_EQ(g->kept_device->get_DeviceRect(&rect), E_FAIL);  // the call is over
    // Drawn by its own drawing, not by its shapes.
    GeoRect r = g->square(55);
    POINT p = to_window(GeoPoint{r.minX + 5, r.minY + 5});
    EXPECT_NE(pixel(p.x, p.y), RGB(255, 0, 0));
}

TEST_F(PluginLayer, RemovedLayersLeaveTheMap) {
    auto g = grid(u"gone");
    g->n = 4;
    g->size = (g->area.maxX - g->area.minX) / 8;
    ASSERT_EQ(layers->AddLayer(g), S_OK);
    size_t with = tables().size();
    EXPECT_EQ(layers->RemoveLayer(g), S_OK);
    EXPECT_EQ(tables().size(), with - 1);
    // A layer that is no longer on the map gives S_FALSE, a harmless no, in contrast to the E_FAIL
    // after the window has closed.
    EXPECT_EQ(layers->RemoveLayer(g), S_FALSE);
    ILayerPtr found;
    EXPECT_EQ(layers->FindLayer(_bstr_t(u"gone").raw(), &found), S_FALSE);
    redraw();
    GeoRect r = g->square(5);
    POINT p = to_window(GeoPoint{r.minX + g->size / 2, r.minY + g->size / 2});
    EXPECT_NE(pixel(p.x, p.y), RGB(255, 0, 0));
    // Kept by the plug-in after the window: nothing is touched.
    ASSERT_EQ(layers->AddLayer(g), S_OK);
    // The owner goes before the window. `layers` is still held by the fixture, so the collection
    // object lives on and can only answer that its map is gone.
    owner.reset();
    close();
    EXPECT_EQ(layers->RemoveLayer(g), E_FAIL);
    EXPECT_EQ(layers->AddLayer(g), E_FAIL);
}

}  // namespace

namespace {

TEST_F(PluginLayer, TheProjectsLayersHaveObjectsOfTheirOwn) {
    IVLMapLayer* houses = map->GetProject()->FindLayerByTable("UMLRHOUS", false);
    ASSERT_TRUE(houses);
    ILayerPtr layer, again, by_id;
    // The tag of a project layer is Norv_Map_ followed by its table name. Both lookups, and the
    // one by id below, must give the very same object, so a plug-in can compare layers by pointer.
    ASSERT_EQ(layers->FindLayer(_bstr_t(u"Norv_Map_UMLRHOUS").raw(), &layer), S_OK);
    ASSERT_EQ(layers->FindLayer(_bstr_t(u"Norv_Map_UMLRHOUS").raw(), &again), S_OK);
    EXPECT_EQ(layer.GetInterfacePtr(), again.GetInterfacePtr());
    NorvHidden::IMapPrivPtr priv(object);
    ASSERT_TRUE(priv);
    ASSERT_EQ(priv->get_LayerById(houses->GetId(), &by_id), S_OK);
    EXPECT_EQ(by_id.GetInterfacePtr(), layer.GetInterfacePtr());
    // The prefix alone names no table and finds nothing, just like a table that does not exist.
    EXPECT_EQ(layers->FindLayer(_bstr_t(u"Norv_Map_").raw(), &again), S_FALSE);
    EXPECT_EQ(layers->FindLayer(_bstr_t(u"Norv_Map_NOSUCH").raw(), &again), S_FALSE);

    IControlAppearancePtr look(layer);
    ASSERT_TRUE(look);
    _bstr_t tag, caption;
    look->get_Tag(tag.GetAddress());
    look->get_Caption(caption.GetAddress());
    EXPECT_EQ(std::u16string(tag.view()), u"Norv_Map_UMLRHOUS");
    EXPECT_EQ(std::u16string(caption.view()), unicore::from_utf8(houses->GetName()));

    VARIANT_BOOL visible = VARIANT_FALSE;
    ASSERT_EQ(layer->get_VisibleState(&visible), S_OK);
    ASSERT_EQ(visible, VARIANT_TRUE);
    EXPECT_EQ(layer->put_VisibleState(VARIANT_FALSE), S_FALSE);  // the program's to change
    // Asking for the state the layer already has counts as success; it is the change that is
    // refused.
    EXPECT_EQ(layer->put_VisibleState(VARIANT_TRUE), S_OK);
    layer->get_VisibleState(&visible);
    EXPECT_EQ(visible, VARIANT_TRUE);
    VARIANT_BOOL at = VARIANT_FALSE;
    // A device type outside the known ones is rejected as an argument instead of being answered
    // with visible or hidden.
    EXPECT_EQ(layer->CheckVisible(scale(), DeviceType(3), &at), E_INVALIDARG);
    EXPECT_EQ(layer->CheckVisible(scale(), DeviceTypeWindow, &at), S_OK);
    EXPECT_EQ(layers->RemoveLayer(layer), E_FAIL);  // only plug-in layers go

    IVLMapLayer* streets = map->GetProject()->FindLayerByTable("UMLRULIC", false);
    // Checked only when the project has this layer, so the test does not depend on it being there.
    if (streets) {
        ILayerPtr s;
        ASSERT_EQ(layers->FindLayer(_bstr_t(u"Norv_Map_UMLRULIC").raw(), &s), S_OK);
        INorvLayerPtr n(s);
        ITablePtr table;
        EXPECT_EQ(n->get_Table(&table), S_FALSE);
        EXPECT_FALSE(table);
    }

    owner.reset();
    close();
    EXPECT_EQ(layer->get_VisibleState(&visible), E_FAIL);
    EXPECT_EQ(layer->CheckVisible(1000, DeviceTypeWindow, &at), E_FAIL);
}

}  // namespace

namespace {

// Two shapes: a line across the window (oid 1) and a marker (oid 2).
class LineAndMarker final
    : public com_object<LineAndMarker, ILayer, IPluginShapeLayer, IControlAppearance, IControlPlacement> {
public:
    HRESULT get_VisibleState(VARIANT_BOOL* out) override { return *out = VARIANT_TRUE, S_OK; }
    HRESULT put_VisibleState(VARIANT_BOOL) override { return S_OK; }
    HRESULT CheckVisible(int32_t, DeviceType, VARIANT_BOOL* out) override { return *out = VARIANT_TRUE, S_OK; }
    HRESULT CheckLabelVisible(int32_t, DeviceType, VARIANT_BOOL* out) override { return *out = VARIANT_FALSE, S_OK; }
    HRESULT get_Selectable(VARIANT_BOOL* out) override { return *out = VARIANT_TRUE, S_OK; }
    HRESULT get_ScalableSymbol(VARIANT_BOOL* out) override { return *out = VARIANT_FALSE, S_OK; }
    HRESULT get_ReferenceScale(int32_t* out) override { return *out = 0, S_OK; }
    HRESULT QueryShapes(IMapRect*, IPluginShapeCursor** out) override;
    // Ignores the oid and returns the same cursor over both shapes.
    HRESULT QueryShapeById(int32_t, IPluginShapeCursor** out) override { return QueryShapes(nullptr, out); }
    HRESULT get_Tag(BSTR* out) override { return *out = SysAllocString(u"mixed"), S_OK; }
    HRESULT get_Caption(BSTR* out) override { return *out = SysAllocString(u"Смесь"), S_OK; }
    HRESULT get_Description(BSTR* out) override { return *out = nullptr, S_OK; }
    HRESULT get_Icon(IUnknown** out) override { return *out = nullptr, S_OK; }
    HRESULT get_PlacementCode(BSTR* out) override { return *out = SysAllocString(u"5000PluginLayer:7"), S_OK; }

    GeoPoint line_from, line_to, marker_at;
    // The false makes the pointer take over the factory's reference instead of adding one.
    ISimpleLineSymbolPtr line{MakeSimpleLineSymbol(SimpleLineStyleSolid, 1, RGB(255, 0, 255)), false};
    // Has to be set before the layer is added, because the cursor's get_MarkerSymbol counts a
    // reference on it without a null check.
    IRasterMarkerSymbolPtr marker;
};

// Gives the line first and then the marker, counting in at_; the rectangle of the query has no
// influence.
class MixedCursor final : public com_object<MixedCursor, IPluginShapeCursor> {
public:
    explicit MixedCursor(LineAndMarker* l) : hold_(static_cast<ILayer*>(l)), layer_(l) {}
    HRESULT Next(IShapeFill* shape, VARIANT_BOOL* out) override {
        *out = VARIANT_FALSE;
        VARIANT none;
        VariantInit(&none);
        if (at_ == 0) {
            shape->SetOID(1);
            shape->AddComponent(ComponentDimensionLine, none);
            shape->AddPoint(layer_->line_from.x, layer_->line_from.y);
            shape->AddPoint(layer_->line_to.x, layer_->line_to.y);
        } else if (at_ == 1) {
            shape->SetOID(2);
            // A point component carries its position in the VARIANT and needs no AddPoint. The
            // VARIANT only borrows the pointer and is never cleared, so p has to live until
            // AddComponent returns.
            IMapPointPtr p(MapPointFromGeoPoint(layer_->marker_at), false);
            VARIANT v;
            VariantInit(&v);
            v.vt = VT_UNKNOWN;
            v.punkVal = p;
            shape->AddComponent(ComponentDimensionPoint, v);
        } else {
            // Leaves before at_ is raised, so further calls stay at the end.
            return S_OK;
        }
        ++at_;
        *out = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT get_ShapeInfo(BSTR* out) override { return *out = nullptr, S_OK; }
    HRESULT get_Label(BSTR* out) override { return *out = nullptr, S_OK; }
    HRESULT get_LabelAnchor(IMapPoint** out) override { return *out = nullptr, E_NOTIMPL; }
    HRESULT get_TextSymbol(ITextSymbol** out) override { return *out = nullptr, S_FALSE; }
    // Does not look at which shape is current: the marker and line symbols are offered for both
    // shapes, and the caller takes the one that suits the component.
    HRESULT get_MarkerSymbol(IMarkerSymbol** out) override {
        *out = layer_->marker.GetInterfacePtr();
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT get_LineSymbol(ILineSymbol** out) override {
        *out = layer_->line.GetInterfacePtr();
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT get_FillSymbol(IFillSymbol** out) override { return *out = nullptr, S_FALSE; }

private:
    _com_ptr_t<IUnknown> hold_;
    LineAndMarker* layer_;
    int at_ = 0;
};

HRESULT LineAndMarker::QueryShapes(IMapRect*, IPluginShapeCursor** out) {
    *out = MixedCursor::create(this);
    return S_OK;
}

TEST_F(PluginLayer, LinesAndMarkersAreDrawnAndMarkersHitByTheirPicture) {
    auto* raw = new LineAndMarker();
    _com_ptr_t<LineAndMarker> l;
    l.Attach(raw);
    raw->AddRef();
    IMapDevicePtr device(object);
    // Goes from window pixels to map coordinates, so the shapes can be placed where the pixel
    // checks below expect them.
    auto map_at = [&](int x, int y) {
        IDevPointPtr d(DevPointFromXY(x, y), false);
        IMapPointPtr m;
        EXPECT_EQ(device->DeviceToMap(d, &m), S_OK);
        return GeoPointFromMapPoint(m);
    };
    l->line_from = map_at(50, 100);
    l->line_to = map_at(590, 100);
    l->marker_at = map_at(300, 300);
    auto p = std::make_shared<imaging::picture>();
    p->width = p->height = 12;
    // 144 is 12 x 12 pixels, opaque, with green 0xC0 = 192, hence RGB(0, 192, 0) in the checks.
    // Centred on (300, 300) the picture reaches about 6 pixels to each side, so (305, 305) is
    // inside it and (310, 310) is not.
    p->pixels.assign(144, 0xFF00C000);
    IRasterPtr raster(MakePictureRaster(p), false);
    l->marker.Attach(MakeRasterMarkerSymbol(raster));
    ASSERT_EQ(layers->AddLayer(l), S_OK);
    redraw();
    EXPECT_EQ(pixel(320, 100), RGB(255, 0, 255));
    EXPECT_EQ(pixel(300, 300), RGB(0, 192, 0));
    EXPECT_EQ(pixel(305, 305), RGB(0, 192, 0));
    EXPECT_NE(pixel(310, 310), RGB(0, 192, 0));

    // Returns the oid of the plug-in's shape at a point. 0 can stand for no hit because the two
    // shapes have oids 1 and 2.
    auto identify = [&](GeoPoint at) {
        HitResult hits[8];
        int n = map->GetProject()->HitTest(map->GetEngineView()->GetScreen(), at, 1, hits, 8, false,
                                           false);
        for (int i = 0; i < n; ++i) {
            IVLMapLayer* layer = map->GetProject()->GetLayerById(hits[i].layer_id);
            if (layer && layer->GetTable() == "PLUGINLAYER") return hits[i].oid;
        }
        return 0;
    };
    EXPECT_EQ(identify(map_at(200, 100)), 1);
    EXPECT_EQ(identify(map_at(304, 303)), 2);  // inside the marker's picture, off its point
    EXPECT_EQ(identify(map_at(300, 200)), 0);
    l->marker = nullptr;
}

}  // namespace

namespace {

// What a plug-in may keep of a city's map: the map object and its faces, a
// layer of the map and its own layer in it, the device of a drawing call,
// a selection, a callout on the map, a tool object and a symbol drawing on
// the kept device.  Once the city window has closed every one answers
// E_FAIL and touches nothing that went with the window.
TEST_F(PluginLayer, EveryObjectKeptPastTheCityFails) {
    // All three pointers ask the same map object for another of its interfaces.
    IMapDevicePtr device(object);
    IMapGraphicsPtr graphics(object);
    IMapToolsPtr tools(object);
    ASSERT_TRUE(device && graphics && tools);
    ILayerPtr houses;
    ASSERT_EQ(layers->FindLayer(_bstr_t(u"Norv_Map_UMLRHOUS").raw(), &houses), S_OK);
    auto own = grid(u"kept", u"5000PluginLayer:1", u"Своя", true);
    own->n = 100;
    own->size = 10;
    ASSERT_EQ(layers->AddLayer(own), S_OK);
    // A second layer drawn by the host from its shapes, so that both ways of drawing leave their
    // references to be checked at the end.
    auto shapes = grid(u"shapes", u"5000PluginLayer:2");
    shapes->n = 100;
    shapes->size = (shapes->area.maxX - shapes->area.minX) / 200;
    ASSERT_EQ(layers->AddLayer(shapes), S_OK);
    redraw();
    ASSERT_TRUE(own->kept_device);
    ISelectionPtr selection;
    ASSERT_EQ(object->GetSelection(_bstr_t(u"выбор").raw(), VARIANT_TRUE, &selection), S_OK);
    GeoRect v = map->GetVisibleRect();
    // Dividing by 2.0 makes the sum one of doubles, which neither overflows nor loses the half.
    IMapPointPtr middle(MapPointFromXY(v.minX / 2.0 + v.maxX / 2.0, v.minY / 2.0 + v.maxY / 2.0), false);
    ICalloutPtr callout;
    ASSERT_EQ(graphics->CreateCallout(middle, VARIANT_FALSE, nullptr, nullptr, &callout), S_OK);
    ASSERT_EQ(graphics->AddGraphic(callout), S_OK);
    IToolBasePtr tool;
    ASSERT_EQ(tools->get_CurrentTool(&tool), S_OK);
    ASSERT_TRUE(tool);
    // Made without the map, so its Draw below can fail only because of the device it is given.
    ISimpleFillSymbolPtr fill(MakeSimpleFillSymbol(), false);

    owner.reset();
    close();

    IMapRectPtr rect;
    EXPECT_EQ(object->get_FullExtent(&rect), E_FAIL);
    IDevRectPtr dev;
    EXPECT_EQ(device->get_DeviceRect(&dev), E_FAIL);
    EXPECT_EQ(own->kept_device->get_DeviceRect(&dev), E_FAIL);
    EXPECT_FALSE(dev);
    // Starts at 7 to show that a failing call also sets the count to 0.
    int32_t count = 7;
    EXPECT_EQ(graphics->get_GraphicCount(&count), E_FAIL);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(graphics->AddGraphic(callout), E_FAIL);
    EXPECT_EQ(layers->AddLayer(shapes), E_FAIL);
    EXPECT_EQ(layers->RemoveLayer(own), E_FAIL);
    VARIANT_BOOL b = VARIANT_TRUE;
    EXPECT_EQ(houses->get_VisibleState(&b), E_FAIL);
    EXPECT_EQ(selection->get_Count(&count), E_FAIL);
    EXPECT_EQ(callout->get_AutoClose(&b), E_FAIL);
    _bstr_t tag;
    EXPECT_EQ(tool->get_Tag(tag.GetAddress()), E_FAIL);
    IToolBasePtr current;
    EXPECT_EQ(tools->get_CurrentTool(&current), E_FAIL);
    VARIANT pts;
    VariantInit(&pts);
    pts.vt = VT_UNKNOWN;
    pts.punkVal = middle;
    VARIANT none;
    VariantInit(&none);
    EXPECT_EQ(fill->Draw(own->kept_device, pts, none, none), E_FAIL);
    // The plug-in's layers are its own again: released by the map, whole.
    EXPECT_EQ(own->ref_count(), 1u);
    EXPECT_EQ(shapes->ref_count(), 1u);
}

}  // namespace

namespace {

// Starts with a text that the listener would not send, so a test can tell an empty answer from
// SetText never being called. Null is stored as an empty string.
struct text_sink final : IVLTextSink {
    void SetText(const char16_t* t) override { text = t ? t : u""; }
    std::u16string text = u"(none)";
};

// The identify callout of a plug-in's shape shows the text its cursor
// gives for that shape; a shape it does not know has the map's (none).
TEST_F(PluginLayer, TheCalloutOfAShapeShowsThePluginsText) {
    auto g = grid(u"info");
    g->n = 4;
    g->size = (g->area.maxX - g->area.minX) / 8;
    ASSERT_EQ(layers->AddLayer(g), S_OK);
    int32_t id = 0;
    std::unique_ptr<IMapLayerIterator> it(map->GetProject()->CreateLayerIterator());
    it->Reset();
    while (IVLMapLayer* l = it->Next())
        if (l->GetTable() == "PLUGINLAYER") id = l->GetId();
    // 0 is the starting value and means that no layer with the plug-in's table was met.
    ASSERT_NE(id, 0);
    text_sink known, unknown;
    map->GetEngineView()->GetListener()->GetObjectText(id, 5, &known);
    EXPECT_EQ(known.text, u"квадрат");
    // The grid has 16 squares, so for 99 the layer returns a cursor without shapes and there is no
    // text to show. The sink must still be called, with an empty text.
    map->GetEngineView()->GetListener()->GetObjectText(id, 99, &unknown);
    EXPECT_EQ(unknown.text, u"");
}

}  // namespace

namespace {

// The map window's layers, as the city's database asks for them.
class ProjectMapSource final : public NorvObjects::MapSource {
public:
    explicit ProjectMapSource(IVLMapProject* project) : project_(project) {}
    // Gives 0 for a table the project does not have.
    int32_t LayerIdByTable(const char* tag) override {
        IVLMapLayer* l = project_->FindLayerByTable(tag, true);
        return l ? l->GetId() : 0;
    }
    // -1 says there is no such layer, as opposed to 0 for a layer without records.
    int32_t ObjectCount(int32_t id) override {
        return project_->GetLayerById(id) ? project_->GetRecordCount(project_->GetLayerTable(id)) : -1;
    }
    std::string LayerTable(int32_t id) override {
        IVLMapLayer* l = project_->GetLayerById(id);
        return l ? l->GetTable() : std::string();
    }

private:
    // Borrowed from the map window, not owned.
    IVLMapProject* project_;
};

// The buildings layer's object gives the city's public buildings table,
// read once from the city's database; without a database, none.
TEST_F(PluginLayer, TheBuildingsLayerGivesTheCitysBuildingsTable) {
    ILayerPtr houses;
    ASSERT_EQ(layers->FindLayer(_bstr_t(u"Norv_Map_UMLRHOUS").raw(), &houses), S_OK);
    INorvLayerPtr norv(houses);
    ASSERT_TRUE(norv);
    ITablePtr table;
    EXPECT_EQ(norv->get_Table(&table), S_FALSE);  // no database yet
    EXPECT_FALSE(table);

    NorvObjects::NorvCOMDatabase database(*file, std::make_shared<ProjectMapSource>(map->GetProject()));
    int asked = 0;
    // Counts how often the database is asked for. Two get_Table calls must lead to one request and
    // the same table object, so the first result is kept.
    owner->SetDatabase([&] {
        ++asked;
        return database.GetDatabase();
    });
    ASSERT_EQ(norv->get_Table(&table), S_OK);
    ASSERT_TRUE(table);
    ITablePtr again;
    ASSERT_EQ(norv->get_Table(&again), S_OK);
    EXPECT_EQ(again.GetInterfacePtr(), table.GetInterfacePtr());
    EXPECT_EQ(asked, 1);
    _bstr_t type;
    ASSERT_EQ(table->get_Type(type.GetAddress()), S_OK);
    ITable* direct = nullptr;
    ASSERT_EQ(database.GetDatabase()->get_Table(_bstr_t(u"norv_map_building").raw(), &direct), S_OK);
    // get_Table hands over a counted reference, and false lets the smart pointer take it without
    // adding another.
    ITablePtr expected(direct, false);
    _bstr_t expected_type;
    expected->get_Type(expected_type.GetAddress());
    EXPECT_EQ(std::u16string(type.view()), std::u16string(expected_type.view()));
    // Starting values differ, so two calls that fail to write anything cannot pass as equal
    // counts.
    int32_t rows = 0, expected_rows = -1;
    table->get_RecordCount(&rows);
    expected->get_RecordCount(&expected_rows);
    EXPECT_EQ(rows, expected_rows);
    IVLMapLayer* engine = map->GetProject()->FindLayerByTable("UMLRHOUS", false);
    // Compares with the engine's own record count too, so the table is checked against the map and
    // not just against the database it came from.
    EXPECT_EQ(rows, map->GetProject()->GetRecordCount(map->GetProject()->GetLayerTable(engine->GetId())));

    owner.reset();
    close();
    EXPECT_EQ(norv->get_Table(&again), E_FAIL);
    EXPECT_FALSE(again);
}

}  // namespace

namespace {

// The city window's side of the information layers, as far as the map
// object asks for it.
class InfoStub final : public NorvMap::InfoLayerContext {
public:
    // Holds the map as a plain pointer, so the stub must not be used once the window is gone.
    explicit InfoStub(NorvMap::MapView* map) : map_(map) {}
    IVLMapView* GetEngineView() override { return map_->GetEngineView(); }
    IVLMapProject* GetMapProject() override { return map_->GetProject(); }
    HWND GetMapWindow() override { return nullptr; }
    HWND GetFrameWindow() override { return nullptr; }
    void RedrawMap() override { map_->Redraw(); }
    RECT GetTopRightPanelRect() override { return RECT{0, 0, 0, 0}; }
    message_pump* GetMessageLoop() override { return nullptr; }
    std::shared_ptr<NorvMap::MapInfoLayerDataTree> GetMapInfoLayerDataTree() override { return tree; }
    NorvMap::MapInfoLayersWindow* GetMapInfoLayersWindow(bool) override { return nullptr; }
    IPopupMenu* CreatePopupMenu() override { return nullptr; }
    // Lends the pointer without counting it; the reference that get_MapInfoControllers gives to
    // its caller is counted elsewhere.
    IMapInfoControllers* GetMapInfoControllers() override { return controllers; }
    bool GetFeaturePoint(int32_t, int32_t, GeoPoint*) override { return false; }
    NorvUtil::CommandButtonContext* GetCommandButtonContext() override { return nullptr; }
    void PostDelayedAction(DelayedAction*) override {}

    std::shared_ptr<NorvMap::MapInfoLayerDataTree> tree = std::make_shared<NorvMap::MapInfoLayerDataTree>(nullptr);
    IMapInfoControllers* controllers = nullptr;

private:
    NorvMap::MapView* map_;
};

class Controllers final : public com_object<Controllers, IMapInfoControllers> {
public:
    HRESULT AddController(IMapInfoController*) override { return S_OK; }
    HRESULT RemoveController(IMapInfoController*) override { return S_OK; }
};

// Only the buildings layer has an information layer: the window's, made
// when missing, after the plug-in layers; plug-in layers added later still
// stand before it.  The controllers are the window's.
TEST_F(PluginLayer, TheBuildingsHaveTheWindowsInformationLayer) {
    InfoStub info(map.get());
    // The owner keeps a pointer to a local of this test, which is why owner.reset() comes before
    // the test ends.
    owner->SetInfoLayerContext(&info);
    // An invalid non-null value shows that the pointer is cleared when there are no controllers;
    // it is never dereferenced.
    IMapInfoControllers* none = reinterpret_cast<IMapInfoControllers*>(1);
    EXPECT_EQ(object->get_MapInfoControllers(&none), S_FALSE);
    EXPECT_EQ(none, nullptr);
    _com_ptr_t<IMapInfoControllers> controllers(Controllers::create(), false);
    info.controllers = controllers;
    IMapInfoControllers* got = nullptr;
    ASSERT_EQ(object->get_MapInfoControllers(&got), S_OK);
    EXPECT_EQ(got, controllers.GetInterfacePtr());
    // Gives back the reference received with the pointer, as `got` is a plain pointer.
    got->Release();

    ASSERT_EQ(layers->AddLayer(grid(u"early", u"5000PluginLayer:1", u"Ранний")), S_OK);
    ILayerPtr houses, streets;
    ASSERT_EQ(layers->FindLayer(_bstr_t(u"Norv_Map_UMLRHOUS").raw(), &houses), S_OK);
    INorvLayerPtr norv_houses(houses);
    IMapInfoLayer* info_layer = nullptr;
    EXPECT_EQ(layers->get_MapInfoLayer(nullptr, &info_layer), E_INVALIDARG);
    ASSERT_EQ(layers->get_MapInfoLayer(norv_houses, &info_layer), S_OK);
    IMapInfoLayerPtr first(info_layer, false);
    ASSERT_TRUE(first);
    // Asking twice must not make a second layer; the pointers are compared below.
    ASSERT_EQ(layers->get_MapInfoLayer(norv_houses, &info_layer), S_OK);
    IMapInfoLayerPtr second(info_layer, false);
    EXPECT_EQ(first.GetInterfacePtr(), second.GetInterfacePtr());
    NorvMap::NorvMapInfoLayer* engine = NorvMap::BuildingsInfoLayer(info, false);
    ASSERT_TRUE(engine);  // the window's own
    if (layers->FindLayer(_bstr_t(u"Norv_Map_UMLRULIC").raw(), &streets) == S_OK) {
        INorvLayerPtr norv_streets(streets);
        EXPECT_EQ(layers->get_MapInfoLayer(norv_streets, &info_layer), E_FAIL);
        EXPECT_EQ(info_layer, nullptr);
    }

    // Added when the information layer already stands at the end, so the host has to put this one
    // in front of it rather than append it.
    ASSERT_EQ(layers->AddLayer(grid(u"late", u"6000PluginLayer:1", u"Поздний")), S_OK);
    std::vector<std::string> all = tables();
    // A name that is missing gives the size of the list. A missing engine layer could therefore
    // slip through the comparison, but the check of the last name below would catch it.
    auto at = [&](const std::string& name) { return std::find(all.begin(), all.end(), name) - all.begin(); };
    EXPECT_LT(at(unicore::to_utf8(u"Ранний")), at(unicore::to_utf8(u"Поздний")));
    EXPECT_LT(at(unicore::to_utf8(u"Поздний")), at(engine->GetName()));
    EXPECT_EQ(all.back(), engine->GetName());

    owner.reset();
    close();
    EXPECT_EQ(layers->get_MapInfoLayer(norv_houses, &info_layer), E_FAIL);
}

}  // namespace
