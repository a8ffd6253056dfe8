// Criteria sets: the criteria of one search, kept sorted by name, their
// making and cloning, and the helper that tells which criteria were used.  A set is made unlocked;
// a locked copy (the directory pane keeps the current search so) refuses every change.
#pragma once

#include "api/criteria.h"
#include "api/directory.h"
#include "directory/criteria_keys.h"

namespace NorvUtil {

// A new empty, unlocked set.
NorvCore::ICriteriaSetPtr CreateCriteriaSet();
// A copy of source (any implementation of the interface) with the given
// lock; null for a null source.  Raises _com_error when a call fails.
NorvCore::ICriteriaSetPtr CloneCriteriaSet(NorvCore::ICriteriaSet* source, bool locked);
// Locks a set made by CreateCriteriaSet or CloneCriteriaSet in place (it
// refuses every change from then on); std::invalid_argument for a set of
// another implementation.  For a set that no one else holds, the same as
// taking a locked copy of it.
void LockCriteriaSet(NorvCore::ICriteriaSet* set);
// Whether a set made here refuses changes; false for a set of another
// implementation.
bool IsCriteriaSetLocked(NorvCore::ICriteriaSet* set);
// A snapshot of the set (never null) that marks the family of every
// criterion read through it, and of the families that begin with it; a
// directory answers only when every family was used.
NorvCore::IDirectoryCriteriaHelperPtr CreateDirectoryCriteriaHelper(NorvCore::ICriteriaSet* set);

}  // namespace NorvUtil
