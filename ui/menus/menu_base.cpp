/*
 * Turns a list of commands and sub-menus into a Win32 popup menu each time one is asked for.
 * AddControl and AddSubMenu wrap what they are given in items; BuildMenu sorts these and passes
 * the last shown group from one AppendTo to the next, which is how separators are placed. A
 * sub-menu item builds its own menu through the same BuildMenu, so nesting is recursive. A command
 * item holds its id in the shared action container for as long as it lives, so the ids in a built
 * menu stay registered only while the items exist.
 */
#include "ui/menus/menu_base.h"

#include <algorithm>
#include <new>

#include "platform/com/com_guard.h"
#include "ui/commands/bstr_out.h"
#include "ui/commands/com_query.h"
#include "ui/commands/placement_code.h"
#include "util/shortcut_text.h"

namespace NorvUtil {
namespace {

// Puts a separator before an item of another group; false when that fails.
bool separate(HMENU menu, const _bstr_t& previous, const _bstr_t& group) {
    // An empty previous group means that nothing grouped has been shown yet, so a menu never
    // starts with a separator.
    if (previous.length() == 0 || previous.view() == group.view()) return true;
    return AppendMenuW(menu, MF_SEPARATOR, 0, nullptr) != FALSE;
}

}  // namespace

// A command with its registration: the item owns id_ and frees it when destroyed. The optional
// interfaces may be null, and AppendTo asks for the state anew at each build.
class MenuBase::MenuItemCommand final : public MenuBase::IMenuItemBase {
public:
    MenuItemCommand(std::shared_ptr<ActionContainer> container, uint16_t id,
                    NorvCore::ICommandActionPtr command, NorvCore::IControlAppearancePtr appearance,
                    NorvCore::IControlPlacementPtr placement,
                    NorvCore::ICommandAcceleratorPtr accelerator,
                    NorvCore::IControlStatePtr control_state,
                    NorvCore::ICommandStatePtr command_state)
        : container_(std::move(container)),
          id_(id),
          command_(std::move(command)),
          appearance_(std::move(appearance)),
          placement_(std::move(placement)),
          accelerator_(std::move(accelerator)),
          control_state_(std::move(control_state)),
          command_state_(std::move(command_state)) {}
    // The item shares ownership of the container, so the container is still there even if the
    // menu's other holders have gone.
    ~MenuItemCommand() override { container_->UnregisterById(id_); }

    _bstr_t GetPlacementCode() override {
        _bstr_t code;
        if (FAILED(placement_->get_PlacementCode(code.GetAddress()))) return _bstr_t();
        return code;
    }

    _bstr_t AppendTo(HMENU menu, const _bstr_t& previous) override {
        try {
            UINT flags = MF_STRING;
            // Returning `previous` for a hidden command makes it leave no trace: with groups a, b,
            // c and b's only command unavailable, c is compared with a and a single separator
            // appears.
            if (command_state_) {
                if (!AnswersTrue(&NorvCore::ICommandState::get_Available,
                                 command_state_.GetInterfacePtr()))
                    return previous;
                if (AnswersTrue(&NorvCore::ICommandState::get_Enabled,
                                command_state_.GetInterfacePtr())) {
                    if (AnswersTrue(&NorvCore::ICommandState::get_Checked,
                                    command_state_.GetInterfacePtr()))
                        flags |= MF_CHECKED;
                } else {
                    // Checked is not even asked for here, so a greyed item carries no check.
                    flags |= MF_GRAYED;
                }
            } else if (control_state_) {
                // With only IControlState a command can be hidden but neither greyed nor checked.
                if (!AnswersTrue(&NorvCore::IControlState::get_Available,
                                 control_state_.GetInterfacePtr()))
                    return previous;
            }
            _bstr_t group = PlacementCodeGroup(GetPlacementCode());
            if (!separate(menu, previous, group)) return previous;
            _bstr_t caption;
            check_hresult(appearance_->get_Caption(caption.GetAddress()));
            std::u16string text(caption.view());
            if (accelerator_) {
                int32_t value = 0;
                // A command without a shortcut may answer S_FALSE with 0, which SUCCEEDED lets
                // through, so the value is tested too.
                if (SUCCEEDED(accelerator_->get_Accelerator(&value)) && value != 0) {
                    text += u'\t';
                    text += unicore::shortcut_text(static_cast<uint32_t>(value));
                }
            }
            if (!AppendMenuW(menu, flags, id_, text.c_str())) return previous;
            return group;
        } catch (...) {
            // A command that fails is left out, and the rest of the menu is still built.
            return previous;
        }
    }

