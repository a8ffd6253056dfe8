// The program's start, measured.
//
// BM_HandOff: this process is the running instance (the hand-off socket
// served over a stand-in root that notes when a command line arrives); each
// iteration starts build/bin/norv with a city name and measures from the
// start of that process to the command line arriving here.  The baseline is
// the start and end of /bin/true in the same iteration.  Counters: handoff_ms,
// true_ms, and ratio = handoff / true.  The target is a hand-off under 100 ms.
//
// BM_BuildCollection/N: the collection made over N city files (KnownBases
// already naming them, as at every start after the first; every header
// CRC-checked) against reading the same headers' bytes (the signature, the
// sizes and the header section of each file).  Counter: ratio = build / read.
//
// BM_RegistryItems/N: N items of a saved list (a key each with a DWORD and a
// string, as the quick-access toolbar keeps them) read through the registry
// layer: every sub-key enumerated, opened and its two values read, against
// parsing the hive file's bytes once.  Counter: ratio = items / parse; the
// target is a ratio under 50 for 3,000 items (the hive is parsed once, not
// once per call, which made it thousands).
//
// BM_DeadKnownBases/N: the collection made over one city file while
// KnownBases also names N files that are gone (each removed by the making),
// against one change of the hive (one value written).  Counter: ratio =
// build / one change; the target is under 20 for 2,000 dead files (a few
// changes' worth, not one per file).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/registry/hive_file.h"
#include "platform/registry/hive_store.h"
#include "util/registry.h"
#include "platform/shell/process_spawn.h"
#include "platform/shell/runtime_folder.h"
#include "shell/app/registration.h"
#include "shell/app/root_server.h"
#include "shell/collection/base_collection.h"
#include "shell/collection/program_folder.h"
#include "tests/shell/app/stand_in_root.h"
#include "tests/support/small_city.h"
#include "tests/support/temp_dir.h"
#include "util/utf8.h"

extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;

// The arrival of a command line, for the waiting iteration.
struct arrival {
    std::mutex m;
    std::condition_variable cv;
    bool arrived = false;
    clock_type::time_point when;
};
arrival& the_arrival() {
    static arrival a;
    return a;
}

// The stand-in root of the running instance notes when a line arrives.
HRESULT note_arrival(NorvCore::ICommandLine*, VARIANT*) {
    arrival& a = the_arrival();
    {
        std::lock_guard l(a.m);
        a.when = clock_type::now();
        a.arrived = true;
    }
    a.cv.notify_all();
    return S_OK;
}

std::string norv_program() {
    std::string self = platform::executable_path();
    return self.substr(0, self.rfind('/')) + "/norv";
}

