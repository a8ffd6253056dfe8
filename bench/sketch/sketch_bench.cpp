// The drawing layers' files:
//   - a KML of 10,000 placemarks imported into the layer document, against
//     GDAL reading the same file (`ogrinfo -ro -al -so`, gdal-bin) in the
//     same run;
//   - the same KML imported, attached to the demo city's map window as the
//     plug-in's shape layers and drawn (the map's cache dropped, drawn and
//     painted), against the same GDAL reading in the same run; "rasters" is
//     the number of host rasters its 10,000 points (one icon) made;
//   - a line of 100,000 vertices saved as the plug-in's own KMZ (written and
//     packed), against writing the same number of bytes to a file;
//   - the side page's tree of the layers built for 100,000 objects, against
//     the same tree of 10,000 objects in the same run: "ratio" is the time an
//     object of the large tree against one of the small (1 when the build is
//     linear).
// Counters: "ratio" = ours / baseline, "ms" per operation, "base_ms" per
// baseline (the baseline is 0 when ogrinfo is missing).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "map/view/map_view.h"
#include "mapview/map_view.h"
#include "platform/win32/clock.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/city/object_factory.h"
#include "shell/collection/base_reference.h"
#include "shell/splash/startup_progress.h"
#include "sketchlayer/file_safety.h"
#include "sketchlayer/layer_document.h"
#include "sketchlayer/plugin/sketch_map_folders.h"
#include "sketchlayer/plugin/sketch_map_layers.h"
#include "sketchlayer/sketch_ui_layers_panel.h"
#include "tests/support/site_window.h"
#include "tests/support/temp_dir.h"
#include "util/utf8.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Seconds on the steady clock, which never steps back, so a change of the system time cannot spoil
// a difference.
double since(clock_type::time_point t0) { return std::chrono::duration<double>(clock_type::now() - t0).count(); }

// Takes ours and base as totals in seconds over the whole run, not per iteration. Both cover the
// same iterations, so their quotient needs no division by n. For example, 0.5 s in total over 5
// iterations gives 100 ms. A base of 0 reports a ratio of 0 instead of dividing by it.
void report(benchmark::State& state, double ours, double base) {
    double n = double(state.iterations());
    state.counters["ratio"] = base > 0 ? ours / base : 0;
    state.counters["ms"] = ours / n * 1e3;
    state.counters["base_ms"] = base / n * 1e3;
}

// Lays the points on a grid 100 wide, column i % 100 and row i / 100, in steps of 0.001 degrees.
// Point 123 lands at 37.023, 55.001. All points share the one style p, so the file has a single
// icon reference however large n is.
std::string placemarks_kml(int n) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>Bench</name>"
                    "<Style id=\"p\"><IconStyle><Icon><href>https://example.org/pin.png</href></Icon></IconStyle></Style>";
    char buf[256];
    for (int i = 0; i < n; ++i) {
        // snprintf never writes past buf but would cut a longer text short. One placemark with
        // these formats stays well under 256 characters; check that again if the template grows.
        std::snprintf(buf, sizeof buf,
                      "<Placemark><name>Point %d</name><styleUrl>#p</styleUrl><Point><coordinates>%.7f,%.7f,0</coordinates></Point></Placemark>",
                      i, 37.0 + (i % 100) * 0.001, 55.0 + (i / 100) * 0.001);
        s += buf;
    }
    return s + "</Document></kml>\n";
}

