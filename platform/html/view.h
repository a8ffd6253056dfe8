// The HTML engine's windowless instance: one document, laid out at a width,
// drawn into any DC, with DOM access, mouse events and paged printing.
//
// A view owns its document tree (dom.h) and renders it with litehtml through
// a container that draws with the drawing layer.  The tree is the authority:
// changes (attributes, HTML of an element) go to the tree and the rendering
// is rebuilt from it before the next layout, hit test or drawing.  Element
// handles are nodes of the tree, so they stay valid across rebuilds.
//
// Coordinates: the document's own (0, 0 at its top-left corner); the view
// shows it from a vertical scroll offset, so view coordinates are document
// coordinates minus (0, scroll_y()).
//
// Safety: documents come from city files and plug-ins.  Loading is
// synchronous and bounded (dom.h); scripts, frames, objects, style-sheet
// links and @import are dropped; images come only from the image source by
// name; nothing touches a file or the network.
//
// Threads: a view is used on one thread at a time (the UI thread).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/html/dom.h"
#include "platform/html/image_source.h"

namespace html {

class view;

// The layout engine makes a box of every word and every run of spaces (of
// every space in preformatted text): the rendering of a document takes at
// most this many words and spaces of its texts, the rest of them is not laid
// out (the document keeps it).
constexpr std::size_t kMaxTextPieces = 200000;

// A handle to an element (or text) of a document's tree.
class element {
public:
    element() = default;
    explicit element(node_ptr node) : node_(std::move(node)) {}

    explicit operator bool() const { return node_ != nullptr; }
    bool operator==(const element& o) const { return node_ == o.node_; }
    bool operator!=(const element& o) const { return node_ != o.node_; }

    bool is_element() const { return node_ && node_->is_element(); }
    // The lower-case tag name; empty for texts.
    std::string tag() const;
    bool has_attribute(std::string_view name) const;
    // The attribute's value, empty when absent.
    std::u16string attribute(std::string_view name) const;
    bool get_attribute(std::string_view name, std::u16string& value) const;
    std::vector<std::pair<std::string, std::u16string>> attributes() const;
    // The parent element; none for the root and for detached nodes.
    element parent() const;
    // The child elements (texts and comments left out).
    std::vector<element> children() const;
    std::u16string text() const;
    const node_ptr& node() const { return node_; }

private:
    node_ptr node_;
};

// Where set_html puts its HTML relative to an element.
enum class placement {
    replace_content,
    insert_at_start,
    append,
    replace_element,
    insert_before,
    insert_after,
};

// Mouse events of on_mouse.
enum class mouse_event { move, down, up, leave };
constexpr unsigned kButtonLeft = 1, kButtonRight = 2, kButtonMiddle = 4;
constexpr unsigned kKeyControl = 1, kKeyShift = 2;

// What a view tells its host.  Called during the view's own calls (a load,
// a mouse event, a timer); a host that acts on an event later queues it.
class view_host {
public:
    virtual ~view_host() = default;
    virtual void on_document_complete() {}
    // A part of the view (view coordinates) must be drawn again.
    virtual void on_refresh(const RECT& area) {}
    // A timer with this id is wanted every period milliseconds; period 0
    // stops it.  The host calls view::on_timer when it fires.
    virtual void on_timer_request(unsigned id, unsigned period_ms) {}
    // The cursor index (0 arrow, 1 I-beam, 2 wait, 3 cross, 4 up arrow,
    // 5 NW-SE, 6 NE-SW, 7 W-E, 8 N-S, 9 all directions, 10 no, 11 arrow with
    // hourglass, 12 help, 13 hand) changed.
    virtual void on_cursor(int index) {}
    // A hyperlink was clicked.
    virtual void on_link(const element& link, const std::u16string& href) {}
    // A button was clicked.
    virtual void on_button_click(const element& button) {}
    // The main button went up over an element without modifier keys.
    virtual void on_mouse_up(const element& target) {}
    // A notification of a behaviour, forwarded as three integers.
    virtual void on_notify(int code, intptr_t a, intptr_t b) {}
};

// Named behaviours attached to elements through the CSS property
// "behavior".  A behaviour gets the clicks and timers of its element.
class behavior {
public:
    virtual ~behavior() = default;
    virtual void attached(view& v, const element& e) {}
    // A click (main button pressed and released over the element).
    virtual bool on_click(view& v, const element& e) { return false; }
    virtual bool on_timer(view& v, const element& e, unsigned id) { return false; }
};
using behavior_factory = std::function<std::shared_ptr<behavior>()>;

// The process-wide registry of named behaviours (the engine's own
// "button" is always there).  Thread-safe.
void register_behavior(const std::string& name, behavior_factory factory);
bool has_behavior(const std::string& name);
// Registers "hyperlink" (a click on an element with href reports a link),
// "scroller" and "sample-data-source" (accepted; they add nothing here).
void register_standard_behaviors();

// The process-wide switch for drawing form controls in the classic style.
void set_classic_controls(bool classic);
bool classic_controls();

class view {
public:
    // media: "screen" or "print".
    explicit view(std::string_view media = "screen");
    ~view();
    view(const view&) = delete;
    view& operator=(const view&) = delete;

    void set_host(view_host* host) { host_ = host; }
    view_host* host() const { return host_; }
    void set_image_source(std::shared_ptr<const image_source> images);
    const std::shared_ptr<const image_source>& image_source_ptr() const { return images_; }
    bool is_print() const { return print_; }

