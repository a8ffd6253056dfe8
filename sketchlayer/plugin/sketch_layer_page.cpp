/*
 * Shows the layer tree with a column of buttons below it as a child window in the host's side
 * page, and runs the properties dialog for new and edited objects. The host asks a small COM
 * control for the window; the control builds the page and keeps it in a slot shared with the
 * plug-in. A button runs a panel action, and adding or editing opens the dialog on a copy of the
 * object, which is written back by id when accepted. Work that must not run inside the current
 * call, such as destroying the dialog or reporting a change, is posted to the page's own window.
 */
#include "sketchlayer/plugin/sketch_layer_page.h"

#include "sketchlayer/sketch_ui_tree_pictures.h"

#include "api/directory.h"
#include "platform/com/com_object.h"
#include "platform/shell/message_box.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "shell/dialogs/dialog_controls.h"
#include "shell/dialogs/dialog_window.h"
#include "util/utf8.h"

namespace sketch {

namespace {

constexpr const char16_t* kClassName = u"NorvSketchLayerPage";
constexpr UINT kTreeId = 1200;
// The dialog's end is handled once its own call has returned.
constexpr UINT kDialogClosed = WM_USER + 0x5B1;
// A change of the map's objects, reported once its message is done.
constexpr UINT kMapChanged = WM_USER + 0x5B2;

class PageControl final : public com_object<PageControl, NorvCore::ICustomPageWindow> {
public:
    explicit PageControl(std::shared_ptr<LayerPageSlot> slot) : slot_(std::move(slot)) {}

