/*
 * Implements typed arrays of one or more dimensions, each a header with its bounds and a separate
 * zeroed data block. The index functions turn one index per dimension into a byte offset, and the
 * copy and free helpers apply the ownership rules of the element type. Strings are duplicated,
 * interfaces are reference counted, variants go through the variant functions and plain values are
 * copied as bytes. A lock count keeps an array from being destroyed while its data is in use.
 */
#include "platform/com/safearray.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/com/unknown.h"
#include "platform/com/dispatch.h"

namespace {

uint32_t element_size(VARTYPE vt) {
    switch (vt) {
        case VT_UI1: return 1;
        case VT_I2:
        case VT_BOOL: return 2;
        case VT_I4:
        case VT_INT:
        case VT_UINT:
        case VT_UI4:
        case VT_R4:
        case VT_ERROR: return 4;
        case VT_R8:
        case VT_DATE: return 8;
        case VT_BSTR:
        case VT_UNKNOWN:
        case VT_DISPATCH: return sizeof(void*);
        case VT_VARIANT: return sizeof(VARIANT);
        // Zero marks an unsupported type, which makes SafeArrayCreate return null.
        default: return 0;
    }
}

// The flags tell SafeArrayDestroy whether elements own something; plain values give 0 and need no
// walk.
uint16_t features_of(VARTYPE vt) {
    switch (vt) {
        case VT_BSTR: return FADF_BSTR;
        case VT_UNKNOWN: return FADF_UNKNOWN;
        case VT_DISPATCH: return FADF_DISPATCH;
        case VT_VARIANT: return FADF_VARIANT;
        default: return 0;
    }
}

void free_element(VARTYPE vt, void* p) {
    switch (vt) {
        case VT_BSTR: {
            BSTR* s = static_cast<BSTR*>(p);
            SysFreeString(*s);
            *s = nullptr;
            break;
        }
        case VT_UNKNOWN:
        case VT_DISPATCH: {
            IUnknown** u = static_cast<IUnknown**>(p);
            // An element never set is null, so the test is needed.
            if (*u) (*u)->Release();
            *u = nullptr;
            break;
        }
        case VT_VARIANT: VariantClear(static_cast<VARIANT*>(p)); break;
        default: break;
    }
}

// Copies one element from `from` into the cleared slot `to`.
HRESULT copy_element(VARTYPE vt, void* to, const void* from, uint32_t size) {
    switch (vt) {
        case VT_BSTR: {
            BSTR s = *static_cast<BSTR const*>(from);
            BSTR c = nullptr;
            if (s) {
                // Copying by stored length keeps embedded nulls; a null string stays null instead
                // of becoming an empty one.
                c = SysAllocStringLen(s, SysStringLen(s));
                if (!c) return E_OUTOFMEMORY;
            }
            *static_cast<BSTR*>(to) = c;
            return S_OK;
        }
        case VT_UNKNOWN:
        case VT_DISPATCH: {
            IUnknown* u = *static_cast<IUnknown* const*>(from);
            if (u) u->AddRef();
            *static_cast<IUnknown**>(to) = u;
            return S_OK;
        }
        case VT_VARIANT: {
            VARIANT* v = static_cast<VARIANT*>(to);
            // VariantCopy clears its destination first, so the slot must hold a valid empty
            // variant, not leftover bytes.
            VariantInit(v);
            return VariantCopy(v, static_cast<const VARIANT*>(from));
        }
        default: std::memcpy(to, from, size); return S_OK;
    }
}

// The first dimension varies fastest. With bounds of 3 elements from 0 and 2 elements from 1,
// indices (2, 2) become 2 and 1, so the element is 2 + 1 * 3 = 5, the last of six; with 4-byte
// elements the offset is 20.
HRESULT offset_of(const SAFEARRAY* a, const int32_t* indices, uint64_t& offset) {
    if (!a || !indices) return E_INVALIDARG;
    uint64_t index = 0, stride = 1;
    for (uint32_t d = 0; d < a->cDims; ++d) {
        const SAFEARRAYBOUND& b = a->rgsabound[d];
        // Widened to 64 bits because subtracting a negative lower bound could overflow 32.
        int64_t i = int64_t(indices[d]) - b.lLbound;
        if (i < 0 || i >= int64_t(b.cElements)) return DISP_E_BADINDEX;
        index += uint64_t(i) * stride;
        stride *= b.cElements;
    }
    offset = index * a->cbElements;
    return S_OK;
}

}  // namespace

