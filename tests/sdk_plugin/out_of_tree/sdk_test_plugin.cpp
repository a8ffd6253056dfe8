// The SDK's test plug-in: when initialised it adds a tab "SdkPlugin.Tab" with
// a group "SdkPlugin.Group" holding one button to the city window's main
// ribbon; the button's command and the plug-in's life are written, one word
// a line ("create", "init", "command", "term"), to the file named by
// $NORV_SDK_PLUGIN_LOG.  Terminate takes the button away again.
#include <cstdlib>
#include <fstream>

#include "api/sdk/norv_core.h"
#include "api/sdk/norv_plugin.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"

using namespace NorvCore;

namespace {

void log(const char* word) {
    if (const char* path = std::getenv("NORV_SDK_PLUGIN_LOG"))
        std::ofstream(path, std::ios::app) << word << "\n";
}

HRESULT give(const char16_t* text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocString(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// A BSTR argument for the length of one call.
class Arg {
public:
    explicit Arg(const char16_t* text) : b_(SysAllocString(text)) {}
    ~Arg() { SysFreeString(b_); }
    Arg(const Arg&) = delete;
    Arg& operator=(const Arg&) = delete;
    operator BSTR() const { return b_; }

private:
    BSTR b_;
};

class Button : public com_object<Button, ICommandAction, IControlAppearance, IControlPlacement> {
public:
    HRESULT OnCommand() override {
        log("command");
        return S_OK;
    }
    HRESULT get_Tag(BSTR* out) override { return give(u"SdkPlugin.Button", out); }
    HRESULT get_Caption(BSTR* out) override { return give(u"Модуль SDK", out); }
    HRESULT get_Description(BSTR* out) override {
        return give(u"Кнопка модуля, собранного по SDK", out);
    }
    HRESULT get_Icon(IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return S_FALSE;
    }
    HRESULT get_PlacementCode(BSTR* out) override { return give(u"1000SdkPlugin:0100", out); }
};

class Plugin : public com_object<Plugin, INorvPlugin, INorvPluginInfo> {
public:
    HRESULT Initialize(INorv*, IBaseViewThread* view) override {
        if (!view) return E_INVALIDARG;
        log("init");
        _com_ptr_t<IBaseViewFrame> frame;
        _com_ptr_t<IRibbonBar> bar;
        _com_ptr_t<IRibbonTab> tab;
        _com_ptr_t<IRibbonGroup> group;
        HRESULT hr = view->get_Frame(&frame);
        if (FAILED(hr) || !frame) return FAILED(hr) ? hr : E_FAIL;
        hr = frame->get_MainRibbonBar(&bar);
        if (FAILED(hr) || !bar) return FAILED(hr) ? hr : E_FAIL;
        hr = bar->CreateTab(Arg(u"SdkPlugin.Tab"), Arg(u"5000SdkPlugin"), Arg(u"Модуль SDK"), &tab);
        if (FAILED(hr)) return hr;
        hr = tab->CreateGroup(RibbonGroupTypeSimple, Arg(u"SdkPlugin.Group"), Arg(u"1000SdkPlugin"),
                              Arg(u"Группа модуля"), &group);
        if (FAILED(hr)) return hr;
        hr = group.QueryInterface(&controls_);
        if (FAILED(hr)) return hr;
        button_.Attach(static_cast<ICommandAction*>(Button::create()));
        return controls_->AddControl(button_);
    }
    HRESULT Terminate() override {
        log("term");
        if (controls_ && button_) controls_->RemoveControl(button_);
        controls_ = nullptr;
        button_ = nullptr;
        return S_OK;
    }
    HRESULT get_XMLInfo(BSTR* out) override {
        return give(u"<norv_plugin_info><requirements><requirement_api>API-1.0</requirement_api>"
                    u"</requirements></norv_plugin_info>",
                    out);
    }

private:
    _com_ptr_t<IControlSet> controls_;
    _com_ptr_t<ICommandAction> button_;
};

}  // namespace

NORV_PLUGIN_EXPORT HRESULT CreateNorvPlugin(IUnknown** plugin) {
    if (!plugin) return E_POINTER;
    *plugin = static_cast<INorvPlugin*>(Plugin::create());
    log("create");
    return S_OK;
}
