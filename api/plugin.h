// The interfaces of a plug-in object, as the program calls them: every
// plug-in implements INorvPlugin and INorvPluginInfo, and may implement
// INorvPluginOptions.  A plug-in module exports CreateNorvPlugin
// (api/sdk/norv_plugin.h).
#pragma once

#include "api/base_view.h"
#include "api/norv.h"
#include "api/sdk/norv_core.h"
#include "api/sdk/norv_plugin.h"
#include "platform/com/com_ptr.h"
#include "platform/com/ole_types.h"
#include "platform/com/unknown.h"
