/*
 * Holds an HTML document as a tree of nodes, rewrites it into markup litehtml can render, and lays
 * out, draws, scrolls, paginates and handles the mouse on the result. The tree is the lasting
 * state; the rendering is built from it on demand by rendered() and dropped by update() when the
 * tree changes, while invalidate() merely asks for a new layout. Emitted elements carry a number
 * that leads from a litehtml element back to its node and behaviour. Drawing and geometry queries
 * run layout() themselves. Most messages to the host go through tell_host(), which holds them back
 * during layout_detached().
 */
#include "platform/html/view.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <litehtml.h>
#include <litehtml/el_image.h>
#include <litehtml/el_text.h>

#include "platform/html/css_dialect.h"
#include "platform/html/gdi_container.h"
#include "platform/html/master_css.h"
#include "platform/html/style_attribute.h"
#include "util/utf8.h"

namespace html {

namespace {

constexpr int kScrollBarWidth = 16;
constexpr int kLineStep = 16;   // pixels of one wheel line
constexpr int kWheelLines = 3;  // lines of one wheel step
// Serves as an unlimited width: content rendered at it wraps only where it must, which gives its
// widest natural width.
constexpr int kHugeWidth = 1 << 20;
// Carries an element's index in generated::nodes. An attribute of this name in the document itself
// is not passed on, as it would point to the wrong node.
constexpr char kIdAttribute[] = "data-nrv";
// Tables nested deeper than this are laid out as plain blocks: the layout
// engine measures every cell of a table more than once, so each level of
// nested tables multiplies the cost of the levels inside it.
constexpr int kMaxTableNesting = 5;
// The layout engine keeps a cell for every column of every row of a table
// (spans included) and measures each: spans are cut where browsers cut them,
// and tables past a document's share of cells are laid out as blocks.
constexpr long kMaxColumnSpan = 1000;
constexpr long kMaxRowSpan = 65534;
constexpr uint64_t kMaxTableCells = 1000000;
// Placing a float looks at every float placed before it in its block, so
// the cost grows with the square of their number; floats past this many
// are laid out where they stand.
constexpr int kMaxFloats = 1000;
// Each intrinsic width lays out the element's content once more: the
// elements laid out for intrinsic widths, counted with all their content,
// stay below this (the innermost first; the rest keep an automatic width).
constexpr std::size_t kMaxIntrinsicWork = 200000;

bool is_table_part(std::string_view t) {
    return t == "table" || t == "tbody" || t == "thead" || t == "tfoot" || t == "tr" || t == "td" ||
           t == "th" || t == "caption";
}

// UTF-16 to UTF-8, unpaired surrogates as U+FFFD (the strict converter
// would drop the whole text).
std::string lenient_utf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    // Appends one code point in one to four bytes: 0x20AC, for example, takes the third branch and
    // becomes E2 82 AC.
    auto put = [&](uint32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        // A high surrogate is joined with the next unit only if that is a low one; at the end of
        // the text, or before anything else, it falls to the branch below.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            // Each half gives ten bits: D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra step of i passes over the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        put(c);
    }
    return out;
}

// ---- behaviours ---------------------------------------------------------------

struct registry {
    // Guards factories, which register_behavior(), has_behavior() and make_behavior() may use from
    // different threads.
    std::mutex mutex;
    std::map<std::string, behavior_factory> factories;
};

// Hands a click on to the host and counts it as handled even when no host is set.
class button_behavior : public behavior {
public:
    bool on_click(view& v, const element& e) override {
        if (v.host()) v.host()->on_button_click(e);
        return true;
    }
};

// Reports the href to the host as written in the document. An element without an href declines the
// click.
class hyperlink_behavior : public behavior {
public:
    bool on_click(view& v, const element& e) override {
        std::u16string href;
        if (!e.get_attribute("href", href)) return false;
        if (v.host()) v.host()->on_link(e, href);
        return true;
    }
};

// Adds nothing to the base class. Registered under a name, it makes has_behavior() true for it and
// gives such elements an instance in the rendering.
class passive_behavior : public behavior {};

// The registry is made on first use and never deleted, so it can still be used while other static
// objects are being destroyed. Initialisation of a function's static is thread-safe, so the first
// call needs no lock.
registry& behaviors() {
    static registry* r = [] {
        auto* reg = new registry;
        reg->factories["button"] = [] { return std::make_shared<button_behavior>(); };
        return reg;
    }();
    return *r;
}

std::shared_ptr<behavior> make_behavior(const std::string& name) {
    registry& r = behaviors();
    behavior_factory f;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.factories.find(name);
        if (it == r.factories.end()) return nullptr;
        // The factory is copied so that it can run after the lock is released. Were it called
        // under the lock, a factory that itself registers a behaviour would block on the mutex for
        // good.
        f = it->second;
    }
    return f ? f() : nullptr;
}

std::atomic<bool> g_classic{false};

// ---- the engine's contexts (master style sheets) --------------------------------

litehtml::context& engine_context(bool classic) {
    static std::mutex mutex;
    static std::unique_ptr<litehtml::context> contexts[2];
    std::lock_guard<std::mutex> lock(mutex);
    auto& c = contexts[classic ? 1 : 0];
    if (!c) {
        c = std::make_unique<litehtml::context>();
        c->load_master_stylesheet(master_css(classic).c_str());
    }
    return *c;
}

// ---- translating the tree into what the layout engine renders -------------------

bool dropped_element(std::string_view t) {
    static const char* const kDropped[] = {
        "script", "noscript", "link",     "meta",  "base",   "iframe",   "frame", "frameset",
        "object", "embed",    "applet",   "audio", "video",  "source",   "track", "canvas",
        "svg",    "math",     "template", "title", "select", "textarea", "param", "portal"};
    for (const char* d : kDropped)
        if (t == d) return true;
    return false;
}

bool is_cell(std::string_view t) {
    return t == "td" || t == "th";
}

// A length attribute: digits are pixels, anything else is kept as written.
std::string attribute_length(const std::string& v) {
    bool digits = !v.empty() && std::all_of(v.begin(), v.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.';
    });
    return digits ? v + "px" : v;
}

// A cell's span as the layout engine is to read it.
std::string span_value(const std::string& v, long most) {
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    if (end == v.c_str()) return v;  // not a number: the engine reads 1 too
    // With a limit of 1000, "5000" gives "1000", "3x" gives "3" and "-2" gives "0". A number too
    // large for long is saturated by strtol and then limited like the rest.
    return std::to_string(std::clamp(n, 0L, most));
}

// The cells the layout engine makes for a table: its rows times its widest
// row, spans counted, nested tables not.
uint64_t grid_cells(const dom_node& table) {
    uint64_t rows = 0, widest = 0;
    std::vector<const dom_node*> stack;
    for (const auto& c : table.children) stack.push_back(c.get());
    while (!stack.empty()) {
        const dom_node* x = stack.back();
        stack.pop_back();
        // A nested table is left out here because generate() counts it by itself when it opens it.
        if (!x->is_element() || x->name == "table") continue;
        if (x->name == "tr") {
            ++rows;
            uint64_t width = 0;
            for (const auto& c : x->children) {
                if (!c->is_element() || !is_cell(c->name)) continue;
                const std::string* span = c->attribute("colspan");
                long n = span ? std::atol(span_value(*span, kMaxColumnSpan).c_str()) : 1;
                width += uint64_t(std::max(1L, n));
            }
            widest = std::max(widest, width);
            continue;
        }
        for (const auto& c : x->children) stack.push_back(c.get());
    }
    return rows * widest;
}

