/*
 * Turns an event call's parameter block into a first-to-last list of pointers and passes it to the
 * handler.
 */
#include "platform/com/dispatch_sink.h"

#include "platform/com/com_guard.h"

HRESULT dispatch_sink::Invoke(DISPID member, REFIID, LCID, uint16_t, DISPPARAMS* params,
                              VARIANT* result, EXCEPINFO*, uint32_t*) {
    std::vector<VARIANT*> args;
    if (params) {
        if (params->cArgs && !params->rgvarg) return E_INVALIDARG;
        // With cArgs 3 this pushes slots 2, 1 and 0; pointers let the handler write through
        // by-reference arguments.
        for (uint32_t i = params->cArgs; i-- > 0;) args.push_back(&params->rgvarg[i]);
    }
    if (!handler_) return DISP_E_MEMBERNOTFOUND;
    return com_guarded([&] { return handler_(member, args, result); });
}