pid_t start(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void BM_HandOff(benchmark::State& state) {
    norv_test::temp_dir dir;
    for (const char* d : {"reg", "run", "data", "prog"})
        std::filesystem::create_directories(dir / d);
    chmod((dir / "run").c_str(), 0700);
    setenv(platform::registry::kRegistryFolderVariable, (dir / "reg").c_str(), 1);
    setenv(platform::kRuntimeFolderVariable, (dir / "run").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    unsetenv("DISPLAY");
    norv_test::small_city c;
    c.name = u"Заречье";
    norv_test::write_small_city(dir / "prog/city.vldat", c);
    NorvShell::set_program_file_path(unicore::from_utf8(dir / "prog/norv"));
    // Registered once, as after the first start: each start only checks.
    NorvShell::registration_context reg = NorvShell::current_registration_context();
    reg.module_path = unicore::from_utf8(norv_program());
    NorvShell::RegisterServer(reg);
    auto server = NorvShell::RootServer::Start(
        platform::runtime_folder(),
        [] {
            return NorvCore::INorvPtr(
                shell_test::stand_in_root::create<NorvCore::INorv>(note_arrival, getpid()), false);
        },
        [](NorvCore::INorvPtr& r) { r = nullptr; });
    if (!server) {
        state.SkipWithError("the hand-off socket cannot be served");
        return;
    }
    double handoff = 0, baseline = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        pid_t t = start("/bin/true", {});
        waitpid(t, nullptr, 0);
        auto t1 = clock_type::now();
        arrival& a = the_arrival();
        {
            std::lock_guard l(a.m);
            a.arrived = false;
        }
        auto t2 = clock_type::now();
        pid_t p = start(norv_program(), {"Заречье"});
        bool arrived;
        {
            std::unique_lock l(a.m);
            arrived = a.cv.wait_for(l, std::chrono::seconds(30), [&] { return a.arrived; });
        }
        waitpid(p, nullptr, 0);
        if (!arrived) {
            state.SkipWithError("no command line arrived");
            break;
        }
        baseline += std::chrono::duration<double>(t1 - t0).count();
        handoff += std::chrono::duration<double>(a.when - t2).count();
    }
    server.reset();
    NorvShell::set_program_file_path(u"");
    double n = static_cast<double>(state.iterations());
    state.counters["handoff_ms"] = n > 0 ? handoff / n * 1000 : 0;
    state.counters["true_ms"] = n > 0 ? baseline / n * 1000 : 0;
    state.counters["ratio"] = baseline > 0 ? handoff / baseline : 0;
}
BENCHMARK(BM_HandOff)->Unit(benchmark::kMillisecond)->Iterations(50);

// Reads what the collection reads of each file: signature, sizes, header.
std::uint64_t read_headers(const std::vector<std::string>& paths) {
    std::uint64_t sum = 0;
    std::vector<unsigned char> buffer;
    for (const std::string& p : paths) {
        int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        unsigned char head[13];
        if (pread(fd, head, 13, 0) == 13) {
            std::uint32_t a =
                head[5] | (head[6] << 8) | (head[7] << 16) | (std::uint32_t(head[8]) << 24);
            buffer.resize(a);
            if (pread(fd, buffer.data(), a, 13) == static_cast<ssize_t>(a))
                for (unsigned char b : buffer) sum += b;
        }
        close(fd);
    }
    return sum;
}

void BM_BuildCollection(benchmark::State& state) {
    norv_test::temp_dir dir;
    std::filesystem::create_directories(dir / "reg");
    std::filesystem::create_directories(dir / "prog");
    setenv(platform::registry::kRegistryFolderVariable, (dir / "reg").c_str(), 1);
    std::vector<std::string> paths;
    for (int i = 0; i < state.range(0); ++i) {
        norv_test::small_city c;
        c.name = u"Город " + unicore::from_utf8(std::to_string(i));
        paths.push_back(dir / ("prog/city" + std::to_string(i) + ".vldat"));
        norv_test::write_small_city(paths.back(), c);
    }
    NorvShell::set_program_file_path(unicore::from_utf8(dir / "prog/norv"));
    {
        NorvCore::IBaseCollectionPtr first;  // the first start records them
        NorvShell::GetBaseCollection(&first);
    }
    double build = 0, read = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        benchmark::DoNotOptimize(read_headers(paths));
        auto t1 = clock_type::now();
        {
            NorvCore::IBaseCollectionPtr c;
            NorvShell::GetBaseCollection(&c);
            benchmark::DoNotOptimize(c.GetInterfacePtr());
        }
        auto t2 = clock_type::now();
        read += std::chrono::duration<double>(t1 - t0).count();
        build += std::chrono::duration<double>(t2 - t1).count();
    }
    NorvShell::set_program_file_path(u"");
    double n = static_cast<double>(state.iterations());
    state.counters["build_ms"] = n > 0 ? build / n * 1000 : 0;
    state.counters["read_ms"] = n > 0 ? read / n * 1000 : 0;
    state.counters["ratio"] = read > 0 ? build / read : 0;
}
BENCHMARK(BM_BuildCollection)->Arg(1)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

std::vector<std::uint8_t> dword_bytes(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

std::vector<std::uint8_t> string_bytes(const std::u16string& t) {
    std::vector<std::uint8_t> b;
    for (char16_t c : t) {
        b.push_back(std::uint8_t(c));
        b.push_back(std::uint8_t(c >> 8));
    }
    b.push_back(0);
    b.push_back(0);
    return b;
}

// Puts the tree as the user's hive, as another process writes it.
void put_user_hive(const std::string& folder, const platform::registry::key& root) {
    std::vector<std::uint8_t> bytes = platform::registry::write_hive(root);
    std::string temp = folder + "/user.hive.new";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        close(fd);
        return;
    }
    close(fd);
    rename(temp.c_str(), (folder + "/user.hive").c_str());
}