// The text as the layout is to take it: at most `left` words and spaces
// (each space counted, as preformatted text makes a box of each), counted
// down; the text is cut before the first piece past it.
void append_text_pieces(std::string& out, std::string_view text, std::size_t& left) {
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    };
    std::size_t end = 0;
    bool in_word = false;
    for (; end < text.size(); ++end) {
        bool s = space(text[end]);
        // A piece begins at each space and at the first letter of a word. "ab  c" is four pieces:
        // a word, two spaces and a word; with left = 3 the text is cut to "ab  " and left ends at
        // 0.
        if (s || !in_word) {
            if (left == 0) break;
            --left;
        }
        in_word = !s;
    }
    append_escaped_text(out, text.substr(0, end));
}

// The markup for litehtml and the nodes behind it. The element numbered i in text was made from
// nodes[i]; code that adds one must add the other in the same step.
struct generated {
    std::string text;
    std::vector<node_ptr> nodes;  // by the value of the id attribute
};

void emit_attribute(std::string& out, std::string_view key, std::string_view value) {
    out += ' ';
    out += key;
    out += "=\"";
    append_escaped_attribute(out, value);
    out += '"';
}

// What the cells of an open table take from its attributes.
struct table_attributes {
    std::string padding;  // cellpadding as a length, or empty
    bool ruled = false;   // border above 0: every cell is framed
};

// The style an element gets from attributes that the layout engine does not
// read itself.
std::string presentational_style(const dom_node& n, const std::vector<table_attributes>& tables) {
    // Builds declarations that generate() puts before the element's own style attribute, so that,
    // being earlier, they give way to what the author wrote there. Cells look at the innermost
    // open table only.
    std::string s;
    if (is_cell(n.name) && !tables.empty()) {
        if (!tables.back().padding.empty()) s += "padding:" + tables.back().padding + ";";
        if (tables.back().ruled) s += "border:1px inset #808080;";
    }
    if (n.name == "table") {
        const std::string* b = n.attribute("border");
        int width = b ? std::atoi(b->c_str()) : 0;
        // A border attribute without a value means a border of 1, though atoi reads it as 0. The
        // width is capped at 100 pixels further down.
        if (b && b->empty()) width = 1;
        if (width > 0) s += "border:" + std::to_string(std::min(width, 100)) + "px outset #808080;";
    }
    if (is_cell(n.name) && n.attribute("nowrap")) s += "white-space:nowrap;";
    if (n.name == "img") {
        if (const std::string* a = n.attribute("align")) {
            std::string v = *a;
            for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (v == "left" || v == "right")
                s += "float:" + v + ";";
            else if (v == "middle" || v == "absmiddle" || v == "center")
                s += "vertical-align:middle;";
            else if (v == "top" || v == "texttop")
                s += "vertical-align:top;";
            else if (v == "bottom" || v == "baseline" || v == "absbottom")
                s += "vertical-align:baseline;";
        }
        if (const std::string* b = n.attribute("border"))
            s += "border:" + attribute_length(*b) + " solid;";
    }
    if (n.name == "hr") {
        const std::string* size = n.attribute("size");
        const std::string* color = n.attribute("color");
        if (size || color) {
            s += "border:0;height:" + (size ? attribute_length(*size) : std::string("2px")) +
                 ";background-color:" + (color ? *color : std::string("#808080")) + ";";
        }
        // A rule of the whole width is what an hr's own width gives; said as
        // a percentage it would make a table around it, which shrinks to fit
        // its content, as wide as the page.
        const std::string* w = n.attribute("width");
        if (w && attribute_length(*w) != "100%") s += "width:" + attribute_length(*w) + ";";
    }
    if (const std::string* bg = n.attribute("background")) {
        if (n.name == "body" || n.name == "table" || is_cell(n.name))
            s += "background-image:url(" + *bg + ");";
    }
    return s;
}

