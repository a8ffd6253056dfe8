/*
 * Reads and writes two registry lists of the current user: the paths of city files and the times
 * at which cities were last used. Both lists are read through read_string_values, which works on
 * one snapshot of the hive, while additions go through a separate RegistryWrite. RecentUsedBases
 * turns the stored times into an order once per Reload and afterwards keeps only the names, moving
 * them as uses are registered. Its mutex guards that vector alone and is not held during registry
 * access or while a caller's predicate runs.
 */
#include "shell/collection/known_bases.h"

#include <algorithm>
#include <ctime>
#include <limits>

#include <cstring>

#include "platform/com/bstr_t.h"
#include "platform/com/com_error.h"
#include "platform/registry/hive_store.h"
#include "util/registry.h"
#include "util/text.h"

namespace NorvShell {

const std::u16string& known_bases_key() {
    static const std::u16string key = settings_key_path(u"KnownBases");
    return key;
}

const std::u16string& recently_used_key() {
    static const std::u16string key = settings_key_path(u"RecentlyUsed");
    return key;
}

std::vector<std::pair<std::u16string, std::u16string>> read_string_values(
    const std::u16string& key_path) {
    std::vector<std::pair<std::u16string, std::u16string>> values;
    std::vector<std::u16string> path;
    std::int32_t error = 0;
    // The key found below is a plain pointer into this snapshot, so the shared pointer must live
    // until the loop has ended.
    std::shared_ptr<const platform::registry::key> hive =
        platform::registry::read_hive_snapshot(platform::registry::hive_id::user, &error);
    if (!hive || !platform::registry::split_key_path(key_path, path)) return values;
    const platform::registry::key* key = platform::registry::find_key(*hive, path);
    if (!key) return values;
    for (const platform::registry::value& v : key->values) {
        if (v.type != REG_SZ) continue;
        // Registry data is counted in bytes and a character takes two: 10 bytes give 5 characters,
        // and an odd last byte is dropped.
        std::u16string text(v.data.size() / 2, u'\0');
        if (!text.empty()) std::memcpy(text.data(), v.data.data(), text.size() * 2);
        text.resize(std::char_traits<char16_t>::length(text.c_str()));  // up to the first NUL
        values.emplace_back(v.name, std::move(text));
    }
    return values;
}

void AddToKnownBases(NorvCore::IBaseReference* ref) {
    if (!ref) return;
    _bstr_t path;
    check_hresult(ref->get_FullPath(path.GetAddress()));
    std::u16string text(path.view());
    // The comparison is exact, so two spellings of one path count as different files. It runs
    // before the key is opened for writing, so a known path causes no write.
    for (const auto& [name, value] : read_string_values(known_bases_key()))
        if (value == text) return;
    NorvCommon::RegistryWrite key(HKEY_CURRENT_USER, known_bases_key());
    std::u16string name = NorvCommon::unique_value_name(key, u"reg_", false, 16);
    if (name.empty()) return;
    key.write_string(name, text);
}

// Takes an optional minus and then digits only; an empty text, a lone minus, a plus sign or a
// space is refused. On failure out is left untouched.
bool parse_use_time(const std::u16string& text, std::int64_t& out) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == u'-') {
        negative = true;
        ++i;
    }
    if (i == text.size()) return false;
    std::uint64_t v = 0;
    // The negative range reaches one further than the positive one, so the smallest 64-bit number
    // can be read too.
    const std::uint64_t limit = negative
                                    ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                    : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    for (; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c < u'0' || c > u'9') return false;
        std::uint64_t d = c - u'0';
        // Tests before multiplying, so v cannot pass the limit. With the positive limit
        // 9223372036854775807 and v at 922337203685477580, a digit 7 is accepted and a digit 8
        // refused.
        if (v > (limit - d) / 10) return false;
        v = v * 10 + d;
    }
    out = negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
    return true;
}

RecentUsedBases::RecentUsedBases() {
    Reload();
}

void RecentUsedBases::Reload() {
    std::vector<std::u16string> names;
    try {
        std::vector<std::pair<std::int64_t, std::u16string>> uses;
        for (const auto& [name, text] : read_string_values(recently_used_key())) {
            std::int64_t when;
            if (parse_use_time(text, when)) uses.emplace_back(when, name);
        }
        // Only the time is compared; names with equal times keep the order in which the registry
        // listed them.
        std::stable_sort(uses.begin(), uses.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& u : uses) names.push_back(std::move(u.second));
    } catch (const std::exception&) {
        names.clear();  // no list yet, or unreadable
    }
    std::lock_guard lock(mutex_);
    names_ = std::move(names);
}

void RecentUsedBases::register_use(const std::u16string& name, std::int64_t when) {
    {
        std::lock_guard lock(mutex_);
        // Removing the name before appending it keeps it in the list once: a, b, c becomes a, c, b
        // after a use of b.
        names_.erase(std::remove(names_.begin(), names_.end(), name), names_.end());
        names_.push_back(name);
    }
    try {
        NorvCommon::RegistryWrite key(HKEY_CURRENT_USER, recently_used_key());
        key.write_string(name, unicore::decimal_text(when));
    } catch (const std::exception&) {
        // The list in memory is right; the registry is tried again next time.
    }
}

void RecentUsedBases::RegisterUse(NorvCore::IBaseReference* ref) {
    if (!ref) return;
    _bstr_t name;
    if (FAILED(ref->get_Name(name.GetAddress()))) return;
    register_use(std::u16string(name.view()), static_cast<std::int64_t>(std::time(nullptr)));
}

bool RecentUsedBases::ForEachNewestFirst(
    const std::function<bool(const std::u16string&)>& pred) const {
    // A copy, so that the predicate may register uses itself.
    std::vector<std::u16string> copy = names();
    for (auto it = copy.rbegin(); it != copy.rend(); ++it)
        if (pred(*it)) return true;
    return false;
}

std::vector<std::u16string> RecentUsedBases::names() const {
    std::lock_guard lock(mutex_);
    return names_;
}

RecentUsedBases& GetRecentBases() {
    // The object is deliberately not deleted, so code that runs while the process ends can still
    // use it.
    static RecentUsedBases* recent = new RecentUsedBases();
    return *recent;
}

}  // namespace NorvShell
