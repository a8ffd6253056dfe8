// What a search group asks of each of its search controls (the fields of
// the ribbon, the radius of the map): whether it holds something, emptying
// it, its criteria, and its part of the caption and the description of the
// search.
#pragma once

#include <string>

#include "api/criteria.h"

namespace NorvSearch {

class INorvSearchControl {
public:
    virtual ~INorvSearchControl() = default;
    // The control holds something that "Очистить" would remove.
    virtual bool IsClearEnabled() = 0;
    virtual void Clear() = 0;
    // The control holds something to search for.
    virtual bool IsSearchEnabled() = 0;
    // Puts the control's criteria into the set; true when it put anything.
    virtual bool FillCriteriaSet(NorvCore::ICriteriaSet* set) = 0;
    // One line of plain text for the caption of the search (may be empty).
    virtual std::u16string GetSearchCaption() = 0;
    // The control's XML fragment of the query description (criterion
    // elements).
    virtual std::u16string GetSearchDescription() = 0;
};

}  // namespace NorvSearch
