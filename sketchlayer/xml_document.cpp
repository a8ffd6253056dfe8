/*
 * Loads, builds, edits and writes XML trees through libxml2. Loading takes the bytes through a
 * size limit, a markup count, a UTF-16 to UTF-8 conversion, the parser and a depth limit, and
 * keeps the tree only if it passes them; Serialise turns a tree back into bytes in one of two
 * encodings. TXMLDocument owns the tree, while the TXMLObject handles point into it, so Clear,
 * another load, CreateNew or the destructor leaves older handles dangling. The free functions
 * accept a null handle and then do nothing or return an empty result.
 */
#include "sketchlayer/xml_document.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>

#include "sketchlayer/file_safety.h"
#include "util/utf8.h"

namespace sketch {

namespace {

// No external entity, DTD or other resource is ever loaded by a KML file.
xmlParserInputPtr refuse_external(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

// The entity loader is a process-wide setting of libxml2, so it governs other users of the library
// in this process as well. The TXMLDocument constructor calls this, hence it runs before a
// document is parsed here.
void init_libxml() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refuse_external);
    });
}

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// Uses the prefix as written, not the namespace it is bound to: an element gx:Track is named
// "gx:Track", and a search for "Track" does not find it.
std::string node_name(const xmlNode* n) {
    std::string name;
    if (n->ns && n->ns->prefix) {
        name = reinterpret_cast<const char*>(n->ns->prefix);
        name += ':';
    }
    if (n->name) name += reinterpret_cast<const char*>(n->name);
    return name;
}

// The root counts as 1. Text nodes move depth but not max_depth, so a root that holds only text
// still gives 1.
int depth_of(xmlNode* root) {
    // Iterative walk over the elements: the limit must hold for any document.
    int max_depth = 1, depth = 1;
    xmlNode* n = root;
    for (;;) {
        // Only elements are entered. An entity reference node has a child pointer too, but it
        // leads to the entity's declaration, from which the climb below would not return to root.
        if (n->type == XML_ELEMENT_NODE && n->children) {
            n = n->children;
            ++depth;
            if (n->type == XML_ELEMENT_NODE && depth > max_depth) max_depth = depth;
            continue;
        }
        // Climbs to the nearest ancestor with a next sibling. Stopping at root keeps the walk off
        // comments that follow the root element.
        while (n != root && !n->next) {
            n = n->parent;
            --depth;
        }
        if (n == root) break;
        n = n->next;
        if (n->type == XML_ELEMENT_NODE && depth > max_depth) max_depth = depth;
    }
    return max_depth;
}

// Comments and processing instructions do not count, so XMLReadTextElement treats an element with
// nothing else in it as empty.
bool has_content_child(const xmlNode* e) {
    for (const xmlNode* c = e->children; c; c = c->next)
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE ||
            c->type == XML_ELEMENT_NODE || c->type == XML_ENTITY_REF_NODE)
            return true;
    return false;
}

}  // namespace

// Folds A to Z only, whatever the locale; the bytes of non-ASCII letters must match exactly.
bool xml_name_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

XmlNodeKind XMLNodeKind(TXMLObject node) {
    if (!node) return XmlNodeKind::Other;
    switch (node.node()->type) {
        case XML_ELEMENT_NODE: return XmlNodeKind::Element;
        case XML_ATTRIBUTE_NODE: return XmlNodeKind::Attribute;
        case XML_TEXT_NODE: return XmlNodeKind::Text;
        case XML_CDATA_SECTION_NODE: return XmlNodeKind::CData;
        case XML_COMMENT_NODE: return XmlNodeKind::Comment;
        default: return XmlNodeKind::Other;
    }
}

XmlNodeKind TXMLObject::kind() const { return XMLNodeKind(*this); }

// The vector is a snapshot, so unlinking a child while going through it does not disturb the loop.
// In a parsed document the blank text between elements is among the children.
std::vector<TXMLObject> TXMLObject::children() const {
    std::vector<TXMLObject> out;
    if (!node_) return out;
    for (xmlNode* c = node_->children; c; c = c->next) out.emplace_back(c);
    return out;
}

std::vector<TXMLObject> TXMLObject::child_elements() const {
    std::vector<TXMLObject> out;
    if (!node_) return out;
    for (xmlNode* c = node_->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) out.emplace_back(c);
    return out;
}

