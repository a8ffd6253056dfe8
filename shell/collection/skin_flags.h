// The skin of the program's windows: loaded by the first command line the
// process executes, unless that one carries the switch NoSkin or NoTheme.
// The flags are process-wide; the HTML helpers read whether a skin was
// loaded when they start.
#pragma once

#include <functional>

namespace NorvShell {

// Clears the pending flag (the switch was given).
void clear_skin_pending();
// True once: when the skin is still pending; the flag is cleared.
bool take_skin_pending();
// Loads the skin through the installed loader (none installed: nothing is
// drawn differently) and sets the loaded flag.
void load_skin();
bool skin_loaded();
// The theme installs how the skin is loaded.
void set_skin_loader(std::function<void()> loader);

}  // namespace NorvShell
