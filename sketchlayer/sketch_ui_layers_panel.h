// The layers panel's tree: the layer document shown on the toolkit's tree
// view with check boxes for visibility, a selection of several siblings
// (Ctrl and Shift), drag and drop that moves objects inside the document,
// and the panel's actions (add, edit, delete, show, save, unselect) with
// their enabled rules and the context menu.
//
// Tree items carry ids, never object pointers: an id is resolved through
// the panel's table, which forgets every id of a subtree before the objects
// go (a delete through the panel, a group reloaded), so a stale id resolves
// to nothing instead of to freed memory.  The tree is filled in one pass
// with the redraw off and without pumping messages.
//
// What needs the map or a window of its own (the properties dialog, file
// dialogs, showing an object, the shapes) is asked of the panel's host.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/toolkit/image_list.h"
#include "platform/toolkit/tree_view.h"
#include "sketchlayer/layer_document.h"

namespace sketch {

enum class PanelAction {
    AddCatalog,
    AddGroup,
    ToolPoint,
    ToolLine,
    ToolPolygon,
    OpenFile,
    SaveFile,
    EditItem,
    DeleteItem,
    Unselect,
    ShowObject,
};

struct PanelActionInfo {
    const char* name;     // the action's name in the panel
    const char* caption;  // menu text
    const char* hint;
    int image;             // index in the toolbar images, -1 for none
    const char* shortcut;  // "" for none
};
const PanelActionInfo& ActionInfo(PanelAction action);
// The context menu, top to bottom; an empty entry is a separator.
const std::vector<std::optional<PanelAction>>& ContextMenuActions();

inline constexpr const char* kGroupAddError = "Невозможно добавить объект в обновляемую группу";
inline constexpr const char* kErrorCaption = "Ошибка";
inline constexpr const char* kDeleteOneQuestion = "Удалить объект?";
inline constexpr const char* kDeleteOneCaption = "Удаление объекта";
inline constexpr const char* kDeleteManyQuestion = "Удалить объекты?";
inline constexpr const char* kDeleteManyCaption = "Удаление объектов";

// Node text colours.
inline constexpr std::uint32_t kHiddenNodeColor = 0x808080;
inline constexpr std::uint32_t kBrandFolderColor = 255;
inline constexpr std::uint32_t kAddressPointColor = 32768;

// What the panel asks of the plug-in around it.
class LayersPanelHost {
public:
    virtual ~LayersPanelHost() = default;
    // A Yes/No question with the question icon; true for Yes.
    virtual bool Ask(const std::string& text, const std::string& caption) = 0;
    virtual void Error(const std::string& text, const std::string& caption) = 0;
    virtual void RepaintMap() {}
    // The object is about to be freed (its shape leaves the map).
    virtual void ObjectRemoving(TUIObject* object) { (void)object; }
    // An object's visibility changed through its check box.
    virtual void VisibilityChanged(TUIObject* object) { (void)object; }
    // Opens the properties dialog for a new object of the kind under parent.
    virtual void AddObject(UIKind kind, TUIFolder* parent) {
        (void)kind;
        (void)parent;
    }
    virtual void EditObject(TUIObject* object) { (void)object; }
    virtual void ShowObject(TUIObject* object) { (void)object; }
    virtual void OpenFile() {}
    virtual void SaveObject(TUIObject* object) { (void)object; }
    virtual void StopGroupTimers() {}
    virtual void StartGroupTimers() {}
};

class LayersTreeView;

class LayersPanel {
public:
    using Id = std::uint64_t;              // 0 is no object
    static constexpr Id kRootId = ~Id(0);  // the document itself

    LayersPanel(TUIDocument& document, LayersPanelHost& host);
    ~LayersPanel();
    LayersPanel(const LayersPanel&) = delete;
    LayersPanel& operator=(const LayersPanel&) = delete;

    // The tree window in parent.
    bool Create(HWND parent, const RECT& rect, UINT id);
    CXTPTreeView& tree();

    // Fills the tree from the document (all nodes anew).
    void Rebuild();
    // The group's children were read again: its nodes are built anew.
    void GroupReloaded(TUIGroup* group);
    // A new object was added to the document under its parent: it gets a
    // node (and its parent node is expanded).
    void ObjectAdded(TUIObject* object);
    // An object's name, picture or children changed.
    void ObjectChanged(TUIObject* object);

