/*
 * Reads control_pos XML into position records and derives the code that controls are sorted by.
 * Parse works through the text step by step; its helpers report a bad one with parse_error, which
 * Parse turns into a unicore::exception with a common prefix. IsControlPosXml shares
 * parse_document with it, so both apply the same size limit and syntax test.
 */
#include "ui/ribbon/control_pos.h"

#include <tinyxml.h>

#include <stdexcept>

#include "ui/commands/placement_code.h"
#include "util/exception.h"
#include "util/utf8.h"

namespace ControlsPositionsUtils {

namespace {

// The reasons of a failed parse (the message follows the common prefix).
struct parse_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool parse_document(const std::u16string& xml, TiXmlDocument& doc) {
    std::string text = unicore::to_utf8(xml);
    // The limit applies after conversion, so a Cyrillic letter counts as two bytes; exactly 4096
    // bytes still pass.
    if (text.size() > kMaxControlPosText) return false;
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return !doc.Error();
}

bool flag(const TiXmlElement* e, const char* name, bool keep) {
    const char* v = e->Attribute(name);
    // keep stands in for a missing attribute only; a present one with other text, such as "True"
    // or "1", gives false.
    if (!v) return keep;
    return std::string(v) == "true";
}

uint32_t number(const TiXmlElement* e, const char* name, uint32_t keep) {
    const char* v = e->Attribute(name);
    if (!v) return keep;
    uint64_t n = 0;
    const char* p = v;
    // An empty value would skip the loop and pass as 0, so it is refused here. Signs and spaces
    // fail the digit test below.
    if (!*p) throw parse_error(std::string("неверное число в атрибуте - ") + name);
    for (; *p; ++p) {
        if (*p < '0' || *p > '9')
            throw parse_error(std::string("неверное число в атрибуте - ") + name);
        n = n * 10 + static_cast<uint64_t>(*p - '0');
        // Checking after each digit keeps n within 32 bits before the next step, so the 64-bit
        // product cannot overflow. 4294967295 passes; 4294967296 is refused at its last digit.
        if (n > 0xFFFFFFFFull)
            throw parse_error(std::string("неверное число в атрибуте - ") + name);
    }
    return static_cast<uint32_t>(n);
}

std::u16string required(const TiXmlElement* e, const char* name) {
    const char* v = e->Attribute(name);
    // Only a missing attribute fails; an empty value is accepted and leaves an empty part in the
    // sort code.
    if (!v) throw parse_error(std::string("не найден атрибут - ") + name);
    return unicore::from_utf8(v);
}

}  // namespace

panel_pos::panel_pos(std::u16string column, std::u16string row, std::u16string order,
                     std::u16string caption, bool is_default_, bool take_full_height_)
    : is_default(is_default_),
      take_full_height(take_full_height_),
      column_id(std::move(column)),
      row_id(std::move(row)),
      order_in_row(std::move(order)),
      draw_external_caption(true),
      external_caption(std::move(caption)) {}

panel_pos::panel_pos(std::u16string column, std::u16string row, std::u16string order,
                     bool is_default_, bool take_full_height_)
    : is_default(is_default_),
      take_full_height(take_full_height_),
      column_id(std::move(column)),
      row_id(std::move(row)),
      order_in_row(std::move(order)) {}

void panel_pos::Parse(const std::u16string& xml) {
    try {
        TiXmlDocument doc;
        if (!parse_document(xml, doc)) throw parse_error("неправильный синтаксис");
        const TiXmlElement* root = doc.RootElement();
        if (!root || std::string(root->Value()) != "control_pos")
            throw parse_error("не найден базовый элемент - control_pos");
        // Everything is read into a fresh record, so a parse error leaves this one as it was, and
        // links from an earlier parse do not linger.
        panel_pos out;
        out.is_default = flag(root, "default", false);
        const TiXmlElement* size = root->FirstChildElement("size");
        if (!size) throw parse_error("не найдено описание размеров - size");
        out.min_width = number(size, "min_width", 0);
        out.max_width = number(size, "max_width", 0);
        out.height_in_rows = number(size, "height_in_rows", 0);
        const TiXmlElement* position = root->FirstChildElement("position");
        if (!position) throw parse_error("не найдено описание положения - position");
        out.column_id = required(position, "column_id");
        out.row_id = required(position, "row_id");
        out.order_in_row = required(position, "order_in_row");
        out.take_full_height = flag(position, "take_full_height", false);
        out.draw_external_caption = flag(position, "draw_external_caption", false);
        if (const TiXmlElement* links = root->FirstChildElement("links")) {
            for (const TiXmlElement* link = links->FirstChildElement("link"); link;
                 link = link->NextSiblingElement("link")) {
                const char* type = link->Attribute("type");
                // A link without a type, or with an unknown one, is skipped and is not an error.
                if (!type) continue;
                std::string t = type;
                if (t == "left_of")
                    out.links.push_back(left_of);
                else if (t == "right_of")
                    out.links.push_back(right_of);
                else if (t == "top_of")
                    out.links.push_back(top_of);
                else if (t == "down_of")
                    out.links.push_back(down_of);
            }
        }
        // The caption is not read from the XML, so the one already set is carried over the
        // assignment that follows.
        out.external_caption = external_caption;
        *this = std::move(out);
    } catch (const std::exception& e) {
        throw unicore::exception(std::string("Ошибка при разборе XML позиции контрола: ") +
                                 e.what());
    }
}

std::u16string panel_pos::SortCode() const {
    // The parts are joined as text: 10, 20 and 30 give "10:20:30".
    return column_id + u":" + row_id + u":" + order_in_row;
}

panel_pos panel_pos::FromPlacementCode(const std::u16string& code) {
    panel_pos p;
    // order_in_row is left empty, so the sort code of such a record ends in a colon.
    p.column_id = std::u16string(NorvUtil::placement_group_part(code));
    p.row_id = std::u16string(NorvUtil::placement_item_part(code));
    return p;
}

bool IsControlPosXml(const std::u16string& code) {
    TiXmlDocument doc;
    // Any text that parses counts, whatever its root element; Parse may still refuse it, and
    // ordering_code handles that case.
    return parse_document(code, doc);
}

}  // namespace ControlsPositionsUtils
