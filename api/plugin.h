// The interfaces of a plug-in object, as the program calls them: every
// plug-in implements INorvPlugin and INorvPluginInfo, and may implement
// INorvPluginOptions.  A plug-in module exports
//   extern "C" HRESULT CreateNorvPlugin(IUnknown** plugin);
// which sets *plugin to a new plug-in object (one reference) and returns 0.
#pragma once

#include "api/base_view.h"
#include "api/norv.h"
#include "platform/com/com_ptr.h"
#include "platform/com/ole_types.h"
#include "platform/com/unknown.h"

namespace NorvCore {

// "The common interface for plugin module"
struct INorvPlugin : IUnknown {
    static constexpr IID iid = make_guid("{1FA777FF-10EF-434B-A735-99C6BFEB06D1}");
    using base = IUnknown;
    // "initialize plugin": S_OK when the plug-in runs in this city view.
    virtual HRESULT Initialize(INorv* root, IBaseViewThread* base_view) = 0;
    // "terminate plugin"
    virtual HRESULT Terminate() = 0;
};
_COM_SMARTPTR_TYPEDEF(INorvPlugin);

// "The interface provide an information about the plugin"
struct INorvPluginInfo : IUnknown {
    static constexpr IID iid = make_guid("{ABFDF706-F8B1-4145-BC75-528F232321B3}");
    using base = IUnknown;
    // "XML-info of plugin"
    virtual HRESULT get_XMLInfo(BSTR* out) = 0;
};
_COM_SMARTPTR_TYPEDEF(INorvPluginInfo);

// "The interface provide an information about the plugin"
struct INorvPluginOptions : IUnknown {
    static constexpr IID iid = make_guid("{A8098FA0-A4BD-433E-93A6-BD05A1C6F288}");
    using base = IUnknown;
    // "Open the option dialog of the plugin"
    virtual HRESULT OptionDialog(VARIANT_BOOL* out) = 0;
};
_COM_SMARTPTR_TYPEDEF(INorvPluginOptions);

}  // namespace NorvCore

// The name of the module export, and its type.
extern "C" {
using CreateNorvPluginFn = HRESULT (*)(IUnknown** plugin);
}
inline constexpr char kCreateNorvPluginExport[] = "CreateNorvPlugin";
