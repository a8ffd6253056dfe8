// The registry lists of city files under the current user's
// "Software\Velloran\Norv\": `KnownBases` (a value "reg_" + number per known
// file, holding its complete path) and `RecentlyUsed` (a value per city
// name, holding the last closing time of its window in seconds since 1970).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "api/base_collection.h"

namespace NorvShell {

// "Software\Velloran\Norv\KnownBases" and "...\RecentlyUsed".
const std::u16string& known_bases_key();
const std::u16string& recently_used_key();

// The string values of a key of the current user's settings as (name,
// text), read from one look at the registry (values that are not strings
// are left out; an absent key has none).
std::vector<std::pair<std::u16string, std::u16string>> read_string_values(
    const std::u16string& key_path);

// Records the file of ref in KnownBases unless a value already holds exactly
// its path; up to 16 tries for a free value name, then nothing.  Registry
// failures are raised (std::runtime_error).
void AddToKnownBases(NorvCore::IBaseReference* ref);

// The recently used cities, oldest first.
class RecentUsedBases {
public:
    // Reads RecentlyUsed: values whose text is not a decimal number are
    // skipped; errors leave the list empty.
    RecentUsedBases();
    // Reads the registry list again, in place of the list held.
    void Reload();

    // A window of ref's city closed now: its name moves to the newest end
    // and its time is written (registry errors are ignored).
    void RegisterUse(NorvCore::IBaseReference* ref);
    // Calls pred with each name, newest first, until it returns true;
    // whether one did.
    bool ForEachNewestFirst(const std::function<bool(const std::u16string&)>& pred) const;
    std::vector<std::u16string> names() const;

    // Registers a use of the named city at the given time (seconds since 1970).
    void register_use(const std::u16string& name, std::int64_t when);

private:
    mutable std::mutex mutex_;
    std::vector<std::u16string> names_;
};

// The process-wide list, read on first request and kept until the process ends.
RecentUsedBases& GetRecentBases();

// The decimal 64-bit number of a RecentlyUsed value; false for anything else.
bool parse_use_time(const std::u16string& text, std::int64_t& out);

}  // namespace NorvShell
