/*
 * Turns HTML source into a tree of dom_node and writes such a tree back as HTML. Both parsing
 * entry points run the source through check_source, whose cheap scans refuse oversized, deeply
 * nested or attribute-heavy input before the parser sees it. The parser's result is then copied by
 * convert, which applies the node and depth limits again to what was really built, and the
 * parser's memory is freed on return. Shared ownership runs from parent to child, while the parent
 * pointer is a plain back link that insert, remove_child and clear_children keep in step.
 * Conversion, serialising, counting and text gathering use explicit stacks instead of recursion.
 */
#include "platform/html/dom.h"

#include <gumbo.h>

#include <algorithm>
#include <cstring>

namespace html {

// ---- nodes ------------------------------------------------------------------

dom_node::~dom_node() {
    for (auto& c : children)
        if (c) c->parent = nullptr;
}

// The comparison is exact, and convert stores names in lower case, so a key for a parsed attribute
// must be lower case too. The pointer refers into the attribute list and is good only until that
// list changes.
const std::string* dom_node::attribute(std::string_view key) const {
    for (const auto& [k, v] : attributes)
        if (k == key) return &v;
    return nullptr;
}

// An existing name keeps its place and only its value changes; a new name goes last. The order in
// which the serialiser writes attributes therefore survives edits.
void dom_node::set_attribute(std::string_view key, std::string_view value) {
    for (auto& [k, v] : attributes)
        if (k == key) {
            v.assign(value);
            return;
        }
    attributes.emplace_back(std::string(key), std::string(value));
}

bool dom_node::remove_attribute(std::string_view key) {
    auto it = std::find_if(attributes.begin(), attributes.end(),
                           [&](const auto& a) { return a.first == key; });
    if (it == attributes.end()) return false;
    attributes.erase(it);
    return true;
}

void dom_node::append(std::shared_ptr<dom_node> child) {
    insert(children.size(), std::move(child));
}

// Places the child before the one at index, first taking it out of its present parent if it has
// one, so a node is never listed twice. The index refers to the list as it was before the move,
// and one past the end means append.
void dom_node::insert(std::size_t index, std::shared_ptr<dom_node> child) {
    // Ignoring null here keeps empty entries out of the list; clear_children and the tree walks
    // dereference each child without a check.
    if (!child) return;
    if (child->parent) {
        dom_node* old = child->parent;
        // The position must be read while the parent pointer is still set, since index_in_parent
        // searches the parent's list. The erase drops that list's reference, but the parameter
        // still owns the node.
        std::size_t at = child->index_in_parent();
        old->children.erase(old->children.begin() + static_cast<std::ptrdiff_t>(at));
        // Removing an earlier sibling shifts the target down by one. Moving child 0 of three to
        // index 3 leaves two children and turns the index into 2, which is the end.
        if (old == this && at < index) --index;
    }
    child->parent = this;
    index = std::min(index, children.size());
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
}

// Hands the list's reference to the caller, so the subtree lives on as long as the result is kept.
// An index out of range gives null and changes nothing.
std::shared_ptr<dom_node> dom_node::remove_child(std::size_t index) {
    if (index >= children.size()) return nullptr;
    auto c = std::move(children[index]);
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(index));
    c->parent = nullptr;
    return c;
}

void dom_node::clear_children() {
    for (auto& c : children) c->parent = nullptr;
    children.clear();
}

// A linear search, so calling it for each child of a long list costs quadratic time. A node
// without a parent gets 0.
std::size_t dom_node::index_in_parent() const {
    if (!parent) return 0;
    for (std::size_t i = 0; i < parent->children.size(); ++i)
        if (parent->children[i].get() == this) return i;
    return parent->children.size();
}

int dom_node::depth() const {
    int d = 0;
    for (const dom_node* p = parent; p; p = p->parent) ++d;
    return d;
}

