// NorvRibbonLayerGroup: the group of the layers tab that shows and hides the
// map information layers: a three-state check box per top-level node of the
// legend tree (a node with children drops down a check box per child), then
// the button that opens the layers panel.  It follows the legend tree: when
// nodes come or go it rebuilds its check boxes from the frame's idle queue.
// The group also holds the command that opens the floating layers window.
//
// The legend tree, the layer commands and the frame's delayed actions are
// built above this folder; the city window hands the group a
// NorvLayersSource over them (shared by the group, its copies and their
// check boxes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "ui/ribbon/delayed_action.h"
#include "ui/ribbon/norv_check_box.h"
#include "ui/ribbon/norv_ribbon_group.h"

class NorvRibbonContext;
class NorvRibbonTab;

using NorvLayerKey = std::uintptr_t;

// A node of the legend tree as the group shows it.
struct NorvLayerNode {
    NorvLayerKey key = 0;
    std::u16string name;
    std::u16string placement_code;
    _com_ptr_t<IUnknown> icon;  // a raster or a bag of rasters, or null
    std::vector<NorvLayerNode> children;
};

// Told when nodes are added to or removed from the legend tree.
class NorvLayersListener {
public:
    virtual ~NorvLayersListener() = default;
    virtual void OnLayerNodeAdded() = 0;
    virtual void OnLayerNodeRemoved() = 0;
};

class NorvLayersSource {
public:
    virtual ~NorvLayersSource() = default;
    // The children of the tree's root item (the top nodes while the root has
    // no node in the tree).
    virtual std::vector<NorvLayerNode> GetLayerNodes() = 0;
    // The tree state of a node: 0 shown, 1 hidden, 2 partly shown; throws
    // std::runtime_error "No such node in legend tree".
    virtual int GetLayerState(NorvLayerKey key) = 0;
    // A click on a node's check mark: shows a node hidden or partly shown,
    // else hides it, with all its descendants.
    virtual void ToggleLayer(NorvLayerKey key) = 0;
    // Listeners are held weakly.
    virtual void AddLayersListener(const std::weak_ptr<NorvLayersListener>& listener) = 0;
    // The commands that open the floating layers window and the layers panel.
    virtual _com_ptr_t<IUnknown> CreateLayersWindowCommand() = 0;
    virtual _com_ptr_t<IUnknown> CreateLayersPanelCommand() = 0;
    // Hands an action to the frame's idle queue.
    virtual void PostDelayedAction(DelayedAction* action) = 0;
};

// The check-box state of a tree state: 0 gives checked, 2 indeterminate,
// anything else unchecked.
int LayerCheckState(int tree_state);

class NorvRibbonLayerGroup;

// Rebuilds its group at the next idle pass after nodes came or went.
class LayersEventHandler : public NorvLayersListener, public DelayedAction {
public:
    LayersEventHandler(NorvRibbonLayerGroup* group, NorvLayersSource* source)
        : group_(group), source_(source) {}
    void OnLayerNodeAdded() override;
    void OnLayerNodeRemoved() override;
    void Run(int32_t) override;

private:
    NorvRibbonLayerGroup* group_;
    NorvLayersSource* source_;
};

class LayerItemCheckBox : public NorvCheckBox {
public:
    // A box for a node: caption and tooltip its name, description its
    // placement code, its icon among the view's command icons under the
    // box's id, and a drop-down of boxes for its children.
    LayerItemCheckBox(NorvRibbonContext* context, NorvLayersSource* source,
                      const NorvLayerNode& node);
    ~LayerItemCheckBox() override;

    NorvLayerKey GetKey() const { return key_; }
    int ToggleState() override;
    int QueryState() override;
    const CXTPImageManagerIcon* GetIcon() override;
    void OnUpdate() override;
    std::unique_ptr<CXTPControl> CreateCopy() const override;
    void CopyFrom(const CXTPControl& src) override;

private:
    // Registers the icon under an id while a box or a copy holds it.
    struct IconEntry {
        IconEntry(NorvRibbonContext* context, uint16_t id, IUnknown* icon);
        ~IconEntry();
        NorvRibbonContext* context;
        uint16_t id;
        bool set = false;
    };
    LayerItemCheckBox(NorvRibbonContext* context, NorvLayersSource* source,
                      std::shared_ptr<NorvCheckBoxIDKeeper> keeper);
    NorvLayersSource* source_;
    NorvLayerKey key_ = 0;
    std::shared_ptr<IconEntry> icon_entry_;
};

class NorvRibbonLayerGroup : public NorvRibbonGroup {
public:
    NorvRibbonLayerGroup() = default;
    ~NorvRibbonLayerGroup() override;

    // The group, initialised, listening to the source's tree, with the
    // window and panel commands made; its check boxes come with the first
    // rebuild.
    static std::unique_ptr<NorvRibbonLayerGroup> Create(
        NorvRibbonContext* context, std::shared_ptr<NorvLayersSource> source, NorvRibbonTab* tab,
        const std::u16string& caption, const std::u16string& tag,
        const std::u16string& placement_code, uint16_t id);

    // The check boxes again from the tree (the panel button stays).
    void Rebuild();
    IUnknown* GetWindowCommand() const { return window_command_.GetInterfacePtr(); }
    IUnknown* GetPanelCommand() const { return panel_command_.GetInterfacePtr(); }
    NorvLayersSource* GetSource() const { return source_.get(); }

    std::unique_ptr<CXTPRibbonGroup> CreateCopy() const override;
    void Copy(const CXTPRibbonGroup* src) override;

private:
    void listen();
    std::shared_ptr<NorvLayersSource> source_;  // shared with the group's copies
    _com_ptr_t<IUnknown> window_command_;
    _com_ptr_t<IUnknown> panel_command_;
    std::shared_ptr<LayersEventHandler> listener_;
};
