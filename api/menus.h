// Sets of commands, menus and the context objects that carry information
// from the code that opens a menu to the commands in it (defined in the SDK
// header).  A pop-up menu is shown at a screen point, optionally with a
// context for its commands and a rectangle to keep clear of (both may be
// null); the map position of IPopupMenuMapViewContext is null when the menu
// was called by keyboard.
#pragma once

#include "api/commands.h"
#include "api/device_values.h"
#include "api/map_point.h"
#include "api/sdk/norv_core.h"
