// A plug-in module of the tests.  What each plug-in object does is read,
// when CreateNorvPlugin is called, from the file beside the module named
// like it with ".behaviour" added, one "key=value" a line:
//   create=N     what CreateNorvPlugin returns (0 by default)
//   init=N       what Initialize returns (0 = S_OK by default, 1 = S_FALSE)
//   noinfo=1     the object does not answer INorvPluginInfo
//   options=1    the object answers INorvPluginOptions
//   name=TEXT    the name the log gives the object
//   xml=TEXT     the information text (the rest of the line)
// The module appends "create NAME N", "init NAME view|noview",
// "term NAME" and "options NAME" to the file $NORV_TEST_PLUGIN_LOG.  Its BSTR
// functions are those of the program that loads it when the program exports
// them, else its own copy (both allocate with malloc).
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "api/plugin.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "util/utf8.h"

namespace {

int g_creates = 0;

struct behaviour {
    long create = 0;
    long init = 0;
    bool info = true;
    bool options = false;
    std::string name = "plugin";
    std::string xml;
};

void log(const std::string& line) {
    const char* path = std::getenv("NORV_TEST_PLUGIN_LOG");
    if (!path) return;
    std::ofstream(path, std::ios::app) << line << "\n";
}

behaviour read_behaviour() {
    behaviour b;
    Dl_info self{};
    if (!dladdr(reinterpret_cast<void*>(&read_behaviour), &self) || !self.dli_fname) return b;
    std::ifstream in(std::string(self.dli_fname) + ".behaviour");
    std::string line;
    while (std::getline(in, line)) {
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "create") b.create = std::strtol(value.c_str(), nullptr, 0);
        if (key == "init") b.init = std::strtol(value.c_str(), nullptr, 0);
        if (key == "noinfo") b.info = false;
        if (key == "options") b.options = true;
        if (key == "name") b.name = value;
        if (key == "xml") b.xml = value;
    }
    return b;
}

class TestPlugin : public com_object<TestPlugin, NorvCore::INorvPlugin, NorvCore::INorvPluginInfo,
                                     NorvCore::INorvPluginOptions> {
public:
    explicit TestPlugin(behaviour b) : b_(std::move(b)) {}

    HRESULT Initialize(NorvCore::INorv*, NorvCore::IBaseViewThread* view) override {
        log("init " + b_.name + (view ? " view" : " noview"));
        return static_cast<HRESULT>(b_.init);
    }
    HRESULT Terminate() override {
        log("term " + b_.name);
        return S_OK;
    }
    HRESULT get_XMLInfo(BSTR* out) override {
        if (!out) return E_POINTER;
        *out = SysAllocString(unicore::from_utf8(b_.xml).c_str());
        return S_OK;
    }
    HRESULT OptionDialog(VARIANT_BOOL* out) override {
        log("options " + b_.name);
        if (out) *out = VARIANT_TRUE;
        return S_OK;
    }

    bool query_extra(REFIID, void**) { return false; }
    // Interfaces the behaviour leaves out are refused.
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if ((riid == NorvCore::INorvPluginInfo::iid && !b_.info) ||
            (riid == NorvCore::INorvPluginOptions::iid && !b_.options))
            return E_NOINTERFACE;
        return com_object::QueryInterface(riid, object);
    }

private:
    behaviour b_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT CreateNorvPlugin(IUnknown** plugin) {
    if (!plugin) return E_POINTER;
    *plugin = nullptr;
    behaviour b = read_behaviour();
    ++g_creates;
    log("create " + b.name + " " + std::to_string(g_creates));
    if (b.create != 0) return static_cast<HRESULT>(b.create);
    *plugin = static_cast<NorvCore::INorvPlugin*>(TestPlugin::create(std::move(b)));
    return S_OK;
}