void BM_ImportTenThousandPlacemarks(benchmark::State& state) {
    sketch::PrivateTempFolder tmp;
    const std::string path = tmp.path() + "/bench.kml";
    std::ofstream(path) << placemarks_kml(10000);
    // The shell returns 0 only if ogrinfo is on the path. Otherwise the baseline is not run and
    // base stays 0.
    const bool have_ogr = std::system("command -v ogrinfo >/dev/null 2>&1") == 0;
    const std::string ogr = "ogrinfo -ro -al -so '" + path + "' >/dev/null 2>&1";
    double ours = 0, base = 0;
    for (auto _ : state) {
        // The timer covers making the document, the import and nothing else. The document is
        // destroyed at the end of the loop body, after both measurements, so its teardown counts
        // for neither side.
        auto t0 = clock_type::now();
        sketch::TUIDocument doc("bench");
        doc.parser().set_base_folder(tmp.path());
        sketch::TUIFolder* f = doc.ImportFile(path);
        benchmark::DoNotOptimize(f);
        ours += since(t0);
        // A null folder is tested first, so GetCount is called only on a real one. The count
        // guards against a fast time that comes from a partial import.
        if (!f || f->GetCount() != 10000) state.SkipWithError("the import lost placemarks");
        if (have_ogr) {
            auto t1 = clock_type::now();
            // The baseline includes starting a shell and the ogrinfo process, as well as reading
            // the file.
            if (std::system(ogr.c_str()) != 0) state.SkipWithError("ogrinfo failed");
            base += since(t1);
        }
    }
    report(state, ours, base);
}
// A fixed count replaces the library's own choice, which would repeat the body until enough time
// had been measured.
BENCHMARK(BM_ImportTenThousandPlacemarks)->Unit(benchmark::kMillisecond)->Iterations(5);

// Window procedure of the small window handed to RunStartUp in place of a real splash. It answers
// 1 to each progress message and leaves the rest to the default procedure.
LRESULT splash_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == NorvShell::kStartUpProgressMessage) return 1;
    return DefWindowProcW(h, m, w, l);
}

// Empties this thread's message queue without waiting. The frame sees each message first, and one
// it consumes is neither translated nor dispatched. A null frame is allowed.
void drain(NorvShell::NorvBaseViewFrame* frame) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (frame && frame->PreTranslateMessage(m)) continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// The demo city's window at 1280 x 1024 on the headless window system, with
// the whole town in view; the user's data folder is a private one.
struct demo_window {
    demo_window() {
        // Both variables are set before the context is made, so that start-up runs with the
        // private folders in place.
        setenv("NORV_REGISTRY_DIR", (dir / "registry").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        win32_clock::use_virtual(true);
        ScreenDevice d;
        d.width_px = 1280, d.height_px = 1024;
        // Physical size for 96 dots per inch: 1280 * 25.4 / 96 is about 338.7 mm. The device is
        // set before any window is created.
        d.width_mm = 1280 * 25.4 / 96, d.height_mm = 1024 * 25.4 / 96;
        SetDesktopDevice(d);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &splash_proc;
        wc.lpszClassName = u"SketchBenchSplash";
        RegisterClassExW(&wc);
        HWND splash = CreateWindowExW(0, u"SketchBenchSplash", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                      nullptr, nullptr);
        context = std::make_shared<NorvShell::BaseViewThreadContext>(
            NorvShell::CreateBaseReference(unicore::from_utf8(NORV_DEMO_CITY)));
        // An early return here leaves map, object and factory null, which ok() reports as failure.
        if (!context->RunStartUp(splash)) return;
        context->ShowFrame();
        frame = context->GetFrame();
        SetWindowPos(frame->GetSafeHwnd(), nullptr, 0, 0, 1280, 1024, SWP_NOZORDER);
        idle();
        map = frame->GetMapViewWindow();
        if (!map) return;
        if (IVLMapProject* p = map->GetProject()) p->SetOption(kOptAnimate, 0);
        NorvCore::IBaseViewFramePtr face(context->GetBaseViewThread());
        if (face) face->get_Map(&object);
        factory = NorvShell::CreateObjectFactory(nullptr);
        if (object) object->ShowFullExtent();
        idle();
    }
    bool ok() const { return map && object && factory; }
    // Needs frame to be set, as it is used unchecked here. The second drain handles messages that
    // the idle pass itself posted.
    void idle() {
        drain(frame);
        frame->OnIdle(0);
        drain(frame);
    }
    // Without dropping the cache, a repaint could reuse the earlier picture. RDW_UPDATENOW makes
    // the window paint before RedrawWindow returns, so the painting falls inside the caller's
    // timing.
    void draw() {
        map->GetEngineView()->InvalidateCache();
        RedrawWindow(map->GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    // Declared first and therefore destroyed last, after the context and the interface pointers
    // below.
    norv_test::temp_dir dir;
    std::shared_ptr<NorvShell::BaseViewThreadContext> context;
    NorvShell::NorvBaseViewFrame* frame = nullptr;
    NorvMap::MapView* map = nullptr;
    NorvCore::IMapPtr object;
    NorvCore::INorvObjectFactoryPtr factory;
};

// Placemarks spread over 600 x 670 metres from the demo town's centre
// (lon0, lat0).
std::string town_placemarks_kml(int n, double lon0, double lat0) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>Bench</name>"
                    "<Style id=\"p\"><IconStyle><Icon><href>https://example.org/pin.png</href></Icon></IconStyle></Style>";
    char buf[256];
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf,
                      "<Placemark><name>Point %d</name><styleUrl>#p</styleUrl><Point><coordinates>%.7f,%.7f,0</coordinates></Point></Placemark>",
                      i, lon0 + (i % 100) * 0.0001, lat0 + (i / 100) * 0.00006);
        s += buf;
    }
    return s + "</Document></kml>\n";
}

