// The lock count of this server module: objects that keep the server alive
// (the coordinate transformation, class factories locked by LockServer, the
// shell's COM objects) hold a lock while they exist.
#pragma once

#include <cstdint>

int32_t com_module_lock();    // returns the new count
int32_t com_module_unlock();  // returns the new count
int32_t com_module_lock_count();

class module_lock {
public:
    module_lock() { com_module_lock(); }
    ~module_lock() { com_module_unlock(); }
    module_lock(const module_lock&) : module_lock() {}
    module_lock& operator=(const module_lock&) { return *this; }
};
