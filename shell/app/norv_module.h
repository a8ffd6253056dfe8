// The module object of the program's COM server: the lock count that keeps
// a server process alive, the Global Interface Table, the class-object
// table (one class: Norv) and the separate flag of a start that keeps its
// own root object.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/com/class_registry.h"
#include "platform/com/global_interface_table.h"
#include "platform/com/unknown.h"

namespace NorvShell {

class NorvModule {
public:
    static NorvModule& Instance();

    // The lock count of the module (every COM object of the shell holds a
    // lock while it lives).
    int32_t Lock();
    int32_t Unlock();
    int32_t GetLockCount() const;
    // Called (on the thread of the last Unlock) whenever the count comes
    // down to zero; the application decides from it whether to end.
    void SetLastUnlockHandler(std::function<void()> handler);

    HRESULT GetGITPtr(IGlobalInterfaceTable** out);

    // The class-object table: each entry keeps the cookie of its class
    // object once registered.  Registration stops at the first failure.
    HRESULT RegisterClassObjects(uint32_t context, uint32_t flags);
    HRESULT RevokeClassObjects();

    bool separate() const { return separate_; }
    void set_separate(bool on) { separate_ = on; }

private:
    NorvModule() = default;
    bool separate_ = false;
    uint32_t norv_cookie_ = 0;
};

// The class factory of the root object.
IClassFactory* CreateNorvClassFactory();

}  // namespace NorvShell