// Walks the tree depth first with an explicit stack, so deep nesting does not use up the call
// stack. The open step writes a start tag and says whether content follows; the close step writes
// the end tag. Both work out from tables and flattened whether a table part goes out under its own
// name or as a div, so these must be in step when a tag closes.
generated generate(const dom_node& root) {
    generated g;
    g.text.reserve(4096);
    std::vector<table_attributes> tables;      // the open tables
    int flattened = 0;                         // open tables laid out as blocks
    uint64_t cells = 0;                        // of the tables laid out as tables
    std::size_t pieces_left = kMaxTextPieces;  // words and spaces the layout may take
    // What the document's style sheets may still hold.
    std::size_t selectors_left = std::min(
        kMaxStyleSelectors, kMaxSelectorMatches / std::max<std::size_t>(1, node_count(root)));
    // ... and the match steps they may take (made with the first sheet).
    std::optional<match_budget> match_steps;
    // An element whose start tag is out and whose end tag is not yet; next is the index of the
    // child to open next.
    struct frame {
        const dom_node* node;
        std::size_t next;
        bool closes;
    };
    std::vector<frame> stack;
    // Opens an element; false when its content is not to be emitted.
    auto open = [&](const dom_node& n) -> bool {
        if (n.type == dom_node::kind::comment) return false;
        if (n.type == dom_node::kind::text) {
            append_text_pieces(g.text, n.text, pieces_left);
            return false;
        }
        if (dropped_element(n.name)) return false;
        if (n.name == "style") {
            g.text += "<style";
            if (const std::string* m = n.attribute("media")) emit_attribute(g.text, "media", *m);
            g.text += '>';
            if (!match_steps) match_steps.emplace(root);
            std::string css = translate_stylesheet(text_content(n), &selectors_left, &*match_steps);
            // The style sheet must not end its own element.
            std::size_t at;
            while ((at = css.find("</")) != std::string::npos) css.replace(at, 2, "<\\/");
            g.text += css;
            g.text += "</style>";
            return false;
        }
        std::string name = n.name;
        // Inside a table laid out as blocks there are no columns to describe, so these are left
        // out together with their content.
        if (name == "col" || name == "colgroup") {
            if (flattened > 0) return false;
        } else if (is_table_part(name)) {
            // Once a table is laid out as blocks, the parts and tables inside it are too, until it
            // closes.
            bool too_deep = flattened > 0 || (name == "table" &&
                                              static_cast<int>(tables.size()) >= kMaxTableNesting);
            if (name == "table" && !too_deep) {
                uint64_t grid = grid_cells(n);
                // The test subtracts rather than adds, and cells never passes the limit, so
                // nothing wraps round. With 900000 cells used, a table of 200000 becomes blocks,
                // and a later one of 50000 still fits.
                if (grid > kMaxTableCells - cells)
                    too_deep = true;
                else
                    cells += grid;
            }
            // Nested tables count as well, so that each closing table can take back exactly one.
            if (name == "table" && too_deep) ++flattened;
            if (too_deep) name = "div";
        }
        bool as_button = false;
        if (name == "input") {
            const std::string* type = n.attribute("type");
            std::string t = type ? *type : "text";
            for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // A missing type counts as text. Inputs that are not buttons leave no trace in the
            // markup, so the rendering has no element for them.
            if (t != "button" && t != "submit" && t != "reset") return false;
            name = "button";
            as_button = true;
        }
        static const std::vector<table_attributes> kNoTables;
        // A cell that becomes a div gets an empty list of tables and thus neither padding nor
        // frame from the last real table around it.
        std::string style = presentational_style(n, flattened > 0 ? kNoTables : tables);
        g.text += '<';
        g.text += name;
        for (const auto& [k, v] : n.attributes) {
            // The style is written once below, merged with the presentational one; a second style
            // attribute here would compete with it. Event handler attributes, with names starting
            // in "on", are not passed on.
            if (k == "style" || k == kIdAttribute || (k.size() > 2 && k[0] == 'o' && k[1] == 'n'))
                continue;
            // For a button the value is written as its text instead, as the content of the button
            // element.
            if (as_button && (k == "type" || k == "value")) continue;
            if (is_cell(name) && (k == "colspan" || k == "rowspan")) {
                emit_attribute(g.text, k,
                               span_value(v, k == "colspan" ? kMaxColumnSpan : kMaxRowSpan));
                continue;
            }
            emit_attribute(g.text, k, v);
        }
        if (const std::string* st = n.attribute("style")) style += translate_declarations(*st);
        if (!style.empty()) emit_attribute(g.text, "style", style);
        // The number is the present length of nodes, so the node has to be appended straight after
        // it, before another element opens.
        emit_attribute(g.text, kIdAttribute, std::to_string(g.nodes.size()));
        g.nodes.push_back(const_cast<dom_node&>(n).shared_from_this());
        g.text += '>';
        if (as_button) {
            const std::string* value = n.attribute("value");
            append_text_pieces(g.text, value ? *value : std::string(), pieces_left);
            g.text += "</button>";
            return false;
        }
        if (is_void_element(name)) return false;
        // Pushed only for a table that keeps its name, matching the pop in the close step. It
        // comes after the table's own style was made, so a table's attributes apply to its cells
        // and not to itself.
        if (n.name == "table" && name == "table") {
            const std::string* p = n.attribute("cellpadding");
            const std::string* b = n.attribute("border");
            tables.push_back({p ? attribute_length(*p) : std::string(),
                              b && (b->empty() || std::atoi(b->c_str()) > 0)});
        }
        return true;
    };
    // Runs after all children have closed, when the counters are back where they were once this
    // element had opened. The flattened test comes first: such a table was never pushed, and
    // popping for it would take away the entry of a table still open.
    auto close = [&](const dom_node& n) {
        std::string_view name = n.name;
        if (flattened > 0 && is_table_part(name)) {
            if (name == "table") --flattened;
            name = "div";
        } else if (name == "table") {
            tables.pop_back();
        }
        g.text += "</";
        g.text += name;
        g.text += '>';
    };
    if (!open(root)) return g;
    stack.push_back({&root, 0, true});
    while (!stack.empty()) {
        frame& f = stack.back();
        if (f.next >= f.node->children.size()) {
            // The node pointer is copied out because f refers into the stack and is gone after the
            // pop. Likewise f.next is advanced before a push, which may move the frames.
            const dom_node* done = f.node;
            stack.pop_back();
            close(*done);
            continue;
        }
        const dom_node& child = *f.node->children[f.next++];
        if (open(child)) stack.push_back({&child, 0, true});
    }
    return g;
}

// Access to the background of a laid-out element, which the layout engine
// keeps protected: the view rewrites its image name after styling.
struct background_access : litehtml::html_tag {
    // A derived class may name the protected member through itself, and the result is a plain
    // pointer to a member of html_tag, usable on any html_tag. No object of this struct is needed.
    static litehtml::background litehtml::html_tag::*member() { return &background_access::m_bg; }
};
// Likewise the float, which the view takes back from floats past kMaxFloats.
struct float_access : litehtml::html_tag {
    static litehtml::element_float litehtml::html_tag::*member() { return &float_access::m_float; }
};
// Likewise the overflow, which a view of visible overflow sets everywhere.
struct overflow_access : litehtml::html_tag {
    static litehtml::overflow litehtml::html_tag::*member() { return &overflow_access::m_overflow; }
};

// Names are matched exactly. One that is not listed gets 0, the same index as "auto".
int cursor_index(const std::string& name) {
    static const std::pair<const char*, int> table[] = {
        {"auto", 0},      {"default", 0},     {"text", 1},         {"vertical-text", 1},
        {"wait", 2},      {"crosshair", 3},   {"nwse-resize", 5},  {"nw-resize", 5},
        {"se-resize", 5}, {"nesw-resize", 6}, {"ne-resize", 6},    {"sw-resize", 6},
        {"ew-resize", 7}, {"e-resize", 7},    {"w-resize", 7},     {"col-resize", 7},
        {"ns-resize", 8}, {"n-resize", 8},    {"s-resize", 8},     {"row-resize", 8},
        {"move", 9},      {"all-scroll", 9},  {"not-allowed", 10}, {"no-drop", 10},
        {"progress", 11}, {"help", 12},       {"pointer", 13},     {"hand", 13}};
    for (const auto& [n, i] : table)
        if (name == n) return i;
    return 0;
}

// Visits a parent before its children and siblings in document order: children are pushed last to
// first, so the first is popped next. run_fixups() relies on this to get inner elements first by
// going backwards.
template <class F>
void walk_rendered(const litehtml::element::ptr& root, F&& visit) {
    if (!root) return;
    std::vector<litehtml::element::ptr> stack{root};
    while (!stack.empty()) {
        litehtml::element::ptr e = std::move(stack.back());
        stack.pop_back();
        visit(e);
        for (std::size_t i = e->get_children_count(); i > 0; --i)
            if (auto c = e->get_child(static_cast<int>(i - 1))) stack.push_back(std::move(c));
    }
}

// The elements of a rendered subtree, counted up to one past `most`.
std::size_t rendered_size(const litehtml::element::ptr& root, std::size_t most) {
    // The count stops at most + 1, enough for the caller to see that the limit is passed, so a
    // huge subtree costs no more than the allowance left.
    std::size_t n = 0;
    std::vector<litehtml::element*> stack{root.get()};
    while (!stack.empty() && n <= most) {
        litehtml::element* e = stack.back();
        stack.pop_back();
        ++n;
        for (std::size_t i = e->get_children_count(); i > 0; --i)
            if (auto c = e->get_child(static_cast<int>(i - 1))) stack.push_back(c.get());
    }
    return n;
}

}  // namespace

// ---- element ------------------------------------------------------------------

std::string element::tag() const {
    return node_ && node_->is_element() ? node_->name : std::string();
}

bool element::has_attribute(std::string_view name) const {
    return node_ && node_->attribute(name) != nullptr;
}

// Gives an empty string both for a missing and for an empty attribute; get_attribute() tells the
// two apart.
std::u16string element::attribute(std::string_view name) const {
    std::u16string v;
    get_attribute(name, v);
    return v;
}

