// One search through the directory pane's road with ten stand-in pages of
// 20 cards each (the description checked, the criteria copied, normalised
// and locked, the history's step, every page searched and given its list,
// the criteria line reloaded, the headers measured and laid out), against
// calling the same pages and the criteria line directly with the same set,
// in the same run, apart and paired iteration by iteration.  The ratios are
// printed after the table.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/ratio_reporter.h"
#include "directory/criteria_set.h"
#include "directory/criteria_view.h"
#include "directory/directory_collection.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_object.h"
#include "platform/com/variant_t.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "ui/theme/norv_paint_manager.h"

namespace {

// Each search makes 10 lists of 20 cards, 200 new objects on either side of the comparison. The
// page codes below carry the index as one digit, so kPages can be at most 10 as they stand.
constexpr int kPages = 10, kCards = 20;

// A card with no content: attaching and detaching only succeed, so neither adds drawing or data
// work to the measured times.
class card : public com_object<card, NorvCore::IDirectoryViewCellController> {
public:
    HRESULT OnAttach(NorvCore::IDirectoryViewCell*) override { return S_OK; }
    HRESULT OnDetach() override { return S_OK; }
    bool query_extra(REFIID, void**) { return false; }
};

class page : public NorvDirectory::IDirectoryPage {
public:
    // Page 3, for example, gets the tag "Page D" and the code "0010:3Code", so every page differs
    // in both.
    explicit page(int i)
        : tag_(u"Page " + std::u16string(1, char16_t(u'A' + i))),
          code_(u"0010:" + std::u16string(1, char16_t(u'0' + i)) + u"Code") {}
    std::u16string GetCaption() override { return tag_; }
    std::u16string GetDescription() override { return tag_; }
    std::u16string GetPlacementCode() override { return code_; }
    std::u16string GetTag() override { return tag_; }
    HWND GetWindow() override { return nullptr; }
    HWND Create(HWND) override { return nullptr; }
    bool CanRemove() override { return true; }
    int GetMinWidth() override { return 0; }
    NorvCore::IDirectoryPtr GetDirectory() override { return nullptr; }
    _com_ptr_t<NorvCore::ICommandAction> GetActivateCommand() override { return nullptr; }
    std::optional<NorvDirectory::ToolInfo> GetToolTipInfo(POINT) override { return std::nullopt; }
    // The criteria are ignored and a fresh list is built on every call, so the pane and direct()
    // pay the same price for a page's own search.
    std::shared_ptr<NorvDirectory::DirectoryResultList> Search(NorvCore::ICriteriaSet*) override {
        auto list = std::make_shared<NorvDirectory::DirectoryResultList>();
        // The false takes the new card's pointer over without a further AddRef; with true the card
        // would keep one reference too many and outlive its list.
        for (int i = 0; i < kCards; ++i)
            list->Add(NorvCore::IDirectoryViewCellControllerPtr(
                card::create<NorvCore::IDirectoryViewCellController>(), false));
        return list;
    }
    // Replacing the list drops this page's hold on the previous one, so freeing the old cards can
    // fall within the time of a later search.
    void SetResults(std::shared_ptr<NorvDirectory::DirectoryResultList> r) override {
        results_ = std::move(r);
    }
    std::shared_ptr<NorvDirectory::DirectoryResultList> GetResults() override { return results_; }
    bool IsExternal() override { return true; }

private:
    std::u16string tag_, code_;
    std::shared_ptr<NorvDirectory::DirectoryResultList> results_;
};

// Hands the two controls to each other. Both pointers are null until the fixture fills them in,
// and the context owns neither control.
struct context : NorvDirectory::DirectoryCityContext {
    NorvData::base_file* GetBaseFile() override { return nullptr; }
    message_pump* GetMessageLoop() override { return nullptr; }
    NorvPaintManager& GetPaintManager() override { return theme; }
    bool HasRouterData() override { return false; }
    NorvDirectory::DirectoryCollection* GetDirectoryCollection() override { return pane; }
    NorvDirectory::NorvCriteriaView* GetCriteriaView() override { return line; }
    NorvPaintManager theme;
    NorvDirectory::DirectoryCollection* pane = nullptr;
    NorvDirectory::NorvCriteriaView* line = nullptr;
};

struct fixture {
    fixture() {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &DefWindowProcW;
        wc.lpszClassName = u"SearchRoadBench";
        RegisterClassExW(&wc);
        // Without WS_VISIBLE the parent stays hidden; it exists to give the controls a real
        // window.
        parent = CreateWindowExW(0, u"SearchRoadBench", u"", WS_POPUP, 0, 0, 400, 1200, nullptr,
                                 nullptr, nullptr, nullptr);
        line = std::make_unique<NorvDirectory::NorvCriteriaView>(parent, &ctx);
        // Set before the pane is made, so the pane's constructor already gets a context that names
        // the line. The line's own constructor still sees both pointers null.
        ctx.line = line.get();
        pane = std::make_unique<NorvDirectory::DirectoryCollection>(parent, &ctx);
        ctx.pane = pane.get();
        // The pane starts 20 pixels down and ends at 20 + 1180 = 1200, the parent's full height.
        SetWindowPos(pane->GetSafeHwnd(), nullptr, 0, 20, 400, 1180, SWP_NOZORDER);
        for (int i = 0; i < kPages; ++i) {
            pages.push_back(std::make_shared<page>(i));
            // The page is shared with the pane, so direct() later calls the very objects that the
            // pane searches.
            pane->AddPage(pages.back());
        }
        criteria = NorvUtil::CreateCriteriaSet();
        criteria->put_Criterion(_bstr_t(u"norv_name").raw(), _variant_t(u"аптека"));
        criteria->put_Criterion(_bstr_t(u"norv_phone").raw(), _variant_t(u"48534"));
        // Copied once, outside any timed loop: direct() passes this ready set, while the pane is
        // given the plain criteria on every search.
        locked = NorvUtil::CloneCriteriaSet(criteria, true);
    }
    ~fixture() {
        // Both controls were made on the parent window and hold the address of ctx, so they go
        // while both still exist.
        pane.reset();
        line.reset();
        DestroyWindow(parent);
    }
    HWND parent = nullptr;
    context ctx;
    std::unique_ptr<NorvDirectory::NorvCriteriaView> line;
    std::unique_ptr<NorvDirectory::DirectoryCollection> pane;
    std::vector<std::shared_ptr<page>> pages;
    NorvCore::ICriteriaSetPtr criteria, locked;
    const std::u16string caption = u"Основной поиск: аптека";
    // The words and the number repeat the values put into the criteria above; change them
    // together.
    const std::u16string description =
        u"<caption>Основной поиск</caption><description>Вы искали:</description>"
        u"<criterion>\"аптека\"</criterion><criterion>т. 48534</criterion>";
};

fixture& shared() {
    // Built by the first benchmark that runs, before its timed loop, and kept until the program
    // exits. Later benchmarks therefore find the pane and pages as the earlier searches left them.
    static fixture f;
    return f;
}

void BM_SearchRoad(benchmark::State& state) {
    fixture& f = shared();
    for (auto _ : state) f.pane->Search(f.criteria, f.caption, f.description);
}
BENCHMARK(BM_SearchRoad)->Unit(benchmark::kMicrosecond);

// The same pages and the same line, called directly.
void direct(fixture& f) {
    std::vector<std::shared_ptr<NorvDirectory::DirectoryResultList>> lists;
    // Every page is searched before any is given its list, so two passes are needed.
    for (auto& p : f.pages) lists.push_back(p->Search(f.locked));
    for (size_t i = 0; i < f.pages.size(); ++i) f.pages[i]->SetResults(lists[i]);
    f.line->Update();
}

void BM_PagesAndLine(benchmark::State& state) {
    fixture& f = shared();
    for (auto _ : state) direct(f);
}
BENCHMARK(BM_PagesAndLine)->Unit(benchmark::kMicrosecond);

// Both, one after the other in every iteration, so that a change of the
// machine's load reaches both alike: the ratio of their summed times.
double paired_ratio = -1;
void BM_Paired(benchmark::State& state) {
    fixture& f = shared();
    using clock = std::chrono::steady_clock;
    clock::duration road{}, plain{};
    for (auto _ : state) {
        auto t0 = clock::now();
        f.pane->Search(f.criteria, f.caption, f.description);
        // One reading ends the pane's time and starts the direct one, leaving no gap between them.
        auto t1 = clock::now();
        direct(f);
        auto t2 = clock::now();
        road += t1 - t0;
        plain += t2 - t1;
    }
    // Summed times of 30 ms and 20 ms give 1.50. The library may call this function several times
    // with growing iteration counts; each call overwrites the value, so the last one is printed.
    if (plain.count() > 0) paired_ratio = double(road.count()) / double(plain.count());
    state.counters["ratio"] = paired_ratio;
}
// At least a second of running, so that the sums cover many pairs.
BENCHMARK(BM_Paired)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    norv_bench::ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A ratio of 1.20 means that the pane's own work adds a fifth to the direct calls. The names
    // must match the registered functions, and the paired figure stays at -1 if a filter leaves
    // BM_Paired out.
    std::printf(
        "search road with 10 pages / the pages and the criteria line directly: %.2f "
        "(apart), %.2f (paired, iteration by iteration; target at most 1.5)\n",
        reporter.ratio("BM_SearchRoad", "BM_PagesAndLine"), paired_ratio);
    benchmark::Shutdown();
    return 0;
}
