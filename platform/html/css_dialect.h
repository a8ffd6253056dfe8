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
#include <string>
#include <string_view>

namespace html {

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

// A whole style sheet (rules, @media blocks, comments).  With selectors_left,
// rules are kept while their selectors fit in it (it is counted down), and
// the rest are dropped.
std::string translate_stylesheet(std::string_view css, std::size_t* selectors_left = nullptr);
// The declarations of one rule or style attribute.
std::string translate_declarations(std::string_view declarations);

}  // namespace html
