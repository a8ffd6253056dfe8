// Page layout on element stand-ins of fixed heights: one and several
// columns, balancing, what follows a column run, a tall element across
// pages, the drawer's pages and the print job's page walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <ostream>
#include <string>

#include "platform/gdi/recorder.h"
#include "platform/gdi/surfaces.h"
#include "print/print_drawer.h"
#include "print/print_job.h"
#include "print/print_layout.h"
#include "tests/support/temp_file.h"

using namespace NorvPrint;

namespace {

// A DC of 254 dpi: a millimetre is 10 device units.
class Dc {
public:
    Dc() : file_(".pdf"), dc_(gdi::CreatePrinterDC(file_.path(), 210, 297, 254)) {}
    ~Dc() { DeleteDC(dc_); }
    HDC get() const { return dc_; }

private:
    norv_test::temp_file file_;
    HDC dc_;
};

struct Log {
    int measures = 0, prints = 0;
    std::vector<RECT> printed;
};

// A block of text `height` units tall and `width` wide that breaks
// anywhere: each piece takes what the offered rectangle holds.
class Block : public IPrintElement {
public:
    Block(int width, int height, bool repeated = false, Log* log = nullptr)
        : width_(width), height_(height), repeated_(repeated), log_(log) {}
    int GetWidth(HDC, int available) override { return std::min(width_, available); }
    bool IsRepeated() const override { return repeated_; }
    PrintJobPtr CreatePrintJob(HDC) override {
        if (height_ == 0) return nullptr;
        return std::make_shared<Job>(this);
    }
    int height() const { return height_; }

private:
    class Job : public IElementPrintJob {
    public:
        explicit Job(Block* b) : b_(b), left_(b->height_) {}
        RECT MeasurePage(HDC, const RECT& r) override {
            if (b_->log_) ++b_->log_->measures;
            return Step(r);
        }
        RECT PrintPage(HDC, const RECT& r) override {
            RECT used = Step(r);
            if (b_->log_) {
                ++b_->log_->prints;
                b_->log_->printed.push_back(used);
            }
            return used;
        }
        bool HasMorePages() override { return left_ > 0; }

    private:
        RECT Step(const RECT& r) {
            int h = std::max(0, std::min<int>(left_, r.bottom - r.top));
            left_ -= h;
            return RECT{r.left, r.top, r.left + std::min<int>(b_->width_, r.right - r.left),
                        r.top + h};
        }
        Block* b_;
        int left_;
    };
    int width_, height_;
    bool repeated_;
    Log* log_;
};

// Lines of text `line` units tall: a piece takes the whole lines that fit.
class Lines : public IPrintElement {
public:
    Lines(int width, int lines, int line) : width_(width), lines_(lines), line_(line) {}
    int GetWidth(HDC, int available) override { return std::min(width_, available); }
    PrintJobPtr CreatePrintJob(HDC) override { return std::make_shared<Job>(this); }
    int height() const { return lines_ * line_; }

private:
    class Job : public IElementPrintJob {
    public:
        explicit Job(Lines* l) : l_(l), left_(l->lines_) {}
        RECT MeasurePage(HDC, const RECT& r) override { return Step(r); }
        RECT PrintPage(HDC, const RECT& r) override { return Step(r); }
        bool HasMorePages() override { return left_ > 0; }

    private:
        RECT Step(const RECT& r) {
            int n = std::max(0, std::min<int>(left_, (r.bottom - r.top) / l_->line_));
            left_ -= n;
            return RECT{r.left, r.top, r.left + l_->width_, r.top + n * l_->line_};
        }
        Lines* l_;
        int left_;
    };
    int width_, lines_, line_;
};

// A job that never takes anything and never ends.
class Stuck : public IPrintElement {
public:
    int GetWidth(HDC, int available) override { return available / 4; }
    PrintJobPtr CreatePrintJob(HDC) override { return std::make_shared<Job>(); }

private:
    class Job : public IElementPrintJob {
    public:
        RECT MeasurePage(HDC, const RECT& r) override { return RECT{r.left, r.top, r.left, r.top}; }
        RECT PrintPage(HDC, const RECT& r) override { return MeasurePage(nullptr, r); }
        bool HasMorePages() override { return true; }
    };
};

class Root : public PrintElementAndJobImpl {
protected:
    void PrepareLayoutManager(HDC, const RECT&, const RECT&) override {
        SetLayoutManager(std::make_shared<NorvPrintSimpleLayoutManager>());
    }
};

class Columns : public PrintElementAndJobWithColumnLayoutImpl {};

constexpr RECT kPage{0, 0, 1900, 2770};  // 190 x 277 mm

int total_height(const IPrintTaskLayout& l, const IPrintElement* e) {
    int sum = 0;
    for (int p = 1; p <= l.GetPageCount(); ++p)
        for (int k = 0; k < l.GetPieceCount(e, p); ++k) {
            RECT s = l.GetPieceSourceRect(e, p, k);
            sum += s.bottom - s.top;
        }
    return sum;
}

}  // namespace

