#include "shell/stats/usage_file.h"

#include <tinyxml.h>

#include <climits>
#include <cstring>
#include <vector>

#include "util/text.h"
#include "util/utf8.h"

namespace NorvShell {
namespace {

// The parser descends once per nested element; deeper texts are refused
// before parsing so that a hostile file cannot exhaust the stack.  Usage
// files nest three deep.
constexpr int kMaxUsageDepth = 64;

bool nesting_within_bound(const std::string& text) {
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '<' || i + 1 >= text.size()) continue;
        char next = text[i + 1];
        if (next == '/') {
            --depth;
        } else if (next != '!' && next != '?') {
            std::size_t end = text.find('>', i);
            if (end == std::string::npos) return true;  // the parser refuses it
            if (text[end - 1] != '/' && ++depth > kMaxUsageDepth) return false;
            i = end;
        }
    }
    return true;
}

// One root, the usage root, and nothing the parser keeps as unknown (a
// document type, "<!...>" of another kind): the rewrite keeps everything.
bool read_whole(const TiXmlDocument& doc) {
    int roots = 0;
    for (const TiXmlNode* n = doc.FirstChild(); n; n = n->NextSibling())
        if (n->ToElement()) ++roots;
    const TiXmlElement* root = doc.RootElement();
    if (roots != 1 || !root || std::strcmp(root->Value(), "stat_bd_usage") != 0) return false;
    std::vector<const TiXmlNode*> stack = {&doc};
    while (!stack.empty()) {
        const TiXmlNode* n = stack.back();
        stack.pop_back();
        if (n->ToUnknown()) return false;
        for (const TiXmlNode* c = n->FirstChild(); c; c = c->NextSibling()) stack.push_back(c);
    }
    return true;
}

TiXmlElement* child_element(TiXmlNode* parent, const char* name) {
    return parent->FirstChildElement(name);
}

TiXmlElement* append_element(TiXmlNode* parent, const char* name) {
    return parent->LinkEndChild(new TiXmlElement(name))->ToElement();
}

int int_attribute(TiXmlElement* e, const char* name) {
    int value = 0;
    if (e->QueryIntAttribute(name, &value) != TIXML_SUCCESS) return 0;
    return value;
}

int clamped_sum(int a, int b) {
    long long s = static_cast<long long>(a) + b;
    return s > INT_MAX ? INT_MAX : s < INT_MIN ? INT_MIN : static_cast<int>(s);
}

int natural_compare(const std::string& a, const std::string& b) {
    return unicore::text_compare_natural(unicore::from_utf8(a), unicore::from_utf8(b));
}

}  // namespace

bool UpdateUsageDocument(const std::string& text, const UsageUpdate& u, std::string* out) {
    TiXmlDocument doc;
    if (!text.empty()) {
        // A zero byte would end the parser's text early and everything after
        // it would be lost by the rewrite.
        if (text.find('\0') != std::string::npos || !nesting_within_bound(text)) return false;
        // The parser steps over a multi-byte sequence by its first byte
        // alone, past the end of a text cut inside one: only whole UTF-8
        // texts are parsed, and with room after their end.
        if (unicore::from_utf8(text).empty()) return false;
        std::string padded = text;
        padded.append(8, '\0');
        const char* end = doc.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
        // The parser also stops without an error, at text between or after
        // elements or at the rest of a document type it cannot read: what
        // it left unread would be lost by the rewrite.
        if (doc.Error() || !end || *end != '\0' || !read_whole(doc)) return false;
    }
    TiXmlElement* root = child_element(&doc, "stat_bd_usage");
    if (!root) root = append_element(&doc, "stat_bd_usage");

    TiXmlElement* usage = nullptr;
    for (TiXmlElement* e = root->FirstChildElement("bd_usage"); e;
         e = e->NextSiblingElement("bd_usage")) {
        TiXmlElement* name = e->FirstChildElement("city_name");
        const char* t = name ? name->GetText() : nullptr;
        if (name && u.city_name == (t ? t : "")) {
            usage = e;
            break;
        }
    }
    if (!usage) {
        usage = append_element(root, "bd_usage");
        TiXmlElement* name = append_element(usage, "city_name");
        name->LinkEndChild(new TiXmlText(u.city_name.c_str()));
    }

    TiXmlElement* data = nullptr;
    for (TiXmlElement* e = usage->FirstChildElement("stat_data"); e;
         e = e->NextSiblingElement("stat_data")) {
        const char* d = e->Attribute("issue_date");
        if (d && u.issue_date == d) {
            data = e;
            break;
        }
    }
    if (!data) {
        data = append_element(usage, "stat_data");
        data->SetAttribute("issue_date", u.issue_date.c_str());
    }

    if (u.pending_runs != 0)
        data->SetAttribute("run_count",
                           clamped_sum(int_attribute(data, "run_count"), u.pending_runs));
    if (u.activity_minutes != 0)
        data->SetAttribute("activity",
                           clamped_sum(int_attribute(data, "activity"), u.activity_minutes));
    const char* first = data->Attribute("first_run");
    if (!first || natural_compare(u.start_date, first) < 0)
        data->SetAttribute("first_run", u.start_date.c_str());
    const char* last = data->Attribute("last_run");
    if (!last || natural_compare(u.start_date, last) > 0)
        data->SetAttribute("last_run", u.start_date.c_str());

    TiXmlPrinter printer;
    doc.Accept(&printer);
    // The parser takes some texts that its printer writes in a form it does
    // not take back (bytes of an unquoted attribute value, for one): such a
    // file would be passed over by every later run, so it is not written.
    TiXmlDocument check;
    std::string written = printer.Str();
    written.append(8, '\0');
    check.Parse(written.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (check.Error()) return false;
    *out = printer.Str();
    return true;
}

}  // namespace NorvShell
