// The engine's windowless view: layout at widths, the CSS extensions of the
// program's documents, images from the image source only, DOM access and
// changes, mouse events, behaviours, scrolling and page breaks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/html/css_dialect.h"
#include "platform/html/view.h"
#include "tests/platform/html/html_test_support.h"

namespace {

using html_test::canvas;
using html_test::recording_host;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

const char kWords[] =
    "<html><body style='margin:0;font-family:Arial;font-size:12px'>"
    "<p id=p style='margin:0'>one two three four five six seven eight nine ten eleven twelve "
    "thirteen fourteen fifteen sixteen</p></body></html>";

TEST(HtmlView, MeasuresAtSeveralWidths) {
    html::view v;
    ASSERT_TRUE(v.load_utf8(kWords));
    v.set_view_width(0);
    SIZE preferred = v.content_size();
    int widest = v.used_width();
    EXPECT_GT(widest, 200);
    EXPECT_EQ(preferred.cx, widest);
    int line = preferred.cy;
    EXPECT_GT(line, 8);
    int previous_height = line;
    for (int width : {widest, widest / 2, widest / 4, 40}) {
        v.set_view_width(width);
        SIZE s = v.content_size();
        EXPECT_EQ(s.cx, width) << width;
        EXPECT_GE(s.cy, previous_height) << width;
        EXPECT_LE(v.used_width(), std::max(width, v.intrinsic_width(false))) << width;
        previous_height = s.cy;
    }
    EXPECT_GE(previous_height, 8 * line);  // a word a line at 40 pixels
    EXPECT_GT(v.intrinsic_width(true), v.intrinsic_width(false));
}

TEST(HtmlView, IntrinsicWidthsAreFoundByLayout) {
    html::view v;
    ASSERT_TRUE(v.load_utf8(
        "<html><body style='margin:0;font-family:Arial;font-size:12px'>"
        "<div id=max style='width:max-intrinsic;padding:0 3px'>alpha beta gamma</div>"
        "<div id=min style='width:min-intrinsic'>alpha beta gamma</div>"
        "<div id=last style='width:min-intrinsic; width:max-intrinsic;'>alpha beta gamma</div>"
        "<div id=plain>alpha beta gamma</div></body></html>"));
    v.set_view_width(400);
    auto width = [&](const char16_t* id) {
        RECT r = v.element_rect(v.find_by_id(id));
        return r.right - r.left;
    };
    EXPECT_EQ(width(u"plain"), 400);
    int max = width(u"max"), min = width(u"min");
    EXPECT_LT(max, 200);
    EXPECT_GT(max, min * 2);             // three words against the longest one
    EXPECT_EQ(width(u"last"), max - 6);  // the later declaration wins; no padding there
    // The preferred size of a document of a max-intrinsic body is its text.
    html::view about;
    ASSERT_TRUE(
        about.load_utf8("<html><body style='margin:4px;width:max-intrinsic;"
                        "font-family:Arial;font-size:12px'>alpha beta gamma</body></html>"));
    about.set_view_width(0);
    EXPECT_EQ(about.content_size().cx, max - 6 + 8);
}

TEST(HtmlView, FlexUnitsAndOverflowNone) {
    html::view v;
    ASSERT_TRUE(v.load_utf8(
        "<html><body style='margin:0'>"
        "<div id=flex style='width:100%%;padding:0 5px;height:10px;background:#0000ff'></div>"
        "<div id=cut style='overflow:hidden;height:10px'>"
        "<div style='height:40px;background:#ff0000'></div></div>"
        "<div style='height:40px'></div>"
        "<div id=none style='overflow:none;height:10px'>"
        "<div style='height:40px;background:#00ff00'></div></div></body></html>"));
    auto c = html_test::render(v, 100, 160);
    RECT flex = v.element_rect(v.find_by_id(u"flex"));
    EXPECT_EQ(flex.right - flex.left, 100);  // fills the width, padding included
    EXPECT_EQ(c->at(99, 5), kBlue);
    RECT cut = v.element_rect(v.find_by_id(u"cut"));
    EXPECT_EQ(c->at(50, cut.top + 5), kRed);
    EXPECT_EQ(c->at(50, cut.top + 12), kWhite);  // clipped below its 10 pixels
    RECT none = v.element_rect(v.find_by_id(u"none"));
    EXPECT_EQ(c->at(50, none.top + 30), kGreen);  // shown whole
}

// A view of visible overflow lays out and draws as the same document with
// overflow-x and overflow-y "none" written on every element: nothing is
// clipped (an inline hidden overflow, a stylesheet's auto, the root's), a
// float no longer makes its hidden parent grow; the tree keeps its styles,
// and the setting holds for the next document loaded.
TEST(HtmlView, OverflowVisibleEverywhereIsOverflowNoneOnEveryElement) {
    const char doc[] =
        "<html><head><style>html{overflow:hidden} .scroll{overflow:auto;height:12px}</style>"
        "</head><body style='margin:0;font-family:Arial;font-size:12px'>"
        "<div id=cut style='overflow:hidden;height:10px'>"
        "<div style='height:40px;background:#ff0000'></div></div><div style='height:40px'></div>"
        "<div class=scroll><div style='height:30px;background:#0000ff'>a b c</div></div>"
        "<div id=holder style='overflow:hidden;background:#00ff00'>"
        "<div style='float:left;width:20px;height:50px;background:#0000ff'></div>x</div>"
        "<p>one two three</p></body></html>";
    html::view written, flagged, plain;
    ASSERT_TRUE(written.load_utf8(doc));
    written.set_style_everywhere("overflow-y", "none");
    written.set_style_everywhere("overflow-x", "none");
    flagged.set_overflow_visible(true);
    ASSERT_TRUE(flagged.load_utf8(doc));
    ASSERT_TRUE(plain.load_utf8(doc));
    for (html::view* v : {&written, &flagged, &plain}) v->set_view_width(120);
    const SIZE ws = written.content_size(), fs = flagged.content_size();
    EXPECT_EQ(fs.cx, ws.cx);
    EXPECT_EQ(fs.cy, ws.cy);
    const int h = std::max<int>(ws.cy, plain.content_size().cy) + 10;
    auto pixels = [&](html::view& v) {
        canvas c(120, h);
        v.draw_rows(c.dc(), 0, h);
        return c.picture().pixels;
    };
    const auto expected = pixels(written);
    EXPECT_TRUE(pixels(flagged) == expected);
    EXPECT_FALSE(pixels(plain) == expected);  // the clipping shows without either
    const RECT cut = flagged.element_rect(flagged.find_by_id(u"cut"));
    canvas c(120, h);
    flagged.draw_rows(c.dc(), 0, h);
    EXPECT_EQ(c.at(50, cut.top + 30), kRed);  // the inner block shown past the 10 pixels
    EXPECT_EQ(pixels(plain)[size_t(cut.top + 30) * 120 + 50] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(flagged.html().find(u"overflow-y"), std::u16string::npos);
    // Kept for the next document.
    ASSERT_TRUE(flagged.load_utf8(doc));
    flagged.set_view_width(120);
    EXPECT_EQ(flagged.content_size().cy, ws.cy);
    EXPECT_TRUE(pixels(flagged) == expected);
    flagged.set_overflow_visible(false);
    EXPECT_FALSE(pixels(flagged) == expected);
}

TEST(HtmlView, NineSliceAndStretchedBackgrounds) {
    // A 24 x 24 frame: 8-pixel red corners, green edges, a blue centre.
    auto frame = std::make_shared<imaging::picture>();
    frame->width = frame->height = 24;
    frame->pixels.resize(24 * 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            bool ex = x < 8 || x >= 16, ey = y < 8 || y >= 16;
            frame->pixels[y * 24 + x] =
                ex && ey ? 0xFFFF0000 : (ex || ey ? 0xFF00FF00 : 0xFF0000FF);
        }
    auto source = std::make_shared<html_test::images>();
    source->pictures["frame"] = frame;
    html::view v;
    v.set_image_source(source);
    ASSERT_TRUE(
        v.load_utf8("<html><body style='margin:0'>"
                    "<div style='width:100px;height:60px;background-image:url(frame);"
                    "background-repeat:expand;background-position:8px 8px 8px 8px'></div>"
                    "<div style='width:100px;height:60px;background-image:url(frame);"
                    "background-repeat:stretch'></div></body></html>"));
    auto c = html_test::render(v, 120, 130);
    struct probe {
        int x, y;
        COLORREF c;
    } probes[] = {
        {3, 3, kRed},
        {96, 3, kRed},
        {3, 56, kRed},
        {96, 56, kRed},  // corners kept
        {50, 3, kGreen},
        {3, 30, kGreen},
        {96, 30, kGreen},
        {50, 56, kGreen},  // edges stretched
        {50, 30, kBlue},
        {12, 12, kBlue},
        {87, 47, kBlue},  // centre stretched
        {110, 30, kWhite},
        // Stretched: the corners grow with the box (a third of 100 x 60).
        {20, 60 + 8, kRed},
        {50, 60 + 30, kBlue},
        {50, 60 + 4, kGreen},
    };
    for (const auto& p : probes) EXPECT_EQ(c->at(p.x, p.y), p.c) << p.x << "," << p.y;
}

TEST(HtmlView, ImagesComeOnlyFromTheImageSource) {
    // A file of the name lies in the current folder; it must not be read.
    std::ofstream("norv-html-test-red.png") << "not read";
    auto source = std::make_shared<html_test::images>();
    source->pictures["dot"] = html_test::solid(10, 10, 0xFF0000FF);
    source->pictures["half"] = html_test::solid(10, 10, 0x800000FF);
    html::view v;
    v.set_image_source(source);
    ASSERT_TRUE(v.load_utf8(
        "<html><body style='margin:0'><img src=dot><img src=norv-html-test-red.png>"
        "<img src=half><div style='height:10px;width:30px;background:url(dot) repeat-x'></div>"
        "<link rel=stylesheet href=norv-html-test-red.png><script>document.write('x')</script>"
        "</body></html>"));
    auto c = html_test::render(v, 60, 60);
    std::vector<html::element> imgs = v.select("img");
    ASSERT_EQ(imgs.size(), 3u);
    RECT dot = v.element_rect(imgs[0]), missing = v.element_rect(imgs[1]);
    RECT half = v.element_rect(imgs[2]);
    EXPECT_EQ(dot.right - dot.left, 10);
    EXPECT_EQ(c->count(kBlue, dot), 100);
    EXPECT_EQ(missing.right - missing.left, 0);  // no picture of that name: no box
    EXPECT_EQ(c->at(half.left + 5, half.top + 5), RGB(127, 127, 255));  // half transparent
    RECT tile = v.element_rect(v.select_one("div"));
    EXPECT_EQ(c->count(kBlue, RECT{0, tile.top, 30, tile.top + 10}), 300);  // tiled across
    for (const auto& name : source->asked) EXPECT_NE(name.find('/'), 0u);
    EXPECT_TRUE(std::find(source->asked.begin(), source->asked.end(), "norv-html-test-red.png") !=
                source->asked.end());  // asked of the source, and only there
    std::filesystem::remove("norv-html-test-red.png");
    // The script stays in the document but is never run nor shown.
    EXPECT_NE(v.html_utf8().find("<script>"), std::string::npos);
}

TEST(HtmlView, LinksButtonsAndMouseUps) {
    html::view v;
    recording_host host;
    v.set_host(&host);
    ASSERT_TRUE(v.load_utf8(
        "<html><body style='margin:0;font-size:14px'>"
        "<p id=p1><a id=a1 href='gbp:1'><b id=b1>first link</b></a></p>"
        "<p id=p2><span id=s1 style='behavior:hyperlink' href='doClear'>span link</span></p>"
        "<p id=p3><a id=a2 name=nolink>not a link</a></p>"
        "<p id=p4><button id=go>Go</button> <input id=in type=button value=Press></p>"
        "</body></html>"));
    html::register_standard_behaviors();
    v.update();
    html_test::render(v, 300, 200);
    host.events.clear();
    auto click_on = [&](const char16_t* id) {
        POINT m = html_test::middle(v, v.find_by_id(id));
        html_test::click(v, m.x, m.y);
    };
    auto events = [&] {
        std::vector<std::string> e;
        for (auto& s : host.events)
            if (s.compare(0, 6, "cursor") != 0) e.push_back(s);
        host.events.clear();
        return e;
    };
    click_on(u"b1");
    EXPECT_EQ(events(), (std::vector<std::string>{"up <b>", "link gbp:1 <a>"}));
    click_on(u"s1");
    EXPECT_EQ(events(), (std::vector<std::string>{"up <span>", "link doClear <span>"}));
    click_on(u"a2");
    EXPECT_EQ(events(), (std::vector<std::string>{"up <a>"}));
    click_on(u"go");
    EXPECT_EQ(events(), (std::vector<std::string>{"up <button>", "button go"}));
    click_on(u"in");
    EXPECT_EQ(events(), (std::vector<std::string>{"up <input>", "button in"}));
    // Pressed on a link and released elsewhere: no link.
    POINT a = html_test::middle(v, v.find_by_id(u"b1"));
    POINT b = html_test::middle(v, v.find_by_id(u"go"));
    v.on_mouse(html::mouse_event::down, a.x, a.y, html::kButtonLeft, 0);
    v.on_mouse(html::mouse_event::up, b.x, b.y, html::kButtonLeft, 0);
    EXPECT_EQ(events(), (std::vector<std::string>{"up <button>"}));
    // With Ctrl held the mouse-up is not a plain click; the link still is.
    v.on_mouse(html::mouse_event::down, a.x, a.y, html::kButtonLeft, html::kKeyControl);
    v.on_mouse(html::mouse_event::up, a.x, a.y, html::kButtonLeft, html::kKeyControl);
    EXPECT_EQ(events(), (std::vector<std::string>{"link gbp:1 <a>"}));
}

TEST(HtmlView, HoverChangesCursorAndStyle) {
    html::view v;
    recording_host host;
    v.set_host(&host);
    html::register_standard_behaviors();
    ASSERT_TRUE(v.load_utf8(
        "<html><head><style>a{color:#0000ff;text-decoration:none} a:hover{color:#ff0000}"
        "</style></head><body style='margin:0;font-size:20px'>"
        "<a id=a href=x>WWWW</a><p id=p>text</p></body></html>"));
    html_test::render(v, 200, 100);
    RECT r = v.element_rect(v.find_by_id(u"a"));
    POINT m = html_test::middle(v, v.find_by_id(u"a"));
    RECT box{r.left, r.top, r.right, r.bottom};
    auto before = html_test::render(v, 200, 100);
    EXPECT_GT(before->count(kBlue, box) + before->count_not(kWhite, box), 0);
    int refreshes = host.refreshes;
    EXPECT_TRUE(v.on_mouse(html::mouse_event::move, m.x, m.y, 0, 0));
    EXPECT_GT(host.refreshes, refreshes);
    EXPECT_EQ(v.cursor(), 13);
    EXPECT_NE(std::find(host.events.begin(), host.events.end(), "cursor 13"), host.events.end());
    canvas after(200, 100);
    v.draw(after.dc(), RECT{0, 0, 200, 100});
    int red = 0, blue = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            COLORREF c = after.at(x, y);
            if (GetRValue(c) > 200 && GetBValue(c) < 80) ++red;
            if (GetBValue(c) > 200 && GetRValue(c) < 80) ++blue;
        }
    EXPECT_GT(red, 20);
    EXPECT_EQ(blue, 0);
    v.on_mouse(html::mouse_event::leave, 0, 0, 0, 0);
    EXPECT_EQ(v.cursor(), 0);
}

TEST(HtmlView, ElementsAtPointsAndTheirRelatives) {
    html::view v;
    ASSERT_TRUE(
        v.load_utf8("<html><body style='margin:0;font-size:14px'><table id=t cellspacing=0>"
                    "<tr><td id=c1 class='cell x' title='first'>one <b id=bold>two</b></td>"
                    "<td id=c2>three</td></tr></table></body></html>"));
    html_test::render(v, 200, 100);
    POINT m = html_test::middle(v, v.find_by_id(u"bold"));
    html::element e = v.element_at(m.x, m.y);
    ASSERT_TRUE(e);
    EXPECT_EQ(e.tag(), "b");
    std::vector<std::string> chain;
    for (html::element p = e; p; p = p.parent()) chain.push_back(p.tag());
    EXPECT_EQ(chain, (std::vector<std::string>{"b", "td", "tr", "tbody", "table", "body", "html"}));
    EXPECT_EQ(e.parent().attribute("title"), u"first");
    EXPECT_FALSE(v.element_at(m.x, 95));  // below the content
    EXPECT_FALSE(v.root().parent());
    EXPECT_EQ(v.select("td.x").size(), 1u);
    EXPECT_EQ(v.select("td").size(), 2u);
    EXPECT_EQ(v.select_one("html").tag(), "html");
    EXPECT_TRUE(v.select("<<").empty());
    EXPECT_EQ(v.find_by_id(u"c2").text(), u"three");
    EXPECT_FALSE(v.find_by_id(u"none"));
}

TEST(HtmlView, ChangesGoToTheTreeAndTheRendering) {
    html::view v;
    ASSERT_TRUE(
        v.load_utf8("<html><body style='margin:0'><div id=box "
                    "style='height:20px;background-color:#ff0000'></div>"
                    "<p id=p>a<b>b</b></p></body></html>"));
    html::element box = v.find_by_id(u"box");
    EXPECT_EQ(html_test::render(v, 50, 50)->at(10, 10), kRed);
    ASSERT_TRUE(v.set_attribute(box, "style", u"height:20px;background-color:#0000ff"));
    EXPECT_EQ(html_test::render(v, 50, 50)->at(10, 10), kBlue);
    EXPECT_EQ(v.find_by_id(u"box"), box);  // handles survive the rebuild

    struct row {
        html::placement where;
        const char* result;
    } rows[] = {
        {html::placement::replace_content, "<p id=\"p\"><i>x</i></p>"},
        {html::placement::insert_at_start, "<p id=\"p\"><i>x</i>a<b>b</b></p>"},
        {html::placement::append, "<p id=\"p\">a<b>b</b><i>x</i></p>"},
        {html::placement::replace_element, "<i>x</i>"},
        {html::placement::insert_before, "<i>x</i><p id=\"p\">a<b>b</b></p>"},
        {html::placement::insert_after, "<p id=\"p\">a<b>b</b></p><i>x</i>"},
    };
    for (const auto& r : rows) {
        html::view w;
        ASSERT_TRUE(w.load_utf8("<body><p id=p>a<b>b</b></p></body>"));
        ASSERT_TRUE(w.set_html(w.find_by_id(u"p"), r.where, "<i>x</i>"));
        EXPECT_EQ(html::inner_html(*w.body().node()), r.result);
        EXPECT_GT(w.content_size().cy, 0);
    }
    html::view w;
    ASSERT_TRUE(w.load_utf8("<body><p id=p>a</p></body>"));
    EXPECT_FALSE(w.set_html(w.root(), html::placement::insert_before, "<p>x</p>"));
    EXPECT_TRUE(w.set_html(w.find_by_id(u"p"), html::placement::replace_content, ""));
    EXPECT_EQ(html::inner_html(*w.body().node()), "<p id=\"p\"></p>");

    html::view s;
    ASSERT_TRUE(s.load_utf8("<body><p style='color:red; overflow : auto'>a</p><hr></body>"));
    s.set_style_everywhere("overflow", "none", "hr");
    EXPECT_EQ(s.html_utf8(),
              "<html style=\"overflow:none;\"><head style=\"overflow:none;\"></head>"
              "<body style=\"overflow:none;\"><p style=\"color:red;overflow:none;\">a</p><hr>"
              "</body></html>");
}

TEST(HtmlView, PrintAndScreenMedia) {
    const char doc[] =
        "<html><head><style>@media print { p { color:#ff0000 } }"
        "@media screen { p { color:#0000ff } }</style></head><body style='margin:0;"
        "font-size:30px'><p style='margin:0'>WWW</p></body></html>";
    for (bool print : {false, true}) {
        html::view v(print ? "print" : "screen");
        ASSERT_TRUE(v.load_utf8(doc));
        auto c = html_test::render(v, 100, 40);
        int reds = 0, blues = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 100; ++x) {
                COLORREF p = c->at(x, y);
                reds += GetRValue(p) > 200 && GetBValue(p) < 80;
                blues += GetBValue(p) > 200 && GetRValue(p) < 80;
            }
        EXPECT_EQ(reds > 0, print);
        EXPECT_EQ(blues > 0, !print);
    }
}

