/*
 * Builds the pop-up panel that shows the legend tree inside a command bar, and supplies the layers
 * ribbon group with its data. The panel button builds its bar on first request and keeps it: a
 * custom control hosting the tree container's window, then the command that opens the layers
 * window. When the bar is copied, the control asks the source window for a second container.
 * MapInfoLayersSource translates between the group and the legend tree, looking the tree up
 * through the context on each call and passing its additions and removals to the group's
 * listeners.
 */
#include "mapview/infolayers/layers_panel.h"

#include <stdexcept>

#include "mapview/infolayers/map_info_layer_commands.h"
#include "mapview/infolayers/map_info_layers_window.h"
#include "platform/win32/menu.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "ui/menus/popup_menu.h"

namespace NorvMap {

// The custom control ------------------------------------------------------------

ResizableCustomControl::ResizableCustomControl(std::shared_ptr<TreeContainer> container)
    : container_(std::move(container)) {
    if (container_ && container_->Window()) SetControl(container_->Window());
}

ResizableCustomControl::~ResizableCustomControl() {
    // Only a window made for a copy belongs to the control; the original's window is destroyed by
    // the button that made the container. The window may already be gone with its parent, hence
    // the IsWindow test.
    if (own_window_ && IsWindow(own_window_)) DestroyWindow(own_window_);
}

SIZE ResizableCustomControl::GetSize(HDC dc, XTPBarPosition pos) {
    SIZE s = CXTPControlCustom::GetSize(dc, pos);
    // The control is widened to match the one after it in the bar, measured once while the cached
    // width is negative. With an own width of 180 and a neighbour of 220 the answer is 220; a
    // narrower neighbour changes nothing. Without a neighbour the measuring is tried again next
    // time.
    if (cached_width_ < 0 && parent_) {
        const CXTPControls* controls = parent_->GetControls();
        if (CXTPControl* next = controls->GetAt(controls->IndexOf(this) + 1))
            cached_width_ = next->GetSize(dc, pos).cx;
    }
    if (cached_width_ > s.cx) s.cx = cached_width_;
    return s;
}

void ResizableCustomControl::SetRect(const RECT& r) {
    CXTPControlCustom::SetRect(r);
}

void ResizableCustomControl::SetFocused(bool f) {
    // Windows does not give the keyboard focus to a disabled window, so it is enabled before the
    // base class acts.
    if (f)
        if (HWND h = GetControlWindow(); h && !IsWindowEnabled(h)) EnableWindow(h, TRUE);
    CXTPControlCustom::SetFocused(f);
}

std::unique_ptr<CXTPControl> ResizableCustomControl::CreateCopy() const {
    // The copy starts without a container; CopyFrom gives it a window.
    return std::unique_ptr<CXTPControl>(new ResizableCustomControl());
}

void ResizableCustomControl::CopyFrom(const CXTPControl& src) {
    CXTPControlCustom::CopyFrom(src);
    auto* s = dynamic_cast<const ResizableCustomControl*>(&src);
    HWND source = s ? s->GetControlWindow() : nullptr;
    if (!source || !IsWindow(source)) return;
    // A window cannot stand in two bars: the copy hosts a container of its
    // own, made by the source's.
    HWND made = reinterpret_cast<HWND>(SendMessageW(source, kCloneContainerMessage, 0, 0));
    if (!made) return;
    own_window_ = made;
    SetControl(made);
}

// The layers panel command --------------------------------------------------------

ShowMapInfoLayerPopupButton::~ShowMapInfoLayerPopupButton() {
    // The order matters: the bar's control hosts the container window, so the bar is closed and
    // dropped before that window is destroyed.
    if (bar_) bar_->ClosePopup();
    bar_.reset();
    if (container_ && container_->Window()) DestroyWindow(container_->Window());
    container_.reset();
}

HRESULT ShowMapInfoLayerPopupButton::get_PopupControl(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = static_cast<NorvUtil::Private::ICommandBarKeeperInternal*>(this);
    // The caller receives its own reference, as COM requires of an out pointer.
    AddRef();
    return S_OK;
}

std::shared_ptr<CXTPPopupBar> ShowMapInfoLayerPopupButton::GetKeptPopupBar() {
    if (!bar_) {
        try {
            build();
        } catch (...) {
            bar_.reset();
        }
        // The empty bar gives callers something to use after a failure but is not kept, so the
        // next request builds again.
        if (!bar_) return std::make_shared<CXTPPopupBar>();
    }
    return bar_;
}

// Assembles the bar in a local and stores it in bar_ as the last step, so an exception on the way
// leaves no half-built bar behind. A missing container or menu only leaves out its part.
void ShowMapInfoLayerPopupButton::build() {
    InfoLayerContext& context = InfoLayerContextOf(Context());
    // The tree container, a child of the map window until the bar takes it.
    container_ = TreeContainer::Create(&context, context.GetMapWindow(), 1);
    auto bar = std::make_shared<CXTPPopupBar>();
    bar->SetCommandBars(context.GetCommandBars());
    if (container_) bar->GetControls()->Add(std::make_unique<ResizableCustomControl>(container_));
    // The window command after a separator, loaded from a menu of the
    // window (which registers it with the action container).
    menu_.Attach(context.CreatePopupMenu());
    if (menu_) {
        IUnknown* command = nullptr;
        if (SUCCEEDED(
                ShowMapInfoLayerWindow::Create(context.GetCommandButtonContext(), &command))) {
            menu_->AddControl(command);
            // Create handed over one reference, which is given back once the menu has the command.
            command->Release();
        }
        NorvUtil::Private::IPopupMenuInternalPtr internal(menu_.GetInterfacePtr());
        HMENU h = nullptr;
        if (internal && SUCCEEDED(internal->PrepareMenu(nullptr, &h)) && h) {
            CXTPPopupBar loaded;
            loaded.LoadMenu(h);
            // The handle is no longer needed once its entries have been loaded as controls.
            DestroyMenu(h);
            bool first = true;
            // Taking the first control each time empties the temporary bar and keeps the order of
            // the entries. Only the first one moved begins a group, which draws the separator
            // below the tree.
            while (loaded.GetControls()->GetCount() > 0) {
                std::unique_ptr<CXTPControl> c =
                    loaded.GetControls()->Detach(loaded.GetControls()->GetAt(0));
                if (first) c->SetBeginGroup(true);
                first = false;
                bar->GetControls()->Add(std::move(c));
            }
        }
    }
    if (container_) EnableWindow(container_->Window(), TRUE);
    bar_ = std::move(bar);
}

// The source of the layers ribbon group ------------------------------------------------

namespace {

// Copies a legend item and, by recursion, everything below it into the group's own node type.
// Children without an item are skipped together with their subtrees.
NorvLayerNode node_of(const LegendTreeNode& n) {
    NorvLayerNode out;
    if (!n.item) return out;
    out.key = n.item->GetKey();
    out.name = n.item->GetName();
    out.placement_code = n.item->GetPlacementCode();
    // Attach takes over the reference returned by GetIcon without adding another.
    out.icon.Attach(n.item->GetIcon());
    for (const LegendTreeNode& c : n.children)
        if (c.item) out.children.push_back(node_of(c));
    return out;
}

}  // namespace

// Hears the legend tree for one listener of the group.
class MapInfoLayersSource::bridge : public IMapInfoLayerDataTreeNotifyHandler {
public:
    // The listener is held weakly, so the bridge does not prolong its life; once it is gone,
    // notifications do nothing. State changes are not forwarded, so the group has to ask
    // GetLayerState for them.
    explicit bridge(std::weak_ptr<NorvLayersListener> l) : listener(std::move(l)) {}
    void OnStateChanged(const LegendItemPtr&, int) override {}
    void OnItemAdded(const LegendItemPtr&, int, const LegendItemPtr&) override {
        if (auto l = listener.lock()) l->OnLayerNodeAdded();
    }
    void OnItemRemoved(const LegendItemPtr&) override {
        if (auto l = listener.lock()) l->OnLayerNodeRemoved();
    }
    std::weak_ptr<NorvLayersListener> listener;
};

std::vector<NorvLayerNode> MapInfoLayersSource::GetLayerNodes() {
    std::shared_ptr<MapInfoLayerDataTree> tree = context_->GetMapInfoLayerDataTree();
    std::vector<NorvLayerNode> out;
    // Starts at the root's children, so the root itself does not appear as a layer.
    for (const LegendTreeNode& n : tree->GetChildren(tree->GetRootItem()))
        if (n.item) out.push_back(node_of(n));
    return out;
}

int MapInfoLayersSource::GetLayerState(NorvLayerKey key) {
    std::shared_ptr<MapInfoLayerDataTree> tree = context_->GetMapInfoLayerDataTree();
    return tree->GetItemState(tree->FindItem(key));
}

void MapInfoLayersSource::ToggleLayer(NorvLayerKey key) {
    context_->GetMapInfoLayerDataTree()->ToggleItem(key);
}

void MapInfoLayersSource::AddLayersListener(const std::weak_ptr<NorvLayersListener>& listener) {
    // Bridges of listeners that went are dropped (the tree drops them too).
    std::erase_if(bridges_, [](const std::shared_ptr<bridge>& b) { return b->listener.expired(); });
    auto b = std::make_shared<bridge>(listener);
    // This list holds the bridge beyond the end of the call, for as long as its listener lives or
    // until a later call prunes it.
    bridges_.push_back(b);
    context_->GetMapInfoLayerDataTree()->AddNotifyHandler(b);
}

_com_ptr_t<IUnknown> MapInfoLayersSource::CreateLayersWindowCommand() {
    IUnknown* out = nullptr;
    ShowMapInfoLayerWindow::Create(context_->GetCommandButtonContext(), &out);
    // The false adopts the reference from Create instead of adding one, which would leak the
    // command. If Create sets nothing, the result is a null pointer.
    return _com_ptr_t<IUnknown>(out, false);
}

_com_ptr_t<IUnknown> MapInfoLayersSource::CreateLayersPanelCommand() {
    IUnknown* out = nullptr;
    ShowMapInfoLayerPopupButton::Create(context_->GetCommandButtonContext(), &out);
    return _com_ptr_t<IUnknown>(out, false);
}

void MapInfoLayersSource::PostDelayedAction(DelayedAction* action) {
    context_->PostDelayedAction(action);
}

std::unique_ptr<NorvRibbonLayerGroup> CreateLayersRibbonGroup(
    InfoLayerContext* context, NorvRibbonContext* ribbon_context, NorvRibbonTab* tab,
    const std::u16string& caption, const std::u16string& tag, const std::u16string& code,
    uint16_t id) {
    return NorvRibbonLayerGroup::Create(ribbon_context,
                                        std::make_shared<MapInfoLayersSource>(context), tab,
                                        caption, tag, code, id);
}

}  // namespace NorvMap
