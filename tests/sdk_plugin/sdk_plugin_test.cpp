// A plug-in built out of tree against the installed SDK (tests/sdk_plugin/
// out_of_tree, built by run_sdk_plugin_test.sh, which hands its module in
// $NORV_SDK_PLUGIN_MODULE) under the program's plug-in manager, in a city
// window's ribbon: it loads, initialises, adds its button, whose command
// runs in the plug-in, and terminates, taking the button away.  This program
// exports nothing to its plug-ins, as the program does not: the module
// brings what it needs of the COM layer itself.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "shell/city/plugin_manager.h"
#include "tests/support/saved_environment.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/ribbon/ribbon_fixture.h"
#include "ui/ribbon/ribbon_com_objects.h"
#include "util/utf8.h"

namespace {

using namespace NorvCore;

// The city window's frame as the plug-in sees it: its main ribbon bar.
class Frame : public com_object<Frame, IBaseViewFrame> {
public:
    explicit Frame(IRibbonBar* bar) : bar_(bar) {}
    HRESULT get_HWindow(OLE_HANDLE*) override { return E_NOTIMPL; }
    HRESULT get_Map(IMap**) override { return E_NOTIMPL; }
    HRESULT get_AcceleratorTable(IAcceleratorTable**) override { return E_NOTIMPL; }
    HRESULT get_MainRibbonBar(IRibbonBar** out) override {
        if (!out) return E_POINTER;
        *out = bar_;
        bar_->AddRef();
        return S_OK;
    }
    HRESULT get_CustomPageCollection(ICustomPageCollection**) override { return E_NOTIMPL; }
    HRESULT get_DirectoryCollection(IDirectoryCollection**) override { return E_NOTIMPL; }
    HRESULT get_ExecContext(IContextBase**) override { return E_NOTIMPL; }
    HRESULT get_ViewMode(BaseFrameViewMode*) override { return E_NOTIMPL; }

private:
    _com_ptr_t<IRibbonBar> bar_;
};

class View : public com_object<View, IBaseViewThread> {
public:
    explicit View(IBaseViewFrame* frame) : frame_(frame) {}
    HRESULT get_BaseReference(IBaseReference**) override { return E_NOTIMPL; }
    HRESULT Activate(int32_t) override { return E_NOTIMPL; }
    HRESULT ExecuteCommandLine(ICommandLine*, VARIANT*) override { return E_NOTIMPL; }
    HRESULT get_Factory(INorvObjectFactory**) override { return E_NOTIMPL; }
    HRESULT get_PluginManager(IPluginManager**) override { return E_NOTIMPL; }
    HRESULT get_Database(IDatabase**) override { return E_NOTIMPL; }
    HRESULT get_Frame(IBaseViewFrame** out) override {
        if (!out) return E_POINTER;
        *out = frame_;
        frame_->AddRef();
        return S_OK;
    }

private:
    _com_ptr_t<IBaseViewFrame> frame_;
};

std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

}  // namespace

TEST(SdkPlugin, LoadsInitialisesAddsARibbonButtonAndTerminates) {
    const char* module = getenv("NORV_SDK_PLUGIN_MODULE");
    ASSERT_TRUE(module && *module) << "run through run_sdk_plugin_test.sh";
    norv_test::saved_environment env{{"NORV_SDK_PLUGIN_LOG"}};
    norv_test::temp_dir dir;
    const std::string log = dir / "log";
    setenv("NORV_SDK_PLUGIN_LOG", log.c_str(), 1);
    const std::string plugins = dir / "Plugins";
    std::filesystem::create_directories(plugins);
    std::filesystem::copy_file(module, plugins + "/sdk_test_plugin.so");
    std::ofstream(plugins + "/sdk_test_plugin.vlxpi")
        << "<norv_plugin_info><module_dll path=\"sdk_test_plugin.so\"/><tag>SdkTestPlugin</tag>"
           "<name>Модуль SDK</name></norv_plugin_info>";

    ribbon_test::window w;
    _com_ptr_t<IRibbonBar> bar(GetRibbonBarObject(w.ribbon), false);
    _com_ptr_t<IBaseViewFrame> frame(Frame::create(bar.GetInterfacePtr()), false);
    _com_ptr_t<IBaseViewThread> view(View::create(frame.GetInterfacePtr()), false);
    IPluginManagerPtr manager =
        NorvShell::PluginManager::Create(view, nullptr, {unicore::from_utf8(plugins)});
    ASSERT_TRUE(manager);
    Private::IPluginManagerInternalPtr internal(manager.GetInterfacePtr());
    ASSERT_TRUE(internal);
    ASSERT_EQ(internal->GetPlugins().size(), 1u);
    NorvShell::PluginDescr* d = internal->GetPlugins()[0];
    EXPECT_TRUE(d->initialized) << unicore::to_utf8(d->GetStatusText());
    BSTR tag = SysAllocString(u"SdkTestPlugin");
    INorvPlugin* plugin = nullptr;
    EXPECT_EQ(manager->get_Plugin(tag, &plugin), S_OK);
    SysFreeString(tag);
    ASSERT_NE(plugin, nullptr);
    plugin->Release();

    // The plug-in's tab, group and button are in the ribbon; the button runs
    // the plug-in's command.
    ASSERT_NE(w.tab(u"SdkPlugin.Tab"), nullptr);
    NorvRibbonGroup* group = w.group(u"SdkPlugin.Tab", u"SdkPlugin.Group");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetCount(), 1);
    EXPECT_EQ(group->GetAt(0)->GetCaption(), u"Модуль SDK");
    w.bars->execute_handler(*group->GetAt(0));

    EXPECT_EQ(internal->UnloadAll(), S_OK);
    EXPECT_EQ(group->GetCount(), 0);
    EXPECT_EQ(lines_of(log), (std::vector<std::string>{"create", "init", "command", "term"}));
}
