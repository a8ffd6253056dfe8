// A journey search of the demo city, each against the route search alone
// (the same two stops, the network built) in the same run:
//   - "Найти" of the route search group to the journey cards painted, on
//     the demo city and on a generated city of longer searches: the
//     delayed search, the directory pane's road, the route calculation
//     window with its worker, the cards made and the window painted, each
//     press made on a window at rest and timed on the real clock
//     ("ratio" = from "Найти" to the paint / the search alone; at most 1.3;
//     "median_ratio" the median of the presses' own ratios, which a busy
//     machine disturbs less); the cards coming into view are laid out side
//     by side, "OneByOne" lays them out on the window's thread alone, for
//     comparison;
//   - the screen HTML of every journey card of the search ("ratio" = the
//     cards' HTML / the search; at most 0.2), on the demo city (one
//     journey) and on the generated city's search of 16 journeys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "directory/transport_cards.h"
#include "directory/view_grid.h"
#include "map/layers/map_project.h"
#include "mapview/map_view.h"
#include "platform/win32/clock.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "search/transport_search_groups.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/collection/base_reference.h"
#include "shell/splash/startup_progress.h"
#include "storage/base_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_city.h"
#include "transport/network.h"
#include "transport/route_calculator.h"
#include "ui/ribbon/norv_main_ribbon_bar.h"
#include "ui/ribbon/norv_ribbon_tab.h"
#include "util/utf8.h"

namespace {

using clock_type = std::chrono::steady_clock;

double since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

LRESULT splash_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == NorvShell::kStartUpProgressMessage) return 1;
    return DefWindowProcW(h, m, w, l);
}

void drain(NorvShell::NorvBaseViewFrame* frame) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (frame && frame->PreTranslateMessage(m)) continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// While a press is timed the window's clock follows the real one, as it
// does for a user: the route calculation window's picture moves at its own
// pace and the window's thread sleeps until its next timer or message.  (A
// clock that jumps to the next timer whenever the main thread waits has
// that picture redrawn as fast as the main thread can, beside the worker,
// which no user's window does.)
class real_time_clock {
public:
    real_time_clock() { win32_clock::follow_real_time(true); }
    ~real_time_clock() { win32_clock::follow_real_time(false); }
    real_time_clock(const real_time_clock&) = delete;
    real_time_clock& operator=(const real_time_clock&) = delete;
};

// A city's window with its route search group and two stops chosen: the
// demo city's (stations 1 and 51), or a generated city's (its first
// station and the one whose search takes longest of a sample).
struct window {
    explicit window(bool generated) {
        setenv("NORV_REGISTRY_DIR", (dir / "registry").c_str(), 1);
        std::string path = NORV_DEMO_CITY;
        if (generated) {
            norv_test::window_city city;
            city.size = 20000;
            path = dir / "city.vldat";
            norv_test::write_window_city(path, city);
        }
        win32_clock::use_virtual(true);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &splash_proc;
        wc.lpszClassName = u"BenchSplash";
        RegisterClassExW(&wc);
        HWND splash = CreateWindowExW(0, u"BenchSplash", u"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                      nullptr, nullptr, nullptr);
        context = std::make_shared<NorvShell::BaseViewThreadContext>(
            NorvShell::CreateBaseReference(unicore::from_utf8(path)));
        if (!context->RunStartUp(splash)) return;
        context->ShowFrame();
        frame = context->GetFrame();
        SetWindowPos(frame->GetSafeHwnd(), nullptr, 0, 0, 1600, 1000, SWP_NOZORDER);
        idle();
        NorvRibbonTab* tab = frame->GetMainRibbonBar()->FindTab(u"Norv.SearchTab");
        group = tab ? dynamic_cast<NorvSearch::NorvRouteSearchRibbonGroup*>(
                          tab->FindGroup(u"Norv.Search.Route"))
                    : nullptr;
        network = NorvRouter::Network::Create(context->GetBaseFile());
        if (!group || !network) return;
        from = 1;
        to = 51;
        if (generated) {
            double longest = 0;
            const auto& stations = network->Stations();
            for (size_t i = 1; i < stations.size(); i += std::max<size_t>(1, stations.size() / 40)) {
                auto calc = NorvRouter::RouteCalculator::Create(network, 1, stations[i].id);
                if (calc->StartAndEndOverlap()) continue;
                auto t0 = clock_type::now();
                auto r = calc->Calculate();
                double t = since(t0);
                if (r && !r->journeys.empty() && t > longest) longest = t, to = stations[i].id;
                // At least 16 journeys and as few over as the sample has
                // (else the most it has).
                const size_t n = r ? r->journeys.size() : 0;
                const bool better =
                    most_journeys < 16 ? n > most_journeys : n >= 16 && n < most_journeys;
                if (better) most_journeys = n, most_to = stations[i].id;
            }
        }
        // Station names may repeat: the field chooses the first of a name.
        if (network->StationByRow(to)->name == network->StationByRow(from)->name) return;
        group->SetStartStationText(network->StationByRow(from)->name);
        group->SetFinishStationText(network->StationByRow(to)->name);
        idle();
    }
    bool ok() const { return group && group->IsSearchEnabled(); }
    void idle() {
        drain(frame);
        frame->OnIdle(0);
        drain(frame);
    }
    // The window comes to rest as between a user's presses: the flash of
    // the last cards (a second) is over and painted away.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            win32_clock::advance(1000);
            idle();
        }
    }
    std::shared_ptr<NorvRouter::CRouteAccumulator> search_alone() {
        return NorvRouter::RouteCalculator::Create(network, from, to)->Calculate();
    }
    norv_test::temp_dir dir;
    std::shared_ptr<NorvShell::BaseViewThreadContext> context;
    NorvShell::NorvBaseViewFrame* frame = nullptr;
    NorvSearch::NorvRouteSearchRibbonGroup* group = nullptr;
    std::shared_ptr<const NorvRouter::Network> network;
    uint32_t from = 0, to = 0;
    // The stop of the sample with at least 16 journeys from `from` (or
    // the most it has), and their number.
    uint32_t most_to = 0;
    size_t most_journeys = 0;
};

