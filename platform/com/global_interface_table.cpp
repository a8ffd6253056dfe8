/*
 * Keeps one process-wide map from cookies to interface pointers, each entry owning one reference.
 * Registering queries the object and stores the result, getting looks the cookie up and queries
 * again, and revoking drops the reference. The mutex covers only the map and the counter, so calls
 * into foreign objects run outside it.
 */
#include "platform/com/global_interface_table.h"

#include <map>
#include <mutex>

#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"

namespace {

class table_impl final : public com_object<table_impl, IGlobalInterfaceTable> {
public:
    // The table lives for the whole process: reference counts do not free it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID riid, uint32_t* cookie) override {
        if (!cookie) return E_POINTER;
        *cookie = 0;
        if (!object) return E_INVALIDARG;
        void* p = nullptr;
        HRESULT hr = object->QueryInterface(riid, &p);
        if (FAILED(hr)) return hr;
        std::lock_guard lock(mutex_);
        *cookie = next_++;
        // The reference that QueryInterface gave passes to the table here and is released on
        // revoke.
        entries_.emplace(*cookie, static_cast<IUnknown*>(p));
        return S_OK;
    }

    HRESULT RevokeInterfaceFromGlobal(uint32_t cookie) override {
        IUnknown* p = nullptr;
        {
            std::lock_guard lock(mutex_);
            auto it = entries_.find(cookie);
            if (it == entries_.end()) return E_INVALIDARG;
            p = it->second;
            entries_.erase(it);
        }
        // Released after unlocking, because a last Release may run a destructor that calls back
        // into this table.
        p->Release();
        return S_OK;
    }

    HRESULT GetInterfaceFromGlobal(uint32_t cookie, REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        _com_ptr_t<IUnknown> held;
        {
            std::lock_guard lock(mutex_);
            auto it = entries_.find(cookie);
            if (it == entries_.end()) return E_INVALIDARG;
            // The smart pointer takes its own reference while the lock is held, so a concurrent
            // revoke cannot destroy the object before the query below.
            held = it->second;
        }
        return held->QueryInterface(riid, out);
    }

private:
    std::mutex mutex_;
    // Cookies count up from 0x100; 0 is what a failed registration leaves in the caller's
    // variable.
    uint32_t next_ = 0x100;
    std::map<uint32_t, IUnknown*> entries_;
};

}  // namespace

IGlobalInterfaceTable* global_interface_table() {
    static table_impl* table = new table_impl;
    return table;
}
