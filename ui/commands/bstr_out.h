// Handing a stored text out through a BSTR out-parameter, as every getter
// of the command objects does.
#pragma once

#include "platform/com/bstr_t.h"

namespace NorvUtil {

// A new BSTR copying the stored one byte for byte (embedded zeros and an odd
// byte length included), or null when nothing is stored; S_OK.  A null
// out-pointer gives E_POINTER, a failed allocation E_FAIL.
inline HRESULT CopyBstrOut(const _bstr_t& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    BSTR raw = text.raw();
    if (!raw) return S_OK;
    *out = SysAllocStringByteLen(reinterpret_cast<const char*>(raw), SysStringByteLen(raw));
    return *out ? S_OK : E_FAIL;
}

}  // namespace NorvUtil