void BM_ImportAttachAndDrawTenThousandPlacemarks(benchmark::State& state) {
    // Static, so the city is opened once and kept if the library calls this function again. Its
    // opening is not part of any timing.
    static demo_window w;
    if (!w.ok()) return state.SkipWithError("the demo city's window did not open");
    sketch::PrivateTempFolder tmp;
    const std::string path = tmp.path() + "/bench.kml";
    // The town's centre (5,000,000 map units on both axes) in degrees.
    _com_ptr_t<IUnknown> t;
    NorvCore::IMapCoordinateTransformationGeoPtr geo;
    // The transformation arrives as a plain IUnknown, and building the typed pointer queries it
    // for the geographic interface. If that is not supported, geo stays null and the check below
    // ends the benchmark.
    if (SUCCEEDED(w.object->get_CoordinateTransformation(&t)) && t) geo = NorvCore::IMapCoordinateTransformationGeoPtr(t.GetInterfacePtr());
    NorvCore::IMapPointPtr centre, lon_lat;
    w.factory->CreateMapPoint(5000000, 5000000, &centre);
    if (!geo || FAILED(geo->LocalToGeo(centre, &lon_lat)) || !lon_lat)
        return state.SkipWithError("the demo city has no geographic transformation");
    double lon0 = 0, lat0 = 0;
    lon_lat->get_X(&lon0);
    lon_lat->get_Y(&lat0);
    std::ofstream(path) << town_placemarks_kml(10000, lon0, lat0);
    const bool have_ogr = std::system("command -v ogrinfo >/dev/null 2>&1") == 0;
    const std::string ogr = "ogrinfo -ro -al -so '" + path + "' >/dev/null 2>&1";
    double ours = 0, base = 0;
    int rasters = 0;
    std::size_t shapes = 0;
    for (auto _ : state) {
        // RastersMade is a running total, so the difference around the timed part gives this
        // iteration's rasters. The counter reported at the end is that of the last iteration.
        const int rasters_before = sketch_map::TVLShapeStylePoint::RastersMade();
        auto t0 = clock_type::now();
        sketch::TUIDocument doc("bench");
        doc.parser().set_base_folder(tmp.path());
        sketch::TUIFolder* f = doc.ImportFile(path);
        auto sketch = sketch_map::SketchMap::Attach(
            w.object, w.factory, sketch_plugin::MapFoldersOf(doc, tmp.path(), tmp.path()));
        w.draw();
        ours += since(t0);
        rasters = sketch_map::TVLShapeStylePoint::RastersMade() - rasters_before;
        shapes = sketch ? sketch->ShapeCount() : 0;
        if (!f || shapes != 10000) state.SkipWithError("the attach lost placemarks");
        // Releases the attached layers before the next iteration attaches its own, and while doc
        // still exists. It comes after the clock was read, so it is not counted.
        sketch.reset();
        if (have_ogr) {
            auto t1 = clock_type::now();
            if (std::system(ogr.c_str()) != 0) state.SkipWithError("ogrinfo failed");
            base += since(t1);
        }
    }
    report(state, ours, base);
    state.counters["rasters"] = rasters;
}
BENCHMARK(BM_ImportAttachAndDrawTenThousandPlacemarks)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveAndPackALongLine(benchmark::State& state) {
    sketch::PrivateTempFolder tmp;
    sketch::TUIDocument doc("bench");
    doc.parser().set_base_folder(tmp.path());
    auto folder = std::make_unique<sketch::TUIFolder>(&doc, &doc);
    // The raw pointer is kept because ownership of the folder moves into the document on the next
    // line, while the line object still has to be added to it.
    auto* f = folder.get();
    doc.AddChild(std::move(folder));
    auto line = std::make_unique<sketch::TUILine>(f, &doc);
    // Longitude grows steadily while latitude climbs for 1,000 vertices and then drops back.
    // Vertex 1500 is at 37.0015, 55.0005.
    for (int i = 0; i < 100000; ++i) line->points.push_back({37.0 + i * 1e-6, 55.0 + (i % 1000) * 1e-6});
    f->AddChild(std::move(line));
    const std::string path = tmp.path() + "/line.kmz";
    double ours = 0, base = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        if (!doc.SaveUserLayers(path)) state.SkipWithError("the save failed");
        ours += since(t0);
        // Reading the saved file back and filling the buffer happen between the two timed parts
        // and count for neither. Only the plain write is the baseline.
        std::string bytes, why;
        sketch::read_regular_file(path, 1u << 30, bytes, why);
        std::string plain(bytes.size() * 4, 'x');  // about the unpacked size
        auto t1 = clock_type::now();
        sketch::write_file_replacing(tmp.path() + "/plain.bin", plain, why);
        base += since(t1);
    }
    report(state, ours, base);
}
BENCHMARK(BM_SaveAndPackALongLine)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

