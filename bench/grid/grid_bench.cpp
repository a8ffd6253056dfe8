// The result grid at 1920 x 1080 with 2,000 organisation cards of a
// generated city (name, rubrics, address, phones, site and mail of each
// organisation of the city generator's directory, written as the cards'
// HTML):
//   - from SetResults to the first painted screen, against loading and
//     drawing only the cards that fit the screen (ElementHTMLite in the same
//     page frame, each drawn at its place into a screen-sized DC);
//   - a wheel step's repaint (the idle time between steps is not counted),
//     against drawing the rows it newly exposes (each row's background and
//     its cell's drawing into a screen-sized DC);
//   - the memory the grid takes beyond the result list once settled (the
//     heap in use, mallinfo2, mapped blocks included; the process's font
//     caches warmed first), against the layouts of one screenful of cards.
// Counters: "ratio" = (ours) / (baseline) measured in the same run, "ms" per
// operation and "base_ms" per baseline; "rows" newly drawn, "screenful" the
// cards that fit.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <memory>
#include <set>

#include "directory/html_param_context.h"
#include "tests/directory_grid/grid_fixture.h"
#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/org_generator.h"
#include "ui/html/element_htmlite.h"
#include "util/markup.h"
#include "util/text.h"

namespace {

using clock_type = std::chrono::steady_clock;
using namespace grid_test;
constexpr int kWidth = 1920, kHeight = 1080, kCards = 2000;

double since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

void report(benchmark::State& state, double ours, double base) {
    double n = double(state.iterations());
    state.counters["ratio"] = base > 0 ? ours / base : 0;
    state.counters["ms"] = ours / n * 1e3;
    state.counters["base_ms"] = base / n * 1e3;
}

std::u16string esc(const std::u16string& s) {
    return unicore::html_escape(s);
}

// The cards of the generated city's organisations.
std::vector<std::u16string> organisation_cards() {
    citywriter::city_params params;
    params.seed = 7;
    params.size = 1200;
    citywriter::city_model geo = citywriter::city_model_of(params);
    citywriter::org_params op = citywriter::org_params_for(geo, 7);
    op.orgs = kCards;
    op.branches = kCards * 8 / 5;
    op.phones = kCards * 3;
    op.pictures = false;
    citywriter::org_model orgs = citywriter::generate_orgs(geo, op);
    std::vector<std::u16string> out;
    size_t b = 0;
    for (size_t i = 0; i < orgs.orgs.size() && out.size() < size_t(kCards); ++i) {
        const auto& org = orgs.orgs[i];
        std::u16string html =
            u"<div style=\"padding:4px 6px\"><div style=\"font-weight:bold;"
            u"font-size:13px\"><a href=\"org:" +
            unicore::decimal_text(static_cast<long long>(i + 1)) + u"\">" + esc(org.name) +
            u"</a></div>";
        for (uint32_t r : org.rubrics)
            if (r >= 1 && r <= orgs.rub3.size())
                html += u"<div style=\"color:#4e6f45\">" + esc(orgs.rub3[r - 1].name) + u"</div>";
        for (; b < orgs.branches.size() && orgs.branches[b].org <= i + 1; ++b) {
            const auto& br = orgs.branches[b];
            if (br.org != i + 1) continue;
            for (uint32_t a : br.addresses)
                if (a >= 1 && a <= geo.addresses.size()) {
                    const auto& ad = geo.addresses[a - 1];
                    std::u16string street = ad.street >= 1 && ad.street <= geo.streets.size()
                                                ? geo.streets[ad.street - 1].name
                                                : std::u16string();
                    html += u"<div><img src=\"norv:house\" width=\"12\" height=\"12\"> " +
                            esc(street) + u", " + esc(ad.building) + u"</div>";
                }
            for (const auto& ph : br.phones)
                html += u"<div>" + std::u16string(ph.type == 1 ? u"факс " : u"т. ") +
                        esc(ph.phone) +
                        (ph.comment.empty() ? u"" : u" (" + esc(ph.comment) + u")") + u"</div>";
            if (!br.http.empty())
                html +=
                    u"<div><a href=\"http:" + esc(br.http) + u"\">" + esc(br.http) + u"</a></div>";
            if (!br.mailto.empty())
                html += u"<div><a href=\"mailto:" + esc(br.mailto) + u"\">" + esc(br.mailto) +
                        u"</a></div>";
        }
        html += u"</div>";
        out.push_back(std::move(html));
    }
    while (out.size() < size_t(kCards))
        out.push_back(out[out.size() % (out.size() ? out.size() : 1)]);
    return out;
}

struct page {
    grid_window w{kWidth, kHeight};
    std::vector<card_ptr> cards;
    std::u16string head, tail;
    page() {
        w.context.animation.value = false;
        w.paint();  // reads the option: no fades
        for (const auto& html : organisation_cards()) cards.push_back(make_card(html));
        auto params = NorvDirectory::HTMLParamContext::FromContext(&w.context);
        head = params->GetPageHead();
        tail = params->GetPageTail();
    }
    std::shared_ptr<NorvDirectory::DirectoryResultList> list() {
        auto l = std::make_shared<NorvDirectory::DirectoryResultList>();
        for (auto& c : cards) l->Add(c);
        return l;
    }
    void settle() {
        for (int i = 0; i < 1000000 && w.context.loop.on_idle(i); ++i) {
        }
    }
    // The rows in view now.
    std::vector<size_t> visible() const {
        std::vector<size_t> out;
        const int64_t y = w.grid->GetScrollY();
        for (size_t i = 0; i < w.grid->GetRowCount(); ++i)
            if (w.grid->GetRowTop(i) + w.grid->GetRowHeight(i) > y &&
                w.grid->GetRowTop(i) < y + kHeight)
                out.push_back(i);
        return out;
    }
};

// The heap in use, mapped blocks included.
size_t heap_in_use() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

page& the_page() {
    static page* p = new page;  // the drawing layer's objects go first at exit
    return *p;
}

// A screen-sized DC.
struct screen_dc {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(dc, kWidth, kHeight);
    HGDIOBJ old = SelectObject(dc, bmp);
    ~screen_dc() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
};

// Loads and draws the cards that fit one screen; their layouts stay in
// docs when it is given.
size_t load_and_draw_screenful(page& p, HDC dc,
                               std::vector<std::unique_ptr<ElementHTMLite>>* docs = nullptr) {
    const int width = p.w.grid->GetClientWidth();
    int y = 0;
    size_t n = 0;
    for (size_t i = 0; i < p.cards.size() && y < kHeight; ++i, ++n) {
        auto doc = std::make_unique<ElementHTMLite>(u"screen");
        doc->LoadHtml(p.head + p.cards[i]->html + p.tail);
        SIZE s = doc->MeasureAtWidth(width);
        doc->Draw(dc, 0, y, width, s.cy);
        y += s.cy;
        if (docs) docs->push_back(std::move(doc));
    }
    return n;
}

void BM_FirstScreen(benchmark::State& state) {
    page& p = the_page();
    screen_dc target;
    double ours = 0, base = 0;
    size_t screenful = 0;
    for (auto _ : state) {
        auto list = p.list();
        auto t0 = clock_type::now();
        p.w.grid->SetResults(list);
        p.w.paint();
        ours += since(t0);
        auto t1 = clock_type::now();
        screenful = load_and_draw_screenful(p, target.dc);
        base += since(t1);
    }
    report(state, ours, base);
    state.counters["screenful"] = double(screenful);
}
BENCHMARK(BM_FirstScreen)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_WheelStep(benchmark::State& state) {
    page& p = the_page();
    p.w.grid->SetResults(p.list());
    p.w.paint();
    p.settle();
    SetFocus(p.w.hwnd());
    screen_dc target;
    double ours = 0, base = 0, rows = 0, repaint = 0;
    for (auto _ : state) {
        if (p.w.grid->GetScrollY() >= p.w.grid->GetMaxScrollY()) {
            state.PauseTiming();
            p.w.grid->ScrollTo(0);
            p.w.paint();
            p.settle();
            state.ResumeTiming();
        }
        const std::vector<size_t> before = p.visible();
        auto t0 = clock_type::now();
        win32_input::mouse_wheel(p.w.top, -120, 500, 500);
        p.w.pump();
        ours += since(t0);
        // The rows the step newly exposed, drawn by their cells.
        std::set<size_t> old(before.begin(), before.end());
        auto t1 = clock_type::now();
        const int64_t y = p.w.grid->GetScrollY();
        for (size_t i : p.visible()) {
            if (old.count(i)) continue;
            const int dy = static_cast<int>(p.w.grid->GetRowTop(i) - y);
            // The row: its zebra background, then its cell.
            RECT row{0, dy, p.w.grid->GetClientWidth(), dy + p.w.grid->GetRowHeight(i)};
            HBRUSH zebra =
                CreateSolidBrush(NorvDirectory::DirectoryAnimation::RowColor(int64_t(i)));
            FillRect(target.dc, &row, zebra);
            DeleteObject(zebra);
            SetViewportOrgEx(target.dc, 0, dy, nullptr);
            NorvCore::IDevRectPtr band(NorvUtil::DevRectFromXY(0, 0, p.w.grid->GetClientWidth(),
                                                               p.w.grid->GetRowHeight(i)),
                                       false);
            p.w.grid->GetRowCell(i)->Draw(target.dc, band);
            rows += 1;
        }
        SetViewportOrgEx(target.dc, 0, 0, nullptr);
        base += since(t1);
        state.PauseTiming();
        p.settle();  // the idle time between two steps
        auto t2 = clock_type::now();
        p.w.paint();
        repaint += since(t2);
        state.ResumeTiming();
    }
    state.counters["repaint_ms"] = repaint / double(state.iterations()) * 1e3;
    report(state, ours, base);
    state.counters["rows"] = rows / double(state.iterations());
}
BENCHMARK(BM_WheelStep)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_Memory(benchmark::State& state) {
    page& p = the_page();
    screen_dc target;
    double ours = 0, base = 0, bound = 0;
    // A first round fills the process's font and glyph caches, which are
    // nobody's layouts.
    p.w.grid->SetResults(p.list());
    p.w.paint();
    p.settle();
    for (auto _ : state) {
        p.w.grid->SetResults(nullptr);
        p.settle();
        auto list = p.list();
        const size_t before = heap_in_use();
        p.w.grid->SetResults(list);
        bound += double(heap_in_use() - before);
        p.w.paint();
        p.settle();
        const size_t after = heap_in_use();
        ours += double(after > before ? after - before : 0);
        std::vector<std::unique_ptr<ElementHTMLite>> docs;
        const size_t b0 = heap_in_use();
        load_and_draw_screenful(p, target.dc, &docs);
        const size_t b1 = heap_in_use();
        base += double(b1 > b0 ? b1 - b0 : 0);
    }
    state.counters["ratio"] = base > 0 ? ours / base : 0;
    state.counters["grid_kib"] = ours / double(state.iterations()) / 1024;
    state.counters["screenful_kib"] = base / double(state.iterations()) / 1024;
    state.counters["live_layouts"] = double(p.w.grid->GetLiveLayoutCount());
    state.counters["bound_kib"] = bound / double(state.iterations()) / 1024;
}
BENCHMARK(BM_Memory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
