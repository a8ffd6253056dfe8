// The name field's suggestion refresh per keystroke on a generated city of
// 50,000 organisations, against SQLite FTS5 (trigram tokenizer) finding the
// same case-insensitive substring matches over the same names.  A word is
// typed letter by letter from its third letter on (the field's threshold);
// each refresh is timed, and the counters give the 99th percentile of each
// side and their ratio (norv / fts5), measured in the same run.  Then the
// main search group's search from "Найти" to its cards painted, against
// the directory's search alone (below).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/orgsearch/sqlite_peer.h"
#include "bench/support/generated_org_city.h"
#include "directory/criteria_set.h"
#include "directory/directory_collection.h"
#include "directory/directory_org.h"
#include "directory/directory_result_list.h"
#include "directory/directory_page.h"
#include "directory/page_view.h"
#include "platform/com/bstr_t.h"
#include "platform/com/variant_t.h"
#include "platform/win32/clock.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "search/main_search_group.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/city/city_window_context.h"
#include "shell/collection/base_reference.h"
#include "shell/splash/startup_progress.h"
#include "storage/base_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_file.h"
#include "tests/support/window_city.h"
#include "tools/citywriter/block_directory_writer.h"
#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/city_tables_writer.h"
#include "tools/citywriter/org_generator.h"
#include "tools/citywriter/org_sections_writer.h"
#include "ui/commands/command_id_pool.h"
#include "ui/ribbon/norv_main_ribbon_bar.h"
#include "ui/ribbon/norv_ribbon_tab.h"
#include "util/utf8.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct big_city : NorvSearch::SearchContext, norv_bench::generated_org_city {
    big_city() {
        peer = std::make_unique<bench_peer::sqlite_names>(dir, geo);
        group = NorvSearch::NorvMainSearchRibbonGroup::Create(
            nullptr, nullptr, u"Основной поиск", u"Norv.Search.Main", u"0010NorvMainSearch",
            NorvUtil::AllocateCommandId());
        group->Build(this);
        name = dynamic_cast<NorvSearch::MainSearchOrgname*>(
            group->GetControls()->FindControl(NorvSearch::NorvMainSearchRibbonGroup::kOrgName));
    }
    NorvData::base_file* GetBaseFile() override { return base.get(); }
    NorvDirectory::DirectoryCollection* GetDirectoryCollection() override { return nullptr; }
    void PostDelayedSearch(std::weak_ptr<NorvDirectory::DelayedSearch>) override {}
    message_pump* GetMessageLoop() override { return nullptr; }

    std::unique_ptr<bench_peer::sqlite_names> peer;
    std::unique_ptr<NorvSearch::NorvMainSearchRibbonGroup> group;
    NorvSearch::MainSearchOrgname* name = nullptr;
};

big_city& city() {
    static big_city c;
    return c;
}

double p99(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
}

double since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// The word typed: the first word of organisation `org` (its first name part).
std::u16string word_of(const big_city& c, size_t org) {
    const std::u16string& n = c.dir.orgs[org].name;
    size_t end = n.find(u' ');
    std::u16string w = n.substr(0, end == std::u16string::npos ? n.size() : end);
    return w.size() >= 3 ? w : n.substr(0, std::min<size_t>(n.size(), 8));
}

