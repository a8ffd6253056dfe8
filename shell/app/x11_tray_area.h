// The system tray of an X display (the freedesktop system-tray protocol over
// XEmbed): an icon is a small X window docked into the tray that owns the
// selection _NET_SYSTEM_TRAY_S<screen>; its clicks come back to the icon's
// owner as the record's callback message.  Without a tray on the display,
// adding an icon fails and nothing is shown.
#pragma once

#include <memory>
#include <string>

#include "shell/app/tray_window.h"

namespace NorvShell {

// A tray area on the display (empty: $DISPLAY).  The display is opened on
// first use, on a connection of its own.
std::shared_ptr<tray_area> make_x11_tray_area(const std::string& display = {});

}  // namespace NorvShell