void BM_RegistryItems(benchmark::State& state) {
    namespace reg = platform::registry;
    norv_test::temp_dir dir;
    std::filesystem::create_directories(dir / "reg");
    setenv(reg::kRegistryFolderVariable, (dir / "reg").c_str(), 1);
    reg::key root;
    reg::key* list = root.make_child(u"Software", nullptr)->make_child(u"List", nullptr);
    for (int i = 0; i < state.range(0); ++i) {
        std::string n = "item" + std::to_string(i);
        reg::key* item = list->make_child(std::u16string(n.begin(), n.end()), nullptr);
        item->set_value(u"type", REG_DWORD, dword_bytes(static_cast<std::uint32_t>(i % 7)));
        item->set_value(u"tag", REG_SZ, string_bytes(u"Norv.Command" + unicore::from_utf8(n)));
    }
    put_user_hive(dir / "reg", root);
    std::vector<std::uint8_t> bytes = reg::write_hive(root);
    std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    double items = 0, parse = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        benchmark::DoNotOptimize(reg::read_hive(view));
        auto t1 = clock_type::now();
        // A new file each time, as after a change: the first read parses.
        put_user_hive(dir / "reg", root);
        auto t2 = clock_type::now();
        std::uint64_t sum = 0;
        NorvCommon::RegistryRead key(HKEY_CURRENT_USER, u"Software\\List");
        std::vector<std::u16string> names;
        key.enum_sub_keys([&](const std::u16string& n) {
            names.push_back(n);
            return false;
        });
        for (const std::u16string& n : names) {
            NorvCommon::RegistryRead item(HKEY_CURRENT_USER, u"Software\\List\\" + n);
            sum += item.read_dword(u"type") + item.read_string(u"tag").size();
        }
        benchmark::DoNotOptimize(sum);
        auto t3 = clock_type::now();
        parse += std::chrono::duration<double>(t1 - t0).count();
        items += std::chrono::duration<double>(t3 - t2).count();
    }
    double n = static_cast<double>(state.iterations());
    state.counters["items_ms"] = n > 0 ? items / n * 1000 : 0;
    state.counters["parse_ms"] = n > 0 ? parse / n * 1000 : 0;
    state.counters["ratio"] = parse > 0 ? items / parse : 0;
}
BENCHMARK(BM_RegistryItems)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DeadKnownBases(benchmark::State& state) {
    namespace reg = platform::registry;
    norv_test::temp_dir dir;
    std::filesystem::create_directories(dir / "reg");
    std::filesystem::create_directories(dir / "prog");
    setenv(reg::kRegistryFolderVariable, (dir / "reg").c_str(), 1);
    std::string live = dir / "prog/city.vldat";
    norv_test::small_city c;
    norv_test::write_small_city(live, c);
    NorvShell::set_program_file_path(unicore::from_utf8(dir / "prog/norv"));
    reg::key root;
    reg::key* known = root.make_child(u"Software", nullptr)
                          ->make_child(u"Velloran", nullptr)
                          ->make_child(u"Norv", nullptr)
                          ->make_child(u"KnownBases", nullptr);
    known->set_value(u"reg_0", REG_SZ, string_bytes(unicore::from_utf8(live)));
    for (int i = 1; i <= state.range(0); ++i) {
        std::string n = "reg_" + std::to_string(i);
        known->set_value(std::u16string(n.begin(), n.end()), REG_SZ,
                         string_bytes(unicore::from_utf8(dir / ("gone/" + n + ".vldat"))));
    }
    double build = 0, change = 0;
    for (auto _ : state) {
        put_user_hive(dir / "reg", root);
        auto t0 = clock_type::now();
        {
            NorvCore::IBaseCollectionPtr collection;
            NorvShell::GetBaseCollection(&collection);
            benchmark::DoNotOptimize(collection.GetInterfacePtr());
        }
        auto t1 = clock_type::now();
        put_user_hive(dir / "reg", root);
        auto t2 = clock_type::now();
        NorvCommon::RegistryWrite(HKEY_CURRENT_USER, u"Software\\Velloran\\Norv\\KnownBases")
            .write_string(u"reg_x", u"/one/change");
        auto t3 = clock_type::now();
        build += std::chrono::duration<double>(t1 - t0).count();
        change += std::chrono::duration<double>(t3 - t2).count();
    }
    NorvShell::set_program_file_path(u"");
    double n = static_cast<double>(state.iterations());
    state.counters["build_ms"] = n > 0 ? build / n * 1000 : 0;
    state.counters["change_ms"] = n > 0 ? change / n * 1000 : 0;
    state.counters["ratio"] = change > 0 ? build / change : 0;
}
BENCHMARK(BM_DeadKnownBases)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
