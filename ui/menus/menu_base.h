// Menus assembled from command objects when they are shown.
//
// Commands and sub-menus are added in any order.  Building the Win32 menu
// sorts the items by placement code, leaves out unavailable commands and
// empty sub-menus, greys disabled commands (a disabled command never shows a
// check), checks checked ones, puts a separator wherever the group part of
// the placement code changes, and shows each command's shortcut after a TAB.
// Item ids are the command ids of the window's action container, so choosing
// an item sends that id to the window, which runs the registered command.
//
// Items whose codes have no group part (no colon) sort first and start no
// group: a menu in which no shown item has a group part builds no menu at
// all.  Commands are meant to carry codes of the form group:item; codes
// without a colon are those of ribbon tabs and groups.
#pragma once

#include <memory>
#include <vector>

#include "api/menus.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_object.h"
#include "platform/com/module_lock.h"
#include "platform/win32/menu.h"
#include "ui/commands/action_container.h"

namespace NorvUtil {

namespace Private {

// A sub-menu as its parent sees it: the public interface plus the build.
struct ISubMenuPrivate : NorvCore::ISubMenu {
    static constexpr IID iid = make_guid("{70A09166-D522-4CE6-B3C5-7416946CB384}");
    using base = NorvCore::ISubMenu;
    // A new Win32 popup menu owned by the caller, or null when nothing shows.
    virtual HMENU BuildSubMenu() = 0;
};
_COM_SMARTPTR_TYPEDEF(ISubMenuPrivate);

}  // namespace Private

// The shared part of popup menus and sub-menus.
class MenuBase {
public:
    // One entry of a menu.
    class IMenuItemBase {
    public:
        virtual ~IMenuItemBase() = default;
        virtual _bstr_t GetPlacementCode() = 0;
        // Appends the item (and a separator before it when its group differs
        // from `previous`, which is not empty); the group to carry on.
        virtual _bstr_t AppendTo(HMENU menu, const _bstr_t& previous) = 0;
        // True when the item stands for that command (its ICommandAction).
        virtual bool Wraps(NorvCore::ICommandAction* command) = 0;
    };
    class MenuItemCommand;
    class MenuItemSubMenu;

    // container: the window's action container; null makes every addition fail.
    explicit MenuBase(std::shared_ptr<ActionContainer> container)
        : container_(std::move(container)) {}
    virtual ~MenuBase();

    // E_INVALIDARG: not a command, or one without appearance or placement;
    // E_FAIL: no container, a failed query or registration.  The same
    // command added twice makes two items.
    HRESULT AddControl(IUnknown* control);
    // Removes the first item of that command; E_INVALIDARG when there is
    // none (sub-menus cannot be removed).
    HRESULT RemoveControl(IUnknown* control);
    // E_POINTER: null out; E_INVALIDARG: null code or caption; E_FAIL: no
    // container.
    HRESULT AddSubMenu(BSTR placement_code, BSTR caption, NorvCore::ISubMenu** out);

    // The Win32 popup menu, owned by the caller, or null when no item shows.
    HMENU BuildMenu();

    size_t ItemCount() const { return items_.size(); }
    const std::shared_ptr<ActionContainer>& Container() const { return container_; }

protected:
    std::shared_ptr<ActionContainer> container_;
    std::vector<std::unique_ptr<IMenuItemBase>> items_;
};

// A sub-menu: a placement code, a caption and items of its own; it shares
// its parent's action container.
class SubMenu : public com_object<SubMenu, Private::ISubMenuPrivate, NorvCore::IControlPlacement>,
                public MenuBase {
public:
    static Private::ISubMenuPrivate* Create(std::shared_ptr<ActionContainer> container,
                                            const _bstr_t& placement_code, const _bstr_t& caption);

    HRESULT AddControl(IUnknown* control) override { return MenuBase::AddControl(control); }
    HRESULT RemoveControl(IUnknown* control) override { return MenuBase::RemoveControl(control); }
    HRESULT AddSubMenu(BSTR code, BSTR caption, NorvCore::ISubMenu** out) override {
        return MenuBase::AddSubMenu(code, caption, out);
    }
    HRESULT get_PlacementCode(BSTR* out) override;  // ISubMenu and IControlPlacement
    HRESULT get_Caption(BSTR* out) override;
    HMENU BuildSubMenu() override { return BuildMenu(); }

    const _bstr_t& placement_code() const { return placement_code_; }
    const _bstr_t& caption() const { return caption_; }

protected:
    friend class com_object<SubMenu, Private::ISubMenuPrivate, NorvCore::IControlPlacement>;
    SubMenu(std::shared_ptr<ActionContainer> container, const _bstr_t& code, const _bstr_t& caption)
        : MenuBase(std::move(container)), placement_code_(code), caption_(caption) {}

private:
    _bstr_t placement_code_;
    _bstr_t caption_;
    module_lock module_lock_;
};

}  // namespace NorvUtil