TEST(HtmlView, ScrollsWhenTheContentIsTaller) {
    html::view v;
    std::string doc = "<html><body style='margin:0;font-size:12px'>";
    for (int i = 0; i < 40; ++i)
        doc += "<p style='margin:0;height:20px' id=p" + std::to_string(i) + ">row</p>";
    doc += "</body></html>";
    ASSERT_TRUE(v.load_utf8(doc));
    auto c = html_test::render(v, 200, 100);
    EXPECT_EQ(v.max_scroll_y(), 800 - 100);
    EXPECT_NE(c->at(195, 5), kWhite);  // the scroll bar
    EXPECT_TRUE(v.on_wheel(-1, 10, 10));
    EXPECT_EQ(v.scroll_y(), 48);
    EXPECT_FALSE(v.on_wheel(100, 10, 10) && v.scroll_y() != 0);
    EXPECT_EQ(v.scroll_y(), 0);
    v.scroll_into_view(v.find_by_id(u"p39"));
    EXPECT_EQ(v.scroll_y(), 700);
    EXPECT_EQ(v.element_at(10, 95).attribute("id"), u"p39");
    v.scroll_into_view(v.find_by_id(u"p2"));
    EXPECT_EQ(v.scroll_y(), 40);
    // Dragging the thumb to the bottom of the track.
    RECT before{};
    (void)before;
    v.set_scroll_y(0);
    v.on_mouse(html::mouse_event::down, 195, 2, html::kButtonLeft, 0);
    v.on_mouse(html::mouse_event::move, 195, 200, html::kButtonLeft, 0);
    v.on_mouse(html::mouse_event::up, 195, 200, html::kButtonLeft, 0);
    EXPECT_EQ(v.scroll_y(), v.max_scroll_y());
    // A hidden overflow has no bar and does not scroll by the wheel.
    html::view hidden;
    ASSERT_TRUE(hidden.load_utf8("<html style='overflow:hidden'>" + doc.substr(6)));
    auto h = html_test::render(hidden, 200, 100);
    EXPECT_EQ(h->at(195, 5), kWhite);
    EXPECT_FALSE(hidden.on_wheel(-1, 10, 10));
}

