// The search history of a directory pane: snapshots of the searches it
// showed (criteria, caption, description and every page's result list), so
// that stepping back shows a remembered search without searching again.
//
// The position is the index of the entry shown; position = number of
// entries means the pane shows a live search that is not in the history.
// A search appends a snapshot of the search it replaces (16 entries are
// kept) unless a remembered one is shown, in which case the entries after it
// are dropped; stepping back from the live end appends the live search
// first, without dropping an old entry (so there may be 17 for a while).
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "api/criteria.h"
#include "directory/directory_result_list.h"

namespace NorvDirectory {

struct SearchHistoryEntry {
    std::map<std::u16string, std::shared_ptr<DirectoryResultList>> results;  // by page tag
    NorvCore::ICriteriaSetPtr criteria;
    std::u16string caption;
    std::u16string description;
};

class SearchHistory {
public:
    static constexpr size_t kCapacity = 16;

    // Appends; drops the oldest beyond 16; the position goes to the live end.
    void Push(SearchHistoryEntry entry);
    // Appends without dropping (leaving the live end).
    void Append(SearchHistoryEntry entry) { entries_.push_back(std::move(entry)); }
    // Drops the entries after the one shown; the position goes to the live
    // end.
    void TruncateAfterCurrent();

    size_t GetCount() const { return entries_.size(); }
    size_t GetPosition() const { return position_; }
    void SetPosition(size_t position) { position_ = position; }
    bool IsAtLiveEnd() const { return position_ >= entries_.size(); }
    bool CanGoBack() const { return position_ != 0; }
    bool CanGoForward() const { return !entries_.empty() && position_ + 1 < entries_.size(); }
    SearchHistoryEntry& GetEntry(size_t index) { return entries_.at(index); }

private:
    std::deque<SearchHistoryEntry> entries_;
    size_t position_ = 0;
};

}  // namespace NorvDirectory
