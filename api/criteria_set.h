// Making criteria sets for the directory's searches (the least the shell
// needs): a set keeps its criteria sorted by name (ordinal UTF-16 order, a
// prefix first).
#pragma once

#include "api/criteria.h"

namespace NorvUtil {

// A new, empty criteria set.
NorvCore::ICriteriaSetPtr CreateCriteriaSet();

}  // namespace NorvUtil
