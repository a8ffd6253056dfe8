// The HTML layer on a callout document of about 2 KB and a result card of
// about 5 KB: loading and measuring, drawing, and opening a callout whole
// (ElementHTMLite: load, measure on a copy, draw), each against
// drawing the same text with DrawTextW in the same run.  Reported: the time
// of the HTML work, the DrawTextW time of the document's text ("drawtext_s")
// and their ratio.  A callout must open within one frame (16 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/html/view.h"
#include "ui/html/element_htmlite.h"
#include "util/utf8.h"

namespace {

// The canvas, the prepared view and the DrawTextW rectangle share this size, so both sides draw
// into the same area.
constexpr int kWidth = 320, kHeight = 600;

// Leaves body and html open; each document builder appends its content and the closing tags. The
// 11px Tahoma set here is what drawtext_run imitates.
std::u16string head() {
    return u"<html><head><style>body {margin-top:0px; margin-bottom:0px; margin-left:0px; "
           u"margin-right:0px;}html {background-color: transparent; font-family:Tahoma; "
           u"font-size:11px;}.non_printable{}.printable{}</style></head><body>";
}

// Six address and phone row pairs, numbered 10 to 15, make up the bulk of the text. Changing the
// loop count changes the size that the "bytes" counter reports.
std::u16string callout_document() {
    std::u16string d = head();
    d += u"<div style='padding:4px'><b>Торговый центр «Галерея»</b><br>"
         u"<table border=0 cellspacing=0 cellpadding=2>";
    for (int i = 0; i < 6; ++i)
        d += u"<tr><td valign=top><font color=#808080>Адрес:</font></td><td>ул. Ленина, д. " +
             unicore::from_utf8(std::to_string(10 + i)) +
             u", корпус 2, 3 этаж</td></tr><tr><td><font color=#808080>Тел.:</font></td>"
             u"<td>(3812) 25-25-" +
             unicore::from_utf8(std::to_string(10 + i)) + u"</td></tr>";
    d += u"</table><a href='gbp:1'>Подробнее</a>&nbsp;|&nbsp;<a href='gbp:2'>Как добраться</a>"
         u"</div></body></html>";
    return d;
}

std::u16string card_document() {
    std::u16string d = head();
    d += u"<table width='100%' border=0 cellspacing=0 cellpadding=3><tr><td valign=top>"
         u"<b style='font-size:13px'>Автосервис «Колесо»</b><br>";
    // Eight branch blocks, each with its own link, so styled runs and anchors weigh more here than
    // in the callout.
    for (int i = 0; i < 8; ++i)
        d += u"<div class=printable><font color=#808080>Филиал " +
             unicore::from_utf8(std::to_string(i + 1)) + u":</font> пр. Мира, " +
             unicore::from_utf8(std::to_string(30 + i)) +
             u", вход со двора; пн-пт 9:00-20:00, сб 10:00-16:00; тел. (3812) 44-" +
             unicore::from_utf8(std::to_string(10 + i)) + u"-00, <a href='gbp:" +
             unicore::from_utf8(std::to_string(i)) + u"'>показать на карте</a></div>";
    d += u"<div>Рубрики: <a href='r:1'>Автосервисы</a>, <a href='r:2'>Шиномонтаж</a>, "
         u"<a href='r:3'>Автомойки</a>, <a href='r:4'>Запчасти</a></div>"
         u"<div>Сайт: <a href='http://koleso.example/'>koleso.example</a>, почта: "
         u"<a href='mailto:info@koleso.example'>info@koleso.example</a></div>"
         u"</td><td width=40 valign=top align=right><button id=expand>+</button></td></tr>"
         u"</table></body></html>";
    return d;
}

// The document's text in lines of about the width's worth of characters,
// broken at spaces, for DrawTextW.
std::u16string plain_text(const std::u16string& doc) {
    // Parsing the document and reading the body's text keeps tags and the head's style rules out
    // of the baseline.
    html::view v;
    v.load(doc);
    std::u16string all = v.body().text(), text;
    std::size_t line = 0;
    for (char16_t c : all) {
        if (c == u'\n' || c == u'\r' || c == u'\t') c = u' ';
        // A line breaks at the first space after at least 50 characters, and the newline replaces
        // that space, so the length doesn't change. If character 50 falls inside a word, the word
        // is finished first. A no-break space doesn't match and never breaks a line.
        if (c == u' ' && line >= 50) {
            text += u'\n';
            line = 0;
            continue;
        }
        text += c;
        ++line;
    }
    return text;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct canvas {
    // Members initialise in declaration order, so dc and bm must stay above old, which uses both.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(nullptr, kWidth, kHeight);
    HGDIOBJ old = SelectObject(dc, bm);
    ~canvas() {
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
    // Called outside the timed spans, so the fill is not charged to either side.
    void clear() {
        RECT r{0, 0, kWidth, kHeight};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
};

double drawtext_run(canvas& c, const std::u16string& text) {
    LOGFONTW lf{};
    // A negative height asks for the character height rather than the cell height: 11 pixels,
    // matching the documents' font-size.
    lf.lfHeight = -11;
    const char16_t face[] = u"Tahoma";
    // std::end of the array lies past its terminating zero, so the zero is copied too.
    std::copy(std::begin(face), std::end(face), lf.lfFaceName);
    HFONT f = CreateFontIndirectW(&lf);
    auto t0 = std::chrono::steady_clock::now();
    HGDIOBJ old = SelectObject(c.dc, f);
    RECT r{0, 0, kWidth, kHeight};
    // Without DT_WORDBREAK lines end only at the newlines plain_text put in, so no wrapping is
    // timed. DT_NOPREFIX keeps an ampersand from being taken as an underline mark.
    DrawTextW(c.dc, text.c_str(), static_cast<int>(text.size()), &r, DT_LEFT | DT_NOPREFIX);
    // The font is deselected before it is deleted below; its creation and deletion both stay
    // outside the timed span.
    SelectObject(c.dc, old);
    GdiFlush();
    double t = seconds_since(t0);
    DeleteObject(f);
    return t;
}

// Selects what html_run times: a fresh load with measuring, drawing alone, or the whole opening
// through ElementHTMLite.
enum class work { load_measure, draw, open_callout };

// Only work::draw uses ready; the other two build their own document inside the timed span, so no
// state carries over between iterations.
double html_run(canvas& c, const std::u16string& doc, work w, html::view& ready) {
    if (w == work::draw) {
        auto t0 = std::chrono::steady_clock::now();
        ready.draw(c.dc, RECT{0, 0, kWidth, kHeight});
        GdiFlush();
        return seconds_since(t0);
    }
    if (w == work::load_measure) {
        auto t0 = std::chrono::steady_clock::now();
        html::view v;
        v.load(doc);
        v.set_view_width(kWidth);
        // The size itself is dropped; obtaining it is the work being timed.
        v.content_size();
        // The return value is computed before v is destroyed, so tearing the document down isn't
        // counted. The same holds for e below.
        return seconds_since(t0);
    }
    auto t0 = std::chrono::steady_clock::now();
    ElementHTMLite e;
    e.LoadHtml(doc);
    e.SetLayoutWidth(0);
    SIZE s = e.Measure();
    // The drawn size is capped at the canvas: a measured 400 x 200 would be drawn as 320 x 200.
    e.Draw(c.dc, 0, 0, std::min<int>(s.cx, kWidth), std::min<int>(s.cy, kHeight));
    GdiFlush();
    return seconds_since(t0);
}

void run(benchmark::State& state, const std::u16string& doc, work w) {
    canvas c;
    std::u16string text = plain_text(doc);
    // Loaded, sized and measured once before the loop, so that work::draw starts from a prepared
    // view instead of paying for loading in each iteration.
    html::view ready;
    ready.load(doc);
    ready.set_view_size(kWidth, kHeight);
    ready.content_size();
    double html_total = 0, text_total = 0;
    for (auto _ : state) {
        c.clear();
        double t = drawtext_run(c, text);
        // The second clear removes the baseline's text, so the HTML is drawn on the same white
        // ground as the text was.
        c.clear();
        double h = html_run(c, doc, w, ready);
        text_total += t;
        html_total += h;
        // The reported time is the HTML work alone; the DrawTextW time goes only into the
        // counters.
        state.SetIterationTime(h);
    }
    // UTF-16 takes two bytes per code unit, so a document of 1,000 units reports 2,000.
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(doc.size() * 2));
    state.counters["chars"] = benchmark::Counter(static_cast<double>(text.size()));
    state.counters["drawtext_s"] = benchmark::Counter(text_total / state.iterations());
    // A ratio of totals, not a mean of per-iteration ratios: 6 ms of HTML over 2 ms of text gives
    // 3. A zero text time reports 0 instead of dividing.
    state.counters["ratio"] = benchmark::Counter(text_total > 0 ? html_total / text_total : 0);
}

void BM_CalloutLoadMeasure(benchmark::State& s) {
    run(s, callout_document(), work::load_measure);
}
void BM_CalloutDraw(benchmark::State& s) {
    run(s, callout_document(), work::draw);
}
void BM_CalloutOpen(benchmark::State& s) {
    run(s, callout_document(), work::open_callout);
}
void BM_CardLoadMeasure(benchmark::State& s) {
    run(s, card_document(), work::load_measure);
}
void BM_CardDraw(benchmark::State& s) {
    run(s, card_document(), work::draw);
}

// UseManualTime makes the library take the value from SetIterationTime; without it the clears and
// the DrawTextW run would count as well.
BENCHMARK(BM_CalloutLoadMeasure)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalloutDraw)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalloutOpen)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardLoadMeasure)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardDraw)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
