// The criteria of a search: a small dictionary from criterion names to
// values, ordered by name (ordinal UTF-16 comparison, a prefix first).
#pragma once

#include <cstdint>

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace NorvCore {

// "Set of search criteria"
struct ICriteriaSet : IUnknown {
    static constexpr IID iid = make_guid("{88C82CAB-AAD8-4FC3-B67C-801EEC7D6165}");
    using base = IUnknown;
    // S_FALSE with an empty value when the name is absent.
    virtual HRESULT get_Criterion(BSTR name, VARIANT* out) = 0;
    // E_FAIL on a locked set.
    virtual HRESULT put_Criterion(BSTR name, VARIANT value) = 0;
    virtual HRESULT get_Empty(VARIANT_BOOL* out) = 0;
    virtual HRESULT get_Count(int32_t* out) = 0;
    virtual HRESULT get_CriterionName(int32_t index, BSTR* out) = 0;
    virtual HRESULT get_CriterionValue(int32_t index, VARIANT* out) = 0;
    virtual HRESULT get_Exists(BSTR name, VARIANT_BOOL* out) = 0;
};

_COM_SMARTPTR_TYPEDEF(ICriteriaSet);

}  // namespace NorvCore