TEST(PrintLayout, SimpleStacksBelowTheHeaderOfEveryPage) {
    Dc dc;
    auto root = std::make_shared<Root>();
    auto header = std::make_shared<Block>(1900, 100, true);
    auto a = std::make_shared<Block>(1900, 300);
    auto b = std::make_shared<Block>(1900, 2500);
    root->AddElement(header, true);
    root->AddElement(a, true);
    root->AddElement(b, true);
    root->Layout(dc.get(), kPage, RECT{0, 0, 0, 0});
    auto l = root->GetTaskLayout();
    ASSERT_TRUE(l);
    EXPECT_EQ(l->GetPageCount(), 2);
    // 5 mm between elements: a from 150, b from 500 to the page's end, its
    // rest on page 2 below that page's header.
    EXPECT_EQ(l->GetPieceSourceRect(a.get(), 1, 0).top, 150);
    EXPECT_EQ(l->GetPieceSourceRect(b.get(), 1, 0).top, 500);
    EXPECT_EQ(l->GetPieceSourceRect(b.get(), 1, 0).bottom, 2770);
    EXPECT_EQ(l->GetPieceCount(header.get(), 2), 1);
    RECT rest = l->GetPieceSourceRect(b.get(), 2, 0);
    EXPECT_EQ(rest.top, 150);
    EXPECT_EQ(rest.bottom - rest.top, 2500 - 2270);
    EXPECT_EQ(l->GetFirstPage(b.get()), 1);
    EXPECT_EQ(l->GetLastPage(b.get()), 2);
    // Out-of-range questions answer zero rectangles and -1 pages.
    RECT zero{0, 0, 0, 0};
    EXPECT_TRUE(EqualRect(&zero, std::make_unique<RECT>(l->GetPieceSourceRect(b.get(), 0, 0)).get()));
    RECT neg = l->GetPieceSourceRect(b.get(), 1, -1);
    EXPECT_TRUE(EqualRect(&zero, &neg));
    EXPECT_EQ(l->GetFirstPage(nullptr), -1);

    // Only a header: one page; nothing enabled: no pages.
    root->SetElementEnabled(1, false);
    root->SetElementEnabled(2, false);
    root->Layout(dc.get(), kPage, RECT{0, 0, 0, 0});
    EXPECT_EQ(root->GetPageCount(), 1);
    root->SetElementEnabled(0, false);
    root->Layout(dc.get(), kPage, RECT{0, 0, 0, 0});
    EXPECT_EQ(root->GetPageCount(), 0);
    EXPECT_THROW(root->SetElementEnabled(3, true), std::runtime_error);
    EXPECT_THROW(root->IsElementEnabled(-1), std::runtime_error);
}