namespace {

// Answers no to every question and drops errors, so the panel cannot stop the run to wait for a
// user.
struct quiet_host : sketch::LayersPanelHost {
    bool Ask(const std::string&, const std::string&) override { return false; }
    void Error(const std::string&, const std::string&) override {}
};

// A document of folders of 1,000 points each, n objects in all.
std::unique_ptr<sketch::TUIDocument> points_document(int n) {
    auto doc = std::make_unique<sketch::TUIDocument>("Bench");
    for (int f = 0; f * 1000 < n; ++f) {
        auto folder = std::make_unique<sketch::TUIFolder>(doc.get(), doc.get());
        folder->name = "Folder";
        folder->open = true;
        for (int i = 0; i < 1000 && f * 1000 + i < n; ++i) {
            auto p = std::make_unique<sketch::TUIPoint>(folder.get(), doc.get());
            p->name = "Point " + std::to_string(i);
            p->points = {{37.0 + i * 0.001, 55.0}};
            folder->AddChild(std::move(p));
        }
        doc->AddChild(std::move(folder));
    }
    return doc;
}

}  // namespace

void BM_BuildTheLayersTreeOf100000Objects(benchmark::State& state) {
    HWND site = norv_test::make_site_window(u"BenchLayersTree", norv_test::white_site_proc, 320, 620);
    quiet_host host;
    // The documents are declared before the panels that refer to them, so they outlive the panels.
    auto small = points_document(10000), large = points_document(100000);
    sketch::LayersPanel small_panel(*small, host), large_panel(*large, host);
    small_panel.Create(site, RECT{0, 0, 305, 600}, 1);
    large_panel.Create(site, RECT{0, 0, 305, 600}, 2);
    double ours = 0, base = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        large_panel.Rebuild();
        ours += since(t0);
        t0 = clock_type::now();
        small_panel.Rebuild();
        // The small tree has a tenth of the objects, so its time is scaled by 10. If it takes 5 ms
        // and the large one 50 ms, the ratio is 1; a quadratic build would take 500 ms and give
        // 10. The reported base_ms is this scaled time.
        base += since(t0) * 10;  // per object as the large tree
    }
    report(state, ours, base);
    DestroyWindow(site);
}
BENCHMARK(BM_BuildTheLayersTreeOf100000Objects)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
