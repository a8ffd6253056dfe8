/*
 * Rewrites CSS text, either a whole stylesheet or a bare declaration list, into plainer CSS plus
 * extra properties prefixed "-norv-" that carry the values plain CSS cannot express. A stylesheet
 * has its comments stripped, is cut into preludes and brace blocks, and each block body goes
 * through the same declaration translation that a bare list gets. Output is appended to one string
 * in source order, so later declarations still override earlier ones. Nearly all the helpers pass
 * views into the stripped text, which the two entry points hold as a local until the work is done.
 * Limits on selectors, declarations and nesting bound the output, and whatever exceeds them is
 * dropped without an error.
 */
#include "platform/html/css_dialect.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <vector>

namespace html {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char matters because std::tolower is undefined for negative values,
    // which bytes above 127 give where char is signed. Such bytes occur in any non-ASCII text.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Returns a narrower view of the same buffer, so the result is valid only as long as the caller's
// text. Input of nothing but whitespace gives an empty view.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Walks the characters of s from `from` that stand outside quoted strings
// (a string, its escapes included, is stepped over whole), with the depth
// of parentheses around each; visit(i, c, depth) returns false to stop.
// Returns where it stopped, or the end.
template <class F>
std::size_t scan(std::string_view s, std::size_t from, F&& visit) {
    int depth = 0;
    char quote = 0;
    for (std::size_t i = from; i < s.size(); ++i) {
        char c = s[i];
        if (quote) {
            // Skipping the character after a backslash keeps an escaped quote from ending the
            // string. A string left open swallows the rest of the text, and the scan then returns
            // s.size().
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        // Closing before the visit and opening after it means both parentheses are reported at the
        // outer depth: in "f(a)" the visitor sees '(' at 0, 'a' at 1 and ')' at 0. A stray ')'
        // leaves the depth at 0 instead of making it negative.
        if (c == ')' && depth > 0) --depth;
        if (!visit(i, c, depth)) return i;
        if (c == '(') ++depth;
    }
    return s.size();
}

// Splits at `sep` outside strings and parentheses.
std::vector<std::string_view> split_top(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    scan(s, 0, [&](std::size_t i, char c, int depth) {
        if (c == sep && depth == 0) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
        return true;
    });
    // The last piece is added even when empty, so "a;b;" gives "a", "b" and "". Callers therefore
    // get at least one piece and must cope with empty ones.
    parts.push_back(s.substr(start));
    return parts;
}

// The value's whitespace-separated tokens (outside parentheses and strings).
std::vector<std::string_view> tokens(std::string_view v) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    scan(v, 0, [&](std::size_t i, char c, int depth) {
        if (depth == 0 && std::isspace(static_cast<unsigned char>(c))) {
            // The test drops the empty pieces that runs of whitespace would produce. Quoted text
            // is not visited but still lies between start and i, so a string with spaces stays in
            // one token.
            if (i > start) out.push_back(v.substr(start, i - start));
            start = i + 1;
        }
        return true;
    });
    if (start < v.size()) out.push_back(v.substr(start));
    return out;
}

// Takes an optional sign, then digits or dots, then a known unit or nothing: "-4px" leaves "px"
// and passes, "0" leaves an empty unit and passes, "auto" fails for want of digits.
bool is_length(std::string_view t) {
    if (t.empty()) return false;
    std::size_t i = 0;
    if (t[0] == '-' || t[0] == '+') ++i;
    bool digits = false;
    while (i < t.size() && (std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == '.')) {
        digits = true;
        ++i;
    }
    if (!digits) return false;
    std::string unit = lower(t.substr(i));
    return unit.empty() || unit == "px" || unit == "pt" || unit == "em" || unit == "ex" ||
           unit == "mm" || unit == "cm" || unit == "in" || unit == "pc" || unit == "%" ||
           unit == "dip";
}

// Recognises shares of the free space: "100%%", "*" and "2*". The test for '(' keeps a value that
// merely ends in '*' but contains a function call from matching on that ending.
bool is_flex(std::string_view v) {
    return v.find("%%") != std::string_view::npos || v == "*" ||
           (!v.empty() && v.back() == '*' && v.find('(') == std::string_view::npos);
}

// Writes "name:value;" to a string it only refers to, so that string must outlive it. The
// important suffix, empty or " !important", goes on every emit, so companions rank the same as the
// main property.
struct declaration_out {
    std::string& out;
    std::string important;
    void emit(std::string_view name, std::string_view value) {
        out += name;
        out += ':';
        out += value;
        out += important;
        out += ';';
    }
};

void translate_one(std::string_view decl, std::string& out) {
    // Only the first colon separates name from value, so colons inside a URL stay in the value.
    std::size_t colon = decl.find(':');
    if (colon == std::string_view::npos) return;
    std::string name = lower(trim(decl.substr(0, colon)));
    std::string_view value = trim(decl.substr(colon + 1));
    if (name.empty()) return;
    declaration_out d{out, {}};
    // "!important" stays on every declaration made from this one.
    std::size_t bang = value.rfind('!');
    if (bang != std::string_view::npos && lower(trim(value.substr(bang + 1))) == "important") {
        d.important = " !important";
        value = trim(value.substr(0, bang));
    }
    // The lowered copy serves mainly for comparing keywords; most branches emit the original
    // value, since URLs and quoted text can depend on case.
    std::string lv = lower(value);

    // Both properties are written in either case. With "width:max-intrinsic" followed by
    // "width:100px", the second one's "none" overrides the companion set by the first; without it
    // the old keyword would stay in force.
    if (name == "width") {
        if (lv == "max-intrinsic" || lv == "min-intrinsic") {
            d.emit("width", "auto");
            d.emit("-norv-width", lv);
        } else {
            d.emit("width", is_flex(lv) ? "auto" : value);
            d.emit("-norv-width", "none");
        }
        return;
    }
    if (name == "height") {
        d.emit("height", (lv == "max-intrinsic" || lv == "min-intrinsic" || is_flex(lv))
                             ? std::string_view("auto")
                             : value);
        return;
    }
    if (name == "min-width" || name == "max-width" || name == "min-height" ||
        name == "max-height") {
        // Dropping the limit leaves the size unconstrained, as there is no "auto" to fall back on
        // for every one of these properties.
        if (lv.find("intrinsic") != std::string::npos || is_flex(lv)) return;
        d.emit(name, value);
        return;
    }
    // The prefix match covers the shorthands and the single sides alike. Each token is replaced on
    // its own: "margin: * 10px" becomes "auto 10px", while "padding: * 4px" becomes "0 4px",
    // because padding has no "auto".
    if (name.compare(0, 6, "margin") == 0 || name.compare(0, 7, "padding") == 0) {
        bool margin = name[0] == 'm';
        std::string v;
        for (std::string_view t : tokens(value)) {
            if (!v.empty()) v += ' ';
            v += is_flex(t) ? (margin ? "auto" : "0") : std::string(t);
        }
        d.emit(name, v);
        return;
    }
    if (name == "overflow" || name == "overflow-x" || name == "overflow-y") {
        // The layout engine knows one overflow for both axes.
        d.emit("overflow", lv == "none" ? std::string_view("visible") : value);
        return;
    }
    if (name == "background-repeat") {
        if (lv == "expand" || lv == "stretch") {
            d.emit("background-repeat", "no-repeat");
            d.emit("-norv-bg-repeat", lv);
        } else {
            d.emit("background-repeat", value);
            d.emit("-norv-bg-repeat", "normal");
        }
        return;
    }
    if (name == "background-position") {
        std::vector<std::string_view> t = tokens(value);
        // Four lengths are taken as a slice and moved whole to the companion, with the plain
        // position set to "0 0". Any other form, such as "left top", passes through and resets the
        // slice to "none".
        if (t.size() == 4 && is_length(t[0]) && is_length(t[1]) && is_length(t[2]) &&
            is_length(t[3])) {
            d.emit("background-position", "0 0");
            d.emit("-norv-bg-slice", value);
        } else {
            d.emit("background-position", value);
            d.emit("-norv-bg-slice", "none");
        }
        return;
    }
    // The shorthand resets both companions, as it resets the plain background properties.
    // "url(a.png) expand" gives the background "url(a.png)" and the repeat companion "expand";
    // "expand" alone leaves nothing, so "none" is written.
    if (name == "background") {
        std::string v;
        std::string repeat = "normal";
        for (std::string_view t : tokens(value)) {
            std::string lt = lower(t);
            if (lt == "expand" || lt == "stretch") {
                repeat = lt;
                continue;
            }
            if (!v.empty()) v += ' ';
            v += t;
        }
        d.emit("background", v.empty() ? std::string("none") : v);
        d.emit("-norv-bg-repeat", repeat);
        d.emit("-norv-bg-slice", "none");
        return;
    }
    if (name == "display" && (lv.compare(0, 5, "table") == 0 || lv == "inline-table")) {
        // Tables come from table elements only, whose nesting the view
        // bounds: the layout of nested tables costs more with every level.
        return;
    }
    // Any other property with a share of the free space has no equivalent.
    if (lv.find("%%") != std::string::npos) return;
    d.emit(name, value);
}

// Removes comments (outside strings).
std::string strip_comments(std::string_view css) {
    std::string out;
    out.reserve(css.size());
    char quote = 0;
    for (std::size_t i = 0; i < css.size(); ++i) {
        char c = css[i];
        if (quote) {
            out += c;
            if (c == '\\' && i + 1 < css.size())
                out += css[++i];
            else if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
            out += c;
        } else if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
            std::size_t e = css.find("*/", i + 2);
            i = e == std::string_view::npos ? css.size() : e + 1;
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// The index just past the block that opens at `open` ('{'), matching braces
// outside strings; the end of the text when it is not closed.
std::size_t block_end(std::string_view s, std::size_t open) {
    int braces = 0;
    std::size_t at = scan(s, open, [&](std::size_t, char c, int) {
        if (c == '{') ++braces;
        // The count is lowered only on '}', thanks to the short circuit, and the scan stops when
        // it returns to 0. The first character visited is the opening '{' itself, so the count
        // starts at 1.
        return !(c == '}' && --braces == 0);
    });
    return at < s.size() ? at + 1 : s.size();
}

// The selectors of a rule's prelude: its commas outside strings and
// parentheses, plus one.
std::size_t selector_count(std::string_view prelude) {
    std::size_t n = 1;
    scan(prelude, 0, [&](std::size_t, char c, int depth) {
        if (c == ',' && depth == 0) ++n;
        return true;
    });
    return n;
}

// The selectors of a rule's prelude whose match steps fit the budget (they
// are charged), joined again; empty when none does.
std::string affordable_selectors(std::string_view prelude, match_budget& budget) {
    std::string kept;
    for (std::string_view sel : split_top(prelude, ',')) {
        sel = trim(sel);
        // Empty pieces are skipped before the budget is touched. A refused selector does not end
        // the loop, so a later one may still fit.
        if (sel.empty() || !budget.charge(sel)) continue;
        if (!kept.empty()) kept += ',';
        kept += sel;
    }
    return kept;
}

// Handles one level of rules and calls itself for @media bodies. The count left is passed by
// reference, so nested blocks and the outer level draw on the same allowance.
void translate_sheet(std::string_view s, std::string& out, int nesting, std::size_t& left,
                     match_budget* budget) {
    std::size_t i = 0;
    while (i < s.size()) {
        // The prelude: up to '{' or, for statements such as @import, ';'.
        std::size_t j =
            scan(s, i, [](std::size_t, char c, int) { return c != '{' && c != ';' && c != '}'; });
        std::string_view prelude = trim(s.substr(i, j - i));
        // Text that ends without a block or a terminator is dropped.
        if (j >= s.size()) break;
        if (s[j] == ';' || s[j] == '}') {
            // @import, @charset and stray text end here; nothing is fetched.
            i = j + 1;
            continue;
        }
        std::size_t end = block_end(s, j);
        std::size_t inner_end = end > j + 1 && end <= s.size() && s[end - 1] == '}' ? end - 1 : end;
        std::string_view body = s.substr(j + 1, inner_end - (j + 1));
        std::string at = lower(prelude.substr(0, std::min<std::size_t>(prelude.size(), 10)));
        if (!prelude.empty() && prelude[0] == '@') {
            // Nesting starts at 0, so eight levels of @media are translated and a ninth is dropped
            // with all it contains.
            if (at.compare(0, 6, "@media") == 0 && nesting < 8 && left > 0) {
                out += prelude;
                out += '{';
                translate_sheet(body, out, nesting + 1, left, budget);
                out += '}';
            }
            // @font-face, @page and the rest are dropped.
        } else if (!prelude.empty() && prelude.size() <= kMaxSelectorBytes &&
                   selector_count(prelude) <= left) {
            std::string kept =
                budget ? affordable_selectors(prelude, *budget) : std::string(prelude);
            if (!kept.empty()) {
                // This cannot wrap below zero: the whole prelude was checked against the
                // allowance, and the kept list has no more selectors than the prelude. Only
                // selectors that were written are deducted.
                left -= selector_count(kept);
                out += kept;
                out += '{';
                out += translate_declarations(body);
                out += '}';
            }
        }
        i = end;
    }
}

}  // namespace

std::string translate_declarations(std::string_view declarations) {
    std::string text = strip_comments(declarations);
    std::string out;
    // The views point into text, which must stay alive and unchanged until the last translate_one
    // call.
    std::vector<std::string_view> list = split_top(text, ';');
    if (list.size() > kMaxDeclarations) {
        // For each property the declaration that wins: an important one
        // over the others, a later one over an earlier.
        struct winner {
            std::size_t at;
            bool important;
        };
        std::unordered_map<std::string, winner> wins;
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::string_view d = trim(list[i]);
            std::size_t colon = d.find(':');
            if (colon == std::string_view::npos) continue;
            std::string name = lower(trim(d.substr(0, colon)));
            bool important = lower(d).find("!important") != std::string::npos;
            auto [it, fresh] = wins.try_emplace(name, winner{i, important});
            // A later important declaration always replaces the holder, a later plain one only if
            // the holder is plain. For "color:red !important;color:blue" the first stays.
            if (!fresh && (important || !it->second.important)) it->second = {i, important};
        }
        std::vector<std::size_t> kept;
        for (const auto& [name, w] : wins) kept.push_back(w.at);
        // The map has no useful order, so sorting the positions restores source order. That order
        // decides between overlapping properties such as "margin" and "margin-left". If too many
        // remain, the earliest positions are kept.
        std::sort(kept.begin(), kept.end());
        if (kept.size() > kMaxDeclarations) kept.resize(kMaxDeclarations);
        std::vector<std::string_view> shorter;
        for (std::size_t i : kept) shorter.push_back(list[i]);
        list = std::move(shorter);
    }
    for (std::string_view d : list) translate_one(trim(d), out);
    return out;
}

std::string translate_stylesheet(std::string_view css, std::size_t* selectors_left,
                                 match_budget* budget) {
    std::string text = strip_comments(css);
    std::string out;
    std::size_t all = kMaxStyleSelectors;
    // A caller that passes a counter has it reduced in place, so several sheets can share one
    // allowance. With null, this sheet gets the full kMaxStyleSelectors for itself.
    translate_sheet(text, out, 0, selectors_left ? *selectors_left : all, budget);
    return out;
}

}  // namespace html
