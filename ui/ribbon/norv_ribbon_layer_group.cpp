/*
 * Keeps a group of check boxes in step with the legend tree behind a NorvLayersSource. A tree
 * change reaches the group's LayersEventHandler, which posts itself to the idle queue; its Run
 * calls Rebuild, which reads the nodes again and makes new boxes. A box stores a node's key but no
 * layer state in its own fields, so clicks and queries go to the source. Copies start out empty
 * and are filled in by CopyFrom or Copy.
 */
#include "ui/ribbon/norv_ribbon_layer_group.h"

#include "platform/toolkit/command_bar.h"
#include "platform/toolkit/command_bars.h"
#include "platform/toolkit/image_manager.h"
#include "ui/ribbon/ribbon_context.h"

int LayerCheckState(int tree_state) {
    switch (tree_state) {
        case 0:
            return NorvCheckBox::kChecked;
        case 2:
            return NorvCheckBox::kIndeterminate;
        default:
            return NorvCheckBox::kUnchecked;
    }
}

// The listener -----------------------------------------------------------------

void LayersEventHandler::OnLayerNodeAdded() {
    // Posting instead of rebuilding here lets Run read the tree later, once the change is over;
    // until then the old boxes stay.
    if (source_) source_->PostDelayedAction(this);
}

void LayersEventHandler::OnLayerNodeRemoved() {
    if (source_) source_->PostDelayedAction(this);
}

void LayersEventHandler::Run(int32_t) {
    if (group_) group_->Rebuild();
}

// The check boxes ---------------------------------------------------------------

LayerItemCheckBox::IconEntry::IconEntry(NorvRibbonContext* c, uint16_t i, IUnknown* icon)
    : context(c), id(i) {
    if (context && icon) {
        try {
            // A throw leaves set false, so the box goes on without an icon and the destructor has
            // nothing to remove.
            set = context->SetCommandIcon(id, icon);
        } catch (...) {
        }
    }
}

// Runs when the last box sharing the entry lets go of it. The catch matters, since an exception
// leaving a destructor would end the program.
LayerItemCheckBox::IconEntry::~IconEntry() {
    if (context && set) {
        try {
            context->RemoveCommandIcon(id);
        } catch (...) {
        }
    }
}

LayerItemCheckBox::LayerItemCheckBox(NorvRibbonContext* context, NorvLayersSource* source,
                                     const NorvLayerNode& node)
    : NorvCheckBox(context), source_(source), key_(node.key) {
    SetCaption(node.name);
    SetTooltip(node.name);
    SetDescription(node.placement_code);
    // Registered under the id cut to 16 bits, while GetIcon looks it up by the full id; the two
    // agree for ids up to 65535.
    icon_entry_ = std::make_shared<IconEntry>(context, static_cast<uint16_t>(GetID()),
                                              node.icon.GetInterfacePtr());
    if (!node.children.empty()) {
        CXTPPopupBar* drop = GetPopupBar();
        for (const NorvLayerNode& child : node.children)
            drop->GetControls()->Add(std::make_unique<LayerItemCheckBox>(context, source, child));
    }
}

LayerItemCheckBox::LayerItemCheckBox(NorvRibbonContext* context, NorvLayersSource* source,
                                     std::shared_ptr<NorvCheckBoxIDKeeper> keeper)
    : NorvCheckBox(context, std::move(keeper)), source_(source) {}

LayerItemCheckBox::~LayerItemCheckBox() = default;

int LayerItemCheckBox::ToggleState() {
    if (!source_) return kUnchecked;
    // Read first, because the result is worked out from it: 2, partly shown, becomes 0 and gives
    // kChecked, while 0 becomes 1 and gives kUnchecked.
    const int before = source_->GetLayerState(key_);
    source_->ToggleLayer(key_);
    // The tree applies the new state to the node and its descendants; its
    // stored states follow at the next idle pass.
    return LayerCheckState(before == 1 || before == 2 ? 0 : 1);
}

int LayerItemCheckBox::QueryState() {
    return source_ ? LayerCheckState(source_->GetLayerState(key_)) : kUnchecked;
}

const CXTPImageManagerIcon* LayerItemCheckBox::GetIcon() {
    CXTPCommandBars* bars = GetCommandBars();
    if (!bars || !icon_entry_ || !icon_entry_->set) return nullptr;
    return bars->GetImageManager()->GetImage(static_cast<uint32_t>(GetID()), 16);
}

