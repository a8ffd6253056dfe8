/*
 * Shows the legend tree of the map's information layers in nested Win32 windows and keeps them in
 * step with the data tree. A container holds one view window, and the captions and trees are
 * children of that view, so scrolling means moving them inside it. Messages climb the other way:
 * the view passes notifications, wheel turns and its own painting up to the container. A check box
 * click goes to the data tree through toggle, and changes come back through the On... handlers,
 * which update the rows and lay the sections out again. Window procedures find their object
 * through GWLP_USERDATA, which is cleared once either side is going away.
 */
#include "mapview/infolayers/map_info_layers_window.h"

#include <algorithm>

#include "mapview/infolayers/buffered_paint.h"
#include "mapview/infolayers/info_layer_context.h"
#include "mapview/infolayers/layers_window_theme.h"
#include "platform/gdi/draw_util.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "util/resource_string.h"

namespace NorvMap {

namespace {

constexpr const char16_t* kLabelClass = u"Norv_TreeContainerLabel";
constexpr const char16_t* kScrollerClass = u"Norv_TreeScroller";
constexpr const char16_t* kViewClass = u"Norv_TreeScrollerView";
constexpr uint32_t kWindowTitle = 333;  // "Слои"
// Used twice: as the tracking limit in WM_GETMINMAXINFO and as the lower bound of the first size
// computed in the MapInfoLayersWindow constructor. Keep both on the same constant.
constexpr int kMinTrack = 100;
constexpr int kWheelLines = 3;

// Computes a * b / c with a 64-bit product, so large content sizes do not overflow on the way.
// Adding c / 2 rounds non-negative results to the nearest: mul_div(5, 1, 2) gives (5 + 1) / 2 = 3.
// A zero divisor yields 0 instead of a crash.
int mul_div(int a, int b, int c) {
    if (c == 0) return 0;
    return static_cast<int>((int64_t(a) * b + c / 2) / c);
}

ATOM register_class(const char16_t* name, WNDPROC proc, UINT style) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // A class that is already known counts as success. The 1 is not its real atom, so callers may
    // only test the result against zero.
    if (GetClassInfoExW(nullptr, name, &wc)) return 1;
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    wc.hbrBackground = COLOR_WINDOW + 1;
    wc.lpszClassName = name;
    return RegisterClassExW(&wc);
}

// Binds a window to its object. WM_NCCREATE carries the last argument of CreateWindowExW, which is
// stored here and read back for later messages. The result is null for messages that come before
// WM_NCCREATE and after the slot was cleared, so each window procedure must fall back to
// DefWindowProcW. The pointer passed at creation must be exactly a T*, because it travels as
// void*.
template <class T>
T* instance(HWND hwnd, UINT msg, LPARAM lparam) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The view of a container: the area inside the scroll bars, parent of the
// labels and trees; it hands their notifications to the container.
// Sent by the view to its container to paint on it (wparam its DC, lparam
// the view).
constexpr UINT kPaintViewMessage = WM_USER + 75;

// The view keeps no object of its own; whatever needs the sections is sent to the parent, whose
// answer is returned unchanged.
LRESULT view_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_NOTIFY:
        case WM_MOUSEWHEEL:
            return SendMessageW(GetParent(hwnd), msg, wparam, lparam);
        case WM_ERASEBKGND: {
            RECT r;
            GetClientRect(hwnd, &r);
            FillRect(reinterpret_cast<HDC>(wparam), &r, GetSysColorBrush(COLOR_WINDOW));
            // Non-zero tells Windows that the background has been erased.
            return 1;
        }
        case WM_PAINT: {
            // The container says on the view when it has nothing to show.
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            if (dc) {
                // The background also where it was not erased first (a
                // parent that paints over its children asks no erasing).
                FillRect(dc, &ps.rcPaint, GetSysColorBrush(COLOR_WINDOW));
                // Sent rather than posted, because the DC is valid only until EndPaint below.
                SendMessageW(GetParent(hwnd), kPaintViewMessage, reinterpret_cast<WPARAM>(dc),
                             reinterpret_cast<LPARAM>(hwnd));
            }
            EndPaint(hwnd, &ps);
            return 0;
        }
        default:
            return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

// Relies on the view being the container's only direct child. Captions and trees must therefore be
// created with the view as parent; a further child of the container itself could be returned here
// in its place.
HWND view_of(HWND container) {
    return GetWindow(container, GW_CHILD);
}

}  // namespace