bool element::get_attribute(std::string_view name, std::u16string& value) const {
    const std::string* a = node_ ? node_->attribute(name) : nullptr;
    if (!a) return false;
    value = unicore::from_utf8(*a);
    return true;
}

std::vector<std::pair<std::string, std::u16string>> element::attributes() const {
    std::vector<std::pair<std::string, std::u16string>> out;
    if (node_)
        for (const auto& [k, v] : node_->attributes) out.emplace_back(k, unicore::from_utf8(v));
    return out;
}

element element::parent() const {
    if (!node_ || !node_->parent) return {};
    // The link to the parent is a plain pointer, so the handle obtains shared ownership from the
    // node itself.
    return element(node_->parent->shared_from_this());
}

std::vector<element> element::children() const {
    std::vector<element> out;
    if (node_)
        for (const auto& c : node_->children)
            if (c->is_element()) out.emplace_back(c);
    return out;
}

std::u16string element::text() const {
    return node_ ? unicore::from_utf8(text_content(*node_)) : std::u16string();
}

// ---- registry -----------------------------------------------------------------

void register_behavior(const std::string& name, behavior_factory factory) {
    registry& r = behaviors();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.factories[name] = std::move(factory);
}

bool has_behavior(const std::string& name) {
    registry& r = behaviors();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.factories.count(name) != 0;
}

void register_standard_behaviors() {
    register_behavior("hyperlink", [] { return std::make_shared<hyperlink_behavior>(); });
    register_behavior("scroller", [] { return std::make_shared<passive_behavior>(); });
    register_behavior("sample-data-source", [] { return std::make_shared<passive_behavior>(); });
}

// Affects renderings built from now on. One that exists keeps the style sheet it was made with
// until update() drops it.
void set_classic_controls(bool classic) {
    g_classic = classic;
}

bool classic_controls() {
    return g_classic;
}

// ---- the rendering ---------------------------------------------------------------

struct view::rendering {
    gdi_container container;  // declared first: the document's fonts die before it
    std::shared_ptr<litehtml::document> doc;
    std::vector<node_ptr> nodes;  // kept alive while rendered
    std::unordered_map<const dom_node*, litehtml::element::ptr> elements;
    std::unordered_map<const dom_node*, std::shared_ptr<behavior>> behaviors;
    litehtml::element::ptr html, body;
    bool laid_out = false;
    int laid_width = -1;
    bool bar = false;
    // The width litehtml reported for the last render, which can be less than the view's; size.cx
    // is never below the view's width.
    int used = 0;
    SIZE size{0, 0};
    bool atoms_valid = false;
    std::vector<std::pair<int, int>> atoms;  // [top, bottom) of what a page break must not cut
};

view::view(std::string_view media) : print_(media == "print") {}

view::~view() = default;

void view::set_image_source(std::shared_ptr<const image_source> images) {
    images_ = std::move(images);
    // Pictures may have other sizes now, so positions are computed again, but styles and elements
    // can stay.
    if (r_) {
        r_->container.set_images(images_);
        invalidate();
    }
}

bool view::load(std::u16string_view html_text, std::u16string_view, std::string* error) {
    return load_utf8(lenient_utf8(html_text), error);
}

bool view::load_utf8(std::string_view text, std::string* error) {
    // The old document goes before the new one is parsed, so after a failure the view is empty
    // rather than showing the former page. A later tick of an old timer finds no entry in
    // on_timer() and does nothing.
    root_.reset();
    r_.reset();
    scroll_y_ = 0;
    pressed_ = {};
    timers_.clear();
    std::string why;
    root_ = parse_document(text, &why);
    if (!root_) {
        if (error) *error = why;
        return false;
    }
    // The tree is complete at this point, but nothing is rendered yet; the host may still change
    // it without a rendering being thrown away.
    if (host_) host_->on_document_complete();
    return true;
}

// Asks for a new layout and page atoms while keeping styled elements and behaviours; enough for a
// changed size or changed pictures.
void view::invalidate() {
    if (r_) {
        r_->laid_out = false;
        r_->atoms_valid = false;
    }
}

// Drops everything derived from the tree, behaviour instances included; the next use makes new
// ones. Element handles stay usable, as they hold nodes, and the scroll position is kept and
// limited at the next layout.
void view::update() {
    r_.reset();
}

// Returns the current rendering or builds one: markup from the tree, a litehtml document from the
// markup, the link back from elements to nodes, then behaviours and fixups. It is null without a
// document or when litehtml yields no root; r_ then stays empty and the next call tries again.
view::rendering* view::rendered() {
    if (!root_) return nullptr;
    if (r_) return r_.get();
    auto r = std::make_unique<rendering>();
    r->container.set_images(images_);
    r->container.set_print_media(print_);
    r->container.set_viewport(view_w_, view_h_);
    r->container.on_cursor = [this](const std::string& name) { set_cursor_name(name); };
    generated g = generate(*root_);
    r->nodes = std::move(g.nodes);
    r->doc = litehtml::document::createFromUTF8(g.text.c_str(), &r->container,
                                                &engine_context(classic_controls()));
    if (!r->doc || !r->doc->root()) return nullptr;
    rendering* raw = r.get();
    walk_rendered(r->doc->root(), [&](const litehtml::element::ptr& e) {
        const char* id = e->get_attr(kIdAttribute);
        if (!id) return;
        std::size_t k = std::strtoul(id, nullptr, 10);
        // The number leads back to the node. The bound is checked because the value is read from
        // text; elements without a number, such as text boxes, were passed over above.
        if (k < raw->nodes.size()) raw->elements[raw->nodes[k].get()] = e;
        const char* tag = e->get_tagName();
        if (tag && std::string_view(tag) == "body" && !raw->body) raw->body = e;
    });
    raw->html = r->doc->root();
    // Stored before any behaviour is attached: attached() may call the view, and with r_ still
    // empty such a call would start building a second rendering.
    r_ = std::move(r);
    // Behaviours, by the computed "behavior" property of each element.
    for (const auto& [node, el] : raw->elements) {
        const char* b = el->get_style_property("behavior", false, nullptr);
        if (!b || !*b) continue;
        std::shared_ptr<behavior> inst = make_behavior(b);
        if (!inst) continue;
        // Instances are gathered first and attached in a second loop, so that each attached()
        // finds the instances of the other elements already in place.
        raw->behaviors[node] = inst;
    }
    for (const auto& [node, inst] : raw->behaviors)
        inst->attached(*this, element(const_cast<dom_node*>(node)->shared_from_this()));
    run_fixups();
    return raw;
}

