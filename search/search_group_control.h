// ISearchGroupControl: what a plug-in's control in a plug-in search group
// answers, so that the group searches with it as with its own fields.  The
// Booleans count as true only when they are exactly VARIANT_TRUE.
#pragma once

#include "api/criteria.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace NorvCore {

struct ISearchGroupControl : IUnknown {
    static constexpr IID iid = make_guid("{2ACC3822-A8E5-4843-9DAC-A7DEEE43D64A}");
    using base = IUnknown;
    virtual HRESULT get_SearchEnabled(VARIANT_BOOL* out) = 0;
    virtual HRESULT get_ClearEnabled(VARIANT_BOOL* out) = 0;
    // Puts the control's criteria into the set; *out non-zero when it put any.
    virtual HRESULT FillCriteriaSet(ICriteriaSet* set, VARIANT_BOOL* out) = 0;
    virtual HRESULT get_SearchDescription(BSTR* out) = 0;
    virtual HRESULT get_SearchCaption(BSTR* out) = 0;
    virtual HRESULT Clear() = 0;
};
_COM_SMARTPTR_TYPEDEF(ISearchGroupControl);

}  // namespace NorvCore
