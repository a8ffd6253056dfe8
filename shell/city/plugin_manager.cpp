#include "shell/city/plugin_manager.h"

#include <stdexcept>

#include "platform/com/bstr.h"

namespace NorvShell {

NorvCore::IPluginManagerPtr PluginManager::Create(NorvCore::IBaseViewThread* view,
                                                  BaseViewThreadContext* context) {
    if (!view || !context) throw std::runtime_error("plug-in manager without a city view");
    return NorvCore::IPluginManagerPtr(static_cast<NorvCore::IPluginManager*>(
                                           create<Private::IPluginManagerInternal>(view, context)),
                                       false);
}

HRESULT PluginManager::get_Plugin(BSTR tag, NorvCore::INorvPlugin** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!tag || SysStringLen(tag) == 0) return E_INVALIDARG;
    return S_FALSE;
}

HRESULT PluginManager::UnloadAll() {
    view_ = nullptr;
    return S_OK;
}

}  // namespace NorvShell
