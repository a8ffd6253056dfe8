// Posting and dispatching messages and calling through a COM interface,
// each against a plain virtual call of the same work in the same run; the
// ratios are printed after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"

namespace {

// The baseline: a virtual call that adds to a counter.
struct adder {
    // The destructor is virtual because the type is a polymorphic base; the timed calls use only
    // add().
    virtual ~adder() = default;
    virtual void add(int64_t v) = 0;
};
struct plain_adder final : adder {
    int64_t sum = 0;
    void add(int64_t v) override { sum += v; }
};

struct IAdder : IUnknown {
    static constexpr IID iid = make_guid("{8E0B6D1C-2F4A-4B3E-9C5D-7A6F8E9D0C1B}");
    using base = IUnknown;
    // The total comes back through a pointer and the HRESULT reports failure, so each call also
    // does a null check and a store that the plain add() lacks; the printed ratio includes both.
    virtual HRESULT Add(int32_t v, int64_t* total) = 0;
};
struct com_adder final : com_object<com_adder, IAdder> {
    int64_t sum = 0;
    HRESULT Add(int32_t v, int64_t* total) override {
        // Checked before the addition, so a refused call leaves sum unchanged.
        if (!total) return E_POINTER;
        sum += v;
        *total = sum;
        return S_OK;
    }
};

adder* make_plain() {
    static plain_adder a;
    adder* p = &a;
    // Hides from the optimizer which object p points to; otherwise it could see plain_adder and
    // inline the addition, and the baseline would no longer be a virtual call.
    benchmark::DoNotOptimize(p);
    return p;
}

void BM_VirtualCall(benchmark::State& state) {
    adder* a = make_plain();
    const int64_t n = state.range(0);
    for (auto _ : state) {
        for (int64_t i = 0; i < n; ++i) a->add(i);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_ComCall(benchmark::State& state) {
    _com_ptr_t<IUnknown> unknown(com_adder::create<IUnknown>(), false);
    _com_ptr_t<IAdder> a(unknown);  // reached through QueryInterface, as clients do
    // The raw pointer keeps the smart pointer's operators out of the timed loop, while a holds the
    // object for the whole run.
    IAdder* p = a;
    benchmark::DoNotOptimize(p);
    const int64_t n = state.range(0);
    for (auto _ : state) {
        int64_t total = 0;
        for (int64_t i = 0; i < n; ++i)
            if (FAILED(p->Add(static_cast<int32_t>(i), &total))) state.SkipWithError("call failed");
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

int64_t received = 0;
// Messages sent during window creation arrive here too and must reach DefWindowProcW: answering
// WM_NCCREATE with 0 would make CreateWindowExW fail.
LRESULT counting_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER + 1) {
        received += static_cast<int64_t>(w);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

// The static initializer registers the class and creates the window on the first call only, so
// both message benchmarks share one message-only window. It belongs to the thread that made that
// call, which must also be the one that pumps its messages.
HWND bench_window() {
    static HWND w = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = counting_proc;
        wc.lpszClassName = u"NorvBench";
        RegisterClassExW(&wc);
        return CreateWindowExW(0, u"NorvBench", u"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                               nullptr, nullptr);
    }();
    return w;
}

void BM_PostAndDispatch(benchmark::State& state) {
    HWND w = bench_window();
    const int64_t n = state.range(0);
    constexpr int64_t batch = 1000;  // below the queue's limit of posted messages
    for (auto _ : state) {
        // Whole batches are posted, so n must be a multiple of 1000 for the item count to hold:
        // 100000 gives 100 batches, but 1500 would post 2000 messages.
        for (int64_t done = 0; done < n; done += batch) {
            for (int64_t i = 0; i < batch; ++i) PostMessageW(w, WM_USER + 1, 1, 0);
            // Draining until PeekMessageW finds nothing lets the next batch start with an empty
            // queue.
            MSG m;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// A send within the window's own thread calls counting_proc directly, without the posted-message
// queue.
void BM_SendSameThread(benchmark::State& state) {
    HWND w = bench_window();
    const int64_t n = state.range(0);
    for (auto _ : state)
        for (int64_t i = 0; i < n; ++i) SendMessageW(w, WM_USER + 1, 1, 0);
    state.SetItemsProcessed(state.iterations() * n);
}

// The arguments become part of the run names, as in "BM_VirtualCall/100000", which print_ratios()
// looks up; its sizes must match these.
BENCHMARK(BM_VirtualCall)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComCall)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostAndDispatch)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendSameThread)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void print_ratios() const {
        for (const char* size : {"100000", "1000000"}) {
            auto base = times_.find(std::string("BM_VirtualCall/") + size);
            // A command-line filter can leave the baseline out, and a zero time can't be a
            // divisor.
            if (base == times_.end() || base->second <= 0) continue;
            for (const char* name : {"BM_ComCall", "BM_PostAndDispatch", "BM_SendSameThread"}) {
                auto t = times_.find(std::string(name) + "/" + size);
                if (t == times_.end()) continue;
                // Adding 3 skips "BM_". With 6.0 ms against 0.5 ms the line ends in 12.0; the
                // units cancel because all four benchmarks report milliseconds.
                std::printf("%s / virtual call, %s calls: %.1f\n", name + 3, size, t->second / base->second);
            }
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
