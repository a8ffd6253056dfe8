// A thin layer over libxml2 for the plug-in's KML files: a document that loads
// a file or a buffer and saves itself in one of two forms, and the handful of
// element operations every KML class is built on.  It knows nothing of KML.
//
// Loading never touches the network, loads no DTD, substitutes no entity and
// refuses documents nested deeper than kMaxXmlDepth, larger than
// kMaxXmlBytes or with more markup than kMaxXmlMarkup.  Texts are UTF-8
// throughout.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace sketch {

inline constexpr std::size_t kMaxXmlBytes = 256u << 20;  // larger files are refused
inline constexpr int kMaxXmlDepth = 200;                   // deeper documents are refused
inline constexpr std::size_t kMaxXmlMarkup = 4000000;     // at most this many "<" (elements, comments, ...)

enum class XmlNodeKind { Element, Attribute, Text, CData, Comment, Other };

// A handle of one node of a document.  Handles own nothing; they stay valid
// while the node's document holds the node.
class TXMLObject {
public:
    TXMLObject() = default;
    explicit TXMLObject(_xmlNode* node) : node_(node) {}
    explicit operator bool() const { return node_ != nullptr; }
    _xmlNode* node() const { return node_; }
    XmlNodeKind kind() const;
    // The child nodes in document order (elements, texts, CDATA, comments).
    std::vector<TXMLObject> children() const;
    // The child elements only.
    std::vector<TXMLObject> child_elements() const;

private:
    _xmlNode* node_ = nullptr;
};

// The two forms a document is saved in: the plug-in's own layer files (UTF-16
// little-endian with a byte-order mark) and files exported for other tools
// (UTF-8).
enum class XmlSaveForm { OwnUtf16, ExportUtf8 };

class TXMLDocument {
public:
    TXMLDocument();
    ~TXMLDocument();
    TXMLDocument(const TXMLDocument&) = delete;
    TXMLDocument& operator=(const TXMLDocument&) = delete;

    // 0 loaded, 2 not loaded (error() says why).
    int LoadFromFile(const std::string& path);
    int LoadFromMemory(std::string_view bytes);
    void Clear();
    // Starts a new document in memory with an empty root element of that name.
    TXMLObject CreateNew(const std::string& root_name);
    // 0 saved, 1 no document, 2 the file could not be written (error() says why).
    // The file is written beside the target under a unique name and renamed
    // over it, so that a failed save leaves the old file as it was.
    int SaveToFile(const std::string& path, XmlSaveForm form);
    // The bytes SaveToFile would write.
    bool Serialise(XmlSaveForm form, std::string& out) const;
    TXMLObject GetRoot() const;
    const std::string& error() const { return error_; }

private:
    _xmlDoc* doc_ = nullptr;
    std::string error_;
};

// Element operations; names are compared ignoring ASCII case wherever a name
// is looked up.  A prefixed name ("atom:author") is compared whole.
std::string XMLGetNodeName(TXMLObject node);
// The element's character data: its text and CDATA children joined (comments
// and entity references left out); empty when it has none.
std::string XMLGetText(TXMLObject element);
// Replaces the element's text and CDATA children by one text node.
void XMLSetText(TXMLObject element, std::string_view text);
// Appends the text as CDATA sections (split where the text holds "]]>").
void XMLAddCData(TXMLObject element, std::string_view text);
TXMLObject XMLAddChildElement(TXMLObject element, std::string_view name);
// Appends <name>value</name> when both are non-empty.
void XMLAddTextElement(TXMLObject element, std::string_view name, std::string_view value);
TXMLObject XMLFindChildElement(TXMLObject element, std::string_view name);
// The text of the first child element of that name that has any content.
std::string XMLReadTextElement(TXMLObject element, std::string_view name);
// Sets the attribute when both name and value are non-empty.
void XMLSetAttribute(TXMLObject element, std::string_view name, std::string_view value);
// Sets the attribute without the emptiness test of the value.
void XMLSetAttributeValue(TXMLObject element, std::string_view name, std::string_view value);
std::string XMLGetAttribute(TXMLObject element, std::string_view name);
std::size_t XMLGetChildCount(TXMLObject element);
TXMLObject XMLGetChild(TXMLObject element, std::size_t index);
std::string XMLGetCharData(TXMLObject node);
XmlNodeKind XMLNodeKind(TXMLObject node);

bool xml_name_equal(std::string_view a, std::string_view b);

// UTF-8 to UTF-16 little-endian bytes (invalid sequences become U+FFFD).
std::string utf8_to_utf16le(std::string_view text);

}  // namespace sketch
