// IUnknown: the root of every interface.  Interfaces are pure virtual structs
// with no destructor of their own; objects free themselves in Release.
#pragma once

#include <cstdint>

#include "platform/com/guid.h"

using ULONG = uint32_t;

struct IUnknown {
    static constexpr IID iid = make_guid("{00000000-0000-0000-C000-000000000046}");
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

// QueryInterface typed by the interface's own IID.
template <class I>
HRESULT query_interface(IUnknown* from, I** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!from) return E_POINTER;
    return from->QueryInterface(uuid_of<I>(), reinterpret_cast<void**>(out));
}
