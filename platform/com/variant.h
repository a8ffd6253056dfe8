// VARIANT: the tagged value of the object model.  Types carried: EMPTY, NULL,
// I2, I4, INT, UINT, UI1, UI4, R4, R8, BOOL, BSTR, UNKNOWN, DISPATCH, ERROR,
// DATE, and arrays of them (VT_ARRAY | element type, VARIANT elements too).
// The layout is the Windows one: a 16-bit type, three reserved words, then an
// 8-byte value.
#pragma once

#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/date.h"
#include "platform/com/hresult.h"

struct IUnknown;
struct IDispatch;
struct SAFEARRAY;

using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_UI4 = 19,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
    VARTYPE vt;
    uint16_t wReserved1;
    uint16_t wReserved2;
    uint16_t wReserved3;
    union {
        int16_t iVal;
        int32_t lVal;
        int32_t intVal;
        uint32_t uintVal;
        uint32_t ulVal;
        uint8_t bVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        VARIANT* pvarVal;  // VT_BYREF | VT_VARIANT
        void* byref;
    };
};
using VARIANTARG = VARIANT;

// VariantChangeType flag: BOOL becomes "True"/"False" instead of "-1"/"0".
constexpr uint16_t VARIANT_ALPHABOOL = 0x2;

void VariantInit(VARIANT* v);
// Frees what the value owns (string, reference, array) and leaves VT_EMPTY.
// A locked array gives DISP_E_ARRAYISLOCKED; an unknown type DISP_E_BADVARTYPE.
HRESULT VariantClear(VARIANT* v);
// Clears dest, then copies src deeply (strings and arrays copied, interfaces AddRef'd).
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Converts src to type vt into dest (dest may be src).  Numbers round half to
// even and give DISP_E_OVERFLOW out of range; texts parse as numbers (and
// "True"/"False" as BOOL); NULL converts to nothing else (DISP_E_TYPEMISMATCH);
// EMPTY becomes 0, "" or false.  On failure dest is unchanged.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t flags, VARTYPE vt);