TXMLDocument::TXMLDocument() { init_libxml(); }

TXMLDocument::~TXMLDocument() { Clear(); }

void TXMLDocument::Clear() {
    if (doc_) xmlFreeDoc(doc_);
    doc_ = nullptr;
}

int TXMLDocument::LoadFromFile(const std::string& path) {
    std::string bytes;
    std::string why;
    // A file that cannot be read also drops the document held before, as a failed parse does.
    if (!read_regular_file(path, kMaxXmlBytes, bytes, why)) {
        Clear();
        error_ = why;
        return 2;
    }
    return LoadFromMemory(bytes);
}

// Returns 0 with doc_ set, or 2 with error_ filled and no document. Clear runs first and doc_ is
// assigned only after the last check, so an early return past the parse has to free doc itself.
int TXMLDocument::LoadFromMemory(std::string_view bytes) {
    Clear();
    error_.clear();
    if (bytes.size() > kMaxXmlBytes) {
        error_ = "the file is too large";
        return 2;
    }
    // Every node costs far more memory than its bytes: a document of more
    // markup than kMaxXmlMarkup could hold is refused before it is parsed
    // (counting the byte of "<" over-counts UTF-16 text, never under-counts).
    if (std::size_t(std::count(bytes.begin(), bytes.end(), '<')) > kMaxXmlMarkup) {
        error_ = "the document has too many elements";
        return 2;
    }
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        error_ = "out of memory";
        return 2;
    }
    // NONET bars network access. NOERROR and NOWARNING keep libxml2 from printing, while the
    // context still records the error used for the message below.
    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // A UTF-16 file (the program's own form) is turned into UTF-8 here: the
    // parser's own conversion works through a window of at most 10 MB of
    // input, so a text longer than that (a polygon of some 400,000 points)
    // would not read back.  Its declaration then names an encoding the bytes
    // no longer have, and is not heeded.
    std::string utf8;
    std::u16string wide;
    if (unicore::from_utf16_with_mark(bytes, wide)) {
        utf8 = unicore::to_utf8(wide);
        // Assigning a new string, unlike clear(), gives the buffer back before the parser builds
        // its tree.
        wide = std::u16string();
        if (!utf8.empty()) {
            // The view now refers to utf8, which is declared outside this block so that it
            // outlives the parse. An empty conversion leaves the original bytes for the parser to
            // judge.
            bytes = utf8;
            options |= XML_PARSE_IGNORE_ENC;
        }
    }
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.data(), int(bytes.size()), nullptr, nullptr, options);
    if (!doc || !ctxt->wellFormed) {
        // The error belongs to the context, so its text is copied before the context is freed.
        const xmlError* e = xmlCtxtGetLastError(ctxt);
        error_ = "not well-formed XML";
        if (e && e->message) {
            std::string m = e->message;
            while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
            error_ += " (line " + std::to_string(e->line) + ": " + m + ")";
        }
        if (doc) xmlFreeDoc(doc);
        xmlFreeParserCtxt(ctxt);
        return 2;
    }
    // The tree outlives the parser context and is ours to free from here on.
    xmlFreeParserCtxt(ctxt);
    xmlNode* root = xmlDocGetRootElement(doc);
    if (!root) {
        xmlFreeDoc(doc);
        error_ = "the document has no root element";
        return 2;
    }
    if (depth_of(root) > kMaxXmlDepth) {
        xmlFreeDoc(doc);
        error_ = "the document is nested too deeply";
        return 2;
    }
    doc_ = doc;
    return 0;
}

TXMLObject TXMLDocument::CreateNew(const std::string& root_name) {
    Clear();
    error_.clear();
    doc_ = xmlNewDoc(X("1.0"));
    // Serialised as UTF-8 text: no character references for non-ASCII text.
    doc_->encoding = xmlStrdup(X("UTF-8"));
    xmlNode* root = xmlNewDocNode(doc_, nullptr, X(root_name.c_str()), nullptr);
    xmlDocSetRootElement(doc_, root);
    return TXMLObject(root);
}

TXMLObject TXMLDocument::GetRoot() const {
    return doc_ ? TXMLObject(xmlDocGetRootElement(doc_)) : TXMLObject();
}