    // The properties dialog closed with "Сохранить": the copy is written into
    // the object of edited (0 for a new object, which goes under parent) and
    // its node is made or refreshed.  Null, writing nothing, when the object
    // or the parent went while the dialog was open.
    TUIObject* CommitEdit(const class TUIProxy& proxy, Id edited, Id parent);

    // ---- ids -------------------------------------------------------------------------
    Id IdOf(const TUIObject* object) const;
    // The object of an id; null once it is gone.
    TUIObject* Resolve(Id id) const;
    HTREEITEM NodeOf(const TUIObject* object) const;
    TUIObject* ObjectOf(HTREEITEM node) const;

    // ---- selection (siblings only) ---------------------------------------------------
    // A click on a node: alone, Ctrl toggles it, Shift takes the range from
    // the last plain click among its siblings.  A node that is no sibling
    // of the selection starts a new selection.
    void Click(TUIObject* object, bool ctrl, bool shift);
    void ClearSelection();
    // The selected objects in the document's order.
    std::vector<TUIObject*> Selection() const;
    bool IsSelected(const TUIObject* object) const;

    // ---- actions ---------------------------------------------------------------------
    bool Enabled(PanelAction action) const;
    void Run(PanelAction action);
    // The parent a new object goes to (the selected folder or group, else
    // the selected object's folder, else the root).
    TUIFolder* AddParent() const;
    // While the properties dialog is shown every action does nothing.
    void SetDialogShown(bool shown) { dialog_shown_ = shown; }
    bool dialog_shown() const { return dialog_shown_; }

    // ---- drag and drop ---------------------------------------------------------------
    // Takes the selection as the dragged objects; false with none.
    bool BeginDrag();
    // Whether a drop on the object (null: empty space) is accepted.
    bool CanDrop(TUIObject* target) const;
    // Moves the dragged objects: into a folder or group, in front of
    // another object, or to the end of the root; false when refused.
    bool Drop(TUIObject* target);
    void CancelDrag();
    bool dragging() const { return dragging_; }

    // The text colour of an object's node.
    std::uint32_t NodeColor(TUIObject* object) const;

    // ---- tree pictures ---------------------------------------------------------------
    // The tree's image list: the seven default pictures (folder, group,
    // point, line, polygon, note, notes folder), then the objects' own
    // pictures as they appear (one image a picture file).
    HIMAGELIST tree_images() const { return tree_images_; }
    // The image of an object's node: its own picture (a file in the
    // document's resource folder, outside the default indexes), else its
    // default picture (its index, else its kind's; a notes folder's).
    int TreeImageOf(const TUIObject* object);

    // ---- the context menu ------------------------------------------------------------
    // The menu's item ids: kMenuFirstId plus the action.
    static constexpr UINT kMenuFirstId = 100;
    // Opens the context menu at a screen position and runs the chosen
    // action; items the enabled rules refuse are greyed (all but "Снять
    // выделение" while the properties dialog is shown).
    void ShowContextMenu(POINT screen);

private:
    friend class LayersTreeView;
    HTREEITEM add_nodes(TUIObject* object, HTREEITEM parent, HTREEITEM after);
    void forget_subtree(HTREEITEM node);
    void remove_node(HTREEITEM node);
    void delete_selection();
    bool sibling_of_selection(const TUIObject* object) const;
    void set_checks(TUIObject* object);
    void on_check(HTREEITEM node);

    TUIDocument& doc_;
    LayersPanelHost& host_;
    std::unique_ptr<LayersTreeView> tree_;
    Id next_id_ = 1;
    std::unordered_map<Id, TUIObject*> objects_;
    std::unordered_map<const TUIObject*, Id> ids_;
    std::unordered_map<Id, HTREEITEM> nodes_;
    std::vector<Id> selection_;  // in click order
    Id anchor_ = 0;
    std::vector<Id> dragged_;
    bool dragging_ = false;
    bool dialog_shown_ = false;
    bool filling_ = false;
    HIMAGELIST tree_images_ = nullptr;
    std::unordered_map<std::string, int> picture_images_;  // picture file -> image
};

}  // namespace sketch