// The product of all dimensions, so a single empty dimension makes the whole count 0.
uint64_t safearray_count(const SAFEARRAY* a) {
    if (!a) return 0;
    uint64_t n = 1;
    for (uint32_t d = 0; d < a->cDims; ++d) n *= a->rgsabound[d].cElements;
    return n;
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, uint32_t dims, const SAFEARRAYBOUND* bounds) {
    uint32_t size = element_size(vt);
    // The dimension count must fit the 16-bit cDims field.
    if (size == 0 || dims == 0 || dims > 0xFFFF || !bounds) return nullptr;
    // Refuse sizes past a gigabyte of elements before multiplying further.
    constexpr uint64_t limit = uint64_t(1) << 30;
    uint64_t count = 1;
    for (uint32_t d = 0; d < dims; ++d) {
        count *= bounds[d].cElements;
        // Checked after every step: the count before it is at most 2^30, so multiplying by a
        // 32-bit value cannot overflow 64 bits.
        if (count > limit) return nullptr;
    }
    uint64_t bytes = count * size;
    // A second check in bytes: 2^28 four-byte elements just fit, 2^28 eight-byte ones do not.
    if (bytes > limit) return nullptr;
    // The structure already has room for one bound, so only the remaining dims - 1 are added.
    std::size_t header = sizeof(SAFEARRAY) + (dims - 1) * sizeof(SAFEARRAYBOUND);
    auto* a = static_cast<SAFEARRAY*>(std::calloc(1, header));
    if (!a) return nullptr;
    // Zeroed memory makes string and interface slots start as null, which freeing and replacing
    // rely on. An empty array still gets one byte, so a null result means failure.
    a->pvData = std::calloc(1, bytes ? static_cast<std::size_t>(bytes) : 1);
    if (!a->pvData) {
        std::free(a);
        return nullptr;
    }
    a->cDims = static_cast<uint16_t>(dims);
    a->fFeatures = features_of(vt);
    a->cbElements = size;
    a->vt = vt;
    for (uint32_t d = 0; d < dims; ++d) a->rgsabound[d] = bounds[d];
    if (vt == VT_VARIANT) {
        auto* v = static_cast<VARIANT*>(a->pvData);
        for (uint64_t i = 0; i < count; ++i) VariantInit(&v[i]);
    }
    return a;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lower, uint32_t count) {
    SAFEARRAYBOUND b{count, lower};
    return SafeArrayCreate(vt, 1, &b);
}

HRESULT SafeArrayDestroy(SAFEARRAY* a) {
    if (!a) return S_OK;
    // Refused while locked, and nothing is freed; the caller still owns the array.
    if (a->cLocks) return DISP_E_ARRAYISLOCKED;
    uint64_t n = safearray_count(a);
    auto* p = static_cast<unsigned char*>(a->pvData);
    if (a->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT))
        for (uint64_t i = 0; i < n; ++i) free_element(a->vt, p + i * a->cbElements);
    // The elements must be released before this, as their pointers live in the block.
    std::free(a->pvData);
    std::free(a);
    return S_OK;
}

// Makes a deep copy with its own strings and references. A null source succeeds with a null
// result, and the copy starts unlocked whatever the source's lock count.
HRESULT SafeArrayCopy(SAFEARRAY* a, SAFEARRAY** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!a) return S_OK;
    SAFEARRAY* c = SafeArrayCreate(a->vt, a->cDims, a->rgsabound);
    if (!c) return E_OUTOFMEMORY;
    uint64_t n = safearray_count(a);
    auto* from = static_cast<unsigned char*>(a->pvData);
    auto* to = static_cast<unsigned char*>(c->pvData);
    for (uint64_t i = 0; i < n; ++i) {
        HRESULT hr = copy_element(a->vt, to + i * a->cbElements, from + i * a->cbElements,
                                  a->cbElements);
        if (FAILED(hr)) {
            // Slots not reached yet are still null or empty, so a partly filled copy can be
            // destroyed as usual.
            SafeArrayDestroy(c);
            return hr;
        }
    }
    *out = c;
    return S_OK;
}

