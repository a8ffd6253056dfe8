// The cost of plug-ins at a city's start-up: the demo city opened through
// its start-up steps (splash, frame, options, help, plug-ins), its window
// shown and idle, once with 20 plug-in descriptors in the user's plug-in
// folder and once with none, in the same iteration so that both see the
// same machine.  Of the 20, 10 load and run (each its own copy of the test
// plug-in module, one of them requiring another); the others are one
// disabled by the user, two whose modules are missing, two whose
// CreateNorvPlugin fails, one whose Initialize answers S_FALSE, one blocked
// by the disabled one, one in a cycle with itself, one refusing the API and
// one with bad XML.
//
// Modules are loaded once per process and never unloaded, as in the
// program: the first start-up with plug-ins (first_ms) loads them, the
// measured ones reuse them.  Counters: none_ms, plugins_ms, ratio =
// plugins / none (the target is at most 1.1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry/hive_store.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/city/plugin_manager.h"
#include "shell/collection/base_reference.h"
#include "shell/help/help_service.h"
#include "shell/splash/startup_splash.h"
#include "tests/support/temp_dir.h"
#include "util/registry.h"
#include "util/utf8.h"

namespace {

using clock_type = std::chrono::steady_clock;

double ms(clock_type::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

const char kApi[] = "<requirement_api>API-1.0</requirement_api>";

// The benchmark's world: its registry, the user folder with the 20
// descriptors and an empty one.
struct world {
    norv_test::temp_dir dir;
    std::string with = dir / "with", without = dir / "without";

    world() {
        std::string reg = dir / "reg";
        std::filesystem::create_directories(reg);
        setenv(platform::registry::kRegistryFolderVariable, reg.c_str(), 1);
        setenv("NORV_COMMON_APPDATA", (dir / "common").c_str(), 1);
        NorvShell::CHelpSvc::SetProgramHelpFile(NORV_PROGRAM_HELP);
        std::filesystem::create_directories(dir / "common");
        std::filesystem::create_directories(without + "/norv/Plugins");
        const std::string f = with + "/norv/Plugins";
        std::filesystem::create_directories(f);
        for (int i = 1; i <= 10; ++i) {
            std::string req = i == 2 ? "<requirement_plugin>p1</requirement_plugin>" : "";
            module(f, "p" + std::to_string(i), "", std::string(kApi) + req);
        }
        module(f, "off", "", kApi);
        descriptor(f, "lost1", "lost1.so");
        descriptor(f, "lost2", "lost2.so");
        module(f, "nocreate1", "create=-2147467259\n", kApi);
        module(f, "nocreate2", "create=-2147467259\n", kApi);
        module(f, "noinit", "init=1\n", kApi);
        module(f, "needsoff", "",
               std::string(kApi) + "<requirement_plugin>off</requirement_plugin>");
        module(f, "self", "", std::string(kApi) + "<requirement_plugin>self</requirement_plugin>");
        module(f, "api11", "", "<requirement_api>API-1.1</requirement_api>");
        std::ofstream(f + "/badxml.vlxpi") << "<norv_plugin_info><tag>bad</tag";
        // The user disabled "off".
        auto common = NorvCommon::open_common_settings_write();
        NorvCommon::RegistryWrite list(common->handle(), u"plugins\\prohibit_by_path");
        NorvCommon::RegistryWrite item(list.handle(), u"item1");
        item.write_string(u"path", unicore::from_utf8(f + "/off.vlxpi"));
    }
    static void descriptor(const std::string& f, const std::string& tag, const std::string& so) {
        std::ofstream(f + "/" + tag + ".vlxpi")
            << "<norv_plugin_info><module_dll path=\"" << so << "\"/><tag>" << tag
            << "</tag><name>Модуль " << tag << "</name><description>Модуль для измерения"
            << "</description></norv_plugin_info>";
    }
    static void module(const std::string& f, const std::string& tag, const std::string& more,
                       const std::string& requirements) {
        std::filesystem::copy_file(NORV_TEST_PLUGIN_MODULE, f + "/" + tag + ".so",
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream(f + "/" + tag + ".so.behaviour")
            << "name=" << tag << "\n"
            << more << "xml=<norv_plugin_info><requirements>" << requirements
            << "</requirements></norv_plugin_info>\n";
        descriptor(f, tag, tag + ".so");
    }
};

double& the_ratio() {
    static double r = -1;
    return r;
}

world& the_world() {
    static world w;
    return w;
}

// One start-up of the demo city with the user's plug-ins in data_home; its
// time, and the number of plug-ins running (-1 when it stopped).
double start_up(const std::string& data_home, long* running) {
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    auto t0 = clock_type::now();
    auto context = std::make_shared<NorvShell::BaseViewThreadContext>(
        NorvShell::CreateBaseReference(unicore::from_utf8(NORV_DEMO_CITY)));
    auto splash = NorvShell::StartupSplash::Start(*context, true);
    if (!context->RunStartUp(splash->Window())) {
        *running = -1;
        return 0;
    }
    splash->End(1);  // as "Далее" does
    splash->WaitEnd();
    splash.reset();
    context->ShowFrame();
    context->GetFrame()->OnIdle(0);
    double t = ms(clock_type::now() - t0);
    *running = 0;
    NorvHidden::IPluginManagerPrivPtr manager(context->GetPluginManager());
    if (manager) manager->get_PluginCount(running);
    // The manager's plug-ins are terminated as the window's shut-down does.
    if (Private::IPluginManagerInternalPtr m{context->GetPluginManager()}) m->UnloadAll();
    context->DiscardFrame();
    context.reset();
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    return t;
}

void BM_StartUpWithPlugins(benchmark::State& state) {
    world& w = the_world();
    long running = 0;
    double first = start_up(w.with, &running);
    if (running != 10) {
        state.SkipWithError("the plug-ins did not load as planned");
        return;
    }
    double none_total = 0, with_total = 0;
    for (auto _ : state) {
        long none_running = 0, with_running = 0;
        double none = start_up(w.without, &none_running);
        double with = start_up(w.with, &with_running);
        if (none_running != 0 || with_running != 10) {
            state.SkipWithError("the start-up stopped or loaded other plug-ins");
            break;
        }
        none_total += none;
        with_total += with;
        state.SetIterationTime(with / 1000);
    }
    double n = static_cast<double>(state.iterations() ? state.iterations() : 1);
    state.counters["first_ms"] = first;
    state.counters["none_ms"] = none_total / n;
    state.counters["plugins_ms"] = with_total / n;
    state.counters["ratio"] = none_total > 0 ? with_total / none_total : 0;
    the_ratio() = none_total > 0 ? with_total / none_total : -1;
}

BENCHMARK(BM_StartUpWithPlugins)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (the_ratio() > 0)
        std::printf(
            "start-up with 20 plug-in descriptors (10 loading) / without: %.3f "
            "(target at most 1.1)\n",
            the_ratio());
    benchmark::Shutdown();
    return 0;
}
