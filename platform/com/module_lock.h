// The lock count of this server module: objects that keep the server alive
// (the coordinate transformation, class factories locked by LockServer, the
// shell's COM objects) hold a lock while they exist.
#pragma once

#include <cstdint>
#include <functional>

int32_t com_module_lock();    // returns the new count
int32_t com_module_unlock();  // returns the new count
int32_t com_module_lock_count();

// Called, on the thread of the unlock, each time the count comes down to
// zero: the program decides from it whether its server may end.  An empty
// function removes it.
void com_module_set_last_unlock_handler(std::function<void()> handler);

class module_lock {
public:
    module_lock() { com_module_lock(); }
    ~module_lock() { com_module_unlock(); }
    module_lock(const module_lock&) : module_lock() {}
    module_lock& operator=(const module_lock&) { return *this; }
};
