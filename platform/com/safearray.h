// SAFEARRAY: a bounded array of one or more dimensions with elements of one
// VARIANT type.  Our layout: the bounds are kept in dimension order
// (rgsabound[0] is dimension 1) and the first dimension varies fastest in
// memory, so a 2 x N array of numbers holds N pairs back to back.  Index
// vectors list dimension 1 first.  Every access checks the indices against
// the bounds (DISP_E_BADINDEX).
#pragma once

#include <cstdint>

#include "platform/com/variant.h"

struct SAFEARRAYBOUND {
    uint32_t cElements;
    int32_t lLbound;
};

constexpr uint16_t FADF_BSTR = 0x0100;
constexpr uint16_t FADF_UNKNOWN = 0x0200;
constexpr uint16_t FADF_DISPATCH = 0x0400;
constexpr uint16_t FADF_VARIANT = 0x0800;

struct SAFEARRAY {
    uint16_t cDims;
    uint16_t fFeatures;
    uint32_t cbElements;
    uint32_t cLocks;
    void* pvData;
    VARTYPE vt;                   // element type
    SAFEARRAYBOUND rgsabound[1];  // cDims entries
};

// Element types: I2, I4, INT, UINT, UI1, UI4, R4, R8, BOOL, ERROR, DATE,
// BSTR, UNKNOWN, DISPATCH, VARIANT.  Null on a bad type, no dimensions or a
// size that does not fit in memory.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, uint32_t dims, const SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lower, uint32_t count);
HRESULT SafeArrayDestroy(SAFEARRAY* array);  // frees the elements too
HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** out);
uint32_t SafeArrayGetDim(SAFEARRAY* array);
uint32_t SafeArrayGetElemsize(SAFEARRAY* array);
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
// dim counts from 1.
HRESULT SafeArrayGetLBound(SAFEARRAY* array, uint32_t dim, int32_t* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, uint32_t dim, int32_t* bound);
// Copies an element out (strings copied, interfaces AddRef'd, VARIANTs deep).
HRESULT SafeArrayGetElement(SAFEARRAY* array, const int32_t* indices, void* out);
// Stores a copy of the value; the old element is freed.  For BSTR, UNKNOWN and
// DISPATCH arrays `value` is the BSTR or the pointer itself, as on Windows.
HRESULT SafeArrayPutElement(SAFEARRAY* array, const int32_t* indices, const void* value);
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const int32_t* indices, void** out);
HRESULT SafeArrayLock(SAFEARRAY* array);
HRESULT SafeArrayUnlock(SAFEARRAY* array);
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
// Total element count (product of the dimensions).
uint64_t safearray_count(const SAFEARRAY* array);
