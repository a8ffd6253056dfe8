// Selector matching within what the layout engine can afford: the engine
// matches a selector against each element by trying every ancestor (or
// every earlier sibling) for each combinator, so a few hundred bytes of
// descendant or sibling combinators over nested elements take minutes.  A
// document's sheets keep the rules whose matching fits one allowance of
// match steps; sound sheets keep matching.
//
// The work is counted on the engine itself: a document of the sheet the
// dialect keeps, whose elements count each selector match they are asked
// for (and stop the test once far more were asked for than allowed).
#include <gtest/gtest.h>

#include <litehtml.h>
#include <litehtml/el_div.h>
#include <litehtml/el_para.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/html/css_dialect.h"
#include "platform/html/dom.h"
#include "platform/html/view.h"
#include "tests/platform/html/html_test_support.h"

namespace {

// Far above what a document's sheets may cost, far below what the shapes
// below cost without a bound (hundreds of millions).
constexpr long kGenerousSteps = 20'000'000;

struct too_much_work {};

long g_steps = 0;

template <class Base>
struct counting : Base {
    using Base::Base;
    using Base::select;
    int select(const litehtml::css_selector& s, bool apply_pseudo) override {
        if (++g_steps > kGenerousSteps) throw too_much_work{};
        return Base::select(s, apply_pseudo);
    }
};

// A container that lays nothing out: only styles are computed.
class counting_container final : public litehtml::document_container {
public:
    litehtml::uint_ptr create_font(const char*, int size, int, litehtml::font_style, unsigned,
                                   litehtml::font_metrics* fm) override {
        if (fm) {
            fm->height = fm->ascent = size;
            fm->descent = 0;
            fm->x_height = size / 2;
        }
        return 1;
    }
    void delete_font(litehtml::uint_ptr) override {}
    int text_width(const char* text, litehtml::uint_ptr) override {
        return static_cast<int>(strlen(text));
    }
    void draw_text(litehtml::uint_ptr, const char*, litehtml::uint_ptr, litehtml::web_color,
                   const litehtml::position&) override {}
    int pt_to_px(int pt) const override { return pt; }
    int get_default_font_size() const override { return 16; }
    const char* get_default_font_name() const override { return "sans"; }
    void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker&) override {}
    void load_image(const char*, const char*, bool) override {}
    void get_image_size(const char*, const char*, litehtml::size& sz) override { sz = {}; }
    void draw_background(litehtml::uint_ptr, const litehtml::background_paint&) override {}
    void draw_borders(litehtml::uint_ptr, const litehtml::borders&, const litehtml::position&,
                      bool) override {}
    void set_caption(const char*) override {}
    void set_base_url(const char*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const char*, const litehtml::element::ptr&) override {}
    void set_cursor(const char*) override {}
    void transform_text(litehtml::tstring&, litehtml::text_transform) override {}
    void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
    void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool,
                  bool) override {}
    void del_clip() override {}
    void get_client_rect(litehtml::position& client) const override {
        client = litehtml::position(0, 0, 800, 600);
    }
    std::shared_ptr<litehtml::element> create_element(
        const char* tag, const litehtml::string_map&,
        const std::shared_ptr<litehtml::document>& doc) override {
        std::string t = tag;
        if (t == "div") return std::make_shared<counting<litehtml::el_div>>(doc);
        if (t == "p") return std::make_shared<counting<litehtml::el_para>>(doc);
        if (t == "b" || t == "i" || t == "span")
            return std::make_shared<counting<litehtml::html_tag>>(doc);
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override {
        media = {};
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = 800;
        media.height = media.device_height = 600;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "ru";
        culture.clear();
    }
};

struct shape {
    const char* name;
    std::string sheet;
    std::string body;
};

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string nested(const std::string& tag, int n, const std::string& inner) {
    return repeat("<" + tag + ">", n) + inner + repeat("</" + tag + ">", n);
}

// The sheet as the dialect keeps it for the document.
std::string kept_sheet(const shape& s) {
    std::string error;
    html::node_ptr root =
        html::parse_document("<style>" + s.sheet + "</style><body>" + s.body, &error);
    EXPECT_NE(root, nullptr) << error;
    if (!root) return {};
    html::match_budget budget(*root);
    std::size_t selectors = html::kMaxStyleSelectors;
    return html::translate_stylesheet(s.sheet, &selectors, &budget);
}

