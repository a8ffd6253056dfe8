// A command line as the object model carries it (ICommandLine, defined in
// the SDK header): an ordered list of arguments, each a VARIANT (the
// tokenizer makes BSTRs).
#pragma once

#include "api/sdk/norv_core.h"