    bool Wraps(NorvCore::ICommandAction* command) override {
        // Compares interface pointers, so RemoveControl has to query the control for
        // ICommandAction just as AddControl did.
        return command_.GetInterfacePtr() == command;
    }

private:
    std::shared_ptr<ActionContainer> container_;
    uint16_t id_;
    NorvCore::ICommandActionPtr command_;
    NorvCore::IControlAppearancePtr appearance_;
    NorvCore::IControlPlacementPtr placement_;
    NorvCore::ICommandAcceleratorPtr accelerator_;
    NorvCore::IControlStatePtr control_state_;
    NorvCore::ICommandStatePtr command_state_;
};

class MenuBase::MenuItemSubMenu final : public MenuBase::IMenuItemBase {
public:
    explicit MenuItemSubMenu(Private::ISubMenuPrivatePtr sub) : sub_(std::move(sub)) {}

    _bstr_t GetPlacementCode() override {
        _bstr_t code;
        if (FAILED(sub_->get_PlacementCode(code.GetAddress()))) return _bstr_t();
        return code;
    }

    _bstr_t AppendTo(HMENU menu, const _bstr_t& previous) override {
        HMENU built = nullptr;
        try {
            // Built before anything is added to the parent, since only the result tells whether
            // the sub-menu has something to show.
            built = sub_->BuildSubMenu();
            if (!built) return previous;  // an empty sub-menu is left out
            _bstr_t group = PlacementCodeGroup(GetPlacementCode());
            _bstr_t caption;
            // Read before the separator is added, so a failure here leaves the parent menu
            // unchanged.
            check_hresult(sub_->get_Caption(caption.GetAddress()));
            if (separate(menu, previous, group) &&
                AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(built),
                            std::u16string(caption.view()).c_str()))
                return group;  // the parent owns the sub-menu now
        } catch (...) {
        }
        // Reached only when the parent did not take the sub-menu; destroying the parent would not
        // free it then.
        if (built) DestroyMenu(built);
        return previous;
    }

    bool Wraps(NorvCore::ICommandAction*) override { return false; }

private:
    Private::ISubMenuPrivatePtr sub_;
};

MenuBase::~MenuBase() = default;

