/*
 * Offers the registry calls on handles, on top of the hive store. A handle holds no pointer into a
 * tree, just a hive, a path of names and the rights asked for. A call first copies these into a
 * target, then either looks the path up in a read-only snapshot or passes a callback to
 * update_hive, which runs it on the current tree under the hive's lock. The path is looked up
 * afresh each time, so a key deleted meanwhile shows up as missing. The set of live handles is the
 * shared state here; its mutex is released before a hive is read or changed.
 */
#include "platform/registry/winreg.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/registry/hive_store.h"

using platform::registry::hive_id;
using platform::registry::key;

// An open key: the hive and the path of names from its root.
struct HKEY__ {
    hive_id hive;
    std::vector<std::u16string> path;
    // Kept as the caller asked for it at open; later calls test their own bit in it.
    REGSAM access;
};

namespace {

namespace reg = platform::registry;

// A function-local static is built on first use, so calls made during the start-up of other static
// objects find it ready.
std::mutex& handles_mutex() {
    static std::mutex m;
    return m;
}

// Every handle handed out and not yet closed, so that a stale or foreign
// handle is refused instead of followed.
std::unordered_set<HKEY>& live_handles() {
    static std::unordered_set<HKEY> h;
    return h;
}

struct target {
    hive_id hive = hive_id::user;
    std::vector<std::u16string> path;
    REGSAM access = 0;
    bool predefined = false;
};

// Expects a fresh target: for the current user and the local machine the path is left as it came
// in, which must be empty. The predefined handles are compared first because they are constants
// with no HKEY__ behind them.
LONG resolve(HKEY k, target& t) {
    if (k == HKEY_CURRENT_USER || k == HKEY_LOCAL_MACHINE || k == HKEY_CLASSES_ROOT) {
        t.hive = k == HKEY_LOCAL_MACHINE ? hive_id::machine : hive_id::user;
        // The classes root is a place in the user hive, so the same keys can be reached through
        // HKEY_CURRENT_USER under Software\Classes.
        if (k == HKEY_CLASSES_ROOT) t.path = {u"Software", u"Classes"};
        t.access = KEY_ALL_ACCESS;
        t.predefined = true;
        return ERROR_SUCCESS;
    }
    std::lock_guard<std::mutex> lock(handles_mutex());
    // The set is searched by pointer value, so k is not followed until it is known to be live. The
    // lock is held until the fields are copied, which keeps RegCloseKey from freeing the handle
    // halfway.
    if (!k || !live_handles().count(k)) return ERROR_INVALID_HANDLE;
    t.hive = k->hive;
    t.path = k->path;
    t.access = k->access;
    return ERROR_SUCCESS;
}

// The handle's key followed by the names of sub_key.
LONG resolve_sub(HKEY k, const char16_t* sub_key, target& t) {
    if (LONG r = resolve(k, t)) return r;
    std::vector<std::u16string> names;
    // A null sub_key adds no names, so the target is the handle's own key. t.predefined goes on
    // describing the handle, even when names are added below it.
    if (sub_key && !reg::split_key_path(sub_key, names)) return ERROR_INVALID_PARAMETER;
    t.path.insert(t.path.end(), names.begin(), names.end());
    // The limit is on the joined path: a handle 500 levels deep with a sub-key of 20 names is
    // refused, though either part alone would fit.
    if (t.path.size() > reg::kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

HKEY new_handle(const target& t, REGSAM access) {
    HKEY h = new HKEY__{t.hive, t.path, access};
    std::lock_guard<std::mutex> lock(handles_mutex());
    live_handles().insert(h);
    return h;
}

// The hive as it is now, and the target's key in it (null when missing).
struct view {
    // Owns the tree that k points into. A change made meanwhile puts another tree in the cache,
    // but this one lives as long as the view.
    std::shared_ptr<const key> hive;
    const key* k = nullptr;
};

LONG open_view(const target& t, view& v) {
    LONG error = ERROR_CANTREAD;
    v.hive = reg::read_hive_snapshot(t.hive, &error);
    if (!v.hive) return error;
    // A missing key is still a success here, so callers must test v.k themselves.
    v.k = reg::find_key(*v.hive, t.path);
    return ERROR_SUCCESS;
}

// The result for a handle whose key is missing: a predefined root simply has
// nothing yet; a key opened earlier has been deleted since.
LONG missing(const target& t) {
    return t.predefined ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
}

std::size_t length_of(const char16_t* s) {
    std::size_t n = 0;
    if (s)
        while (s[n]) ++n;
    return n;
}

std::u16string_view name_of(const char16_t* s) {
    // A null name gives an empty view and so stands for the value with the empty name. The view
    // borrows the caller's string.
    return std::u16string_view(s, length_of(s));
}

// Copies data out as the query and enumeration functions do.
LONG give_data(const std::vector<std::uint8_t>& data, BYTE* out, DWORD* size) {
    // With no buffer the call just reports the size. With 12 bytes of data and *size 8, nothing is
    // copied, *size becomes 12 and the result is ERROR_MORE_DATA, so the caller can retry with
    // enough room.
    DWORD n = static_cast<DWORD>(data.size());
    if (!size) return out ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    if (!out) {
        *size = n;
        return ERROR_SUCCESS;
    }
    if (*size < n) {
        *size = n;
        return ERROR_MORE_DATA;
    }
    // An empty vector may have a null data(), which memcpy must not be given even for no bytes.
    if (n) std::memcpy(out, data.data(), n);
    *size = n;
    return ERROR_SUCCESS;
}

LONG give_name(const std::u16string& name, char16_t* out, DWORD* length) {
    if (!out || !length) return ERROR_INVALID_PARAMETER;
    // On entry the length counts the closing zero, on return it does not: a name of 5 units needs
    // 6 and reports 5. Unlike give_data, a name that does not fit leaves the length as it was.
    if (*length <= name.size()) return ERROR_MORE_DATA;
    std::memcpy(out, name.data(), name.size() * sizeof(char16_t));
    out[name.size()] = 0;
    *length = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyExW(HKEY k, const char16_t* sub_key, DWORD, REGSAM access, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    target t;
    if (LONG r = resolve_sub(k, sub_key, t)) return r;
    view v;
    if (LONG r = open_view(t, v)) return r;
    if (!v.k) return ERROR_FILE_NOT_FOUND;
    *result = new_handle(t, access);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY k, const char16_t* sub_key, DWORD, char16_t*, DWORD, REGSAM access, void*,
                     HKEY* result, DWORD* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    target base;
    // Resolved without the sub-key as well, because the callback must know where the handle's own
    // path ends.
    if (LONG r = resolve(k, base)) return r;
    target t;
    if (LONG r = resolve_sub(k, sub_key, t)) return r;
    bool created_last = false;
    LONG r = reg::update_hive(t.hive, [&](key& root, bool& changed) -> LONG {
        key* parent = reg::find_key(root, base.path);
        // A handle whose key was deleted must not bring it back by making a key below it. A
        // predefined root may lack its path so far, and the loop below then makes that too.
        if (!parent && !base.predefined) return ERROR_KEY_DELETED;
        // Everything that exists may be opened; making keys needs the right.
        key* k = &root;
        std::size_t i = 0;
        for (; i < t.path.size(); ++i) {
            key* next = k->child(t.path[i]);
            if (!next) break;
            k = next;
        }
        // changed stays false, so opening a key that exists does not rewrite the hive file.
        if (i == t.path.size()) return ERROR_SUCCESS;
        // i is now the count of names that exist. For a handle at Software\A and the sub-key B\C
        // with B missing, i is 2 and the handle needs the right to make keys.
        if (i >= base.path.size() && !(base.access & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        // From the first missing name on, each key is new, so created_last ends up true; it stays
        // false when nothing had to be made.
        for (; i < t.path.size(); ++i) k = k->make_child(t.path[i], &created_last);
        changed = true;
        return ERROR_SUCCESS;
    });
    if (r) return r;
    if (disposition) *disposition = created_last ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = new_handle(t, access);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY k) {
    if (k == HKEY_CURRENT_USER || k == HKEY_LOCAL_MACHINE || k == HKEY_CLASSES_ROOT)
        return ERROR_SUCCESS;
    {
        std::lock_guard<std::mutex> lock(handles_mutex());
        // Whoever erases the handle from the set gets to delete it, so a second close of it, even
        // from another thread, finds nothing and is refused.
        if (!k || live_handles().erase(k) == 0) return ERROR_INVALID_HANDLE;
    }
    delete k;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY k, const char16_t* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    target t;
    if (LONG r = resolve(k, t)) return r;
    if (!(t.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    view v;
    if (LONG r = open_view(t, v)) return r;
    if (!v.k) return missing(t);
    const reg::value* value = v.k->find_value(name_of(name));
    if (!value) return ERROR_FILE_NOT_FOUND;
    // Set before the data is copied, so a caller that just asks for the size, or whose buffer is
    // too small, still learns the type.
    if (type) *type = value->type;
    return give_data(value->data, data, size);
}

LONG RegSetValueExW(HKEY k, const char16_t* name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    target t;
    if (LONG r = resolve(k, t)) return r;
    if (!(t.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (!data && size) return ERROR_INVALID_PARAMETER;
    std::u16string_view n = name_of(name);
    if (n.size() > reg::kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
    // Null data with size 0 gives an empty range and stores an empty value. The copy can be moved
    // from in the callback because update_hive runs it at most once.
    std::vector<std::uint8_t> bytes(data, data + size);
    return reg::update_hive(t.hive, [&](key& root, bool& changed) -> LONG {
        key* target_key = reg::find_key(root, t.path);
        if (!target_key && t.predefined) {
            // A predefined root whose path does not exist yet (classes root).
            target_key = &root;
            for (const auto& part : t.path) target_key = target_key->make_child(part, nullptr);
        }
        if (!target_key) return ERROR_KEY_DELETED;
        target_key->set_value(n, type, std::move(bytes));
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueW(HKEY k, const char16_t* name) {
    target t;
    if (LONG r = resolve(k, t)) return r;
    if (!(t.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    return reg::update_hive(t.hive, [&](key& root, bool& changed) -> LONG {
        key* target_key = reg::find_key(root, t.path);
        if (!target_key) return missing(t);
        // Returning before changed is set means a missing value causes no write.
        if (!target_key->remove_value(name_of(name))) return ERROR_FILE_NOT_FOUND;
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValuesW(HKEY k, const std::vector<std::u16string>& names) {
    target t;
    if (LONG r = resolve(k, t)) return r;
    if (!(t.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (names.empty()) return ERROR_SUCCESS;
    return reg::update_hive(t.hive, [&](key& root, bool& changed) -> LONG {
        key* target_key = reg::find_key(root, t.path);
        if (!target_key) return missing(t);
        // The names go in one update, so the file is written at most once; names that are not
        // there are passed over. remove_value stands left of || so that it still runs after
        // changed has become true.
        for (const std::u16string& n : names) changed = target_key->remove_value(n) || changed;
        return ERROR_SUCCESS;
    });
}

LONG RegEnumValueW(HKEY k, DWORD index, char16_t* name, DWORD* name_length, DWORD*, DWORD* type,
                   BYTE* data, DWORD* size) {
    target t;
    if (LONG r = resolve(k, t)) return r;
    if (!(t.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    view v;
    if (LONG r = open_view(t, v)) return r;
    if (!v.k) return t.predefined ? ERROR_NO_MORE_ITEMS : ERROR_KEY_DELETED;
    // The index counts in the order values were first set, in a snapshot taken anew by this call.
    // Deleting value 0 between two calls makes the former value 1 the new value 0, so a caller
    // that moves on to 1 steps over it.
    if (index >= v.k->values.size()) return ERROR_NO_MORE_ITEMS;
    const reg::value& value = v.k->values[index];
    // The name goes out before the data. If the data does not fit, *name_length already holds the
    // name's length and must be set to the buffer size again before a retry.
    if (LONG r = give_name(value.name, name, name_length)) return r;
    if (type) *type = value.type;
    return give_data(value.data, data, size);
}

LONG RegEnumKeyExW(HKEY k, DWORD index, char16_t* name, DWORD* name_length, DWORD*,
                   char16_t* key_class, DWORD* class_length, void*) {
    target t;
    if (LONG r = resolve(k, t)) return r;
    if (!(t.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    view v;
    if (LONG r = open_view(t, v)) return r;
    // A predefined root without its path yet lists as empty instead of failing.
    if (!v.k) return t.predefined ? ERROR_NO_MORE_ITEMS : ERROR_KEY_DELETED;
    if (index >= v.k->children.size()) return ERROR_NO_MORE_ITEMS;
    if (LONG r = give_name(v.k->children[index]->name, name, name_length)) return r;
    // Keys store no class, so it is reported as an empty string; with no room for even the closing
    // zero the buffer is left alone.
    if (key_class && class_length && *class_length) key_class[0] = 0;
    if (class_length) *class_length = 0;
    return ERROR_SUCCESS;
}

LONG RegQueryInfoKeyW(HKEY k, char16_t* key_class, DWORD* class_length, DWORD*, DWORD* sub_keys,
                      DWORD* max_sub_key_length, DWORD* max_class_length, DWORD* values,
                      DWORD* max_value_name_length, DWORD* max_value_length,
                      DWORD* security_descriptor_size, void*) {
    target t;
    if (LONG r = resolve(k, t)) return r;
    if (!(t.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    view v;
    if (LONG r = open_view(t, v)) return r;
    static const key nothing;
    // The empty key stands in for a predefined root that has no path yet, so its counts and
    // lengths come out as zero.
    const key* info = v.k ? v.k : t.predefined ? &nothing : nullptr;
    if (!info) return ERROR_KEY_DELETED;
    // Name lengths are in units without the closing zero, so a buffer for the enumeration calls
    // needs one more; data lengths are in bytes.
    DWORD longest_key = 0, longest_name = 0, longest_data = 0;
    for (const auto& c : info->children)
        longest_key = std::max<DWORD>(longest_key, static_cast<DWORD>(c->name.size()));
    for (const auto& value : info->values) {
        longest_name = std::max<DWORD>(longest_name, static_cast<DWORD>(value.name.size()));
        longest_data = std::max<DWORD>(longest_data, static_cast<DWORD>(value.data.size()));
    }
    if (key_class && class_length && *class_length) key_class[0] = 0;
    if (class_length) *class_length = 0;
    if (sub_keys) *sub_keys = static_cast<DWORD>(info->children.size());
    if (max_sub_key_length) *max_sub_key_length = longest_key;
    if (max_class_length) *max_class_length = 0;
    if (values) *values = static_cast<DWORD>(info->values.size());
    if (max_value_name_length) *max_value_name_length = longest_name;
    if (max_value_length) *max_value_length = longest_data;
    if (security_descriptor_size) *security_descriptor_size = 0;
    return ERROR_SUCCESS;
}

namespace {

// Deletes the key at t.path (a sub-key, never a root); with whole_tree false
// a key that has sub-keys is refused.
LONG delete_key(const target& t, std::size_t base_depth, bool whole_tree) {
    // True when the sub-key added no names to the handle's path.
    if (t.path.size() <= base_depth) {
        // The handle's own key: only a key below a root can go.
        if (t.predefined || t.path.empty()) return ERROR_ACCESS_DENIED;
    }
    return reg::update_hive(t.hive, [&](key& root, bool& changed) -> LONG {
        // The path cannot be empty here: it is either longer than base_depth or has passed the
        // check above. So end() - 1 and back() are valid.
        std::vector<std::u16string> parent_path(t.path.begin(), t.path.end() - 1);
        key* parent = reg::find_key(root, parent_path);
        key* k = parent ? parent->child(t.path.back()) : nullptr;
        if (!k) return ERROR_FILE_NOT_FOUND;
        if (!whole_tree && !k->children.empty()) return ERROR_ACCESS_DENIED;
        // Frees the key with everything below it, so k must not be used after this.
        parent->remove_child(t.path.back());
        changed = true;
        return ERROR_SUCCESS;
    });
}

}  // namespace

LONG RegRenameKey(HKEY k, const char16_t* sub_key, const char16_t* new_name) {
    target base, t;
    if (LONG r = resolve(k, base)) return r;
    if (LONG r = resolve_sub(k, sub_key, t)) return r;
    std::u16string_view name = name_of(new_name);
    if (name.empty() || name.size() > reg::kMaxKeyNameLength ||
        name.find(u'\\') != std::u16string_view::npos)
        return ERROR_INVALID_PARAMETER;
    if (t.path.size() <= base.path.size() && (t.predefined || t.path.empty()))
        return ERROR_ACCESS_DENIED;
    return reg::update_hive(t.hive, [&](key& root, bool& changed) -> LONG {
        std::vector<std::u16string> parent_path(t.path.begin(), t.path.end() - 1);
        key* parent = reg::find_key(root, parent_path);
        if (!parent) return ERROR_FILE_NOT_FOUND;
        auto& kids = parent->children;
        auto it = std::find_if(kids.begin(), kids.end(), [&](const std::unique_ptr<key>& c) {
            return reg::key_names_equal(c->name, t.path.back());
        });
        if (it == kids.end()) return ERROR_FILE_NOT_FOUND;
        // The lookup ignores case, so renaming Foo to FOO finds the key itself; that is no clash,
        // and just the spelling changes.
        key* clash = parent->child(name);
        if (clash && clash != it->get()) return ERROR_ALREADY_EXISTS;
        // Taken out before the new place is searched, since lower_bound needs the remaining
        // siblings in order. The keys below move along with their owner.
        std::unique_ptr<key> moved = std::move(*it);
        kids.erase(it);
        // Open handles hold paths of names, so those opened under the old name no longer find the
        // key.
        moved->name = std::u16string(name);
        // Siblings stay in folded-name order.
        auto at = std::lower_bound(kids.begin(), kids.end(), name,
                                   [](const std::unique_ptr<key>& c, std::u16string_view n) {
                                       return reg::key_name_compare(c->name, n) < 0;
                                   });
        kids.insert(at, std::move(moved));
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteKeyW(HKEY k, const char16_t* sub_key) {
    if (!sub_key) return ERROR_INVALID_PARAMETER;
    target base, t;
    if (LONG r = resolve(k, base)) return r;
    if (LONG r = resolve_sub(k, sub_key, t)) return r;
    return delete_key(t, base.path.size(), false);
}

LONG RegDeleteTreeW(HKEY k, const char16_t* sub_key) {
    target base, t;
    if (LONG r = resolve(k, base)) return r;
    // With a sub-key that key goes as a whole; without one the handle's key loses its values and
    // sub-keys but stays, so the handle remains usable.
    if (sub_key && *sub_key) {
        if (LONG r = resolve_sub(k, sub_key, t)) return r;
        return delete_key(t, base.path.size(), true);
    }
    // No sub-key: empty the key itself.
    if (!(base.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    return reg::update_hive(base.hive, [&](key& root, bool& changed) -> LONG {
        key* own = reg::find_key(root, base.path);
        if (!own) return missing(base);
        own->values.clear();
        own->children.clear();
        changed = true;
        return ERROR_SUCCESS;
    });
}
