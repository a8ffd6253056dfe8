// PopupTreeCtrl: the tree of one section of the layers window: a tree view
// child window with buttons, lines (also at the root), check boxes as state
// images and the items' 16 x 16 icons.  It does not scroll itself (its
// container does): it is sized to all its visible items.  Each item keeps
// the key of its legend item.  A click on an item's check box toggles the
// legend item in the tree; a click on a button expands or collapses, which
// tells the parent with WM_NOTIFY TVN_ITEMEXPANDED.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mapview/infolayers/legend_item.h"
#include "platform/gdi/gdi.h"
#include "platform/image/picture.h"
#include "platform/win32/window_types.h"

namespace NorvMap {

class LayersWindowTheme;

// Notification codes sent to the parent (NMHDR::code).
constexpr UINT kTreeItemExpanded = static_cast<UINT>(-455);  // TVN_ITEMEXPANDEDW
constexpr UINT kTreeClick = static_cast<UINT>(-2);           // NM_CLICK

class PopupTreeCtrl {
public:
    using Item = int;  // 0 is the root, below every top item
    static constexpr Item kRoot = 0;
    static constexpr Item kNoItem = -1;

    enum HitWhere { kHitNothing = 0, kHitButton, kHitStateIcon, kHitIcon, kHitLabel };
    struct Hit {
        Item item = kNoItem;
        HitWhere where = kHitNothing;
    };

    // A new tree child of parent with the next control id of the process
    // (the first tree gets 1008); null when the window cannot be made.
    // toggle is called with the legend key of an item whose check box was
    // clicked.
    static std::unique_ptr<PopupTreeCtrl> Create(HWND parent, LayersWindowTheme& theme,
                                                 std::function<void(LegendKey)> toggle);
    ~PopupTreeCtrl();
    PopupTreeCtrl(const PopupTreeCtrl&) = delete;
    PopupTreeCtrl& operator=(const PopupTreeCtrl&) = delete;

    HWND Window() const { return hwnd_; }
    int ControlId() const { return id_; }

    // A new last child of parent (the icon's mask: alpha of 128 or more is
    // opaque); the state image of a check state: 0 gives 2, 1 gives 1, 2
    // gives 3, anything else none.
    Item InsertItem(Item parent, const std::u16string& text,
                    std::shared_ptr<const imaging::picture> icon, int check_state, LegendKey key);
    // Removes the item with its descendants.
    void DeleteItem(Item item);
    // The first item of the key, depth first; kNoItem when none.
    Item FindItem(LegendKey key) const;
    void SetCheckState(Item item, int check_state);
    // 0 for none, else 1 unchecked, 2 checked, 3 mixed.
    int GetStateImage(Item item) const;
    std::u16string GetText(Item item) const;
    LegendKey GetKey(Item item) const;
    Item GetParentItem(Item item) const;
    std::vector<Item> GetChildren(Item item) const;
    bool IsExpanded(Item item) const;
    // Expands or collapses an item with children; tells the parent.
    bool Expand(Item item, bool expand);
    Item GetSelection() const { return selected_; }
    void Select(Item item);
    size_t ItemCount() const { return items_.size() - 1; }
    int ImageCount() const { return images_; }

    // The measurements a section is laid out by: the item height, the items
    // shown (from the first visible one), the right edge of the widest text.
    int GetItemHeight() const;
    int VisibleCount() const;
    int MeasuredWidth() const;
    // The rectangle of an item (its text only with text_only), in client
    // coordinates; empty when it is not shown.
    RECT GetItemRect(Item item, bool text_only) const;
    Hit HitTest(POINT client) const;

    static int StateImageOf(int check_state);

private:
    struct Node {
        std::u16string text;
        std::shared_ptr<const imaging::picture> icon;
        int state_image = 0;
        LegendKey key = 0;
        Item parent = kNoItem;
        std::vector<Item> children;
        bool expanded = false;
    };

    PopupTreeCtrl(LayersWindowTheme& theme, std::function<void(LegendKey)> toggle);
    static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT msg, WPARAM wparam, LPARAM lparam);
    void paint(HDC dc);
    void on_button_up(POINT p);
    void notify(UINT code);
    void visible_items(std::vector<std::pair<Item, int>>& out) const;  // item, level
    int text_left(int level) const;
    void changed();

    HWND hwnd_ = nullptr;
    int id_ = 0;
    LayersWindowTheme& theme_;
    std::function<void(LegendKey)> toggle_;
    std::map<Item, Node> items_;
    Item next_ = 1;
    Item selected_ = kNoItem;
    Item pressed_ = kNoItem;
    HitWhere pressed_where_ = kHitNothing;
    int images_ = 0;
};

}  // namespace NorvMap
