/*
 * Finds the class object for a CLSID and creates instances through it. One process-wide registry,
 * guarded by one mutex, holds live factories by cookie and module paths by CLSID. CoCreateInstance
 * gets its factory from CoGetClassObject, which tries the live factories first and then the
 * registered module. A factory's Release and QueryInterface and a module's export run after the
 * mutex is let go, because they may call back into the registry.
 */
#include "platform/com/class_registry.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/com/global_interface_table.h"
#include "platform/com/inproc_module.h"

namespace {

struct registered_class {
    CLSID clsid;
    IUnknown* factory;  // one reference held
    uint32_t context;
    bool suspended;
};

struct registry {
    std::mutex mutex;
    uint32_t next_cookie = 1;
    // Ordered by cookie, so when several entries fit a request the lowest cookie is found first.
    std::map<uint32_t, registered_class> classes;
    std::map<CLSID, std::string> inproc;
};

// The registry is allocated once and not deleted, so calls made from static destructors at exit
// still find it.
registry& reg() {
    static auto* r = new registry;
    return *r;
}

struct apartment {
    int count = 0;
    uint32_t model = 0;
};
thread_local apartment this_apartment;

}  // namespace

// The model can change only while the thread's count is 0. A refused call leaves the count alone,
// so it must not be paired with CoUninitialize: after one apartment-threaded call, a multithreaded
// one gives RPC_E_CHANGED_MODE and the count stays 1.
HRESULT CoInitializeEx(void*, uint32_t model) {
    apartment& a = this_apartment;
    if (a.count > 0 && a.model != model) return RPC_E_CHANGED_MODE;
    a.model = model;
    return a.count++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(void* reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize() {
    if (this_apartment.count > 0) --this_apartment.count;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, uint32_t context, uint32_t flags,
                              uint32_t* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!factory) return E_INVALIDARG;
    // This reference belongs to the registry entry and is given back by CoRevokeClassObject.
    factory->AddRef();
    registry& r = reg();
    std::lock_guard lock(r.mutex);
    *cookie = r.next_cookie++;
    r.classes.emplace(*cookie,
                      registered_class{clsid, factory, context, (flags & REGCLS_SUSPENDED) != 0});
    return S_OK;
}

HRESULT CoRevokeClassObject(uint32_t cookie) {
    IUnknown* factory = nullptr;
    {
        registry& r = reg();
        std::lock_guard lock(r.mutex);
        auto it = r.classes.find(cookie);
        if (it == r.classes.end()) return CO_E_OBJNOTREG;
        factory = it->second.factory;
        r.classes.erase(it);
    }
    factory->Release();
    return S_OK;
}

HRESULT CoResumeClassObjects() {
    registry& r = reg();
    std::lock_guard lock(r.mutex);
    for (auto& [cookie, c] : r.classes) c.suspended = false;
    return S_OK;
}

void register_inproc_server(REFCLSID clsid, const std::string& module_path) {
    registry& r = reg();
    std::lock_guard lock(r.mutex);
    r.inproc[clsid] = module_path;
}

void unregister_inproc_server(REFCLSID clsid) {
    registry& r = reg();
    std::lock_guard lock(r.mutex);
    r.inproc.erase(clsid);
}

HRESULT CoGetClassObject(REFCLSID clsid, uint32_t context, void*, REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::string module_path;
    {
        // Takes its own reference under the lock, so a revoke on another thread cannot free the
        // factory before QueryInterface runs.
        _com_ptr_t<IUnknown> factory;
        registry& r = reg();
        {
            std::lock_guard lock(r.mutex);
            // An entry fits when it shares at least one context bit: CLSCTX_ALL (0x17) matches a
            // class registered as CLSCTX_LOCAL_SERVER (0x4).
            for (auto& [cookie, c] : r.classes)
                if (c.clsid == clsid && !c.suspended && (c.context & context)) {
                    factory = c.factory;
                    break;
                }
            if (!factory && (context & CLSCTX_INPROC_SERVER)) {
                auto it = r.inproc.find(clsid);
                if (it != r.inproc.end()) module_path = it->second;
            }
        }
        if (factory) return factory->QueryInterface(riid, out);
    }
    if (module_path.empty()) return REGDB_E_CLASSNOTREG;
    inproc_module* module = inproc_module::load(module_path);
    if (!module) return CO_E_DLLNOTFOUND;
    auto get = reinterpret_cast<DllGetClassObjectFn>(module->symbol("DllGetClassObject"));
    if (!get) return CO_E_ERRORINDLL;
    return get(clsid, riid, out);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, uint32_t context, REFIID riid,
                         void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid == CLSID_StdGlobalInterfaceTable) {
        if (outer) return CLASS_E_NOAGGREGATION;
        return global_interface_table()->QueryInterface(riid, out);
    }
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IClassFactory::iid,
                                  reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(outer, riid, out);
    factory->Release();
    return hr;
}
