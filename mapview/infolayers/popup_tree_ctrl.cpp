/*
 * Draws and runs a small tree control with check boxes and icons, as a child window of its own
 * class. The items live in items_ by id under a hidden root, and visible_items flattens the
 * expanded part into rows; painting, measuring and hit testing all work from that list and the
 * same column widths, so they must change together. Mouse messages pass from WindowProc to handle,
 * which remembers the pressed item until the button comes up. A click on a check box only calls
 * the toggle callback; the box changes its look when SetCheckState is called.
 */
#include "mapview/infolayers/popup_tree_ctrl.h"

#include <algorithm>
#include <atomic>

#include "mapview/infolayers/buffered_paint.h"
#include "mapview/infolayers/layers_window_theme.h"
#include "mapview/infolayers/picture_blit.h"
#include "platform/gdi/draw_util.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"

namespace NorvMap {

namespace {

constexpr const char16_t* kClassName = u"Norv_PopupTreeCtrl";
constexpr int kIndent = 19;
constexpr int kIconSize = 16;
constexpr int kTextPad = 3;

std::atomic<int> tree_ids{1007};

ATOM register_class(WNDPROC proc) {
    static ATOM atom = 0;
    // The class is registered once, with the procedure of the first call; a failure leaves the
    // atom at 0, so the next call tries again.
    if (atom) return atom;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // Without this style the window would get no WM_LBUTTONDBLCLK, which handle relies on.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    wc.hbrBackground = COLOR_WINDOW + 1;
    wc.lpszClassName = kClassName;
    atom = RegisterClassExW(&wc);
    return atom;
}

}  // namespace

// Any other state gives 0, which means no check box: paint draws none and HitTest reports no hit
// on one.
int PopupTreeCtrl::StateImageOf(int check_state) {
    switch (check_state) {
        case kLegendChecked:
            return 2;
        case kLegendUnchecked:
            return 1;
        case kLegendMixed:
            return 3;
        default:
            return 0;
    }
}

PopupTreeCtrl::PopupTreeCtrl(LayersWindowTheme& theme, std::function<void(LegendKey)> toggle)
    : theme_(theme), toggle_(std::move(toggle)) {
    // The root is a real node but never a row; it counts as expanded, and its children form level
    // 0.
    items_[kRoot] = Node{};
    items_[kRoot].expanded = true;
}

std::unique_ptr<PopupTreeCtrl> PopupTreeCtrl::Create(HWND parent, LayersWindowTheme& theme,
                                                     std::function<void(LegendKey)> toggle) {
    if (!register_class(&PopupTreeCtrl::WindowProc)) return nullptr;
    std::unique_ptr<PopupTreeCtrl> tree(new PopupTreeCtrl(theme, std::move(toggle)));
    tree->id_ = ++tree_ids;
    // The tree goes along as the creation parameter, from which WindowProc sets hwnd_ during this
    // call. The window starts with no size, so the owner has to place it.
    HWND hwnd = CreateWindowExW(
        0, kClassName, u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0,
        parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(tree->id_)), nullptr, tree.get());
    if (!hwnd) return nullptr;
    return tree;
}