// Labels ------------------------------------------------------------------

std::unique_ptr<TreeContainerLabel> TreeContainerLabel::Create(HWND parent,
                                                               const std::u16string& text,
                                                               LayersWindowTheme& theme) {
    // The window starts with width 0; place_children gives it its real position and width once the
    // section is in the list.
    if (!register_class(kLabelClass, &TreeContainerLabel::WindowProc, 0)) return nullptr;
    std::unique_ptr<TreeContainerLabel> label(new TreeContainerLabel(text, theme));
    label->hwnd_ = CreateWindowExW(0, kLabelClass, text.c_str(),
                                   WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                   0, kHeight, parent, nullptr, nullptr, label.get());
    if (!label->hwnd_) return nullptr;
    return label;
}

TreeContainerLabel::~TreeContainerLabel() {
    if (hwnd_ && IsWindow(hwnd_)) {
        // The pointer is cleared before the window is destroyed, so messages sent during
        // destruction go to DefWindowProcW instead of to a half-destroyed object.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

LRESULT TreeContainerLabel::WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto* self = instance<TreeContainerLabel>(hwnd, msg, lparam);
    if (!self) return DefWindowProcW(hwnd, msg, wparam, lparam);
    switch (msg) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            PaintBuffered(hwnd, [self](HDC dc, const RECT& client, const RECT&) {
                self->theme_.DrawPanelCaption(dc, self->text_, client);
            });
            return 0;
        case WM_NCDESTROY:
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            // The window can go before the object, for instance when its parent is destroyed. A
            // null handle then makes the destructor leave it alone.
            self->hwnd_ = nullptr;
            return DefWindowProcW(hwnd, msg, wparam, lparam);
        default:
            return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

// The container ---------------------------------------------------------------

TreeContainer::TreeContainer(InfoLayerContext* context, int mode)
    : context_(context), mode_(mode), look_(LayersWindowThemeOf(context)), theme_(*look_) {}

// Returns a hidden container of 100 by 100 pixels; the caller has to place and show it. A null
// context is accepted and gives a container without sections or notifications.
std::shared_ptr<TreeContainer> TreeContainer::Create(InfoLayerContext* context, HWND parent,
                                                     int mode) {
    if (!register_class(kScrollerClass, &TreeContainer::WindowProc, 0) ||
        !register_class(kViewClass, &view_proc, 0))
        return nullptr;
    std::shared_ptr<TreeContainer> c(new TreeContainer(context, mode));
    c->hwnd_ = CreateWindowExW(0, kScrollerClass, u"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                               0, 0, 100, 100, parent, nullptr, nullptr, c.get());
    if (!c->hwnd_) return nullptr;
    // The view has to exist before build_sections, which looks it up with view_of to use it as
    // parent.
    CreateWindowExW(0, kViewClass, u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                    0, 0, 100 - kScrollBar, 100 - kScrollBar, c->hwnd_, nullptr, nullptr, nullptr);
    // A deliberate reference to itself: the object stays alive as long as its window, even when
    // the outside holders let go. WM_NCDESTROY breaks the cycle, so without that message the
    // container would never be freed.
    c->self_ = c;
    c->build_sections();
    if (context) {
        c->context_->GetMapInfoLayerDataTree()->AddNotifyHandler(c);
        c->registered_ = true;
    }
    return c;
}

TreeContainer::~TreeContainer() {
    // The sections are released before the window that contains theirs.
    sections_.clear();
    if (hwnd_ && IsWindow(hwnd_)) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

// The bars' strips are subtracted even when there is nothing to scroll, so the view does not
// change width as content grows. A client area of 300 by 200 gives a view of 284 by 184; one
// narrower than a bar gives 0, not a negative size.
RECT TreeContainer::ViewRect() const {
    RECT c{0, 0, 0, 0};
    if (hwnd_) GetClientRect(hwnd_, &c);
    return RECT{0, 0, std::max<LONG>(0, c.right - kScrollBar),
                std::max<LONG>(0, c.bottom - kScrollBar)};
}

void TreeContainer::ResizeView(int width, int height) {
    if (!hwnd_) return;
    // The container has no frame, so its window size equals its client size: a width of 200 makes
    // a window of 216, from which ViewRect gets 200 again. A changed size brings WM_SIZE and with
    // it place_children.
    SetWindowPos(hwnd_, nullptr, 0, 0, std::max(0, width) + kScrollBar,
                 std::max(0, height) + kScrollBar, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Changes only the data tree. A registered container learns the resulting state through
// OnStateChanged.
void TreeContainer::toggle(LegendKey key) {
    if (context_) context_->GetMapInfoLayerDataTree()->ToggleItem(key);
}

void TreeContainer::build_sections() {
    if (!context_) return;
    std::shared_ptr<MapInfoLayerDataTree> tree = context_->GetMapInfoLayerDataTree();
    LegendItemPtr root = tree->GetRootItem();
    std::vector<LegendTreeNode> children = tree->GetChildren(root);
    // Without children no section is made: paint_view then shows the empty text, and OnItemAdded
    // creates the section when the first item arrives.
    if (children.empty()) return;
    // The callback captures this without owning it. That holds because the tree belongs to a
    // section of this container and is released with it.
    auto ctrl = PopupTreeCtrl::Create(view_of(hwnd_), theme_, [this](LegendKey k) { toggle(k); });
    if (!ctrl) return;
    // The rows go in before add_section, which measures the tree and refuses one without height or
    // width.
    fill(*ctrl, PopupTreeCtrl::kRoot, children);
    add_section(std::move(ctrl), root);
}

// Inserts each parent before its children, since the children need the handle that InsertItem
// returns. A node without an item is skipped together with everything below it.
void TreeContainer::fill(PopupTreeCtrl& tree, PopupTreeCtrl::Item parent,
                         const std::vector<LegendTreeNode>& nodes) {
    for (const LegendTreeNode& n : nodes) {
        if (!n.item) continue;
        PopupTreeCtrl::Item item = tree.InsertItem(parent, n.item->GetName(), n.item->GetBitmap(),
                                                   n.state, n.item->GetKey());
        fill(tree, item, n.children);
    }
}

// Stacks a caption and its tree below the present content. With content_h_ at 0 and a tree of 5
// rows of 20 pixels, the caption lies at 0, the tree at 18, and content_h_ becomes 118, where a
// next section would begin. Returns false, and drops the tree, when it is missing, has another
// parent or measures empty, or when the caption cannot be made.
bool TreeContainer::add_section(std::unique_ptr<PopupTreeCtrl> tree, const LegendItemPtr& top) {
    if (!tree || GetParent(tree->Window()) != view_of(hwnd_)) return false;
    const int h = tree->GetItemHeight() * tree->VisibleCount();
    const int w = tree->MeasuredWidth();
    if (w <= 0 || h <= 0) return false;  // the tree is destroyed with its owner
    auto label = TreeContainerLabel::Create(view_of(hwnd_), top->GetName(), theme_);
    if (!label) return false;
    Section s;
    s.label_y = content_h_;
    s.tree_y = content_h_ + TreeContainerLabel::kHeight;
    s.tree_h = h;
    s.tree_w = w;
    s.tree = std::move(tree);
    s.label = std::move(label);
    s.top = top;
    content_h_ = s.tree_y + h;
    content_w_ = std::max(content_w_, w);
    sections_.push_back(std::move(s));
    // Called explicitly although size_to_content may lead to it through WM_SIZE: when the size
    // stays the same, that message does not come and the new section would remain unplaced.
    place_children();
    size_to_content();
    return true;
}

// Fits the container to its content, up to 40% of the frame's height and half its width. The frame
// window is preferred, then the map window, then an assumed 800 by 600. For that last size the
// limits are 240 and 400: content of 250 by 118 gets a view of 251 by 119, 250 by 500 gets 250 by
// 240, and 500 by 118 gets 400 by 118.
void TreeContainer::size_to_content() {
    RECT v{0, 0, 800, 600};
    HWND frame = context_ ? context_->GetFrameWindow() : nullptr;
    if (!frame && context_) frame = context_->GetMapWindow();
    if (frame) GetClientRect(frame, &v);
    const int max_h = mul_div(v.bottom - v.top, 40, 100);
    const int half_w = (v.right - v.left) / 2;
    if (content_h_ > max_h)
        ResizeView(half_w >= content_w_ ? content_w_ : half_w, max_h);
    else if (half_w >= content_w_)
        ResizeView(content_w_ + 1, content_h_ + 1);
    else
        ResizeView(half_w, content_h_);
}

// Turns the stored layout into window positions. Section offsets are in content coordinates and do
// not change with scrolling; the scroll position is subtracted only here. The view is resized
// first, as the scroll limits depend on its size.
void TreeContainer::place_children() {
    if (!hwnd_) return;
    RECT view = ViewRect();
    HWND v = view_of(hwnd_);
    SetWindowPos(v, nullptr, 0, 0, view.right, view.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    // Scrolling keeps the content inside the view where it can.
    const int max_x = std::max<int>(0, content_w_ - view.right);
    const int max_y = std::max<int>(0, content_h_ - view.bottom);
    // Corrects the position after growth or shrinking too. With content 500 high and a view of 240
    // the limit is 260; if the view grows to 400, the limit drops to 100 and a position of 260 is
    // pulled back to it.
    scroll_.x = std::clamp<int>(scroll_.x, 0, max_x);
    scroll_.y = std::clamp<int>(scroll_.y, 0, max_y);
    // Captions span the wider of view and content, so the band reaches the right edge at every
    // scroll position. Trees keep their measured width.
    const int width = std::max<int>(view.right, content_w_);
    for (Section& s : sections_) {
        if (s.label && s.label->Window())
            SetWindowPos(s.label->Window(), nullptr, -scroll_.x, s.label_y - scroll_.y, width,
                         TreeContainerLabel::kHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        if (s.tree && s.tree->Window())
            SetWindowPos(s.tree->Window(), nullptr, -scroll_.x, s.tree_y - scroll_.y, s.tree_w,
                         s.tree_h, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Repaints the scroll bars, which the container draws itself and whose thumbs depend on the
    // values just changed.
    InvalidateRect(hwnd_, nullptr, FALSE);
}

// Accepts positions out of range: place_children clamps them, so the wheel, paging and dragging
// code need not check limits.
void TreeContainer::ScrollTo(int x, int y) {
    scroll_ = POINT{x, y};
    place_children();
}

// Measures one section again after its rows changed and shifts those below it. If the first tree
// shrinks from 100 to 60, delta is -40 and a second caption moves from 118 to 78, its tree from
// 136 to 96. The section's tree must not be null. The container keeps its own size; content that
// no longer fits is reached by scrolling.
void TreeContainer::relayout(size_t from) {
    if (from >= sections_.size()) return;
    Section& s = sections_[from];
    const int h = s.tree->GetItemHeight() * s.tree->VisibleCount();
    const int delta = h - s.tree_h;
    s.tree_h = h;
    s.tree_w = s.tree->MeasuredWidth();
    // Later sections move with the change, their captions with them.
    for (size_t i = from + 1; i < sections_.size(); ++i) {
        sections_[i].label_y += delta;
        sections_[i].tree_y += delta;
    }
    // Rebuilt from zero, since a running maximum could not get smaller when the widest or lowest
    // section shrinks.
    content_h_ = 0;
    content_w_ = 0;
    for (const Section& t : sections_) {
        content_h_ = std::max(content_h_, t.tree_y + t.tree_h);
        content_w_ = std::max(content_w_, t.tree_w);
    }
    place_children();
}

// Finds the item's row or inserts it, first making sure that its ancestors have rows. For an item
// C under B under the top, with neither shown, the calls climb to the top, which answers kRoot,
// then insert B and then C on the way back. A row that exists already is returned with its state
// untouched.
PopupTreeCtrl::Item TreeContainer::add_by_notification(Section& s, const LegendItemPtr& item,
                                                       int state) {
    if (!item) return PopupTreeCtrl::kNoItem;
    // The top item is represented by the section's caption and has no row, so its children hang
    // directly from the tree's root.
    if (s.top && item->GetKey() == s.top->GetKey()) return PopupTreeCtrl::kRoot;
    if (PopupTreeCtrl::Item found = s.tree->FindItem(item->GetKey());
        found != PopupTreeCtrl::kNoItem)
        return found;
    PopupTreeCtrl::Item parent = PopupTreeCtrl::kRoot;
    if (LegendItemPtr p = item->GetParent()) {
        int parent_state = kLegendChecked;
        // The notification gives the state of the new item only, so an ancestor's state is asked
        // from the data tree. If that throws, the ancestor is inserted as checked rather than
        // losing the whole branch.
        try {
            parent_state = context_->GetMapInfoLayerDataTree()->GetItemState(p);
        } catch (...) {
        }
        parent = add_by_notification(s, p, parent_state);
        if (parent == PopupTreeCtrl::kNoItem) return PopupTreeCtrl::kNoItem;
    }
    return s.tree->InsertItem(parent, item->GetName(), item->GetBitmap(), state, item->GetKey());
}

// Items without a row are ignored here; rows are created only by build_sections and OnItemAdded.
void TreeContainer::OnStateChanged(const LegendItemPtr& item, int state) {
    if (!item) return;
    for (Section& s : sections_)
        if (s.tree && s.tree->Window())
            if (PopupTreeCtrl::Item i = s.tree->FindItem(item->GetKey());
                i != PopupTreeCtrl::kNoItem)
                s.tree->SetCheckState(i, state);
}

void TreeContainer::OnItemAdded(const LegendItemPtr& item, int state, const LegendItemPtr& top) {
    if (!item || !top || !hwnd_) return;
    for (size_t i = 0; i < sections_.size(); ++i) {
        Section& s = sections_[i];
        // Sections are matched by the key of their top item, not by pointer.
        if (!s.tree || !s.tree->Window() || !s.top || s.top->GetKey() != top->GetKey()) continue;
        add_by_notification(s, item, state);
        relayout(i);
        return;
    }
    // The root's section is made with its first item, so that a window made
    // before any block was registered still shows them.
    if (sections_.empty() && context_) {
        LegendItemPtr root = context_->GetMapInfoLayerDataTree()->GetRootItem();
        // The root by itself does not open a section: it would have a caption but no row, and
        // add_section refuses an empty tree.
        if (root && top->GetKey() == root->GetKey() && item->GetKey() != root->GetKey()) {
            auto ctrl =
                PopupTreeCtrl::Create(view_of(hwnd_), theme_, [this](LegendKey k) { toggle(k); });
            if (!ctrl) return;
            // A temporary section, because add_by_notification needs a tree and a top to work on.
            // The real one, with its caption and offsets, is made by add_section, which can
            // measure the tree only after the row is in.
            Section probe;
            probe.tree = std::move(ctrl);
            probe.top = root;
            add_by_notification(probe, item, state);
            add_section(std::move(probe.tree), root);
        }
    }
}

// Every section is searched, as the loop does not stop at the first match. A section that loses
// its last row stays in the list with its caption, so the empty text does not appear, and a later
// item with the same top is added to it again.
void TreeContainer::OnItemRemoved(const LegendItemPtr& item) {
    if (!item) return;
    for (size_t i = 0; i < sections_.size(); ++i) {
        Section& s = sections_[i];
        if (!s.tree || !s.tree->Window()) continue;
        if (PopupTreeCtrl::Item found = s.tree->FindItem(item->GetKey());
            found != PopupTreeCtrl::kNoItem) {
            s.tree->DeleteItem(found);
            relayout(i);
        }
    }
}

// The copy is built from the data tree, so it does not take over the scroll position or which rows
// are expanded. It is returned hidden, and the caller gets only the window: self_ is the owner
// once this function ends. Destroying the window frees the copy.
HWND TreeContainer::clone() {
    std::shared_ptr<TreeContainer> c(new TreeContainer(context_, 1));
    HWND parent = GetParent(hwnd_);
    c->hwnd_ = CreateWindowExW(0, kScrollerClass, u"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                               0, 0, 100, 100, parent, nullptr, nullptr, c.get());
    if (!c->hwnd_) return nullptr;
    CreateWindowExW(0, kViewClass, u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                    0, 0, 100 - kScrollBar, 100 - kScrollBar, c->hwnd_, nullptr, nullptr, nullptr);
    c->content_w_ = content_w_;
    c->content_h_ = content_h_;
    // A copy shows the tree as it is now; it is not told of changes, and it
    // goes with its window.
    c->self_ = c;
    c->content_w_ = 0;
    c->content_h_ = 0;
    c->build_sections();
    return c->hwnd_;
}

LRESULT TreeContainer::WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto* self = instance<TreeContainer>(hwnd, msg, lparam);
    if (!self) return DefWindowProcW(hwnd, msg, wparam, lparam);
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        // The last message: the container may go now (when nothing else
        // holds it).
        std::shared_ptr<TreeContainer> keep = std::move(self->self_);
        LRESULT r = DefWindowProcW(hwnd, msg, wparam, lparam);
        // The child windows are gone by now, so this frees only their objects. The entries stay in
        // the list with null pointers when someone else still holds the container, which is why
        // the notification handlers test s.tree. The local keep makes self valid until the return.
        for (Section& s : self->sections_) {
            if (s.tree) s.tree.reset();
            if (s.label) s.label.reset();
        }
        return r;
    }
    return self->handle(msg, wparam, lparam);
}

LRESULT TreeContainer::handle(UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_SIZE: {
            place_children();
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case kPaintViewMessage:
            // Runs inside the view's WM_PAINT, so the DC must not be kept after this call.
            paint_view(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
            return 0;
        case WM_PAINT:
            PaintBuffered(hwnd_,
                          [this](HDC dc, const RECT&, const RECT& dirty) { paint(dc, dirty); });
            return 0;
        case WM_NOTIFY: {
            auto* h = reinterpret_cast<const NMHDR*>(lparam);
            // A tree reports that a branch was opened or closed; the view has forwarded it, and
            // hwndFrom tells which section to measure again.
            if (h && h->code == kTreeItemExpanded)
                for (size_t i = 0; i < sections_.size(); ++i)
                    if (sections_[i].tree && sections_[i].tree->Window() == h->hwndFrom)
                        relayout(i);
            return 0;
        }
        case WM_NCHITTEST: {
            if (mode_ == 0) {
                // The square between the two bars sizes the tool window.
                POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
                // Hit-test coordinates are screen coordinates, unlike those of the button messages
                // below. In a client area of 300 by 200 the square covers x 284 to 299 and y 184
                // to 199.
                ScreenToClient(hwnd_, &p);
                RECT c;
                GetClientRect(hwnd_, &c);
                if (p.x >= c.right - kScrollBar && p.y >= c.bottom - kScrollBar && p.x < c.right &&
                    p.y < c.bottom)
                    return HTBOTTOMRIGHT;
            }
            return HTCLIENT;
        }
        case WM_MOUSEWHEEL: {
            const int delta = GET_WHEEL_DELTA_WPARAM(wparam);
            const int line = sections_.empty() ? 18 : sections_[0].tree->GetItemHeight();
            // A wheel notch is 120, positive when turned away from the user. With rows of 20
            // pixels one such notch moves the content position by 1 * 3 * 20 = 60 pixels towards
            // the top.
            ScrollTo(scroll_.x, scroll_.y - delta / 120 * kWheelLines * line);
            return 0;
        }
        case WM_LBUTTONDOWN: {
            // With the mouse captured, moves and the release reach this window even when the
            // pointer leaves it during a drag.
            if (scroll_bar_hit(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}))
                SetCapture(hwnd_);
            return 0;
        }
        case WM_MOUSEMOVE: {
            if (!drag_bar_) return 0;
            RECT v = ViewRect();
            if (drag_bar_ == 1) {
                const int p = GET_Y_LPARAM(lparam);
                const int track = std::max<int>(1, v.bottom);
                // The position is worked out from the start of the drag, not from the last move,
                // so rounding does not add up. With content 480 and a track of 240, moving the
                // pointer by 10 pixels scrolls by 20.
                ScrollTo(scroll_.x, drag_scroll_ + mul_div(p - drag_from_, content_h_, track));
            } else {
                const int p = GET_X_LPARAM(lparam);
                const int track = std::max<int>(1, v.right);
                ScrollTo(drag_scroll_ + mul_div(p - drag_from_, content_w_, track), scroll_.y);
            }
            return 0;
        }
        case WM_LBUTTONUP:
            drag_bar_ = 0;
            // The capture is released only if this window has it, so that of another window is
            // left alone.
            if (GetCapture() == hwnd_) ReleaseCapture();
            return 0;
        case kCloneContainerMessage:
            return reinterpret_cast<LRESULT>(clone());
        default:
            return DefWindowProcW(hwnd_, msg, wparam, lparam);
    }
}

// A press on a scroll bar: on the thumb it starts a drag, in the track it
// pages.  True when the press was on a bar.
bool TreeContainer::scroll_bar_hit(POINT p) {
    // The thumb is computed as in paint_scroll_bars and the two must stay alike, or presses would
    // miss what is drawn. With a view of 240, content of 480 and scroll position 120, the thumb
    // starts at 60 and is 120 long: a press at y 100 starts a drag, one at y 30 pages up by 240,
    // which is clamped to 0. A bar with nothing to scroll and the corner square do not react.
    RECT v = ViewRect();
    if (p.x >= v.right && p.y < v.bottom && content_h_ > v.bottom) {
        const int track = v.bottom;
        const int thumb_top = mul_div(scroll_.y, track, content_h_);
        const int thumb_h = std::max(8, mul_div(v.bottom, track, content_h_));
        if (p.y >= thumb_top && p.y < thumb_top + thumb_h) {
            drag_bar_ = 1, drag_from_ = p.y, drag_scroll_ = scroll_.y;
        } else {
            ScrollTo(scroll_.x, scroll_.y + (p.y < thumb_top ? -v.bottom : v.bottom));
        }
        return true;
    }
    if (p.y >= v.bottom && p.x < v.right && content_w_ > v.right) {
        const int track = v.right;
        const int thumb_left = mul_div(scroll_.x, track, content_w_);
        const int thumb_w = std::max(8, mul_div(v.right, track, content_w_));
        if (p.x >= thumb_left && p.x < thumb_left + thumb_w) {
            drag_bar_ = 2, drag_from_ = p.x, drag_scroll_ = scroll_.x;
        } else {
            ScrollTo(scroll_.x + (p.x < thumb_left ? -v.right : v.right), scroll_.y);
        }
        return true;
    }
    return false;
}

void TreeContainer::paint(HDC dc, const RECT& update) {
    FillRect(dc, &update, GetSysColorBrush(COLOR_WINDOW));
    paint_scroll_bars(dc);
}

void TreeContainer::paint_view(HDC dc, HWND view) {
    if (sections_.empty()) {
        // Nothing registered a layer yet: say so instead of a blank box.
        RECT c;
        GetClientRect(view, &c);
        RECT text{c.left + 8, c.top + 8, c.right - 8, c.bottom - 8};
        // The theme's font is selected only for this text, and the former one is put back before
        // the DC returns to the view.
        HGDIOBJ old = SelectObject(dc, theme_.ItemFont());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, kEmptyTextColour);
        const std::u16string& t = EmptyText();
        DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &text,
                  DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
    }
}

const std::u16string& TreeContainer::EmptyText() {
    // A static local, so the returned reference stays valid after the call.
    static const std::u16string text = u"Слоёв нет";
    return text;
}

void TreeContainer::paint_scroll_bars(HDC dc) {
    RECT c;
    GetClientRect(hwnd_, &c);
    RECT v = ViewRect();
    // These two brushes are made for each painting and must be deleted at the end, or GDI objects
    // would pile up. The brush from GetSysColorBrush belongs to the system and is not deleted.
    HBRUSH track = CreateSolidBrush(RGB(0xEE, 0xEE, 0xEE));
    HBRUSH thumb = CreateSolidBrush(RGB(0xA8, 0xB8, 0xA4));
    RECT vbar{v.right, 0, c.right, v.bottom}, hbar{0, v.bottom, v.right, c.bottom};
    RECT corner{v.right, v.bottom, c.right, c.bottom};
    FillRect(dc, &vbar, track);
    FillRect(dc, &hbar, track);
    FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
    // Disabled bars (nothing to scroll) show no thumb.
    if (content_h_ > v.bottom && v.bottom > 0) {
        const int top = mul_div(scroll_.y, v.bottom, content_h_);
        const int h = std::max(8, mul_div(v.bottom, v.bottom, content_h_));
        // The thumb is 10 pixels wide in the 16-pixel bar. The minimum length of 8 can push it
        // past the end: with a view of 240, content of 12000 and position 11760 it would run from
        // 235 to 243, so it is cut at 240.
        RECT t{v.right + 3, top, c.right - 3, std::min<LONG>(top + h, v.bottom)};
        FillRect(dc, &t, thumb);
    }
    if (content_w_ > v.right && v.right > 0) {
        const int left = mul_div(scroll_.x, v.right, content_w_);
        const int w = std::max(8, mul_div(v.right, v.right, content_w_));
        RECT t{left, v.bottom + 3, std::min<LONG>(left + w, v.right), c.bottom - 3};
        FillRect(dc, &t, thumb);
    }
    DeleteObject(track);
    DeleteObject(thumb);
}

// The tool window ---------------------------------------------------------------

MapInfoLayersWindow::MapInfoLayersWindow(InfoLayerContext* context) : context_(context) {
    register_class(kClassName, &MapInfoLayersWindow::WindowProc,
                   CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS);
    owner_ = context ? context->GetMapWindow() : nullptr;
    RECT w{0, 0, 400, 300}, c{0, 0, 400, 300};
    if (owner_) {
        GetWindowRect(owner_, &w);
        GetClientRect(owner_, &c);
    }
    RECT p = context ? context->GetTopRightPanelRect() : RECT{0, 0, 0, 0};
    // Half the difference between window and client size is taken as the offset of the client
    // area, because the panel's rectangle is relative to that area. A window 816 wide with a
    // client width of 800 gives 8.
    const int bx = ((w.right - w.left) - (c.right - c.left)) / 2;
    const int by = ((w.bottom - w.top) - (c.bottom - c.top)) / 2;
    const int left = w.left + bx + p.left;
    int right = w.left + bx + p.right;
    // Adding p.top to p.bottom repeats the gap above the panel below it: a panel from 10 to 50
    // puts the window at 60.
    const int top = w.top + by + p.top + p.bottom;
    int bottom = top + mul_div(c.bottom - c.top, 40, 100);
    // Never smaller than the window may be sized.
    right = std::max(right, left + kMinTrack);
    // Also covers a missing context or an empty panel, where right equals left and the width would
    // be 0.
    bottom = std::max(bottom, top + kMinTrack);
    const std::u16string title = unicore::load_resource_string(kWindowTitle);
    // WindowProc already runs during this call: WM_NCCREATE sets hwnd_ and WM_CREATE builds the
    // container. The window is created without WS_VISIBLE and appears only through Show. As an
    // owned window it stays above the map window and is destroyed along with it.
    hwnd_ =
        CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, title.c_str(),
                        WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                        left, top, right - left, bottom - top, owner_, nullptr, nullptr, this);
}

MapInfoLayersWindow::~MapInfoLayersWindow() {
    // Drops only this reference. The container still holds itself and is released when
    // DestroyWindow below takes its window down.
    container_.reset();
    if (hwnd_ && IsWindow(hwnd_)) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

bool MapInfoLayersWindow::IsVisible() const {
    // Reads the window's own style bit, so a window that is shown but covered by others still
    // counts as visible.
    return hwnd_ && IsWindow(hwnd_) && (GetWindowLongW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0;
}

void MapInfoLayersWindow::Show(bool show) {
    if (hwnd_) ShowWindow(hwnd_, show ? SW_SHOW : SW_HIDE);
}

LRESULT MapInfoLayersWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto* self = instance<MapInfoLayersWindow>(hwnd, msg, lparam);
    if (!self) return DefWindowProcW(hwnd, msg, wparam, lparam);
    // Needed before CreateWindowExW returns, because handle passes hwnd_ to DefWindowProcW and
    // uses it as the container's parent in WM_CREATE.
    if (msg == WM_NCCREATE) self->hwnd_ = hwnd;
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    return self->handle(msg, wparam, lparam);
}

LRESULT MapInfoLayersWindow::handle(UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_CREATE: {
            container_ = TreeContainer::Create(context_, hwnd_, 0);
            if (container_) {
                RECT c;
                GetClientRect(hwnd_, &c);
                // Replaces the size the container chose from its content: in the tool window it
                // fills the client area. It was created hidden, so it is shown here as well.
                SetWindowPos(container_->Window(), nullptr, 0, 0, c.right, c.bottom,
                             SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
            }
            return 0;
        }
        case WM_SIZE:
            // WM_SIZE can come when there is no container, either because it is not made yet or
            // because making it failed.
            if (container_ && container_->Window())
                SetWindowPos(container_->Window(), nullptr, 0, 0,
                             LOWORD(static_cast<DWORD>(lparam)), HIWORD(static_cast<DWORD>(lparam)),
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        case WM_CLOSE:
            // Not handed to DefWindowProcW, which would destroy the window. Hiding keeps the
            // container with its rows and scroll position for the next Show.
            ShowWindow(hwnd_, SW_HIDE);
            return 0;
        case WM_SYSKEYDOWN:
            // Alt+F4 closes, which here hides.
            if (wparam == VK_F4) {
                SendMessageW(hwnd_, WM_CLOSE, 0, 0);
                return 0;
            }
            return DefWindowProcW(hwnd_, msg, wparam, lparam);
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            if (info) info->ptMinTrackSize = POINT{kMinTrack, kMinTrack};
            return 0;
        }
        default:
            return DefWindowProcW(hwnd_, msg, wparam, lparam);
    }
}

}  // namespace NorvMap
