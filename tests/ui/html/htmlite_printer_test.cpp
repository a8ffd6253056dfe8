// Paged HTML printing: measuring on printer resolutions, the print run and
// its refusals, page breaks between blocks with every page printed, and the
// one-page print of a callout tab.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/surfaces.h"
#include "tests/platform/html/html_test_support.h"
#include "tests/support/temp_file.h"
#include "ui/html/element_htmlite.h"
#include "ui/html/htmlite_printer.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// A memory DC of a printer's resolution: its device units are dots.
struct page_canvas {
    page_canvas(int w, int h, int dpi) : c(w, h) { c.dc()->dpi = dpi; }
    html_test::canvas c;
    HDC dc() const { return c.dc(); }
};

std::u16string long_document(int paragraphs) {
    std::u16string doc = u"<html><body style='margin:0;font-family:Arial;font-size:12px'>";
    for (int i = 0; i < paragraphs; ++i)
        doc += u"<p style='margin:0 0 6px 0;background:#e0e0e0' id=p" +
               unicore::from_utf8(std::to_string(i)) + u">Абзац номер " +
               unicore::from_utf8(std::to_string(i)) + u"</p>";
    return doc + u"</body></html>";
}

TEST(HTMLitePrinter, MeasuresInDeviceUnits) {
    HTMLitePrinter p;
    page_canvas screen(100, 100, 96), printer(100, 100, 300);
    EXPECT_EQ(p.MeasureContentWidth(screen.dc(), 500), 0);  // nothing loaded
    EXPECT_EQ(p.MeasureContentHeight(screen.dc(), 500), 0);
    ASSERT_TRUE(
        p.LoadHtml(u"<body style='margin:0;font-size:12px'>"
                   u"<div style='width:200px;height:50px'>x</div></body>"));
    EXPECT_EQ(p.MeasureContentWidth(screen.dc(), 500), 201);
    EXPECT_EQ(p.MeasureContentHeight(screen.dc(), 500), 51);
    // 300 dots an inch: 201 pixels are 628 dots, 51 are 159.
    EXPECT_EQ(p.MeasureContentWidth(printer.dc(), 1500), 628);
    EXPECT_EQ(p.MeasureContentHeight(printer.dc(), 1500), 159);
    EXPECT_EQ(HTMLitePrinter::DeviceToPixels(printer.dc(), 300, false), 96);
    EXPECT_EQ(HTMLitePrinter::PixelsToDevice(printer.dc(), 96, true), 300);
    // Map modes with units of their own go through them.
    SetMapMode(printer.dc(), MM_LOMETRIC);
    EXPECT_EQ(HTMLitePrinter::DeviceToPixels(printer.dc(), 254, false), 96);
    SetMapMode(printer.dc(), MM_TEXT);
}

TEST(HTMLitePrinter, RunsRefuseWhatTheyCannotDo) {
    HTMLitePrinter p;
    page_canvas pc(1000, 1000, 300);
    EXPECT_FALSE(p.BeginPrint(pc.dc(), 600));  // no document
    ASSERT_TRUE(p.LoadHtml(long_document(3)));
    ASSERT_TRUE(p.BeginPrint(pc.dc(), 600));
    EXPECT_TRUE(p.IsPrinting());
    EXPECT_FALSE(p.BeginPrint(pc.dc(), 600));   // already running
    EXPECT_FALSE(p.LoadHtml(u"<p>other</p>"));  // refused while printing
    EXPECT_EQ(p.MeasureContentWidth(pc.dc(), 600), 0);
    EXPECT_EQ(p.SetPageRect(RECT{0, 0, 500, 400}), 0);  // not the run's width
    EXPECT_GT(p.SetPageRect(RECT{0, 0, 600, 4000}), 0);
    p.PrintPage(pc.dc(), true);
    EXPECT_FALSE(p.HasMorePages());
    EXPECT_EQ(p.SetPageRect(RECT{0, 0, 600, 4000}), 0);  // no page remains
    p.Reset();
    EXPECT_FALSE(p.IsPrinting());
    EXPECT_TRUE(p.LoadHtml(u"<p>other</p>"));
}

TEST(HTMLitePrinter, PagesBreakBetweenBlocksAndAllArePrinted) {
    const int dpi = 150;  // device units are dots of 150 an inch
    HTMLitePrinter p;
    ASSERT_TRUE(p.LoadHtml(long_document(40)));
    page_canvas probe(10, 10, dpi);
    const int width = 400, page_height = 300;
    ASSERT_TRUE(p.BeginPrint(probe.dc(), width));
    int total_height = 0, pages = 0;
    std::vector<std::unique_ptr<page_canvas>> printed;
    while (p.HasMorePages()) {
        auto page = std::make_unique<page_canvas>(width + 20, page_height + 20, dpi);
        int h = p.SetPageRect(RECT{10, 10, 10 + width, 10 + page_height});
        ASSERT_GT(h, 0);
        ASSERT_LE(h, page_height);
        total_height += h;
        p.PrintPage(page->dc(), true);
        EXPECT_GT(page->c.count_not(kWhite, RECT{10, 10, 10 + width, 10 + h}), 0)
            << "page " << pages;
        // Nothing below what the page took, nor outside the rectangle.
        EXPECT_EQ(page->c.count_not(kWhite, RECT{0, 10 + h + 1, width + 20, page_height + 20}), 0);
        EXPECT_EQ(page->c.count_not(kWhite, RECT{0, 0, width + 20, 10}), 0);
        printed.push_back(std::move(page));
        ASSERT_LT(++pages, 100);
    }
    EXPECT_GT(pages, 2);
    EXPECT_EQ(p.GetPageCount(), pages);
    // The pages together are the document's content, without overlap.
    int content = HTMLitePrinter::PixelsToDevice(probe.dc(), p.GetPageBreaks().back(), true);
    EXPECT_NEAR(total_height, content, pages);
    // No paragraph (a block of one line) is cut by a break.
    html::view& v = *[&]() -> html::view* {
        static html::view copy("print");
        return &copy;
    }();
    v.load(long_document(40));
    v.set_view_size(HTMLitePrinter::DeviceToPixels(probe.dc(), width, false), 2000);
    for (int b : p.GetPageBreaks())
        for (const auto& e : v.select("p")) {
            RECT r = v.element_rect(e);
            EXPECT_FALSE(r.top < b && b < r.bottom) << "break " << b;
        }
    p.Reset();
}

