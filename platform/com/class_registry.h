// Class objects and CoCreateInstance.  A class is found, in this order,
// among the class objects registered by this process (CoRegisterClassObject),
// the built-in classes (the Global Interface Table), and the in-process
// servers named by register_inproc_server: their module is loaded on first
// use (inproc_module.h) and asked for the class object through its exported
// DllGetClassObject.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

struct IClassFactory : IUnknown {
    static constexpr IID iid = make_guid("{00000001-0000-0000-C000-000000000046}");
    using base = IUnknown;
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
    virtual HRESULT LockServer(int lock) = 0;
};

constexpr uint32_t REGCLS_SINGLEUSE = 0;
constexpr uint32_t REGCLS_MULTIPLEUSE = 1;
constexpr uint32_t REGCLS_MULTI_SEPARATE = 2;
constexpr uint32_t REGCLS_SUSPENDED = 4;

// Apartments: each thread counts its initialisations; the first call gives
// S_OK, later ones S_FALSE, a call with another model RPC_E_CHANGED_MODE.
constexpr uint32_t COINIT_MULTITHREADED = 0x0;
constexpr uint32_t COINIT_APARTMENTTHREADED = 0x2;
HRESULT CoInitializeEx(void* reserved, uint32_t model);
HRESULT CoInitialize(void* reserved);
void CoUninitialize();

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, uint32_t context, uint32_t flags,
                              uint32_t* cookie);
HRESULT CoRevokeClassObject(uint32_t cookie);
// Makes classes registered with REGCLS_SUSPENDED visible.
HRESULT CoResumeClassObjects();
HRESULT CoGetClassObject(REFCLSID clsid, uint32_t context, void* reserved, REFIID riid, void** out);

// The module that serves a class in process (the InprocServer32 of Windows).
void register_inproc_server(REFCLSID clsid, const std::string& module_path);
void unregister_inproc_server(REFCLSID clsid);

// Signature of the export that in-process modules provide.
using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID riid, void** out);
