/*
 * Answers COM's requests for the program's root object and keeps the module's lock count. The
 * class factory is registered under one class identifier and passes creation on to NorvRoot, while
 * its server locks change the same module count as Lock and Unlock.
 */
#include "shell/app/norv_module.h"

#include "api/norv.h"
#include "platform/com/com_object.h"
#include "platform/com/module_lock.h"
#include "shell/app/norv_root.h"

namespace NorvShell {
namespace {

class norv_class_factory : public com_object<norv_class_factory, IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        return NorvRoot::create_instance(outer, riid, object);
    }
    HRESULT LockServer(int lock) override {
        if (lock)
            NorvModule::Instance().Lock();
        else
            NorvModule::Instance().Unlock();
        return S_OK;
    }
};

}  // namespace

NorvModule& NorvModule::Instance() {
    // Allocated once and not deleted, so that code which still unlocks the module while the
    // process ends finds it there.
    static NorvModule* module = new NorvModule();
    return *module;
}

int32_t NorvModule::Lock() {
    return com_module_lock();
}

int32_t NorvModule::Unlock() {
    return com_module_unlock();
}

int32_t NorvModule::GetLockCount() const {
    return com_module_lock_count();
}

void NorvModule::SetLastUnlockHandler(std::function<void()> handler) {
    com_module_set_last_unlock_handler(std::move(handler));
}

HRESULT NorvModule::GetGITPtr(IGlobalInterfaceTable** out) {
    if (!out) return E_POINTER;
    return CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                            IGlobalInterfaceTable::iid, reinterpret_cast<void**>(out));
}

HRESULT NorvModule::RegisterClassObjects(uint32_t context, uint32_t flags) {
    // A cookie other than zero means registered: a second call changes nothing and succeeds.
    if (norv_cookie_) return S_OK;
    IClassFactory* factory = CreateNorvClassFactory();
    HRESULT hr =
        CoRegisterClassObject(NorvCore::CLSID_Norv, factory, context, flags, &norv_cookie_);
    // Drops the creation reference after success and failure alike; a registration holds its own.
    factory->Release();
    return hr;
}

HRESULT NorvModule::RevokeClassObjects() {
    if (!norv_cookie_) return S_OK;
    HRESULT hr = CoRevokeClassObject(norv_cookie_);
    // The cookie outlives a failed revocation, so the call can be repeated.
    if (SUCCEEDED(hr)) norv_cookie_ = 0;
    return hr;
}

IClassFactory* CreateNorvClassFactory() {
    return norv_class_factory::create<IClassFactory>();
}

}  // namespace NorvShell
