// The engine's document tree: parsing, serialising, fragments and the
// limits that keep hostile documents from costing without bound.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/html/dom.h"

namespace {

TEST(HtmlDom, SerialisesWhatWasParsed) {
    std::string error;
    html::node_ptr root = html::parse_document(
        "<html><head><style>a>b{color:red}</style></head><body>"
        "<p id=one class='x y' title=\"a&amp;b\">Text &lt;&amp;&gt;&nbsp;end<br>"
        "<img src=pic.png></p><!-- note --></body></html>",
        &error);
    ASSERT_TRUE(root) << error;
    EXPECT_EQ(root->name, "html");
    EXPECT_EQ(html::outer_html(*root),
              "<html><head><style>a>b{color:red}</style></head><body>"
              "<p id=\"one\" class=\"x y\" title=\"a&amp;b\">Text &lt;&amp;&gt;&nbsp;end<br>"
              "<img src=\"pic.png\"></p><!-- note --></body></html>");
}

TEST(HtmlDom, ParsesLikeABrowser) {
    // Missing html, head, body and tbody are made, unclosed cells closed.
    html::node_ptr root = html::parse_document("<table><tr><td>a<td>b</table>", nullptr);
    ASSERT_TRUE(root);
    EXPECT_EQ(html::outer_html(*root),
              "<html><head></head><body><table><tbody><tr><td>a</td><td>b</td></tr></tbody>"
              "</table></body></html>");
    EXPECT_EQ(html::text_content(*root), "ab");
}

TEST(HtmlDom, FragmentsParseInTheirContext) {
    std::vector<html::node_ptr> nodes;
    ASSERT_TRUE(html::parse_fragment("<td>x</td><td>y", "tr", 3, nodes, nullptr));
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(html::outer_html(*nodes[0]), "<td>x</td>");
    EXPECT_EQ(nodes[0]->parent, nullptr);
    ASSERT_TRUE(html::parse_fragment("plain <b>bold</b>", "p", 2, nodes, nullptr));
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->type, html::dom_node::kind::text);
    EXPECT_EQ(nodes[0]->text, "plain ");
}

TEST(HtmlDom, TreeEditsKeepParentsRight) {
    html::node_ptr root = html::parse_document("<p>a</p><p>b</p>", nullptr);
    ASSERT_TRUE(root);
    html::dom_node* body = root->children[1].get();
    ASSERT_EQ(body->name, "body");
    html::node_ptr second = body->children[1];
    body->insert(0, second);  // moves within the same parent
    EXPECT_EQ(html::inner_html(*body), "<p>b</p><p>a</p>");
    html::node_ptr removed = body->remove_child(0);
    EXPECT_EQ(removed->parent, nullptr);
    EXPECT_EQ(second->index_in_parent(), 0u);
    // A kept node outlives its tree without a dangling parent.
    html::node_ptr kept = body->children[0]->children[0];
    root.reset();
    EXPECT_EQ(kept->parent, nullptr);
}

TEST(HtmlDom, RefusesWhatItCannotBound) {
    struct row {
        const char* what;
        std::string source;
        const char* error;
    };
    std::string deep, wide_p, deep_mixed;
    for (int i = 0; i < 100000; ++i) deep += "<div>";
    for (int i = 0; i < 5000; ++i) wide_p += "<p>x";               // implied ends: shallow
    for (int i = 0; i < 20000; ++i) deep_mixed += "<div></span>";  // a stray end closes nothing
    row rows[] = {
        {"nested divs", deep, "the document nests its elements too deeply"},
        {"stray end tags do not hide the nesting", deep_mixed,
         "the document nests its elements too deeply"},
        {"too large", std::string(html::kMaxSourceBytes + 1, 'x'),
         "the document is larger than the engine accepts"},
    };
    for (const auto& r : rows) {
        auto start = std::chrono::steady_clock::now();
        std::string error;
        EXPECT_FALSE(html::parse_document(r.source, &error)) << r.what;
        EXPECT_EQ(error, r.error) << r.what;
        // Refused before the parser runs, so at once.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << r.what;
    }
    std::string error;
    EXPECT_TRUE(html::parse_document(wide_p, &error)) << error;
    std::vector<html::node_ptr> nodes;
    EXPECT_FALSE(html::parse_fragment(deep, "div", 0, nodes, &error));
    // A fragment deep inside a tree counts the depth it is put at.
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += "<span>";
    EXPECT_TRUE(html::parse_fragment(hundred, "div", 100, nodes, nullptr));
    EXPECT_FALSE(html::parse_fragment(hundred, "div", html::kMaxDepth - 50, nodes, nullptr));
}

