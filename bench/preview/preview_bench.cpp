// The print preview's page view over a printout of over 40 pages (a
// 330-card search on A4), at 900 x 1100 pixels on the headless window
// system:
//   - flipping to page 40 (the page laid out, recorded and shown: the
//     window painted) against showing page 1 the same way, in the same
//     iteration (the target: under 50 ms);
//   - scrolling one page down (line down from a page in the middle, then
//     the paint) against showing page 1 (the target: under 16 ms).
// Counters: "ms" per operation, "base_ms" per page-1 showing and "ratio" =
// operation / page 1, measured in the same run; "drawn": the pages drawn
// into the window per iteration (each showing paints).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/print/print_system.h"
#include "platform/win32/clock.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "print/print_preview.h"
#include "print/print_service.h"
#include "print/printer_settings.h"
#include "tests/support/site_window.h"
#include "util/utf8.h"

namespace {

using clock_type = std::chrono::steady_clock;

class Cards : public NorvPrint::PrintCityContext {
public:
    Cards()
        : service_(this, [](HDC dc) { return NorvPrint::PrinterSettings::Get().GetPrintableRect(dc); }) {}
    NorvUtil::ResourceRasterFactory& GetResourceRasterFactory() override { throw 1; }
    void SwitchViewMode(int) override {}
    std::u16string GetCityFullName() override { return u"Светлоярск (ноябрь 2007)"; }
    bool GetPrintableCards(std::vector<NorvPrint::PrintableCard>* out) override {
        for (int i = 0; i < 330; ++i) {
            std::u16string n = unicore::from_utf8(std::to_string(i + 1));
            std::u16string html = u"<html><body style=\"margin:0;font-family:Tahoma;font-size:11px\">"
                                  u"<b>Магазин «Товары " + n + u"»</b><br>";
            for (int b = 0; b < 3 + i % 6; ++b)
                html += u"улица Белинского, " + n + u"<br>тел. 2&minus;34&minus;" + n +
                        u"<br>shop" + n + u".example<br>";
            out->push_back({html + u"</body></html>", nullptr});
        }
        return true;
    }
    std::u16string GetCurrentSearchDescription() override {
        return u"<caption>Поиск</caption><criterion>Маг</criterion>";
    }
    NorvPrint::PrintService* GetPrintService() override { return &service_; }
    int GetViewMode() override { return 2; }

private:
    NorvPrint::PrintService service_;
};

void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// The preview of the printout in its window, made once.
struct preview {
    preview() {
        win32_clock::use_virtual(true);
        platform_print::device_mode m;
        m.printer = platform_print::kFilePrinter;
        m.paper = "iso_a4_210x297mm";
        m.orientation = 1;
        m.file = "/tmp/norv-bench-preview-" + std::to_string(getpid()) + ".pdf";
        ok = NorvPrint::PrinterSettings::Get().SetDeviceMode(m);
        NorvPrint::PrinterSettings::Get().SetMargins(NorvPrint::PrinterSettings::kDefaultMargins);
        city.GetPrintService()->Prepare();
        site = norv_test::make_site_window(u"BenchPreviewSite", norv_test::white_site_proc, 920, 1120);
        view = std::make_unique<NorvPrint::NorvPrintPreviewView>(&city);
        ok = ok && view->Create(site);
        if (!ok) return;
        SetWindowPos(view->GetSafeHwnd(), nullptr, 0, 0, 900, 1100, SWP_NOZORDER);
        ShowWindow(view->GetSafeHwnd(), SW_SHOW);
        view->Initialise();
        pump();
        pages = view->GetPageCount();
        ok = view->HasPage() && pages >= 40;
    }
    // Shows the page as the window does: recorded, then painted.
    void show(int page) {
        view->SetPage(page, true);
        UpdateWindow(view->GetSafeHwnd());
    }
    Cards city;
    HWND site = nullptr;
    std::unique_ptr<NorvPrint::NorvPrintPreviewView> view;
    bool ok = false;
    int pages = 0;
};

preview& the_preview() {
    static preview p;
    return p;
}

double since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

void report(benchmark::State& state, double ours, double base) {
    const double n = double(state.iterations());
    state.counters["ms"] = 1000 * ours / n;
    state.counters["base_ms"] = 1000 * base / n;
    state.counters["ratio"] = base > 0 ? ours / base : 0;
}

void BM_FlipToPage40AgainstPage1(benchmark::State& state) {
    preview& p = the_preview();
    if (!p.ok) {
        state.SkipWithError(("the preview has no printer or fewer than 40 pages: " +
                             std::to_string(p.pages))
                                .c_str());
        return;
    }
    double ours = 0, base = 0;
    const int drawn = p.view->GetCacheRebuilds();
    for (auto _ : state) {
        auto t0 = clock_type::now();
        p.show(1);
        base += since(t0);
        t0 = clock_type::now();
        p.show(40);
        ours += since(t0);
    }
    state.counters["pages"] = p.view->GetPageCount();
    // Each showing drew its page into the window (2 an iteration).
    state.counters["drawn"] = double(p.view->GetCacheRebuilds() - drawn) / double(state.iterations());
    report(state, ours, base);
}
BENCHMARK(BM_FlipToPage40AgainstPage1)->Unit(benchmark::kMillisecond);

void BM_ScrollAPageAgainstPage1(benchmark::State& state) {
    preview& p = the_preview();
    if (!p.ok) {
        state.SkipWithError("the preview has no printer or fewer than 40 pages");
        return;
    }
    double ours = 0, base = 0;
    int page = 20;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        p.show(1);
        base += since(t0);
        state.PauseTiming();
        p.view->SetPage(page, true);
        UpdateWindow(p.view->GetSafeHwnd());
        state.ResumeTiming();
        t0 = clock_type::now();
        p.view->VScroll(NorvPrint::NorvPrintPreviewView::kLineDown, 0);
        UpdateWindow(p.view->GetSafeHwnd());
        ours += since(t0);
        page = page >= 38 ? 20 : page + 1;
    }
    report(state, ours, base);
}
BENCHMARK(BM_ScrollAPageAgainstPage1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
