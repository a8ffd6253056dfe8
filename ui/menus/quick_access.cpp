/*
 * Translates between ribbon controls and {type, tag} items, and keeps the ordered item list in the
 * registry. QuickAccessItemOf gives a control its identity, which Save writes and Admits compares
 * to refuse duplicates. Load fills items_ with unmatched entries; the FindSaved methods then give
 * an index for PlaceSaved, which records the control in that entry and derives its position from
 * later entries already matched. The order of items_ is therefore the toolbar order, and Load must
 * come before any matching because it drops earlier matches.
 */
#include "ui/menus/quick_access.h"

#include <map>
#include <string_view>

#include "api/commands.h"
#include "platform/registry/winreg.h"
#include "ui/commands/command_id_pool.h"
#include "util/registry.h"

namespace NorvUtil {
namespace {

constexpr const char16_t* kListKey = u"NorvQuickAccess";
// The new list is written here first, then renamed over the old one.
constexpr const char16_t* kStagingKey = u"NorvQuickAccess.new";
// Counted without the closing NUL, so read_text accepts up to (4096 + 1) * 2 = 8194 bytes.
constexpr size_t kLongestText = 4096;  // units of a saved type or tag

std::u16string ribbon_bar_path() {
    return NorvCommon::settings_key_path(u"Common") + u"\\ribbon_bar";
}

std::u16string decimal(int64_t n) {
    std::string d = std::to_string(n);
    return std::u16string(d.begin(), d.end());
}

struct key_holder {
    HKEY key = nullptr;
    ~key_holder() {
        if (key) RegCloseKey(key);
    }
};

// The command an id stands for, or null.
_com_ptr_t<IUnknown> command_of(int id, ActionContainer* container) {
    if (!container || !IsCommandId(static_cast<uint32_t>(id))) return nullptr;
    // The false makes the smart pointer take over the reference from GetCommand without adding
    // another.
    return _com_ptr_t<IUnknown>(container->GetCommand(static_cast<uint16_t>(id)), false);
}

// The tag of a command that answers IControlAppearance.
std::optional<std::u16string> tag_of(IUnknown* command) {
    if (!command) return std::nullopt;
    NorvCore::IControlAppearancePtr appearance(command);
    if (!appearance) return std::nullopt;
    BSTR tag = nullptr;
    // A failed get_Tag gives an empty tag, not none: the control still counts as a command and
    // does not fall back to its button id.
    if (FAILED(appearance->get_Tag(&tag))) return std::u16string();
    std::u16string text(bstr_view(tag));
    SysFreeString(tag);
    return text;
}

// A REG_SZ value up to its first NUL; none when missing, of another type or
// too long.
std::optional<std::u16string> read_text(HKEY key, const char16_t* name) {
    DWORD type = 0, size = 0;
    // The first query asks only for type and size, so the limit is checked before anything is
    // allocated.
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ || size > (kLongestText + 1) * 2)
        return std::nullopt;
    std::u16string text(size / 2, u'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    // The value may have changed between the two queries: a shorter one is trimmed here, and one
    // that no longer fits makes the second query fail.
    text.resize(std::min<size_t>(text.size(), size / 2));
    // Registry strings may be stored with or without a closing NUL; cutting at the first one makes
    // both compare equal to plain tags.
    size_t end = text.find(u'\0');
    if (end != std::u16string::npos) text.resize(end);
    return text;
}

LONG write_text(HKEY key, const char16_t* name, const std::u16string& text) {
    // The size is in bytes and includes the NUL: "group" is written as (5 + 1) * 2 = 12 bytes.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * 2));
}

// N of a sub-key named "item" + N (exact case, decimal digits only).
std::optional<uint32_t> item_number(std::u16string_view name) {
    // "item12" gives 12 and "item007" gives 7; "item", "Item1" and "item1a" give none.
    constexpr std::u16string_view prefix = u"item";
    if (name.substr(0, prefix.size()) != prefix || name.size() == prefix.size())
        return std::nullopt;
    uint64_t n = 0;
    for (char16_t c : name.substr(prefix.size())) {
        if (c < u'0' || c > u'9') return std::nullopt;
        n = n * 10 + (c - u'0');
        // Tested after each digit, so n is at most 32 bits wide before the next multiplication and
        // the 64-bit value cannot wrap, however long the name.
        if (n > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<uint32_t>(n);
}

// The items of a saved list, in the order of their numbers; false when the
// key cannot be opened.
bool read_list(HKEY parent, const char16_t* name, std::vector<QuickAccessItem>* out) {
    key_holder list;
    if (RegOpenKeyExW(parent, name, 0, KEY_READ, &list.key) != ERROR_SUCCESS) return false;
    // Sorts by number, since enumeration may return "item10" before "item2". Gaps in the numbering
    // do no harm.
    std::map<uint32_t, QuickAccessItem> found;
    for (DWORD i = 0;; ++i) {
        // A key name has at most 255 characters, which leaves room for the NUL.
        char16_t sub[256];
        DWORD length = 256;
        // Any error ends the loop, not only the end of the keys; the items read so far are kept.
        if (RegEnumKeyExW(list.key, i, sub, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        std::optional<uint32_t> n = item_number(std::u16string_view(sub, length));
        // "item1" and "item01" share a number: the first one read successfully wins. A malformed
        // entry is not stored, so it does not block a later one.
        if (!n || found.count(*n)) continue;
        key_holder entry;
        if (RegOpenKeyExW(list.key, sub, 0, KEY_READ, &entry.key) != ERROR_SUCCESS) continue;
        std::optional<std::u16string> type = read_text(entry.key, u"type");
        std::optional<std::u16string> tag = read_text(entry.key, u"tag");
        if (!type || !tag) continue;
        found.emplace(*n, QuickAccessItem{std::move(*type), std::move(*tag), nullptr});
    }
    out->clear();
    for (auto& [n, item] : found) out->push_back(std::move(item));
    // An existing key without usable items also returns true with an empty list, so Load respects
    // an emptied toolbar and does not bring back the defaults.
    return true;
}

}  // namespace

std::optional<QuickAccessItem> QuickAccessItemOf(const QuickAccessControl& control,
                                                 ActionContainer* container) {
    // Tested before the command lookup, so a group pop-up is never remembered under a command tag,
    // even if its id belongs to a command.
    if (control.is_group_popup) {
        if (!control.group_tag) return std::nullopt;
        return QuickAccessItem{kQuickAccessGroup, *control.group_tag, nullptr};
    }
    // A command without IControlAppearance has no tag here and can still be remembered as a button
    // below.
    if (std::optional<std::u16string> tag = tag_of(command_of(control.id, container)))
        return QuickAccessItem{kQuickAccessAction, *tag, nullptr};
    if (control.is_push_button)
        return QuickAccessItem{kQuickAccessButton, decimal(control.id), nullptr};
    return std::nullopt;
}

void AdjustQuickAccessMenu(HMENU menu, bool frame_compact) {
    DeleteMenu(menu, 9607, MF_BYCOMMAND);  // "&Настроить" / "&Еще команды..."
    DeleteMenu(menu, 9613, MF_BYCOMMAND);  // "[Команды]"
    EnableMenuItem(menu, 9612, MF_BYCOMMAND | (frame_compact ? MF_GRAYED : MF_ENABLED));
    // The separators that stood between the removed items and the rest: none
    // first, last or twice in a row.
    bool after_item = false;
    // The count is read again on each pass and i stays put after a deletion, because the following
    // items move up. Separator, A, separator, separator, B, separator becomes A, separator, B,
    // separator; the step after the loop removes the last one.
    for (int i = 0; i < GetMenuItemCount(menu);) {
        bool separator = (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) != 0;
        if (separator && !after_item) {
            DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
            continue;
        }
        after_item = !separator;
        ++i;
    }
    int last = GetMenuItemCount(menu) - 1;
    if (last >= 0 && (GetMenuState(menu, static_cast<UINT>(last), MF_BYPOSITION) & MF_SEPARATOR))
        DeleteMenu(menu, static_cast<UINT>(last), MF_BYPOSITION);
}

void QuickAccessList::Load() {
    items_.clear();
    try {
        key_holder bar;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, ribbon_bar_path().c_str(), 0, KEY_READ, &bar.key) ==
            ERROR_SUCCESS) {
            // The staging list stands alone only when a save was cut short
            // after the old list went: it is complete then.
            if (read_list(bar.key, kListKey, &items_) || read_list(bar.key, kStagingKey, &items_))
                return;
        }
    } catch (...) {
    }
    // Reached when neither list opens or something threw; the assignment also replaces whatever a
    // failed read left behind.
    items_ = {QuickAccessItem{kQuickAccessAction, u"Norv.PrintMenu", nullptr},
              QuickAccessItem{kQuickAccessAction, u"Norv.MapCommandButtonOverview", nullptr}};
}

bool QuickAccessList::Save(const std::vector<QuickAccessControl>& toolbar) {
    try {
        // Collected apart from items_, which stays unchanged on every path that returns false.
        std::vector<QuickAccessItem> items;
        for (const QuickAccessControl& c : toolbar)
            if (std::optional<QuickAccessItem> item = QuickAccessItemOf(c, container_.get()))
                items.push_back(std::move(*item));

        key_holder bar;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, ribbon_bar_path().c_str(), 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &bar.key,
                            nullptr) != ERROR_SUCCESS)
            return false;
        // RegCreateKeyExW opens an existing key as it is, so old sub-keys would mix with the new
        // ones: a leftover "item5" would reappear behind a new list of three.
        RegDeleteTreeW(bar.key, kStagingKey);  // left by a save that was cut short
        bool written = false;
        {
            // The inner scope closes this handle before the staging key is deleted or renamed.
            key_holder staging;
            if (RegCreateKeyExW(bar.key, kStagingKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, &staging.key, nullptr) == ERROR_SUCCESS) {
                written = true;
                for (size_t i = 0; i < items.size() && written; ++i) {
                    // The index in the name is what read_list later sorts by.
                    std::u16string name = u"item" + decimal(static_cast<int64_t>(i));
                    key_holder entry;
                    written = RegCreateKeyExW(staging.key, name.c_str(), 0, nullptr,
                                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                              &entry.key, nullptr) == ERROR_SUCCESS &&
                              write_text(entry.key, u"type", items[i].type) == ERROR_SUCCESS &&
                              write_text(entry.key, u"tag", items[i].tag) == ERROR_SUCCESS;
                }
            }
        }
        if (!written) {
            RegDeleteTreeW(bar.key, kStagingKey);  // the old list stays as it was
            return false;
        }
        LONG gone = RegDeleteTreeW(bar.key, kListKey);
        // A missing old list is normal on the first save.
        if (gone != ERROR_SUCCESS && gone != ERROR_FILE_NOT_FOUND) {
            RegDeleteTreeW(bar.key, kStagingKey);
            return false;
        }
        // Between the deletion and this rename the staging key is the only list; if the rename
        // fails it is left in place for Load to find.
        if (RegRenameKey(bar.key, kStagingKey, kListKey) != ERROR_SUCCESS) return false;
        // The new items carry null controls, so matches made before the save are gone.
        items_ = std::move(items);
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<size_t> QuickAccessList::FindSavedItem(const QuickAccessControl& control) const {
    // With duplicate items the lowest index wins.
    auto first = [&](std::u16string_view type, std::u16string_view tag) -> std::optional<size_t> {
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i].type == type && items_[i].tag == tag) return i;
        return std::nullopt;
    };
    // Neither is_group_popup nor is_push_button is looked at here; group items are found through
    // FindSavedGroup.
    if (std::optional<std::u16string> tag = tag_of(command_of(control.id, container_.get())))
        return first(kQuickAccessAction, *tag);
    return first(kQuickAccessButton, decimal(control.id));
}

std::optional<size_t> QuickAccessList::FindSavedGroup(std::u16string_view group_tag) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].type == kQuickAccessGroup && items_[i].tag == group_tag) return i;
    return std::nullopt;
}