    // An earlier page is destroyed before a new one is built. The new page enters the slot only
    // after Create has succeeded; otherwise its unique_ptr destroys it along with a half-built
    // window. Exceptions become E_FAIL so that none reaches the host.
    HRESULT CreatePageWindow(HWND host, HWND* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!host || !IsWindow(host)) return E_INVALIDARG;
        try {
            if (!slot_ || !slot_->document) return E_FAIL;  // the layers closed
            slot_->page.reset();
            auto page = std::make_unique<SketchLayerPage>(*slot_->document, slot_->tools);
            page->SetChanged(slot_->changed);
            page->SetServices(slot_->services);
            RECT client{};
            GetClientRect(host, &client);
            if (!page->Create(host, client)) return E_FAIL;
            *out = page->GetHwnd();
            slot_->page = std::move(page);
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT OnHostDestroyed() override {
        // The host destroys the page's window with its own.
        if (slot_) slot_->page.reset();
        return S_OK;
    }

private:
    std::shared_ptr<LayerPageSlot> slot_;
};

}  // namespace

// The position in this list is the button's identity: Create derives the control id and caption
// from it, layout the place, and Proc the action. DeleteItem, at index 6, has the id
// kFirstButtonId + 6, so reordering the list needs no change elsewhere.
const std::vector<PanelAction>& SketchLayerPage::Buttons() {
    static const std::vector<PanelAction> buttons = {
        PanelAction::AddCatalog, PanelAction::AddGroup, PanelAction::ToolPoint, PanelAction::ToolLine,
        PanelAction::ToolPolygon, PanelAction::EditItem, PanelAction::DeleteItem,
    };
    return buttons;
}

SketchLayerPage::SketchLayerPage(TUIDocument& document, std::shared_ptr<sketch_plugin::ToolHost> tools)
    : tools_(std::move(tools)), panel_(document, *this) {}

SketchLayerPage::~SketchLayerPage() {
    dialog_.reset();  // its tool leaves the map first
    if (hwnd_) {
        // Messages sent during DestroyWindow then find no page and go to the default handling, not
        // to an object being destroyed.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

bool SketchLayerPage::Create(HWND parent, const RECT& rect) {
    NorvShell::RegisterDialogClass(kClassName, &SketchLayerPage::Proc, COLOR_BTNFACE + 1);
    hwnd_ = CreateWindowExW(0, kClassName, u"", WS_CHILD | WS_VISIBLE, rect.left, rect.top, rect.right - rect.left,
                            rect.bottom - rect.top, parent, nullptr, nullptr, nullptr);
    if (!hwnd_) return false;
    // Messages sent while CreateWindowExW runs come before this and get default handling, the
    // first WM_SIZE included, which is why layout() is called by hand below.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    RECT client{};
    GetClientRect(hwnd_, &client);
    // On failure the window stays in hwnd_, and the destructor removes it.
    if (!panel_.Create(hwnd_, client, kTreeId)) return false;
    for (std::size_t i = 0; i < Buttons().size(); ++i)
        NorvShell::CreateDialogButton(hwnd_, kFirstButtonId + static_cast<int>(i),
                                      unicore::from_utf8(ActionInfo(Buttons()[i]).caption), RECT{0, 0, 10, 10}, false);
    layout();
    panel_.Rebuild();
    return true;
}

void SketchLayerPage::layout() {
    if (!hwnd_) return;
    RECT c{};
    GetClientRect(hwnd_, &c);
    int n = static_cast<int>(Buttons().size());
    // The tree gets what the buttons leave. If kButtonHeight were 24, a page 400 high would give
    // 400 - 7 * 24 - 4 = 228 for the tree. On a page too short for the buttons the tree shrinks to
    // 0 and the last buttons run past the lower edge.
    int buttons_top = std::max<int>(0, c.bottom - n * kButtonHeight - 4);
    MoveWindow(panel_.tree().GetSafeHwnd(), 0, 0, c.right, buttons_top, TRUE);
    for (int i = 0; i < n; ++i)
        MoveWindow(GetDlgItem(hwnd_, kFirstButtonId + i), 2, buttons_top + 2 + i * kButtonHeight, c.right - 4,
                   kButtonHeight - 2, TRUE);
}

LRESULT SketchLayerPage::Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<SketchLayerPage*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self) {
        switch (message) {
            case WM_SIZE:
                self->layout();
                return 0;
            case WM_COMMAND: {
                // Ids outside the button range give an index below 0 or past the end and fall
                // through to the default handling.
                int i = LOWORD(static_cast<DWORD>(wparam)) - kFirstButtonId;
                if (i >= 0 && i < static_cast<int>(Buttons().size())) {
                    self->panel_.Run(Buttons()[i]);
                    return 0;
                }
                break;
            }
            case kDialogClosed:
                // The dialog goes before the proxy, because it was given a reference to it in
                // open().
                self->dialog_.reset();
                self->proxy_.reset();
                return 0;
            case kMapChanged:
                // Cleared before the callback, so a change made during it posts a message of its
                // own.
                self->change_posted_ = false;
                if (self->changed_) self->changed_();
                return 0;
            case WM_NCDESTROY:
                // The handle is dead after this message. With hwnd_ null the destructor does not
                // destroy it a second time, and layout(), map_changed() and AddPointAt() return
                // early.
                self->hwnd_ = nullptr;
                SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
                break;
            default:
                break;
        }
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Anything but Yes, such as a closed box, counts as no.
bool SketchLayerPage::Ask(const std::string& text, const std::string& caption) {
    return platform::message_box(caption, text, platform::MB_YESNO | platform::MB_ICONQUESTION, hwnd_) ==
           platform::IDYES;
}

void SketchLayerPage::Error(const std::string& text, const std::string& caption) {
    platform::message_box(caption, text, platform::MB_OK | platform::MB_ICONERROR, hwnd_);
}

void SketchLayerPage::AddObject(UIKind kind, TUIFolder* parent) {
    // One dialog at a time. dialog_ stays set until kDialogClosed is handled, so a click that
    // arrives just after the dialog closes is still turned away here.
    if (!parent || dialog_) return;
    // A new point starts where the map is looking.
    std::optional<GeoPoint> centre;
    double lon = 0, lat = 0;
    if (kind == UIKind::Point && tools_ && tools_->MapCentre(lon, lat)) {
        GeoPoint at{};
        at.lon = lon;
        at.lat = lat;
        centre = at;
    }
    // The id 0 in place of an edited object marks a new one, and the parent's id says where it
    // goes; EditObject passes them the other way round.
    open(TUIProxy::CreateNew(kind, *parent, centre), 0, panel_.IdOf(parent));
}

void SketchLayerPage::EditObject(TUIObject* object) {
    if (!object || dialog_) return;
    open(TUIProxy::CreateFrom(*object), panel_.IdOf(object), 0);
}

// True means that the dialog opened with the given position, not that a point was added: that is
// decided when the dialog closes.
bool SketchLayerPage::AddPointAt(double longitude, double latitude) {
    TUIFolder* parent = panel_.AddParent();
    if (!parent || dialog_ || !hwnd_) return false;
    GeoPoint at{};
    at.lon = longitude;
    at.lat = latitude;
    open(TUIProxy::CreateNew(UIKind::Point, *parent, at), 0, panel_.IdOf(parent));
    return dialog_ != nullptr;
}

void SketchLayerPage::map_changed() {
    if (!hwnd_ || change_posted_) return;
    // Several changes before the message is handled end in one report. If posting fails the flag
    // stays false, so the next change tries again.
    change_posted_ = PostMessageW(hwnd_, kMapChanged, 0, 0) != FALSE;
}

void SketchLayerPage::enable_buttons(bool enabled) {
    for (std::size_t i = 0; i < Buttons().size(); ++i)
        EnableWindow(GetDlgItem(hwnd_, kFirstButtonId + static_cast<int>(i)), enabled ? TRUE : FALSE);
}

// Keeps the copy in proxy_ for as long as the dialog lives, and remembers the icon and tree
// picture it started with so that store_icon can go back to them. Ids are kept instead of
// pointers, because the object or folder may be gone by the time the dialog closes.
void SketchLayerPage::open(TUIProxy proxy, LayersPanel::Id edited, LayersPanel::Id parent) {
    proxy_ = std::make_unique<TUIProxy>(std::move(proxy));
    opened_icon_ = proxy_->icon;
    opened_tree_file_ = proxy_->tree_picture_file;
    opened_tree_index_ = proxy_->tree_image_index;
    edited_ = edited;
    parent_ = parent;
    dialog_ = std::make_unique<SketchPropertiesDialog>();
    dialog_->address = services_.address;
    dialog_->find_building = services_.find_building;
    dialog_->icon_folder = services_.icon_folder;
    // A new object is not in the tree yet, so its folder stands in for it when the resource folder
    // is looked up.
    if (TUIObject* owner = panel_.Resolve(edited ? edited : parent); owner && services_.resource_folder)
        dialog_->resource_folder = services_.resource_folder(*owner);
    TUIObject* folder = parent ? panel_.Resolve(parent) : nullptr;
    // The kind is checked before the cast, since the id may resolve to an object that is no
    // folder. For an edit parent is 0 and this stays null.
    const TUIFolder* named_under = folder && (folder->kind == UIKind::Folder || folder->kind == UIKind::Group)
                                       ? static_cast<const TUIFolder*>(folder)
                                       : nullptr;
    // The tree and buttons are blocked before the dialog appears; a dialog that does not open
    // undoes this below.
    panel_.SetDialogShown(true);
    enable_buttons(false);
    HWND owner = hwnd_ ? GetAncestor(hwnd_, GA_ROOT) : nullptr;
    if (!dialog_->Edit(owner, *proxy_, named_under, tools_, [this](bool accepted) { closed(accepted); })) {
        dialog_.reset();
        proxy_.reset();
        panel_.SetDialogShown(false);
        enable_buttons(true);
    }
}

void SketchLayerPage::closed(bool accepted) {
    panel_.SetDialogShown(false);
    enable_buttons(true);
    // Has to come before CommitEdit, because it may put the old icon back into the proxy that is
    // about to be written.
    if (accepted && proxy_) store_icon();
    // Written by ids: an object gone meanwhile is not written to.
    if (accepted && proxy_ && panel_.CommitEdit(*proxy_, edited_, parent_)) map_changed();
    // The dialog and its copy go once the dialog's own call has returned.
    if (hwnd_) PostMessageW(hwnd_, kDialogClosed, 0, 0);
}

void SketchLayerPage::store_icon() {
    TUIProxy& p = *proxy_;
    if (!services_.resource_folder) return;
    // The layers of the edited object, or of the folder a new one goes into.
    TUIObject* owner = panel_.Resolve(edited_ ? edited_ : parent_);
    if (!owner) return;
    const std::string folder = services_.resource_folder(*owner);
    std::string why;
    // The map icon of a point, folder or group.
    const bool has_icon = p.kind == UIKind::Point || p.kind == UIKind::Folder || p.kind == UIKind::Group;
    // Storing is tried for an unchanged icon too, but its failure passes without a message, as the
    // last condition is then false.
    if (has_icon && !p.icon.file.empty() &&
        !StoreIconInResources(p.icon.file, services_.icon_folder, folder, why) && !(p.icon == opened_icon_)) {
        // An icon the object had already is left to the map's own fallback.
        p.icon = opened_icon_;
        Error("Значок не сохранен в папке слоев:\n" + why, "Ошибка");
    }
    // The tree picture of its own, taken from the same icons.
    const bool own_tree_picture =
        !p.tree_picture_file.empty() && (p.tree_image_index < 0 || p.tree_image_index >= kDefaultTreePictureCount);
    // Unlike the map icon, an unchanged tree picture is not stored again, since the comparison
    // comes first.
    if (own_tree_picture && p.tree_picture_file != opened_tree_file_ &&
        !StoreIconInResources(p.tree_picture_file, services_.icon_folder, folder, why)) {
        p.tree_picture_file = opened_tree_file_;
        // File and index go back together, because the index decides whether the file is used as
        // the object's own picture.
        p.tree_image_index = opened_tree_index_;
        Error("Значок не сохранен в папке слоев:\n" + why, "Ошибка");
    }
}

IUnknown* NewLayerPageControl(std::shared_ptr<LayerPageSlot> slot) {
    // The reference made by create passes to the caller, as a PageControlGetter must hand out. The
    // control shares the slot, so it may outlive the plug-in's hold on it.
    return static_cast<NorvCore::ICustomPageWindow*>(PageControl::create(std::move(slot)));
}

}  // namespace sketch
