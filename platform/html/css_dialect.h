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

#include <string>
#include <string_view>

namespace html {

// A whole style sheet (rules, @media blocks, comments).
std::string translate_stylesheet(std::string_view css);
// The declarations of one rule or style attribute.
std::string translate_declarations(std::string_view declarations);

}  // namespace html
