// Usage statistics and help topics, measured.
//
// BM_FlushStatistics: a city window's flush into a statistics folder that
// holds a usage file of about 500 KiB (2,500 cities) and a counter file of
// about 1.9 MiB whose block for this city has 100,000 organisations; the
// window counted 1,000 of them.  The files are put back before each
// iteration (not timed).  Baseline: writing the same bytes (the two files'
// new contents) with one write each into fresh files.  Counter: ratio =
// flush / write.
//
// BM_OpenHelpTopic: showing a topic of a 1 MB help file in the help window
// (the file opened, its checks, the topic read and prepared, the window
// made and the document loaded) against reading the file's bytes once.
// Counter: ratio = open / read.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/win32/clock.h"
#include "shell/stats/base_stat_collector.h"
#include "shell/help/help_service.h"
#include "shell/stats/org_stat_file.h"
#include "tests/shell/stats/stats_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/citywriter/chm_writer.h"
#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/picture_writer.h"

namespace {

using clock_type = std::chrono::steady_clock;

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_all(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        abort();
    close(fd);
}

// The folder's files before a flush.
struct Folder {
    norv_test::temp_dir dir;
    std::string path = dir / "Velmap/Stat";
    std::string usage, counters;

    Folder() {
        std::filesystem::create_directories(path);
        std::string xml = "<stat_bd_usage>\n";
        for (int i = 0; i < 2500; ++i)
            xml += "    <bd_usage>\n        <city_name>Город номер " + std::to_string(i) +
                   "</city_name>\n        <stat_data issue_date=\"2009.7." +
                   std::to_string(i % 28 + 1) +
                   "\" run_count=\"12\" activity=\"345\" first_run=\"2009.8.1\" "
                   "last_run=\"2010.1.5\" />\n"
                   "    </bd_usage>\n";
        xml += "</stat_bd_usage>\n";
        usage = xml;
        std::vector<NorvShell::OrgStatFile::DataBlock> blocks;
        auto block = [&](const std::u16string& name, uint32_t orgs, uint32_t step) {
            NorvShell::OrgStatFile::DataBlock b;
            b.name = name;
            b.date = "2009.7.6";
            NorvShell::OrgCounterMap m;
            for (uint32_t i = 0; i < orgs; ++i) m[i * step] = {i % 200, i % 7, i % 3};
            b.data = NorvShell::OrgStatFile::EncodeRecords(m);
            blocks.push_back(std::move(b));
        };
        block(u"Бенчмарк", 100000, 3);
        block(u"Другой город", 130000, 5);
        auto bytes = NorvShell::OrgStatFile::EncodeFile(blocks);
        counters.assign(bytes.begin(), bytes.end());
        restore();
    }
    void restore() {
        write_all(path + "/bd_usage_new_1.xml", usage);
        write_all(path + "/org_view_new_1.bin", counters);
    }
};

void BM_FlushStatistics(benchmark::State& state) {
    win32_clock::use_virtual(true);
    Folder folder;
    if (folder.counters.size() >= NorvShell::BaseStatCollector::kSkipCounterFileSize) abort();
    NorvCore::IBaseReferencePtr city(stats_test::FakeCity::create(u"Бенчмарк", 40000), false);
    double flush_s = 0, write_s = 0;
    std::string new_usage, new_counters;
    for (auto _ : state) {
        state.PauseTiming();
        folder.restore();
        auto c = std::make_unique<NorvShell::BaseStatCollector>(city, nullptr);
        c->set_folder(folder.path);
        for (uint32_t i = 0; i < 1000; ++i) c->CountOrgShown(i * 300);
        state.ResumeTiming();
        auto t0 = clock_type::now();
        c->Flush();
        auto t1 = clock_type::now();
        state.PauseTiming();
        flush_s += std::chrono::duration<double>(t1 - t0).count();
        c.reset();  // its last flush is nothing more than this one
        new_usage = read_all(folder.path + "/bd_usage_new_1.xml");
        new_counters = read_all(folder.path + "/org_view_new_1.bin");
        std::string a = folder.dir / "plain_a", b = folder.dir / "plain_b";
        auto t2 = clock_type::now();
        write_all(a, new_usage);
        write_all(b, new_counters);
        auto t3 = clock_type::now();
        write_s += std::chrono::duration<double>(t3 - t2).count();
        state.ResumeTiming();
    }
    state.counters["usage_kib"] = double(new_usage.size()) / 1024;
    state.counters["counters_kib"] = double(new_counters.size()) / 1024;
    state.counters["flush_ms"] = flush_s * 1000 / double(state.iterations());
    state.counters["write_ms"] = write_s * 1000 / double(state.iterations());
    state.counters["ratio"] = write_s > 0 ? flush_s / write_s : 0;
}
BENCHMARK(BM_FlushStatistics)->Unit(benchmark::kMillisecond)->Iterations(30);

// A help file of about 1 MB: an article of 40 KB with ten pictures, and
// 370 other pictures around it.
citywriter::bytes big_help_file() {
    std::vector<citywriter::chm_entry> files;
    std::string article = "<html><head><title>Статья</title></head><body><h1>Статья</h1>";
    for (int i = 0; i < 10; ++i)
        article += "<p><img src=\"img/p" + std::to_string(i) + ".gif\"></p>";
    while (article.size() < 40000)
        article += "<p>Текст статьи: адреса, телефоны, часы работы и цены.</p>";
    article += "</body></html>";
    files.push_back({"/article.htm", citywriter::bytes(article.begin(), article.end())});
    uint32_t seed = 1;
    for (int i = 0; files.size() < 380; ++i) {
        citywriter::palette_picture p;
        p.width = 96;
        p.height = 96;
        p.palette = {0xFFFFFF, 0x7A2E1B, 0xD9962B, 0x336699};
        for (int k = 0; k < 96 * 96; ++k) {
            seed = seed * 1103515245u + 12345u;
            p.indices.push_back(static_cast<uint8_t>((seed >> 16) & 3));
        }
        auto gif = citywriter::gif_bytes(p);
        files.push_back({"/img/p" + std::to_string(i) + ".gif", gif});
    }
    return citywriter::chm_file(files, {});
}

void BM_OpenHelpTopic(benchmark::State& state) {
    norv_test::temp_dir dir;
    std::string path = dir / "help.chm";
    citywriter::bytes bytes = big_help_file();
    citywriter::write_file(path, bytes);
    NorvShell::CHelpSvc::SetProgramHelpFile(path);
    auto svc = NorvShell::CHelpSvc::Instance();
    double open_s = 0, read_s = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        HWND w = svc->ShowTopic("article.htm", &path);
        auto t1 = clock_type::now();
        if (!w) abort();
        std::string all = read_all(path);
        auto t2 = clock_type::now();
        open_s += std::chrono::duration<double>(t1 - t0).count();
        read_s += std::chrono::duration<double>(t2 - t1).count();
        benchmark::DoNotOptimize(all);
    }
    svc->CloseAll();
    state.counters["file_kib"] = double(bytes.size()) / 1024;
    state.counters["open_ms"] = open_s * 1000 / double(state.iterations());
    state.counters["read_ms"] = read_s * 1000 / double(state.iterations());
    state.counters["ratio"] = read_s > 0 ? open_s / read_s : 0;
}
BENCHMARK(BM_OpenHelpTopic)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
