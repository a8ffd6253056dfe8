// Opening a city, measured: from the making of its context to its window
// shown and idle, through the start-up splash on its own thread (its
// content read, its pictures composed), the start-up steps reported to it,
// the splash ended as by "Далее", the frame shown and one idle pass.
//
// BM_OpenCity/demo and BM_OpenCity/200000: the bundled demo city, and a
// generated city of 200,000 addresses given four start-up pictures in its
// quick data.  The baseline, measured in the same iteration, is reading the whole
// city file once.  Counters: open_ms, read_ms, ratio = open / read, and
// the time of each start-up step (from its report to the next one) and of
// the splash before the first report (splash_ms) and after the last one
// (shown_ms: ending the splash, showing the window, the idle pass).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "bench/support/splash_city_file.h"
#include "platform/registry/hive_store.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/collection/base_reference.h"
#include "shell/options/runtime_options.h"
#include "shell/splash/startup_dlg.h"
#include "shell/splash/startup_progress.h"
#include "shell/splash/startup_splash.h"
#include "tests/support/temp_dir.h"
#include "util/utf8.h"

namespace {

using clock_type = std::chrono::steady_clock;

double ms(clock_type::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The reports as the splash thread sees them, stamped.
std::mutex stamps_mutex;
std::vector<std::pair<clock_type::time_point, std::u16string>> stamps;
WNDPROC dialog_proc = nullptr;

LRESULT stamping_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == NorvShell::StartUpDlg::kProgressMessage && wparam) {
        const auto& r = *reinterpret_cast<const NorvShell::StartUpProgressRecord*>(wparam);
        std::lock_guard lock(stamps_mutex);
        // Sub-steps belong to their step.
        std::u16string step = r.text.substr(0, r.text.find(u": "));
        if (stamps.empty() || stamps.back().second != step)
            stamps.emplace_back(clock_type::now(), step);
    }
    return CallWindowProcW(dialog_proc, hwnd, msg, wparam, lparam);
}

// The world of the benchmark: a registry of its own and the two cities.
struct world {
    norv_test::temp_dir dir;
    std::string demo, big;

    world() {
        std::string reg = dir / "reg";
        std::filesystem::create_directories(reg);
        setenv(platform::registry::kRegistryFolderVariable, reg.c_str(), 1);
        demo = NORV_DEMO_CITY;  // the bundled demo, with its own start-up pictures
        big = dir / "big.vldat";
        norv_bench::write_big_city(big);
    }
};

world& the_world() {
    static world w;
    return w;
}

}  // namespace

namespace startup_bench {
const std::string& big_city_path() {
    return the_world().big;
}
}  // namespace startup_bench

namespace {

double read_once(const std::string& path) {
    auto t0 = clock_type::now();
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    benchmark::DoNotOptimize(bytes.data());
    return ms(clock_type::now() - t0);
}

void BM_OpenCity(benchmark::State& state, bool big) {
    const std::string& path = big ? the_world().big : the_world().demo;
    NorvShell::StartupSplash::SetFactory([](NorvShell::SplashHost& c, bool allow) {
        auto previous = NorvShell::StartupSplash::SetFactory(nullptr);
        auto s = NorvShell::StartupSplash::Start(c, allow);
        NorvShell::StartupSplash::SetFactory(previous);
        if (HWND w = s->Window()) {
            WNDPROC old = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&stamping_proc)));
            if (old != &stamping_proc) dialog_proc = old;
        }
        return s;
    });
    std::map<std::u16string, double> steps;
    double open_total = 0, read_total = 0, splash_total = 0, shown_total = 0;
    for (auto _ : state) {
        {
            std::lock_guard lock(stamps_mutex);
            stamps.clear();
        }
        auto t0 = clock_type::now();
        auto context = std::make_shared<NorvShell::BaseViewThreadContext>(
            NorvShell::CreateBaseReference(unicore::from_utf8(path)));
        auto splash = NorvShell::StartupSplash::Start(*context, true);
        if (!context->RunStartUp(splash->Window())) {
            state.SkipWithError("the start-up stopped");
            break;
        }
        auto last_report = clock_type::now();
        splash->End(1);  // as "Далее" does
        splash->WaitEnd();
        splash.reset();
        context->ShowFrame();
        context->GetFrame()->OnIdle(0);
        auto t1 = clock_type::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        open_total += ms(t1 - t0);
        shown_total += ms(t1 - last_report);
        {
            std::lock_guard lock(stamps_mutex);
            if (!stamps.empty()) splash_total += ms(stamps.front().first - t0);
            for (std::size_t i = 0; i + 1 < stamps.size(); ++i)
                steps[stamps[i].second] += ms(stamps[i + 1].first - stamps[i].first);
        }
        read_total += read_once(path);
        context->DiscardFrame();  // no shut-down splash between iterations
        context.reset();
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
    NorvShell::StartupSplash::SetFactory(nullptr);
    double n = static_cast<double>(state.iterations() ? state.iterations() : 1);
    state.counters["open_ms"] = open_total / n;
    state.counters["read_ms"] = read_total / n;
    state.counters["ratio"] = read_total > 0 ? open_total / read_total : 0;
    state.counters["splash_ms"] = splash_total / n;
    state.counters["shown_ms"] = shown_total / n;
    static const std::pair<const char16_t*, const char*> names[] = {
        {u"Проверка заголовка файла данных", "s364_header_ms"},
        {u"Проверка файла данных", "s363_directory_ms"},
        {u"Инициализация раскладки клавиатуры", "s365_keyboard_ms"},
        {u"Создание главного окна программы", "s367_frame_ms"},
        {u"Применение пользовательских настроек", "s368_options_ms"},
        {u"Загрузка справки", "s369_help_ms"},
        {u"Загрузка доп. модулей", "s370_plugins_ms"},
    };
    for (const auto& [text, counter] : names) state.counters[counter] = steps[text] / n;
}

BENCHMARK_CAPTURE(BM_OpenCity, demo, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenCity, 200000, true)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
