/*
 * Shows the sketch document as a check-box tree and turns mouse, keyboard and menu input into
 * changes of the selection, visibility and order of its objects. The tree window forwards its
 * messages to the panel, which edits the document itself or hands the work to its host. Nodes and
 * objects are tied together by numeric ids held in three maps; selection, anchor and dragged set
 * are stored as ids too, so that one whose object has gone resolves to null. A node has to be
 * forgotten while it is still in the tree, and before its object is destroyed. Group timers are
 * stopped for the length of a drag or a delete and started again afterwards.
 */
#include "sketchlayer/sketch_ui_layers_panel.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <utility>

#include "platform/win32/icon.h"
#include "platform/win32/input.h"
#include "platform/win32/menu.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/window_system.h"
#include "sketchlayer/sketch_ui_icon_picker.h"
#include "sketchlayer/sketch_ui_proxy.h"
#include "sketchlayer/sketch_ui_tree_pictures.h"
#include "util/utf8.h"

namespace sketch {

namespace {

// Accepts null. The casts to TUIFolder in this code rest on this kind test, so a kind added here
// must really derive from TUIFolder.
bool is_folder(const TUIObject* o) {
    return o && (o->kind == UIKind::Folder || o->kind == UIKind::Group);
}

constexpr int kDragDistance = 4;  // pixels the mouse moves before a drag starts

}  // namespace

// The table is indexed by the numeric value of the action, so its rows must stay in the order of
// the PanelAction enumerators, without gaps.
const PanelActionInfo& ActionInfo(PanelAction action) {
    static const PanelActionInfo infos[] = {
        {"actAddCatalog", "Добавить каталог", "Добавить каталог", 0, ""},
        {"actAddGroup", "Добавить обновляемую группу", "Добавить обновляемый каталог", 1, ""},
        {"actToolPoint", "Добавить точечный объект", "Добавить точечный объект", 2, ""},
        {"actToolLine", "Добавить линию", "Добавить линию", 3, ""},
        {"actToolPolygon", "Добавить многоугольник", "Добавить многоугольник", 4, ""},
        {"actOpenFile", "Открыть", "Открыть файл KMZ", 7, "Ctrl+O"},
        {"actSaveFile", "Сохранить", "Сохранить выделенный объект в файл KMZ", 8, "Ctrl+S"},
        {"actEditItem", "Редактировать", "Редактировать свойства выделенного объекта", 9, "Ctrl+E"},
        {"actDeleteItem", "Удалить", "Удалить выделенный объект", 10, "Delete"},
        {"actUnselect", "Снять выделение", "Снять выделение", -1, "Ctrl+U"},
        {"actShowObject", "Показать на карте", "Показать выделенный объект на карте", -1, "Ctrl+W"},
    };
    return infos[static_cast<int>(action)];
}

// An empty entry stands for a separator line. OpenFile is not in the menu; in this window it is
// reached by Ctrl+O.
const std::vector<std::optional<PanelAction>>& ContextMenuActions() {
    using A = PanelAction;
    static const std::vector<std::optional<PanelAction>> menu = {
        A::AddCatalog, A::AddGroup, A::ToolPoint, A::ToolLine, A::ToolPolygon, std::nullopt,
        A::ShowObject, A::Unselect, std::nullopt, A::SaveFile, A::DeleteItem,  A::EditItem,
    };
    return menu;
}

// ---- the tree window ------------------------------------------------------------------

// The tree view with the panel's mouse rules: several siblings selected with
// Ctrl and Shift, drag and drop, check boxes for visibility, the node colours
// and the selection drawn by custom draw.
class LayersTreeView : public CXTPTreeView {
public:
    explicit LayersTreeView(LayersPanel& panel) : panel_(panel) {}

protected:
    // Tracks a press until it proves to be a click or a drag. Cases that return 0 keep the message
    // from the tree's own handling; those that break fall through to DefaultProc at the end.
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        // The casts to short keep the sign. While the mouse is captured during a drag, it can be
        // left of or above the window, and 0xFFFB must then read as -5, not 65531.
        POINT p{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
        switch (msg) {
            case WM_LBUTTONDOWN: {
                UINT flags = 0;
                // The hit test comes before the default handling, which may expand or scroll the
                // tree and so put another node under the same point.
                HTREEITEM item = HitTest(p, &flags);
                // The tree's own handling first (focus, buttons, check
                // boxes, the caret), then the panel's selection.
                LRESULT r = DefaultProc(msg, wparam, lparam);
                bool ctrl = wparam & MK_CONTROL, shift = wparam & MK_SHIFT;
                // Presses on the label or the icon count as selecting. One on the expand button or
                // the check box is left to the tree and does not touch the panel's selection.
                if (item && (flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON))) {
                    if (TUIObject* o = panel_.ObjectOf(item)) {
                        bool was_selected = panel_.IsSelected(o);
                        // A press on a selected node may start dragging the
                        // whole selection: the plain click is applied on release.
                        if (was_selected && !ctrl && !shift)
                            pending_click_ = item;
                        else
                            panel_.Click(o, ctrl, shift);
                        press_ = p;
                        press_item_ = item;
                    }
                } else if (!item && !ctrl && !shift) {
                    panel_.ClearSelection();
                }
                return r;
            }
            case WM_MOUSEMOVE:
                // The distance is the sum of both axes: a move of 2 and 2 gives 4 and is still a
                // click, 3 and 2 gives 5 and starts a drag.
                if (press_item_ && (wparam & MK_LBUTTON) && !panel_.dragging() &&
                    std::abs(p.x - press_.x) + std::abs(p.y - press_.y) > kDragDistance) {
                    // Once the mouse has moved this far the waiting click is dropped; otherwise
                    // the release would shrink the selection to the one node.
                    pending_click_ = nullptr;
                    // The capture makes the release arrive here even when the button goes up
                    // outside the window.
                    if (panel_.BeginDrag()) SetCapture(GetSafeHwnd());
                }
                if (panel_.dragging()) {
                    HTREEITEM over = HitTest(p);
                    // Empty space gives null, which CanDrop takes as the top level of the
                    // document.
                    drop_ok_ = panel_.CanDrop(over ? panel_.ObjectOf(over) : nullptr);
                    return 0;
                }
                break;
            case WM_LBUTTONUP:
                press_item_ = nullptr;
                if (panel_.dragging()) {
                    if (GetCapture() == GetSafeHwnd()) ReleaseCapture();
                    HTREEITEM over = HitTest(p);
                    TUIObject* target = over ? panel_.ObjectOf(over) : nullptr;
                    // A node without a known object cancels the drag. It must be told apart from
                    // empty space, because Drop(nullptr) would move the objects to the top level.
                    if (over && !target)
                        panel_.CancelDrag();
                    else
                        panel_.Drop(target);
                    return 0;
                }
                // The press was on a selected node and no drag followed, so the plain click is
                // applied now. ObjectOf checks the handle again, as the node may have gone between
                // press and release.
                if (pending_click_) {
                    if (TUIObject* o = panel_.ObjectOf(pending_click_))
                        panel_.Click(o, false, false);
                    pending_click_ = nullptr;
                }
                break;
            case WM_RBUTTONDOWN: {
                // A right click selects the node under it before its menu.
                HTREEITEM item = HitTest(p);
                if (TUIObject* o = item ? panel_.ObjectOf(item) : nullptr) {
                    SelectItem(item);
                    // A plain click, so a multiple selection shrinks to the node under the mouse
                    // even when that node was part of it. Over empty space the selection stays as
                    // it is.
                    panel_.Click(o, false, false);
                }
                break;
            }
            case WM_RBUTTONUP: {
                POINT at = p;
                ClientToScreen(GetSafeHwnd(), &at);
                panel_.ShowContextMenu(at);
                // Returning without the default handling keeps Windows from sending WM_CONTEXTMENU
                // for the same click.
                return 0;
            }
            case WM_KEYDOWN:
                // Escape gives up a drag and leaves the document as it was. The capture is
                // released here because CancelDrag deals with the panel's state alone.
                if (wparam == VK_ESCAPE && panel_.dragging()) {
                    if (GetCapture() == GetSafeHwnd()) ReleaseCapture();
                    panel_.CancelDrag();
                    return 0;
                }
                break;
            default:
                break;
        }
        return DefaultProc(msg, wparam, lparam);
    }

