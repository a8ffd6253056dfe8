/*
 * Supplies the default style text as one string: a common sheet for HTML elements followed by one
 * of two looks for buttons. The two variants are joined once, on first use, and kept for the life
 * of the process, so callers get a reference to text that does not change. The common sheet has no
 * rule for buttons, so their whole default look comes from the part added after it.
 */
#include "platform/html/master_css.h"

namespace html {

namespace {

// Everything between the raw string's delimiters is style text for the engine, so a C++ comment
// inside would become part of the sheet. Several rules build on specificity: a list has 1em
// margins, but a list inside a list matches the two-part selector and gets none. Bullets go the
// same way, from disc to circle to square with depth. Only anchors with an href get the link look
// and behaviour.
const char kBase[] = R"css(
html { display: block; overflow: auto; }
head, style, script, title, meta, link, base, template, noscript, datalist, param { display: none; }
body { display: block; margin: 8px; }
address, article, aside, blockquote, center, dd, details, dir, div, dl, dt, fieldset,
figcaption, figure, footer, form, h1, h2, h3, h4, h5, h6, header, hgroup, hr, legend,
listing, main, menu, nav, ol, p, plaintext, pre, section, summary, ul, xmp { display: block; }
li { display: list-item; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
caption { display: table-caption; text-align: center; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { font-weight: bold; text-align: center; }
col { display: table-column; }
colgroup { display: table-column-group; }
img { display: inline-block; }
br { display: block; }
span, a, b, strong, i, em, u, s, strike, font, nobr, small, big, sub, sup, tt, code, kbd,
samp, var, cite, abbr, acronym, dfn, q, label, mark, ins, del { display: inline; }

p, dl, blockquote, ul, ol, menu, dir { margin-top: 1em; margin-bottom: 1em; }
blockquote { margin-left: 40px; margin-right: 40px; }
ul, ol, menu, dir { padding-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul { list-style-type: circle; }
ul ul ul, ol ol ul, ol ul ul, ul ol ul { list-style-type: square; }
ul ul, ul ol, ol ol, ol ul { margin-top: 0; margin-bottom: 0; }
dd { margin-left: 40px; }
h1 { font-size: 2em; margin: 0.67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: 0.83em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: 1em 0; font-weight: bold; }
h4 { margin: 1.33em 0; font-weight: bold; }
h5 { font-size: 0.83em; margin: 1.67em 0; font-weight: bold; }
h6 { font-size: 0.67em; margin: 2.33em 0; font-weight: bold; }
hr { border: 1px inset #808080; margin: 0.5em auto; }
b, strong { font-weight: bold; }
i, em, cite, var, dfn, address { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
pre, xmp, plaintext, listing, tt, code, kbd, samp { font-family: monospace; }
pre, xmp, plaintext, listing { white-space: pre; margin: 1em 0; }
nobr { white-space: nowrap; }
center { text-align: center; }
small, sub, sup { font-size: smaller; }
big { font-size: larger; }
sub { vertical-align: sub; }
sup { vertical-align: super; }
a[href] { color: #0000ee; text-decoration: underline; cursor: pointer; behavior: hyperlink; }
)css";

// Pressing changes the border style alone, from outset to inset. The width stays at 2px, so the
// button keeps its size and nothing around it moves.
const char kClassicControls[] = R"css(
button { display: inline-block; padding: 2px 8px; border: 2px outset #d4d0c8;
         background-color: #d4d0c8; color: #000000; text-align: center; white-space: nowrap;
         cursor: default; behavior: button; }
button:active { border-style: inset; }
)css";

// The order of the last two rules matters. A pressed button is normally hovered as well, both
// selectors weigh the same, and the later one wins, so the pressed background shows while the
// hover border colour stays.
const char kThemedControls[] = R"css(
button { display: inline-block; padding: 2px 8px; border: 1px solid #8c8c8c;
         border-radius: 3px; background-color: #e9e9e9; color: #000000; text-align: center;
         white-space: nowrap; cursor: default; behavior: button; }
button:hover { background-color: #e0eefa; border-color: #3c7fb1; }
button:active { background-color: #c4dcf0; }
)css";

}  // namespace

const std::string& master_css(bool classic_controls) {
    // Local statics are initialised once even when several threads call first, and both variants
    // are built whichever one is asked for.
    static const std::string classic = std::string(kBase) + kClassicControls;
    static const std::string themed = std::string(kBase) + kThemedControls;
    return classic_controls ? classic : themed;
}

}  // namespace html
