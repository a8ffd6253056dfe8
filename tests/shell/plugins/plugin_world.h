// A private world for the plug-in host's tests: registry hives in a
// temporary folder, plug-ins made of copies of the test plug-in module (each
// with the behaviour its test writes beside it), and a manager over their
// folders for a city view that answers nothing.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/registry/hive_store.h"
#include "shell/city/plugin_manager.h"
#include "tests/support/saved_environment.h"
#include "tests/support/temp_dir.h"
#include "util/utf8.h"

namespace plugin_test {

using NorvShell::PluginDescr;
using NorvShell::PluginManager;

// A city view that answers nothing: the plug-ins only see that they got one.
class NullView : public com_object<NullView, NorvCore::IBaseViewThread> {
public:
    // Each method fails without writing its out parameter, so a caller must check the result
    // before it uses the pointer.
    HRESULT get_BaseReference(NorvCore::IBaseReference**) override { return E_NOTIMPL; }
    HRESULT Activate(int32_t) override { return E_NOTIMPL; }
    HRESULT ExecuteCommandLine(NorvCore::ICommandLine*, VARIANT*) override { return E_NOTIMPL; }
    HRESULT get_Factory(NorvCore::INorvObjectFactory**) override { return E_NOTIMPL; }
    HRESULT get_PluginManager(NorvCore::IPluginManager**) override { return E_NOTIMPL; }
    HRESULT get_Database(NorvCore::IDatabase**) override { return E_NOTIMPL; }
    HRESULT get_Frame(NorvCore::IBaseViewFrame**) override { return E_NOTIMPL; }
};

// The requirements go in as raw XML after a fixed API requirement, so they must already be
// well-formed elements, such as those requires_ builds; an empty string leaves the API requirement
// alone.
inline std::string xml_info(const std::string& requirements) {
    return "<norv_plugin_info><requirements><requirement_api>API-1.0</requirement_api>" +
           requirements + "</requirements></norv_plugin_info>";
}

// The trailing underscore avoids the C++20 keyword. The optional attribute is written only when
// true, and the tag is not escaped.
inline std::string requires_(const std::string& tag, bool optional = false) {
    return std::string("<requirement_plugin") + (optional ? " optional=\"true\"" : "") + ">" + tag +
           "</requirement_plugin>";
}

// A test first writes its plug-ins with add or descriptor, then calls load, and then compares
// states and the log. Nothing is created in the manager by SetUp, so internal and states need a
// load that succeeded.
class PluginWorld : public ::testing::Test {
protected:
    void SetUp() override {
        setenv(platform::registry::kRegistryFolderVariable, (dir_ / "registry").c_str(), 1);
        setenv("NORV_TEST_PLUGIN_LOG", (dir_ / "log").c_str(), 1);
        std::filesystem::create_directories(dir_ / "registry");
        std::filesystem::create_directories(dir_ / "Plugins");
        // Attach takes over the reference that create hands out, without adding another.
        view_.Attach(NullView::create());
    }
    void TearDown() override {
        // Unloading comes before the last release here, and while dir_ still exists, because
        // members are destroyed only after TearDown. A test that never called load has no manager
        // to unload.
        if (manager_) internal()->UnloadAll();
        manager_ = nullptr;
    }

    // A plug-in of the test module: its descriptor `<tag>.vlxpi` and its
    // own copy of the module `<tag>.so` with its behaviour, in folder.
    std::string add(const std::string& tag, const std::string& behaviour,
                    const std::string& folder = "Plugins") {
        std::string f = dir_ / folder;
        std::filesystem::create_directories(f);
        // A separate file for each tag lets the loader see different libraries instead of one
        // shared module. Adding a tag again in the same folder replaces its files.
        std::filesystem::copy_file(NORV_TEST_PLUGIN_MODULE, f + "/" + tag + ".so",
                                   std::filesystem::copy_options::overwrite_existing);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // any load. For tag "a" its first line is "name=a", followed by the behaviour text as
        // given.
        std::ofstream(f + "/" + tag + ".so.behaviour") << "name=" << tag << "\n" << behaviour;
        return descriptor(tag, "<module_dll path=\"" + tag + ".so\"/>", folder);
    }
    // Makes a behaviour text for add. The extra text must end with a newline: "k=1" without one
    // would run into "xml=" on the same line.
    std::string with_xml(const std::string& requirements, const std::string& more = "") {
        return more + "xml=" + xml_info(requirements) + "\n";
    }
    // Used alone, it gives a descriptor without a module file beside it. The folder must already
    // exist, since only add creates one.
    std::string descriptor(const std::string& tag, const std::string& module,
                           const std::string& folder = "Plugins") {
        std::string path = dir_ / (folder + "/" + tag + ".vlxpi");
        std::ofstream(path) << "<norv_plugin_info>" << module << "<tag>" << tag
                            << "</tag><name>Имя " << tag << "</name></norv_plugin_info>";
        return path;
    }

    void load(std::vector<std::string> folders = {"Plugins"}) {
        std::vector<std::u16string> wide;
        for (const std::string& f : folders) wide.push_back(unicore::from_utf8(dir_ / f));
        manager_ = PluginManager::Create(view_.GetInterfacePtr(), nullptr, wide);
        ASSERT_TRUE(manager_);
    }
    Private::IPluginManagerInternalPtr internal() {
        return Private::IPluginManagerInternalPtr(manager_.GetInterfacePtr());
    }
    // tag -> status ("running" or the status text).
    std::map<std::string, std::string> states() {
        std::map<std::string, std::string> out;
        for (PluginDescr* d : internal()->GetPlugins()) {
            std::string tag = unicore::to_utf8(d->Info().tag);
            // Checked before the assignment below, which would hide a duplicate by overwriting the
            // earlier entry.
            EXPECT_EQ(out.count(tag), 0u) << tag << " listed twice";
            out[tag] = d->initialized ? "running" : unicore::to_utf8(d->GetStatusText());
        }
        return out;
    }
    std::vector<std::string> log_lines() {
        // With no log file yet the stream fails to open and the result is empty, not an error.
        std::ifstream in(dir_ / "log");
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        return lines;
    }
    std::vector<std::string> log_of(const std::string& kind) {
        std::vector<std::string> out;
        // The kind must start the line and be followed by a space: for "load", the line "load a"
        // gives "a", while "loaded a" is skipped.
        for (const std::string& l : log_lines())
            if (l.rfind(kind + " ", 0) == 0) out.push_back(l.substr(kind.size() + 1));
        return out;
    }
    void disable(const std::string& descriptor_path) {
        // Through a manager of no plug-ins, as the dialog would.
        Private::IPluginManagerInternalPtr m(
            PluginManager::Create(view_.GetInterfacePtr(), nullptr, {}).GetInterfacePtr());
        ASSERT_EQ(m->SetPluginEnabled(unicore::from_utf8(descriptor_path), false), S_OK);
        m->UnloadAll();
    }

    // Declared first, so it is constructed before SetUp changes these variables and destroyed
    // after the other members.
    norv_test::saved_environment env_{
        {platform::registry::kRegistryFolderVariable, "NORV_TEST_PLUGIN_LOG"}};
    norv_test::temp_dir dir_;
    _com_ptr_t<NorvCore::IBaseViewThread> view_;
    NorvCore::IPluginManagerPtr manager_;
};

}  // namespace plugin_test