void BM_SuggestPerKeystrokeVsFts5(benchmark::State& state) {
    big_city& c = city();
    const std::u16string word = word_of(c, size_t(state.range(0)));
    state.SetLabel(unicore::to_utf8(word));
    // The first search reads the folded copy of the names.
    c.name->SetEditText(u"ааа");
    c.name->RefreshSuggestions();
    std::vector<double> norv, fts5;
    size_t shown = 0, found = 0;
    for (auto _ : state) {
        for (size_t len = 3; len <= word.size(); ++len) {
            std::u16string typed = word.substr(0, len);
            c.name->SetEditText(typed);
            auto t0 = clock_type::now();
            c.name->OnEditChanged();
            c.name->RefreshSuggestions();
            auto t1 = clock_type::now();
            found = c.peer->search(typed, [](uint32_t, const std::u16string&) { return true; });
            auto t2 = clock_type::now();
            shown = size_t(c.name->GetCount());
            norv.push_back(std::chrono::duration<double>(t1 - t0).count());
            fts5.push_back(std::chrono::duration<double>(t2 - t1).count());
        }
    }
    double a = p99(norv), b = p99(fts5);
    state.counters["norv_p99_ms"] = a * 1e3;
    state.counters["fts5_p99_ms"] = b * 1e3;
    state.counters["ratio"] = b > 0 ? a / b : 0;
    state.counters["shown"] = double(shown);
    state.counters["fts5_found"] = double(found);
}
BENCHMARK(BM_SuggestPerKeystrokeVsFts5)->Arg(0)->Arg(100)->Arg(2000)->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// ---- "Найти" of the main search group to the cards painted ---------------------------------
//
// The city window on a city of the same directory (50,000 organisations,
// 80,000 branches, 150,000 phones, 1,500 rubrics; 60,000 addresses with a
// map), 1600 x 1000.  A name is typed into the group's name field and left
// to settle (its suggestions refreshed at idle, outside the timing).  Then
// the search is started as "Найти" starts it: the delayed search posted and
// run from the window's next idle pass (the criteria, the caption and the
// query description, the directory pane's search of every page, the grid's
// rows, the criteria line) and the directory pane painted with its cards as
// the search ends (checked: nothing of the pane is left to paint).  The
// window's other paints come after, outside the timing (the map, whose
// marks of the found organisations changed: "map_ms").  The baseline is the
// organisation directory's own search on the same criteria, its cursor read
// to the list of card controllers.  Counters: "ratio" = "Найти" to the
// cards painted / the directory's search (at most 1.5), "cards" in the
// pane.

LRESULT splash_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == NorvShell::kStartUpProgressMessage) return 1;
    return DefWindowProcW(h, m, w, l);
}

struct city_window {
    city_window() {
        setenv("NORV_REGISTRY_DIR", (dir / "registry").c_str(), 1);
        const std::string path = dir / "city.vldat";
        norv_test::window_city city;
        city.seed = 7;
        city.size = 60000;
        city.directory = norv_test::window_city::directory_size{50000, 80000, 150000, 1500};
        norv_test::write_window_city(path, city);
        win32_clock::use_virtual(true);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &splash_proc;
        wc.lpszClassName = u"BenchSplash";
        RegisterClassExW(&wc);
        HWND splash = CreateWindowExW(0, u"BenchSplash", u"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                      nullptr, nullptr, nullptr);
        context = std::make_shared<NorvShell::BaseViewThreadContext>(
            NorvShell::CreateBaseReference(unicore::from_utf8(path)));
        if (!context->RunStartUp(splash)) return;
        context->ShowFrame();
        frame = context->GetFrame();
        SetWindowPos(frame->GetSafeHwnd(), nullptr, 0, 0, 1600, 1000, SWP_NOZORDER);
        idle(true);
        NorvRibbonTab* tab = frame->GetMainRibbonBar()->FindTab(u"Norv.SearchTab");
        group = tab ? dynamic_cast<NorvSearch::NorvMainSearchRibbonGroup*>(
                          tab->FindGroup(u"Norv.Search.Main"))
                    : nullptr;
        if (!group) return;
        name = dynamic_cast<NorvSearch::MainSearchOrgname*>(
            group->GetControls()->FindControl(NorvSearch::NorvMainSearchRibbonGroup::kOrgName));
        pane = frame->GetCityWindowContext()
                   ? frame->GetCityWindowContext()->GetDirectoryCollection()
                   : nullptr;
        directory = NorvDirectory::CreateDirectoryOrg(nullptr, context->GetBaseFile());
    }
    bool ok() const {
        return group && name && pane && IsWindowVisible(pane->GetSafeHwnd()) && directory;
    }
    // The messages waiting (the paints too, or all but them), the idle
    // pass, and what it posted.
    void idle(bool paint) {
        auto drain = [&] {
            MSG m;
            for (;;) {
                BOOL got = paint ? PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)
                                 : PeekMessageW(&m, nullptr, 0, WM_PAINT - 1, PM_REMOVE) ||
                                       PeekMessageW(&m, nullptr, WM_PAINT + 1, 0xffffffff,
                                                    PM_REMOVE);
                if (!got) break;
                if (frame && frame->PreTranslateMessage(m)) continue;
                TranslateMessage(&m);
                DispatchMessageW(&m);
            }
        };
        drain();
        if (frame) frame->OnIdle(0);
        drain();
    }
    void type(const std::u16string& text) {
        name->SetEditText(text);
        name->OnEditChanged();
        idle(true);
    }
    // Whether the pane and its windows (the grid) have nothing left to paint.
    bool pane_painted() const {
        bool clean = !GetUpdateRect(pane->GetSafeHwnd(), nullptr, FALSE);
        EnumChildWindows(
            pane->GetSafeHwnd(),
            [](HWND child, LPARAM p) -> BOOL {
                if (IsWindowVisible(child) && GetUpdateRect(child, nullptr, FALSE))
                    *reinterpret_cast<bool*>(p) = false;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&clean));
        return clean;
    }
    // The cards of the pane's organisation page.
    size_t pane_cards() const {
        for (const auto& view : pane->GetPages())
            if (auto list = view->GetPage().GetResults())
                if (list->GetCount()) return list->GetCount();
        return 0;
    }
    size_t directory_search(const std::u16string& text) {
        NorvCore::ICriteriaSetPtr set = NorvUtil::CreateCriteriaSet();
        set->put_Criterion(_bstr_t(u"norv_name").raw(), _variant_t(_bstr_t(text.c_str())));
        Private::IDirectoryInternalPtr internal(directory);
        NorvCore::IDirectorySearchCursorPtr cursor;
        internal->Search(set, &cursor);
        std::vector<NorvCore::IDirectoryViewCellControllerPtr> cards;
        while (cursor) {
            NorvCore::IDirectoryViewCellControllerPtr c;
            if (cursor->Next(&c) != S_OK || !c) break;
            cards.push_back(c);
        }
        return cards.size();
    }

