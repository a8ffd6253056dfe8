// The city view: the object model's face of one open city window, handed
// out by the root's GetBaseView and given to every plug-in.
#pragma once

#include <cstdint>

#include "api/base_collection.h"
#include "api/command_line.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace NorvCore {

// The class of the city view object; not creatable.
constexpr CLSID CLSID_BaseViewFrame = make_guid("{C8D6FB92-5F37-4E8F-BDE2-52073CBAA2C8}");

// Interfaces of the window, the factory, the plug-ins and the data that the
// city view hands out; each is defined with the object that implements it.
struct IBaseViewFrame;
struct INorvObjectFactory;
struct IPluginManager;
struct IDatabase;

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