    // Returning true means the notification is handled and the value in result is the answer to
    // the control.
    bool OnNotify(NMHDR* hdr, LRESULT* result) override {
        switch (hdr->code) {
            case NM_CUSTOMDRAW: {
                auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(hdr);
                // The control sends the per-item stage below only when the first stage answers
                // with CDRF_NOTIFYITEMDRAW.
                if (cd->dwDrawStage == CDDS_PREPAINT) {
                    *result = CDRF_NOTIFYITEMDRAW;
                    return true;
                }
                if (cd->dwDrawStage == CDDS_ITEMPREPAINT) {
                    TUIObject* o = panel_.ObjectOf(reinterpret_cast<HTREEITEM>(cd->dwItemSpec));
                    // The highlight follows the panel's selection and not the tree's single caret,
                    // which is how several siblings can look selected at once.
                    if (o && panel_.IsSelected(o)) {
                        cd->clrText = GetSysColor(COLOR_HIGHLIGHTTEXT);
                        cd->clrTextBk = GetSysColor(COLOR_HIGHLIGHT);
                    } else {
                        cd->clrText = o ? panel_.NodeColor(o) : cd->clrText;
                        // The background is set for unselected nodes as well, so that a caret node
                        // outside the panel's selection does not look selected.
                        cd->clrTextBk = GetSysColor(COLOR_WINDOW);
                    }
                    *result = CDRF_DODEFAULT;
                    return true;
                }
                return false;
            }
            case TVN_ITEMCHANGED: {
                auto* n = reinterpret_cast<NMTVITEMCHANGE*>(hdr);
                // The handler passes on just the node; on_check reads the new state of the box
                // from the tree.
                panel_.on_check(n->hItem);
                return false;
            }
            case TVN_SELCHANGED: {
                // A selection moved by the keyboard selects that node alone.
                auto* n = reinterpret_cast<NMTREEVIEWW*>(hdr);
                // Action 2 is TVC_BYKEYBOARD. Changes made by the mouse or by SelectItem are left
                // out, since Click itself calls SelectItem and would otherwise be entered again
                // from here.
                if (n->action == 2)
                    if (TUIObject* o = n->itemNew ? panel_.ObjectOf(n->itemNew) : nullptr)
                        panel_.Click(o, false, false);
                return false;
            }
            case NM_DBLCLK: {
                // A double click shows the object and neither expands nor collapses.
                if (panel_.Enabled(PanelAction::ShowObject)) panel_.Run(PanelAction::ShowObject);
                *result = 1;
                return true;
            }
            case TVN_KEYDOWN: {
                auto* k = reinterpret_cast<NMTVKEYDOWN*>(hdr);
                // GetKeyState sets the high bit while the key is down, which makes the value
                // negative.
                bool ctrl = GetKeyState(VK_CONTROL) < 0;
                std::optional<PanelAction> a;
                if (k->wVKey == VK_DELETE && !ctrl) a = PanelAction::DeleteItem;
                if (ctrl && k->wVKey == 'O') a = PanelAction::OpenFile;
                if (ctrl && k->wVKey == 'S') a = PanelAction::SaveFile;
                if (ctrl && k->wVKey == 'E') a = PanelAction::EditItem;
                if (ctrl && k->wVKey == 'U') a = PanelAction::Unselect;
                if (ctrl && k->wVKey == 'W') a = PanelAction::ShowObject;
                if (k->wVKey == VK_APPS) {
                    // The menu key: the menu under the selected node.
                    RECT r{};
                    // Without a selected node, or when its rectangle cannot be had, the menu opens
                    // near the top left corner of the window.
                    POINT at{4, 4};
                    if (HTREEITEM sel = GetSelectedItem(); sel && GetItemRect(sel, &r, true))
                        at = POINT{r.left + 4, r.bottom};
                    ClientToScreen(GetSafeHwnd(), &at);
                    panel_.ShowContextMenu(at);
                    *result = 1;
                    return true;
                }
                if (!a) return false;
                // A shortcut whose action is disabled is still consumed: the result of 1 keeps the
                // key out of the tree's incremental search.
                if (panel_.Enabled(*a)) panel_.Run(*a);
                *result = 1;
                return true;
            }
            default:
                return false;
        }
    }

public:
    // The answer of the last CanDrop made while the mouse moved; Drop asks again for itself.
    bool drop_ok_ = false;

private:
    // Not owned: the panel owns this window through tree_ and passes itself in.
    LayersPanel& panel_;
    POINT press_{};
    // Set while a button press on an object may still become a drag; cleared on release.
    HTREEITEM press_item_ = nullptr;
    // A selected node pressed without Ctrl or Shift, whose plain click waits for the release. Null
    // when no click is waiting.
    HTREEITEM pending_click_ = nullptr;
};

