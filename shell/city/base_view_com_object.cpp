#include "shell/city/base_view_com_object.h"

#include "platform/com/com_guard.h"
#include "shell/city/base_view_thread_context.h"

namespace NorvShell {

HRESULT BaseViewThreadCOMObject::get_BaseReference(NorvCore::IBaseReference** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!context_) return E_FAIL;
    NorvCore::IBaseReference* ref = context_->GetBaseReference();
    if (!ref) return E_FAIL;
    ref->AddRef();
    *out = ref;
    return S_OK;
}

HRESULT BaseViewThreadCOMObject::Activate(int32_t show_command) {
    if (!context_) return E_FAIL;
    return com_guarded([&] {
        context_->Activate(show_command);
        return S_OK;
    });
}

HRESULT BaseViewThreadCOMObject::ExecuteCommandLine(NorvCore::ICommandLine* command_line,
                                                    VARIANT* result) {
    if (!result) return E_POINTER;
    VariantInit(result);
    if (!command_line) return E_INVALIDARG;
    if (!context_) return E_FAIL;
    return com_guarded([&]() -> HRESULT {
        _variant_t r = context_->ExecuteCommandLine(command_line);
        *result = r.Detach();
        return result->vt == VT_EMPTY || result->vt == VT_NULL ? S_FALSE : S_OK;
    });
}

HRESULT BaseViewThreadCOMObject::get_Factory(NorvCore::INorvObjectFactory** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return context_ ? E_NOTIMPL : E_FAIL;  // the object factory comes with the object model
}

HRESULT BaseViewThreadCOMObject::get_PluginManager(NorvCore::IPluginManager** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return context_ ? S_FALSE : E_FAIL;  // no plug-ins are loaded yet
}

HRESULT BaseViewThreadCOMObject::get_Database(NorvCore::IDatabase** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return context_ ? S_FALSE : E_FAIL;
}

HRESULT BaseViewThreadCOMObject::get_Frame(NorvCore::IBaseViewFrame** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return context_ ? E_NOTIMPL : E_FAIL;  // the frame's object comes with the frame
}

}  // namespace NorvShell
