// A command line as the object model carries it: an ordered list of
// arguments, each a VARIANT (the tokenizer makes BSTRs).
#pragma once

#include <cstdint>

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace NorvCore {

// "ICommandLine interface provides access to startup parameters"
struct ICommandLine : IUnknown {
    static constexpr IID iid = make_guid("{00BA9579-B6C3-40E2-8150-EB6868191A12}");
    using base = IUnknown;
    // "argument count"
    virtual HRESULT get_ArgumentCount(int32_t* out) = 0;
    // "argument value": E_INVALIDARG (and an empty value) outside 0..count-1.
    virtual HRESULT get_ArgumentValue(int32_t position, VARIANT* out) = 0;
};
_COM_SMARTPTR_TYPEDEF(ICommandLine);

}  // namespace NorvCore