TEST(HTMLitePrinter, PrintsOnAPrinterPage) {
    norv_test::temp_file pdf(".pdf");
    HDC dc = gdi::CreatePrinterDC(pdf.path(), 210, 297, 300);
    ASSERT_TRUE(dc);
    gdi::StartDoc(dc);
    HTMLitePrinter p;
    ASSERT_TRUE(p.LoadHtml(long_document(200)));
    int width = 2000;
    ASSERT_TRUE(p.BeginPrint(dc, width));
    int pages = 0;
    while (p.HasMorePages() && pages < 50) {
        gdi::StartPage(dc);
        ASSERT_GT(p.SetPageRect(RECT{100, 100, 100 + width, 3300}), 0);
        p.PrintPage(dc, true);
        gdi::EndPage(dc);
        ++pages;
    }
    p.Reset();
    gdi::EndDoc(dc);
    DeleteDC(dc);
    EXPECT_GT(pages, 1);
    EXPECT_GT(std::filesystem::file_size(pdf.path()), 1000u);
}

// A block of the widest width that holds a rule of 100% (a callout's title
// over its content) is as wide as its text, not as the huge width it is
// measured at.
TEST(HTMLitePrinter, ARuleOfAShareDoesNotWidenTheWidestBlock) {
    page_canvas screen(2000, 400, 96);
    const std::u16string text = u"<div>Калитка Лукоморье</div>";
    HTMLitePrinter plain, ruled;
    ASSERT_TRUE(plain.LoadHtml(u"<html><body style='margin:0'>" + text + u"</body></html>"));
    ASSERT_TRUE(ruled.LoadHtml(u"<html><body style='margin:0'><div><b>Дом</b></div>"
                               u"<hr width=\"100%\" size=\"0.5mm\" color=\"black\">" + text +
                               u"</body></html>"));
    for (HTMLitePrinter* p : {&plain, &ruled}) {
        print_helpers::remove_scrolls(*p);
        print_helpers::set_attrib(*p, "width", "max-intrinsic");
    }
    const int w = plain.MeasureContentWidth(screen.dc(), 2000);
    ASSERT_GT(w, 20);
    ASSERT_LT(w, 600);
    const int rw = ruled.MeasureContentWidth(screen.dc(), 2000);
    EXPECT_GE(rw, w - 1);
    EXPECT_LE(rw, w + 4);
}

TEST(HTMLitePrinter, HelpersSetStylesEverywhere) {
    HTMLitePrinter p;
    ASSERT_TRUE(p.LoadHtml(u"<body><div style='overflow:auto'>a</div><hr></body>"));
    print_helpers::remove_scrolls(p);
    print_helpers::set_attrib(p, "width", "max-intrinsic");
    html::element div = p.GetRootElement().children()[1].children()[0];
    EXPECT_EQ(div.attribute("style"),
              u"overflow:auto;overflow-y:none;overflow-x:none;width:max-intrinsic;");
    html::element hr = p.GetRootElement().children()[1].children()[1];
    EXPECT_EQ(hr.attribute("style"), u"overflow-y:none;overflow-x:none;");
}

TEST(ElementHTMLite, DrawForPrintPrintsTheMeasuredHeight) {
    ElementHTMLite e;
    ASSERT_TRUE(e.LoadHtml(long_document(30)));
    page_canvas printer(1600, 2400, 300);
    e.DrawForPrint(printer.dc(), RECT{50, 50, 1550, 2350});
    // Far below 100 device units there is still ink: the content is not cut.
    int last = 0;
    for (int y = 0; y < 2400; ++y)
        if (printer.c.count_not(kWhite, RECT{0, y, 1600, y + 1}) > 0) last = y;
    EXPECT_GT(last, 1500);
    // A narrow document is still printed 700 device units wide.
    ElementHTMLite narrow;
    ASSERT_TRUE(
        narrow.LoadHtml(u"<body style='margin:0'><div style='width:max-intrinsic;"
                        u"background:#000'>x</div><div style='background:#000;"
                        u"height:5px'></div></body>"));
    page_canvas small(1000, 200, 96);
    narrow.DrawForPrint(small.dc(), RECT{0, 0, 1000, 200});
    int ink_right = 0;
    for (int x = 0; x < 1000; ++x)
        if (small.c.count_not(kWhite, RECT{x, 0, x + 1, 200}) > 0) ink_right = x;
    EXPECT_EQ(ink_right, 699);
}

}  // namespace
