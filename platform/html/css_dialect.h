// The CSS dialect of the program's documents translated into the CSS that the
// layout engine understands.
//
// The documents were written for an engine with extensions of its own:
//   width: max-intrinsic | min-intrinsic   the content's widest or narrowest
//                                          width, found by layout afterwards
//   width/height/margin: N%%  (and *)       a share of the free space
//   background-repeat: expand | stretch     nine-slice or stretched images,
//     with background-position: T R B L    the four slice insets of expand
//   overflow(-x|-y): none                   content shown and counted whole
//   behavior: NAME                          a named behaviour
// Each becomes standard CSS plus a mirror property of our own ("-norv-...")
// that the cascade resolves exactly like the property it mirrors, so that
// the view can apply the extension after styling (view.cpp):
//   -norv-width: max-intrinsic | min-intrinsic | none
//   -norv-bg-repeat: expand | stretch | normal
//   -norv-bg-slice: T R B L | none
// Nothing here fetches anything: @import and @font-face rules are dropped.
// Tables come only from table elements: "display: table..." of a document's
// own CSS is dropped (the view bounds how deeply tables nest).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace html {

struct dom_node;

// The layout engine copies a selector's parts for each part it parses, and
// matches every selector against every element: a rule whose selectors are
// longer than kMaxSelectorBytes is dropped, and a document has at most
// kMaxStyleSelectors selectors in all its sheets (fewer when it has many
// nodes, below).
constexpr std::size_t kMaxSelectorBytes = 1024;
constexpr std::size_t kMaxStyleSelectors = 2000;
// The engine also keeps, for every element, each selector that matches it:
// a document's selectors times its nodes stay below this.
constexpr std::size_t kMaxSelectorMatches = 2000000;

// The layout engine copies a rule's declarations into every element it
// matches: of a longer list only the declaration that takes effect for each
// property is kept (the last, or the last important one), and at most
// kMaxDeclarations of those.
constexpr std::size_t kMaxDeclarations = 256;

// The layout engine matches a selector right to left, trying for each
// combinator every ancestor (descendant), or every earlier sibling (general
// sibling), until the rest of the selector matches there: a few hundred
// bytes of combinators over nested elements or long runs of siblings take
// hundreds of millions of steps.  A document's selectors may together take
// at most kMaxMatchSteps steps on its elements, as match_budget counts them,
// and a selector has at most kMaxSelectorCompounds compound parts.
constexpr std::size_t kMaxMatchSteps = 8000000;
constexpr std::size_t kMaxSelectorCompounds = 32;

// The match steps a document's style sheets may still take.  Each selector
// is charged what the engine's matching could take at most on the
// document's elements: every element whose compound part the selector's
// part may match (by tag, id and classes; other conditions are taken to
// match) costs the search over the candidates the combinator allows, up to
// the first that surely matches the rest (tags, ids and classes only).  The
// estimate takes time linear in the elements for each part of a selector.
class match_budget {
public:
    explicit match_budget(const dom_node& root, std::size_t steps = kMaxMatchSteps);
    std::size_t left() const { return left_; }
    // Charges the steps of one selector (no commas) and returns true, or
    // returns false, charging nothing, when they do not fit (or the
    // selector cannot be estimated: a selector inside a pseudo-class that
    // has combinators of its own, too many parts).
    bool charge(std::string_view selector);
    // The steps a selector would be charged; SIZE_MAX when it cannot be
    // estimated or would take more than the whole budget.
    std::size_t cost(std::string_view selector) const;

private:
    struct element {
        std::string tag;
        std::string id;                    // lower case
        std::vector<std::string> classes;  // lower case
        int parent = -1;                   // indexes into elements_, earlier ones
        int previous = -1;                 // the previous element sibling
        uint32_t index = 0;                // among the parent's element children
        uint32_t siblings = 0;             // the parent's element children
        bool renamed = false;              // may reach the engine under another tag
        bool exact = true;  // reaches the engine as it is, id and classes in lower case
    };
    std::vector<element> elements_;  // document order
    std::size_t all_ = 0;
    std::size_t left_ = 0;
};

// A whole style sheet (rules, @media blocks, comments).  With selectors_left,
// rules are kept while their selectors fit in it (it is counted down), and
// the rest are dropped.  With budget, each selector of a rule is kept only
// when its match steps fit (they are charged), the others dropped from the
// rule's list.
std::string translate_stylesheet(std::string_view css, std::size_t* selectors_left = nullptr,
                                 match_budget* budget = nullptr);
// The declarations of one rule or style attribute.
std::string translate_declarations(std::string_view declarations);

}  // namespace html
