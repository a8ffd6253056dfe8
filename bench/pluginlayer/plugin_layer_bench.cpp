// A plug-in's layer of the building footprints of a generated city (over
// 10,000) against the map's own buildings layer drawing the same footprints,
// at 1920 x 1080 with the whole city in view:
//   - drawing: the plug-in layer's engine adapter asks the plug-in for the
//     shapes in view (its cursor fills the host's shape object, one polygon
//     a ring) and draws each with the host's fill symbol; the baseline is
//     the buildings layer's own drawing in the same iteration;
//   - identify: the adapter's hit test in the middle of a building, the plug-in
//     answering the query square from a grid index of its shapes.
// Counters: "ratio" = plug-in drawing / native drawing (aim: at most 2),
// "ms" and "base_ms" per drawing, "shapes" (the plug-in's), "native" (the
// buildings layer's records); "us" per identify (aim: under
// 1000), "hits".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/support/generated_map_view.h"
#include "geometry/geo_object.h"
#include "map/layers/map_project.h"
#include "mapview/objects/geo_values.h"
#include "mapview/objects/plugin_layer.h"
#include "mapview/objects/symbols.h"
#include "platform/com/com_object.h"
#include "platform/com/safearray.h"
#include "tools/citywriter/map_tables_writer.h"

namespace {

using namespace NorvCore;
using clock_type = std::chrono::steady_clock;
// The drawing benchmark refuses to run with fewer shapes than this.
constexpr size_t kShapes = 10000;  // at least
constexpr int32_t kCell = 1 << 14;  // the plug-in's grid cell, map units

double since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// A building as the plug-in keeps it: the bounds serve the grid and the overlap test, the rings
// are what the cursor hands out.
struct Footprint {
    int32_t oid;
    GeoRect bounds;
    std::vector<std::vector<double>> rings;  // x, y, x, y, ... as the plug-in hands them over
};

// The plug-in: footprints with a grid index, answered as polygons with one
// fill symbol of the host.
class FootprintLayer final
    : public com_object<FootprintLayer, ILayer, IPluginShapeLayer, IControlAppearance,
                        IControlPlacement> {
public:
    // Files each footprint under every cell its bounds touch. An extent 40,000 units wide gives
    // 40000 / 16384 + 1 = 3 columns, and bounds from 16,000 to 17,000 units off the left edge fall
    // in columns 0 and 1. The widths are taken in 64 bits, so that a wide extent cannot overflow.
    FootprintLayer(std::vector<Footprint> shapes, GeoRect extent)
        : shapes_(std::move(shapes)), extent_(extent) {
        cols_ = (int64_t(extent.maxX) - extent.minX) / kCell + 1;
        rows_ = (int64_t(extent.maxY) - extent.minY) / kCell + 1;
        cells_.resize(size_t(cols_ * rows_));
        for (size_t i = 0; i < shapes_.size(); ++i) {
            const GeoRect& b = shapes_[i].bounds;
            for (int64_t r = row(b.minY); r <= row(b.maxY); ++r)
                for (int64_t c = col(b.minX); c <= col(b.maxX); ++c)
                    cells_[size_t(r * cols_ + c)].push_back(uint32_t(i));
        }
        // The outline is made first because the fill symbol is built with it. Attach takes over
        // the reference it is given without adding another.
        outline_.Attach(NorvUtil::MakeSimpleLineSymbol(SimpleLineStyleSolid, 0.1, RGB(90, 90, 90)));
        fill_.Attach(NorvUtil::MakeSimpleFillSymbol(SimpleFillStyleSolid, RGB(200, 190, 170),
                                                    0xFFFFFFFF, outline_));
        // 0 stands for "not listed yet"; it matches no early query, since query_ is raised before
        // its first use.
        seen_.assign(shapes_.size(), 0);
    }
    bool query_extra(REFIID, void**) { return false; }

    // The layer reports itself visible at any scale and ignores attempts to change that, so these
    // answers never keep its shapes from being drawn.
    HRESULT get_VisibleState(VARIANT_BOOL* out) override { return *out = VARIANT_TRUE, S_OK; }
    HRESULT put_VisibleState(VARIANT_BOOL) override { return S_OK; }
    HRESULT CheckVisible(int32_t, DeviceType, VARIANT_BOOL* out) override {
        return *out = VARIANT_TRUE, S_OK;
    }
    HRESULT CheckLabelVisible(int32_t, DeviceType, VARIANT_BOOL* out) override {
        return *out = VARIANT_FALSE, S_OK;
    }
    HRESULT get_Selectable(VARIANT_BOOL* out) override { return *out = VARIANT_TRUE, S_OK; }
    HRESULT get_ScalableSymbol(VARIANT_BOOL* out) override { return *out = VARIANT_FALSE, S_OK; }
    HRESULT get_ReferenceScale(int32_t* out) override { return *out = 0, S_OK; }
    HRESULT QueryShapes(IMapRect* rect, IPluginShapeCursor** out) override;
    HRESULT QueryShapeById(int32_t oid, IPluginShapeCursor** out) override;
    // The caller receives a newly allocated string and has to free it.
    HRESULT get_Tag(BSTR* out) override { return *out = SysAllocString(u"footprints"), S_OK; }
    HRESULT get_Caption(BSTR* out) override { return *out = SysAllocString(u"Дома"), S_OK; }
    HRESULT get_Description(BSTR* out) override { return *out = nullptr, S_OK; }
    HRESULT get_Icon(IUnknown** out) override { return *out = nullptr, S_OK; }
    HRESULT get_PlacementCode(BSTR* out) override {
        return *out = SysAllocString(u"5000PluginLayer:0100"), S_OK;
    }

    // Public because the cursor reads the shapes and the fill symbol straight from the layer.
    // Cursors keep positions in this vector, so it must not be reordered or shortened while one is
    // in use.
    std::vector<Footprint> shapes_;
    IFillSymbolPtr fill_;

private:
    // Coordinates outside the extent are clamped to the border cells, which keeps the index valid.
    // With 3 columns, an x 60,000 units from the left edge gives 3 and is clamped to 2.
    int64_t col(int32_t x) const { return std::clamp<int64_t>((int64_t(x) - extent_.minX) / kCell, 0, cols_ - 1); }
    int64_t row(int32_t y) const { return std::clamp<int64_t>((int64_t(y) - extent_.minY) / kCell, 0, rows_ - 1); }

    GeoRect extent_;
    int64_t cols_ = 1, rows_ = 1;
    // Positions in shapes_ for each cell, stored row by row: the cell at row r and column c is r *
    // cols_ + c.
    std::vector<std::vector<uint32_t>> cells_;
    // For each shape, the number of the last query that listed it.
    std::vector<uint32_t> seen_;
    uint32_t query_ = 0;
    ILineSymbolPtr outline_;
};

// Walks the shapes found by one query. It holds a counted reference to the layer, so the plain
// pointer beside it stays valid for the cursor's whole life.
class FootprintCursor final : public com_object<FootprintCursor, IPluginShapeCursor> {
public:
    FootprintCursor(FootprintLayer* layer, std::vector<uint32_t> hits)
        : hold_(static_cast<ILayer*>(layer)), layer_(layer), hits_(std::move(hits)) {}
    // Puts the next footprint into the host's shape object, one polygon component a ring. The end
    // of the list is S_OK with VARIANT_FALSE; a failed component returns its error, also with
    // VARIANT_FALSE, and the cursor has already moved past that shape.
    HRESULT Next(IShapeFill* shape, VARIANT_BOOL* out) override {
        *out = VARIANT_FALSE;
        if (at_ >= hits_.size()) return S_OK;
        const Footprint& f = layer_->shapes_[hits_[at_++]];
        shape->SetOID(f.oid);
        // The points of each ring as an array of doubles, as a script or a
        // plug-in of another language hands them over.
        for (const std::vector<double>& ring : f.rings) {
            // The count is of doubles, not points: a ring of 5 points makes an array of 10.
            SAFEARRAYBOUND b{uint32_t(ring.size()), 0};
            SAFEARRAY* a = SafeArrayCreate(VT_R8, 1, &b);
            void* data = nullptr;
            SafeArrayAccessData(a, &data);
            std::copy(ring.begin(), ring.end(), static_cast<double*>(data));
            SafeArrayUnaccessData(a);
            VARIANT v;
            VariantInit(&v);
            v.vt = VT_ARRAY | VT_R8;
            v.parray = a;
            HRESULT hr = shape->AddComponent(ComponentDimensionPolygon, v);
            // Destroyed before the result is checked, so that a failure frees the array too.
            // AddComponent therefore has to take what it needs during the call.
            SafeArrayDestroy(a);
            if (FAILED(hr)) return hr;
        }
        *out = VARIANT_TRUE;
        return S_OK;
    }
    // This and the getters below return null with S_FALSE; of the symbols, only the fill is
    // supplied.
    HRESULT get_ShapeInfo(BSTR* out) override { return *out = nullptr, S_FALSE; }
    HRESULT get_Label(BSTR* out) override { return *out = nullptr, S_FALSE; }
    HRESULT get_LabelAnchor(IMapPoint** out) override { return *out = nullptr, S_FALSE; }
    HRESULT get_TextSymbol(ITextSymbol** out) override { return *out = nullptr, S_FALSE; }
    HRESULT get_MarkerSymbol(IMarkerSymbol** out) override { return *out = nullptr, S_FALSE; }
    HRESULT get_LineSymbol(ILineSymbol** out) override { return *out = nullptr, S_FALSE; }
    // GetInterfacePtr does not count a reference, so one is added for the caller to release.
    HRESULT get_FillSymbol(IFillSymbol** out) override {
        *out = layer_->fill_.GetInterfacePtr();
        (*out)->AddRef();
        return S_OK;
    }

private:
    _com_ptr_t<IUnknown> hold_;
    FootprintLayer* layer_;
    std::vector<uint32_t> hits_;
    size_t at_ = 0;
};

// Looks through the cells under the query rectangle and keeps the shapes whose bounds overlap it.
// The overlap test is needed because a cell also holds shapes that lie outside the rectangle.
HRESULT FootprintLayer::QueryShapes(IMapRect* rect, IPluginShapeCursor** out) {
    GeoRect q = NorvUtil::GeoRectFromMapRect(rect);
    std::vector<uint32_t> hits;
    // A new number makes all earlier marks stale at once, so seen_ need not be cleared for each
    // query.
    ++query_;
    for (int64_t r = row(q.minY); r <= row(q.maxY); ++r)
        for (int64_t c = col(q.minX); c <= col(q.maxX); ++c)
            for (uint32_t i : cells_[size_t(r * cols_ + c)])
                if (seen_[i] != query_ && shapes_[i].bounds.BoundsOverlap(q)) {
                    // A shape in two cells is met twice; the mark left in the first cell stops it
                    // from being listed again in the second.
                    seen_[i] = query_;
                    hits.push_back(i);
                }
    *out = FootprintCursor::create(this, std::move(hits));
    return S_OK;
}

// A linear scan, as the grid knows nothing of object numbers. An unknown number gives an empty
// cursor, not an error.
HRESULT FootprintLayer::QueryShapeById(int32_t oid, IPluginShapeCursor** out) {
    std::vector<uint32_t> one;
    for (uint32_t i = 0; i < shapes_.size(); ++i)
        if (shapes_[i].oid == oid) one.push_back(i);
    *out = FootprintCursor::create(this, std::move(one));
    return S_OK;
}

// Copies the building layer's objects into the plug-in, so both layers draw the same footprints,
// and points the view at a bitmap in memory.
struct bench_city : norv_bench::generated_map_view {
    bench_city() : generated_map_view(16000) {
        buildings = project->FindLayerByTable(citywriter::kBuildingsTable, true);
        buildings->SetPseudo3D(false, true);
        int table = project->GetLayerTable(buildings->GetId());
        int count = project->GetRecordCount(table);
        native_count = count;
        std::vector<Footprint> shapes;
        for (int32_t oid = 1; oid <= count; ++oid) {
            std::unique_ptr<GeoObject> o(project->GetObject(buildings->GetId(), oid, true));
            // Records without an object or without parts are left out, so the plug-in may hold
            // fewer shapes than native_count.
            if (!o || o->PartCount() == 0) continue;
            Footprint f{oid, *o, {}};
            for (int32_t k = 0; k < o->PartCount(); ++k) {
                const GeoComplex* part = o->Part(k);
                std::vector<double> ring;
                for (int32_t i = 0; i < part->Count(); ++i) {
                    // Flattens the points: (1, 2), (3, 4) becomes 1, 2, 3, 4.
                    ring.push_back(part->Points()[i].x);
                    ring.push_back(part->Points()[i].y);
                }
                f.rings.push_back(std::move(ring));
            }
            shapes.push_back(std::move(f));
        }
        plugin = new FootprintLayer(std::move(shapes), project->GetExtent());
        // The city's own reference, given back in the destructor.
        plugin->AddRef();
        adapter = std::make_unique<NorvMap::VLWrpPluginLayer>(static_cast<ILayer*>(plugin),
                                                              project.get());
        GeoRect e = project->GetExtent();
        view->SetVisibleRect(&e, false, false, true);
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(nullptr, norv_bench::kViewWidth, norv_bench::kViewHeight);
        // A new memory DC has only a one-pixel bitmap, so one of the view's size must be selected
        // before anything is drawn.
        SelectObject(dc, bitmap);
        view->GetScreen()->SetDrawingDC(dc);
    }
    ~bench_city() {
        // The adapter was built on the plug-in layer, so it goes before the city's reference is
        // released.
        adapter.reset();
        plugin->Release();
    }
    IVLMapLayer* buildings = nullptr;
    int native_count = 0;
    FootprintLayer* plugin = nullptr;
    std::unique_ptr<NorvMap::VLWrpPluginLayer> adapter;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
};

// Built on the first call. The benchmarks call this before their loops, which keeps the set-up out
// of the timings.
bench_city& city() {
    static bench_city c;
    return c;
}

void BM_DrawAgainstNativeLayer(benchmark::State& state) {
    bench_city& c = city();
    IVLScreen* screen = c.view->GetScreen();
    // If the native layer were hidden at this scale, the baseline would time no real drawing and
    // the ratio would mean nothing.
    if (c.plugin->shapes_.size() < kShapes ||
        !c.buildings->IsVisibleAtScale(screen->CalcScale(), 0, kDrawScreen, false)) {
        state.SkipWithError("the city has too few buildings in view");
        return;
    }
    double ours = 0, base = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        c.adapter->Draw(screen, 0, kDrawScreen, nullptr);
        ours += since(t0);
        auto t1 = clock_type::now();
        c.buildings->Draw(screen, 0, kDrawScreen, nullptr);
        base += since(t1);
    }
    double n = double(state.iterations());
    // A ratio of the total times: 0.3 s against 0.2 s gives 1.5. A zero baseline gives 0 instead
    // of a division by zero.
    state.counters["ratio"] = base > 0 ? ours / base : 0;
    state.counters["ms"] = ours / n * 1e3;
    state.counters["base_ms"] = base / n * 1e3;
    state.counters["shapes"] = double(c.plugin->shapes_.size());
    state.counters["native"] = double(c.native_count);
}
BENCHMARK(BM_DrawAgainstNativeLayer)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Times the adapter's hit test alone; choosing the shape and its middle stays outside the clock.
// Each bound is halved before the addition, so that large coordinates cannot overflow the sum.
void BM_Identify(benchmark::State& state) {
    bench_city& c = city();
    IVLScreen* screen = c.view->GetScreen();
    c.adapter->Draw(screen, 0, kDrawScreen, nullptr);
    const std::vector<Footprint>& shapes = c.plugin->shapes_;
    size_t at = 0;
    int64_t hits = 0;
    // The size must agree with the 16 passed to HitTest.
    HitResult results[16];
    double total = 0;
    for (auto _ : state) {
        const Footprint& f = shapes[at];
        // A long stride keeps successive tests from using neighbouring entries: with 10,000 shapes
        // it goes 0, 997, 1994 and so on to 9970, then wraps to 967.
        at = (at + 997) % shapes.size();
        // The middle of the footprint.
        GeoPoint p{f.bounds.minX / 2 + f.bounds.maxX / 2, f.bounds.minY / 2 + f.bounds.maxY / 2};
        auto t0 = clock_type::now();
        hits += c.adapter->HitTest(screen, p, 0, results, 16, 0, false, false);
        total += since(t0);
    }
    state.counters["us"] = total / double(state.iterations()) * 1e6;
    // The average for one test: 1,500 hits in 1,000 iterations gives 1.5.
    state.counters["hits"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_Identify)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
