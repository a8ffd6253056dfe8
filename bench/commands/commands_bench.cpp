// Menus and shortcuts of 200 commands, each against a plain container
// operation on the same data in the same run; the ratios are printed after
// the table.
//
//   build a menu (add the commands, sort by placement code, separators,
//   states, shortcut texts) and rebuild it, and show it (windows, layout,
//   painting) ............................... against std::sort of the codes
//   an accelerator lookup (a hit that runs its command, a miss that scans
//   every record) ........ against std::unordered_map::find of the same key
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "api/device_values.h"
#include "platform/win32/menu.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "ui/commands/accelerator_table.h"
#include "ui/commands/command_base.h"
#include "ui/menus/popup_menu.h"

namespace {

constexpr int kCommands = 200;

// A command whose state is fixed by its kind: 1 is unavailable, 2 disabled, 3 checked, and 0
// available, enabled and unchecked. OnCommand only counts, so a lookup that hits adds little work
// of the command's own to the time.
class BenchCommand : public NorvUtil::VisibleStateCommandBase {
public:
    BenchCommand(const std::u16string& code, const std::u16string& caption, int32_t accel, int kind)
        : kind_(kind) {
        Init(_bstr_t(std::u16string_view(code)), u"Norv.Bench",
             _bstr_t(std::u16string_view(caption)), _bstr_t(), nullptr, accel);
    }
    HRESULT OnCommand() override {
        ++runs;
        return S_OK;
    }
    HRESULT get_Available(VARIANT_BOOL* out) override {
        *out = kind_ == 1 ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    }
    HRESULT get_Enabled(VARIANT_BOOL* out) override {
        *out = kind_ == 2 ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    }
    HRESULT get_Checked(VARIANT_BOOL* out) override {
        *out = kind_ == 3 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    int64_t runs = 0;

private:
    int kind_;
};

std::u16string u16(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// 200 commands in ten groups, added in a shuffled order; every seventh is
// unavailable, some are disabled or checked, and each has a shortcut of its
// own (letters, digits and F-keys, plain, with Shift or with Ctrl).
struct Commands {
    std::vector<_com_ptr_t<BenchCommand>> all;
    std::vector<std::u16string> codes;
    std::vector<std::pair<uint32_t, uint16_t>> shortcuts;  // value, index into all
    Commands() {
        std::vector<int> keys;
        for (int k = '0'; k <= '9'; ++k) keys.push_back(k);
        for (int k = 'A'; k <= 'Z'; ++k) keys.push_back(k);
        for (int k = 0x70; k <= 0x87; ++k) keys.push_back(k);  // F1..F24
        const uint32_t flags[] = {0x01, 0x05, 0x09};
        std::mt19937 rng(17);
        std::vector<int> order(kCommands);
        for (int i = 0; i < kCommands; ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), rng);
        for (int n : order) {
            char code[32], caption[32];
            // The zero-padded numbers make text order equal number order: n = 47 gives group 2 and
            // place 7, hence 0200Group2:0070.
            std::snprintf(code, sizeof code, "%04dGroup%d:%04d", (n / 20) * 100, n / 20,
                          n % 20 * 10);
            std::snprintf(caption, sizeof caption, "Command %d", n);
            uint32_t value = (flags[n / int(keys.size())] << 16) | keys[n % keys.size()];
            // The first test that fits wins: 77 is divisible by 7 and 11 and becomes unavailable,
            // 143 is divisible by 11 and 13 and becomes disabled.
            int kind = n % 7 == 0 ? 1 : n % 11 == 0 ? 2 : n % 13 == 0 ? 3 : 0;
            all.emplace_back(NorvUtil::MakeCommand<BenchCommand>(u16(code), u16(caption),
                                                                 static_cast<int32_t>(value), kind),
                             false);
            codes.push_back(u16(code));
            shortcuts.emplace_back(value, static_cast<uint16_t>(all.size() - 1));
        }
    }
};

// Built on the first call and then shared, so the menu, shortcut and plain container benchmarks
// work on the same commands.
Commands& commands() {
    static Commands c;
    return c;
}

IUnknown* unknown(BenchCommand* c) {
    return static_cast<NorvCore::ICommandAction*>(c);
}

struct Owner : NorvUtil::PopupMenuOwner {
    HWND hwnd = nullptr;
    HWND GetMenuOwnerWindow() override { return hwnd; }
};

// A menu runs its own modal loop and sends its owner WM_ENTERIDLE when it has no more messages to
// handle. Ending the menu there lets Show return with no user input; without it BM_ShowMenu would
// wait on the first menu.
LRESULT owner_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_ENTERIDLE) {
        EndMenu();  // shown, laid out and painted: done
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

Owner& owner() {
    static Owner o = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = owner_proc;
        wc.lpszClassName = u"NorvBenchMenuOwner";
        RegisterClassExW(&wc);
        Owner made;
        made.hwnd = CreateWindowExW(0, u"NorvBenchMenuOwner", u"", WS_VISIBLE, 0, 0, 100, 100,
                                    nullptr, nullptr, nullptr, nullptr);
        return made;
    }();
    return o;
}

// The baseline for the three menu benchmarks. Each iteration sorts a fresh copy, as a second sort
// of the same vector would get sorted input; the copying is therefore part of the time.
void BM_SortCodes(benchmark::State& state) {
    const std::vector<std::u16string>& codes = commands().codes;
    for (auto _ : state) {
        std::vector<std::u16string> copy = codes;
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
}

// Times the whole life of a menu: a new object, 200 AddControl calls, PrepareMenu and the
// destruction of the handle. The container is made once, outside the loop.
void BM_BuildMenu(benchmark::State& state) {
    auto container = std::make_shared<NorvUtil::ActionContainer>(nullptr);
    for (auto _ : state) {
        NorvCore::IPopupMenuPtr menu(NorvUtil::NorvCOMPopupMenu::Create(&owner(), container),
                                     false);
        for (auto& c : commands().all) menu->AddControl(unknown(c));
        NorvUtil::Private::IPopupMenuInternalPtr internal(menu);
        HMENU built = nullptr;
        internal->PrepareMenu(nullptr, &built);
        if (!built) state.SkipWithError("no menu");
        DestroyMenu(built);
    }
}

// Adds the commands once before the loop, so what is timed is PrepareMenu on a menu that already
// has them, and the destruction of the handle it gives.
void BM_RebuildMenu(benchmark::State& state) {
    auto container = std::make_shared<NorvUtil::ActionContainer>(nullptr);
    NorvCore::IPopupMenuPtr menu(NorvUtil::NorvCOMPopupMenu::Create(&owner(), container), false);
    for (auto& c : commands().all) menu->AddControl(unknown(c));
    NorvUtil::Private::IPopupMenuInternalPtr internal(menu);
    for (auto _ : state) {
        HMENU built = nullptr;
        internal->PrepareMenu(nullptr, &built);
        DestroyMenu(built);
    }
}

void BM_ShowMenu(benchmark::State& state) {
    auto container = std::make_shared<NorvUtil::ActionContainer>(nullptr);
    NorvCore::IPopupMenuPtr menu(NorvUtil::NorvCOMPopupMenu::Create(&owner(), container), false);
    for (auto& c : commands().all) menu->AddControl(unknown(c));
    NorvCore::IDevPointPtr at(NorvUtil::DevPointFromXY(10, 10), false);
    for (auto _ : state) {
        if (menu->Show(at, nullptr, nullptr) != S_OK) state.SkipWithError("not shown");
    }
    container->SetExecContext(nullptr);
}

// The key looked up: the last plain shortcut registered (a hit), or a key
// that no record has (a miss, which looks at every record).
uint32_t hit_value() {
    // The high half of a value holds the flags and the low half the key, so 0x10041 is the letter
    // A with flags 0x01. Later matches overwrite earlier ones, which leaves the last.
    uint32_t v = 0;
    for (auto& [value, i] : commands().shortcuts)
        if ((value >> 16) == 0x01) v = value;
    return v;
}
constexpr uint32_t kMissValue = 0x10091;  // Scroll Lock

// The argument selects the key: 1 looks up hit_value, 0 looks up kMissValue. DoNotOptimize(key)
// makes the compiler treat the key as changed, so that the search is not moved out of the loop.
void BM_UnorderedMapLookup(benchmark::State& state) {
    std::unordered_map<uint32_t, uint16_t> map;
    for (auto& [value, i] : commands().shortcuts) map.emplace(value, i);
    uint32_t key = state.range(0) ? hit_value() : kMissValue;
    for (auto _ : state) {
        benchmark::DoNotOptimize(key);
        auto it = map.find(key);
        benchmark::DoNotOptimize(it);
    }
}

void BM_AcceleratorLookup(benchmark::State& state) {
    message_pump loop;
    auto container = std::make_shared<NorvUtil::ActionContainer>(&loop);
    _com_ptr_t<NorvUtil::AcceleratorTable> table(NorvUtil::AcceleratorTable::Create(container),
                                                 false);
    for (auto& c : commands().all) table->AddControl(unknown(c));
    uint32_t key = state.range(0) ? hit_value() : kMissValue;
    MSG msg{};
    msg.hwnd = owner().hwnd;
    msg.message = WM_KEYDOWN;
    // The message carries the key but not the flags, so the hit has to be a plain shortcut that
    // needs neither Shift nor Ctrl held.
    msg.wParam = key & 0xFFFF;
    bool want = state.range(0) != 0;
    // Made before the loop so that the first call's extra work is not timed. It also checks that
    // the key is taken for a hit and refused for a miss; otherwise the benchmark is reported as an
    // error.
    if (table->PreTranslateMessage(msg) != want)  // also builds the table
        state.SkipWithError("the key did not do what it should");
    for (auto _ : state) {
        bool taken = table->PreTranslateMessage(msg);
        benchmark::DoNotOptimize(taken);
    }
}

// Benchmarks compared with one another need the same time unit, since ratio divides the reported
// numbers as they are.
BENCHMARK(BM_SortCodes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildMenu)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RebuildMenu)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowMenu)->Unit(benchmark::kMicrosecond);
// The arguments become part of the names, as in BM_UnorderedMapLookup/1, and main looks the
// results up by those names.
BENCHMARK(BM_UnorderedMapLookup)->Arg(1)->Arg(0);
BENCHMARK(BM_AcceleratorLookup)->Arg(1)->Arg(0);