// Both the nesting estimate and the serialiser rely on this list. An element missing from it would
// stay open in the estimate and be written with an end tag. Tags are compared as lower case.
bool is_void_element(std::string_view tag) {
    static const char* const kVoid[] = {"area",    "base",     "br",      "col",  "embed",
                                        "hr",      "img",      "input",   "link", "meta",
                                        "param",   "source",   "track",   "wbr",  "keygen",
                                        "command", "basefont", "bgsound", "frame"};
    for (const char* v : kVoid)
        if (tag == v) return true;
    return false;
}

namespace {

// Elements whose content holds no markup or character references for the parser to interpret. The
// estimate skips over that content, and the serialiser writes it without escaping.
bool is_raw_text(std::string_view tag) {
    return tag == "style" || tag == "script" || tag == "xmp" || tag == "iframe" ||
           tag == "noembed" || tag == "noframes" || tag == "noscript" || tag == "plaintext";
}

// ---- the nesting estimate -----------------------------------------------------
//
// The HTML5 parser checks scopes by walking its stack of open elements, so its
// time grows with the square of the nesting; the tree it builds is walked
// recursively by the layout engine.  A light scan estimates the deepest
// nesting of the source before it is parsed, modelling the end tags and the
// implied ends that keep ordinary documents shallow (p, li, td, tr, ...), and
// erring towards a larger estimate.

bool is_scope_boundary(std::string_view t) {
    return t == "html" || t == "table" || t == "td" || t == "th" || t == "caption" ||
           t == "template" || t == "applet" || t == "object" || t == "marquee" || t == "button";
}

// For an element whose start tag ends an open element of the same kind: the
// tags that stop the search for that open element.
bool implied_end_stops(std::string_view tag, std::string_view open, bool& applies) {
    applies = true;
    if (tag == "p") return is_scope_boundary(open);
    if (tag == "li") return open == "ul" || open == "ol" || is_scope_boundary(open);
    if (tag == "dd" || tag == "dt") return open == "dl" || is_scope_boundary(open);
    if (tag == "td" || tag == "th") return open == "tr" || open == "table" || open == "html";
    if (tag == "tr") return open == "table" || open == "html";
    if (tag == "tbody" || tag == "thead" || tag == "tfoot")
        return open == "table" || open == "html";
    if (tag == "option" || tag == "optgroup") return open == "select" || open == "html";
    applies = false;
    return true;
}

// Groups tags that end one another: a th ends an open td, a dd ends a dt, and a tbody ends a
// thead.
bool same_kind(std::string_view tag, std::string_view open) {
    if (tag == open) return true;
    auto cell = [](std::string_view t) { return t == "td" || t == "th"; };
    auto def = [](std::string_view t) { return t == "dd" || t == "dt"; };
    auto sect = [](std::string_view t) { return t == "tbody" || t == "thead" || t == "tfoot"; };
    return (cell(tag) && cell(open)) || (def(tag) && def(open)) || (sect(tag) && sect(open));
}

// Changes ASCII letters only, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through untouched.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == ':' || c == '_';
}

