#include "platform/com/dispatch.h"

#include <vector>

HRESULT invoke_method(IDispatch* target, DISPID id, VARIANT* args, uint32_t count,
                      VARIANT* result) {
    if (!target) return E_POINTER;
    // DISPPARAMS lists the arguments last first; the caller's values are not copied.
    std::vector<VARIANT> reversed(args, args + count);
    for (uint32_t i = 0; i < count / 2; ++i) std::swap(reversed[i], reversed[count - 1 - i]);
    DISPPARAMS params{reversed.data(), nullptr, count, 0};
    return target->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
}
