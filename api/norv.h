// The root of the object model: `INorv`, the interface of the one root object
// of the running program (class `Norv`, the only class other programs
// create), its class and event identifiers; all defined in the SDK header.
#pragma once

#include "api/base_collection.h"
#include "api/base_view.h"
#include "api/command_line.h"
#include "api/sdk/norv_core.h"
