// A small reader of 8-bit XML-like text into a tree of elements with
// attributes, and a writer of such a tree back to indented text.
//
// The reader knows tags, self-closing tags, closing tags and attributes with
// values in double quotation marks, nothing else: no text content, comments,
// declarations, entities or single quotation marks.  Its acceptance rules
// are exact because project descriptions are written to them:
//   - only the first element of the text is read; a text without '<' is an
//     empty tree;
//   - a tag ends at the first '>' after its '<', even inside a quoted value;
//     a '/' before that '>' makes it self-closing;
//   - the name runs to the first space (0x20) or the end of the tag; the
//     attribute text is the rest;
//   - an element's content is skipped up to each child's '<'; the first "</"
//     ends the element, whatever name follows it, and the element's end is
//     then found by searching "</" + its name from there (a longer name that
//     begins with it matches too);
//   - an element with an empty name makes no node: its children join its
//     parent.
// Elements may nest at most kMaxXmlDepth deep: a deeper text fails instead of
// exhausting the stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace unicore {

constexpr std::size_t kMaxXmlDepth = 256;

class ElementNode;

class Node {
public:
    explicit Node(std::string name) : name_(std::move(name)) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    virtual ~Node() = default;
    // 0 node, 1 element, 2 attribute, 10 document.
    virtual std::uint16_t type() const { return 0; }

    const std::string& name() const { return name_; }
    ElementNode* parent() const { return parent_; }
    void set_parent(ElementNode* parent) { parent_ = parent; }

private:
    std::string name_;
    ElementNode* parent_ = nullptr;
};

class AttributeNode : public Node {
public:
    // A null value is stored as empty.
    AttributeNode(std::string name, const char* value)
        : Node(std::move(name)), value_(value ? value : "") {}
    AttributeNode(std::string name, std::string value)
        : Node(std::move(name)), value_(std::move(value)) {}
    std::uint16_t type() const override { return 2; }
    const std::string& value() const { return value_; }

private:
    std::string value_;
};

// The children of an element, owned, in insertion order.
class NodeList {
public:
    NodeList() = default;
    NodeList(const NodeList&) = delete;
    NodeList& operator=(const NodeList&) = delete;
    virtual ~NodeList() = default;

    std::size_t size() const { return nodes_.size(); }
    // Throws std::out_of_range for an index outside the list.
    Node* item(std::size_t index) const { return nodes_.at(index).get(); }
    void append(std::unique_ptr<Node> node) { nodes_.push_back(std::move(node)); }
    void clear() { nodes_.clear(); }

private:
    std::vector<std::unique_ptr<Node>> nodes_;
};

class ElementNode : public Node {
public:
    // Attributes ordered by name, byte for byte ("B" before "a").
    using attribute_set = std::map<std::string, std::unique_ptr<AttributeNode>>;

    explicit ElementNode(std::string name) : Node(std::move(name)) {}
    std::uint16_t type() const override { return 1; }
    // Appends the element as indented text: see xml.cpp.
    virtual void write(std::string& out, int indent) const;
    // A new element with the same name and attributes, without children.
    virtual std::unique_ptr<ElementNode> clone() const;

    // The first child of that name, when it is an element; else null.
    ElementNode* find_child(std::string_view name) const;
    const AttributeNode* attribute(std::string_view name) const;
    // A name already present keeps its first value.
    void add_attribute(const std::string& name, const std::string& value);
    void copy_attributes(const ElementNode& other);
    void clear_attributes() { attributes_.clear(); }
    const attribute_set& attributes() const { return attributes_; }

    // Takes the child and makes this element its parent.
    Node* add_child(std::unique_ptr<Node> child);
    NodeList& children() { return children_; }
    const NodeList& children() const { return children_; }

private:
    attribute_set attributes_;
    NodeList children_;
};

class XmlDocument : public ElementNode {
public:
    XmlDocument() : ElementNode(std::string()) {}
    std::uint16_t type() const override { return 10; }
    // The document as an element at indent 0.
    void write(std::string& out, int indent) const override;
};

// What the scanner reports.
class XmlNotify {
public:
    virtual ~XmlNotify() = default;
    virtual void start_element(const std::string& name, std::string_view attributes) = 0;
    virtual void empty_element(const std::string& name, const std::string& text,
                               std::string_view attributes) = 0;
    virtual void end_element(const std::string& name) = 0;
};

// Builds the tree under a root element.
class NodeXmlNotify : public XmlNotify {
public:
    explicit NodeXmlNotify(ElementNode& root) : root_(&root), head_(&root) {}
    void start_element(const std::string& name, std::string_view attributes) override;
    void empty_element(const std::string& name, const std::string& text,
                       std::string_view attributes) override;
    void end_element(const std::string& name) override;

private:
    ElementNode* root_;
    ElementNode* head_;
};

// Replaces the element's attributes by those of the attribute text: name,
// optional blanks, '=' and a value in double quotation marks, taken as is.
void split_attributes(ElementNode& element, std::string_view text);

// Parses the zero-terminated text under root; false when the text breaks the
// rules above (nodes made before the failure stay in the tree).
bool parse_xml(ElementNode& root, const char* text);
// The same over a text of known length, reporting to any notification target.
bool parse_xml(std::string_view text, XmlNotify& notify);

}  // namespace unicore
