// A help file from a city file: opened, its objects listed and read, its
// topics prepared for the HTML engine, and references resolved inside it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/help/chm_file.h"
#include "shell/help/help_topic.h"

using namespace NorvShell;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // One folder per process for the input file, in the temporary folder
    // (the fuzz runner gives each target a folder of its own, removed after
    // the run), and removed when the process ends.
    static const std::string path = [] {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "norv-fuzz-chm-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) abort();
        static std::string folder = tmpl;
        atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
        return tmpl + "/input.chm";
    }();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        ChmFile file(path);
        int n = 0;
        for (const std::string& name : file.Names()) {
            if (++n > 64) break;
            auto bytes = file.Read(name);
            if (!bytes) continue;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".htm") == 0)
                (void)PrepareHelpTopic(file, name, *bytes);
            (void)ChmObjectName(bytes->substr(0, 64), name);
        }
        (void)file.Has(ChmObjectName(file.DefaultTopic()));
    } catch (const std::exception&) {
    }
    return 0;
}