// A behaviour of the tests: asks for a timer when attached and counts ticks.
class ticker : public html::behavior {
public:
    static inline int ticks = 0;
    void attached(html::view& v, const html::element& e) override { v.request_timer(e, 7, 100); }
    bool on_timer(html::view& v, const html::element& e, unsigned id) override {
        ++ticks;
        v.request_timer(e, id, 0);
        v.notify(42, 1, 2);
        return true;
    }
};

TEST(HtmlView, BehavioursGetTimers) {
    html::register_behavior("test-ticker", [] { return std::make_shared<ticker>(); });
    EXPECT_TRUE(html::has_behavior("test-ticker"));
    EXPECT_TRUE(html::has_behavior("button"));
    html::view v;
    recording_host host;
    v.set_host(&host);
    ASSERT_TRUE(
        v.load_utf8("<body><div style='behavior:test-ticker'>t</div>"
                    "<div style='behavior:unknown-one'>u</div></body>"));
    v.content_size();
    EXPECT_NE(std::find(host.events.begin(), host.events.end(), "timer 7 100"), host.events.end());
    ticker::ticks = 0;
    v.on_timer(7);
    v.on_timer(7);  // stopped by the first tick
    v.on_timer(99);
    EXPECT_EQ(ticker::ticks, 1);
    EXPECT_NE(std::find(host.events.begin(), host.events.end(), "timer 7 0"), host.events.end());
    EXPECT_NE(std::find(host.events.begin(), host.events.end(), "notify 42"), host.events.end());
}

