// What the tests read and set of the test plug-in module.
#pragma once

#include "platform/win32/window_types.h"

struct NorvTestRibbonPluginState {
    int commands_run = 0;
    int clicks = 0;  // left-button presses in the control's window
    int clones = 0;  // Clone calls
    bool clone_fails = false;
    int windows = 0;  // control windows made
    HWND last_window = nullptr;
    HWND last_list = nullptr;
};

// The module's exports.
// flags: 1 the control has a tooltip (IControlAppearance), 2 it is windowless.
using NorvTestRibbonPluginInstall = long (*)(void* ribbon_bar, int flags);
using NorvTestRibbonPluginStateGet = NorvTestRibbonPluginState* (*)();
