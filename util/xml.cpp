/*
 * Reads simple XML into a tree of elements and writes such a tree back as text. scanner walks the
 * text recursively and reports elements to an XmlNotify; NodeXmlNotify builds the tree by moving
 * head_ down at each start and back up at each end, with split_attributes filling in the
 * attributes. Text between tags is passed over without a report. ElementNode::write goes the other
 * way, recursing through child elements.
 */
#include "util/xml.h"

#include <cstring>
#include <optional>

namespace unicore {
namespace {

constexpr std::size_t npos = std::string_view::npos;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Holds a view and a reference, so the text and the listener must outlive it.
class scanner {
public:
    scanner(std::string_view text, XmlNotify& notify) : text_(text), notify_(notify) {}

    // Reads the element at the first '<' at or after pos; the position after
    // it, or nothing on failure.
    std::optional<std::size_t> element(std::size_t pos, std::size_t depth) {
        // Nesting is handled by recursion, so this limit bounds stack use. The outermost element
        // has depth 0.
        if (depth > kMaxXmlDepth) return std::nullopt;
        std::size_t open = text_.find('<', pos);
        // Finding no element is a success that leaves the position unchanged, so an empty text
        // parses without any report.
        if (open == npos) return pos;
        std::size_t close = text_.find('>', open + 1);
        if (close == npos) return std::nullopt;
        bool self_closing = text_[close - 1] == '/' && close - 1 > open;
        std::size_t tag_end = self_closing ? close - 1 : close;
        // The space is looked for inside the tag only, so that a long text
        // without spaces costs no more than one pass.
        std::size_t space = text_.substr(0, tag_end).find(' ', open + 1);
        std::size_t name_end = space == npos ? tag_end : space;
        std::string name(text_.substr(open + 1, name_end - open - 1));
        // Keeps the blank after the name, which split_attributes skips. It is a view into the
        // parsed text, empty when the tag has no space.
        std::string_view attributes = text_.substr(name_end, tag_end - name_end);

        if (self_closing) {
            if (!name.empty()) notify_.empty_element(name, std::string(), attributes);
            // tag_end is the position of '/', so this steps over "/>".
            return tag_end + 2;
        }
        // Reported before the children are read, and not withdrawn if parsing fails later, so a
        // failed parse can leave a partly filled tree. A tag without a name sends neither start
        // nor end, and its children go to the enclosing element.
        if (!name.empty()) notify_.start_element(name, attributes);
        std::size_t p = close + 1;
        while (true) {
            std::size_t next = text_.find('<', p);
            if (next == npos) return std::nullopt;
            if (next + 1 < text_.size() && text_[next + 1] == '/') {
                if (!name.empty()) notify_.end_element(name);
                std::string end_tag = "</" + name;
                std::size_t found = text_.find(end_tag, next);
                if (found == npos) return std::nullopt;
                // This position is just after the name in the end tag. The rest, including '>', is
                // passed over when the caller looks for its next '<'.
                return found + end_tag.size();
            }
            std::optional<std::size_t> after = element(next, depth + 1);
            if (!after) return std::nullopt;
            p = *after;
        }
    }

private:
    std::string_view text_;
    XmlNotify& notify_;
};

void append_indent(std::string& out, int indent) {
    if (indent > 0) out.append(static_cast<std::size_t>(indent), ' ');
}

}  // namespace

// An element without children becomes one line such as <a x="1" />. Otherwise each child element
// is indented one space deeper and the end tag lines up with the start tag.
void ElementNode::write(std::string& out, int indent) const {
    append_indent(out, indent);
    out += '<';
    out += name();
    out += ' ';
    for (const auto& [attribute_name, attribute] : attributes_) {
        out += attribute_name;
        out += "=\"";
        out += attribute->value();
        out += "\" ";
    }
    if (children_.size() == 0) {
        out += "/>";
    } else {
        out += ">\n";
        for (std::size_t i = 0; i < children_.size(); ++i) {
            if (auto* child = dynamic_cast<const ElementNode*>(children_.item(i)))
                child->write(out, indent + 1);
            // out is not empty here, as the start tag was already written. A child that is not an
            // ElementNode writes nothing, and this test then avoids adding a blank line.
            if (out.back() != '\n') out += '\n';
        }
        append_indent(out, indent);
        out += "</";
        out += name();
        out += '>';
    }
    out += '\n';
}

// A document is always written from the left margin, whatever indent is passed.
void XmlDocument::write(std::string& out, int) const {
    ElementNode::write(out, 0);
}

// Copies the name and attributes only; the children are left out.
std::unique_ptr<ElementNode> ElementNode::clone() const {
    auto copy = std::make_unique<ElementNode>(name());
    copy->copy_attributes(*this);
    return copy;
}

// Looks at direct children only. The first child with the name decides: if it is not an
// ElementNode the result is null, even when a later one would fit. The pointer stays owned by this
// element.
ElementNode* ElementNode::find_child(std::string_view child_name) const {
    for (std::size_t i = 0; i < children_.size(); ++i) {
        Node* child = children_.item(i);
        if (child->name() == child_name) return dynamic_cast<ElementNode*>(child);
    }
    return nullptr;
}

const AttributeNode* ElementNode::attribute(std::string_view attribute_name) const {
    auto it = attributes_.find(std::string(attribute_name));
    return it == attributes_.end() ? nullptr : it->second.get();
}

// The first value wins: x="1" followed by x="2" keeps 1. For the same reason copy_attributes never
// overwrites an attribute that is already present.
void ElementNode::add_attribute(const std::string& attribute_name, const std::string& value) {
    if (attributes_.count(attribute_name)) return;
    auto node = std::make_unique<AttributeNode>(attribute_name, value);
    node->set_parent(this);
    attributes_.emplace(attribute_name, std::move(node));
}

void ElementNode::copy_attributes(const ElementNode& other) {
    for (const auto& [attribute_name, attribute] : other.attributes_)
        add_attribute(attribute_name, attribute->value());
}

Node* ElementNode::add_child(std::unique_ptr<Node> child) {
    child->set_parent(this);
    // Taken before the move, after which child can no longer be used to reach the node.
    Node* raw = child.get();
    children_.append(std::move(child));
    return raw;
}

void NodeXmlNotify::start_element(const std::string& name, std::string_view attributes) {
    auto element = std::make_unique<ElementNode>(name);
    split_attributes(*element, attributes);
    // The new element becomes the parent of whatever is reported next, until end_element. The cast
    // is valid because add_child returns the same node it was given.
    head_ = static_cast<ElementNode*>(head_->add_child(std::move(element)));
}

void NodeXmlNotify::empty_element(const std::string& name, const std::string&,
                                  std::string_view attributes) {
    auto element = std::make_unique<ElementNode>(name);
    split_attributes(*element, attributes);
    // head_ stays where it is, because no end_element follows an empty element.
    head_->add_child(std::move(element));
}

void NodeXmlNotify::end_element(const std::string&) {
    // The root's parent (none) is never taken: a stray end stays at the root.
    if (head_ && head_ != root_ && head_->parent()) head_ = head_->parent();
}

// Replaces the element's attributes with those in text. For x="1" y="2" the first name ends at the
// '=', the value is what lies between the next two double quotes, and the search for y resumes
// after the second quote. A missing quote ends the work but keeps the attributes already added.
void split_attributes(ElementNode& element, std::string_view text) {
    element.clear_attributes();
    auto first_not_blank = [&](std::size_t from) {
        for (std::size_t i = from; i < text.size(); ++i)
            if (!is_blank(text[i])) return i;
        return npos;
    };
    auto first_end_of_name = [&](std::size_t from) {
        // Passing npos through lets the loop below end when only blanks remain.
        if (from == npos) return npos;
        for (std::size_t i = from; i < text.size(); ++i)
            if (text[i] == '=' || is_blank(text[i])) return i;
        return npos;
    };
    std::size_t a = first_not_blank(0);
    std::size_t b = first_end_of_name(a);
    while (a != npos && b != npos) {
        std::string name(text.substr(a, b - a));
        std::size_t c = text.find('"', b);
        if (c == npos) return;
        std::size_t d = text.find('"', c + 1);
        if (d == npos) return;
        element.add_attribute(name, std::string(text.substr(c + 1, d - c - 1)));
        a = first_not_blank(d + 1);
        b = first_end_of_name(a);
    }
}

// Reads one outermost element with all it contains; text after it is not examined.
bool parse_xml(std::string_view text, XmlNotify& notify) {
    return scanner(text, notify).element(0, 0).has_value();
}

bool parse_xml(ElementNode& root, const char* text) {
    NodeXmlNotify notify(root);
    // A null text is treated as empty, which succeeds and leaves root as it was.
    return parse_xml(std::string_view(text ? text : ""), notify);
}

}  // namespace unicore
