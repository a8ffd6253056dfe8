// DirectoryResultList: the result of one search of one page: the card
// controllers in the order the page's cursor gave them, the number of those
// that count as results, and where the list was scrolled to when it was
// last shown.  Shared by the page, the view that shows it and every history
// entry that remembers it.
#pragma once

#include <cstddef>
#include <vector>

#include "api/directory.h"

namespace NorvDirectory {

class DirectoryResultList {
public:
    // Appends a controller; it counts unless its Flags carry
    // DirectoryViewCellControllerFlagNonCountable (a failure to ask counts
    // it).  A null controller throws std::invalid_argument "invalid
    // controller".
    void Add(NorvCore::IDirectoryViewCellController* controller);

    size_t GetCount() const { return controllers_.size(); }
    NorvCore::IDirectoryViewCellController* GetAt(size_t i) const { return controllers_.at(i); }
    int GetCountableCount() const { return countable_; }

    // The row at the top of the view when it was last painted, and how many
    // pixels of it were scrolled away.
    int first_visible_index = 0;
    int first_visible_offset = 0;

private:
    std::vector<NorvCore::IDirectoryViewCellControllerPtr> controllers_;
    int countable_ = 0;
};

}  // namespace NorvDirectory
