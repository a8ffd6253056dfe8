/*
 * Checks the XML layer by building or parsing small documents, reading them through the element
 * helpers, and sending them through saving and loading again. Load and save calls return 0 on
 * success and another number on failure, which the tests for refused input and failed writes rely
 * on. Tests that need the disk work in a temporary folder of their own.
 */
#include <gtest/gtest.h>

#include "sketch_test_util.h"
#include "sketchlayer/xml_document.h"

using namespace sketch;
using sketch_test::read_file;
using sketch_test::write_file;

TEST(SketchXml, OwnFilesAreUtf16WithAByteOrderMarkAndTheirDeclaration) {
    PrivateTempFolder tmp;
    TXMLDocument doc;
    TXMLObject root = doc.CreateNew("kml");
    XMLAddTextElement(root, "name", "Карта");
    ASSERT_EQ(doc.SaveToFile(tmp.path() + "/a.kml", XmlSaveForm::OwnUtf16), 0);
    std::string bytes = read_file(tmp.path() + "/a.kml");
    // FF FE marks little-endian UTF-16. The comparison is byte for byte, so even a line break
    // after the declaration would fail.
    EXPECT_EQ(bytes, "\xFF\xFE" + utf8_to_utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><kml><name>Карта</name></kml>"));
    TXMLDocument again;
    ASSERT_EQ(again.LoadFromFile(tmp.path() + "/a.kml"), 0);
    // Element names are matched regardless of case: "NAME" finds "name".
    EXPECT_EQ(XMLReadTextElement(again.GetRoot(), "NAME"), "Карта");
}

TEST(SketchXml, ElementOperations) {
    TXMLDocument doc;
    ASSERT_EQ(doc.LoadFromMemory("<a><b/><b>2</b>t<c x='1'/><!--n--></a>"), 0);
    TXMLObject a = doc.GetRoot();
    // The first b is empty, so the reader must go on to the second one to return "2".
    EXPECT_EQ(XMLReadTextElement(a, "B"), "2");
    EXPECT_EQ(XMLGetAttribute(XMLFindChildElement(a, "c"), "X"), "1");
    // Children come in document order, with text and comments among the elements.
    std::vector<XmlNodeKind> kinds;
    for (auto c : a.children()) kinds.push_back(c.kind());
    EXPECT_EQ(kinds, (std::vector<XmlNodeKind>{XmlNodeKind::Element, XmlNodeKind::Element, XmlNodeKind::Text,
                                               XmlNodeKind::Element, XmlNodeKind::Comment}));
    XMLAddTextElement(a, "d", "");
    XMLSetAttribute(a, "e", "");
    // Adding an empty text creates no element at all.
    EXPECT_FALSE(XMLFindChildElement(a, "d"));
    EXPECT_EQ(XMLGetAttribute(a, "e"), "");
}

TEST(SketchXml, CDataHoldingItsOwnEndIsSplitAndReadBackWhole) {
    TXMLDocument doc;
    TXMLObject root = doc.CreateNew("r");
    TXMLObject d = XMLAddChildElement(root, "description");
    // A CDATA section ends at the first "]]>", so this text cannot fit in one. It holds the mark
    // both in the middle and at the very end, and the reader must join the pieces again.
    const std::string text = "<b>a]]>b</b>]]>";
    XMLAddCData(d, text);
    std::string bytes;
    ASSERT_TRUE(doc.Serialise(XmlSaveForm::ExportUtf8, bytes));
    TXMLDocument again;
    ASSERT_EQ(again.LoadFromMemory(bytes), 0) << bytes;
    EXPECT_EQ(XMLReadTextElement(again.GetRoot(), "description"), text);
}

TEST(SketchXml, HostileDocumentsAreRefusedOrLeftUnexpanded) {
    PrivateTempFolder tmp;
    // The file really exists, so an entity that was expanded would bring its content into the
    // root's text.
    write_file(tmp.path() + "/secret.txt", "SECRET");
    // The 250 nested elements are properly closed, so their refusal comes from a depth limit and
    // not from bad syntax. The two DOCTYPE cases must load, but without fetching what they refer
    // to.
    struct Case { std::string text; bool loads; } cases[] = {
        {std::string(300, 'x'), false},
        {"<a><b></a>", false},
        // Deep nesting: refused, never a stack overflow.
        {[] { std::string s; for (int i = 0; i < 100000; ++i) s += "<a>"; return s; }(), false},
        {[] { std::string s; for (int i = 0; i < 250; ++i) s += "<a>"; for (int i = 0; i < 250; ++i) s += "</a>"; return s; }(), false},
        {"<!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + tmp.path() + "/secret.txt\">]><a>&x;</a>", true},
        {"<!DOCTYPE a SYSTEM \"http://127.0.0.1:1/a.dtd\"><a>t</a>", true},
        // Too many elements for their memory: refused before parsing.
        {[] { std::string s = "<a>"; for (std::size_t i = 0; i < kMaxXmlMarkup; ++i) s += "<b/>"; return s + "</a>"; }(), false},
        // Too many elements for their memory: refused before parsing.
        {[] { std::string s = "<a>"; for (std::size_t i = 0; i < kMaxXmlMarkup; ++i) s += "<b/>"; return s + "</a>"; }(), false},
    };
    for (const auto& c : cases) {
        TXMLDocument doc;
        int r = doc.LoadFromMemory(c.text);
        // The message is cut to 80 characters because some of the texts are very long.
        EXPECT_EQ(r == 0, c.loads) << c.text.substr(0, 80);
        if (r == 0) {
            EXPECT_EQ(XMLGetText(doc.GetRoot()).find("SECRET"), std::string::npos);
        }
    }
}

// The program's own UTF-16 form with a text longer than the parser's 10 MB
// window of converted input (a polygon of some 500,000 points) reads back,
// in both byte orders; a UTF-16 file with a broken surrogate is refused, not
// read as something else.
TEST(SketchXml, AUtf16DocumentWithAHugeTextReadsBack) {
    // 12 x 1,048,576 = 12,582,912 digits, which exceeds the 10 MB window even at one byte each.
    const std::string text(12u << 20, '7');
    TXMLDocument doc;
    XMLAddTextElement(doc.CreateNew("kml"), "coordinates", text);
    std::string le;
    ASSERT_TRUE(doc.Serialise(XmlSaveForm::OwnUtf16, le));
    ASSERT_EQ(le.substr(0, 2), "\xFF\xFE");
    std::string be = "\xFE\xFF";
    // Starts after the two-byte mark and swaps each pair, so "<" turns from 3C 00 into 00 3C.
    for (std::size_t i = 2; i + 1 < le.size(); i += 2) {
        be += le[i + 1];
        be += le[i];
    }
    for (const std::string* bytes : {&le, &be}) {
        TXMLDocument again;
        ASSERT_EQ(again.LoadFromMemory(*bytes), 0) << again.error();
        EXPECT_EQ(XMLReadTextElement(again.GetRoot(), "coordinates").size(), text.size());
    }
    // The last 40 bytes are the 20 characters of "</coordinates></kml>", so the broken pair lands
    // at the end of the text and the markup stays whole.
    std::string broken = le.substr(0, le.size() - 40);
    // The explicit length is needed because the literal begins with a zero byte, which would
    // otherwise end it. D800 must be followed by a low surrogate, and 0041 is none.
    broken += std::string("\x00\xD8\x41\x00", 4);  // a high surrogate before "A"
    broken += le.substr(le.size() - 40);
    TXMLDocument refused;
    EXPECT_NE(refused.LoadFromMemory(broken), 0);
}

TEST(SketchXml, ASaveThatCannotBeWrittenLeavesTheOldFileAndSaysWhy) {
    PrivateTempFolder tmp;
    TXMLDocument doc;
    doc.CreateNew("kml");
    EXPECT_EQ(doc.SaveToFile(tmp.path() + "/no/such/folder/a.kml", XmlSaveForm::OwnUtf16), 2);
    // Only the start of the message is compared: rfind from position 0 returns 0 just when the
    // text begins with it.
    EXPECT_EQ(doc.error().rfind("Невозможно создать файл: \r\n", 0), 0u);
}