// ---- the panel ------------------------------------------------------------------------

LayersPanel::LayersPanel(TUIDocument& document, LayersPanelHost& host)
    : doc_(document), host_(host), tree_(std::make_unique<LayersTreeView>(*this)) {
    tree_images_ = ImageList_Create(kPanelPictureSize, kPanelPictureSize, ILC_COLOR32, kDefaultTreePictureCount, 8);
    for (int i = 0; i < kDefaultTreePictureCount; ++i) {
        imaging::picture pic = PanelPicture(i);
        HICON icon = create_icon(pic.width, pic.height, pic.pixels.data());
        ImageList_AddIcon(tree_images_, icon);
        // The image list keeps its own copy of the icon, so the handle is released at once.
        DestroyIcon(icon);
    }
}

// The window goes first because it still uses the image list, and a tree view does not destroy the
// list it was given.
LayersPanel::~LayersPanel() {
    tree_->DestroyWindow();
    ImageList_Destroy(tree_images_);
}

bool LayersPanel::Create(HWND parent, const RECT& rect, UINT id) {
    if (!tree_->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | TVS_HASBUTTONS | TVS_HASLINES |
                           TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_CHECKBOXES,
                       rect, parent, id))
        return false;
    tree_->SetImageList(tree_images_);
    return true;
}

// Picks the first that applies: a valid default picture number, the object's own picture, the
// notes picture for a special folder, the picture of its kind. May add an image to tree_images_
// and an entry to picture_images_.
int LayersPanel::TreeImageOf(const TUIObject* o) {
    int index = o->tree_image_index;
    if (index >= 0 && index < kDefaultTreePictureCount) return index;
    const std::string& file = o->tree_picture_file;
    // A picture of the object's own: a file of the resource folder (a name
    // with a folder in it is not looked up), read once.
    std::string folder = doc_.parser().resource_folder();
    if (!file.empty() && !folder.empty() && file.find('/') == std::string::npos && file != "..") {
        auto it = picture_images_.find(file);
        if (it == picture_images_.end()) {
            // -1 marks a picture that could not be read or turned into an icon. It is cached like
            // a good index, and the object then falls back to the picture of its kind.
            int added = -1;
            imaging::picture source;
            std::string error;
            // The file in the resource folder, else a built-in icon of that
            // name (a picture taken from the icon collection).
            bool read = LoadIconFile(folder + "/" + file, source, error);
            if (!read) {
                const auto& builtins = BuiltinIcons();
                for (std::size_t i = 0; i < builtins.size() && !read; ++i)
                    if (builtins[i].tag == file) {
                        source = BuiltinIconPicture(static_cast<int>(i));
                        read = true;
                    }
            }
            if (read) {
                imaging::picture pic = TreePictureOf(source);
                if (!pic.empty()) {
                    HICON icon = create_icon(pic.width, pic.height, pic.pixels.data());
                    added = icon ? ImageList_AddIcon(tree_images_, icon) : -1;
                    if (icon) DestroyIcon(icon);
                }
            }
            // A damaged or missing picture is not read again.
            it = picture_images_.emplace(file, added).first;
        }
        if (it->second >= 0) return it->second;
    }
    if (o->kind == UIKind::Folder && o->special) return kNotesFolderImageIndex;
    // The kind's number is used as an image index, so the default pictures must follow the order
    // of the UIKind enumerators.
    return static_cast<int>(o->kind);
}

