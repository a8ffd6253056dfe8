// The interfaces of a plug-in object, as the program calls them: every
// plug-in implements INorvPlugin and INorvPluginInfo, and may implement
// INorvPluginOptions.  A plug-in module exports
//   extern "C" HRESULT CreateNorvPlugin(IUnknown** plugin);
// which sets *plugin to a new plug-in object (one reference) and returns 0.
#pragma once

#include "api/base_view.h"
#include "api/norv.h"
#include "api/sdk/norv_core.h"
#include "platform/com/com_ptr.h"
#include "platform/com/ole_types.h"
#include "platform/com/unknown.h"

// The name of the module export, and its type.
extern "C" {
using CreateNorvPluginFn = HRESULT (*)(IUnknown** plugin);
}
inline constexpr char kCreateNorvPluginExport[] = "CreateNorvPlugin";
