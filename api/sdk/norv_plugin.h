// What a plug-in module of Norv exports: one function,
//   NORV_PLUGIN_EXPORT HRESULT CreateNorvPlugin(IUnknown** plugin);
// which sets *plugin to a new plug-in object (one reference, the host's) and
// returns S_OK (0), or returns E_POINTER for a null pointer.  The object
// answers INorvPlugin and INorvPluginInfo and may answer INorvPluginOptions;
// the host calls the function once for every city window, with the module
// loaded once per process and never unloaded.
#pragma once

#include "api/sdk/norv_core.h"
#include "platform/com/unknown.h"

#define NORV_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// The name of the module export, and its type.
extern "C" {
using CreateNorvPluginFn = HRESULT (*)(IUnknown** plugin);
}
inline constexpr char kCreateNorvPluginExport[] = "CreateNorvPlugin";
