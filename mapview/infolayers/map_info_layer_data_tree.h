// MapInfoLayerDataTree: the legend of what the user can show and hide on
// the map of one city window: a tree of legend items whose check boxes show
// and hide the information blocks of the map information layer and the
// plug-in layers.  Owners add and remove items, windows show the tree and
// toggle items; check states are recomputed when the window's thread goes
// idle, and every change is told to the listeners.
#pragma once

#include <memory>
#include <vector>

#include "mapview/infolayers/legend_item.h"

class message_pump;

namespace NorvMap {

class InfoLayerContext;

struct LegendTreeNode {
    LegendItemPtr item;
    int state = kLegendChecked;
    std::vector<LegendTreeNode> children;
};

class IMapInfoLayerDataTreeNotifyHandler {
public:
    virtual ~IMapInfoLayerDataTreeNotifyHandler() = default;
    virtual void OnStateChanged(const LegendItemPtr& item, int state) = 0;
    // top: the item's top-most ancestor (the item itself without a parent).
    virtual void OnItemAdded(const LegendItemPtr& item, int state, const LegendItemPtr& top) = 0;
    virtual void OnItemRemoved(const LegendItemPtr& item) = 0;
};

class MapInfoLayerDataTree {
public:
    // Registers the idle pass with the context's message loop (when it has
    // one); the destructor removes it.
    explicit MapInfoLayerDataTree(InfoLayerContext* context);
    ~MapInfoLayerDataTree();
    MapInfoLayerDataTree(const MapInfoLayerDataTree&) = delete;
    MapInfoLayerDataTree& operator=(const MapInfoLayerDataTree&) = delete;

    // The root "Пользовательские слои", made on the first call and kept
    // even while it has no node.
    LegendItemPtr GetRootItem();
    // The item of a COM object that answers IControlAppearance and
    // IControlPlacement: an existing item of the object (made checkable when
    // asked and it was a group), else a new one inserted under the item of
    // the object's parent control (made as a group when missing) or under
    // default_parent.  Throws std::runtime_error "cyclic references found",
    // "wrong block - without IControlAppearance interface implementation",
    // "wrong block - without IControlPlacement interface implementation" or
    // "caption is required"; nothing is inserted then.
    LegendItemPtr AddItem(const LegendItemPtr& default_parent, IUnknown* object,
                          ILegendItemCallback* callback, bool checkable);
    // Removes the item's node (an item that still has children becomes a
    // group); a group left without children goes too, up to the root.
    void RemoveItem(const LegendItemPtr& item);
    // Copies of the children of the item's node, or of the top nodes when
    // the item is not in the tree.
    std::vector<LegendTreeNode> GetChildren(const LegendItemPtr& item) const;
    LegendItemPtr FindItem(LegendKey key) const;
    bool Contains(const LegendItemPtr& item) const;
    // The state stored in the item's node; throws std::runtime_error "No
    // such node in legend tree" when the item is not in the tree.
    int GetItemState(const LegendItemPtr& item) const;
    // A check-box click: checks a node that is unchecked or mixed, else
    // unchecks it, with all its descendants.  The stored states change at
    // the next idle pass.
    void ToggleItem(LegendKey key);
    // Keeps a weak pointer; an expired listener is dropped when met.
    void AddNotifyHandler(const std::weak_ptr<IMapInfoLayerDataTreeNotifyHandler>& handler);
    // Drops every node at once, without notifications.
    void Clear();
    // The idle pass: recomputes the stored states; wants no more idle time.
    bool OnIdle();

    size_t TopCount() const { return top_.size(); }

private:
    LegendTreeNode* find_node(LegendKey key);
    const LegendTreeNode* find_node(LegendKey key) const;
    LegendItemPtr make_item(IUnknown* object, ILegendItemCallback* callback, bool checkable,
                            const LegendItemPtr& default_parent, int depth);
    void insert(const LegendItemPtr& item);
    void remove(const LegendItemPtr& item);
    int recompute(LegendTreeNode& node);
    void notify_added(const LegendItemPtr& item, int state);
    void notify_removed(const LegendItemPtr& item);
    void notify_state(const LegendItemPtr& item, int state);
    template <class F>
    void for_each_listener(F&& f);

    [[maybe_unused]] InfoLayerContext* context_;
    std::vector<LegendTreeNode> top_;
    LegendItemPtr root_;
    std::vector<std::weak_ptr<IMapInfoLayerDataTreeNotifyHandler>> listeners_;
    message_pump* loop_ = nullptr;
    int idle_id_ = 0;
};

}  // namespace NorvMap
