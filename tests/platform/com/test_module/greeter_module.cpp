// A small in-process server: one class (a greeter) behind DllGetClassObject.
// It links none of our libraries; the COM functions it calls are resolved in
// the host program when the module is loaded.
#include <atomic>
#include <string>

#include "platform/com/class_registry.h"
#include "platform/com/com_object.h"
#include "tests/platform/com/test_module/greeter.h"

namespace {

// Greeters now alive: the constructor adds one and the destructor takes one away, so a caller can
// tell whether released objects are really gone. Factories are not counted.
std::atomic<int32_t> instances{0};

class greeter final : public com_object<greeter, IGreeter> {
public:
    greeter() { ++instances; }
    ~greeter() override { --instances; }
    HRESULT Greet(BSTR name, BSTR* text) override {
        if (!text) return E_POINTER;
        std::u16string s = u"Привет, ";
        s += bstr_view(name);
        *text = bstr_from(s);
        // A null result from the allocation is reported as out of memory; otherwise the string
        // belongs to the caller, who frees it.
        return *text ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT Instances(int32_t* count) override {
        if (!count) return E_POINTER;
        *count = instances;
        return S_OK;
    }
};

class factory final : public com_object<factory, IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        IGreeter* g = greeter::create();
        // The query adds the caller's reference, and the Release after it drops the one from
        // create(). If riid is not supported, that Release destroys the new greeter and nothing
        // leaks.
        HRESULT hr = g->QueryInterface(riid, object);
        g->Release();
        return hr;
    }
    HRESULT LockServer(int) override { return S_OK; }
};

}  // namespace

// C linkage and default visibility keep the plain name exported, so the host can look it up after
// loading the module.
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid,
                                                                            REFIID riid,
                                                                            void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!(clsid == CLSID_TestGreeter)) return CLASS_E_CLASSNOTAVAILABLE;
    IClassFactory* f = factory::create();
    HRESULT hr = f->QueryInterface(riid, out);
    f->Release();
    return hr;
}