// Finds `needle` (lower case) at or after `from`, case-insensitively.
std::size_t find_ci(std::string_view s, std::string_view needle, std::size_t from) {
    if (needle.empty()) return from;
    for (std::size_t i = from; i + needle.size() <= s.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && lower(s[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

// The end of a tag that starts at i ('<'), past its closing '>'.
std::size_t tag_end(std::string_view s, std::size_t i) {
    char quote = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return s.size();
}

// Largest estimated nesting, or a number above limit as soon as it is passed.
int estimated_depth(std::string_view s, int start_depth, int limit) {
    // Bounds the work for each tag, keeping the scan from growing with the square of the nesting.
    // A match further out is not found and its element stays open, which can only raise the
    // estimate.
    constexpr std::size_t kSearch = 16;  // open elements looked at for a match
    std::vector<std::string> open;
    // Beginning at start_depth means that a fragment placed too deep is refused even when it
    // contains no tags.
    int deepest = start_depth;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '<') {
            ++i;
            continue;
        }
        if (s.compare(i, 4, "<!--") == 0) {
            std::size_t e = s.find("-->", i + 4);
            i = e == std::string_view::npos ? s.size() : e + 3;
            continue;
        }
        if (i + 1 < s.size() && (s[i + 1] == '!' || s[i + 1] == '?')) {
            i = tag_end(s, i);
            continue;
        }
        bool closing = i + 1 < s.size() && s[i + 1] == '/';
        std::size_t n = i + (closing ? 2 : 1);
        // A '<' not followed by a letter is taken as text, so a comparison such as "1 < 2" opens
        // nothing.
        if (n >= s.size() || !((s[n] >= 'a' && s[n] <= 'z') || (s[n] >= 'A' && s[n] <= 'Z'))) {
            ++i;
            continue;
        }
        std::string name;
        while (n < s.size() && name_char(s[n])) name.push_back(lower(s[n++]));
        i = tag_end(s, i);
        if (closing) {
            // With 20 open elements this is 4, so the loop looks at entries 19 down to 4, sixteen
            // in all.
            std::size_t limit_at = open.size() > kSearch ? open.size() - kSearch : 0;
            for (std::size_t k = open.size(); k > limit_at; --k) {
                if (open[k - 1] == name) {
                    open.resize(k - 1);
                    break;
                }
                // Tested after the name, so that an end tag for a table can still close the table
                // itself. A stray div end tag in a cell stops at the td and does not close a div
                // around the table.
                if (is_scope_boundary(open[k - 1])) break;
            }
            continue;
        }
        if (is_void_element(name)) continue;
        bool applies = false;
        implied_end_stops(name, "", applies);
        if (applies) {
            std::size_t limit_at = open.size() > kSearch ? open.size() - kSearch : 0;
            for (std::size_t k = open.size(); k > limit_at; --k) {
                if (same_kind(name, open[k - 1])) {
                    // Everything nested inside the matched element closes with it: a new tr after
                    // an open tr and td removes both before it is pushed.
                    open.resize(k - 1);
                    break;
                }
                bool dummy;
                if (implied_end_stops(name, open[k - 1], dummy)) break;
            }
        }
        // Markup inside these elements is not nesting, so the scan jumps to the matching end tag
        // and leaves i on it; the next round then pops the element. Without an end tag the rest of
        // the source is skipped. The tags textarea and title are named here and not in is_raw_text
        // because their text does need escaping when written.
        if (is_raw_text(name) || name == "textarea" || name == "title") {
            std::size_t e = find_ci(s, "</" + name, i);
            i = e == std::string_view::npos ? s.size() : e;
        }
        open.push_back(name);
        deepest = std::max(deepest, start_depth + static_cast<int>(open.size()));
        // Callers only compare the result with the limit, so the scan can stop at the first
        // excess.
        if (deepest > limit) return deepest;
    }
    return deepest;
}

// ---- building from the parser's tree ----------------------------------------

std::string tag_name(const GumboElement& e) {
    std::string name;
    if (e.tag != GUMBO_TAG_UNKNOWN) {
        name = gumbo_normalized_tagname(e.tag);
    } else {
        GumboStringPiece piece = e.original_tag;
        gumbo_tag_from_original_text(&piece);
        name.assign(piece.data, piece.length);
    }
    for (char& c : name) c = lower(c);
    return name;
}

// Converts a parser node (an element) and its descendants, iteratively;
// content nested below max_depth is dropped.  Sets too_many (and returns
// null) when the tree would hold more than kMaxNodes nodes.
node_ptr convert(const GumboNode* root, int base_depth, bool& too_many) {
    too_many = false;
    std::size_t made = 0;
    struct item {
        const GumboNode* src;
        dom_node* dst;
        int depth;
    };
    // Copies one node without its children, and every string in it, so that the result does not
    // depend on the parser's memory. CDATA and whitespace become ordinary texts, and other kinds,
    // such as a document node, give null and are left out.
    auto make = [](const GumboNode* g) -> node_ptr {
        switch (g->type) {
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: {
                auto n = std::make_shared<dom_node>(dom_node::kind::element);
                n->name = tag_name(g->v.element);
                const GumboVector& attrs = g->v.element.attributes;
                for (unsigned i = 0; i < attrs.length; ++i) {
                    auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
                    std::string key = a->name ? a->name : "";
                    for (char& c : key) c = lower(c);
                    n->attributes.emplace_back(std::move(key), a->value ? a->value : "");
                }
                return n;
            }
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_CDATA:
            case GUMBO_NODE_WHITESPACE: {
                auto n = std::make_shared<dom_node>(dom_node::kind::text);
                n->text = g->v.text.text ? g->v.text.text : "";
                return n;
            }
            case GUMBO_NODE_COMMENT: {
                auto n = std::make_shared<dom_node>(dom_node::kind::comment);
                n->text = g->v.text.text ? g->v.text.text : "";
                return n;
            }
            default:
                return nullptr;
        }
    };
    node_ptr top = make(root);
    if (!top || !top->is_element()) return top;
    ++made;
    std::vector<item> stack{{root, top.get(), base_depth}};
    while (!stack.empty()) {
        item it = stack.back();
        stack.pop_back();
        // An element at kMaxDepth is itself kept but loses its children. This bounds the real tree
        // even where the parser nests differently from the estimate.
        if (it.depth >= kMaxDepth) continue;
        const GumboVector& kids = it.src->v.element.children;
        for (unsigned i = 0; i < kids.length; ++i) {
            auto* g = static_cast<const GumboNode*>(kids.data[i]);
            node_ptr n = make(g);
            if (!n) continue;
            // Exactly kMaxNodes nodes are still accepted, the root included. The source scans
            // cannot replace this count, since texts and elements the parser adds have no tag of
            // their own.
            if (++made > kMaxNodes) {
                too_many = true;
                return nullptr;
            }
            dom_node* raw = n.get();
            it.dst->append(std::move(n));
            // The stack decides only which element is filled next. Siblings are appended in source
            // order within one loop, so taking the last entry first does not disturb document
            // order.
            if (raw->is_element()) stack.push_back({g, raw, it.depth + 1});
        }
    }
    return top;
}

// Frees the parser's tree on each return path. The options stay beside the output because gumbo
// needs the same ones, with their deallocator, to destroy it.
struct gumbo_output {
    GumboOptions options = kGumboDefaultOptions;
    GumboOutput* output = nullptr;
    ~gumbo_output() {
        if (output) gumbo_destroy_output(&options, output);
    }
};

constexpr char kTooManyNodes[] = "the document has too many elements";

// What the tags of the source spell out (words between a tag's name and
// its end, outside quotes): the most of one tag and the sum of all, each
// counted only up to a little past its limit.
struct attribute_counts {
    std::size_t most = 0, all = 0;
};
// Counts a word whenever a blank or slash is followed by something else outside quotes. The tag
// name is not counted, as no blank precedes it: a tag named a with href="x" and id=y gives 2.
// Spaces around an equals sign make the count larger than the real number. Comments and scripts
// are not skipped, so tags spelled out there count too.
attribute_counts count_attributes(std::string_view s) {
    attribute_counts n;
    for (std::size_t i = s.find('<'); i != std::string_view::npos; i = s.find('<', i + 1)) {
        if (i + 1 >= s.size() ||
            !((s[i + 1] >= 'a' && s[i + 1] <= 'z') || (s[i + 1] >= 'A' && s[i + 1] <= 'Z')))
            continue;
        std::size_t words = 0;
        char quote = 0;
        bool blank = false;
        std::size_t k = i + 1;
        for (; k < s.size(); ++k) {
            char c = s[k];
            if (quote) {
                if (c == quote) quote = 0;
                continue;
            }
            if (c == '>') break;
            if (c == '"' || c == '\'') {
                quote = c;
                continue;
            }
            bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/';
            if (blank && !space) ++words;
            blank = space;
        }
        n.most = std::max(n.most, words);
        n.all += words;
        if (n.most > kMaxAttributes || n.all > kMaxNodes) break;
        i = k;
        if (i >= s.size()) break;
    }
    return n;
}

// Runs the size test first, since it bounds the work of the scans after it. The error pointer may
// be null, and it is written only on refusal.
bool check_source(std::string_view utf8, int start_depth, std::string* error) {
    if (utf8.size() > kMaxSourceBytes) {
        if (error) *error = "the document is larger than the engine accepts";
        return false;
    }
    if (estimated_depth(utf8, start_depth, kMaxDepth) > kMaxDepth) {
        if (error) *error = "the document nests its elements too deeply";
        return false;
    }
    // Every element needs a tag, and a well-formed one two: a source with
    // far more tags than the tree may hold is refused before it is parsed.
    std::size_t tags = 0;
    for (const char *p = utf8.data(), *end = p + utf8.size();
         (p = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p)))); ++p)
        ++tags;
    // The factor of two allows a start and an end tag for each permitted node, 200000 in all. Each
    // '<' counts, even one in text or a comment.
    if (tags > 2 * kMaxNodes) {
        if (error) *error = kTooManyNodes;
        return false;
    }
    attribute_counts attributes = count_attributes(utf8);
    if (attributes.most > kMaxAttributes) {
        if (error) *error = "an element of the document has too many attributes";
        return false;
    }
    if (attributes.all > kMaxNodes) {
        if (error) *error = "the document has too many attributes";
        return false;
    }
    return true;
}

}  // namespace