HRESULT MenuBase::AddControl(IUnknown* control) {
    if (!control) return E_INVALIDARG;
    return com_guarded([&]() -> HRESULT {
        NorvCore::ICommandActionPtr command;
        try {
            command = OptionalInterface<NorvCore::ICommandAction>(control);
        } catch (...) {
            // A query that throws is E_FAIL, while one that merely finds no such interface is
            // E_INVALIDARG below.
            return E_FAIL;
        }
        if (!command) return E_INVALIDARG;
        if (!container_) return E_FAIL;
        try {
            auto appearance = OptionalInterface<NorvCore::IControlAppearance>(control);
            auto placement = OptionalInterface<NorvCore::IControlPlacement>(control);
            // Checked before Register, so a refused control takes up no id.
            if (!appearance || !placement) return E_INVALIDARG;
            auto accelerator = OptionalInterface<NorvCore::ICommandAccelerator>(control);
            auto control_state = OptionalInterface<NorvCore::IControlState>(control);
            auto command_state = OptionalInterface<NorvCore::ICommandState>(control);
            uint16_t id = container_->Register(control);
            if (id == 0) return E_FAIL;
            std::unique_ptr<IMenuItemBase> item;
            try {
                item = std::make_unique<MenuItemCommand>(container_, id, command, appearance,
                                                         placement, accelerator, control_state,
                                                         command_state);
            } catch (...) {
                // No item exists yet to free the id in its destructor, so it must be given back
                // here.
                container_->UnregisterById(id);
                throw;
            }
            items_.push_back(std::move(item));  // on failure the item unregisters itself
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    });
}

HRESULT MenuBase::RemoveControl(IUnknown* control) {
    if (!control) return E_INVALIDARG;
    try {
        NorvCore::ICommandActionPtr command = OptionalInterface<NorvCore::ICommandAction>(control);
        if (!command) return E_INVALIDARG;
        // Removes one item per call: a command added twice needs two removals. The search follows
        // the present order of items_, which BuildMenu changes.
        auto it = std::find_if(items_.begin(), items_.end(),
                               [&](const auto& item) { return item->Wraps(command); });
        if (it == items_.end()) return E_INVALIDARG;
        items_.erase(it);  // the item's destructor unregisters the command
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT MenuBase::AddSubMenu(BSTR placement_code, BSTR caption, NorvCore::ISubMenu** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!placement_code || !caption) return E_INVALIDARG;
    if (!container_) return E_FAIL;
    try {
        // `false` takes over the reference that Create returns instead of adding one. The strings
        // are copied, so the caller keeps its own.
        Private::ISubMenuPrivatePtr sub(
            SubMenu::Create(container_, _bstr_t(placement_code, true), _bstr_t(caption, true)),
            false);
        // The item holds its own reference, and the caller gets another below. If this throws,
        // `out` stays null and the new sub-menu is released.
        items_.push_back(std::make_unique<MenuItemSubMenu>(sub));
        *out = sub;
        (*out)->AddRef();
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HMENU MenuBase::BuildMenu() {
    if (items_.empty()) return nullptr;
    HMENU menu = CreatePopupMenu();
    if (!menu) return nullptr;
    try {
        // Each code is read once; equivalent codes keep the order of adding.
        std::vector<std::pair<_bstr_t, size_t>> order;
        order.reserve(items_.size());
        for (size_t i = 0; i < items_.size(); ++i)
            order.emplace_back(items_[i]->GetPlacementCode(), i);
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
            return PlacementCodeLess()(a.first, b.first);
        });
        std::vector<std::unique_ptr<IMenuItemBase>> sorted;
        // Reserving before the first move means that no push_back can throw halfway, when items_
        // already holds emptied pointers.
        sorted.reserve(items_.size());
        for (auto& [code, i] : order) sorted.push_back(std::move(items_[i]));
        items_ = std::move(sorted);
        _bstr_t previous(std::u16string_view{});
        // For shown groups a, a, b, `previous` runs from empty to a, a, b, with one separator
        // before the last item.
        for (auto& item : items_) previous = item->AppendTo(menu, previous);
        // A group still empty after the loop means that no grouped item was shown.
        if (previous.length() != 0) return menu;
    } catch (...) {
    }
    // Also frees the sub-menus already attached, as DestroyMenu is recursive.
    DestroyMenu(menu);
    return nullptr;
}

Private::ISubMenuPrivate* SubMenu::Create(std::shared_ptr<ActionContainer> container,
                                          const _bstr_t& placement_code, const _bstr_t& caption) {
    try {
        return com_object::create<Private::ISubMenuPrivate>(std::move(container), placement_code,
                                                            caption);
    } catch (const std::bad_alloc&) {
        // Gives callers one kind of COM error for lack of memory; AddSubMenu turns it into E_FAIL.
        _com_issue_error(E_OUTOFMEMORY);
    }
}

HRESULT SubMenu::get_PlacementCode(BSTR* out) {
    return CopyBstrOut(placement_code_, out);
}

HRESULT SubMenu::get_Caption(BSTR* out) {
    return CopyBstrOut(caption_, out);
}

}  // namespace NorvUtil