// Adjusts computed values after styling: overflow, surplus floats, background modes and intrinsic
// widths. It runs when a rendering is built and again after mouse events that litehtml reports as
// a change, since those may have styled elements anew. It must therefore bear being repeated on
// elements it already treated.
void view::run_fixups() {
    rendering* r = r_.get();
    if (!r || !r->doc) return;
    std::vector<litehtml::element::ptr> intrinsic;
    auto bg_member = background_access::member();
    auto float_member = float_access::member();
    auto overflow_member = overflow_access::member();
    int floats = 0;
    walk_rendered(r->doc->root(), [&](const litehtml::element::ptr& e) {
        auto* tag = dynamic_cast<litehtml::html_tag*>(e.get());
        if (!tag) return;
        if (overflow_visible_) tag->*overflow_member = litehtml::overflow_visible;
        // The counter moves only for elements that do float. In document order the first 1000 keep
        // their float, and the ones after that lose it.
        if (tag->*float_member != litehtml::float_none && ++floats > kMaxFloats)
            tag->*float_member = litehtml::float_none;
        const char* w = e->get_style_property("-norv-width", false, nullptr);
        if (w && (std::string_view(w) == "max-intrinsic" || std::string_view(w) == "min-intrinsic"))
            intrinsic.push_back(e);
        const char* rep = e->get_style_property("-norv-bg-repeat", false, nullptr);
        if (!rep) return;
        std::string_view mode(rep);
        if (mode != "expand" && mode != "stretch") return;
        litehtml::background& bg = tag->*bg_member;
        // A name starting with this byte counts as rewritten by an earlier run, so it is not
        // wrapped a second time.
        if (bg.m_image.empty() || bg.m_image[0] == '\x01') return;
        int insets[4] = {0, 0, 0, 0};
        const char* slice = e->get_style_property("-norv-bg-slice", false, nullptr);
        if (slice && std::string_view(slice) != "none") {
            // Reads up to four lengths separated by spaces. With "10px 4px", at reaches the end
            // after the second; the remaining rounds then take an empty substring there, which is
            // valid at exactly the end of a string.
            std::string s(slice);
            std::size_t at = 0;
            for (int i = 0; i < 4; ++i) {
                while (at < s.size() && s[at] == ' ') ++at;
                std::size_t end = s.find(' ', at);
                std::string tok =
                    s.substr(at, end == std::string::npos ? std::string::npos : end - at);
                insets[i] = std::clamp(r->doc->cvt_units(tok.c_str(), e->get_font_size()), 0, 4096);
                at = end == std::string::npos ? s.size() : end;
            }
        }
        bg.m_image =
            gdi_container::background_marker(mode == "expand" ? 'E' : 'S', insets, bg.m_image);
    });
    // Intrinsic widths, innermost first, so that outer ones see the inner ones fixed.
    std::size_t work = 0;
    for (auto it = intrinsic.rbegin(); it != intrinsic.rend(); ++it) {
        const litehtml::element::ptr& e = *it;
        std::size_t size = rendered_size(e, kMaxIntrinsicWork - work);
        if (size > kMaxIntrinsicWork - work) {
            // Once one element does not fit, the allowance is spent for good: the elements after
            // it, which lie further out or earlier, count at least 1 and fail as well. With 150000
            // used, one of 60000 ends the measuring.
            work = kMaxIntrinsicWork;
            continue;
        }
        work += size;
        bool widest =
            std::string_view(e->get_style_property("-norv-width", false, "")) == "max-intrinsic";
        litehtml::css_length auto_width;
        // A width fixed by an earlier run would otherwise limit this measurement.
        auto_width.predef(0);  // "auto"
        e->set_css_width(auto_width);
        // A share of the width (a rule of 100%) has no width of its own to
        // give: measured at the huge width it would take all of it.  Such
        // descendants are measured at their automatic width and then get
        // their share of the width found.
        std::vector<std::pair<litehtml::element::ptr, litehtml::css_length>> shares;
        if (widest)
            walk_rendered(e, [&](const litehtml::element::ptr& d) {
                if (d == e) return;
                litehtml::css_length dw = d->get_css_width();
                if (dw.is_predefined() || dw.units() != litehtml::css_units_percentage) return;
                shares.emplace_back(d, dw);
                litehtml::css_length a;
                a.predef(0);
                d->set_css_width(a);
            });
        // At the huge width lines do not wrap, which gives the widest natural width. At width 1
        // they wrap wherever they can, which leaves the widest piece that cannot be broken.
        int w = e->render(0, 0, widest ? kHugeWidth : 1);
        for (auto& [d, dw] : shares) d->set_css_width(dw);
        // The CSS width covers the content alone, so what surrounds it is taken off: a result of
        // 120 with 20 around the content becomes a width of 100px.
        int content = std::max(0, w - e->content_margins_width());
        litehtml::css_length fixed;
        fixed.set_value(static_cast<float>(content), litehtml::css_units_px);
        e->set_css_width(fixed);
    }
    // The trial renders above left positions that belong to other widths, so nothing may be drawn
    // or queried before the next layout().
    r->laid_out = false;
    r->atoms_valid = false;
}

// Does nothing while the last layout holds, which is why the query methods can call it freely. It
// settles the width, then the scroll bar, then the sizes and the scroll position that follow from
// them.
void view::layout() {
    rendering* r = rendered();
    if (!r || r->laid_out) return;
    r->container.set_viewport(view_w_, view_h_);
    int width = view_w_;
    if (width <= 0) {
        // Without a view width the content decides: the first render finds how wide it wants to
        // be, the second lays it out at that width, so that alignment and percentages refer to it.
        width = std::max(1, r->doc->render(kHugeWidth));
        r->used = r->doc->render(width);
    } else {
        r->used = r->doc->render(width);
    }
    r->bar = false;
    // Whether a bar is needed shows only after a render at full width. If so, the content is
    // rendered again 16 pixels narrower: 284 for a view of 300. Printing never has a bar, nor does
    // a view without a height.
    if (!print_ && view_w_ > kScrollBarWidth && view_h_ > 0 && r->doc->height() > view_h_ &&
        r->html) {
        litehtml::overflow o = r->html->get_overflow();
        if (o == litehtml::overflow_auto || o == litehtml::overflow_scroll) {
            r->bar = true;
            r->used = r->doc->render(view_w_ - kScrollBarWidth);
        }
    }
    r->size.cx = std::max(view_w_, r->doc->width());
    r->size.cy = r->doc->height();
    r->laid_out = true;
    r->laid_width = view_w_;
    r->atoms_valid = false;
    // The content may have become shorter. The position is limited directly, since set_scroll_y()
    // would also send the host a refresh.
    scroll_y_ = std::clamp(scroll_y_, 0, std::max(0, static_cast<int>(r->size.cy) - view_h_));
}

// Negative sizes count as 0, which means no fixed size in that direction. An unchanged size
// returns early and saves a layout.
void view::set_view_size(int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == view_w_ && height == view_h_) return;
    view_w_ = width;
    view_h_ = height;
    invalidate();
}

void view::set_view_width(int width) {
    set_view_size(width, view_h_);
}

SIZE view::content_size() {
    layout();
    return r_ ? r_->size : SIZE{0, 0};
}

// Lays out without calling the host through tell_host(): such calls are collected until
// release_host_calls(). The guard resets the flag even if the layout throws.
bool view::layout_detached() {
    detached_ = true;
    struct reattach {
        bool& flag;
        ~reattach() { flag = false; }
    } guard{detached_};
    layout();
    return r_ && r_->laid_out;
}

bool view::is_laid_out() const {
    return r_ && r_->laid_out;
}

void view::release_host_calls() {
    std::vector<std::function<void(view_host&)>> calls;
    // The list is emptied before the calls run, so a call that causes new ones to be held cannot
    // disturb the loop. The host is looked at each time, as a call may remove it.
    calls.swap(held_calls_);
    for (auto& call : calls)
        if (host_) call(*host_);
}

