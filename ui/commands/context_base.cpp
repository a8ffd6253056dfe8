/*
 * Stores and returns copies of VARIANT values under text keys, turning exceptions into result
 * codes at the interface boundary.
 */
#include "ui/commands/context_base.h"

#include <new>

#include "platform/com/com_guard.h"

namespace NorvUtil {

HRESULT ContextBase::get_CustomInfo(BSTR key, VARIANT* out) {
    if (!out) return E_POINTER;
    VariantInit(out);
    // SysStringLen gives 0 for a null BSTR too, so one test covers both refused keys.
    if (SysStringLen(key) == 0) return E_INVALIDARG;
    return com_guarded([&]() -> HRESULT {
        auto it = info_.find(std::u16string(bstr_view(key)));
        if (it == info_.end()) return S_FALSE;
        return VariantCopy(out, &it->second);
    });
}

HRESULT ContextBase::put_CustomInfo(BSTR key, VARIANT value) {
    if (SysStringLen(key) == 0) return E_INVALIDARG;
    HRESULT hr = com_guarded([&]() -> HRESULT {
        // Copied before the map is touched, so a failed copy neither adds the key nor loses its
        // old value.
        _variant_t copy(value);  // throws on a failed copy
        info_[std::u16string(bstr_view(key))] = std::move(copy);
        return S_OK;
    });
    return FAILED(hr) ? E_FAIL : hr;
}

NorvCore::IContextBase* CreateContextBase() {
    try {
        return ContextBase::create();
    } catch (const std::bad_alloc&) {
        _com_issue_error(E_OUTOFMEMORY);
    }
}

}  // namespace NorvUtil
