// The Global Interface Table: hands an interface from the thread that owns
// it to other threads by a cookie.  This system does not marshal: the
// pointer handed out is the registered object itself (AddRef'd and queried
// for the asked IID), so objects reached this way must do their own hand-off
// to their thread (for windowed objects: a SendMessage to their window).
#pragma once

#include "platform/com/unknown.h"

struct IGlobalInterfaceTable : IUnknown {
    static constexpr IID iid = make_guid("{00000146-0000-0000-C000-000000000046}");
    using base = IUnknown;
    virtual HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID riid, uint32_t* cookie) = 0;
    virtual HRESULT RevokeInterfaceFromGlobal(uint32_t cookie) = 0;
    virtual HRESULT GetInterfaceFromGlobal(uint32_t cookie, REFIID riid, void** out) = 0;
};

constexpr CLSID CLSID_StdGlobalInterfaceTable = make_guid("{00000323-0000-0000-C000-000000000046}");

// The process's table (also reached by CoCreateInstance of the CLSID above).
IGlobalInterfaceTable* global_interface_table();