void LayerItemCheckBox::OnUpdate() {
    NorvCheckBox::OnUpdate();
    // The boxes of the drop-down refresh with it.
    if (CXTPCommandBar* drop = GetCommandBar())
        for (int i = 0; i < drop->GetControls()->GetCount(); ++i)
            drop->GetControls()->GetAt(i)->OnUpdate();
}

std::unique_ptr<CXTPControl> LayerItemCheckBox::CreateCopy() const {
    // Plain new, as make_unique can't reach the private constructor. The copy has key 0 and no
    // icon entry until CopyFrom.
    return std::unique_ptr<CXTPControl>(new LayerItemCheckBox(GetContext(), source_, nullptr));
}

void LayerItemCheckBox::CopyFrom(const CXTPControl& src) {
    NorvCheckBox::CopyFrom(src);
    if (auto* s = dynamic_cast<const LayerItemCheckBox*>(&src)) {
        source_ = s->source_;
        key_ = s->key_;
        // Sharing the entry keeps the icon registered until the original and its copies are all
        // gone.
        icon_entry_ = s->icon_entry_;
    }
}

// The group ---------------------------------------------------------------------------

std::unique_ptr<NorvRibbonLayerGroup> NorvRibbonLayerGroup::Create(
    NorvRibbonContext* context, std::shared_ptr<NorvLayersSource> source, NorvRibbonTab* tab,
    const std::u16string& caption, const std::u16string& tag, const std::u16string& code,
    uint16_t id) {
    auto g = CreateAs<NorvRibbonLayerGroup>(context, tab, caption, tag, code, id);
    g->source_ = std::move(source);
    // Needs source_ in place, since the handler is built around that pointer and registered with
    // it.
    g->listen();
    if (g->source_) {
        g->window_command_ = g->source_->CreateLayersWindowCommand();
        g->panel_command_ = g->source_->CreateLayersPanelCommand();
    }
    return g;
}

NorvRibbonLayerGroup::~NorvRibbonLayerGroup() {
    // The boxes point at the source: they go before it.
    GetControls()->RemoveAll();
    listener_.reset();
    panel_command_.Release();
    window_command_.Release();
}

void NorvRibbonLayerGroup::listen() {
    listener_ = std::make_shared<LayersEventHandler>(this, source_.get());
    if (source_) source_->AddLayersListener(listener_);
}

void NorvRibbonLayerGroup::Rebuild() {
    // The panel button, once added, comes last, because boxes go in ahead of it from index 0. With
    // three boxes and the button, three removals at 0 leave just the button.
    CXTPControls* controls = GetControls();
    while (controls->GetCount() > 1) controls->RemoveAt(0);
    if (controls->GetCount() == 0 && panel_command_) {
        if (CXTPControl* panel = AddControl(panel_command_.GetInterfacePtr()))
            panel->SetBeginGroup(true);
    }
    if (!source_) return;
    std::vector<NorvLayerNode> nodes = source_->GetLayerNodes();
    int index = 0;
    for (const NorvLayerNode& node : nodes) {
        if (!node.key) continue;  // a node without an item
        auto box = std::make_unique<LayerItemCheckBox>(GetContext(), source_.get(), node);
        // Taken before the move, as the order in which the arguments of Add are evaluated isn't
        // fixed.
        const int id = box->GetID();
        // index counts boxes, not nodes: keys 5, 0 and 7 give positions 0 and 1.
        controls->Add(std::move(box), id, index++);
    }
    if (CXTPCommandBar* bar = GetParentBar()) bar->DelayLayout();
}

std::unique_ptr<CXTPRibbonGroup> NorvRibbonLayerGroup::CreateCopy() const {
    return std::make_unique<NorvRibbonLayerGroup>();
}

void NorvRibbonLayerGroup::Copy(const CXTPRibbonGroup* src) {
    NorvRibbonGroup::Copy(src);
    if (auto* s = dynamic_cast<const NorvRibbonLayerGroup*>(src)) {
        source_ = s->source_;
        window_command_ = s->window_command_;
        panel_command_ = s->panel_command_;
        // A copy follows the tree with a listener of its own.
        listen();
    }
}