TEST(HtmlView, ALayoutOnAnotherThreadKeepsTheHostsCallsForTheViewsOwnThread) {
    html::register_behavior("test-ticker", [] { return std::make_shared<ticker>(); });
    const std::string doc =
        "<body style='margin:0;font-family:Arial;font-size:12px'>"
        "<div style='behavior:test-ticker'>one two three four five six seven eight</div></body>";
    html::view here;
    ASSERT_TRUE(here.load_utf8(doc));
    here.set_view_width(60);
    const SIZE expected = here.content_size();
    html::view v;
    recording_host host;
    v.set_host(&host);
    ASSERT_TRUE(v.load_utf8(doc));
    v.set_view_width(60);
    host.events.clear();
    EXPECT_FALSE(v.is_laid_out());
    bool laid_out = false;
    std::thread([&] { laid_out = v.layout_detached(); }).join();
    EXPECT_TRUE(laid_out);
    EXPECT_TRUE(v.is_laid_out());
    // The behaviour's timer was asked for during the layout; its host hears
    // of it only now, on this thread.
    EXPECT_TRUE(host.events.empty());
    v.release_host_calls();
    EXPECT_EQ(host.events, std::vector<std::string>{"timer 7 100"});
    v.release_host_calls();
    EXPECT_EQ(host.events.size(), 1u);
    // The same layout as one made on the view's own thread, and calls after
    // it reach the host at once again.
    EXPECT_EQ(v.content_size().cx, expected.cx);
    EXPECT_EQ(v.content_size().cy, expected.cy);
    EXPECT_GT(expected.cy, 12 * 3);
    v.notify(42, 0, 0);
    EXPECT_EQ(host.events.back(), "notify 42");
    // A view of another width is not laid out until asked.
    v.set_view_width(200);
    EXPECT_FALSE(v.is_laid_out());
}

