// The criteria of a search (ICriteriaSet, defined in the SDK header): a
// small dictionary from criterion names to values, ordered by name (ordinal
// UTF-16 comparison, a prefix first).
#pragma once

#include "api/sdk/norv_core.h"
