// The document tree of the HTML engine: elements, texts and comments as the
// HTML5 parser (gumbo) builds them, kept exactly as loaded so that a document
// serialises back to what it was given.  The layout engine (litehtml) renders
// a translated copy of this tree (view.cpp); the tree stays the authority for
// attributes, text and structure.
//
// Limits (checked before anything is built): a document or fragment of at
// most kMaxSourceBytes of UTF-8 whose elements nest at most kMaxDepth deep,
// and of at most kMaxNodes nodes (elements, texts and comments, those the
// parser adds included), each element with at most kMaxAttributes
// attributes (as the source spells them out): the layout engine takes about
// two kilobytes and
// some microseconds for each node, so a few megabytes of short elements
// would otherwise cost gigabytes and minutes.
// Parse errors are not recorded (the parser would copy its open-element stack
// for each of them).  Invariants: a node's parent pointer is null exactly
// when it is not in a tree; a parent clears the pointers of the children it
// drops, so a handle kept on a detached node never sees a freed parent.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace html {

constexpr std::size_t kMaxSourceBytes = 8u * 1024 * 1024;
constexpr int kMaxDepth = 256;
constexpr std::size_t kMaxNodes = 100000;
// Attributes of one element (the parser looks for a repeated name among
// those before each one); a document has at most kMaxNodes attributes.
constexpr std::size_t kMaxAttributes = 1000;

struct dom_node : std::enable_shared_from_this<dom_node> {
    enum class kind { element, text, comment };

    explicit dom_node(kind k) : type(k) {}
    ~dom_node();
    dom_node(const dom_node&) = delete;
    dom_node& operator=(const dom_node&) = delete;

    kind type;
    std::string name;                                             // elements: the lower-case tag
    std::vector<std::pair<std::string, std::string>> attributes;  // elements, in source order
    std::string text;                                             // texts and comments (decoded)
    dom_node* parent = nullptr;
    std::vector<std::shared_ptr<dom_node>> children;

    bool is_element() const { return type == kind::element; }
    // The attribute's value, or null when the element has none of that name.
    const std::string* attribute(std::string_view key) const;
    void set_attribute(std::string_view key, std::string_view value);
    bool remove_attribute(std::string_view key);
    // Child management keeping the parent pointers right.
    void append(std::shared_ptr<dom_node> child);
    void insert(std::size_t index, std::shared_ptr<dom_node> child);
    std::shared_ptr<dom_node> remove_child(std::size_t index);
    void clear_children();
    std::size_t index_in_parent() const;  // the parent's child count without a parent
    int depth() const;                    // 0 for a node without a parent
};

using node_ptr = std::shared_ptr<dom_node>;

// The node and all its descendants.
std::size_t node_count(const dom_node& node);

// Elements whose HTML has no end tag and no content.
bool is_void_element(std::string_view tag);

// Parses a whole document; the result is the html element.  On refusal
// (too large, nested too deeply) returns null with error set.
node_ptr parse_document(std::string_view utf8, std::string* error);

// Parses a fragment as the content of an element with the given tag; the
// result is the list of top-level nodes.  False with error set on refusal.
bool parse_fragment(std::string_view utf8, std::string_view context_tag, int context_depth,
                    std::vector<node_ptr>& out, std::string* error);

// HTML of a node (outer) or of its children only (inner).
std::string outer_html(const dom_node& node);
std::string inner_html(const dom_node& node);
// The concatenated text of a node and its descendants.
std::string text_content(const dom_node& node);

// Text escaping of the serialiser: & < > and the no-break space in text,
// & and " in attribute values.
void append_escaped_text(std::string& out, std::string_view text);
void append_escaped_attribute(std::string& out, std::string_view value);

// Depth-first walk in document order.  The visitor returns false to skip
// the node's children.
template <class F>
void walk(const node_ptr& root, F&& visit) {
    std::vector<std::pair<dom_node*, std::size_t>> stack;
    if (!root || !visit(root)) return;
    stack.push_back({root.get(), 0});
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next >= node->children.size()) {
            stack.pop_back();
            continue;
        }
        const node_ptr& child = node->children[next++];
        if (visit(child) && !child->children.empty()) stack.push_back({child.get(), 0});
    }
}

}  // namespace html
