// HRESULT: the 32-bit status of every COM call, with the values this system uses.
//
// Bit 31 is the failure bit; FACILITY_WIN32 codes are 0x8007xxxx, dispatch
// codes 0x8002xxxx, class and connection codes 0x8004xxxx, as on Windows.
#pragma once

#include <cstdint>

using HRESULT = int32_t;
using SCODE = int32_t;

// The failure codes lie above the largest int32_t, so each is written as unsigned hex and
// converted here to the negative value with the same bits.
constexpr HRESULT hresult_of(uint32_t v) {
    return static_cast<HRESULT>(v);
}

constexpr HRESULT S_OK = 0;
// A success code that is not zero: test results with SUCCEEDED, because comparing with S_OK would
// treat this one as a failure.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = hresult_of(0x80004001u);
constexpr HRESULT E_NOINTERFACE = hresult_of(0x80004002u);
constexpr HRESULT E_POINTER = hresult_of(0x80004003u);
constexpr HRESULT E_ABORT = hresult_of(0x80004004u);
constexpr HRESULT E_FAIL = hresult_of(0x80004005u);
constexpr HRESULT E_UNEXPECTED = hresult_of(0x8000FFFFu);
// In the 0x8007 group the low 16 bits are a Win32 error number: 5 is access denied, and 0x57 in
// E_INVALIDARG is 87, invalid parameter.
constexpr HRESULT E_ACCESSDENIED = hresult_of(0x80070005u);
constexpr HRESULT E_HANDLE = hresult_of(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = hresult_of(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = hresult_of(0x80070057u);

constexpr HRESULT DISP_E_UNKNOWNINTERFACE = hresult_of(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = hresult_of(0x80020003u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = hresult_of(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = hresult_of(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = hresult_of(0x80020006u);
constexpr HRESULT DISP_E_BADVARTYPE = hresult_of(0x80020008u);
constexpr HRESULT DISP_E_EXCEPTION = hresult_of(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = hresult_of(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = hresult_of(0x8002000Bu);
// SafeArrayDestroy returns this while the array's lock count is above zero.
constexpr HRESULT DISP_E_ARRAYISLOCKED = hresult_of(0x8002000Du);
constexpr HRESULT DISP_E_BADPARAMCOUNT = hresult_of(0x8002000Eu);

constexpr HRESULT CLASS_E_NOAGGREGATION = hresult_of(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hresult_of(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = hresult_of(0x80040154u);
constexpr HRESULT CO_E_NOTINITIALIZED = hresult_of(0x800401F0u);
constexpr HRESULT CO_E_OBJNOTREG = hresult_of(0x800401FBu);
constexpr HRESULT CO_E_DLLNOTFOUND = hresult_of(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = hresult_of(0x800401F9u);
constexpr HRESULT CONNECT_E_NOCONNECTION = hresult_of(0x80040200u);
constexpr HRESULT CONNECT_E_ADVISELIMIT = hresult_of(0x80040201u);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = hresult_of(0x80040202u);
// The 0x8001 group belongs to the RPC facility; COM uses this code when a thread asks for a
// different concurrency model than it already has.
constexpr HRESULT RPC_E_CHANGED_MODE = hresult_of(0x80010106u);

// Bit 31 is the sign bit, so the sign alone decides: S_OK and S_FALSE pass, while 0x80004005 is
// negative and fails.
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}
