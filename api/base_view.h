// The city view: the object model's face of one open city window, handed
// out by the root's GetBaseView and given to every plug-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/base_collection.h"
#include "api/command_line.h"
#include "api/menus.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/ole_types.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace NorvCore {

// The class of the city view object; not creatable.
constexpr CLSID CLSID_BaseViewFrame = make_guid("{C8D6FB92-5F37-4E8F-BDE2-52073CBAA2C8}");

// "_IBaseViewFrameEvents Interface", a dispatch interface; each event is a
// method without result.
constexpr IID DIID__IBaseViewFrameEvents = make_guid("{7C158590-5DAF-48D6-BC86-B267F5E8935B}");
constexpr DISPID DISPID_OnActivate = 1;
constexpr DISPID DISPID_OnDeactivate = 2;
constexpr DISPID DISPID_OnBeforeViewModeChange = 3;  // (BaseFrameViewMode as VT_I4)
constexpr DISPID DISPID_OnAfterViewModeChange = 4;   // (BaseFrameViewMode as VT_I4)

// The views of a city window.
enum BaseFrameViewMode : int32_t {
    BaseFrameViewModeStandard = 1,
    BaseFrameViewModePrintPreview = 2,
};

// Interfaces that the city view hands out; each is defined with the object
// that implements it.
struct INorvObjectFactory;
struct IDatabase;
struct IMap;
struct IRibbonBar;
struct ICustomPageCollection;
struct IDirectoryCollection;
struct INorvPlugin;

// "Plugin manager"
struct IPluginManager : IUnknown {
    static constexpr IID iid = make_guid("{17B388A1-5485-4488-B06D-0823FB48EA66}");
    using base = IUnknown;
    virtual HRESULT get_Plugin(BSTR tag, INorvPlugin** out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IPluginManager);

// The window of a city view.
struct IBaseViewFrame : IUnknown {
    static constexpr IID iid = make_guid("{4C9EF3B1-E281-44B3-9454-868E37E92680}");
    using base = IUnknown;
    // "Main frame window handle"
    virtual HRESULT get_HWindow(OLE_HANDLE* out) = 0;
    // "Map control"
    virtual HRESULT get_Map(IMap** out) = 0;
    // "Accelerator table"
    virtual HRESULT get_AcceleratorTable(IAcceleratorTable** out) = 0;
    // "Main toolbar"
    virtual HRESULT get_MainRibbonBar(IRibbonBar** out) = 0;
    // "Collection of custom pages"
    virtual HRESULT get_CustomPageCollection(ICustomPageCollection** out) = 0;
    // "Collection of directories"
    virtual HRESULT get_DirectoryCollection(IDirectoryCollection** out) = 0;
    // "Current context"
    virtual HRESULT get_ExecContext(IContextBase** out) = 0;
    virtual HRESULT get_ViewMode(BaseFrameViewMode* out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IBaseViewFrame);

struct IBaseViewThread : IUnknown {
    static constexpr IID iid = make_guid("{506A3A5E-825D-4353-8E35-0DDD1C11DCD2}");
    using base = IUnknown;
    // "property BaseReference"
    virtual HRESULT get_BaseReference(IBaseReference** out) = 0;
    // "Activate the main thread window": the frame shown with show_command
    // (1 for automation clients that leave it out) and brought to the front.
    virtual HRESULT Activate(int32_t show_command) = 0;
    // "Execute command line": S_FALSE when the result is empty or null.
    virtual HRESULT ExecuteCommandLine(ICommandLine* command_line, VARIANT* result) = 0;
    // "In-thread object factory"
    virtual HRESULT get_Factory(INorvObjectFactory** out) = 0;
    // "Plugin manager": S_FALSE and null before the plug-ins are loaded.
    virtual HRESULT get_PluginManager(IPluginManager** out) = 0;
    // "Databse" (sic: the library's help text)
    virtual HRESULT get_Database(IDatabase** out) = 0;
    virtual HRESULT get_Frame(IBaseViewFrame** out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IBaseViewThread);

}  // namespace NorvCore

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
