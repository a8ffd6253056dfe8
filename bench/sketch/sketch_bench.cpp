// The drawing layers' files:
//   - a KML of 10,000 placemarks imported into the layer document, against
//     GDAL reading the same file (`ogrinfo -ro -al -so`, gdal-bin) in the
//     same run;
//   - a line of 100,000 vertices saved as the plug-in's own KMZ (written and
//     packed), against writing the same number of bytes to a file.
// Counters: "ratio" = ours / baseline, "ms" per operation, "base_ms" per
// baseline (the baseline is 0 when ogrinfo is missing).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "sketchlayer/file_safety.h"
#include "sketchlayer/layer_document.h"

namespace {

using clock_type = std::chrono::steady_clock;

double since(clock_type::time_point t0) { return std::chrono::duration<double>(clock_type::now() - t0).count(); }

void report(benchmark::State& state, double ours, double base) {
    double n = double(state.iterations());
    state.counters["ratio"] = base > 0 ? ours / base : 0;
    state.counters["ms"] = ours / n * 1e3;
    state.counters["base_ms"] = base / n * 1e3;
}

std::string placemarks_kml(int n) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>Bench</name>"
                    "<Style id=\"p\"><IconStyle><Icon><href>https://example.org/pin.png</href></Icon></IconStyle></Style>";
    char buf[256];
    for (int i = 0; i < n; ++i) {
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
    const bool have_ogr = std::system("command -v ogrinfo >/dev/null 2>&1") == 0;
    const std::string ogr = "ogrinfo -ro -al -so '" + path + "' >/dev/null 2>&1";
    double ours = 0, base = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        sketch::TUIDocument doc("bench");
        doc.parser().set_base_folder(tmp.path());
        sketch::TUIFolder* f = doc.ImportFile(path);
        benchmark::DoNotOptimize(f);
        ours += since(t0);
        if (!f || f->GetCount() != 10000) state.SkipWithError("the import lost placemarks");
        if (have_ogr) {
            auto t1 = clock_type::now();
            if (std::system(ogr.c_str()) != 0) state.SkipWithError("ogrinfo failed");
            base += since(t1);
        }
    }
    report(state, ours, base);
}
BENCHMARK(BM_ImportTenThousandPlacemarks)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveAndPackALongLine(benchmark::State& state) {
    sketch::PrivateTempFolder tmp;
    sketch::TUIDocument doc("bench");
    doc.parser().set_base_folder(tmp.path());
    auto folder = std::make_unique<sketch::TUIFolder>(&doc, &doc);
    auto* f = folder.get();
    doc.AddChild(std::move(folder));
    auto line = std::make_unique<sketch::TUILine>(f, &doc);
    for (int i = 0; i < 100000; ++i) line->points.push_back({37.0 + i * 1e-6, 55.0 + (i % 1000) * 1e-6});
    f->AddChild(std::move(line));
    const std::string path = tmp.path() + "/line.kmz";
    double ours = 0, base = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        if (!doc.SaveUserLayers(path)) state.SkipWithError("the save failed");
        ours += since(t0);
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

BENCHMARK_MAIN();