// Calls the host now or stores the call for later. A stored call outlives the function that made
// it, so its captures must be values, not references to locals. Without a host the call is
// dropped, not kept.
template <class F>
void view::tell_host(F&& call) {
    if (!host_) return;
    if (detached_)
        held_calls_.emplace_back(std::forward<F>(call));
    else
        call(*host_);
}

int view::used_width() {
    layout();
    return r_ ? r_->used : 0;
}

int view::intrinsic_width(bool widest) {
    rendering* r = rendered();
    if (!r) return 0;
    int w = r->doc->render(widest ? kHugeWidth : 1);
    // The render at a trial width has moved everything, so the next query must lay out again at
    // the view's own width.
    r->laid_out = false;
    return w;
}

// The rectangle is in document coordinates, before scrolling, and includes padding and border. An
// element that was not rendered, or has no visible box, gives an empty one.
RECT view::element_rect(const element& e) {
    layout();
    if (!r_ || !e.node()) return RECT{0, 0, 0, 0};
    auto it = r_->elements.find(e.node().get());
    if (it == r_->elements.end()) return RECT{0, 0, 0, 0};
    // A block's own box; an inline element has none of its own and is the
    // union of the boxes of what it holds.
    RECT out{0, 0, 0, 0};
    bool any = false, own = false;
    walk_rendered(it->second, [&](const litehtml::element::ptr& el) {
        // The walk has no early end, so the flag makes it idle once the element's own box is
        // found. The element itself comes first, so its descendants count only if it has no box.
        if (own) return;
        litehtml::position p = el->get_placement();
        // The placement is the content box. With p.x = 50, a padding of 5 and a border of 1, the
        // left edge is 44.
        RECT r{p.x - el->padding_left() - el->border_left(),
               p.y - el->padding_top() - el->border_top(),
               p.right() + el->padding_right() + el->border_right(),
               p.bottom() + el->padding_bottom() + el->border_bottom()};
        if (r.right <= r.left || r.bottom <= r.top || !el->is_visible()) return;
        if (el == it->second) {
            out = r;
            own = true;
            return;
        }
        if (!any) {
            out = r;
            any = true;
        } else {
            UnionRect(&out, &out, &r);
        }
    });
    return out;
}

bool view::scroll_bar_visible() {
    layout();
    return r_ && r_->bar;
}

int view::max_scroll_y() {
    layout();
    if (!r_) return 0;
    return std::max(0, static_cast<int>(r_->size.cy) - view_h_);
}

void view::set_scroll_y(int y) {
    // The limit is asked for before comparing, because max_scroll_y() may lay out and thereby
    // change scroll_y_ itself.
    int clamped = std::clamp(y, 0, max_scroll_y());
    if (clamped == scroll_y_) return;
    scroll_y_ = clamped;
    refresh_all();
}

void view::scroll_into_view(const element& e) {
    RECT r = element_rect(e);
    if (r.bottom <= r.top && r.right <= r.left) return;
    if (r.top < scroll_y_)
        set_scroll_y(r.top);
    else if (view_h_ > 0 && r.bottom > scroll_y_ + view_h_)
        set_scroll_y(std::min<int>(r.top, r.bottom - view_h_));
}

// The thumb's share of the track equals the visible share of the content. With a view 200 high and
// content of 800, it is 50 high, and at scroll position 300 of 600 its top is 150 * 300 / 600 =
// 75. It is at least 12 high, but never longer than the track.
RECT view::scroll_thumb() {
    int range = max_scroll_y();
    int total = view_h_ + range;
    int track = view_h_;
    int thumb = total > 0 ? std::max(12, track * view_h_ / total) : track;
    thumb = std::min(thumb, track);
    int top = range > 0 ? (track - thumb) * scroll_y_ / range : 0;
    return RECT{view_w_ - kScrollBarWidth, top, view_w_, top + thumb};
}

