/*
 * Fixes the behaviour of a lenient XML reader, its node tree and its writer. Most checks parse a
 * text with parse and turn the tree into a short string with shape, so that structure, attributes
 * and order are compared at once. The reader returns false on failure but leaves what it has built
 * in the document, and the tests examine that partial tree too. The writer's output is compared
 * literally and also parsed back.
 */
#include "util/xml.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace unicore;

namespace {

// Parses into a fresh document.
std::unique_ptr<XmlDocument> parse(const std::string& text, bool* ok) {
    auto doc = std::make_unique<XmlDocument>();
    *ok = parse_xml(*doc, text.c_str());
    // The document is returned even when parsing failed, so the caller must look at ok before
    // relying on a complete tree.
    return doc;
}

// Gives null when the child is not an element; an index past the end throws from item(). shape
// dereferences the result, so it expects element children.
const ElementNode* element_at(const ElementNode& e, std::size_t i) {
    return dynamic_cast<const ElementNode*>(e.children().item(i));
}

// The tree as text: name[attr=value,...](children).
std::string shape(const ElementNode& e) {
    // A document has an empty name, which is why the shapes expected of a document start with a
    // bracket.
    std::string s = e.name();
    if (!e.attributes().empty()) {
        s += '[';
        bool first = true;
        // Attributes come sorted by name in byte order, not in the order written: y, x gives x, y,
        // and B comes before a.
        for (const auto& [name, a] : e.attributes()) {
            if (!first) s += ',';
            first = false;
            s += name + "=" + a->value();
        }
        s += ']';
    }
    if (e.children().size()) {
        s += '(';
        for (std::size_t i = 0; i < e.children().size(); ++i) {
            if (i) s += ' ';
            s += shape(*element_at(e, i));
        }
        s += ')';
    }
    return s;
}

TEST(Xml, AcceptanceRules) {
    // Some rows look odd but are the contract. In <a x=1 y="2"/> the value of x is the next quoted
    // text, so x becomes 2 and y vanishes. A declaration or a comment is read as an ordinary
    // element that nobody closes, hence false. A closing tag need only begin with the open name,
    // so </ab> closes a but </a> does not close ab. Only a space ends a tag's name, so a tab stays
    // in it.
    struct {
        const char* text;
        bool ok;
        const char* shape;  // of the document
    } cases[] = {
        {"", true, ""},
        {"no markup at all", true, ""},
        {"<a/>", true, "(a)"},
        {"<a />", true, "(a)"},
        {"<a y=\"2\" x=\"1\"/>", true, "(a[x=1,y=2])"},
        {"<a x = \"1\" />", true, "(a[x=1])"},
        {"<a x=\"1\" x=\"2\"/>", true, "(a[x=1])"},
        {"<a x='1'/>", true, "(a)"},
        {"<a x=1 y=\"2\"/>", true, "(a[x=2])"},
        {"<a B=\"1\" a=\"2\"/>", true, "(a[B=1,a=2])"},
        {"<a>text<b/>more</a>", true, "(a(b))"},
        {"<a><b/></c></a>", true, "(a(b))"},
        {"<a><b></a>", false, "(a(b))"},
        {"<?xml version=\"1.0\"?><a></a>", false, "(?xml[version=1.0](a))"},
        {"<a></a>", true, "(a)"},
        {"<a><!-- note --></a>", false, "(a(!--))"},
        // The '>' in the value ends the tag: the value loses its closing quote,
        // and the rest holds no closing tag.
        {"<a x=\"1>2\"/>", false, "(a)"},
        {"<a", false, ""},
        {"<a>", false, "(a)"},
        {"<a><b/>", false, "(a(b))"},
        {"<a></ab>", true, "(a)"},
        {"<ab></a>", false, "(ab)"},
        {"< ><b/></>", true, "(b)"},
        {"<a/><b/>", true, "(a)"},
        {"<a\tx=\"1\"/>", true, "(a\tx=\"1\")"},
        {"<p><l n=\"1\"><s/></l><l n=\"2\"/></p>", true, "(p(l[n=1](s) l[n=2]))"},
    };
    for (auto& c : cases) {
        bool ok = false;
        auto doc = parse(c.text, &ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        // The shape is compared for failed rows as well: <a><b></a> returns false but must still
        // leave b inside a.
        std::string s = shape(*doc);
        EXPECT_EQ(s, std::string(c.shape)) << c.text;
    }
}

TEST(Xml, TypesParentsAndLookups) {
    bool ok = false;
    auto doc =
        parse("<project name=\"x\"><layer id=\"1\"/><layer id=\"2\"/><style/></project>", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(doc->type(), 10);
    ElementNode* project = doc->find_child("project");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->type(), 1);
    EXPECT_EQ(project->parent(), doc.get());
    const AttributeNode* name = project->attribute("name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->type(), 2);
    EXPECT_EQ(name->value(), "x");
    // Lookups are case-sensitive and give null for an unknown name.
    EXPECT_EQ(project->attribute("NAME"), nullptr);
    ElementNode* layer = project->find_child("layer");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->attribute("id")->value(), "1");  // the first of that name
    EXPECT_EQ(project->find_child("LAYER"), nullptr);
    EXPECT_EQ(project->find_child("missing"), nullptr);
    // The project has three children, so 3 is the first index out of range.
    EXPECT_THROW(project->children().item(3), std::out_of_range);
    auto copy = layer->clone();
    EXPECT_EQ(copy->name(), "layer");
    EXPECT_EQ(copy->attribute("id")->value(), "1");
    EXPECT_EQ(copy->children().size(), 0u);
    project->children().clear();
    EXPECT_EQ(project->children().size(), 0u);
    // The cast makes the argument a typed null C string; the node must turn it into an empty
    // value.
    AttributeNode null_value("n", static_cast<const char*>(nullptr));
    EXPECT_EQ(null_value.value(), "");
}

TEST(Xml, Writer) {
    ElementNode empty("e");
    std::string out;
    empty.write(out, 0);
    EXPECT_EQ(out, "<e />\n");
    ElementNode a("a");
    a.add_attribute("y", "2");
    a.add_attribute("x", "1");
    auto b = std::make_unique<ElementNode>("b");
    b->add_child(std::make_unique<ElementNode>("c"));
    a.add_child(std::move(b));
    a.add_child(std::make_unique<ElementNode>("d"));
    out.clear();
    // The second argument is the starting depth, written as one space per level: a gets one space,
    // b and d two, c three. A closing tag takes the indent of its opening tag.
    a.write(out, 1);
    EXPECT_EQ(out,
              " <a x=\"1\" y=\"2\" >\n"
              "  <b >\n"
              "   <c />\n"
              "  </b>\n"
              "  <d />\n"
              " </a>\n");
}

TEST(Xml, WrittenTextParsesBack) {
    ElementNode a("project");
    a.add_attribute("name", "Пермь");
    a.add_attribute("v", "1.5");
    auto layer = std::make_unique<ElementNode>("layer");
    layer->add_attribute("table", "streets");
    layer->add_child(std::make_unique<ElementNode>("style"));
    a.add_child(std::move(layer));
    a.add_child(std::make_unique<ElementNode>("labels"));
    std::string out;
    a.write(out, 0);
    XmlDocument doc;
    ASSERT_TRUE(parse_xml(doc, out.c_str()));
    // Guards the next line, where item(0) would throw on an empty document.
    ASSERT_EQ(doc.children().size(), 1u);
    // The parsed root is compared, not the document, whose shape would add a pair of brackets.
    EXPECT_EQ(shape(*element_at(doc, 0)), shape(a));
}

TEST(Xml, DeepNestingFailsCleanly) {
    std::string deep;
    // A reader using a stack frame per level could run out of stack here; a plain false is
    // expected.
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    bool ok = true;
    auto doc = parse(deep, &ok);
    EXPECT_FALSE(ok);
    // Up to the limit the text is read.
    std::string fits;
    // The <= makes kMaxXmlDepth + 1 nested elements, the deepest nesting that is accepted. The
    // wrapped text below is one deeper and fails although each tag is closed.
    for (std::size_t i = 0; i <= kMaxXmlDepth; ++i) fits += "<a>";
    for (std::size_t i = 0; i <= kMaxXmlDepth; ++i) fits += "</a>";
    doc = parse(fits, &ok);
    EXPECT_TRUE(ok);
    std::string beyond = "<a>" + fits + "</a>";
    doc = parse(beyond, &ok);
    EXPECT_FALSE(ok);
}

TEST(Xml, ManyTagsWithoutSpacesParseInOnePass) {
    // Each tag's name must not be sought beyond the tag: quadratic otherwise.
    std::string text = "<r>";
    // The tags take 800,000 characters without a space. A search running on to the end for each
    // tag would take about 80 billion steps.
    for (int i = 0; i < 200000; ++i) text += "<e/>";
    text += "</r>";
    bool ok = false;
    auto doc = parse(text, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(doc->find_child("r")->children().size(), 200000u);
}

TEST(Xml, SplitAttributes) {
    ElementNode e("e");
    e.add_attribute("old", "1");
    // The call replaces the attributes already there, so old disappears. Tabs and line breaks may
    // surround the name and the equals sign, and a value without a closing quote is dropped.
    split_attributes(e, " a=\"1\"\tb\n=\n\"2\" c=\"unterminated");
    ASSERT_EQ(e.attributes().size(), 2u);
    EXPECT_EQ(e.attribute("a")->value(), "1");
    EXPECT_EQ(e.attribute("b")->value(), "2");
    EXPECT_EQ(e.attribute("old"), nullptr);
    split_attributes(e, "v=\"&amp;\\n\"");
    EXPECT_EQ(e.attribute("v")->value(), "&amp;\\n");  // taken as is
}

}  // namespace