// Undecodable input becomes U+FFFD: a stray or cut-off lead byte on its own, an overlong form, a
// surrogate or a value above 10FFFF as one whole sequence.
std::string utf8_to_utf16le(std::string_view s) {
    std::string out;
    // An upper bound: one to three bytes of UTF-8 become two bytes, four become four.
    out.reserve(s.size() * 2);
    auto put = [&](unsigned u) {
        out.push_back(char(u & 0xFF));
        out.push_back(char(u >> 8));
    };
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        unsigned cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 && i + 1 < s.size()) {
            cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
            len = 2;
            if (cp < 0x80) cp = 0xFFFD;
        } else if ((c >> 4) == 14 && i + 2 < s.size()) {
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            len = 3;
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        } else if ((c >> 3) == 30 && i + 3 < s.size()) {
            cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) |
                 (s[i + 3] & 0x3F);
            len = 4;
            if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
        }
        i += len;
        // Above FFFF a surrogate pair is needed: 1F600 less 10000 is F600, whose top ten bits give
        // D83D and low ten bits DE00, stored as 3D D8 00 DE.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 | (cp >> 10));
            put(0xDC00 | (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

// Only the root element is dumped and the declaration is written by hand, so comments or a DOCTYPE
// outside the root are not saved. On false, out is empty.
bool TXMLDocument::Serialise(XmlSaveForm form, std::string& out) const {
    out.clear();
    if (!doc_) return false;
    xmlNode* root = xmlDocGetRootElement(doc_);
    if (!root) return false;
    xmlBufferPtr buf = xmlBufferCreate();
    // The last 0 turns formatting off, so no indentation is added to the tree's own white space.
    xmlNodeDump(buf, doc_, root, 0, 0);
    std::string body(reinterpret_cast<const char*>(xmlBufferContent(buf)), xmlBufferLength(buf));
    xmlBufferFree(buf);
    if (form == XmlSaveForm::OwnUtf16) {
        // FF FE marks little-endian UTF-16 and has to agree with the low-byte-first order of
        // utf8_to_utf16le.
        out = "\xFF\xFE";
        out += utf8_to_utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?>");
        out += utf8_to_utf16le(body);
    } else {
        out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        out += body;
        out += '\n';
    }
    return true;
}

// Returns 1, with error_ empty, when there is no document to write, and 2 when writing fails. The
// content is complete in memory before the file is touched.
int TXMLDocument::SaveToFile(const std::string& path, XmlSaveForm form) {
    error_.clear();
    std::string bytes;
    if (!Serialise(form, bytes)) return 1;
    std::string why;
    if (!write_file_replacing(path, bytes, why)) {
        error_ = "Невозможно создать файл: \r\n" + path + (why.empty() ? "" : " (" + why + ")");
        return 2;
    }
    return 0;
}

std::string XMLGetNodeName(TXMLObject node) {
    if (!node) return {};
    return node_name(node.node());
}

// Joins the element's direct text and leaves out that of nested elements: x, a child element
// holding y, then z gives "xz". Text split over several CDATA sections comes back whole.
std::string XMLGetText(TXMLObject element) {
    std::string out;
    if (!element) return out;
    for (xmlNode* c = element.node()->children; c; c = c->next)
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
            out += reinterpret_cast<const char*>(c->content);
    return out;
}

// Child elements stay and the new text goes after them: with x followed by a child b, setting y
// leaves b followed by y. An empty text just removes the old one.
void XMLSetText(TXMLObject element, std::string_view text) {
    if (!element) return;
    xmlNode* e = element.node();
    for (xmlNode* c = e->children; c;) {
        // Taken before xmlFreeNode releases c.
        xmlNode* next = c->next;
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
            xmlUnlinkNode(c);
            xmlFreeNode(c);
        }
        c = next;
    }
    if (!text.empty()) xmlAddChild(e, xmlNewTextLen(X(std::string(text).c_str()), int(text.size())));
}

// Appends to what the element holds. "a]]>b" becomes the sections "a]]" and ">b"; an empty text
// still adds one empty section.
void XMLAddCData(TXMLObject element, std::string_view text) {
    if (!element) return;
    // "]]>" cannot stand inside one CDATA section: it ends one section after
    // "]]" and the next one starts with ">".
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find("]]>", start);
        std::string_view piece = end == std::string_view::npos ? text.substr(start)
                                                                : text.substr(start, end + 2 - start);
        xmlAddChild(element.node(),
                    xmlNewCDataBlock(element.node()->doc, X(std::string(piece).c_str()), int(piece.size())));
        if (end == std::string_view::npos) break;
        start = end + 2;
    }
}

