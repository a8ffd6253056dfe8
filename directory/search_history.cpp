/*
 * Trims the remembered searches at either end: a push discards from the front, a truncation from
 * behind the position, and both leave the position past the last entry.
 */
#include "directory/search_history.h"

namespace NorvDirectory {

void SearchHistory::Push(SearchHistoryEntry entry) {
    entries_.push_back(std::move(entry));
    while (entries_.size() > kCapacity) entries_.pop_front();
    position_ = entries_.size();
}

void SearchHistory::TruncateAfterCurrent() {
    if (!entries_.empty() && position_ + 1 < entries_.size())
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position_) + 1,
                       entries_.end());
    position_ = entries_.size();
}

}  // namespace NorvDirectory