uint32_t SafeArrayGetDim(SAFEARRAY* a) { return a ? a->cDims : 0; }
uint32_t SafeArrayGetElemsize(SAFEARRAY* a) { return a ? a->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* a, VARTYPE* vt) {
    if (!a || !vt) return E_INVALIDARG;
    *vt = a->vt;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* a, uint32_t dim, int32_t* bound) {
    if (!a || !bound) return E_INVALIDARG;
    // Dimensions count from 1 here, while rgsabound counts from 0.
    if (dim < 1 || dim > a->cDims) return DISP_E_BADINDEX;
    *bound = a->rgsabound[dim - 1].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* a, uint32_t dim, int32_t* bound) {
    if (!a || !bound) return E_INVALIDARG;
    if (dim < 1 || dim > a->cDims) return DISP_E_BADINDEX;
    // The upper bound is inclusive: 5 elements from 2 give 6, and an empty dimension from 0 gives
    // -1.
    const SAFEARRAYBOUND& b = a->rgsabound[dim - 1];
    *bound = static_cast<int32_t>(int64_t(b.lLbound) + int64_t(b.cElements) - 1);
    return S_OK;
}

// Gives the address inside the array, not a copy: the element stays owned by the array and no lock
// is taken.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* a, const int32_t* indices, void** out) {
    if (!out) return E_INVALIDARG;
    uint64_t offset;
    HRESULT hr = offset_of(a, indices, offset);
    if (FAILED(hr)) return hr;
    *out = static_cast<unsigned char*>(a->pvData) + offset;
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* a, const int32_t* indices, void* out) {
    if (!out) return E_INVALIDARG;
    uint64_t offset;
    HRESULT hr = offset_of(a, indices, offset);
    if (FAILED(hr)) return hr;
    // The caller owns the copy and must free it. Whatever `out` held is overwritten without being
    // released.
    return copy_element(a->vt, out, static_cast<unsigned char*>(a->pvData) + offset,
                        a->cbElements);
}

HRESULT SafeArrayPutElement(SAFEARRAY* a, const int32_t* indices, const void* value) {
    uint64_t offset;
    HRESULT hr = offset_of(a, indices, offset);
    if (FAILED(hr)) return hr;
    void* slot = static_cast<unsigned char*>(a->pvData) + offset;
    if (a->vt == VT_BSTR || a->vt == VT_UNKNOWN || a->vt == VT_DISPATCH) {
        // The value is the string or pointer itself.
        void* item = const_cast<void*>(value);
        void* fresh = nullptr;
        // The new value is copied before the old one is freed, so a failure leaves the element
        // intact and storing the element's own value works. A null value stores null.
        hr = copy_element(a->vt, &fresh, &item, a->cbElements);
        if (FAILED(hr)) return hr;
        free_element(a->vt, slot);
        std::memcpy(slot, &fresh, sizeof(void*));
        return S_OK;
    }
    if (!value) return E_INVALIDARG;
    if (a->vt == VT_VARIANT) {
        VARIANT fresh;
        VariantInit(&fresh);
        hr = VariantCopy(&fresh, static_cast<const VARIANT*>(value));
        if (FAILED(hr)) return hr;
        // The copy is already complete, so the old content can go; the slot then takes over what
        // `fresh` owns, which is why `fresh` is not cleared.
        VariantClear(static_cast<VARIANT*>(slot));
        *static_cast<VARIANT*>(slot) = fresh;
        return S_OK;
    }
    std::memcpy(slot, value, a->cbElements);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* a) {
    if (!a) return E_INVALIDARG;
    // Wrapping to 0 would make a locked array look unlocked to SafeArrayDestroy.
    if (a->cLocks == std::numeric_limits<uint32_t>::max()) return E_UNEXPECTED;
    ++a->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* a) {
    if (!a) return E_INVALIDARG;
    // An unlock without a matching lock is refused, as the unsigned count would wrap to its
    // maximum.
    if (a->cLocks == 0) return E_UNEXPECTED;
    --a->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* a, void** data) {
    if (!a || !data) return E_INVALIDARG;
    // The lock comes first, so the pointer is handed out only once SafeArrayDestroy is held off.
    // Each success needs one SafeArrayUnaccessData.
    HRESULT hr = SafeArrayLock(a);
    if (FAILED(hr)) return hr;
    *data = a->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* a) { return SafeArrayUnlock(a); }