bool QuickAccessList::Admits(const QuickAccessControl& control, bool toolkit_accepts,
                             const std::vector<QuickAccessControl>& toolbar) const {
    if (!toolkit_accepts || control.on_plugin_popup_bar) return false;
    // A control without an item skips the duplicate test and is judged by the command rules alone.
    if (std::optional<QuickAccessItem> item = QuickAccessItemOf(control, container_.get())) {
        for (const QuickAccessControl& there : toolbar) {
            std::optional<QuickAccessItem> other = QuickAccessItemOf(there, container_.get());
            if (other && *other == *item) return false;
        }
    }
    _com_ptr_t<IUnknown> command = command_of(control.id, container_.get());
    if (!command) return control.is_group_popup || control.id == kRadiusSearchButtonId;
    NorvCore::ICommandQuickAccessOptionsPtr options(command.GetInterfacePtr());
    if (!options) return true;
    VARIANT_BOOL enabled = VARIANT_FALSE;
    // A failed call counts as a refusal, whereas a command without the interface was admitted
    // above.
    return SUCCEEDED(options->IsQuickAccessEnabled(&enabled)) && enabled != VARIANT_FALSE;
}

QuickAccessList::Place QuickAccessList::PlaceSaved(size_t i, const QuickAccessControl& control,
                                                   bool toolkit_accepts,
                                                   const std::vector<QuickAccessControl>& toolbar) {
    Place place;
    // An index past the end gives the default Place, not admitted, and matches nothing.
    if (i >= items_.size()) return place;
    place.admitted = Admits(control, toolkit_accepts, toolbar);
    // With saved items A, B, C, D and only A and D matched so far, placing B skips C and returns
    // D's control. If C arrives later it also goes before D, and so after B.
    if (place.admitted)
        for (size_t j = i + 1; j < items_.size(); ++j)
            if (items_[j].control) {
                place.before = items_[j].control;
                break;
            }
    // Done on refusal too, so a later call may return a matched control in before that was itself
    // not admitted.
    items_[i].control = control.identity;
    return place;
}

}  // namespace NorvUtil