    // Loads a document (UTF-16; unpaired surrogates become U+FFFD).  The
    // base address is kept but resolves nothing.  False (and the view
    // empty) when the document is refused; error says why.
    bool load(std::u16string_view html, std::u16string_view base_url = {},
              std::string* error = nullptr);
    bool load_utf8(std::string_view html, std::string* error = nullptr);
    bool loaded() const { return root_ != nullptr; }

    // The view's size; width 0 lays the document out at its preferred
    // (widest content) width.
    void set_view_size(int width, int height);
    void set_view_width(int width);
    int view_width() const { return view_w_; }
    int view_height() const { return view_h_; }
    // The laid-out size of the root: at least the view width, as tall as
    // the content.
    SIZE content_size();
    // Renders and lays the document out at the view's size, as
    // content_size does, for a caller on another thread while the view's
    // own thread waits for it: the host is not called meanwhile, what the
    // view has to tell it is kept until release_host_calls.  True when the
    // document is laid out.
    bool layout_detached();
    // On the view's own thread after layout_detached: tells the host what
    // the detached layout kept for it.
    void release_host_calls();
    // Whether the document is laid out at the view's size now.
    bool is_laid_out() const;
    // The width the content takes at the view width (at most the view
    // width unless something cannot be narrowed; the whole preferred width
    // when the view width is 0).
    int used_width();
    // The content's narrowest and widest widths (min-intrinsic and
    // max-intrinsic of the root).
    int intrinsic_width(bool widest);
    // The document's rectangle of an element (empty when it has no box).
    RECT element_rect(const element& e);

    // Draws the part clip (view coordinates) of the view at the DC's origin.
    void draw(HDC dc, const RECT& clip);
    // Draws the document with its point (0, top) at the DC's origin, cut to
    // the document rows [top, top + height): paged printing.
    void draw_rows(HDC dc, int top, int height);

    // Vertical scrolling of the view (a scroll bar is drawn when the root's
    // overflow is auto or scroll and the content is taller than the view).
    int scroll_y() const { return scroll_y_; }
    void set_scroll_y(int y);
    int max_scroll_y();
    void scroll_into_view(const element& e);

    // Input in view coordinates; true when the view took the event.
    bool on_mouse(mouse_event event, int x, int y, unsigned buttons, unsigned keys);
    bool on_wheel(int steps, int x, int y);  // steps > 0 scrolls up
    void on_timer(unsigned id);
    int cursor() const { return cursor_; }

    // A behaviour asks for a timer (period 0 stops it) or notifies the host.
    void request_timer(const element& owner, unsigned id, unsigned period_ms);
    void notify(int code, intptr_t a, intptr_t b);

    // ---- the tree ----
    element root() const { return element(root_); }
    element body() const;
    element find_by_id(std::u16string_view id) const;
    // Elements matching a CSS selector, in document order.
    std::vector<element> select(std::string_view selector);
    element select_one(std::string_view selector);
    // The deepest element under a view point (none outside the content).
    element element_at(int x, int y);
    // The document's HTML.
    std::u16string html() const;
    std::string html_utf8() const;

    // ---- changes (the rendering follows at the next use) ----
    bool set_attribute(const element& e, std::string_view name, std::u16string_view value);
    bool remove_attribute(const element& e, std::string_view name);
    bool set_html(const element& e, placement where, std::string_view utf8);
    // Sets a style declaration on every element (or on every element but
    // those of the tag `except`), keeping the other declarations.
    void set_style_everywhere(std::string_view name, std::string_view value,
                              std::string_view except = {});
    // Every element's overflow visible, whatever its styles say: nothing
    // clips or scrolls, as overflow-x and overflow-y "none" on every element
    // would make it, without writing them into the tree (each element's
    // style is then not parsed twice over).  Kept across loads.
    void set_overflow_visible(bool on);
    // Renders the tree again now (after changes made through node handles).
    void update();

    // ---- paged output ----
    // The document position of the next page break after `from` for pages
    // of `page_height`: never inside a line of text, an image or a table
    // row that fits on a page; cut at the page height when nothing else
    // fits.  The end of the body's content limits it.
    int next_page_break(int from, int page_height);
    // The document position where the body's content ends.
    int content_bottom();
    // Whether a page break at `y` would cut a line of text, an image or a
    // table row that begins at `from` or below it.
    bool cuts_content(int from, int y);

private:
    struct rendering;
    // What a page break must not cut, [top, bottom) sorted by top (null
    // without a rendering).
    const std::vector<std::pair<int, int>>* page_atoms();
    void invalidate();
    rendering* rendered();
    void layout();
    void run_fixups();
    void refresh_all();
    void set_cursor_name(const std::string& name);
    element element_of(const void* litehtml_element) const;
    // Calls the host now, or keeps the call while a layout runs detached.
    template <class F>
    void tell_host(F&& call);
    element clickable(element e, std::shared_ptr<behavior>* b) const;
    bool scroll_bar_visible();
    RECT scroll_thumb();

    bool print_ = false;
    bool overflow_visible_ = false;
    view_host* host_ = nullptr;
    std::shared_ptr<const image_source> images_;
    node_ptr root_;
    std::unique_ptr<rendering> r_;
    int view_w_ = 0, view_h_ = 0;
    int scroll_y_ = 0;
    int cursor_ = 0;
    element pressed_;
    bool dragging_thumb_ = false;
    int drag_offset_ = 0;
    std::map<unsigned, element> timers_;
    bool detached_ = false;
    std::vector<std::function<void(view_host&)>> held_calls_;
};

}  // namespace html
