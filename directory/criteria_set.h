// Criteria sets: the criteria of one search, kept sorted by name, and their
// making and cloning.  A set is made unlocked; a locked copy (the directory
// pane keeps the current search so) refuses every change.
#pragma once

#include "api/criteria.h"

namespace NorvUtil {

// A new empty, unlocked set.
NorvCore::ICriteriaSetPtr CreateCriteriaSet();
// A copy of source (any implementation of the interface) with the given
// lock; null for a null source.  Raises _com_error when a call fails.
NorvCore::ICriteriaSetPtr CloneCriteriaSet(NorvCore::ICriteriaSet* source, bool locked);

}  // namespace NorvUtil
