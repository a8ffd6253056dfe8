#include "directory/query_description.h"

#include <tinyxml.h>

#include <cctype>
#include <string>

#include "util/markup.h"
#include "util/utf8.h"

namespace NorvDirectory {

namespace {

// Every "&" starts a reference ("&name;", "&#digits;" or "&#xhex;"): the
// XML reader would take a bare one as text.
bool references_are_whole(const std::string& xml) {
    for (size_t i = xml.find('&'); i != std::string::npos; i = xml.find('&', i + 1)) {
        size_t j = i + 1;
        bool number = j < xml.size() && xml[j] == '#';
        bool hex = number && j + 1 < xml.size() && (xml[j + 1] == 'x' || xml[j + 1] == 'X');
        j += number ? (hex ? 2 : 1) : 0;
        size_t start = j;
        while (j < xml.size() && j - start < 32) {
            unsigned char c = static_cast<unsigned char>(xml[j]);
            bool ok = hex      ? std::isxdigit(c) != 0
                      : number ? std::isdigit(c) != 0
                               : (std::isalnum(c) != 0 || c == '_' || c == '-' || c == '.');
            if (!ok) break;
            ++j;
        }
        if (j == start || j >= xml.size() || xml[j] != ';') return false;
    }
    return true;
}

// The XML reader descends once for every open element: a text nested deeper
// than a description ever is, or longer than one, is not read at all.  Tags
// are followed past quoted attribute values, comments, CDATA sections and
// declarations, so that no text can open elements unseen.
bool within_bounds(const std::string& xml) {
    if (xml.size() > kMaxDescriptionBytes) return false;
    int depth = 0;
    size_t i = 0;
    auto skip_past = [&](const char* end) {
        size_t j = xml.find(end, i);
        i = j == std::string::npos ? xml.size() : j + std::char_traits<char>::length(end);
    };
    while ((i = xml.find('<', i)) != std::string::npos) {
        if (xml.compare(i, 4, "<!--") == 0) {
            skip_past("-->");
        } else if (xml.compare(i, 9, "<![CDATA[") == 0) {
            skip_past("]]>");
        } else if (xml.compare(i, 2, "<?") == 0 || xml.compare(i, 2, "<!") == 0) {
            skip_past(">");
        } else {
            bool closing = i + 1 < xml.size() && xml[i + 1] == '/';
            char quote = 0;
            size_t j = i + 1;
            for (; j < xml.size(); ++j) {
                char c = xml[j];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            bool empty = j < xml.size() && xml[j - 1] == '/';
            if (closing)
                depth = depth > 0 ? depth - 1 : 0;
            else if (!empty && ++depth > kMaxDescriptionDepth)
                return false;
            i = j;
        }
    }
    return true;
}

bool parse(const std::string& xml, TiXmlDocument& doc) {
    if (!within_bounds(xml) || !references_are_whole(xml)) return false;
    doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return !doc.Error() && doc.FirstChildElement() != nullptr;
}

// The text of an element whose first child is a text node, else empty.
std::u16string text_of(const TiXmlElement* e) {
    const TiXmlNode* first = e->FirstChild();
    if (!first || !first->ToText()) return {};
    const char* v = first->Value();
    return v ? unicore::from_utf8(v) : std::u16string();
}

}  // namespace

bool IsWellFormedXml(const std::u16string& text) {
    // A UTF-8 text is never shorter than its UTF-16 one.
    if (text.size() > kMaxDescriptionBytes) return false;
    TiXmlDocument doc;
    return parse(unicore::to_utf8(text), doc);
}

bool QueryDescription::Parse(const std::string& xml, std::u16string* html, std::u16string* caption,
                             std::u16string* plain) {
    TiXmlDocument doc;
    if (!within_bounds(xml) || !references_are_whole(xml)) return false;
    doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error()) return false;
    std::u16string out, text;
    if (const TiXmlElement* c = doc.FirstChildElement("caption")) {
        std::u16string t = text_of(c);
        if (!t.empty()) {
            out += unicore::html_escape(t) + u". ";
            if (caption) *caption = t;
        }
    }
    enum { none, description, criterion } last = none;
    for (const TiXmlElement* e = doc.FirstChildElement(); e; e = e->NextSiblingElement()) {
        std::string name = e->Value() ? e->Value() : "";
        if (name != "description" && name != "criterion") continue;
        std::u16string t = text_of(e);
        if (t.empty()) continue;
        if (name == "description") {
            if (last != none) out += u" ", text += u"\n";
            out += unicore::html_escape(t);
            text += t;
            last = description;
        } else {
            if (last == criterion) out += u", ", text += u"\n";
            if (last == description) out += u" ", text += u"\n";
            out += u"<b>" + unicore::html_escape(t) + u"</b>";
            text += u"  " + t;
            last = criterion;
        }
    }
    if (html) *html = out;
    if (plain) *plain = text;
    return true;
}

}  // namespace NorvDirectory