// Builds the menu anew at each call, so captions and greying match the present selection. It takes
// screen coordinates; both callers convert theirs first.
void LayersPanel::ShowContextMenu(POINT screen) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    for (const std::optional<PanelAction>& a : ContextMenuActions()) {
        if (!a) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        const PanelActionInfo& info = ActionInfo(*a);
        std::u16string text = unicore::from_utf8(info.caption);
        // The tab character makes Windows set the shortcut in its own column at the right.
        if (*info.shortcut) text += u"\t" + unicore::from_utf8(info.shortcut);
        // The same rule as in Run: while a dialog is shown, Unselect alone stays available.
        bool enabled = Enabled(*a) && (!dialog_shown_ || *a == PanelAction::Unselect);
        AppendMenuW(menu, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), kMenuFirstId + static_cast<UINT>(*a),
                    text.c_str());
    }
    // TPM_RETURNCMD hands back the chosen command instead of sending WM_COMMAND; the call returns
    // when the menu closes, with 0 if nothing was chosen.
    UINT chosen = static_cast<UINT>(
        TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, tree_->GetSafeHwnd(), nullptr));
    DestroyMenu(menu);
    // A command outside the range names no action. ShowObject serves as the upper bound, so it has
    // to remain the last PanelAction.
    if (chosen < kMenuFirstId || chosen > kMenuFirstId + static_cast<UINT>(PanelAction::ShowObject)) return;
    // The rules again: the selection may have changed while the menu was open.
    auto action = static_cast<PanelAction>(chosen - kMenuFirstId);
    if (Enabled(action)) Run(action);
}

CXTPTreeView& LayersPanel::tree() {
    return *tree_;
}

// Gives 0 for an object the panel does not know, which callers read as none. The document has the
// fixed kRootId and no entry in the maps. The pointer is used as a key and not followed.
LayersPanel::Id LayersPanel::IdOf(const TUIObject* object) const {
    if (object == &doc_) return kRootId;
    auto it = ids_.find(object);
    return it == ids_.end() ? 0 : it->second;
}

// The reverse of IdOf. An id whose node was removed gives null, so callers that kept ids over a
// dialog, a menu or a drag must test the answer.
TUIObject* LayersPanel::Resolve(Id id) const {
    if (id == kRootId) return &doc_;
    auto it = objects_.find(id);
    return it == objects_.end() ? nullptr : it->second;
}

// Null for the document as well, since add_nodes registers no node for it; ObjectAdded therefore
// puts TVI_ROOT in its place.
HTREEITEM LayersPanel::NodeOf(const TUIObject* object) const {
    auto it = nodes_.find(IdOf(object));
    return it == nodes_.end() ? nullptr : it->second;
}

TUIObject* LayersPanel::ObjectOf(HTREEITEM node) const {
    if (!node) return nullptr;
    Id id = tree_->GetItemData(node);
    auto it = nodes_.find(id);
    // The id must still name this very node (a deleted node's handle may be
    // reused by a new item).
    return it != nodes_.end() && it->second == node ? Resolve(id) : nullptr;
}

// Inserts the object and everything below it, and returns the node of the object, or null if that
// insertion failed. For a folder F holding A and B, with A1 inside A, the order of insertion is F,
// A, B, A1.
HTREEITEM LayersPanel::add_nodes(TUIObject* top, HTREEITEM parent, HTREEITEM after) {
    // Breadth first with a queue: siblings are appended in the document's
    // order, and a deep document cannot exhaust the stack.  No messages are
    // pumped meanwhile.
    HTREEITEM first = nullptr;
    std::vector<HTREEITEM> open;
    std::deque<std::pair<TUIObject*, HTREEITEM>> queue{{top, parent}};
    bool is_top = true;
    while (!queue.empty()) {
        auto [o, under] = queue.front();
        queue.pop_front();
        // The position given by the caller holds for the top node alone; descendants are appended,
        // which keeps their order since the queue brings siblings in turn.
        HTREEITEM node =
            tree_->InsertItem(unicore::from_utf8(o->name), under, is_top ? after : TVI_LAST);
        // A failed insertion skips the object's descendants too, as they have no node to hang
        // under.
        if (!node) continue;
        if (is_top) first = node;
        is_top = false;
        // The three maps and the item data are filled together, and forget_subtree empties the
        // maps together. Ids keep counting up, even over a Rebuild, so an old id cannot name a
        // newer object.
        Id id = next_id_++;
        objects_[id] = o;
        ids_[o] = id;
        nodes_[id] = node;
        tree_->SetItemData(node, id);
        tree_->SetCheck(node, o->GetVisible());
        int image = TreeImageOf(o);
        tree_->SetItemImage(node, image, image);
        if (is_folder(o)) {
            auto* f = static_cast<TUIFolder*>(o);
            // With hide_nested the children get no nodes and no ids, so other methods must expect
            // objects for which NodeOf gives null.
            if (!f->hide_nested)
                for (auto& c : f->children) queue.emplace_back(c.get(), node);
            if (f->open) open.push_back(node);
        }
    }
    // Expanding waits until all nodes are in, because a tree view does not expand an item that has
    // no children yet.
    for (HTREEITEM n : open) tree_->Expand(n, TVE_EXPAND);
    return first;
}

