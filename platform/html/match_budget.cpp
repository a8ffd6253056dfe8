// The match steps of selectors on a document (css_dialect.h): what the
// layout engine's right-to-left matching could take at most.
//
// A selector is compound parts c0 .. ck joined by combinators.  Matching the
// selector's first j + 1 parts at an element e costs
//     cost(j, e) = check(cj, e) + [cj may match e] * sum of cost(j - 1, x)
// over the candidates x of the combinator before cj: every ancestor
// (descendant), the parent (child), the previous sibling (adjacent) or every
// earlier sibling (general sibling); cost(0, e) = check(c0, e).  The engine
// stops at the first candidate that matches, so this bounds it.  The sums
// over ancestors and earlier siblings run along the document order (parents
// and earlier siblings first), so each part takes one pass over the
// elements.
#include <algorithm>
#include <cctype>
#include <limits>

#include "platform/html/css_dialect.h"
#include "platform/html/dom.h"

namespace html {

namespace {

constexpr uint64_t kAlot = std::numeric_limits<uint64_t>::max() / 4;

uint64_t add(uint64_t a, uint64_t b) {
    return std::min(kAlot, a + b);
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool is_space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool is_name_char(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '-' || c == '_' || u >= 0x80;
}

// Tables and form fields reach the engine under other tags (view.cpp).
bool may_be_renamed(std::string_view t) {
    return t == "table" || t == "tbody" || t == "thead" || t == "tfoot" || t == "tr" || t == "td" ||
           t == "th" || t == "caption" || t == "input";
}

// Elements that reach the engine as they are, where they are (others may be
// renamed or left out, view.cpp): only these may stop a search for sure.
bool passes_unchanged(std::string_view t) {
    static const char* const kPlain[] = {
        "html", "head",       "body",  "div",    "span",  "p",       "a",    "b",      "i",
        "u",    "s",          "em",    "strong", "small", "big",     "font", "center", "pre",
        "code", "ul",         "ol",    "li",     "dl",    "dt",      "dd",   "h1",     "h2",
        "h3",   "h4",         "h5",    "h6",     "br",    "hr",      "img",  "sub",    "sup",
        "nobr", "blockquote", "label", "strike", "tt",    "address", "cite", "q"};
    for (const char* p : kPlain)
        if (t == p) return true;
    return false;
}

struct compound {
    char combinator = 0;  // to the part before: ' ', '>', '+', '~'; 0 for the first
    std::string tag;      // lower case; empty for any
    std::vector<std::string> ids, classes;
    bool anything = false;    // not understood: taken to match every element
    bool structural = false;  // a pseudo-class that counts the siblings
    bool pseudo = false;      // a pseudo-class: the engine matches twice
    bool attributes = false;  // attribute conditions
    bool exact = true;        // its tag, ids and classes are spelt in lower case
};

// Where the part that starts at i ends: at white space or a combinator
// outside brackets, parentheses and strings.
std::size_t part_end(std::string_view s, std::size_t i) {
    int depth = 0;
    char quote = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (quote) {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(' || c == '[') {
            ++depth;
        } else if ((c == ')' || c == ']') && depth > 0) {
            --depth;
        } else if (depth == 0 && (is_space(c) || c == '>' || c == '+' || c == '~')) {
            break;
        }
    }
    return i;
}

std::size_t name_end(std::string_view s, std::size_t i) {
    while (i < s.size() && is_name_char(s[i])) ++i;
    return i;
}

// The closing bracket of the one at i (the end when unclosed).
std::size_t closing(std::string_view s, std::size_t i) {
    char open = s[i], close = open == '(' ? ')' : ']';
    int depth = 0;
    char quote = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (quote) {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == open) {
            ++depth;
        } else if (c == close && --depth == 0) {
            return i;
        }
    }
    return s.size();
}

// A selector inside a pseudo-class's parentheses with combinators of its
// own would be matched once more for each candidate: not estimated.
bool has_combinators(std::string_view args) {
    std::size_t i = 0;
    while (i < args.size()) {
        while (i < args.size() && (is_space(args[i]) || args[i] == ',')) ++i;
        std::size_t e = part_end(args, i);
        if (e == i && i < args.size()) return true;  // a combinator
        i = e;
        while (i < args.size() && is_space(args[i])) ++i;
        if (i < args.size() && args[i] != ',') return true;
    }
    return false;
}

// One compound part; false when it cannot be estimated.
bool parse_compound(std::string_view p, compound& c) {
    if (p.find('\\') != std::string_view::npos) {
        c.anything = true;
        return true;
    }
    std::size_t i = 0;
    if (i < p.size() && p[i] == '*') {
        ++i;
    } else if (i < p.size() && is_name_char(p[i])) {
        std::size_t e = name_end(p, i);
        c.tag = lower(p.substr(i, e - i));
        i = e;
    }
    if (i < p.size() && p[i] == '|') {  // a namespace prefix
        c.tag.clear();
        ++i;
        if (i < p.size() && p[i] == '*') {
            ++i;
        } else {
            std::size_t e = name_end(p, i);
            c.tag = lower(p.substr(i, e - i));
            i = e;
        }
    }
    c.exact = lower(p.substr(0, i)) == p.substr(0, i);
    while (i < p.size()) {
        char k = p[i];
        if (k == '#' || k == '.') {
            std::size_t e = name_end(p, i + 1);
            std::string_view name = p.substr(i + 1, e - i - 1);
            (k == '#' ? c.ids : c.classes).push_back(lower(name));
            if (lower(name) != name || name.empty()) c.exact = false;
            i = e;
        } else if (k == '[') {
            c.attributes = true;
            i = closing(p, i) + 1;
        } else if (k == ':') {
            bool element = i + 1 < p.size() && p[i + 1] == ':';
            std::size_t b = i + (element ? 2 : 1);
            std::size_t e = name_end(p, b);
            std::string name = lower(p.substr(b, e - b));
            i = e;
            if (!element) {
                c.pseudo = true;
                if (name.find("child") != std::string::npos ||
                    name.find("of-type") != std::string::npos)
                    c.structural = true;
            }
            if (i < p.size() && p[i] == '(') {
                std::size_t close = closing(p, i);
                std::string_view args = p.substr(i + 1, close > i ? close - i - 1 : 0);
                std::string la = lower(args);
                if (la.find("child") != std::string::npos ||
                    la.find("of-type") != std::string::npos)
                    c.structural = true;
                if (name != "nth-child" && name != "nth-last-child" && name != "nth-of-type" &&
                    name != "nth-last-of-type" && name != "lang" && has_combinators(args))
                    return false;
                i = close + 1;
            }
        } else {
            c.anything = true;
            return true;
        }
    }
    return true;
}

// The parts of a selector; false when it cannot be estimated.
bool parse_selector(std::string_view s, std::vector<compound>& parts) {
    std::size_t i = 0;
    char combinator = 0;
    while (true) {
        bool space = false;
        while (i < s.size() && is_space(s[i])) {
            ++i;
            space = true;
        }
        if (i < s.size() && (s[i] == '>' || s[i] == '+' || s[i] == '~')) {
            combinator = s[i++];
            while (i < s.size() && is_space(s[i])) ++i;
        } else if (space && !parts.empty()) {
            combinator = ' ';
        }
        if (i >= s.size()) break;
        std::size_t e = part_end(s, i);
        if (e == i) return false;
        if (parts.size() >= kMaxSelectorCompounds) return false;
        compound c;
        c.combinator = parts.empty() ? 0 : combinator;
        if (!parts.empty() && !combinator) return false;
        if (!parse_compound(s.substr(i, e - i), c)) return false;
        parts.push_back(std::move(c));
        combinator = 0;
        i = e;
    }
    // A combinator with nothing on one side is not a selector.
    return !parts.empty() && !combinator;
}

}  // namespace

match_budget::match_budget(const dom_node& root, std::size_t steps) : all_(steps), left_(steps) {
    struct item {
        const dom_node* node;
        int parent;
    };
    std::vector<item> stack{{&root, -1}};
    std::vector<int> last_child;  // per element: its last element child so far
    while (!stack.empty()) {
        item it = stack.back();
        stack.pop_back();
        const dom_node& n = *it.node;
        int me = static_cast<int>(elements_.size());
        element e;
        e.tag = n.name;
        e.renamed = may_be_renamed(n.name);
        e.exact = passes_unchanged(n.name);
        if (const std::string* id = n.attribute("id")) {
            e.id = lower(*id);
            if (e.id != *id) e.exact = false;
        }
        if (const std::string* cls = n.attribute("class")) {
            std::string l = lower(*cls);
            if (l != *cls) e.exact = false;
            std::size_t k = 0;
            while (k < l.size()) {
                while (k < l.size() && is_space(l[k])) ++k;
                std::size_t b = k;
                while (k < l.size() && !is_space(l[k])) ++k;
                if (k > b) e.classes.push_back(l.substr(b, k - b));
            }
        }
        e.parent = it.parent;
        if (it.parent >= 0) {
            e.previous = last_child[it.parent];
            e.index = e.previous >= 0 ? elements_[e.previous].index + 1 : 0;
            last_child[it.parent] = me;
        }
        elements_.push_back(std::move(e));
        last_child.push_back(-1);
        // Children in document order: pushed in reverse.
        for (auto c = n.children.rbegin(); c != n.children.rend(); ++c)
            if ((*c)->is_element()) stack.push_back({c->get(), me});
    }
    for (element& e : elements_)
        if (e.parent >= 0) {
            int last = last_child[e.parent];
            e.siblings = elements_[last].index + 1;
        }
}

std::size_t match_budget::cost(std::string_view selector) const {
    std::vector<compound> parts;
    if (!parse_selector(selector, parts)) return SIZE_MAX;
    bool pseudo =
        std::any_of(parts.begin(), parts.end(), [](const compound& c) { return c.pseudo; });
    auto may_match = [&](const compound& c, const element& e) {
        if (c.anything) return true;
        if (!c.tag.empty() && c.tag != e.tag && !e.renamed) return false;
        for (const std::string& id : c.ids)
            if (id != e.id) return false;
        for (const std::string& k : c.classes)
            if (std::find(e.classes.begin(), e.classes.end(), k) == e.classes.end()) return false;
        return true;
    };
    // Matches for sure: nothing but the tag, ids and classes, spelt alike
    // in either case rule of the engine.
    auto surely_matches = [&](const compound& c, const element& e) {
        return !c.anything && !c.pseudo && !c.attributes && !e.renamed && e.exact &&
               (c.tag.empty() || c.tag == e.tag) && c.exact && may_match(c, e);
    };
    auto check = [&](const compound& c, const element& e) -> uint64_t {
        return 1 + (c.structural ? e.siblings : 0);
    };
    const std::size_t n = elements_.size();
    // For the parts so far (before) and the next one (now): the steps of
    // matching them at each element, and whether they match it for sure.
    std::vector<uint64_t> before(n), now(n), along(n);
    std::vector<char> sure(n), sure_now(n);
    std::vector<int> stop(n);
    for (std::size_t i = 0; i < n; ++i) {
        before[i] = check(parts[0], elements_[i]);
        sure[i] = surely_matches(parts[0], elements_[i]);
    }
    for (std::size_t j = 1; j < parts.size(); ++j) {
        const compound& c = parts[j];
        for (std::size_t i = 0; i < n; ++i) {
            const element& e = elements_[i];
            const int p = e.parent, q = e.previous;
            uint64_t search = 0;
            bool found = false;
            along[i] = 0;
            stop[i] = -1;
            switch (c.combinator) {
                case ' ':
                    // Ancestors from the parent up to the first that matches
                    // for sure: along holds the sum over all ancestors, stop
                    // the nearest sure one.
                    if (p >= 0) {
                        along[i] = add(before[p], along[p]);
                        stop[i] = sure[p] ? p : stop[p];
                        search =
                            stop[i] < 0 || along[i] >= kAlot ? along[i] : along[i] - along[stop[i]];
                        found = stop[i] >= 0;
                    }
                    break;
                case '>':
                    if (p >= 0) {
                        search = before[p];
                        found = sure[p];
                    }
                    break;
                case '+':
                    // The engine walks the siblings up to the element.
                    search = e.index;
                    if (q >= 0) {
                        search = add(search, before[q]);
                        found = sure[q];
                    }
                    break;
                case '~':
                    // Siblings from the first up to the first that matches
                    // for sure: along holds the sum over the earlier
                    // siblings, stop the first sure one.
                    search = e.index;
                    if (q >= 0) {
                        along[i] = add(before[q], along[q]);
                        stop[i] = stop[q] >= 0 ? stop[q] : (sure[q] ? q : -1);
                        uint64_t upto =
                            stop[i] < 0 ? along[i] : add(along[stop[i]], before[stop[i]]);
                        search = add(search, upto);
                        found = stop[i] >= 0;
                    }
                    break;
            }
            now[i] = add(check(c, e), may_match(c, e) ? search : 0);
            sure_now[i] = found && surely_matches(c, e);
        }
        before.swap(now);
        sure.swap(sure_now);
    }
    uint64_t total = 0;
    for (std::size_t i = 0; i < n && total <= all_; ++i) total = add(total, before[i]);
    if (pseudo) total = add(total, total);
    return total > all_ ? SIZE_MAX : static_cast<std::size_t>(total);
}

bool match_budget::charge(std::string_view selector) {
    std::size_t c = cost(selector);
    if (c == SIZE_MAX || c > left_) return false;
    left_ -= c;
    return true;
}

}  // namespace html
