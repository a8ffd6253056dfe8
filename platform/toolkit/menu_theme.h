// Win32 menus (those tracked with TrackPopupMenuEx: the map's menu, the
// quick-access menus, the menus of callouts) drawn as the popup bars of a
// theme: its menu face, gutter, selection, separators, check marks, text
// colours and fonts.  The painter keeps its own copy of the theme's colours
// and fonts, so it outlives the paint manager it was made from.
#pragma once

#include <memory>

#include "platform/win32/menu.h"

class CXTPPaintManager;

std::shared_ptr<win32_menu::menu_painter> CreateThemedMenuPainter(const CXTPPaintManager& theme);