// Clears the maps, selection, dragged set and anchor of the node and all below it, but leaves the
// tree items in place. It walks those items, so it has to run before they are deleted.
void LayersPanel::forget_subtree(HTREEITEM node) {
    // By the nodes' ids alone: the objects may already be gone.
    std::vector<HTREEITEM> stack{node};
    while (!stack.empty()) {
        HTREEITEM n = stack.back();
        stack.pop_back();
        for (HTREEITEM c = tree_->GetChildItem(n); c; c = tree_->GetNextSiblingItem(c))
            stack.push_back(c);
        Id id = tree_->GetItemData(n);
        auto it = objects_.find(id);
        if (it != objects_.end()) {
            // The stored pointer serves as a key here and must not be followed.
            ids_.erase(it->second);
            objects_.erase(it);
        }
        nodes_.erase(id);
        std::erase(selection_, id);
        std::erase(dragged_, id);
        if (anchor_ == id) anchor_ = 0;
    }
}

// The way to take out a single node: DeleteItem alone would leave map entries pointing to a dead
// handle.
void LayersPanel::remove_node(HTREEITEM node) {
    forget_subtree(node);
    tree_->DeleteItem(node);
}

// Fills the tree afresh from the document. All ids change, so selection, anchor and a running drag
// are dropped with the maps.
void LayersPanel::Rebuild() {
    filling_ = true;
    tree_->SetRedraw(false);
    tree_->DeleteAllItems();
    objects_.clear();
    ids_.clear();
    nodes_.clear();
    selection_.clear();
    dragged_.clear();
    dragging_ = false;
    anchor_ = 0;
    for (auto& c : doc_.children) add_nodes(c.get(), TVI_ROOT, TVI_LAST);
    tree_->SetRedraw(true);
    filling_ = false;
}

// Replaces the nodes below a group after its content has changed. The group's own node and id
// stay, so a selected group remains selected, while selected objects inside it drop out. The old
// children may already be destroyed, which remove_node allows for.
void LayersPanel::GroupReloaded(TUIGroup* group) {
    HTREEITEM node = NodeOf(group);
    if (!node) return;
    filling_ = true;
    tree_->SetRedraw(false);
    while (HTREEITEM c = tree_->GetChildItem(node)) remove_node(c);
    if (!group->hide_nested)
        for (auto& c : group->children) add_nodes(c.get(), node, TVI_LAST);
    tree_->SetRedraw(true);
    filling_ = false;
}

// The object must already be in its parent's children. Calling it for an object that has a node
// does nothing, so nothing is listed twice.
void LayersPanel::ObjectAdded(TUIObject* object) {
    if (!object || NodeOf(object)) return;
    TUIFolder* parent = object->parent;
    if (!parent) return;
    HTREEITEM under = parent == &doc_ ? TVI_ROOT : NodeOf(parent);
    if (parent != &doc_ && !under) return;  // its folder hides nested objects
    // After the nearest earlier sibling that has a node (else first), so the
    // tree keeps the document's order.
    HTREEITEM after = TVI_FIRST;
    auto& kids = parent->children;
    auto it = std::find_if(kids.begin(), kids.end(), [&](auto& c) { return c.get() == object; });
    if (it == kids.end()) return;
    // Siblings without a node are passed over. When X and Y are added in that order and the
    // document has A, X, Y, X goes after A and then Y after X.
    while (it != kids.begin()) {
        --it;
        if (HTREEITEM n = NodeOf(it->get())) {
            after = n;
            break;
        }
    }
    HTREEITEM node = add_nodes(object, under, after);
    // An object shown in a folder shows the folder (an empty new folder is
    // hidden until then): its box and those above it follow.
    set_checks(object);
    // Done after the insertion, when the folder has at least this child to show.
    if (under) tree_->Expand(under, TVE_EXPAND);
    if (node) tree_->EnsureVisible(node);
}