    norv_test::temp_dir dir;
    std::shared_ptr<NorvShell::BaseViewThreadContext> context;
    NorvShell::NorvBaseViewFrame* frame = nullptr;
    NorvSearch::NorvMainSearchRibbonGroup* group = nullptr;
    NorvSearch::MainSearchOrgname* name = nullptr;
    NorvDirectory::DirectoryCollection* pane = nullptr;
    NorvCore::IDirectoryPtr directory;
};

city_window& window() {
    static std::unique_ptr<city_window> w = std::make_unique<city_window>();
    return *w;
}

// Arg 0: a broad name ("се", the directory's 2,000 cards); arg 1: a name of
// three syllables (a few cards).
void BM_FindToCardsPaintedVsDirectory(benchmark::State& state) {
    city_window& w = window();
    if (!w.ok()) return state.SkipWithError("no city window with the main search group");
    const std::u16string text = state.range(0) == 0 ? u"се" : u"Сервистех";
    state.SetLabel(unicore::to_utf8(text));
    w.type(text);
    // The first search reads what the pages keep between searches.
    w.group->StartSearch();
    w.idle(true);
    w.directory_search(text);
    double search = 0, map = 0, base = 0;
    size_t cards = 0, found = 0;
    bool baseline_first = true;
    const uint32_t searches = w.pane->GetSearchCount();
    auto time_base = [&] {
        auto t = clock_type::now();
        found = w.directory_search(text);
        base += since(t);
    };
    bool painted = true;
    for (auto _ : state) {
        // The two take turns at going first, so that neither profits from
        // what the other left in the caches.
        if (baseline_first) time_base();
        auto t0 = clock_type::now();
        w.group->StartSearch();
        // The window's messages up to its paints, which come when nothing
        // else waits: the delayed search runs, and the pane paints its cards
        // as the search ends.
        w.idle(false);
        search += since(t0);
        painted = painted && w.pane_painted();
        auto t1 = clock_type::now();
        w.idle(true);
        map += since(t1);
        if (!baseline_first) time_base();
        baseline_first = !baseline_first;
        cards = w.pane_cards();
    }
    if (w.pane->GetSearchCount() - searches != state.iterations())
        return state.SkipWithError("a search did not run");
    if (!painted) return state.SkipWithError("the pane was left to paint after the search");
    double n = double(state.iterations());
    state.counters["ratio"] = base > 0 ? search / base : 0;
    state.counters["search_ms"] = search / n * 1e3;
    state.counters["map_ms"] = map / n * 1e3;
    state.counters["base_ms"] = base / n * 1e3;
    state.counters["cards"] = double(cards);
    state.counters["base_cards"] = double(found);
}
BENCHMARK(BM_FindToCardsPaintedVsDirectory)->Arg(0)->Arg(1)->Iterations(8)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