// The temporary string supplies the terminating zero a string_view may lack; libxml2 copies the
// name.
TXMLObject XMLAddChildElement(TXMLObject element, std::string_view name) {
    if (!element) return {};
    xmlNode* c = xmlNewDocNode(element.node()->doc, nullptr, X(std::string(name).c_str()), nullptr);
    xmlAddChild(element.node(), c);
    return TXMLObject(c);
}

// The value goes in through XMLSetText as plain characters, so an ampersand needs no escaping by
// the caller. An empty value adds no element at all.
void XMLAddTextElement(TXMLObject element, std::string_view name, std::string_view value) {
    if (!element || name.empty() || value.empty()) return;
    TXMLObject c = XMLAddChildElement(element, name);
    XMLSetText(c, value);
}

// Looks at direct children only and returns the first match, even an empty one.
TXMLObject XMLFindChildElement(TXMLObject element, std::string_view name) {
    if (!element) return {};
    for (xmlNode* c = element.node()->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xml_name_equal(node_name(c), name)) return TXMLObject(c);
    return {};
}

// Passes over matches without content: an empty name element followed by one holding B gives "B",
// where XMLFindChildElement would stop at the first.
std::string XMLReadTextElement(TXMLObject element, std::string_view name) {
    if (!element) return {};
    for (xmlNode* c = element.node()->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xml_name_equal(node_name(c), name) && has_content_child(c))
            return XMLGetText(TXMLObject(c));
    return {};
}

// An empty value leaves the element as it is, including an attribute already there;
// XMLSetAttributeValue does write empty values.
void XMLSetAttribute(TXMLObject element, std::string_view name, std::string_view value) {
    if (name.empty() || value.empty()) return;
    XMLSetAttributeValue(element, name, value);
}

// xmlSetProp replaces an attribute of exactly this name, case included, while XMLGetAttribute
// ignores case.
void XMLSetAttributeValue(TXMLObject element, std::string_view name, std::string_view value) {
    if (!element || name.empty()) return;
    xmlSetProp(element.node(), X(std::string(name).c_str()), X(std::string(value).c_str()));
}

// A missing attribute and an empty one both give an empty string. The value from libxml2 is a
// separate allocation, copied and then released with xmlFree.
std::string XMLGetAttribute(TXMLObject element, std::string_view name) {
    if (!element) return {};
    for (xmlAttr* a = element.node()->properties; a; a = a->next) {
        std::string an;
        if (a->ns && a->ns->prefix) an = std::string(reinterpret_cast<const char*>(a->ns->prefix)) + ":";
        an += reinterpret_cast<const char*>(a->name);
        if (!xml_name_equal(an, name)) continue;
        xmlChar* v = xmlNodeListGetString(element.node()->doc, a->children, 1);
        std::string out = v ? reinterpret_cast<const char*>(v) : "";
        xmlFree(v);
        return out;
    }
    return {};
}

// Counts nodes of all kinds, blank text and comments included, which is also how XMLGetChild
// numbers them.
std::size_t XMLGetChildCount(TXMLObject element) {
    std::size_t n = 0;
    if (element)
        for (xmlNode* c = element.node()->children; c; c = c->next) ++n;
    return n;
}

// Walks from the first child on each call, so children() suits a full pass better. An index past
// the end gives a null handle.
TXMLObject XMLGetChild(TXMLObject element, std::size_t index) {
    if (!element) return {};
    for (xmlNode* c = element.node()->children; c; c = c->next)
        if (index-- == 0) return TXMLObject(c);
    return {};
}

// Reads the node's own content, comments included, whereas XMLGetText reads the children of an
// element.
std::string XMLGetCharData(TXMLObject node) {
    if (!node) return {};
    xmlNode* n = node.node();
    if ((n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE || n->type == XML_COMMENT_NODE) &&
        n->content)
        return reinterpret_cast<const char*>(n->content);
    return {};
}

}  // namespace sketch