// Brings an object's node up to date after an edit. The node keeps its id and so its selection; a
// folder's nested nodes are made anew, since hide_nested may have changed, and receive new ids.
void LayersPanel::ObjectChanged(TUIObject* object) {
    HTREEITEM node = NodeOf(object);
    if (!node) return;
    tree_->SetItemText(node, unicore::from_utf8(object->name));
    tree_->SetCheck(node, object->GetVisible());
    int image = TreeImageOf(object);
    tree_->SetItemImage(node, image, image);
    if (is_folder(object)) {
        tree_->SetRedraw(false);
        while (HTREEITEM c = tree_->GetChildItem(node)) remove_node(c);
        auto* f = static_cast<TUIFolder*>(object);
        if (!f->hide_nested)
            for (auto& c : f->children) add_nodes(c.get(), node, TVI_LAST);
        tree_->SetRedraw(true);
    }
}

// Applies a finished dialog: to the existing object when edited is not 0, else as a new object in
// parent. Both come as ids, so when the object or folder has gone meanwhile the result is null and
// nothing is applied.
TUIObject* LayersPanel::CommitEdit(const TUIProxy& proxy, Id edited, Id parent) {
    if (edited) {
        TUIObject* o = Resolve(edited);
        if (!o || !proxy.Apply(doc_, o, nullptr)) return nullptr;
        ObjectChanged(o);
        return o;
    }
    TUIObject* p = Resolve(parent);
    if (!p || (p->kind != UIKind::Folder && p->kind != UIKind::Group)) return nullptr;
    TUIObject* o = proxy.Apply(doc_, nullptr, static_cast<TUIFolder*>(p));
    if (o) ObjectAdded(o);
    return o;
}

// ---- selection ----------------------------------------------------------------------

bool LayersPanel::IsSelected(const TUIObject* object) const {
    Id id = IdOf(object);
    return id && std::find(selection_.begin(), selection_.end(), id) != selection_.end();
}

// Looks at the first selected object that still exists and no further, because the selection holds
// only children of one parent. False for an empty selection.
bool LayersPanel::sibling_of_selection(const TUIObject* object) const {
    for (Id id : selection_)
        if (TUIObject* s = Resolve(id)) return s->parent == object->parent;
    return false;
}

// Keeps the rule that all selected objects share one parent: Shift and Ctrl work among siblings,
// and a click that breaks this falls back to selecting the one object. With Ctrl an object is
// toggled, so the selection can become empty; the next Ctrl click then starts a new one.
void LayersPanel::Click(TUIObject* object, bool ctrl, bool shift) {
    Id id = IdOf(object);
    if (!id || !NodeOf(object)) return;
    if (HTREEITEM n = NodeOf(object); n && tree_->GetSelectedItem() != n) tree_->SelectItem(n);
    TUIObject* anchor = Resolve(anchor_);
    // The anchor stays put during Shift clicks. With children A to E and the anchor at B, Shift on
    // D selects B, C, D; Shift on A then gives A, B. Ctrl with Shift adds the range to what is
    // selected.
    if (shift && anchor && anchor->parent == object->parent && anchor->parent) {
        auto& kids = anchor->parent->children;
        auto pos = [&](const TUIObject* o) {
            return std::find_if(kids.begin(), kids.end(), [&](auto& c) { return c.get() == o; }) -
                   kids.begin();
        };
        auto a = pos(anchor), b = pos(object);
        if (a > b) std::swap(a, b);
        if (!ctrl) selection_.clear();
        for (auto i = a; i <= b; ++i) {
            Id k = IdOf(kids[static_cast<std::size_t>(i)].get());
            // Children without a node cannot be seen and are left out of the range; those already
            // selected are not added a second time.
            if (k && NodeOf(kids[static_cast<std::size_t>(i)].get()) &&
                std::find(selection_.begin(), selection_.end(), k) == selection_.end())
                selection_.push_back(k);
        }
    } else if (ctrl && sibling_of_selection(object)) {
        auto it = std::find(selection_.begin(), selection_.end(), id);
        if (it != selection_.end())
            selection_.erase(it);
        else
            selection_.push_back(id);
        anchor_ = id;
    } else {
        selection_.assign(1, id);
        anchor_ = id;
    }
    // The whole window is repainted, as the tree by itself redraws the nodes whose caret state
    // changed and not the others the panel highlights.
    if (tree_->GetSafeHwnd()) InvalidateRect(tree_->GetSafeHwnd(), nullptr, FALSE);
}

void LayersPanel::ClearSelection() {
    selection_.clear();
    anchor_ = 0;
    // The caret is removed too, so the tree and the panel agree that nothing is selected.
    tree_->SelectItem(nullptr);
    if (tree_->GetSafeHwnd()) InvalidateRect(tree_->GetSafeHwnd(), nullptr, FALSE);
}

// Returns the objects in document order, not in the order of clicking: D clicked before B gives B,
// D. Deleting, dragging and AddParent depend on this. Ids that no longer resolve are left out.
std::vector<TUIObject*> LayersPanel::Selection() const {
    std::vector<TUIObject*> out;
    for (Id id : selection_)
        if (TUIObject* o = Resolve(id)) out.push_back(o);
    if (out.size() > 1 && out[0]->parent) {
        // One list of children is enough for the positions, since the selected objects are
        // siblings.
        auto& kids = out[0]->parent->children;
        auto pos = [&](const TUIObject* o) {
            return std::find_if(kids.begin(), kids.end(), [&](auto& c) { return c.get() == o; }) -
                   kids.begin();
        };
        std::sort(out.begin(), out.end(),
                  [&](const TUIObject* a, const TUIObject* b) { return pos(a) < pos(b); });
    }
    return out;
}

