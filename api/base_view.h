// The city view: the object model's face of one open city window, handed
// out by the root's GetBaseView and given to every plug-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/base_collection.h"
#include "api/command_line.h"
#include "api/menus.h"
#include "api/sdk/norv_core.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/ole_types.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace NorvHidden {

// The plug-in manager's face for the program's own objects: the running
// plug-ins by index.
struct IPluginManagerPriv : NorvCore::IPluginManager {
    static constexpr IID iid = make_guid("{C455B846-F7BF-4969-8344-04EB60D77152}");
    using base = NorvCore::IPluginManager;
    // The number of initialised plug-ins; E_POINTER for a null out value.
    virtual HRESULT get_PluginCount(long* out) = 0;
    // E_POINTER for a null out value (cleared first), E_INVALIDARG unless
    // 0 <= index < count.
    virtual HRESULT get_PluginByIndex(long index, NorvCore::INorvPlugin** out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IPluginManagerPriv);

}  // namespace NorvHidden

namespace NorvShell {
class PluginDescr;
}

namespace Private {

// The plug-in manager's own face: a query for IPluginManager answers it.
struct IPluginManagerInternal : NorvCore::IPluginManager {
    static constexpr IID iid = make_guid("{BCEC051F-2869-4D2C-BAF2-CDC4E420D2F0}");
    using base = NorvCore::IPluginManager;
    // Terminates the initialised plug-ins in the order they were
    // initialised, releases every plug-in, then the city view.
    virtual HRESULT UnloadAll() = 0;
    // Takes the descriptor path off the user's disabled list, or puts it on;
    // the change acts at the next start of the program.
    virtual HRESULT SetPluginEnabled(const std::u16string& descriptor_path, bool enable) = 0;
    // False when the path is on the disabled list (read again unless
    // use_cached_list and it was read before); any failure counts as enabled.
    virtual bool IsPluginEnabled(const std::u16string& descriptor_path, bool use_cached_list) = 0;
    // Every descriptor in the order it reached its final state.
    virtual const std::vector<NorvShell::PluginDescr*>& GetPlugins() = 0;
};
_COM_SMARTPTR_TYPEDEF(IPluginManagerInternal);

}  // namespace Private