node_ptr parse_document(std::string_view utf8, std::string* error) {
    if (!check_source(utf8, 0, error)) return nullptr;
    gumbo_output g;
    g.options.max_errors = 0;
    g.output = gumbo_parse_with_options(&g.options, utf8.data(), utf8.size());
    if (!g.output || !g.output->root) {
        if (error) *error = "the document cannot be parsed";
        return nullptr;
    }
    bool too_many = false;
    node_ptr root = convert(g.output->root, 0, too_many);
    if (too_many) {
        if (error) *error = kTooManyNodes;
        return nullptr;
    }
    if (!root || !root->is_element()) {
        if (error) *error = "the document cannot be parsed";
        return nullptr;
    }
    return root;
}

bool parse_fragment(std::string_view utf8, std::string_view context_tag, int context_depth,
                    std::vector<node_ptr>& out, std::string* error) {
    out.clear();
    // Top-level nodes of the fragment will lie one level below the context element, hence the
    // extra level.
    if (!check_source(utf8, context_depth + 1, error)) return false;
    gumbo_output g;
    g.options.max_errors = 0;
    std::string tag(context_tag);
    // The parser wants a null-terminated name, which a string_view does not promise, so the tag
    // was copied first.
    GumboTag t = gumbo_tag_enum(tag.c_str());
    // Fragments of unknown or document-level elements parse as the content
    // of a div, which accepts any flow content.
    if (t == GUMBO_TAG_UNKNOWN || t == GUMBO_TAG_HTML || t == GUMBO_TAG_HEAD) t = GUMBO_TAG_DIV;
    // The context decides which tags survive: a td start tag is kept inside a tr but ignored
    // inside a div.
    g.options.fragment_context = t;
    g.options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    g.output = gumbo_parse_with_options(&g.options, utf8.data(), utf8.size());
    if (!g.output || !g.output->root) {
        if (error) *error = "the fragment cannot be parsed";
        return false;
    }
    bool too_many = false;
    // The parser returns the fragment under a root of its own, which stands at the depth of the
    // context element. It is discarded below, but counts as one node towards the limit.
    node_ptr holder = convert(g.output->root, context_depth, too_many);
    if (too_many) {
        if (error) *error = kTooManyNodes;
        return false;
    }
    if (!holder) return true;
    for (auto& c : holder->children) out.push_back(c);
    // Leaves the nodes without a parent, so the caller can put them into a tree with append or
    // insert.
    holder->clear_children();
    return true;
}

