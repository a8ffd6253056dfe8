// The known city data files: the collection, its iterator and the reference
// of one city file, and the collection's event interface (all defined in the
// SDK header).
#pragma once

#include "api/sdk/norv_core.h"