TEST(HtmlView, ARuleOfTheWholeWidthLetsItsTableShrinkToFit) {
    // A callout's print card: a title row with a full-width rule above the
    // marker and the text, which stands right beside the marker.
    html::view v("print");
    ASSERT_TRUE(v.load_utf8("<html><body style='margin:0;font-size:12px'><table>"
                            "<tr><td colspan=2><b>улица Кольцова, 34</b>"
                            "<hr width=\"100%\" size=\"0.5mm\" color=\"black\"></td></tr>"
                            "<tr><td id=mark>1</td><td id=text>Кафе</td></tr></table>"
                            "<hr id=page width=\"100%\"><hr id=half width=\"50%\">"
                            "</body></html>"));
    v.set_view_size(700, 1000);
    RECT mark = v.element_rect(v.find_by_id(u"mark"));
    RECT text = v.element_rect(v.find_by_id(u"text"));
    EXPECT_LT(text.left - mark.right, 20);
    EXPECT_LT(text.right, 350);
    // Outside a table the rules are as wide as they say.
    RECT page = v.element_rect(v.find_by_id(u"page"));
    RECT half = v.element_rect(v.find_by_id(u"half"));
    EXPECT_GE(page.right - page.left, 690);
    EXPECT_NEAR(half.right - half.left, 350, 10);
}

