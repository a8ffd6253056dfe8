// ISearchGroupControl: what a plug-in's control in a plug-in search group
// answers, so that the group searches with it as with its own fields.  The
// interface itself is the SDK's; the Booleans count as true only when they
// are exactly VARIANT_TRUE.
#pragma once

#include "api/criteria.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"
