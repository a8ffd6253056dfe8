// DelayedAction: work that must wait for the end of the current message
// (a search started from a ribbon control, a rebuild of the layers group).
// It is handed to the city frame, which runs it at its next idle pass and
// keeps one pending action (a later one replaces it); the owner keeps the
// action alive until it has run or been replaced.
#pragma once

#include <cstdint>

class DelayedAction {
public:
    virtual ~DelayedAction() = default;
    virtual void Run(int32_t arg) = 0;
};