// ---- actions --------------------------------------------------------------------------

bool LayersPanel::Enabled(PanelAction action) const {
    std::size_t n = Selection().size();
    switch (action) {
        case PanelAction::EditItem:
        case PanelAction::ShowObject:
        case PanelAction::SaveFile:
            return n == 1;
        case PanelAction::DeleteItem:
            return n >= 1;
        default:
            return true;
    }
}

// The place for a new object: the last selected object in document order if it is a folder, else
// that object's folder, else the document.
TUIFolder* LayersPanel::AddParent() const {
    auto sel = Selection();
    if (sel.empty()) return &doc_;
    TUIObject* o = sel.back();
    if (is_folder(o)) return static_cast<TUIFolder*>(o);
    return o->parent ? o->parent : &doc_;
}

// Tests the rules itself, so a caller need not have asked Enabled. The uses of sel[0] below rely
// on this test, which demands exactly one selected object for those actions.
void LayersPanel::Run(PanelAction action) {
    if (dialog_shown_ && action != PanelAction::Unselect) return;
    if (!Enabled(action)) return;
    auto sel = Selection();
    switch (action) {
        case PanelAction::AddCatalog:
        case PanelAction::AddGroup:
        case PanelAction::ToolPoint:
        case PanelAction::ToolLine:
        case PanelAction::ToolPolygon: {
            TUIFolder* parent = AddParent();
            // Nothing is added by hand inside a group; the user gets the message and the host is
            // not called.
            if (parent->IsInsideGroup()) {
                host_.Error(kGroupAddError, kErrorCaption);
                return;
            }
            // Indexed by the action's number, so the five adding actions must be the first in
            // PanelAction, in this same order.
            static const UIKind kinds[] = {UIKind::Folder, UIKind::Group, UIKind::Point,
                                           UIKind::Line, UIKind::Polygon};
            host_.AddObject(kinds[static_cast<int>(action)], parent);
            return;
        }
        case PanelAction::OpenFile:
            host_.OpenFile();
            return;
        case PanelAction::SaveFile:
            host_.SaveObject(sel[0]);
            return;
        case PanelAction::EditItem:
            host_.EditObject(sel[0]);
            return;
        case PanelAction::ShowObject:
            host_.ShowObject(sel[0]);
            return;
        case PanelAction::Unselect:
            ClearSelection();
            return;
        case PanelAction::DeleteItem:
            delete_selection();
            return;
    }
}

// Asks first, then removes the selected objects with all they contain. The pointers in sel are
// held over the question, during which the group timers are stopped; they are started again
// whatever the answer.
void LayersPanel::delete_selection() {
    auto sel = Selection();
    if (sel.empty()) return;
    host_.StopGroupTimers();
    bool one = sel.size() == 1;
    bool yes = one ? host_.Ask(kDeleteOneQuestion, kDeleteOneCaption)
                   : host_.Ask(kDeleteManyQuestion, kDeleteManyCaption);
    if (yes) {
        // The next selection: the node before the first one, else its parent.
        HTREEITEM first = NodeOf(sel.front());
        HTREEITEM prev = first ? tree_->GetPrevSiblingItem(first) : nullptr;
        // Kept as an id because handles and pointers may be gone after the loop. With A, B, C and
        // D, of which B and C are deleted, A is selected next; with A deleted it is the parent, or
        // nothing at the top level.
        Id next = prev ? static_cast<Id>(tree_->GetItemData(prev)) : IdOf(sel.front()->parent);
        selection_.clear();
        for (auto it = sel.rbegin(); it != sel.rend(); ++it) {
            TUIObject* o = *it;
            // Everything below goes with it: the map side is told first.
            std::vector<TUIObject*> stack{o};
            while (!stack.empty()) {
                TUIObject* x = stack.back();
                stack.pop_back();
                // The host is told while the object still exists, a folder before its contents.
                host_.ObjectRemoving(x);
                if (is_folder(x))
                    for (auto& c : static_cast<TUIFolder*>(x)->children) stack.push_back(c.get());
            }
            // The node goes before the object, while the maps still name both.
            if (HTREEITEM n = NodeOf(o)) remove_node(n);
            TUIFolder* parent = o->parent ? o->parent : &doc_;
            std::unique_ptr<TUIObject> gone = parent->RemoveChild(o);
            gone.reset();  // a group leaves the document's group list as it goes
        }
        if (TUIObject* n = Resolve(next); n && n != &doc_)
            Click(n, false, false);
        else
            ClearSelection();
        host_.RepaintMap();
    }
    host_.StartGroupTimers();
}

// ---- check boxes and colours ---------------------------------------------------------

