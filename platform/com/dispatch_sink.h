// dispatch_sink: an event sink for a dispinterface.  It answers
// QueryInterface for the event IID with its IDispatch and hands each Invoke
// to one handler with the arguments first to last (DISPPARAMS holds them
// last first).  Unknown members are the handler's to refuse
// (DISP_E_MEMBERNOTFOUND).
#pragma once

#include <functional>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"

class dispatch_sink final : public com_object<dispatch_sink, IDispatch> {
public:
    using handler = std::function<HRESULT(DISPID member, const std::vector<VARIANT*>& args,
                                          VARIANT* result)>;

    dispatch_sink(REFIID events, handler h) : events_(events), handler_(std::move(h)) {}

    bool query_extra(REFIID iid, void** out) {
        if (!(iid == events_)) return false;
        *out = static_cast<IDispatch*>(this);
        return true;
    }

    HRESULT GetTypeInfoCount(uint32_t* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, uint32_t, LCID, DISPID* ids) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID member, REFIID, LCID, uint16_t, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, uint32_t*) override;

private:
    IID events_;
    handler handler_;
};
