// DirectoryResultList: the result of one search of one directory page, the
// cell controllers in the order the page's search cursor gave them.  Shared
// (by shared pointer) between the page, the search history and the page's
// result grid, which records in it where the list was scrolled to, so that
// a list shown again comes back at the same place.
#pragma once

#include <memory>
#include <vector>

#include "api/directory_view.h"

namespace NorvDirectory {

class DirectoryResultList {
public:
    // Appends a controller; null throws std::invalid_argument "invalid
    // controller".  It counts as a result unless its
    // IDirectoryViewCellControllerProp flags have the non-countable bit (a
    // failure asking for them counts it).
    void Add(NorvCore::IDirectoryViewCellController* controller);

    const std::vector<NorvCore::IDirectoryViewCellControllerPtr>& GetControllers() const {
        return controllers_;
    }
    size_t GetSize() const { return controllers_.size(); }
    int GetCountableCount() const { return countable_; }

    // The row that was at the top of the grid when it was last painted and
    // how many pixels of it were scrolled away.
    int GetFirstVisibleIndex() const { return first_visible_index_; }
    int GetFirstVisibleOffset() const { return first_visible_offset_; }
    void SetFirstVisible(int index, int offset) {
        first_visible_index_ = index;
        first_visible_offset_ = offset;
    }

private:
    std::vector<NorvCore::IDirectoryViewCellControllerPtr> controllers_;
    int countable_ = 0;
    int first_visible_index_ = 0;
    int first_visible_offset_ = 0;
};

using DirectoryResultListPtr = std::shared_ptr<DirectoryResultList>;

}  // namespace NorvDirectory
