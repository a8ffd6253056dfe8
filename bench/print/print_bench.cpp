// The printout of a 300-card search: laid out and written to a PDF file
// (the target: under 2 s for about 40 pages), and one page drawn: page 40
// against page 1 of the same layout in the same run (the target: under
// 50 ms and at most twice page 1; counter "ratio" = page 40 / page 1).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/print/print_system.h"
#include "print/print_flow.h"
#include "print/print_service.h"
#include "print/printer_settings.h"
#include "util/utf8.h"

namespace {

// Feeds two benchmarks with the same 300 generated cards, which a PrintService obtains through
// this city context, and prints with one set of file-printer settings shared by the whole process.
// The first benchmark builds a service, prepares it and writes the PDF anew in each iteration. The
// second prepares and lays out once before its loop, then times single page drawings. In both,
// Prepare comes before the drawer is used.
class Cards : public NorvPrint::PrintCityContext {
public:
    // There is no factory to return a reference to, so a call throws; the printout must not need
    // one.
    NorvUtil::ResourceRasterFactory& GetResourceRasterFactory() override { throw 1; }
    void SwitchViewMode(int) override {}
    std::u16string GetCityFullName() override { return u"Светлоярск (ноябрь 2007)"; }
    bool GetPrintableCards(std::vector<NorvPrint::PrintableCard>* out) override {
        for (int i = 0; i < 300; ++i) {
            std::u16string n = unicore::from_utf8(std::to_string(i + 1));
            std::u16string html = u"<html><body style=\"margin:0;font-family:Tahoma;font-size:11px\">"
                                  u"<b>Магазин «Товары " + n + u"»</b><br>";
            // Cards differ in height, from 3 to 8 address blocks in a cycle of six: i = 0 gives 3,
            // i = 5 gives 8, i = 6 gives 3 again.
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
};

// The process id keeps simultaneous runs apart, while within a run the name stays the same, so the
// final unlink finds the file.
std::string temp_pdf() { return "/tmp/norv-bench-print-" + std::to_string(getpid()) + ".pdf"; }

NorvPrint::PrinterSettings& settings() {
    static NorvPrint::PrinterSettings s;
    // A static initialiser, so the device mode is set once, on the first call, before any caller
    // gets the settings.
    static bool set = [] {
        platform_print::device_mode m;
        m.printer = platform_print::kFilePrinter;
        m.paper = "iso_a4_210x297mm";
        m.file = temp_pdf();
        return s.SetDeviceMode(m);
    }();
    (void)set;
    return s;
}

void BM_LayOutAndWriteThePdf(benchmark::State& state) {
    Cards city;
    int pages = 0;
    for (auto _ : state) {
        // A new service each time, so no iteration can reuse the layout of the one before.
        NorvPrint::PrintService service(&city,
                                        [](HDC dc) { return settings().GetPrintableRect(dc); });
        service.Prepare();
        NorvPrint::PrintDialogResult r;
        // Filled in by hand, this result stands for the user's answer, so no dialog is shown.
        r.action = NorvPrint::PrintDialogResult::Action::Print;
        r.mode = settings().GetDeviceMode();
        std::string error;
        if (!NorvPrint::RunPrintDialogResult(settings(), service.GetDrawer(), r, 1, &error))
            state.SkipWithError(error.c_str());
        pages = service.GetDrawer().GetPageCount();
    }
    state.counters["pages"] = pages;
    unlink(temp_pdf().c_str());
}
BENCHMARK(BM_LayOutAndWriteThePdf)->Unit(benchmark::kMillisecond);

void BM_DrawPage40AgainstPage1(benchmark::State& state) {
    Cards city;
    NorvPrint::PrintService service(&city, [](HDC dc) { return settings().GetPrintableRect(dc); });
    service.Prepare();
    HDC ic = settings().CreatePrinterIC();
    NorvPrint::NorvPrintDrawer& drawer = service.GetDrawer();
    drawer.Layout(ic);
    // A shorter printout is measured at its last page: with 37 pages, "page" reports 37.
    const int last = std::min(40, drawer.GetPageCount());
    double first_total = 0, last_total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        drawer.PrintPage(1, ic);
        // One reading ends page 1 and starts the other page, leaving no gap between them.
        auto t1 = std::chrono::steady_clock::now();
        drawer.PrintPage(last, ic);
        auto t2 = std::chrono::steady_clock::now();
        first_total += std::chrono::duration<double>(t1 - t0).count();
        last_total += std::chrono::duration<double>(t2 - t1).count();
    }
    platform_print::delete_dc(ic);
    state.counters["page"] = last;
    state.counters["page1_ms"] = 1000 * first_total / state.iterations();
    state.counters["pageN_ms"] = 1000 * last_total / state.iterations();
    // Both totals cover the same iterations, so their quotient needs no division by the count.
    state.counters["ratio"] = first_total > 0 ? last_total / first_total : 0;
}
BENCHMARK(BM_DrawPage40AgainstPage1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