TEST(HtmlView, ABreakCutsOnlyWhatBeginsBelowItsPageStart) {
    html::view v("print");
    ASSERT_TRUE(v.load_utf8("<html><body style='margin:0;font-size:12px;line-height:20px'>"
                            "<p style='margin:0'>one</p><p style='margin:0'>two</p>"
                            "</body></html>"));
    v.set_view_size(150, 1000);
    ASSERT_EQ(v.content_bottom(), 40);
    struct {
        int from, y;
        bool cuts;
    } cases[] = {
        {0, 20, false},   // between the lines
        {0, 10, true},    // through the first line
        {0, 30, true},    // through the second, which begins below the start
        {20, 30, true},   // the second line from its own top
        {25, 30, false},  // the rest of a line already cut above the start
        {0, 40, false},   // at the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(v.cuts_content(c.from, c.y), c.cuts) << c.from << " " << c.y;
}

TEST(HtmlView, PageBreaksFallBetweenLines) {
    html::view v("print");
    std::string doc = "<html><body style='margin:0;font-size:12px;line-height:20px'>";
    for (int i = 0; i < 30; ++i)
        doc += "<p style='margin:0 0 7px 0'>paragraph " + std::to_string(i) + "</p>";
    // A paragraph taller than a page breaks between its lines.
    doc += "<p id=long style='margin:0'>";
    for (int i = 0; i < 60; ++i) doc += "word" + std::to_string(i) + " ";
    doc += "</p></body></html>";
    ASSERT_TRUE(v.load_utf8(doc));
    v.set_view_size(150, 1000);
    int end = v.content_bottom();
    ASSERT_GT(end, 27 * 30);
    std::vector<RECT> paragraphs;
    for (const auto& p : v.select("p")) paragraphs.push_back(v.element_rect(p));
    RECT lng = v.element_rect(v.find_by_id(u"long"));
    ASSERT_GT(lng.bottom - lng.top, 100);
    std::vector<int> breaks;
    for (int from = 0; from < end;) {
        int b = v.next_page_break(from, 100);
        ASSERT_GT(b, from);
        ASSERT_LE(b, from + 100);
        breaks.push_back(b);
        from = b;
    }
    EXPECT_EQ(breaks.back(), end);
    for (int b : breaks) {
        for (const RECT& r : paragraphs) {
            if (r.top == lng.top) continue;
            EXPECT_FALSE(r.top < b && b < r.bottom) << "break " << b << " inside " << r.top;
        }
        // Inside the long paragraph a break falls in the gap between two
        // lines of text, not through one.
        if (b > lng.top && b < lng.bottom) {
            canvas strip(150, 3);
            v.draw_rows(strip.dc(), b - 1, 2);
            EXPECT_EQ(strip.count_not(kWhite, RECT{0, 0, 150, 2}), 0) << "break " << b;
        }
    }
    // Every page is drawn: its rows hold ink.
    int from = 0;
    for (int b : breaks) {
        canvas page(150, 100);
        v.draw_rows(page.dc(), from, b - from);
        EXPECT_GT(page.count_not(kWhite, RECT{0, 0, 150, 100}), 0) << "page from " << from;
        EXPECT_EQ(page.count_not(kWhite, RECT{0, b - from, 150, 100}), 0);
        from = b;
    }
}

TEST(HtmlView, RefusedAndOddDocuments) {
    html::view v;
    recording_host host;
    v.set_host(&host);
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<div>";
    std::string error;
    EXPECT_FALSE(v.load_utf8(deep, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(v.loaded());
    canvas c(20, 20);
    v.draw(c.dc(), RECT{0, 0, 20, 20});  // nothing to draw, no harm
    EXPECT_EQ(v.content_size().cy, 0);
    EXPECT_FALSE(v.on_mouse(html::mouse_event::down, 1, 1, html::kButtonLeft, 0));
    EXPECT_TRUE(host.events.empty());
    // A lone surrogate does not lose the document.
    std::u16string text = u"<p id=x>a";
    text.push_back(0xD800);
    text += u"b</p>";
    ASSERT_TRUE(v.load(text));
    EXPECT_EQ(v.find_by_id(u"x").text(), u"a\uFFFDb");
    EXPECT_EQ(host.events, std::vector<std::string>{"complete"});
    // Empty documents load and measure.
    ASSERT_TRUE(v.load(u""));
    EXPECT_TRUE(v.body());
}

TEST(HtmlView, TheDeepestAcceptedDocumentWorks) {
    // Nested as deeply as the engine accepts, through blocks, tables and
    // inline elements: laid out, drawn, hit and changed without harm.
    std::string doc, end;
    const char* open[] = {"<div style='padding-left:1px'>", "<table><tr><td>", "<span>", "<b>"};
    const char* close[] = {"</div>", "</td></tr></table>", "</span>", "</b>"};
    int depth = 4;  // html, body and a little slack
    for (int i = 0; depth < html::kMaxDepth - 4; ++i) {
        doc += open[i % 4];
        end = close[i % 4] + end;
        depth += i % 4 == 1 ? 4 : 1;  // a table adds table, tbody, tr and td
    }
    html::view v;
    ASSERT_TRUE(
        v.load_utf8("<html><body>" + doc + "<a id=deep href=x>deep</a>" + end + "</body></html>"));
    auto c = html_test::render(v, 300, 200);
    // Tables below the nesting the engine lays out as tables are blocks:
    // their content is still there.
    RECT deep = v.element_rect(v.find_by_id(u"deep"));
    EXPECT_GT(deep.right - deep.left, 0);
    EXPECT_GT(deep.bottom - deep.top, 0);
    EXPECT_TRUE(v.set_html(v.find_by_id(u"deep"), html::placement::append, "<i>x</i>"));
    EXPECT_GT(v.content_size().cy, 0);
    v.element_at(150, 10);
    EXPECT_FALSE(v.html_utf8().empty());
}

TEST(HtmlView, TablesTooLargeToLayOutAreBlocks) {
    // The layout engine keeps a cell for every column of every row: spans
    // are cut where browsers cut them, and a table whose grid would still
    // hold millions of cells is laid out as blocks, its content kept.
    struct row {
        const char* what;
        std::string doc;
    };
    std::string wide = "<table><tr>";
    for (int i = 0; i < 2000; ++i) wide += "<td>a</td>";
    wide += "</tr>";
    for (int i = 0; i < 2000; ++i) wide += "<tr></tr>";
    row rows[] = {
        {"a huge column span", "<table><tr><td colspan=2000000000>a</td></tr></table>"},
        {"spans in many rows",
         [] {
             std::string s = "<table>";
             for (int i = 0; i < 3000; ++i) s += "<tr><td colspan=999>a</td></tr>";
             return s;
         }()},
        {"many columns and many rows", wide},
    };
    for (const auto& r : rows) {
        html::view v;
        ASSERT_TRUE(v.load_utf8("<body style='margin:0'><p id=end>end</p>" + r.doc +
                                "</table><p id=after>after</p></body>"))
            << r.what;
        html_test::render(v, 300, 100);
        RECT after = v.element_rect(v.find_by_id(u"after"));
        EXPECT_GT(after.bottom - after.top, 0) << r.what;
        EXPECT_GT(after.top, 0) << r.what;
        EXPECT_GT(v.content_size().cy, 0) << r.what;
    }
    // A span the engine takes as it is, within its table.
    html::view v;
    ASSERT_TRUE(
        v.load_utf8("<body style='margin:0'><table cellspacing=0 cellpadding=0>"
                    "<tr><td id=two colspan=2>ab</td></tr>"
                    "<tr><td style='width:40px'>a</td><td style='width:40px'>b</td></tr>"
                    "</table></body>"));
    html_test::render(v, 300, 100);
    RECT two = v.element_rect(v.find_by_id(u"two"));
    EXPECT_GE(two.right - two.left, 80);
}

TEST(HtmlView, FloatsBeyondWhatCanBePlacedAreBlocks) {
    // Placing a float looks at every float before it; a document of many
    // thousands would take minutes.  The first floats float, the rest are
    // laid out as blocks.
    std::string doc = "<body style='margin:0'>";
    for (int i = 0; i < 1200; ++i)
        doc +=
            "<div id=f" + std::to_string(i) + " style='float:left;width:10px;height:10px'></div>";
    html::view v;
    ASSERT_TRUE(v.load_utf8(doc + "</body>"));
    html_test::render(v, 200, 100);
    RECT first = v.element_rect(v.find_by_id(u"f0"));
    RECT second = v.element_rect(v.find_by_id(u"f1"));
    EXPECT_EQ(second.top, first.top);
    EXPECT_EQ(second.left, first.right);
    RECT last = v.element_rect(v.find_by_id(u"f1199"));
    RECT before = v.element_rect(v.find_by_id(u"f1198"));
    EXPECT_EQ(last.left, 0);
    EXPECT_EQ(last.top, before.bottom);
}

TEST(HtmlView, ChangesThatWouldOverfillTheTreeAreRefused) {
    html::view v;
    ASSERT_TRUE(v.load_utf8("<body><div id=box></div><p id=p>x</p></body>"));
    std::string tenth;
    for (std::size_t i = 0; i < html::kMaxNodes / 10; ++i) tenth += "<br>";
    int appended = 0;
    while (appended < 20 && v.set_html(v.find_by_id(u"box"), html::placement::append, tenth))
        ++appended;
    EXPECT_EQ(appended, 9);
    // Replacing what is there frees its room.
    EXPECT_TRUE(v.set_html(v.find_by_id(u"box"), html::placement::replace_content, tenth));
    EXPECT_TRUE(v.set_html(v.find_by_id(u"box"), html::placement::replace_element, "<i>x</i>"));
    EXPECT_TRUE(v.set_html(v.find_by_id(u"p"), html::placement::append, tenth));
    html_test::render(v, 100, 100);
    EXPECT_GT(v.content_size().cy, 0);
}

TEST(HtmlView, StyleSheetsShareOneAllowanceOfSelectors) {
    std::string filler;
    for (std::size_t i = 0; i + 1 < html::kMaxStyleSelectors; ++i)
        filler += "p.n" + std::to_string(i) + "{}";
    // The last selector the document may have, in a second sheet, and one past it.
    html::view v;
    ASSERT_TRUE(v.load_utf8("<style>" + filler +
                            "</style><style>#in{background:#f00}</style>"
                            "<style>#out{background:#00f}</style>"
                            "<body style='margin:0'><div id=in style='height:10px'></div>"
                            "<div id=out style='height:10px'></div></body>"));
    auto c = html_test::render(v, 20, 20);
    EXPECT_EQ(c->at(5, 5), kRed);
    EXPECT_EQ(c->at(5, 15), kWhite);
    // A document of many nodes may have fewer: the engine keeps the
    // selectors that match each element.
    std::string nodes;
    for (int i = 0; i < 50000; ++i) nodes += "<br>";
    const std::size_t allowed = html::kMaxSelectorMatches / 50010;
    filler.clear();
    for (std::size_t i = 0; i + 1 < allowed; ++i) filler += "p.n" + std::to_string(i) + "{}";
    html::view w;
    ASSERT_TRUE(w.load_utf8("<style>" + filler +
                            "#in{background:#f00}#out{background:#00f}</style>"
                            "<body style='margin:0'><div id=in style='height:10px'></div>"
                            "<div id=out style='height:10px'></div>" +
                            nodes + "</body>"));
    auto d = html_test::render(w, 20, 20);
    EXPECT_EQ(d->at(5, 5), kRed);
    EXPECT_EQ(d->at(5, 15), kWhite);
}

TEST(HtmlView, TextBeyondWhatCanBeLaidOutIsNotLaidOut) {
    // The layout engine makes a box of every word and every space: a few
    // megabytes of short words would take gigabytes.  The layout stops at
    // its allowance; the document keeps its text.
    std::string words;
    for (std::size_t i = 0; i < html::kMaxTextPieces; ++i) words += "x ";
    html::view v;
    ASSERT_TRUE(
        v.load_utf8("<body style='margin:0;font-size:10px;line-height:10px'>"
                    "<p id=p style='margin:0;width:1px'>" +
                    words + "</p></body>"));
    html_test::render(v, 20, 20);
    const long lines = v.content_size().cy / 10;
    EXPECT_GT(lines, long(html::kMaxTextPieces / 3));
    EXPECT_LE(lines, long(html::kMaxTextPieces / 2));
    EXPECT_EQ(v.find_by_id(u"p").text().size(), words.size());
}

TEST(HtmlView, IntrinsicWidthsWithinWhatLayoutCanAfford) {
    // Each intrinsic width lays out the element's whole content once more:
    // hundreds of them nested around a large content would take minutes.
    // The innermost are found as long as the work allows; the outer ones
    // then stay automatic.
    std::string open, close, content;
    for (int i = 0; i < 240; ++i) {
        open += "<div id=d" + std::to_string(i) + " style='width:max-intrinsic'>";
        close += "</div>";
    }
    for (int i = 0; i < 3000; ++i) content += "<br>";
    html::view v;
    ASSERT_TRUE(v.load_utf8("<body style='margin:0'>" + open + "x" + content + close + "</body>"));
    html_test::render(v, 300, 100);
    RECT outer = v.element_rect(v.find_by_id(u"d0"));
    RECT inner = v.element_rect(v.find_by_id(u"d239"));
    EXPECT_EQ(outer.right - outer.left, 300);
    EXPECT_GT(inner.right - inner.left, 0);
    EXPECT_LT(inner.right - inner.left, 50);
}

TEST(HtmlView, ClassicControls) {
    const char doc[] =
        "<body style='margin:0'><button id=b style='width:60px;height:24px'>"
        "</button></body>";
    auto face = [&](bool classic) {
        html::set_classic_controls(classic);
        html::view v;
        EXPECT_TRUE(v.load_utf8(doc));
        auto c = html_test::render(v, 80, 30);
        return c->at(30, 12);
    };
    COLORREF themed = face(false), classic = face(true);
    html::set_classic_controls(false);
    EXPECT_EQ(classic, RGB(0xd4, 0xd0, 0xc8));
    EXPECT_NE(themed, classic);
}

}  // namespace
