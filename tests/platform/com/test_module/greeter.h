// The interface of the test module (an in-process server built by the tests).
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

struct IGreeter : IUnknown {
    static constexpr IID iid = make_guid("{6A3E0F52-1C7B-4C1E-9D44-2B7A5E0C9F11}");
    using base = IUnknown;
    virtual HRESULT Greet(BSTR name, BSTR* text) = 0;
    virtual HRESULT Instances(int32_t* count) = 0;
};

constexpr CLSID CLSID_TestGreeter = make_guid("{0B5C2E7D-8F14-4A9B-A3C6-71D2E4F58A20}");
