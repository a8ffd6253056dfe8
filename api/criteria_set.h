// A set of search criteria: values by name, in the order they were first
// put, handed to the directory's searches.
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace NorvCore {

struct ICriteriaSet : IUnknown {
    static constexpr IID iid = make_guid("{88C82CAB-AAD8-4FC3-B67C-801EEC7D6165}");
    using base = IUnknown;
    // A missing name answers S_FALSE and VT_EMPTY.
    virtual HRESULT get_Criterion(BSTR name, VARIANT* out) = 0;
    // Puts (replaces) the value of a name; an empty name is E_INVALIDARG.
    virtual HRESULT put_Criterion(BSTR name, VARIANT value) = 0;
    virtual HRESULT get_Empty(VARIANT_BOOL* out) = 0;
    virtual HRESULT get_Count(int32_t* out) = 0;
    // Indexes from 0; outside the set E_INVALIDARG.
    virtual HRESULT get_CriterionName(int32_t index, BSTR* out) = 0;
    virtual HRESULT get_CriterionValue(int32_t index, VARIANT* out) = 0;
    virtual HRESULT get_Exists(BSTR name, VARIANT_BOOL* out) = 0;
};
_COM_SMARTPTR_TYPEDEF(ICriteriaSet);

}  // namespace NorvCore

namespace NorvUtil {

// A new, empty criteria set.
NorvCore::ICriteriaSetPtr CreateCriteriaSet();

}  // namespace NorvUtil
