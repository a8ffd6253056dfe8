/*
 * Keeps the legend as vectors of nodes held by value, each with an item and the state last
 * computed for it. AddItem builds the item and its missing parent groups first, then insert()
 * hangs them into the tree from the top down; remove() takes a node out and prunes emptied groups
 * upwards. A toggle sets states on the items only; the idle pass folds them from the leaves up
 * into the nodes and tells the listeners. Because nodes lie in vectors, a node pointer is good
 * only until the next insertion or removal, so the code looks nodes up again by key.
 */
#include "mapview/infolayers/map_info_layer_data_tree.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <unordered_set>

#include "api/commands.h"
#include "api/raster_objects.h"
#include "mapview/infolayers/info_layer_context.h"
#include "platform/win32/message_pump.h"

namespace NorvMap {

namespace {

constexpr uint32_t kRootCaption = 394;  // "Пользовательские слои"
constexpr int kIconSize = 16;
constexpr size_t kChainLimit = 100;

std::u16string text_of(BSTR b) {
    // A null BSTR is a valid empty string; taking the length from SysStringLen keeps embedded zero
    // characters.
    return b ? std::u16string(b, SysStringLen(b)) : std::u16string();
}

// The parent control of an object when it answers IChildControl and the
// parent answers IControlAppearance; null otherwise.  Throws _com_error when
// a call fails otherwise than by not answering.
_com_ptr_t<IUnknown> parent_control(IUnknown* object) {
    NorvCore::IChildControlPtr child(object);
    if (!child) return nullptr;
    IUnknown* parent = nullptr;
    check_hresult(child->get_ParentControl(&parent));
    // Takes over the reference the getter returned without adding another, so it is released on
    // every way out.
    _com_ptr_t<IUnknown> held(parent, false);
    if (!held) return nullptr;
    NorvCore::IControlAppearancePtr appearance(held.GetInterfacePtr());
    return appearance ? held : nullptr;
}

// Whether the object's chain of parent controls comes back to an object
// met before, is longer than the limit, or cannot be followed.
bool cyclic_chain(IUnknown* object) {
    try {
        std::unordered_set<LegendKey> seen;
        _com_ptr_t<IUnknown> current(object);
        while (current) {
            // A failed insert means the key was met before: for A, B, A the third step ends the
            // walk.
            if (!seen.insert(LegendKeyOf(current.GetInterfacePtr())).second) return true;
            // A chain of 100 different objects passes; the 101st makes the size 101 and the chain
            // is refused.
            if (seen.size() > kChainLimit) return true;
            current = parent_control(current.GetInterfacePtr());
        }
        return false;
    } catch (...) {
        // A chain that cannot be followed counts as cyclic, so AddItem refuses the object instead
        // of building from half a chain.
        return true;
    }
}

// Searches depth first, a node before its children. The result points into the vector that holds
// the node.
LegendTreeNode* find_in(std::vector<LegendTreeNode>& nodes, LegendKey key) {
    for (LegendTreeNode& n : nodes) {
        if (n.item && n.item->GetKey() == key) return &n;
        if (LegendTreeNode* found = find_in(n.children, key)) return found;
    }
    return nullptr;
}

// Erases the node of the key wherever it is; true when one was erased.
bool erase_in(std::vector<LegendTreeNode>& nodes, LegendKey key) {
    for (auto it = nodes.begin(); it != nodes.end(); ++it) {
        if (it->item && it->item->GetKey() == key) {
            // Erasing invalidates the iterator, so the search must end here.
            nodes.erase(it);
            return true;
        }
        if (erase_in(it->children, key)) return true;
    }
    return false;
}

// Follows the parent links of the items, not the nodes of the tree.
LegendItemPtr top_of(LegendItemPtr item) {
    while (item) {
        LegendItemPtr parent = item->GetParent();
        if (!parent) break;
        item = parent;
    }
    return item;
}

void set_descendants(const std::vector<LegendTreeNode>& nodes, int state) {
    for (const LegendTreeNode& n : nodes) {
        // Compares with the state stored in the node, so items that already stood at the target at
        // the last pass are not called; their children are still visited.
        if (n.item && n.state != state) n.item->SetState(state);
        set_descendants(n.children, state);
    }
}

}  // namespace

MapInfoLayerDataTree::MapInfoLayerDataTree(InfoLayerContext* context) : context_(context) {
    loop_ = context ? context->GetMessageLoop() : nullptr;
    // The handler captures this, so the destructor has to remove it before the object goes.
    // Without a loop nothing is registered, and states change only when OnIdle is called directly.
    if (loop_) idle_id_ = loop_->add_idle_handler([this](long) { return OnIdle(); });
}

MapInfoLayerDataTree::~MapInfoLayerDataTree() {
    if (loop_ && idle_id_) loop_->remove_idle_handler(idle_id_);
}

LegendItemPtr MapInfoLayerDataTree::GetRootItem() {
    if (!root_) root_ = std::make_shared<DataTreeRootLegendItem>(kRootCaption, kRootCaption, 0);
    return root_;
}

LegendTreeNode* MapInfoLayerDataTree::find_node(LegendKey key) {
    // Key 0 never matches, so an item without a key counts as not in the tree.
    return key ? find_in(top_, key) : nullptr;
}

const LegendTreeNode* MapInfoLayerDataTree::find_node(LegendKey key) const {
    // The cast only lets both versions share one search; find_in changes nothing.
    return key ? find_in(const_cast<std::vector<LegendTreeNode>&>(top_), key) : nullptr;
}

LegendItemPtr MapInfoLayerDataTree::FindItem(LegendKey key) const {
    const LegendTreeNode* n = find_node(key);
    return n ? n->item : nullptr;
}

bool MapInfoLayerDataTree::Contains(const LegendItemPtr& item) const {
    return item && find_node(item->GetKey()) != nullptr;
}

LegendItemPtr MapInfoLayerDataTree::AddItem(const LegendItemPtr& default_parent, IUnknown* object,
                                            ILegendItemCallback* callback, bool checkable) {
    // Must come before make_item, which climbs the same parent chain by recursion.
    if (!object || cyclic_chain(object)) throw std::runtime_error("cyclic references found");
    if (LegendItemPtr existing = FindItem(LegendKeyOf(object))) {
        // Turns a group into a checkable item. One that already has its own state keeps its
        // callback, and the new one is ignored.
        if (checkable && !existing->HasOwnState()) {
            if (auto* own = dynamic_cast<NorvLegendItem*>(existing.get())) {
                own->SetHasOwnState(true);
                own->SetCallback(callback);
            }
        }
        return existing;
    }
    LegendItemPtr item = make_item(object, callback, checkable, default_parent, 0);
    if (item) insert(item);
    return item;
}

// Builds the item and, by recursion, the parents the tree lacks, linked through SetParent alone.
// The tree is not touched here, so an exception leaves it as it was; insert() does the hanging in
// afterwards.
LegendItemPtr MapInfoLayerDataTree::make_item(IUnknown* object, ILegendItemCallback* callback,
                                              bool checkable, const LegendItemPtr& default_parent,
                                              int depth) {
    NorvCore::IControlAppearancePtr appearance(object);
    if (!appearance)
        throw std::runtime_error(
            "wrong block - without IControlAppearance interface implementation");
    NorvCore::IControlPlacementPtr placement(object);
    if (!placement)
        throw std::runtime_error(
            "wrong block - without IControlPlacement interface implementation");
    BSTR caption = nullptr;
    check_hresult(appearance->get_Caption(&caption));
    std::u16string name = text_of(caption);
    SysFreeString(caption);
    if (name.empty()) throw std::runtime_error("caption is required");
    BSTR code = nullptr;
    // Unlike the caption, the placement code is optional: when code stays null the text is simply
    // empty.
    placement->get_PlacementCode(&code);
    std::u16string placement_code = text_of(code);
    SysFreeString(code);

    auto item = std::make_shared<NorvLegendItem>(object);
    item->SetName(std::move(name));
    item->SetPlacementCode(std::move(placement_code));
    IUnknown* icon = nullptr;
    if (SUCCEEDED(appearance->get_Icon(&icon)) && icon) {
        item->SetIcon(icon);
        item->SetBitmap(NorvUtil::ResizePicture(
            NorvUtil::PictureOfIconNear(icon, kIconSize, kIconSize), kIconSize, kIconSize));
        icon->Release();
    }
    item->SetKey(LegendKeyOf(object));
    item->SetCallback(callback);
    item->SetHasOwnState(checkable);

    LegendItemPtr parent;
    try {
        // The chain was checked for cycles; the depth guard only keeps a
        // chain that changes between calls from recursing without end.
        if (_com_ptr_t<IUnknown> p = parent_control(object); p && depth < int(kChainLimit)) {
            // Reusing the item already in the tree puts all children of one control under the same
            // node.
            parent = FindItem(LegendKeyOf(p.GetInterfacePtr()));
            if (!parent)
                parent = make_item(p.GetInterfacePtr(), nullptr, false, default_parent, depth + 1);
        }
    } catch (...) {
        // A parent that cannot be made, for example one without a caption, does not fail the
        // child: it goes under default_parent instead.
        parent = nullptr;
    }
    // With neither a parent nor a default_parent the item becomes a top node.
    item->SetParent(parent ? parent : default_parent);
    return item;
}

void MapInfoLayerDataTree::insert(const LegendItemPtr& item) {
    LegendItemPtr parent = item->GetParent();
    if (parent) {
        // Ancestors go in first, so listeners hear of a parent before its child: for a new item C
        // in a new group G under root R the order is R, G, C. Ancestors already present are left
        // alone.
        insert(parent);
        // Looked up only after the recursive insert, whose push_back may have moved the nodes.
        LegendTreeNode* p = find_node(parent->GetKey());
        if (p && !find_node(item->GetKey())) {
            // A new node starts as checked whatever its item says; the next idle pass corrects it.
            p->children.push_back(LegendTreeNode{item, kLegendChecked, {}});
            notify_added(item, kLegendChecked);
        }
    } else if (!find_node(item->GetKey())) {
        top_.push_back(LegendTreeNode{item, kLegendChecked, {}});
        notify_added(item, kLegendChecked);
    }
}

void MapInfoLayerDataTree::RemoveItem(const LegendItemPtr& item) {
    if (item) remove(item);
}

void MapInfoLayerDataTree::remove(const LegendItemPtr& item) {
    LegendTreeNode* node = find_node(item->GetKey());
    if (!node) return;
    LegendItemPtr held = node->item;  // the node's item may be another object than the argument
    if (!node->children.empty()) {
        // The node must stay to carry its children, so the item just loses its own state and
        // callback; from then on its state follows from the children.
        if (auto* own = dynamic_cast<NorvLegendItem*>(held.get())) {
            own->SetHasOwnState(false);
            own->SetCallback(nullptr);
        }
        return;
    }
    // Listeners are told while the node is still in the tree. They may change the tree, so the
    // erase searches by key again instead of using node, and held keeps the item alive past it.
    notify_removed(held);
    erase_in(top_, held->GetKey());
    LegendItemPtr parent = held->GetParent();
    if (!parent) return;
    LegendTreeNode* p = find_node(parent->GetKey());
    // Climbs while the parent is an empty group; a parent with other children or with its own
    // state stops the pruning.
    if (p && p->children.empty() && p->item && !p->item->HasOwnState()) remove(p->item);
}

std::vector<LegendTreeNode> MapInfoLayerDataTree::GetChildren(const LegendItemPtr& item) const {
    const LegendTreeNode* n = item ? find_node(item->GetKey()) : nullptr;
    return n ? n->children : top_;
}

int MapInfoLayerDataTree::GetItemState(const LegendItemPtr& item) const {
    const LegendTreeNode* n = item ? find_node(item->GetKey()) : nullptr;
    if (!n) throw std::runtime_error("No such node in legend tree");
    return n->state;
}

void MapInfoLayerDataTree::ToggleItem(LegendKey key) {
    LegendTreeNode* node = find_node(key);
    if (!node) return;
    // The direction comes from the stored state, so it stays the same until an idle pass has
    // updated the node.
    const int state = node->state == kLegendChecked ? kLegendUnchecked : kLegendChecked;
    // The calls may reach owners that change the tree: work on a copy.
    LegendTreeNode copy = *node;
    copy.item->SetState(state);
    set_descendants(copy.children, state);
}

void MapInfoLayerDataTree::AddNotifyHandler(
    const std::weak_ptr<IMapInfoLayerDataTreeNotifyHandler>& handler) {
    listeners_.push_back(handler);
}

void MapInfoLayerDataTree::Clear() {
    // The root item and the listeners stay, so the tree can be filled again.
    top_.clear();
}

// Works from the leaves up: a counts the children, i the checked, j the unchecked and k the mixed
// ones. The result is returned so that the parent can count it in turn.
int MapInfoLayerDataTree::recompute(LegendTreeNode& node) {
    int a = 0, i = 0, j = 0, k = 0;
    for (LegendTreeNode& child : node.children) {
        int s = recompute(child);
        ++a;
        if (s == kLegendChecked)
            ++i;
        else if (s == kLegendUnchecked)
            ++j;
        else
            ++k;
    }
    int result;
    // An item with its own state is weighed against its children: unchecked over two checked
    // children gives mixed, checked over two checked ones stays checked. Without children its own
    // state b stands.
    if (node.item && node.item->HasOwnState()) {
        const int b = node.item->GetState();
        if (a > 0 && i == a)
            result = b == kLegendUnchecked ? kLegendMixed : b;
        else if (a > 0 && j == a)
            result = b == kLegendChecked ? kLegendMixed : b;
        else
            result = k > 0 || (i > 0 && j > 0) ? kLegendMixed : b;
    } else {
        // A group only mirrors its children: 2 checked of 3 gives mixed. An empty group has i == a
        // == 0 and so counts as checked.
        result = i == a ? kLegendChecked : j == a ? kLegendUnchecked : kLegendMixed;
    }
    // Only a difference from the stored state is written and announced, so a pass over an
    // unchanged tree is silent. This is where a state set by ToggleItem reaches the listeners.
    if (result != node.state) {
        node.state = result;
        LegendItemPtr item = node.item;
        if (item) {
            item->SetState(result);
            notify_state(item, result);
        }
    }
    return result;
}

bool MapInfoLayerDataTree::OnIdle() {
    // Listeners and callbacks may change the tree while it is walked: the
    // pass works on its own copy and stores the states it found by key.
    std::vector<LegendTreeNode> work = top_;
    for (LegendTreeNode& n : work) recompute(n);
    std::function<void(const std::vector<LegendTreeNode>&)> store =
        [&](const std::vector<LegendTreeNode>& nodes) {
            for (const LegendTreeNode& n : nodes) {
                // A node removed during the pass is no longer found and is skipped; one added
                // meanwhile keeps its initial state until the next pass.
                if (n.item)
                    if (LegendTreeNode* live = find_node(n.item->GetKey())) live->state = n.state;
                store(n.children);
            }
        };
    store(work);
    return false;
}

template <class F>
void MapInfoLayerDataTree::for_each_listener(F&& f) {
    // Runs by index because a listener may register another one during the call, which can
    // reallocate the vector and would break iterators. After an erase the index stays, since the
    // next listener has moved into its place.
    for (size_t i = 0; i < listeners_.size();) {
        std::shared_ptr<IMapInfoLayerDataTreeNotifyHandler> l = listeners_[i].lock();
        if (!l) {
            listeners_.erase(listeners_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // The shared pointer l keeps the listener alive for the length of the call.
        f(*l);
        ++i;
    }
}

void MapInfoLayerDataTree::notify_added(const LegendItemPtr& item, int state) {
    LegendItemPtr top = top_of(item);
    for_each_listener(
        [&](IMapInfoLayerDataTreeNotifyHandler& l) { l.OnItemAdded(item, state, top); });
}

void MapInfoLayerDataTree::notify_removed(const LegendItemPtr& item) {
    for_each_listener([&](IMapInfoLayerDataTreeNotifyHandler& l) { l.OnItemRemoved(item); });
}

void MapInfoLayerDataTree::notify_state(const LegendItemPtr& item, int state) {
    for_each_listener(
        [&](IMapInfoLayerDataTreeNotifyHandler& l) { l.OnStateChanged(item, state); });
}

}  // namespace NorvMap
