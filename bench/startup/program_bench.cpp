// Opening a city as the user does it: `norv /Separate CITY` started as a
// process on a private X server, until its city window is on the screen.
// A user of the splash (this benchmark) clicks the splash's logo until the
// splash ends, which it does as soon as the city is ready (as "Далее" would).
//
// BM_ProgramStart/demo and BM_ProgramStart/200000: the bundled demo city and
// the generated city of 200,000 addresses of startup_bench.cpp.  Counters:
// window_ms (the start to the city window mapped), splash_ms (the start to
// the splash mapped), read_ms (reading the city file once, the baseline of
// the same iteration) and ratio = window / read.  The process is killed once
// its window shows (closing it would show the five-second shut-down splash).
//
// X headers come after the benchmark's (Xlib's macros break C++ headers).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry/hive_store.h"
#include "platform/shell/process_spawn.h"
#include "platform/shell/runtime_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

// clang-format off
#include "tests/shell/process/splash_clicker.h"
// clang-format on

extern char** environ;

namespace startup_bench {
// The generated city of startup_bench.cpp, written once.
const std::string& big_city_path();
}  // namespace startup_bench

namespace {

using clock_type = std::chrono::steady_clock;

double ms(clock_type::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

std::string norv_program() {
    std::string self = platform::executable_path();
    return self.substr(0, self.rfind('/')) + "/norv";
}

// What shows on the display: the start-up splash ("<city> - <long name>")
// and a city window ("<city> - Веллоран").
struct shown {
    Window splash = 0, city = 0;
};

shown look(Display* d) {
    shown out;
    for (const auto& [w, name] : norv_test::x_shown_windows(d)) {
        if (process_test::is_splash_title(name))
            out.splash = w;
        else if (const std::string city = " - Веллоран";
                 name.size() > city.size() &&
                 name.compare(name.size() - city.size(), city.size(), city) == 0)
            out.city = w;
    }
    return out;
}

// Waits a little for the display's events (none are read: the windows are
// looked at again), instead of spinning.
void tick(Display* d) {
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, 2);
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
    }
}

double read_once(const std::string& path) {
    auto t0 = clock_type::now();
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    benchmark::DoNotOptimize(bytes.data());
    return ms(clock_type::now() - t0);
}

// The program's own folders, and the display.
struct program_world {
    norv_test::temp_dir dir;
    norv_test::private_xvfb xvfb;
    Display* display = nullptr;

    program_world() {
        for (const char* d : {"reg", "run", "data"}) std::filesystem::create_directories(dir / d);
        chmod((dir / "run").c_str(), 0700);
        if (!xvfb.start()) return;
        display = XOpenDisplay(xvfb.display().c_str());
        if (!display) return;
        // Windows come and go while they are looked at.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    }
};

program_world& the_program_world() {
    static program_world w;
    return w;
}

pid_t start_program(const std::string& city, const program_world& w) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        for (const char* drop : {"DISPLAY=", "XDG_DATA_HOME="})
            if (v.rfind(drop, 0) == 0) v.clear();
        if (v.rfind(std::string(platform::registry::kRegistryFolderVariable) + "=", 0) == 0 ||
            v.rfind(std::string(platform::kRuntimeFolderVariable) + "=", 0) == 0)
            v.clear();
        if (!v.empty()) env_text.push_back(v);
    }
    env_text.push_back("DISPLAY=" + w.xvfb.display());
    env_text.push_back("XDG_DATA_HOME=" + (w.dir / "data"));
    env_text.push_back(std::string(platform::registry::kRegistryFolderVariable) + "=" +
                       (w.dir / "reg"));
    env_text.push_back(std::string(platform::kRuntimeFolderVariable) + "=" + (w.dir / "run"));
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = norv_program();
    std::string separate = "/Separate", path = city;
    std::vector<char*> argv{program.data(), separate.data(), path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int r = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return r == 0 ? pid : -1;
}

void BM_ProgramStart(benchmark::State& state, bool big) {
    program_world& w = the_program_world();
    if (!w.display) {
        state.SkipWithError("no X server could be started (Xvfb missing?)");
        return;
    }
    if (access(norv_program().c_str(), X_OK) != 0) {
        state.SkipWithError("the program is not built");
        return;
    }
    const std::string path = big ? startup_bench::big_city_path() : std::string(NORV_DEMO_CITY);
    double window_total = 0, splash_total = 0, read_total = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        pid_t pid = start_program(path, w);
        if (pid < 0) {
            state.SkipWithError("the program cannot be started");
            break;
        }
        auto limit = t0 + std::chrono::seconds(60);
        clock_type::time_point splash_at{}, window_at{}, clicked_at{};
        bool ended = false;
        while (clock_type::now() < limit) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                ended = true;
                break;
            }
            shown s = look(w.display);
            if (s.splash) {
                auto now = clock_type::now();
                if (splash_at == clock_type::time_point{}) splash_at = now;
                // As a quick user: a click every 5 ms until the splash ends.
                if (now - clicked_at >= std::chrono::milliseconds(5)) {
                    norv_test::x_click(w.display, s.splash, 60, 40);  // on the logo
                    clicked_at = now;
                }
            }
            if (s.city && !s.splash) {
                window_at = clock_type::now();
                break;
            }
            tick(w.display);
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (window_at == clock_type::time_point{}) {
            state.SkipWithError(ended ? "the program ended without its window"
                                      : "no city window within a minute");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(window_at - t0).count());
        window_total += ms(window_at - t0);
        if (splash_at != clock_type::time_point{}) splash_total += ms(splash_at - t0);
        read_total += read_once(path);
        // The killed program's windows are gone before the next start.
        auto gone_by = clock_type::now() + std::chrono::seconds(30);
        while (look(w.display).city && clock_type::now() < gone_by) tick(w.display);
    }
    double n = static_cast<double>(state.iterations() ? state.iterations() : 1);
    state.counters["window_ms"] = window_total / n;
    state.counters["splash_ms"] = splash_total / n;
    state.counters["read_ms"] = read_total / n;
    state.counters["ratio"] = read_total > 0 ? window_total / read_total : 0;
}

BENCHMARK_CAPTURE(BM_ProgramStart, demo, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ProgramStart, 200000, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
