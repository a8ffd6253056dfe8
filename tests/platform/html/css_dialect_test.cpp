// The documents' CSS extensions translated into the layout engine's CSS.
#include <gtest/gtest.h>

#include "platform/html/css_dialect.h"

namespace {

TEST(CssDialect, DeclarationsOfTheExtensions) {
    struct row {
        const char* in;
        const char* out;
    } rows[] = {
        {"width:max-intrinsic", "width:auto;-norv-width:max-intrinsic;"},
        {"width: min-intrinsic; width: max-intrinsic;",
         "width:auto;-norv-width:min-intrinsic;width:auto;-norv-width:max-intrinsic;"},
        {"width:120px", "width:120px;-norv-width:none;"},
        {"width:100%%;height:100%%", "width:auto;-norv-width:none;height:auto;"},
        {"margin-left:1*; padding:2px 1%%", "margin-left:auto;padding:2px 0;"},
        {"overflow:none", "overflow:visible;"},
        {"overflow-x:none;overflow-y:auto", "overflow:visible;overflow:auto;"},
        {"background-repeat:expand;background-position:8px 8px 8px 8px",
         "background-repeat:no-repeat;-norv-bg-repeat:expand;background-position:0 0;"
         "-norv-bg-slice:8px 8px 8px 8px;"},
        {"background-repeat:repeat-x", "background-repeat:repeat-x;-norv-bg-repeat:normal;"},
        {"background-position:left top", "background-position:left top;-norv-bg-slice:none;"},
        {"background:url(x) stretch #fff",
         "background:url(x) #fff;-norv-bg-repeat:stretch;-norv-bg-slice:none;"},
        {"behavior:hyperlink", "behavior:hyperlink;"},
        {"color:red !important", "color:red !important;"},
        {"width:max-intrinsic!important",
         "width:auto !important;-norv-width:max-intrinsic !important;"},
        {"flow:horizontal; left:10%%", "flow:horizontal;"},
        {"/* a comment */ color : blue ; ; junk", "color:blue;"},
        {"font-family:'a;b'", "font-family:'a;b';"},
    };
    for (const auto& r : rows) EXPECT_EQ(html::translate_declarations(r.in), r.out) << r.in;
}

TEST(CssDialect, StyleSheets) {
    EXPECT_EQ(html::translate_stylesheet("a { color:red } b{overflow:none}"),
              "a{color:red;}b{overflow:visible;}");
    // Nothing is fetched: @import and @font-face go; @media blocks stay.
    EXPECT_EQ(html::translate_stylesheet("@import url(http://x/y.css); @font-face{src:url(f)} "
                                         "@media print { p { width:max-intrinsic } } i{}"),
              "@media print{p{width:auto;-norv-width:max-intrinsic;}}i{}");
    // Unclosed blocks and stray braces end without harm.
    EXPECT_EQ(html::translate_stylesheet("} p { color: red"), "p{color:red;}");
    EXPECT_EQ(html::translate_stylesheet("p { content: \"}\" } q{}"), "p{content:\"}\";}q{}");
}

}  // namespace