void LayersPanel::set_checks(TUIObject* object) {
    HTREEITEM node = NodeOf(object);
    if (!node) return;
    // The node and everything below it, then its folders up to the root
    // (a folder is shown while any of its objects is).
    std::vector<HTREEITEM> stack{node};
    while (!stack.empty()) {
        HTREEITEM n = stack.back();
        stack.pop_back();
        if (TUIObject* o = ObjectOf(n)) tree_->SetCheck(n, o->GetVisible());
        for (HTREEITEM c = tree_->GetChildItem(n); c; c = tree_->GetNextSiblingItem(c))
            stack.push_back(c);
    }
    for (HTREEITEM p = tree_->GetParentItem(node); p; p = tree_->GetParentItem(p))
        if (TUIObject* o = ObjectOf(p)) tree_->SetCheck(p, o->GetVisible());
}

// Carries a box changed in the tree over to the objects. It walks the document and not the nodes,
// so objects hidden from the tree by hide_nested are switched as well.
void LayersPanel::on_check(HTREEITEM node) {
    TUIObject* o = ObjectOf(node);
    if (!o) return;
    bool on = tree_->GetCheck(node);
    // A folder's box shows or hides everything in it.
    std::vector<TUIObject*> stack{o};
    while (!stack.empty()) {
        TUIObject* x = stack.back();
        stack.pop_back();
        x->SetVisible(on);
        if (is_folder(x))
            for (auto& c : static_cast<TUIFolder*>(x)->children) stack.push_back(c.get());
    }
    // Runs after all objects are set, because the boxes of the folders above depend on the new
    // state below them.
    set_checks(o);
    host_.VisibilityChanged(o);
    host_.RepaintMap();
}

// The order of the tests is the priority: a hidden object has the hidden colour whatever else
// applies. The final 0 is black.
std::uint32_t LayersPanel::NodeColor(TUIObject* object) const {
    if (!object->GetVisible()) return kHiddenNodeColor;
    if (is_folder(object) && !doc_.IsUserObject(object)) return kBrandFolderColor;
    if (object->kind == UIKind::Point && static_cast<TUIMapObject*>(object)->address_mode)
        return kAddressPointColor;
    return 0;
}

// ---- drag and drop --------------------------------------------------------------------

bool LayersPanel::BeginDrag() {
    if (dialog_shown_) return false;
    dragged_.clear();
    for (TUIObject* o : Selection()) dragged_.push_back(IdOf(o));
    dragging_ = !dragged_.empty();
    if (dragging_) host_.StopGroupTimers();
    return dragging_;
}

bool LayersPanel::CanDrop(TUIObject* target) const {
    if (!dragging_) return false;
    // Where the objects would land: the document for null, a folder itself, or the folder that
    // holds a plain object.
    TUIFolder* folder = !target             ? &doc_
                        : is_folder(target) ? static_cast<TUIFolder*>(target)
                                            : (target->parent ? target->parent : &doc_);
    for (Id id : dragged_) {
        TUIObject* d = Resolve(id);
        if (!d) return false;
        if (d == target) return false;
        // Climbs from the destination to the root, so that a folder cannot be moved into itself or
        // its own contents. Dropping F on an object inside F gives F as the destination and is
        // refused at the first step.
        if (is_folder(d))
            for (const TUIObject* a = folder; a; a = a->parent)
                if (a == d) return false;
    }
    return true;
}

// Moves the dragged objects, first in the document and then in the tree. A refused drop ends the
// drag as a cancelled one and gives false.
bool LayersPanel::Drop(TUIObject* target) {
    if (!CanDrop(target)) {
        CancelDrag();
        return false;
    }
    // Collected before anything moves, because remove_node erases ids from dragged_ and would
    // change a list being walked.
    std::vector<TUIObject*> moving;
    for (Id id : dragged_)
        if (TUIObject* o = Resolve(id)) moving.push_back(o);
    dragging_ = false;
    dragged_.clear();
    tree_->SetRedraw(false);
    std::vector<TUIObject*> placed;
    for (TUIObject* o : moving) {
        if (HTREEITEM n = NodeOf(o)) remove_node(n);
        TUIFolder* from = o->parent ? o->parent : &doc_;
        // RemoveChild hands over ownership, so the raw pointer stays valid while owned moves on to
        // the new folder.
        std::unique_ptr<TUIObject> owned = from->RemoveChild(o);
        if (!owned) continue;
        if (target && is_folder(target)) {
            static_cast<TUIFolder*>(target)->AddChild(std::move(owned));
        } else if (target) {
            TUIFolder* into = target->parent ? target->parent : &doc_;
            if (!into->InsertChild(std::move(owned), target)) continue;
        } else {
            doc_.AddChild(std::move(owned));
        }
        placed.push_back(o);
    }
    // Nodes are made after all moves, when ObjectAdded can read the final order of the children.
    for (TUIObject* o : placed) ObjectAdded(o);
    tree_->SetRedraw(true);
    selection_.clear();
    // The objects received new ids with their new nodes, so the selection is refilled from the
    // pointers.
    for (TUIObject* o : placed) selection_.push_back(IdOf(o));
    anchor_ = selection_.empty() ? 0 : selection_.front();
    host_.RepaintMap();
    host_.StartGroupTimers();
    return true;
}

void LayersPanel::CancelDrag() {
    // Without a drag nothing happens, so the timers are started here only to answer the stop made
    // by BeginDrag. Releasing the mouse capture is up to the tree window.
    if (!dragging_) return;
    dragging_ = false;
    dragged_.clear();
    host_.StartGroupTimers();
}

}  // namespace sketch
