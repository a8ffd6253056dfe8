// The plug-in manager of a city window, in its first form: the manager
// object with its private face, holding the city view until UnloadAll.  It
// finds and loads no plug-ins yet (that is the plug-in host's), so Plugin
// answers "none" for every tag.  Main thread only.
#pragma once

#include "api/base_view.h"
#include "platform/com/com_object.h"
#include "platform/com/module_lock.h"

namespace NorvShell {

class BaseViewThreadContext;

class PluginManager : public com_object<PluginManager, Private::IPluginManagerInternal> {
public:
    // Makes the manager for the city view and its context, loads and
    // initialises the plug-ins, and returns the manager with one reference.
    static NorvCore::IPluginManagerPtr Create(NorvCore::IBaseViewThread* view,
                                              BaseViewThreadContext* context);

    // E_POINTER for a null out value (cleared first), E_INVALIDARG for a
    // null or empty tag, S_FALSE with null when no running plug-in has the
    // tag.
    HRESULT get_Plugin(BSTR tag, NorvCore::INorvPlugin** out) override;
    HRESULT UnloadAll() override;

    bool HoldsView() const { return view_ != nullptr; }

private:
    friend class com_object<PluginManager, Private::IPluginManagerInternal>;
    PluginManager(NorvCore::IBaseViewThread* view, BaseViewThreadContext* context)
        : view_(view), context_(context) {}

    module_lock module_;
    NorvCore::IBaseViewThreadPtr view_;
    [[maybe_unused]] BaseViewThreadContext* context_;
};

}  // namespace NorvShell
