// The statistics files as another instance (or anyone) may have left them.
// The first byte picks the reader: even, the organisation-view counter file
// (its header and blocks read, counters merged and the file written again,
// which must read back with the merged block); odd, the usage XML file
// (updated; a text that is taken must give a text that is taken again).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/stats/org_stat_file.h"
#include "shell/stats/stat_folder.h"
#include "shell/stats/usage_file.h"

using namespace NorvShell;

namespace {

const std::string& folder_path() {
    // One folder per process, in the temporary folder (the fuzz runner
    // gives each target a folder of its own, removed after the run), and
    // removed when the process ends.
    static const std::string path = [] {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "norv-fuzz-stat-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) abort();
        static std::string folder = tmpl;
        atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
        return tmpl + "/Velmap/Stat";
    }();
    return path;
}

void counter_file(const uint8_t* data, std::size_t size) {
    static StatFolder folder(folder_path());
    {
        std::ofstream out(folder_path() + "/org_view_new_1.bin",
                          std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto file = StatFile::Open(folder, "org_view_new_1.bin", StatFile::Disposition::OpenAlways);
    if (!file) abort();
    try {
        OrgStatFile stat(std::move(file));
        for (const auto& b : stat.blocks()) (void)b.name.size();
        stat.Merge(u"Город", "2010.1.1", {{5, {1, 0, 0}}, {7, {0, 1, 2}}});
        stat.Write();
    } catch (const std::exception&) {
        return;  // refused: left as it was
    }
    OrgStatFile again(
        StatFile::Open(folder, "org_view_new_1.bin", StatFile::Disposition::OpenAlways));
    if (!again.HasBlock(u"Город", "2010.1.1")) abort();
}

void usage_file(const uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    UsageUpdate u;
    u.city_name = "Город";
    u.issue_date = "2010.1.1";
    u.pending_runs = 1;
    u.activity_minutes = 2;
    u.start_date = "2011.2.3";
    std::string out;
    if (!UpdateUsageDocument(text, u, &out)) return;
    std::string again;
    if (!UpdateUsageDocument(out, u, &again)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] % 2 == 0)
        counter_file(data + 1, size - 1);
    else
        usage_file(data + 1, size - 1);
    return 0;
}
