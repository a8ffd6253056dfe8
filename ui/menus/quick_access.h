// The quick-access toolbar's rules: which ribbon controls may go there, how
// a control is remembered (its item), and the saved choice in the registry.
//
// An item is {type, tag}: "group" with a group's tag, "norv_action" with a
// command's tag, or "button" with a toolkit button's id in decimal.  The
// choice is kept under the current user's
//   Software\Velloran\Norv\Common\ribbon_bar\NorvQuickAccess
// as one sub-key per item, "item0", "item1", ..., each with the REG_SZ
// values "type" and "tag".  The list is loaded once while the ribbon is
// built; controls are matched to its items as the ribbon adds them, so a
// copy goes to its saved place whatever order the groups come in; the list
// is saved from the toolbar when the window closes (items whose controls
// never showed up are not written again).
//
// The ribbon owns the toolkit's controls and describes each one to these
// rules as a QuickAccessControl.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/menu.h"
#include "ui/commands/action_container.h"

namespace NorvUtil {

inline constexpr const char16_t* kQuickAccessGroup = u"group";
inline constexpr const char16_t* kQuickAccessAction = u"norv_action";
inline constexpr const char16_t* kQuickAccessButton = u"button";
// The radius-search button of the main search group: a toolkit button that
// may go on the toolbar without a command object.
inline constexpr int kRadiusSearchButtonId = 32800;

struct QuickAccessItem {
    std::u16string type;
    std::u16string tag;
    // The ribbon control matched to this item since the window opened (not
    // owned), null until then.
    const void* control = nullptr;

    // Equal items have the same type and tag.
    friend bool operator==(const QuickAccessItem& a, const QuickAccessItem& b) {
        return a.type == b.type && a.tag == b.tag;
    }
};

// What the rules need to know of one ribbon control.
struct QuickAccessControl {
    const void* identity = nullptr;           // the toolkit control
    int id = 0;                               // its command id
    bool is_group_popup = false;              // the control that stands for a whole group
    std::optional<std::u16string> group_tag;  // a group pop-up's group, when it has one
    bool is_push_button = false;
    bool on_plugin_popup_bar = false;  // on the drop-down bar of a plug-in's pop-up command
};

// The item of a control, or none (a group pop-up without a group, a
// control that is neither a command nor a push button).
std::optional<QuickAccessItem> QuickAccessItemOf(const QuickAccessControl& control,
                                                 ActionContainer* container);

// Hides the entries "&Настроить" / "&Еще команды..." (9607) and "[Команды]"
// (9613) of the toolkit's quick-access menus and enables "&Уменьшить Ленту"
// (9612) only while the frame is not compact.
void AdjustQuickAccessMenu(HMENU menu, bool frame_compact);

class QuickAccessList {
public:
    explicit QuickAccessList(std::shared_ptr<ActionContainer> container)
        : container_(std::move(container)) {}

    // Reads the saved choice; with no saved choice (or a registry that
    // cannot be read), the print menu and the overview command.  Malformed
    // sub-keys are skipped one by one; nothing is thrown.
    void Load();
    // Writes the items of the toolbar's controls, in toolbar order (controls
    // without an item are left out).  The new list is written completely
    // before it replaces the old one, so an interrupted save keeps a whole
    // list.  Nothing is thrown; false when the list could not be saved.
    // The ribbon then empties the toolbar, so that the toolkit's own state
    // saved next holds none of its controls.
    bool Save(const std::vector<QuickAccessControl>& toolbar);

    // The saved item a control stands for: a command's by its tag, else a
    // button's by its id.
    std::optional<size_t> FindSavedItem(const QuickAccessControl& control) const;
    std::optional<size_t> FindSavedGroup(std::u16string_view group_tag) const;

    // Where a control goes that matches saved item i: whether it may join
    // (Admits) and the control of the first later item already matched,
    // before whose copy it goes (null: at the end).  Item i is matched to the
    // control either way.
    struct Place {
        bool admitted = false;
        const void* before = nullptr;
    };
    Place PlaceSaved(size_t i, const QuickAccessControl& control, bool toolkit_accepts,
                     const std::vector<QuickAccessControl>& toolbar);

    // Whether the control may join the toolbar: the toolkit must accept it;
    // controls on a plug-in pop-up's bar and controls whose item is on the
    // toolbar already are refused; a control without a command may join
    // only as a group pop-up or as the radius-search button; a command that
    // answers ICommandQuickAccessOptions decides itself.
    bool Admits(const QuickAccessControl& control, bool toolkit_accepts,
                const std::vector<QuickAccessControl>& toolbar) const;

    const std::vector<QuickAccessItem>& Items() const { return items_; }
    void SetItems(std::vector<QuickAccessItem> items) { items_ = std::move(items); }

private:
    std::shared_ptr<ActionContainer> container_;
    std::vector<QuickAccessItem> items_;
};

}  // namespace NorvUtil