TEST(HtmlDom, RefusesMoreNodesThanItCanLayOut) {
    // Each node costs the layout engine about two kilobytes and some
    // microseconds: a few megabytes of short elements would take gigabytes.
    std::string many;
    for (std::size_t i = 0; i <= html::kMaxNodes; ++i) many += "<br>";
    std::string error;
    EXPECT_FALSE(html::parse_document(many, &error));
    EXPECT_EQ(error, "the document has too many elements");
    std::vector<html::node_ptr> nodes;
    EXPECT_FALSE(html::parse_fragment(many, "div", 2, nodes, &error));
    EXPECT_EQ(error, "the document has too many elements");
    // Elements the parser adds itself count too: each of these tables gets
    // a body and a row it does not spell out.
    std::string tables;
    for (std::size_t i = 0; i < html::kMaxNodes / 3; ++i) tables += "<table><td></td></table>";
    EXPECT_FALSE(html::parse_document(tables, &error));
    EXPECT_EQ(error, "the document has too many elements");
    // Just below the limit is fine.
    many.resize((html::kMaxNodes - 10) * 4);
    EXPECT_TRUE(html::parse_document(many, &error)) << error;
    EXPECT_LE(html::node_count(*html::parse_document(many, nullptr)), html::kMaxNodes);
}

TEST(HtmlDom, RefusesElementsOfMoreAttributesThanItCanCheck) {
    // The parser compares each attribute's name with those before it.
    auto tag = [](std::size_t n, const char* spacing) {
        std::string s = "<p><div";
        for (std::size_t i = 0; i < n; ++i) s += spacing + ("a" + std::to_string(i)) + "='x y'";
        return s + ">text</div>";
    };
    std::string error;
    EXPECT_FALSE(html::parse_document(tag(html::kMaxAttributes + 1, " "), &error));
    EXPECT_EQ(error, "an element of the document has too many attributes");
    EXPECT_FALSE(html::parse_document(tag(html::kMaxAttributes + 1, "\n/"), &error));
    html::node_ptr root = html::parse_document(tag(html::kMaxAttributes, " "), &error);
    ASSERT_TRUE(root) << error;
    std::string crowd;
    for (std::size_t i = 0; i <= html::kMaxNodes / 500; ++i) crowd += tag(500, " ");
    EXPECT_FALSE(html::parse_document(crowd, &error));
    EXPECT_EQ(error, "the document has too many attributes");
    // Words of a text are no attributes.
    std::string words = "<p>";
    for (std::size_t i = 0; i <= html::kMaxAttributes; ++i) words += " a=b";
    EXPECT_TRUE(html::parse_document(words, &error)) << error;
}

TEST(HtmlDom, NestingThatTheEstimateMissesIsCut) {
    // Formatting elements re-opened by the parser nest deeper than the
    // source shows; whatever lies below the depth limit is dropped.
    std::string s;
    for (int i = 0; i < 300; ++i) s += "<b class=c" + std::to_string(i) + "><p>x";
    html::node_ptr root = html::parse_document(s, nullptr);
    ASSERT_TRUE(root);
    int deepest = 0;
    html::walk(root, [&](const html::node_ptr& n) {
        deepest = std::max(deepest, n->depth());
        return true;
    });
    EXPECT_GT(deepest, 250);  // the parser did nest deeper than the source
    EXPECT_LE(deepest, html::kMaxDepth);
}

}  // namespace
