// IDispatch as event sinks and late-bound callers use it: Invoke with
// positional arguments (DISPPARAMS holds them last argument first, as on
// Windows).  Type information is not offered: GetTypeInfoCount reports 0.
#pragma once

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

using DISPID = int32_t;
using LCID = uint32_t;

constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;

constexpr uint16_t DISPATCH_METHOD = 0x1;
constexpr uint16_t DISPATCH_PROPERTYGET = 0x2;
constexpr uint16_t DISPATCH_PROPERTYPUT = 0x4;
constexpr uint16_t DISPATCH_PROPERTYPUTREF = 0x8;

struct DISPPARAMS {
    VARIANTARG* rgvarg;  // arguments, last one first
    DISPID* rgdispidNamedArgs;
    uint32_t cArgs;
    uint32_t cNamedArgs;
};

struct EXCEPINFO {
    uint16_t wCode;
    uint16_t wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    uint32_t dwHelpContext;
    void* pvReserved;
    void* pfnDeferredFillIn;
    SCODE scode;
};

// Type information is never handed out; the interface exists so that the
// IDispatch slots keep their order.
struct ITypeInfo : IUnknown {
    static constexpr IID iid = make_guid("{00020401-0000-0000-C000-000000000046}");
};

struct IDispatch : IUnknown {
    static constexpr IID iid = make_guid("{00020400-0000-0000-C000-000000000046}");
    using base = IUnknown;
    virtual HRESULT GetTypeInfoCount(uint32_t* count) = 0;
    virtual HRESULT GetTypeInfo(uint32_t index, LCID lcid, ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, OLECHAR** names, uint32_t count, LCID lcid,
                                  DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID member, REFIID riid, LCID lcid, uint16_t flags,
                           DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                           uint32_t* arg_error) = 0;
};

// Calls member `id` as a method with the arguments given first to last.
HRESULT invoke_method(IDispatch* target, DISPID id, VARIANT* args, uint32_t count,
                      VARIANT* result = nullptr);
