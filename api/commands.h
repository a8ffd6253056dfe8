// The command interfaces of the object model (defined in the SDK header):
// what a command does, how it looks, where it goes, which key runs it and
// whether it is available, enabled and checked.  Every button, menu item,
// shortcut and map command answers them; the ribbon, menus, accelerator
// table and action container only ever ask these interfaces.
//
// Only `ICommandAction` is required of a command.  One without
// `IControlState` counts as always available, one without `ICommandState` as
// enabled and unchecked.  The icon of IControlAppearance is an `IRaster` or
// an `IRasterBag` (the sizes of one icon), or null.  The accelerator of
// ICommandAccelerator: bits 0-15 the virtual-key code, bits 16-23 the flag
// byte of an accelerator entry (FVIRTKEY 0x01, FSHIFT 0x04, FCONTROL 0x08,
// FALT 0x10); 0 is no shortcut.  0x90050 is Ctrl+P, 0x10071 is F2.
#pragma once

#include "api/sdk/norv_core.h"
