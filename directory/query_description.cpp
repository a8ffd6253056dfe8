#include "directory/query_description.h"

#include <tinyxml.h>

#include "util/markup.h"
#include "util/utf8.h"

namespace NorvDirectory {

namespace {

bool parse(const std::string& xml, TiXmlDocument& doc) {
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
    TiXmlDocument doc;
    return parse(unicore::to_utf8(text), doc);
}

bool QueryDescription::Parse(const std::string& xml, std::u16string* html, std::u16string* caption,
                             std::u16string* plain) {
    TiXmlDocument doc;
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