PopupTreeCtrl::~PopupTreeCtrl() {
    if (hwnd_ && IsWindow(hwnd_)) {
        // Cuts the link first, so messages sent during DestroyWindow go to the default procedure
        // and not to an object being destroyed.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

LRESULT PopupTreeCtrl::WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        auto* self = static_cast<PopupTreeCtrl*>(cs->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<PopupTreeCtrl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Some messages arrive before WM_NCCREATE has stored the pointer, and others after it is
    // cleared.
    if (!self) return DefWindowProcW(hwnd, msg, wparam, lparam);
    // The last message of the window, which also comes when the parent destroys it; clearing hwnd_
    // keeps the destructor from destroying it again.
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    return self->handle(msg, wparam, lparam);
}

LRESULT PopupTreeCtrl::handle(UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_ERASEBKGND:
            // Claims the background as erased, because paint fills the whole client area itself;
            // erasing here as well would flicker.
            return 1;
        case WM_PAINT:
            PaintBuffered(hwnd_, [this](HDC dc, const RECT&, const RECT&) { paint(dc); });
            return 0;
        case WM_PRINTCLIENT:
            paint(reinterpret_cast<HDC>(wparam));
            return 0;
        case WM_LBUTTONDOWN: {
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            Hit h = HitTest(p);
            pressed_ = h.item;
            pressed_where_ = h.where;
            // The plus or minus button acts on the press, while check box and label wait for the
            // release in on_button_up.
            if (h.where == kHitButton) Expand(h.item, !IsExpanded(h.item));
            // With the capture held, the release arrives here even when the mouse has left the
            // window.
            SetCapture(hwnd_);
            return 0;
        }
        case WM_LBUTTONUP: {
            if (GetCapture() == hwnd_) ReleaseCapture();
            on_button_up(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
            return 0;
        }
        case WM_LBUTTONDBLCLK: {
            // The second press of a fast pair comes as this message in place of WM_LBUTTONDOWN. A
            // button therefore has to expand or collapse here too, and a check box has to be
            // toggled, or quick clicks would be lost.
            Hit h = HitTest(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
            if (h.where == kHitLabel || h.where == kHitIcon)
                Expand(h.item, !IsExpanded(h.item));
            else if (h.where == kHitButton)
                Expand(h.item, !IsExpanded(h.item));
            else if (h.where == kHitStateIcon) {
                // Plays press and release at once. on_button_up clears pressed_, so the real
                // release that follows matches no item and does not toggle a second time.
                pressed_ = h.item;
                pressed_where_ = h.where;
                on_button_up(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
            }
            return 0;
        }
        default:
            return DefWindowProcW(hwnd_, msg, wparam, lparam);
    }
}

// Ends a click, which counts only if press and release hit the same item. A toggle also needs both
// on the check box, while a selection looks only at where the button came up.
void PopupTreeCtrl::on_button_up(POINT p) {
    const Item pressed = pressed_;
    const HitWhere where = pressed_where_;
    pressed_ = kNoItem;
    pressed_where_ = kHitNothing;
    Hit h = HitTest(p);
    if (h.item == kNoItem || h.item != pressed) return;
    // The click: on a check box it toggles the item in the legend tree;
    // on the text it selects.
    if (h.where == kHitStateIcon && where == kHitStateIcon) {
        // The key is read before the callback runs, as that may change the items. The callback
        // must leave the tree alive, because notify still uses it afterwards.
        const LegendKey key = GetKey(h.item);
        Select(h.item);
        if (toggle_) toggle_(key);
    } else if (h.where == kHitLabel || h.where == kHitIcon) {
        Select(h.item);
    }
    notify(kTreeClick);
}

void PopupTreeCtrl::notify(UINT code) {
    if (!hwnd_) return;
    HWND parent = GetParent(hwnd_);
    if (!parent) return;
    // SendMessageW returns only after the parent has handled the notification, so the header can
    // live on the stack.
    NMHDR h{hwnd_, static_cast<UINT_PTR>(id_), code};
    SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(id_), reinterpret_cast<LPARAM>(&h));
}

// Adds the item as the last child of its parent and returns its id, or kNoItem when the parent is
// unknown. Ids count upward and are not reused, so an old id cannot come to mean a newer item.
PopupTreeCtrl::Item PopupTreeCtrl::InsertItem(Item parent, const std::u16string& text,
                                              std::shared_ptr<const imaging::picture> icon,
                                              int check_state, LegendKey key) {
    auto pit = items_.find(parent);
    if (pit == items_.end()) return kNoItem;
    Node n;
    n.text = text;
    // Only drawable icons are kept. The first one also opens the icon column for every row, since
    // text_left and paint look at images_.
    if (DrawablePicture(icon.get())) {
        n.icon = std::move(icon);
        ++images_;
    }
    n.state_image = StateImageOf(check_state);
    n.key = key;
    n.parent = parent;
    const Item id = next_++;
    items_[id] = std::move(n);
    items_[parent].children.push_back(id);
    changed();
    return id;
}

// Removes the item with everything below it, children first. Unknown ids and the root are ignored.
void PopupTreeCtrl::DeleteItem(Item item) {
    if (item == kRoot) return;
    auto it = items_.find(item);
    if (it == items_.end()) return;
    // A copy is needed, because each nested call erases its item from the child list of this node.
    std::vector<Item> children = it->second.children;
    for (Item c : children) DeleteItem(c);
    it = items_.find(item);
    auto& siblings = items_[it->second.parent].children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
    // Nested calls run this too, so a selection anywhere in the removed branch is dropped.
    if (selected_ == item) selected_ = kNoItem;
    items_.erase(it);
    changed();
}

// Looks through collapsed branches as well; if several items share a key, the first in tree order
// from the top wins.
PopupTreeCtrl::Item PopupTreeCtrl::FindItem(LegendKey key) const {
    std::vector<Item> stack{kRoot};
    // Depth first, children in order.
    std::function<Item(Item)> walk = [&](Item i) -> Item {
        const Node& n = items_.at(i);
        for (Item c : n.children) {
            if (items_.at(c).key == key) return c;
            if (Item found = walk(c); found != kNoItem) return found;
        }
        return kNoItem;
    };
    return walk(kRoot);
}

void PopupTreeCtrl::SetCheckState(Item item, int check_state) {
    auto it = items_.find(item);
    if (it == items_.end() || item == kRoot) return;
    const int image = StateImageOf(check_state);
    // An unchanged image causes no repaint, so states can be set again freely.
    if (it->second.state_image == image) return;
    it->second.state_image = image;
    if (hwnd_) {
        // Only this row is repainted. An item inside a collapsed branch gets an empty rectangle,
        // which invalidates nothing.
        RECT r = GetItemRect(item, false);
        InvalidateRect(hwnd_, &r, FALSE);
    }
}

int PopupTreeCtrl::GetStateImage(Item item) const {
    auto it = items_.find(item);
    return it == items_.end() ? 0 : it->second.state_image;
}

std::u16string PopupTreeCtrl::GetText(Item item) const {
    auto it = items_.find(item);
    return it == items_.end() ? std::u16string() : it->second.text;
}

LegendKey PopupTreeCtrl::GetKey(Item item) const {
    auto it = items_.find(item);
    return it == items_.end() ? 0 : it->second.key;
}

PopupTreeCtrl::Item PopupTreeCtrl::GetParentItem(Item item) const {
    auto it = items_.find(item);
    return it == items_.end() ? kNoItem : it->second.parent;
}

std::vector<PopupTreeCtrl::Item> PopupTreeCtrl::GetChildren(Item item) const {
    auto it = items_.find(item);
    return it == items_.end() ? std::vector<Item>() : it->second.children;
}

bool PopupTreeCtrl::IsExpanded(Item item) const {
    auto it = items_.find(item);
    return it != items_.end() && it->second.expanded;
}

// Returns false for an unknown item, the root or an item without children. An item already in the
// wanted state gives true without a notification.
bool PopupTreeCtrl::Expand(Item item, bool expand) {
    auto it = items_.find(item);
    if (it == items_.end() || item == kRoot || it->second.children.empty()) return false;
    if (it->second.expanded == expand) return true;
    it->second.expanded = expand;
    changed();
    // Sent after the state has changed, so a parent that asks for VisibleCount or MeasuredWidth
    // while handling it gets the new values.
    notify(kTreeItemExpanded);
    return true;
}

// Passing kNoItem clears the selection; an unknown id leaves it as it is. The parent is not
// notified from here.
void PopupTreeCtrl::Select(Item item) {
    if (item != kNoItem && !items_.count(item)) return;
    if (selected_ == item) return;
    selected_ = item;
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void PopupTreeCtrl::changed() {
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

// Lists the rows from top to bottom with their levels; the index in the list is the row number.
// With A expanded over B, and C after A, the result is (A, 0), (B, 1), (C, 0).
void PopupTreeCtrl::visible_items(std::vector<std::pair<Item, int>>& out) const {
    std::function<void(Item, int)> walk = [&](Item i, int level) {
        const Node& n = items_.at(i);
        for (Item c : n.children) {
            out.emplace_back(c, level);
            if (items_.at(c).expanded) walk(c, level + 1);
        }
    };
    walk(kRoot, 0);
}

int PopupTreeCtrl::GetItemHeight() const {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, theme_.ItemFont());
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    // The tallest need wins, and never less than 18: a font height of 20 with state images of 16
    // gives max(18, 24, 18) = 24.
    return std::max<int>({18, static_cast<int>(tm.tmHeight) + 4, theme_.StateImageSize() + 2});
}

int PopupTreeCtrl::VisibleCount() const {
    std::vector<std::pair<Item, int>> v;
    visible_items(v);
    return static_cast<int>(v.size());
}

// Where the text of a level begins. With state images of 13 and icons present, level 0 gives 19 +
// 13 + 18 + 3 = 53, and each further level adds 19.
int PopupTreeCtrl::text_left(int level) const {
    // The button column (lines at the root too), the check box, the icon.
    int x = (level + 1) * kIndent;
    x += theme_.StateImageSize();
    if (images_ > 0) x += kIconSize + 2;
    return x + kTextPad;
}

// Gives the whole row, or only the text with 2 pixels on either side. An item that is not visible
// gets an all-zero rectangle.
RECT PopupTreeCtrl::GetItemRect(Item item, bool text_only) const {
    std::vector<std::pair<Item, int>> v;
    visible_items(v);
    const int h = GetItemHeight();
    for (size_t row = 0; row < v.size(); ++row) {
        if (v[row].first != item) continue;
        const int top = static_cast<int>(row) * h;
        if (!text_only) {
            RECT c{0, 0, 0, 0};
            if (hwnd_) GetClientRect(hwnd_, &c);
            // MeasuredWidth calls back into this function, but with text_only set, so that call
            // never reaches this line and the recursion ends.
            return RECT{0, top, std::max<LONG>(c.right, MeasuredWidth()), top + h};
        }
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, theme_.ItemFont());
        const std::u16string& t = items_.at(item).text;
        SIZE s{0, 0};
        GetTextExtentPoint32W(dc, t.data(), static_cast<int>(t.size()), &s);
        SelectObject(dc, old);
        DeleteDC(dc);
        const int left = text_left(v[row].second);
        return RECT{left - 2, top, left + s.cx + 2, top + h};
    }
    return RECT{0, 0, 0, 0};
}

// The right edge of the widest visible text; collapsed items do not count, and a tree without rows
// gives 0.
int PopupTreeCtrl::MeasuredWidth() const {
    std::vector<std::pair<Item, int>> v;
    visible_items(v);
    int widest = 0;
    for (auto& [item, level] : v) widest = std::max<int>(widest, GetItemRect(item, true).right);
    return widest;
}

// Finds the row from the height and then the part from the column. The item is set even when the
// point meets no part of it, so a click on the empty end of a row still sends kTreeClick.
PopupTreeCtrl::Hit PopupTreeCtrl::HitTest(POINT p) const {
    Hit hit;
    std::vector<std::pair<Item, int>> v;
    visible_items(v);
    const int h = GetItemHeight();
    // Negative values must go before the division, which rounds toward zero and would put y = -5
    // into row 0.
    if (p.y < 0 || h <= 0) return hit;
    const size_t row = static_cast<size_t>(p.y / h);
    if (row >= v.size()) return hit;
    const auto [item, level] = v[row];
    hit.item = item;
    // At level 1, with state images of 13 and icons, the button takes x 19 to 37, the check box 38
    // to 50, the icon 51 to 68, and the label starts at 70.
    const int button_left = level * kIndent;
    const int state_left = (level + 1) * kIndent;
    const int icon_left = state_left + theme_.StateImageSize();
    const int label_left = text_left(level);
    RECT label = GetItemRect(item, true);
    if (p.x >= button_left && p.x < state_left) {
        hit.where = items_.at(item).children.empty() ? kHitNothing : kHitButton;
    } else if (p.x >= state_left && p.x < icon_left && items_.at(item).state_image) {
        hit.where = kHitStateIcon;
    } else if (images_ > 0 && p.x >= icon_left && p.x < label_left - kTextPad) {
        hit.where = kHitIcon;
    } else if (p.x >= label.left && p.x < label.right) {
        hit.where = kHitLabel;
    }
    return hit;
}

void PopupTreeCtrl::paint(HDC dc) {
    RECT c{0, 0, 0, 0};
    if (hwnd_) GetClientRect(hwnd_, &c);
    FillRect(dc, &c, GetSysColorBrush(COLOR_WINDOW));
    std::vector<std::pair<Item, int>> v;
    visible_items(v);
    const int h = GetItemHeight();
    HGDIOBJ old_font = SelectObject(dc, theme_.ItemFont());
    SetBkMode(dc, TRANSPARENT);
    HPEN line = CreatePen(PS_DOT, 1, RGB(0xA0, 0xA0, 0xA0));
    HPEN frame = CreatePen(PS_SOLID, 1, RGB(0x80, 0x80, 0x80));
    HGDIOBJ old_pen = SelectObject(dc, line);
    for (size_t row = 0; row < v.size(); ++row) {
        const auto [item, level] = v[row];
        const Node& n = items_.at(item);
        const int top = static_cast<int>(row) * h, mid = top + h / 2;
        const int cx = level * kIndent + kIndent / 2;
        // Lines: to the item, and down to the next sibling.
        SelectObject(dc, line);
        MoveToEx(dc, cx, mid, nullptr);
        LineTo(dc, (level + 1) * kIndent, mid);
        const auto& siblings = items_.at(n.parent).children;
        const bool last = !siblings.empty() && siblings.back() == item;
        // The very first row has nothing above it, so its line starts at the middle; the last
        // sibling's line ends there.
        MoveToEx(dc, cx, siblings.front() == item && n.parent == kRoot ? mid : top, nullptr);
        LineTo(dc, cx, last ? mid : top + h);
        // Lines of the ancestors that have siblings below.
        for (Item a = n.parent, l = level - 1; a != kRoot && l >= 0; a = items_.at(a).parent, --l) {
            // Each step up the tree moves one column left. An ancestor with later siblings needs
            // its line carried through this row, or the line would break between them.
            const auto& s = items_.at(items_.at(a).parent).children;
            if (!s.empty() && s.back() != a) {
                MoveToEx(dc, l * kIndent + kIndent / 2, top, nullptr);
                LineTo(dc, l * kIndent + kIndent / 2, top + h);
            }
        }
        if (!n.children.empty()) {
            SelectObject(dc, frame);
            // The box is filled first to hide the dotted lines under it. It covers 9 pixels, from
            // cx - 4 to cx + 4, as right and bottom edges are not included.
            RECT b{cx - 4, mid - 4, cx + 5, mid + 5};
            FillRect(dc, &b, GetSysColorBrush(COLOR_WINDOW));
            Rectangle(dc, b.left, b.top, b.right, b.bottom);
            MoveToEx(dc, cx - 2, mid, nullptr);
            // LineTo leaves out its end point, so the stroke runs from cx - 2 to cx + 2 and sits
            // centred in the box.
            LineTo(dc, cx + 3, mid);
            if (!n.expanded) {
                MoveToEx(dc, cx, mid - 2, nullptr);
                LineTo(dc, cx, mid + 3);
            }
        }
        int x = (level + 1) * kIndent;
        const int s = theme_.StateImageSize();
        if (n.state_image) theme_.DrawStateImage(dc, n.state_image, x, top + (h - s) / 2);
        // The width is added even without a check box, which keeps the icons and texts of one
        // level aligned.
        x += s;
        if (images_ > 0) {
            if (n.icon) {
                // Masked mode leaves each icon pixel either opaque or absent; the picture is
                // stretched to 16 by 16, with one pixel free on each side.
                PictureBitmap icon(n.icon, PictureBitmap::mode::masked);
                const int y = top + (h - kIconSize) / 2;
                icon.Draw(dc, RECT{x + 1, y, x + 1 + kIconSize, y + kIconSize});
            }
            x += kIconSize + 2;
        }
        RECT t = GetItemRect(item, true);
        if (item == selected_) {
            FillRect(dc, &t, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        }
        // Takes back the 2 pixels that GetItemRect adds on the left, so the text starts exactly at
        // text_left.
        RECT text{t.left + 2, t.top, t.right, t.bottom};
        // DT_NOPREFIX shows an ampersand in a name as it is, where DrawTextW would otherwise
        // underline the next letter.
        DrawTextW(dc, n.text.data(), static_cast<int>(n.text.size()), &text,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
    }
    // The pens must be out of the DC before they are deleted. The font comes from the theme and is
    // only deselected.
    SelectObject(dc, old_pen);
    DeleteObject(line);
    DeleteObject(frame);
    SelectObject(dc, old_font);
}

}  // namespace NorvMap