struct counted {
    long steps = 0;
    bool stopped = false;
    std::string deep_color;  // the computed colour of the element with id "deep"
};

counted count_matching(const std::string& sheet, const std::string& body) {
    counting_container container;
    litehtml::context context;
    counted c;
    g_steps = 0;
    try {
        auto doc = litehtml::document::createFromUTF8(
            ("<html><head><style>" + sheet + "</style></head><body>" + body + "</body></html>")
                .c_str(),
            &container, &context);
        c.steps = g_steps;
        if (doc && doc->root()) {
            if (auto deep = doc->root()->select_one("#deep")) {
                const char* color = deep->get_style_property("color", true, nullptr);
                if (color) c.deep_color = color;
            }
        }
    } catch (const too_much_work&) {
        c.steps = g_steps;
        c.stopped = true;
    }
    return c;
}

// The three shapes: descendant combinators over nested elements, and
// general-sibling combinators over siblings.
std::vector<shape> hanging_shapes() {
    return {
        {"28 descendant compounds over 110 nested b", repeat("b ", 27) + "b{color:red}",
         nested("b", 110, "x")},
        {"div x30 over 100 nested divs", repeat("div ", 30) + "{color:red}",
         nested("div", 100, "x")},
        {"p ~ x20 over 500 p", repeat("p ~ ", 20) + "p{color:red}", repeat("<p>x</p>", 500)},
    };
}

TEST(SelectorWork, CombinatorialSelectorsStayWithinABoundOfWork) {
    for (const shape& s : hanging_shapes()) {
        SCOPED_TRACE(s.name);
        counted c = count_matching(kept_sheet(s), s.body);
        EXPECT_FALSE(c.stopped) << "more than " << kGenerousSteps << " match steps";
        EXPECT_LT(c.steps, kGenerousSteps);
    }
}

TEST(SelectorWork, DocumentsWithThoseSheetsLoadAndDraw) {
    // What a help topic or an advertising article with such a sheet does:
    // it is shown (the view finishes), without the costly rule.
    for (const shape& s : hanging_shapes()) {
        SCOPED_TRACE(s.name);
        html::view v;
        ASSERT_TRUE(v.load_utf8("<style>" + s.sheet + "</style><body style='margin:0'>" + s.body));
        html_test::render(v, 100, 100);
        EXPECT_GT(v.content_size().cy, 0);
    }
}

TEST(SelectorWork, SoundSheetsKeepMatching) {
    struct row {
        const char* name;
        std::string sheet;
        std::string body;
    };
    const std::vector<row> rows = {
        {"descendants over nested elements", "div b i{color:red}",
         nested("div", 40, "<b><span><i id=deep>x</i></span></b>")},
        {"descendant chain as deep as the nesting", repeat("b ", 9) + "b{color:red}",
         nested("b", 9, "<b id=deep>x</b>")},
        {"child and adjacent combinators", "div > p + p > span{color:red}",
         "<div><p>a</p><p><span id=deep>b</span></p></div>"},
        {"general siblings over many siblings", "p ~ p ~ p{color:red}",
         repeat("<p>x</p>", 300) + "<p id=deep>y</p>"},
        {"classes and ids along the way", ".a #b .c{color:red}",
         nested("div", 30,
                "<div class=a><div id=b><span class='x c' id=deep>z</span></div></div>")},
        {"a list with a costly selector", repeat("b ", 27) + "b, b#deep{color:red}",
         nested("b", 110, "<b id=deep>x</b>")},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        shape s{r.name, r.sheet, r.body};
        std::string kept = kept_sheet(s);
        counted c = count_matching(kept, r.body);
        EXPECT_FALSE(c.stopped);
        EXPECT_EQ(c.deep_color, "red") << kept;
        // What the budget charges bounds what the engine does.
        if (r.sheet.find(',') == std::string::npos) {
            std::string error;
            html::node_ptr root = html::parse_document("<body>" + r.body, &error);
            ASSERT_NE(root, nullptr);
            std::string selector = r.sheet.substr(0, r.sheet.find('{'));
            std::size_t charged = html::match_budget(*root).cost(selector);
            long engine = c.steps - count_matching("", r.body).steps;
            EXPECT_GE(long(charged), engine) << selector;
        }
    }
}

}  // namespace
