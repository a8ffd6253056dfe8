// DelayedAction: work that must wait for the end of the current message (a
// search started from a ribbon control, a rebuild of a ribbon group).  It is
// handed to the city frame, which keeps one pending action (a later one
// replaces it) and runs it once from its next idle pass.  The owner keeps the
// action alive.
#pragma once

#include <cstdint>

namespace NorvUtil {

class DelayedAction {
public:
    virtual ~DelayedAction() = default;
    virtual void Run(int32_t argument) = 0;
};

}  // namespace NorvUtil