// Prints the usual table and keeps the time of each benchmark by name for the ratios afterwards.
// Aggregates such as means are not kept, and with repetitions the last run's time stays.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration)
                times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void ratio(const char* what, const std::string& a, const std::string& b) const {
        auto x = times_.find(a), y = times_.find(b);
        // A benchmark left out by a command-line filter has no time, so its ratio is silently not
        // printed; the last test avoids a division by zero.
        if (x == times_.end() || y == times_.end() || y->second <= 0) return;
        std::printf("%s: %.1f\n", what, x->second / y->second);
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

// Stands in place of BENCHMARK_MAIN because the ratios can be worked out only after the runs, from
// the times the reporter has kept.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("build a menu of 200 commands / sort 200 codes", "BM_BuildMenu", "BM_SortCodes");
    reporter.ratio("rebuild it / sort 200 codes", "BM_RebuildMenu", "BM_SortCodes");
    reporter.ratio("show it / sort 200 codes", "BM_ShowMenu", "BM_SortCodes");
    reporter.ratio("accelerator hit (runs its command) / map find", "BM_AcceleratorLookup/1",
                   "BM_UnorderedMapLookup/1");
    reporter.ratio("accelerator miss (all 200 records) / map find", "BM_AcceleratorLookup/0",
                   "BM_UnorderedMapLookup/0");
    benchmark::Shutdown();
    return 0;
}