TEST(PrintLayout, FirstPageRectangleAndContainerMeasures) {
    Dc dc;
    auto root = std::make_shared<Root>();
    auto a = std::make_shared<Block>(1000, 500);
    root->AddElement(a, true);
    root->Layout(dc.get(), kPage, RECT{0, 2000, 1900, 2770});
    auto l = root->GetTaskLayout();
    EXPECT_EQ(l->GetPieceSourceRect(a.get(), 1, 0).top, 2000);
    // The container's job: more pages exactly while it has pages, its
    // measured page the extent of its pieces.
    PrintJobPtr job = root->CreatePrintJob(dc.get());
    EXPECT_TRUE(job->HasMorePages());
    RECT m = job->MeasurePage(dc.get(), RECT{0, 2000, 1900, 2770});
    EXPECT_EQ(m.bottom, 2500);
    EXPECT_EQ(m.right, 1000);
    EXPECT_FALSE(job->HasMorePages());
    // Disabled children: measured empty at the offered corner, printed as
    // the unset rectangle.
    root->SetElementEnabled(0, false);
    job = root->CreatePrintJob(dc.get());
    RECT e = job->MeasurePage(dc.get(), RECT{10, 20, 30, 40});
    EXPECT_EQ(e.left, 10);
    EXPECT_EQ(e.right, 10);
    EXPECT_EQ(e.top, 20);
    EXPECT_EQ(e.bottom, 20);
    job = root->CreatePrintJob(dc.get());
    RECT p = job->PrintPage(dc.get(), RECT{10, 20, 30, 40});
    EXPECT_EQ(p.left, -1);
    EXPECT_EQ(p.top, -1);
    EXPECT_EQ(root->GetWidth(dc.get(), 1900), 0);
}

TEST(PrintLayout, ColumnCountChoiceAndMenu) {
    Dc dc;
    // 190 mm: children of 60 mm get (190 + 10) / (10 + 80) = 2 columns; the
    // menu offers (10 + 190) / (10 + 60) = 2, for 30 mm children 3.
    auto cols = std::make_shared<Columns>();
    for (int i = 0; i < 4; ++i) cols->AddElement(std::make_shared<Block>(600, 300), true);
    cols->Layout(dc.get(), kPage, RECT{0, 0, 0, 0});
    EXPECT_EQ(cols->GetColumnCount(), 2);
    PrintJobPtr job = cols->CreatePrintJob(dc.get());
    job->PrintPage(dc.get(), kPage);
    EXPECT_EQ(cols->GetFitColumns(), 2);
    auto narrow = std::make_shared<Columns>();
    for (int i = 0; i < 4; ++i) narrow->AddElement(std::make_shared<Block>(300, 300), true);
    narrow->Layout(dc.get(), kPage, RECT{0, 0, 0, 0});
    narrow->CreatePrintJob(dc.get())->PrintPage(dc.get(), kPage);
    EXPECT_EQ(narrow->GetFitColumns(), 3);
    // A count that does not fit is lowered and stays lowered: three columns
    // of (190 - 10) / 3 mm do not take 61 mm children, two do.
    auto wide = std::make_shared<Columns>();
    for (int i = 0; i < 4; ++i) wide->AddElement(std::make_shared<Block>(610, 300), true);
    wide->SetManualColumns(true);
    wide->SetColumnCount(3);
    wide->Layout(dc.get(), kPage, RECT{0, 0, 0, 0});
    EXPECT_EQ(wide->GetColumnCount(), 2);
    // 60 mm children in three columns of 56.6 mm: the count stays and they
    // are laid out across the full width.
    cols->SetManualColumns(true);
    cols->SetColumnCount(3);
    cols->Layout(dc.get(), kPage, RECT{0, 0, 0, 0});
    EXPECT_EQ(cols->GetColumnCount(), 3);
    auto full = cols->GetElement(0);
    EXPECT_EQ(cols->GetTaskLayout()->GetPieceTargetRect(full.get(), 1, 0).right, 1900);
    // A child exactly as wide as a column goes into the columns.
    auto exact = std::make_shared<Columns>();
    exact->SetManualColumns(true);
    exact->SetColumnCount(2);
    auto e = std::make_shared<Block>(900, 300);  // (1900 - 100) / 2
    exact->AddElement(e, true);
    exact->AddElement(std::make_shared<Block>(900, 3000), true);
    exact->Layout(dc.get(), kPage, RECT{0, 0, 0, 0});
    EXPECT_EQ(exact->GetTaskLayout()->GetPieceTargetRect(e.get(), 1, 0).right, 900);
}

namespace {

struct column_case {
    int count, height, columns;
    // The balancing passes end with the columns level: the height they try
    // only grows, so some runs end as the last pass left them.
    bool level;
};

// How a case is named in the test list (its padding bytes would otherwise
// make the name differ from run to run).
void PrintTo(const column_case& c, std::ostream* os) {
    *os << c.count << " of " << c.height << " in " << c.columns << (c.level ? " level" : "");
}

}  // namespace