// Draws the visible part, with clip in view coordinates and the content moved up by the scroll
// position. The bar comes last so that it lies over the content, and the DC's state is saved
// around it all.
void view::draw(HDC dc, const RECT& clip) {
    layout();
    rendering* r = r_.get();
    if (!r || !dc) return;
    SaveDC(dc);
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    r->container.begin_draw(dc);
    litehtml::position c(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
    r->doc->draw(reinterpret_cast<litehtml::uint_ptr>(dc), 0, -scroll_y_, &c);
    r->container.end_draw();
    if (r->bar) {
        RECT track{view_w_ - kScrollBarWidth, 0, view_w_, view_h_};
        HBRUSH tb = CreateSolidBrush(RGB(240, 240, 240));
        FillRect(dc, &track, tb);
        DeleteObject(tb);
        RECT thumb = scroll_thumb();
        InflateRect(&thumb, -3, -1);
        HBRUSH th = CreateSolidBrush(dragging_thumb_ ? RGB(120, 120, 120) : RGB(190, 190, 190));
        FillRect(dc, &thumb, th);
        DeleteObject(th);
    }
    RestoreDC(dc, -1);
}

// Draws a band of the whole document so that content row top lands on row 0 of the DC. Scroll
// position and scroll bar play no part, which suits paged output.
void view::draw_rows(HDC dc, int top, int height) {
    layout();
    rendering* r = r_.get();
    if (!r || !dc || height <= 0) return;
    int width = std::max<int>(r->size.cx, 1);
    SaveDC(dc);
    IntersectClipRect(dc, 0, 0, width, height);
    r->container.begin_draw(dc);
    litehtml::position c(0, 0, width, height);
    r->doc->draw(reinterpret_cast<litehtml::uint_ptr>(dc), 0, -top, &c);
    r->container.end_draw();
    RestoreDC(dc, -1);
}

// Uses the size at hand and does not call layout(), so that asking for a repaint starts no layout.
// Without a view size the last content size stands in.
void view::refresh_all() {
    const RECT area{0, 0, view_w_ > 0 ? view_w_ : static_cast<LONG>(r_ ? r_->size.cx : 0),
                    view_h_ > 0 ? view_h_ : static_cast<LONG>(r_ ? r_->size.cy : 0)};
    tell_host([area](view_host& h) { h.on_refresh(area); });
}

void view::set_cursor_name(const std::string& name) {
    int index = cursor_index(name);
    // The pointer's name may come again on each mouse move; the host hears of it only when the
    // index changes.
    if (index == cursor_) return;
    cursor_ = index;
    tell_host([index](view_host& h) { h.on_cursor(index); });
}

// Climbs to the nearest ancestor that carries a number, so a hit on text gives the element around
// it. The plain pointer stays good during the climb because the rendered tree holds the parents.
element view::element_of(const void* raw) const {
    if (!r_) return {};
    auto* e = static_cast<const litehtml::element*>(raw);
    for (; e;) {
        const char* id = e->get_attr(kIdAttribute);
        if (id) {
            std::size_t k = std::strtoul(id, nullptr, 10);
            if (k < r_->nodes.size()) return element(r_->nodes[k]);
        }
        litehtml::element::ptr p = e->parent();
        e = p.get();
    }
    return {};
}

element view::element_at(int x, int y) {
    layout();
    if (!r_) return {};
    // The caller's point is in view coordinates, while the layout starts at the top of the
    // document. litehtml is given both forms of the point.
    int dy = y + scroll_y_;
    if (x < 0 || dy < 0 || x >= r_->size.cx || dy >= r_->size.cy) return {};
    litehtml::element::ptr e = r_->doc->root()->get_element_by_point(x, dy, x, y);
    return e ? element_of(e.get()) : element();
}

// Finds the nearest element with a behaviour, starting with e itself. A passive behaviour ends the
// search too, so a link around it is not reached.
element view::clickable(element e, std::shared_ptr<behavior>* b) const {
    if (!r_) return {};
    for (; e; e = e.parent()) {
        auto it = r_->behaviors.find(e.node().get());
        if (it != r_->behaviors.end()) {
            if (b) *b = it->second;
            return e;
        }
    }
    return {};
}

bool view::on_mouse(mouse_event event, int x, int y, unsigned buttons, unsigned keys) {
    layout();
    rendering* r = r_.get();
    if (!r) return false;
    // A view size of 0 sets no limit in that direction.
    bool inside =
        x >= 0 && y >= 0 && (view_w_ <= 0 || x < view_w_) && (view_h_ <= 0 || y < view_h_);
    litehtml::position::vector boxes;
    bool changed = false;
    int dy = y + scroll_y_;
    bool on_bar = r->bar && x >= view_w_ - kScrollBarWidth && inside;
    switch (event) {
        case mouse_event::leave:
            changed = r->doc->on_mouse_leave(boxes);
            dragging_thumb_ = false;
            pressed_ = {};
            inside = false;
            set_cursor_name("auto");
            break;
        case mouse_event::move:
            if (dragging_thumb_) {
                int range = max_scroll_y();
                RECT t = scroll_thumb();
                int track = view_h_ - (t.bottom - t.top);
                // The reverse of scroll_thumb(): y less the offset is where the thumb's top should
                // be. At 75 of a free track of 150, with a range of 600, the position is 300. A
                // thumb that fills the track has no way to go and would divide by zero.
                if (track > 0) set_scroll_y((y - drag_offset_) * range / track);
                return true;
            }
            changed = r->doc->on_mouse_over(x, dy, x, y, boxes);
            break;
        case mouse_event::down:
            if (!(buttons & kButtonLeft)) break;
            if (on_bar) {
                RECT t = scroll_thumb();
                if (y >= t.top && y < t.bottom) {
                    dragging_thumb_ = true;
                    drag_offset_ = y - t.top;
                } else {
                    // A press on the track beside the thumb moves by one view height towards the
                    // pointer.
                    set_scroll_y(scroll_y_ + (y < t.top ? -view_h_ : view_h_));
                }
                refresh_all();
                return true;
            }
            changed = r->doc->on_lbutton_down(x, dy, x, y, boxes);
            // The element with the behaviour is remembered, not the exact one hit, so pressing on
            // one child of a link and releasing on another still counts as a click.
            pressed_ = clickable(element_at(x, y), nullptr);
            break;
        case mouse_event::up: {
            if (dragging_thumb_) {
                dragging_thumb_ = false;
                refresh_all();
                return true;
            }
            if (!(buttons & kButtonLeft)) break;
            changed = r->doc->on_lbutton_up(x, dy, x, y, boxes);
            element target = element_at(x, y);
            element pressed = pressed_;
            // Cleared before the host or a behaviour is called, since either may load another
            // document and must not meet an old press there.
            pressed_ = {};
            if (changed) {
                // Done here rather than at the end of the function, because the calls below may
                // drop the rendering. Clearing changed keeps the common tail from repeating it.
                run_fixups();
                refresh_all();
                changed = false;
            }
            // The host hears of a plain left click only, without other buttons or keys; a
            // behaviour gets its click in any case.
            if (buttons == kButtonLeft && keys == 0 && target && host_) host_->on_mouse_up(target);
            std::shared_ptr<behavior> b;
            // Looked up after the host was called: if the host changed the tree and nothing was
            // rendered since, there are no behaviours and no click follows. The shared pointer
            // keeps the behaviour alive even if its own on_click() drops the rendering.
            element c = clickable(target, &b);
            if (c && c == pressed && b) b->on_click(*this, c);
            break;
        }
    }
    if (changed) {
        run_fixups();
        refresh_all();
    }
    return inside;
}

bool view::on_wheel(int steps, int x, int y) {
    if (!scroll_bar_visible()) return false;
    int before = scroll_y_;
    // One step is 3 lines of 16 pixels, 48 in all, and a positive step goes up. The result tells
    // whether the position really moved, which it does not at either end.
    set_scroll_y(scroll_y_ - steps * kWheelLines * kLineStep);
    return scroll_y_ != before;
}

void view::request_timer(const element& owner, unsigned id, unsigned period_ms) {
    // An id has one owner: asking again for the same id hands it to the new element. A period of 0
    // forgets the owner, and the host gets the request in either case.
    if (period_ms == 0)
        timers_.erase(id);
    else
        timers_[id] = owner;
    tell_host([id, period_ms](view_host& h) { h.on_timer_request(id, period_ms); });
}

void view::on_timer(unsigned id) {
    auto it = timers_.find(id);
    if (it == timers_.end() || !rendered()) return;
    // Copied because the behaviour may stop or replace this timer while it handles the tick, which
    // would take the map entry away. An owner no longer rendered has no behaviour, and its tick is
    // ignored.
    element owner = it->second;
    auto b = r_->behaviors.find(owner.node().get());
    if (b != r_->behaviors.end()) b->second->on_timer(*this, owner, id);
}

void view::notify(int code, intptr_t a, intptr_t b) {
    tell_host([code, a, b](view_host& h) { h.on_notify(code, a, b); });
}

// ---- the tree -------------------------------------------------------------------

element view::body() const {
    if (!root_) return {};
    for (const auto& c : root_->children)
        if (c->is_element() && c->name == "body") return element(c);
    return {};
}

// The first element found in the order of walk() wins; once found is set, further nodes are passed
// over.
element view::find_by_id(std::u16string_view id) const {
    if (!root_) return {};
    std::string key = lenient_utf8(id);
    element found;
    walk(root_, [&](const node_ptr& n) {
        if (found) return false;
        if (!n->is_element()) return false;
        const std::string* v = n->attribute("id");
        if (v && *v == key) {
            found = element(n);
            return false;
        }
        return true;
    });
    return found;
}

// Matches against the markup made for litehtml, not the tree itself. Dropped elements cannot be
// found, an input of type submit answers to "button", and the parts of a table laid out as blocks
// answer to "div".
std::vector<element> view::select(std::string_view selector) {
    std::vector<element> out;
    rendering* r = rendered();
    if (!r || selector.empty()) return out;
    litehtml::elements_vector found = r->doc->root()->select_all(std::string(selector));
    // select_all leaves out the element it starts from.
    litehtml::css_selector sel(litehtml::media_query_list::ptr(nullptr), "");
    if (sel.parse(std::string(selector)) &&
        r->doc->root()->select(sel) != litehtml::select_no_match)
        found.insert(found.begin(), r->doc->root());
    for (const auto& e : found) {
        // Without this test element_of() would climb from an unnumbered element to its parent and
        // list that one, though it did not match.
        if (!e->get_attr(kIdAttribute)) continue;
        element h = element_of(e.get());
        if (h) out.push_back(h);
    }
    return out;
}

element view::select_one(std::string_view selector) {
    auto all = select(selector);
    return all.empty() ? element() : all.front();
}

std::string view::html_utf8() const {
    return root_ ? outer_html(*root_) : std::string();
}

std::u16string view::html() const {
    return unicore::from_utf8(html_utf8());
}

// The rendering is dropped even if the value is the same, so several changes in a row cost one
// rebuild, at the next query.
bool view::set_attribute(const element& e, std::string_view name, std::u16string_view value) {
    if (!e.is_element() || name.empty()) return false;
    e.node()->set_attribute(name, lenient_utf8(value));
    update();
    return true;
}

bool view::remove_attribute(const element& e, std::string_view name) {
    if (!e.is_element()) return false;
    bool removed = e.node()->remove_attribute(name);
    if (removed) update();
    return removed;
}

// Parses first and checks the size next; until then the tree is untouched, so a false result
// leaves it as it was. The fragment is parsed for the element that will hold it: e itself for the
// inner placements, its parent for the others, which therefore fail on the root.
bool view::set_html(const element& e, placement where, std::string_view utf8) {
    if (!e.is_element()) return false;
    dom_node* n = e.node().get();
    bool inside = where == placement::replace_content || where == placement::insert_at_start ||
                  where == placement::append;
    dom_node* context = inside ? n : n->parent;
    if (!context) return false;
    std::vector<node_ptr> nodes;
    if (!parse_fragment(utf8, context->name, context->depth(), nodes, nullptr)) return false;
    // The whole tree stays within the node limit, change after change.
    std::size_t after = root_ ? node_count(*root_) : 0;
    for (const auto& c : nodes) after += node_count(*c);
    // The element itself stays, so one node fewer is taken off: if it counts 10 with its content,
    // 9 go away.
    if (where == placement::replace_content) after -= node_count(*n) - 1;
    if (where == placement::replace_element) after -= node_count(*n);
    if (after > kMaxNodes) return false;
    switch (where) {
        case placement::replace_content:
            n->clear_children();
            [[fallthrough]];
        case placement::append:
            for (auto& c : nodes) n->append(c);
            break;
        case placement::insert_at_start:
            for (std::size_t i = 0; i < nodes.size(); ++i) n->insert(i, nodes[i]);
            break;
        case placement::replace_element:
        case placement::insert_before:
        case placement::insert_after: {
            node_ptr keep = e.node();
            std::size_t at = n->index_in_parent();
            if (where == placement::insert_after) ++at;
            for (std::size_t i = 0; i < nodes.size(); ++i) context->insert(at + i, nodes[i]);
            // The index is asked for again because the insertions moved the element: from 2 to 5
            // after three new nodes.
            if (where == placement::replace_element) context->remove_child(n->index_in_parent());
            break;
        }
    }
    update();
    return true;
}

void view::set_overflow_visible(bool on) {
    if (on == overflow_visible_) return;
    overflow_visible_ = on;
    // run_fixups() overwrites the computed overflow and keeps no copy, so switching back needs a
    // fresh rendering.
    update();
}

// Sets the declaration in the style attribute of the elements walked, leaving out those whose tag
// name equals except. It edits the tree, so the change also shows in html().
void view::set_style_everywhere(std::string_view name, std::string_view value,
                                std::string_view except) {
    if (!root_) return;
    walk(root_, [&](const node_ptr& n) {
        if (!n->is_element()) return false;
        if (n->name != except) {
            const std::string* style = n->attribute("style");
            n->set_attribute("style",
                             set_style_declaration(style ? *style : std::string(), name, value));
        }
        return true;
    });
    update();
}

// ---- paged output -----------------------------------------------------------------

int view::content_bottom() {
    layout();
    if (!r_) return 0;
    if (r_->body) return r_->body->get_placement().bottom();
    return r_->size.cy;
}

// Lists vertical spans that a page break should leave whole: non-blank text, images, table rows
// and buttons. The list is kept until the next layout; the pointer leads into the rendering and
// must not be used after update().
const std::vector<std::pair<int, int>>* view::page_atoms() {
    layout();
    rendering* r = r_.get();
    if (!r) return nullptr;
    if (!r->atoms_valid) {
        r->atoms.clear();
        walk_rendered(r->doc->root(), [&](const litehtml::element::ptr& e) {
            bool atom = false;
            if (auto* t = dynamic_cast<litehtml::el_text*>(e.get())) {
                atom = !t->is_white_space();
            } else if (dynamic_cast<litehtml::el_image*>(e.get())) {
                atom = true;
            } else if (const char* tag = e->get_tagName()) {
                std::string_view t(tag);
                atom = t == "tr" || t == "button";
            }
            if (!atom || !e->is_visible()) return;
            litehtml::position p = e->get_placement();
            int top = p.y - e->padding_top() - e->border_top();
            int bottom = p.bottom() + e->padding_bottom() + e->border_bottom();
            // A text stands in the middle of its line: the line is the atom.
            if (dynamic_cast<litehtml::el_text*>(e.get())) {
                // With a line height of 20 and a text box of 14, the lead of 6 adds 3 above and 3
                // below. Of an odd lead, the extra pixel goes below.
                int lead = std::max(0, e->line_height() - (bottom - top));
                top -= lead / 2;
                bottom += lead - lead / 2;
            }
            if (bottom > top) r->atoms.emplace_back(top, bottom);
        });
        // Sorted by top, which lets the loops over the list stop at the first span that starts at
        // or below the break.
        std::sort(r->atoms.begin(), r->atoms.end());
        r->atoms_valid = true;
    }
    return &r->atoms;
}

bool view::cuts_content(int from, int y) {
    const std::vector<std::pair<int, int>>* atoms = page_atoms();
    if (!atoms) return false;
    for (const auto& [top, bottom] : *atoms) {
        if (top >= y) break;
        // A span that began before from is not counted: it was already divided by the earlier
        // break.
        if (top >= from && bottom > y) return true;
    }
    return false;
}

// Starts at the full page height and moves the break up to the top of a span it would cut. Without
// atoms or with no page height it returns from, which is no progress; a caller's loop has to allow
// for that.
int view::next_page_break(int from, int page_height) {
    const std::vector<std::pair<int, int>>* atoms = page_atoms();
    if (!atoms || page_height <= 0) return from;
    int end = content_bottom();
    int limit = from + page_height;
    // The rest fits on this page. The result is never less than from, even if from already lies
    // past the end.
    if (limit >= end) return std::max(end, from);
    int y = limit;
    // Moving up may cut a span already passed, so the search repeats until nothing moves. With a
    // limit of 1000 and spans 950 to 990 and 980 to 1030, the break goes to 980 and then to 950.
    // It ends because y only falls and stays above from.
    for (bool moved = true; moved;) {
        moved = false;
        for (const auto& [top, bottom] : *atoms) {
            if (top >= y) break;
            // A span taller than a page cannot be kept whole, and one starting at from cannot be
            // moved to a later page without leaving this one empty, so both may be cut.
            if (bottom > y && top < y && bottom - top <= page_height && top > from) {
                y = top;
                moved = true;
            }
        }
    }
    return y > from ? y : limit;
}

}  // namespace html