// ---- serialising ----------------------------------------------------------------

void append_escaped_text(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
            out += "&nbsp;";
            ++i;
        } else
            out += c;
    }
}

void append_escaped_attribute(std::string& out, std::string_view value) {
    for (char c : value) {
        if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
}

namespace {

void serialize(const dom_node& root, bool include_self, std::string& out) {
    // Iterative, so that the depth of the tree never costs stack.
    struct frame {
        const dom_node* node;
        std::size_t next;
    };
    // Writes a node's opening part and returns whether its children and an end tag are still to
    // come. Texts, comments and void elements are finished at once and never reach the stack.
    auto open = [&](const dom_node& n) {
        switch (n.type) {
            case dom_node::kind::text:
                // The parser does not decode character references in these elements, so escaping
                // here would turn "a < b" in a script into different code on the next parse.
                if (n.parent && n.parent->is_element() && is_raw_text(n.parent->name))
                    out += n.text;
                else
                    append_escaped_text(out, n.text);
                return false;
            case dom_node::kind::comment:
                out += "<!--";
                out += n.text;
                out += "-->";
                return false;
            case dom_node::kind::element:
                out += '<';
                out += n.name;
                for (const auto& [k, v] : n.attributes) {
                    out += ' ';
                    out += k;
                    out += "=\"";
                    append_escaped_attribute(out, v);
                    out += '"';
                }
                out += '>';
                return !is_void_element(n.name);
        }
        return false;
    };
    auto close = [&](const dom_node& n) {
        out += "</";
        out += n.name;
        out += '>';
    };
    std::vector<frame> stack;
    if (include_self) {
        if (!open(root)) return;
    }
    stack.push_back({&root, 0});
    while (!stack.empty()) {
        frame& f = stack.back();
        if (f.next >= f.node->children.size()) {
            const dom_node* done = f.node;
            stack.pop_back();
            // The root is on the stack in both modes; for inner HTML its start tag was not
            // written, so its end tag is left out too.
            if (done != &root || include_self) close(*done);
            continue;
        }
        // The position advances before the push, which may reallocate the stack and leave f
        // dangling; f is not used after it.
        const dom_node& child = *f.node->children[f.next++];
        if (open(child)) stack.push_back({&child, 0});
    }
}

}  // namespace

std::string outer_html(const dom_node& node) {
    std::string out;
    if (!node.is_element()) {
        // A lone text or comment serialises as itself.
        if (node.type == dom_node::kind::text) {
            append_escaped_text(out, node.text);
        } else {
            out = "<!--" + node.text + "-->";
        }
        return out;
    }
    serialize(node, true, out);
    return out;
}

// Texts and comments have no inner HTML and give an empty string.
std::string inner_html(const dom_node& node) {
    std::string out;
    if (node.is_element()) serialize(node, false, out);
    return out;
}

std::size_t node_count(const dom_node& node) {
    std::size_t n = 0;
    std::vector<const dom_node*> stack{&node};
    while (!stack.empty()) {
        const dom_node* x = stack.back();
        stack.pop_back();
        ++n;
        for (const auto& c : x->children) stack.push_back(c.get());
    }
    return n;
}

// Comments add nothing, and a comment node itself gives an empty string.
std::string text_content(const dom_node& node) {
    if (node.type == dom_node::kind::text) return node.text;
    std::string out;
    std::vector<const dom_node*> stack{&node};
    while (!stack.empty()) {
        const dom_node* n = stack.back();
        stack.pop_back();
        if (n->type == dom_node::kind::text) out += n->text;
        // Children are pushed last to first, so that they are popped, and their text joined, in
        // document order.
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push_back(it->get());
    }
    return out;
}

}  // namespace html