class ColumnBalance : public ::testing::TestWithParam<column_case> {};

// Every piece lies inside the page's area and its column, every element
// prints its whole height, and the last page's columns end about level.
TEST_P(ColumnBalance, PiecesStayInTheirColumnsAndEndLevel) {
    const column_case c = GetParam();
    Dc dc;
    auto cols = std::make_shared<Columns>();
    cols->SetManualColumns(true);
    cols->SetColumnCount(c.columns);
    std::vector<std::shared_ptr<Block>> blocks;
    for (int i = 0; i < c.count; ++i) {
        blocks.push_back(std::make_shared<Block>(500, c.height + (i * 37) % 200));
        cols->AddElement(blocks.back(), true);
    }
    cols->Layout(dc.get(), kPage, RECT{0, 0, 0, 0});
    auto l = cols->GetTaskLayout();
    ASSERT_TRUE(l);
    const int n = cols->GetColumnCount();
    const int width = (1900 - (n - 1) * 100) / n;
    std::vector<int> bottoms(n, 0);
    const int last = l->GetPageCount();
    for (auto& b : blocks) {
        EXPECT_EQ(total_height(*l, b.get()), b->height());
        for (int p = 1; p <= last; ++p)
            for (int k = 0; k < l->GetPieceCount(b.get(), p); ++k) {
                RECT s = l->GetPieceSourceRect(b.get(), p, k);
                RECT t = l->GetPieceTargetRect(b.get(), p, k);
                EXPECT_LE(s.bottom, kPage.bottom) << "page " << p;
                EXPECT_GE(s.top, kPage.top);
                EXPECT_EQ((t.left) % (width + 100), 0);
                EXPECT_EQ(t.right - t.left, width);
                if (p == last && s.bottom > s.top) {
                    int col = t.left / (width + 100);
                    bottoms[col] = std::max<int>(bottoms[col], s.bottom);
                }
            }
    }
    if (c.level) {
        // Columns used on the last page differ by at most a tenth of the
        // page and a block.
        int used = 0;
        for (int b : bottoms) used += b > 0;
        int hi = *std::max_element(bottoms.begin(), bottoms.end());
        int lo = *std::min_element(bottoms.begin(), bottoms.begin() + std::max(1, used));
        EXPECT_LE(hi - lo, 277 + c.height + 200) << "columns " << hi << " and " << lo;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ColumnBalance,
                         ::testing::Values(column_case{10, 500, 2, true},
                                           column_case{40, 300, 3, true},
                                           column_case{7, 900, 2, true},
                                           column_case{100, 120, 3, false},
                                           column_case{3, 2600, 2, true}));

// Balancing evens the columns without splitting an element that fits into
// one: a lone card stays whole in the first column, a tall card is not cut
// to meet the small ones' height, and two equal cards take a column each.
TEST(PrintLayout, BalancingDoesNotSplitAnElementThatFitsAColumn) {
    Dc dc;
    struct balance_case {
        std::vector<int> heights;
    } cases[] = {{{600}}, {{1500, 100, 100}}, {{600, 600}}};
    for (const balance_case& c : cases) {
        auto cols = std::make_shared<Columns>();
        cols->SetManualColumns(true);
        cols->SetColumnCount(2);
        std::vector<std::shared_ptr<Lines>> cards;
        for (int h : c.heights) {
            cards.push_back(std::make_shared<Lines>(500, h / 50, 50));
            cols->AddElement(cards.back(), true);
        }
        cols->Layout(dc.get(), kPage, RECT{0, 0, 0, 0});
        auto l = cols->GetTaskLayout();
        ASSERT_TRUE(l);
        for (std::size_t i = 0; i < cards.size(); ++i) {
            int shown = 0;
            for (int k = 0; k < l->GetPieceCount(cards[i].get(), 1); ++k) {
                RECT s = l->GetPieceSourceRect(cards[i].get(), 1, k);
                shown += s.bottom > s.top;
            }
            EXPECT_EQ(shown, 1) << "card " << i << " of " << c.heights.size();
            EXPECT_EQ(total_height(*l, cards[i].get()), cards[i]->height());
        }
    }
}

// Lines waste the ends of columns, so balanced heights overflow and grow:
// never past the page's area, and every line is placed.
TEST(PrintLayout, BalancingOfLinesStaysInsideThePage) {
    Dc dc;
    struct lines_case {
        int count, first_lines, line;
    };
    // Ten items of 1 to 4 lines of 66.8 mm overflow at heights close to the
    // page's.
    const lines_case cases[] = {{10, 1, 668}, {12, 3, 170}, {30, 3, 170}, {21, 1, 335}};
    for (const lines_case& c : cases) {
        const int count = c.count;
        auto cols = std::make_shared<Columns>();
        cols->SetManualColumns(true);
        cols->SetColumnCount(2);
        std::vector<std::shared_ptr<Lines>> items;
        for (int i = 0; i < count; ++i) {
            items.push_back(std::make_shared<Lines>(500, c.first_lines + i % 4, c.line));
            cols->AddElement(items.back(), true);
        }
        cols->Layout(dc.get(), kPage, RECT{0, 0, 0, 0});
        auto l = cols->GetTaskLayout();
        for (auto& it : items) {
            EXPECT_EQ(total_height(*l, it.get()), it->height()) << count;
            for (int p = 1; p <= l->GetPageCount(); ++p)
                for (int k = 0; k < l->GetPieceCount(it.get(), p); ++k)
                    EXPECT_LE(l->GetPieceSourceRect(it.get(), p, k).bottom, kPage.bottom)
                        << count << " elements, page " << p;
        }
    }
}

TEST(PrintLayout, AJobThatNeverTakesAnythingEnds) {
    Dc dc;
    auto root = std::make_shared<Root>();
    root->AddElement(std::make_shared<Block>(1900, 100, true), true);
    root->AddElement(std::make_shared<Stuck>(), true);
    auto after = std::make_shared<Block>(1900, 300);
    root->AddElement(after, true);
    root->Layout(dc.get(), kPage, RECT{0, 0, 0, 0});
    EXPECT_LE(root->GetPageCount(), 5);
    EXPECT_NE(root->GetTaskLayout()->GetFirstPage(after.get()), -1);
    auto cols = std::make_shared<Columns>();
    cols->SetManualColumns(true);
    cols->SetColumnCount(2);
    cols->AddElement(std::make_shared<Stuck>(), true);
    cols->AddElement(std::make_shared<Block>(500, 300), true);
    cols->Layout(dc.get(), kPage, RECT{0, 0, 0, 0});
    EXPECT_LE(cols->GetPageCount(), 5);
}

TEST(PrintLayout, WhatFollowsColumnsStartsBelowTheTallestColumn) {
    Dc dc;
    auto cols = std::make_shared<Columns>();
    cols->SetManualColumns(true);
    cols->SetColumnCount(2);
    std::vector<std::shared_ptr<Block>> narrow;
    for (int i = 0; i < 5; ++i) {
        narrow.push_back(std::make_shared<Block>(500, 200 + 100 * i));
        cols->AddElement(narrow.back(), true);
    }
    auto wide = std::make_shared<Block>(1900, 400);
    cols->AddElement(wide, true);
    cols->Layout(dc.get(), kPage, RECT{0, 0, 0, 0});
    auto l = cols->GetTaskLayout();
    int lowest = 0;
    for (auto& b : narrow)
        for (int k = 0; k < l->GetPieceCount(b.get(), 1); ++k)
            lowest = std::max<int>(lowest, l->GetPieceSourceRect(b.get(), 1, k).bottom);
    ASSERT_EQ(l->GetFirstPage(wide.get()), 1);
    EXPECT_GE(l->GetPieceSourceRect(wide.get(), 1, 0).top, lowest);
    EXPECT_EQ(l->GetPieceSourceRect(wide.get(), 1, 0).top, lowest + 20);
}

TEST(PrintLayout, ColumnsOfALaterPageStartBelowItsHeader) {
    Dc dc;
    auto root = std::make_shared<Root>();
    root->AddElement(std::make_shared<Block>(1900, 100, true), true);
    auto cols = std::make_shared<Columns>();
    cols->SetManualColumns(true);
    cols->SetColumnCount(2);
    std::vector<std::shared_ptr<Block>> cards;
    for (int i = 0; i < 30; ++i) {
        cards.push_back(std::make_shared<Block>(500, 400));
        cols->AddElement(cards.back(), true);
    }
    root->AddElement(cols, true);
    root->Layout(dc.get(), kPage, RECT{0, 0, 0, 0});
    EXPECT_GE(root->GetPageCount(), 3);
    auto inner = cols->GetTaskLayout();
    for (auto& c : cards)
        for (int p = 2; p <= inner->GetPageCount(); ++p)
            for (int k = 0; k < inner->GetPieceCount(c.get(), p); ++k)
                EXPECT_GE(inner->GetPieceTargetRect(c.get(), p, k).top, 150) << "page " << p;
    EXPECT_EQ(inner->GetPieceTargetRect(cards[0].get(), 1, 0).top, 150);
}

TEST(PrintLayout, DrawerPrintsPagesWithoutReplayingEarlierOnes) {
    Dc dc;
    Log log;
    auto root = std::make_shared<Root>();
    auto tall = std::make_shared<Block>(1900, 2770 * 4, false, &log);
    root->AddElement(tall, true);
    NorvPrintDrawer drawer([](HDC) { return kPage; });
    EXPECT_FALSE(drawer.IsValidPage(1));
    drawer.SetRoot(root);
    EXPECT_FALSE(drawer.IsValidPage(0));
    EXPECT_TRUE(drawer.IsValidPage(1));
    EXPECT_EQ(drawer.GetPageCount(), 0);
    drawer.Layout(dc.get());
    EXPECT_EQ(drawer.GetPageCount(), 4);
    log = Log{};
    // Page after page: each costs one step of the tall element's job.
    for (int p = 1; p <= 4; ++p) EXPECT_TRUE(drawer.PrintPage(p, dc.get()));
    EXPECT_EQ(log.prints, 4);
    EXPECT_EQ(log.measures, 0);
    ASSERT_EQ(log.printed.size(), 4u);
    EXPECT_EQ(log.printed[3].bottom - log.printed[3].top, 2770);
    // Page 3 alone replays pages 1 and 2 of the element and prints page 3.
    drawer.ClearLayout();
    EXPECT_EQ(drawer.GetPageCount(), 0);
    drawer.Layout(dc.get());
    log = Log{};
    drawer.PrintPage(3, dc.get());
    EXPECT_EQ(log.measures, 2);
    EXPECT_EQ(log.prints, 1);
    // Page 5 of 4: nothing drawn, yet true.
    log = Log{};
    EXPECT_TRUE(drawer.PrintPage(5, dc.get()));
    EXPECT_EQ(log.prints, 0);
    EXPECT_FALSE(drawer.IsValidPage(5));
}

namespace {

// A printer that keeps its documents as lists of page numbers.
class FakeTarget : public IPrintTarget {
public:
    std::vector<std::vector<int>> docs;
    std::vector<bool> aborted;
    int* current_page = nullptr;
    bool fail_start = false;
    std::unique_ptr<IPrintDocument> StartDoc(const std::u16string&, std::string* error) override {
        if (fail_start) {
            *error = "no printer";
            return nullptr;
        }
        docs.emplace_back();
        aborted.push_back(false);
        return std::make_unique<Doc>(this, docs.size() - 1);
    }

private:
    class Doc : public IPrintDocument {
    public:
        Doc(FakeTarget* t, std::size_t i) : t_(t), i_(i), dc_(gdi::CreateRecordingDC(10, 10)) {}
        ~Doc() override { DeleteDC(dc_); }
        HDC GetDC() override { return dc_; }
        bool StartPage() override { return true; }
        bool EndPage() override { return true; }
        bool EndDoc(std::string*) override { return true; }
        void AbortDoc() override { t_->aborted[i_] = true; }

    private:
        FakeTarget* t_;
        std::size_t i_;
        HDC dc_;
    };
};

class FakeInfo : public IPrintJobInfo {
public:
    FakeInfo(FakeTarget* t, int pages, int fail_at = 0) : t_(t), pages_(pages), fail_at_(fail_at) {}
    void BeginPrintJob(HDC) override {}
    void EndPrintJob(HDC, bool a) override { ended_aborted = a; }
    void PrePrintPage(int, HDC) override {}
    bool PrintPage(int page, HDC) override {
        t_->docs.back().push_back(page);
        return page != fail_at_;
    }
    void PostPrintPage(int, HDC) override {}
    bool IsValidPage(int page) override { return page >= 1 && page <= pages_; }
    bool ended_aborted = false;

private:
    FakeTarget* t_;
    int pages_, fail_at_;
};

}  // namespace

TEST(PrintJobWalk, RangesCopiesAndCollation) {
    struct walk_case {
        std::vector<PageRange> ranges;
        int copies;
        bool collate;
        std::vector<std::vector<int>> docs;
    };
    const walk_case cases[] = {
        {{{1, 2}, {5, 5}}, 2, false, {{1, 1, 2, 2, 5, 5}}},
        {{{1, 2}, {5, 5}}, 2, true, {{1, 2, 5}, {1, 2, 5}}},
        // A range past the last page ends that range only, without collation.
        {{{4, 9}, {1, 1}}, 1, false, {{4, 5, 1}}},
        // With collation the copy's walk ends there.
        {{{4, 9}, {1, 1}}, 2, true, {{4, 5}, {4, 5}}},
        // A reversed range is skipped.
        {{{3, 2}, {2, 2}}, 1, false, {{2}}},
    };
    for (const walk_case& c : cases) {
        FakeTarget target;
        FakeInfo info(&target, 5);
        PrintJob job;
        EXPECT_TRUE(job.StartPrintJob(&target, &info, u"Веллоран", c.ranges, c.copies, c.collate));
        EXPECT_EQ(target.docs, c.docs);
    }
    // First to last: the current page printed copies times.
    FakeTarget target;
    FakeInfo info(&target, 5);
    PrintJob job;
    EXPECT_TRUE(job.StartPrintJob(&target, &info, u"Веллоран", 3, 3, 3, false));
    EXPECT_EQ(target.docs, (std::vector<std::vector<int>>{{3, 3, 3}}));
}

TEST(PrintJobWalk, FailuresAreReportedAndAbortTheDocument) {
    FakeTarget target;
    FakeInfo info(&target, 5, 2);
    PrintJob job;
    EXPECT_FALSE(job.StartPrintJob(&target, &info, u"Веллоран", 1, 5, 2, false));
    EXPECT_TRUE(job.WasCancelled());
    EXPECT_FALSE(job.GetError().empty());
    ASSERT_EQ(target.docs.size(), 1u);
    // The walk ends after the failed sheet; the document is dropped.
    EXPECT_EQ(target.docs[0], (std::vector<int>{1, 1, 2}));
    EXPECT_TRUE(target.aborted[0]);
    EXPECT_TRUE(info.ended_aborted);

    FakeTarget none;
    none.fail_start = true;
    FakeInfo info2(&none, 5);
    PrintJob job2;
    EXPECT_FALSE(job2.StartPrintJob(&none, &info2, u"Веллоран", 1, 5, 1, false));
    EXPECT_EQ(job2.GetError(), "no printer");
}


TEST(PrintLayout, APrintoutOfMoreThanTheLastPageIsRefused) {
    Dc dc;
    auto root = std::make_shared<Root>();
    root->AddElement(std::make_shared<Block>(1900, 2770 * (kMaxPrintPages + 1)), true);
    try {
        root->Layout(dc.get(), kPage, RECT{0, 0, 0, 0});
        ADD_FAILURE() << "laid out";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the printout has more than 5000 pages");
    }
    auto cols = std::make_shared<Columns>();
    cols->SetManualColumns(true);
    cols->SetColumnCount(2);
    cols->AddElement(std::make_shared<Block>(500, 2770 * 2 * (kMaxPrintPages + 1)), true);
    EXPECT_THROW(cols->Layout(dc.get(), kPage, RECT{0, 0, 0, 0}), std::runtime_error);
    // Just below it: laid out.
    auto fits = std::make_shared<Root>();
    fits->AddElement(std::make_shared<Block>(1900, 2770 * kMaxPrintPages), true);
    fits->Layout(dc.get(), kPage, RECT{0, 0, 0, 0});
    EXPECT_EQ(fits->GetPageCount(), kMaxPrintPages);
}