window& demo() {
    static std::unique_ptr<window> w = std::make_unique<window>(false);
    return *w;
}

window& generated() {
    static std::unique_ptr<window> w = std::make_unique<window>(true);
    return *w;
}

void report(benchmark::State& state, double ours, double base) {
    double n = double(state.iterations());
    state.counters["ratio"] = base > 0 ? ours / base : 0;
    state.counters["ms"] = ours / n * 1e3;
    state.counters["base_ms"] = base / n * 1e3;
}

void find_to_cards_painted(benchmark::State& state, window& w) {
    if (!w.ok()) return state.SkipWithError("no city window with the route search");
    HWND hwnd = w.frame->GetSafeHwnd();
    w.group->StartSearch();  // the page builds its network on its first search
    w.idle();
    double ours = 0, base = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        w.settle();
        auto t0 = clock_type::now();
        {
            real_time_clock real;
            w.group->StartSearch();
            w.idle();
            // What the search left to paint (the cards, the criteria line,
            // the headers), painted.
            RedrawWindow(hwnd, nullptr, nullptr, RDW_ALLCHILDREN | RDW_UPDATENOW);
        }
        const double press = since(t0);
        ours += press;
        auto t1 = clock_type::now();
        benchmark::DoNotOptimize(w.search_alone());
        const double alone = since(t1);
        base += alone;
        if (alone > 0) ratios.push_back(press / alone);
    }
    report(state, ours, base);
    if (!ratios.empty()) {
        std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
        state.counters["median_ratio"] = ratios[ratios.size() / 2];
    }
}

void BM_FindToCardsPaintedDemo(benchmark::State& state) { find_to_cards_painted(state, demo()); }
BENCHMARK(BM_FindToCardsPaintedDemo)->Unit(benchmark::kMillisecond);

void BM_FindToCardsPaintedGenerated(benchmark::State& state) {
    find_to_cards_painted(state, generated());
}
// At least 5 s of processor time (some 30 presses or more): a search's own
// time varies by a quarter from one run to the next on a shared machine, and
// a ratio of a handful of presses varies with it.
BENCHMARK(BM_FindToCardsPaintedGenerated)->Unit(benchmark::kMillisecond)->MinTime(5);

// The same with the cards coming into view laid out one by one on the
// window's thread, for comparison.
void BM_FindToCardsPaintedGeneratedOneByOne(benchmark::State& state) {
    using NorvDirectory::DirectoryViewGrid;
    DirectoryViewGrid::SetSideBySide(DirectoryViewGrid::SideBySide::never);
    find_to_cards_painted(state, generated());
    DirectoryViewGrid::SetSideBySide(DirectoryViewGrid::SideBySide::always);
}
BENCHMARK(BM_FindToCardsPaintedGeneratedOneByOne)->Unit(benchmark::kMillisecond)->MinTime(5);

void journey_cards_html(benchmark::State& state, window& w, uint32_t to) {
    if (!w.ok() || to == 0) return state.SkipWithError("no city window with the route search");
    auto cards = std::make_shared<NorvDirectory::TransportCardContext>();
    double ours = 0, base = 0;
    size_t journeys = 0;
    for (auto _ : state) {
        auto t1 = clock_type::now();
        auto result = NorvRouter::RouteCalculator::Create(w.network, w.from, to)->Calculate();
        base += since(t1);
        if (!result) return state.SkipWithError("no journey");
        journeys = result->journeys.size();
        auto t0 = clock_type::now();
        for (const auto& j : result->journeys) {
            auto card = NorvDirectory::MakeJourneyCard(cards, j, journeys < 3);
            benchmark::DoNotOptimize(NorvDirectory::TransportCardContent(card));
        }
        ours += since(t0);
    }
    state.counters["journeys"] = double(journeys);
    report(state, ours, base);
}

void BM_JourneyCardsHtml(benchmark::State& state) {
    journey_cards_html(state, demo(), demo().to);
}
BENCHMARK(BM_JourneyCardsHtml)->Unit(benchmark::kMicrosecond);

// The generated city's search of 16 journeys or a few more.
void BM_JourneyCardsHtmlGenerated(benchmark::State& state) {
    journey_cards_html(state, generated(), generated().most_to);
}
BENCHMARK(BM_JourneyCardsHtmlGenerated)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
