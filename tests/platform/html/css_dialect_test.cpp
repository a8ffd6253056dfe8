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

TEST(CssDialect, StyleSheetsWithinWhatTheCascadeCanTake) {
    // The layout engine copies a selector's parts for each part it parses
    // and matches every selector against every element: a long selector or
    // a sheet of a hundred thousand rules would cost gigabytes and minutes.
    std::string descendants, nots;
    for (int i = 0; i < 600; ++i) descendants += "a ";
    for (int i = 0; i < 200; ++i) nots += "a:not(";
    nots += "b" + std::string(200, ')');
    EXPECT_EQ(html::translate_stylesheet(descendants + "{color:red} i{color:blue}"),
              "i{color:blue;}");
    EXPECT_EQ(html::translate_stylesheet(nots + "{color:red} i{}"), "i{}");
    // A document's sheets share one allowance of selectors; the rules past
    // it are dropped, those before it kept whole.
    std::size_t left = 3;
    EXPECT_EQ(html::translate_stylesheet("a,b{color:red} c{} d{}", &left), "a,b{color:red;}c{}");
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(html::translate_stylesheet("e{}", &left), "");
    left = 2;
    EXPECT_EQ(html::translate_stylesheet("@media print{a{} b{} c{}} d{}", &left),
              "@media print{a{}b{}}");
    std::string many;
    for (std::size_t i = 0; i <= html::kMaxStyleSelectors; ++i) many += "p{}";
    left = html::kMaxStyleSelectors;
    EXPECT_EQ(html::translate_stylesheet(many, &left).size(), many.size() - 3);
}

TEST(CssDialect, LongDeclarationListsKeepWhatTakesEffect) {
    // Every element a rule matches gets a copy of its declarations: a list
    // of hundreds of thousands would cost minutes.  Of a long list only the
    // declaration that wins for each property stays, in its place.
    std::string list = "color:red !important;";
    for (std::size_t i = 0; i < 100000; ++i)
        list += "margin-left:" + std::to_string(i) + "px;color:blue;";
    list += "top:3px";
    EXPECT_EQ(html::translate_declarations(list),
              "color:red !important;margin-left:99999px;top:3px;");
    std::string distinct;
    for (std::size_t i = 0; i < 100000; ++i) distinct += "x-" + std::to_string(i) + ":1;";
    std::string kept = html::translate_declarations(distinct);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), ';'), long(html::kMaxDeclarations));
    EXPECT_EQ(kept.substr(0, 12), "x-0:1;x-1:1;");
    // Short lists stay as they are, repeats included.
    EXPECT_EQ(html::translate_declarations("color:red;color:blue"), "color:red;color:blue;");
}

}  // namespace
