// The HTML print job (the 30 mm rule), the documents of the comment and the
// criteria line, the header's page number and the printer settings'
// arithmetic.
#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/recorder.h"
#include "platform/gdi/surfaces.h"
#include "platform/print/print_system.h"
#include <fstream>

#include "platform/shell/message_box.h"
#include "print/print_flow.h"
#include "print/print_preview.h"
#include "print/print_html.h"
#include "print/print_layout.h"
#include "api/commands.h"
#include "api/directory_view.h"
#include "api/raster_objects.h"
#include "platform/com/com_object.h"
#include "mapview/callouts/callout.h"
#include "print/print_root.h"
#include "print/printer_settings.h"
#include "tests/support/temp_file.h"
#include "util/utf8.h"

using namespace NorvPrint;

namespace {

// A DC of 254 dpi: a millimetre is 10 device units.
class Dc {
public:
    // At 254 dpi the 210 x 297 mm sheet is 2100 x 2970 units, so the 1900 x 2770 rectangle used
    // throughout the tests is that sheet less 10 mm on every side.
    Dc() : file_(".pdf"), dc_(gdi::CreatePrinterDC(file_.path(), 210, 297, 254)) {}
    // A destructor's body runs before the members are destroyed, so the DC is closed while the
    // temporary file it writes to still exists.
    ~Dc() { DeleteDC(dc_); }
    HDC get() const { return dc_; }

private:
    // Must stay declared before dc_: members are initialised in the order of declaration, and
    // creating the DC needs the file's path.
    norv_test::temp_file file_;
    HDC dc_;
};

// A document `mm` millimetres tall.
std::shared_ptr<DirectoryCellPrintElement> tall(int mm) {
    // The body's margin is zeroed so that the measured height is the div's alone: tall(50) comes
    // to about 500 units on a Dc.
    std::u16string html = u"<html><body style=\"margin:0\"><div style=\"height:" +
                          unicore::from_utf8(std::to_string(mm)) +
                          u"mm\">x</div></body></html>";
    return std::make_shared<DirectoryCellPrintElement>(html, nullptr);
}

// The smallest printable root: it supplies a layout manager and leaves paging to the base class.
// Tests add their elements, call Layout, and only then ask for the page count or a job.
class Root : public PrintElementAndJobImpl {
protected:
    void PrepareLayoutManager(HDC, const RECT&, const RECT&) override {
        SetLayoutManager(std::make_shared<NorvPrintSimpleLayoutManager>());
    }
};

// A city with a fixed name and a search description that a test can change between two documents.
// The raster factory is returned by reference, so with none to give the method can only throw.
class Context : public PrintCityContext {
public:
    NorvUtil::ResourceRasterFactory& GetResourceRasterFactory() override { throw 1; }
    void SwitchViewMode(int) override {}
    // The name has a space inside its brackets on purpose: the header's title is expected to write
    // both spaces of the name as a backslash and an underscore.
    std::u16string GetCityFullName() override { return u"Городок (май 2024)"; }
    std::u16string GetCurrentSearchDescription() override { return description; }
    std::u16string description;
};

}  // namespace

// Follows one 50 mm document through rectangles of different heights. Waiting is remembered in the
// job, not in the element, so each case starts with a new job.
TEST(HTMLPrintJob, ADocumentTallerThan30mmWaitsForRoomOnce) {
    Dc dc;
    auto doc = tall(50);
    // 25 mm left at the bottom of a page: the document waits for the next.
    PrintJobPtr job = doc->CreatePrintJob(dc.get());
    // 2770 - 2520 is 250 units, or 25 mm, which is under the limit. The job reports the whole
    // rectangle as used, so the caller finds no room left and goes on to the next page.
    RECT low{0, 2520, 1900, 2770};
    RECT used = job->MeasurePage(dc.get(), low);
    EXPECT_TRUE(EqualRect(&used, &low));
    EXPECT_TRUE(job->HasMorePages());
    used = job->MeasurePage(dc.get(), RECT{0, 0, 1900, 2770});
    // 50 mm is 500 units; five units are allowed for rounding between pixels and device units.
    EXPECT_GE(used.bottom - used.top, 495);
    EXPECT_FALSE(job->HasMorePages());
    // 35 mm: it starts at once.
    job = doc->CreatePrintJob(dc.get());
    // 350 units are over the limit, so the document starts here. It needs 500, so at least 150
    // remain for a later page and the job isn't finished.
    used = job->MeasurePage(dc.get(), RECT{0, 2420, 1900, 2770});
    EXPECT_EQ(used.top, 2420);
    EXPECT_LE(used.bottom, 2770);
    EXPECT_TRUE(job->HasMorePages());
    // Offered 25 mm twice, it starts the second time.
    job = doc->CreatePrintJob(dc.get());
    // The first offer uses up the job's single wait. Without that limit a printout whose pages are
    // all this low would never get past the document.
    job->MeasurePage(dc.get(), RECT{0, 0, 1900, 250});
    used = job->MeasurePage(dc.get(), RECT{0, 0, 1900, 250});
    EXPECT_LE(used.bottom - used.top, 250);
    EXPECT_GT(used.bottom - used.top, 0);
    // A newer job of the same element ends the older one.
    PrintJobPtr older = doc->CreatePrintJob(dc.get());
    PrintJobPtr newer = doc->CreatePrintJob(dc.get());
    // Only the newest job of an element is current, so a caller holding an older one has to check
    // IsCurrent before relying on it.
    EXPECT_FALSE(older->IsCurrent());
    EXPECT_TRUE(newer->IsCurrent());
}

// The card is two lines, about 106 units or 10.6 mm, so it is below the 30 mm rule. What decides
// here is whether a whole line fits.
TEST(HTMLPrintJob, ALineThatDoesNotFitMovesWholeToTheNextRectangle) {
    Dc dc;
    auto card = std::make_shared<DirectoryCellPrintElement>(
        u"<html><body style=\"margin:0;font-size:12px;line-height:20px\"><div>Кафе «Уют»</div>"
        u"<div>улица Ленина, 5</div></body></html>",
        nullptr);
    // 20 px of 96 dpi at 254 dpi: 53 units a line.
    PrintJobPtr job = card->CreatePrintJob(dc.get());
    // Measured once with plenty of room, this is the reference that the split cards below are
    // compared with.
    RECT whole = job->MeasurePage(dc.get(), RECT{0, 0, 1900, 2770});
    // Both divs have the same line height, so half of the card is one line. Taking it from the
    // measurement keeps the test right if rounding shifts it by a unit.
    const int line = (whole.bottom - whole.top) / 2;
    ASSERT_GT(line, 40);
    // Room for half a line: the rectangle is used up and nothing is taken
    // from the card; the next rectangle gets the card whole.
    job = card->CreatePrintJob(dc.get());
    // With a line of 53 units this rectangle is 26 high, too low for any line of the card.
    RECT rest{0, 2700, 1900, 2700 + line / 2};
    RECT used = job->MeasurePage(dc.get(), rest);
    EXPECT_TRUE(EqualRect(&used, &rest));
    EXPECT_TRUE(job->HasMorePages());
    used = job->MeasurePage(dc.get(), RECT{0, 0, 1900, 2770});
    // The height equals the uncut card's, which shows that the refused rectangle took no part of
    // it.
    EXPECT_EQ(used.bottom - used.top, whole.bottom - whole.top);
    EXPECT_FALSE(job->HasMorePages());
    // Room for a line and a half: the first line, then the second whole.
    job = card->CreatePrintJob(dc.get());
    // 53 * 3 / 2 is 79 units: the first line fits, and the 26 units left over must not receive the
    // top of the second.
    used = job->MeasurePage(dc.get(), RECT{0, 0, 1900, line * 3 / 2});
    EXPECT_NEAR(used.bottom - used.top, line, 2);
    ASSERT_TRUE(job->HasMorePages());
    used = job->MeasurePage(dc.get(), RECT{0, 0, 1900, 2770});
    EXPECT_NEAR(used.bottom - used.top, line, 2);
    EXPECT_FALSE(job->HasMorePages());
    // Rectangles that never hold a line: moved on once, then cut, so the
    // job still ends.
    job = card->CreatePrintJob(dc.get());
    int pieces = 0;
    // A new job is entered whatever HasMorePages says, because pieces is still zero; after that
    // the job itself decides when to stop.
    while (job->HasMorePages() || pieces == 0) {
        job->MeasurePage(dc.get(), RECT{0, 0, 1900, line / 3});
        // A third of a line is 17 units, so 106 units need about seven pieces and one wait. The
        // limit of 20 turns an endless job into a failure, since ASSERT leaves the test.
        ASSERT_LT(++pieces, 20);
    }
}

// Lays out 40 one-line cards in two columns on pages of several heights, then checks every piece
// of every card against the card's height when measured alone.
TEST(PrintDocuments, CardsInColumnsAreNeverCutAcrossAColumnBreak) {
    Dc dc;
    const std::u16string head =
        u"<html><body style=\"margin:0;font-size:11px\"><div style=\"font-weight:bold\">Кафе «";
    // Counts the pieces left at column ends. If it stayed zero, no column would have ended inside
    // a card and the checks below would prove nothing.
    int moved = 0;
    // Page heights where a column's end falls inside a card's line.
    for (int height : {2770, 1234, 987, 555, 401}) {
        auto cards = std::make_shared<DirectoryPrintElement>(nullptr);
        std::vector<std::shared_ptr<DirectoryCellPrintElement>> list;
        for (int i = 0; i < 40; ++i) {
            // The elements are kept in list as well, because the layout is asked about a card by
            // the address of its element.
            list.push_back(std::make_shared<DirectoryCellPrintElement>(
                head + unicore::from_utf8(std::to_string(i)) + u"»</div></body></html>", nullptr));
            cards->AddElement(list.back(), true);
        }
        cards->SetManualColumns(true);
        cards->SetColumnCount(2);
        cards->Layout(dc.get(), RECT{0, 0, 1900, height}, RECT{0, 0, 0, 0});
        std::shared_ptr<IPrintTaskLayout> layout = cards->GetTaskLayout();
        ASSERT_TRUE(layout);
        for (std::size_t i = 0; i < list.size(); ++i) {
            PrintJobPtr alone = list[i]->CreatePrintJob(dc.get());
            // The page is high enough to take the card uncut. 900 is a little under half of the
            // 1900 wide page, and the text is so short that a small difference in width doesn't
            // wrap it.
            RECT full = alone->MeasurePage(dc.get(), RECT{0, 0, 900, 2770});
            const int card_h = full.bottom - full.top;
            // Exactly one piece holds the card, whole; any other piece is the
            // end of a column it did not fit into.
            int whole = 0;
            // The range includes the last page, and a card can have several pieces on one page:
            // one at the foot of the first column and another at the top of the second.
            for (int p = layout->GetFirstPage(list[i].get()); p <= layout->GetLastPage(list[i].get());
                 ++p)
                for (int k = 0; k < layout->GetPieceCount(list[i].get(), p); ++k) {
                    RECT src = layout->GetPieceSourceRect(list[i].get(), p, k);
                    RECT dst = layout->GetPieceTargetRect(list[i].get(), p, k);
                    // A piece is the whole card when its source is as high as the card and starts
                    // where its target starts. A strip at a column's end fails this and is checked
                    // in the other branch.
                    if (src.bottom - src.top == card_h && src.top == dst.top) {
                        ++whole;
                    } else {
                        // The strip has to end exactly with its target and be lower than the card.
                        // For a card of 40 units and a column with 25 left, the strip is 25 high
                        // and the card comes whole in the next column.
                        EXPECT_EQ(src.bottom, dst.bottom) << "card " << i << " page " << p;
                        EXPECT_LT(dst.bottom - dst.top, card_h) << "card " << i << " page " << p;
                        ++moved;
                    }
                }
            // Zero would mean that the card was cut or lost, two that it was printed twice.
            EXPECT_EQ(whole, 1) << "card " << i << " on pages of " << height;
        }
    }
    // The heights above do end columns inside lines.
    EXPECT_GT(moved, 0);
}

namespace {

// A raster set holding one 40 x 120 picture by the name "norv:banner".
struct banner_set : com_object<banner_set, NorvCore::IRasterSet> {
    // An unknown name isn't an error: the call succeeds and leaves the result null, so callers
    // must test the pointer and not just the HRESULT. A null tag counts as an empty name.
    HRESULT get_Raster(BSTR tag, NorvCore::IRaster** out) override {
        *out = nullptr;
        if (std::u16string_view(tag ? tag : u"") != u"norv:banner") return S_OK;
        auto p = std::make_shared<imaging::picture>();
        p->width = 40;
        p->height = 120;
        // The buffer must hold exactly width times height pixels, here 4800, for the picture to be
        // consistent.
        p->pixels.assign(40 * 120, 0xFFCC2020);
        *out = NorvUtil::MakePictureRaster(p);
        return S_OK;
    }
};

// A card whose HTML images (and, when `printable`, print images) are sets.
struct card_stub : com_object<card_stub, NorvCore::IDirectoryHTMLViewCellController,
                              NorvCore::IDirectoryPrintableViewCellController> {
    // Both sets start out null and the getters pass that on with S_OK, which is how a card without
    // pictures looks to its caller.
    NorvCore::IRasterSetPtr images, print_images;
    // The content methods are left unimplemented, since the test using this stub asks only for
    // pictures and supplies its HTML itself.
    HRESULT MakeContent(BSTR* out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_Images(NorvCore::IRasterSet** out) override {
        *out = images;
        // The assignment above copies a bare pointer without counting it, so the reference handed
        // to the caller is added here. Without it the caller's Release would take away the card's
        // own reference.
        if (*out) (*out)->AddRef();
        return S_OK;
    }
    HRESULT OnSetCursor(BSTR, VARIANT_BOOL* out) override {
        *out = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT OnLink(BSTR) override { return S_OK; }
    HRESULT OnClick(BSTR) override { return S_OK; }
    HRESULT FillContextMenu(BSTR, NorvCore::IMenu*) override { return S_OK; }
    HRESULT HitTest(BSTR, NorvCore::IHitTestFill*, VARIANT_BOOL* out) override {
        *out = VARIANT_FALSE;
        return S_OK;
    }
    // Says that the card has a print form of its own, which makes CardPrintImages take
    // print_images and ignore images.
    HRESULT get_CanPrint(VARIANT_BOOL* out) override {
        *out = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT MakePrintContent(BSTR* out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_PrintImages(NorvCore::IRasterSet** out) override {
        *out = print_images;
        if (*out) (*out)->AddRef();
        return S_OK;
    }
};

}  // namespace

TEST(PrintDocuments, ACardPrintsWithItsOwnPictures) {
    Dc dc;
    // The false makes the smart pointer take over the reference that create returns. Adding
    // another would leave the object alive after the test.
    NorvCore::IRasterSetPtr set(banner_set::create<NorvCore::IRasterSet>(), false);
    // Held by its concrete type so that the test can set the fields, which the interfaces don't
    // offer.
    _com_ptr_t<card_stub> card(card_stub::create<card_stub>(), false);
    // Without pictures there are none; a card that prints itself gives its
    // print pictures, not those of its screen form.
    EXPECT_EQ(CardPrintImages(nullptr), nullptr);
    // The cast picks one of the stub's two interfaces. CardPrintImages is given the screen one and
    // has to find out from the object that it can also print.
    EXPECT_EQ(CardPrintImages(static_cast<NorvCore::IDirectoryHTMLViewCellController*>(card)),
              nullptr);
    // Setting the screen pictures alone must change nothing, which tells the two sets apart before
    // the print set is filled.
    card->images = set;
    EXPECT_EQ(CardPrintImages(static_cast<NorvCore::IDirectoryHTMLViewCellController*>(card)),
              nullptr);
    card->print_images = set;
    std::shared_ptr<IImageMap> images =
        CardPrintImages(static_cast<NorvCore::IDirectoryHTMLViewCellController*>(card));
    ASSERT_TRUE(images);
    std::shared_ptr<VLImage> banner = images->Find(u"norv:banner");
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->height, 120);
    // A name the set doesn't know comes out of the map as null, just as the set itself answers
    // with a null raster.
    EXPECT_EQ(images->Find(u"norv:other"), nullptr);
    // The printed card makes room for its banner: 120 px of 96 dpi.
    const std::u16string html =
        u"<html><body style=\"margin:0\"><div>Кафе «Уют»</div><img src=\"norv:banner\">"
        u"</body></html>";
    // Builds a new element on each call, so the measurements with and without pictures share
    // neither a document nor a job.
    auto height = [&](std::shared_ptr<IImageMap> map) {
        DirectoryCellPrintElement e(html, std::move(map));
        PrintJobPtr job = e.CreatePrintJob(dc.get());
        // 120 px come to 120 * 254 / 96 = 317 units. The check asks for a difference above three
        // quarters of that, 237, because without the picture its place still takes up a line.
        RECT r = job->MeasurePage(dc.get(), RECT{0, 0, 1900, 2770});
        return r.bottom - r.top;
    };
    // (a missing picture takes a line of its own).
    EXPECT_GT(height(images) - height(nullptr), 120 * 254 / 96 * 3 / 4);
}

TEST(HTMLPrintJob, PagesAllUnder30mmStillEnd) {
    Dc dc;
    auto root = std::make_shared<Root>();
    auto doc = tall(100);
    root->AddElement(doc, true);
    // Every page offers 20 mm: the document starts on the second page and
    // fills five or six of them.
    root->Layout(dc.get(), RECT{0, 0, 1900, 200}, RECT{0, 0, 0, 0});
    // 100 mm on pages of 20 mm fill five, and the page passed over at the start makes six. The
    // bounds leave some play for rounding and for lines moved whole.
    EXPECT_GE(root->GetPageCount(), 5);
    EXPECT_LE(root->GetPageCount(), 8);
}

TEST(PrintDocuments, CommentAndCriteriaLine) {
    PrintComment comment;
    comment.SetText(u"Первая строка\nвторая <b>строка</b>");
    // SetText takes plain text: GetCommentText gives it back with line breaks as CR LF and with
    // markup characters escaped.
    EXPECT_EQ(comment.GetCommentText(),
              u"Первая строка\r\nвторая &lt;b&gt;строка&lt;/b&gt;");
    // The text passed in is already escaped and must not be escaped again. The function turns each
    // CR LF into a br tag, and the two nines become the picture's width and height in millimetres.
    std::u16string doc = MakeCommentDocument(PrintTextFont{}, comment.GetCommentText(), 9, 9);
    EXPECT_EQ(doc,
              u"<html><head><style>html {background-color: transparent; overflow:hidden; "
              u"font-family:Tahoma;font-size:11px;}body {margin-top:0px; margin-bottom:0px; "
              u"margin-left:0px; margin-right:0px;}</style></head><body><table "
              u"width=\"100%\"><tr><td><img src=\"comment_image\" "
              u"align=\"left\"style=\"width:9mm; height:9mm; margin-right:3mm; "
              u"margin-bottom:3mm;\">Первая строка<br>вторая &lt;b&gt;строка&lt;/b&gt;"
              u"</td></tr></table><hr color=\"#999999\"></body></html>");

    Dc dc;
    // The element is given the comment's address and reads its text when a job is created, so the
    // SetText calls below take effect without a new element.
    CommentPrintElement element(&comment);
    EXPECT_TRUE(element.CreatePrintJob(dc.get()));
    EXPECT_GT(element.GetWidth(dc.get(), 1900), 0);
    // A job still alive keeps its document; the element builds on a new one.
    PrintJobPtr job = element.CreatePrintJob(dc.get());
    // Measuring puts the first document to use before the text changes, so the next CreatePrintJob
    // can't simply rewrite it under the living job.
    job->MeasurePage(dc.get(), RECT{0, 0, 1900, 2770});
    comment.SetText(u"другой");
    EXPECT_TRUE(element.CreatePrintJob(dc.get()));
    EXPECT_NE(element.GetDocument().find(u"другой"), std::u16string::npos);
    // An empty comment prints nothing, even after one that printed.
    comment.SetText(u"");
    // Nothing to print is told by a null job, so callers have to test the result before measuring
    // with it.
    EXPECT_FALSE(element.CreatePrintJob(dc.get()));
    EXPECT_EQ(element.GetWidth(dc.get(), 1900), 0);
    comment.Clear();
    EXPECT_FALSE(element.CreatePrintJob(dc.get()));

    Context city;
    city.description = u"<caption>Поиск</caption><criterion>a &lt; b</criterion>";
    PrintElementContainerImpl none, one;
    one.AddElement(tall(5), true);
    // The description is the same for both lines; only the container differs. Without cards there
    // are no results for the criteria to head, and the line counts as empty.
    CriteriaLinePrintElement without_cards(&city, &none);
    EXPECT_TRUE(without_cards.IsEmpty());
    EXPECT_FALSE(without_cards.CreatePrintJob(dc.get()));
    CriteriaLinePrintElement line(&city, &one);
    ASSERT_FALSE(line.IsEmpty());
    const std::u16string& d = line.GetDocument();
    EXPECT_EQ(d.find(u"<html><head><style>html {background-color: transparent; overflow:hidden; "
                     u"font-family:Tahoma;font-size:11px;}body {margin-top:0px;"),
              0u);
    // The criterion arrives escaped as XML and must still be escaped in the HTML, or the "<" would
    // open a tag.
    EXPECT_NE(d.find(u"a &lt; b"), std::u16string::npos);
    // The closing string is 34 characters long, so this distance from its last occurrence to the
    // end shows that nothing follows it.
    EXPECT_EQ(d.size() - d.rfind(u"<hr color=\"#999999\"></body></html>"), 34u);
    city.description = u"<caption>broken";
    // A description that can't be parsed gives an empty line and no exception. A new element is
    // made, since the one above has already built its document.
    EXPECT_TRUE(CriteriaLinePrintElement(&city, &one).IsEmpty());
}

TEST(HeaderElement, TitleAndAPageNumberBoxOfFixedWidth) {
    Context city;
    auto header = std::make_shared<HeaderPrintElement>(&city);
    EXPECT_EQ(header->GetTitle(),
              u"Электронная карта-справочник Веллоран, Городок\\_(май\\_2024)");
    // A recording DC keeps the list of drawing calls, so the test can read the texts and boxes
    // instead of comparing pixels.
    HDC dc = gdi::CreateRecordingDC(800, 300);
    PrintJobPtr job = header->CreatePrintJob(dc);
    RECT first = job->PrintPage(dc, RECT{10, 10, 790, 290});
    EXPECT_GT(first.bottom, 10);
    // The header claims no further page after its first, yet the same job is printed again for the
    // next sheet. Each PrintPage call raises the page number by one.
    EXPECT_FALSE(job->HasMorePages());
    job->PrintPage(dc, RECT{10, 10, 790, 290});
    std::vector<int> widths;
    std::vector<std::u16string> labels;
    // Keeps the text calls that carry two points, the corners of the box, and begin with the page
    // label. That leaves out the title.
    for (const gdi::gdi_call& c : gdi::RecordedCalls(dc))
        if (c.name == "DrawTextW" && c.points.size() == 2 && c.text.rfind(u"стр. ", 0) == 0) {
            labels.push_back(c.text);
            widths.push_back(c.points[1].x - c.points[0].x);
        }
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0], u"стр. 1");
    EXPECT_EQ(labels[1], u"стр. 2");
    // A box of constant width keeps the rest of the header in place when the number gains a digit.
    EXPECT_EQ(widths[0], widths[1]);
    // As wide as "стр. 999" in the header's font.
    HFONT font = CreateFontW(-MulDiv(12, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0,
                             0, 0, RUSSIAN_CHARSET, 0, 0, 0, 0x12, u"Tahoma");
    // Text is measured with the font selected into the DC, so the reference width needs the
    // header's font there first.
    HGDIOBJ old = SelectObject(dc, font);
    SIZE reserve{0, 0};
    GetTextExtentPoint32W(dc, u"стр. 999", 8, &reserve);
    // The old font goes back before DeleteObject, because GDI doesn't delete a font that is still
    // selected into a DC.
    SelectObject(dc, old);
    DeleteObject(font);
    EXPECT_EQ(widths[0], reserve.cx);
    DeleteDC(dc);
}

TEST(PrinterSettings, PresetsMarginsAndThePrintableRectangle) {
    // FindPreset gives the index of the preset that matches on all four sides, or -1. Margins are
    // in hundredths of a millimetre, so the 2001 below misses its preset by 0.01 mm.
    EXPECT_EQ(PrinterSettings::FindPreset(PrinterSettings::kDefaultMargins), 1);
    EXPECT_EQ(PrinterSettings::FindPreset(RECT{3000, 2000, 1500, 2000}), 0);
    EXPECT_EQ(PrinterSettings::FindPreset(RECT{3000, 2000, 1500, 2001}), -1);
    // Margins are rounded up to a whole millimetre, not to the nearest: 1234 becomes 1300, where
    // the nearest would be 1200. A value already whole stays as it is.
    EXPECT_EQ(PrinterSettings::RoundMargin(1234), 1300);
    EXPECT_EQ(PrinterSettings::RoundMargin(1300), 1300);

    PrinterSettings s;
    EXPECT_THROW(s.GetPhysicalMargins(nullptr), std::runtime_error);
    platform_print::device_mode mode;
    mode.printer = platform_print::kFilePrinter;
    mode.paper = "iso_a4_210x297mm";
    // The directory doesn't exist, so the context created below has to work without opening the
    // output file.
    mode.file = "/nonexistent/never.pdf";
    ASSERT_TRUE(s.SetDeviceMode(mode));
    EXPECT_EQ(s.GetOrientation(), 1);
    HDC ic = s.CreatePrinterIC();
    ASSERT_TRUE(ic);
    // 12.7 mm at 300 dpi is 150 device units.
    RECT r = s.GetPrintableRect(ic);
    EXPECT_EQ(r.left, 150);
    EXPECT_EQ(r.top, 150);
    EXPECT_EQ(r.right, GetDeviceCaps(ic, HORZRES) - 150);
    platform_print::delete_dc(ic);
    // Margins wider than the sheet are refused and change nothing.
    EXPECT_FALSE(s.SetMargins(RECT{15000, 1000, 15000, 1000}));
    EXPECT_FALSE(s.SetMargins(RECT{-1, 0, 0, 0}));
    // EqualRect takes addresses, so the margins are copied into a temporary object that lives
    // until the end of the statement.
    EXPECT_TRUE(EqualRect(std::make_unique<RECT>(s.GetMargins()).get(),
                          &PrinterSettings::kDefaultMargins));
    // Landscape swaps the sheet's sides.
    s.SetOrientation(2);
    // A new context is needed, since the earlier one was created for the upright sheet and has
    // been deleted.
    ic = s.CreatePrinterIC();
    EXPECT_GT(GetDeviceCaps(ic, HORZRES), GetDeviceCaps(ic, VERTRES));
    platform_print::delete_dc(ic);
    // A paper of 0 x 0 makes no DC.
    platform_print::paper none{"none", u"none", 0, 0, {0, 0, 0, 0}};
    EXPECT_EQ(platform_print::create_info_dc(none, 1), nullptr);
}

TEST(PrintDocuments, ACommentOfOneMegabyteEndsOnBoundedPages) {
    Dc dc;
    // Filled to 524288 UTF-16 units, which at two bytes each make one megabyte.
    std::u16string text;
    while (text.size() < (1u << 20) / 2) text += u"длинный комментарий ";
    PrintComment comment;
    comment.SetText(text);
    auto root = std::make_shared<Root>();
    root->AddElement(std::make_shared<CommentPrintElement>(&comment), true);
    root->Layout(dc.get(), RECT{0, 0, 1900, 2770}, RECT{0, 0, 0, 0});
    EXPECT_GT(root->GetPageCount(), 20);
    // kMaxPrintPages is the most pages a printout may have; the lower bound above makes sure that
    // the long text wasn't simply dropped.
    EXPECT_LE(root->GetPageCount(), kMaxPrintPages);
}

TEST(PrintFlow, PageRangesAndTheDialogsChoicePrinted) {
    std::vector<PageRange> r;
    std::string error;
    // Blanks after a comma are allowed, and a single page becomes a range whose ends are equal.
    ASSERT_TRUE(ParsePageRanges(u"1-2, 5", 9, &r, &error));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].from, 1);
    EXPECT_EQ(r[0].to, 2);
    EXPECT_EQ(r[1].from, 5);
    EXPECT_EQ(r[1].to, 5);
    // An open range runs to the last page, here 9. The vector is filled anew, so its first element
    // belongs to this call and not to the one before.
    ASSERT_TRUE(ParsePageRanges(u"8-", 9, &r, &error));
    EXPECT_EQ(r[0].to, 9);
    for (const char16_t* bad : {u"", u"0", u"1-x", u"a", u"1,,", u"-3", u"99999999"})
        EXPECT_FALSE(ParsePageRanges(bad, 9, &r, &error)) << unicore::to_utf8(bad);
    std::u16string many;
    // With 2000 pages every number up to 1025 is a valid page, so the count of ranges is the only
    // thing left to refuse.
    for (int i = 1; i <= 1025; ++i) many += unicore::from_utf8(std::to_string(i)) + u",";
    many.pop_back();
    EXPECT_FALSE(ParsePageRanges(many, 2000, &r, &error));
    EXPECT_EQ(error, "more than 1024 page ranges");

    // The file printer takes pages 2 and 3 of five, twice, collated: two
    // copies of two pages in one file each time, the second overwriting.
    norv_test::temp_file out(".pdf");
    PrinterSettings settings;
    // The drawer asks for the printable rectangle through this function, so it follows the
    // printer, paper and margins in force when it is called.
    NorvPrintDrawer drawer([&](HDC dc) { return settings.GetPrintableRect(dc); });
    auto root = std::make_shared<Root>();
    // An A4 sheet less two margins of 12.7 mm leaves 271.6 mm. After 250 mm only 21.6 remain,
    // under the 30 mm limit, so the next document waits for a new page.
    for (int i = 0; i < 5; ++i) root->AddElement(tall(250), true);  // a page each
    drawer.SetRoot(root);
    PrintDialogResult result;
    result.action = PrintDialogResult::Action::Print;
    result.mode.printer = platform_print::kFilePrinter;
    result.mode.paper = "iso_a4_210x297mm";
    result.mode.file = out.path();
    result.pages = PrintDialogResult::Pages::Ranges;
    result.ranges = {{2, 3}};
    result.copies = 2;
    result.collate = false;
    ASSERT_TRUE(RunPrintDialogResult(settings, drawer, result, 1, &error)) << error;
    // The count is of the whole printout, not of the two pages that were chosen.
    EXPECT_EQ(drawer.GetPageCount(), 5);
    EXPECT_FALSE(drawer.IsPrinting());
    std::ifstream f(out.path(), std::ios::binary);
    std::string pdf((std::istreambuf_iterator<char>(f)), {});
    std::size_t pages = 0;
    // The searched text is 11 characters long and also begins "/Type /Pages", the node of the page
    // tree. The character after it is checked so that only real pages are counted.
    for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos;
         at = pdf.find("/Type /Page", at + 1))
        pages += at + 11 < pdf.size() && pdf[at + 11] != 's';
    // Two pages in two copies make four, whichever way the copies are ordered.
    EXPECT_EQ(pages, 4u);
    // A printer that does not exist: said, nothing printed.
    result.mode.printer = "nowhere";
    // Cleared so that the message compared below can only come from this call.
    error.clear();
    EXPECT_FALSE(RunPrintDialogResult(settings, drawer, result, 1, &error));
    EXPECT_EQ(error, "the printer \"nowhere\" is not available");
    // A file that cannot be written: said.
    result.mode.printer = platform_print::kFilePrinter;
    result.mode.file = "/nonexistent/x.pdf";
    error.clear();
    EXPECT_FALSE(RunPrintDialogResult(settings, drawer, result, 1, &error));
    EXPECT_EQ(error, "cannot write /nonexistent/x.pdf");
    // The print button tells the user.
    std::vector<std::string> boxes;
    platform::set_message_box_hook(
        [&](const std::string& caption, const std::string& text, unsigned) {
            boxes.push_back(caption + ": " + text);
        });
    // Unlike RunPrintDialogResult it returns no error text: it shows the message itself, here
    // through the hook.
    EXPECT_FALSE(PrintAndReport(settings, drawer, result, 1, nullptr));
    // The hook holds a reference to the local vector, so it has to be removed before the test
    // returns.
    platform::set_message_box_hook(nullptr);
    EXPECT_EQ(boxes, std::vector<std::string>{
                         "Веллоран: Не удалось напечатать: cannot write /nonexistent/x.pdf"});
}

TEST(PrintFlow, PageSetupRoundsMarginsAndRefusesImpossibleOnes) {
    PrinterSettings settings;
    platform_print::device_mode mode;
    mode.printer = platform_print::kFilePrinter;
    mode.paper = "iso_a3_297x420mm";
    mode.orientation = 2;
    std::string error;
    // Each margin is rounded by itself: 1234 to 1300 and 2501 to 2600, while 1000 and 0 are whole
    // millimetres already.
    ASSERT_TRUE(ApplyPageSetup(settings, mode, RECT{1234, 1000, 2501, 0}, &error)) << error;
    RECT m = settings.GetMargins();
    EXPECT_EQ(m.left, 1300);
    EXPECT_EQ(m.top, 1000);
    EXPECT_EQ(m.right, 2600);
    EXPECT_EQ(m.bottom, 0);
    EXPECT_EQ(settings.GetOrientation(), 2);
    EXPECT_EQ(settings.GetPaperSize(), "iso_a3_297x420mm");
    // Margins wider than the sheet: refused, the settings kept.
    platform_print::device_mode a4 = mode;
    a4.paper = "iso_a4_210x297mm";
    a4.orientation = 1;
    // 300 mm of margins would fit the 420 mm wide sheet now set, but not A4 upright. So the check
    // has to use the paper being asked for, not the current one.
    EXPECT_FALSE(ApplyPageSetup(settings, a4, RECT{15000, 0, 15000, 0}, &error));
    EXPECT_EQ(error, "the margins leave no room on the paper");
    // Paper and margins are taken over together or not at all; a refused request must not leave
    // the new paper with the old margins.
    EXPECT_EQ(settings.GetMargins().left, 1300);
    EXPECT_EQ(settings.GetPaperSize(), "iso_a3_297x420mm");
}

// A callout's title and label are typed text that ends up inside HTML, so markup in them has to
// print as characters.
TEST(CalloutElement, TitlesAndLabelsAreEscapedInTheCardAndTheMarker) {
    VLCallout callout;
    callout.Create(nullptr, GeoPoint{100, 200}, "t", u"", 0);
    callout.SetTitle(u"Дом <b>7</b> & \"двор\"");
    CalloutPrintElement e(callout);
    EXPECT_TRUE(e.IsFullMode());
    HDC dc = gdi::CreateRecordingDC(10, 10);
    // In full view the callout prints only on the map.
    EXPECT_EQ(e.CreatePrintJob(dc), nullptr);
    // Leaving full view is what lets the callout have a card and a job of its own; the same
    // CreatePrintJob call gives a job further down.
    e.SetFullMode(false);
    e.SetLabel(u"2");
    std::u16string card = e.MakeCardDocument();
    // The outer b tag is the card's own, while the one in the title is escaped, as are the
    // ampersand and the quotation marks.
    EXPECT_NE(card.find(u"<div><b>Дом &lt;b&gt;7&lt;/b&gt; &amp; &quot;двор&quot;</b></div>"),
              std::u16string::npos);
    EXPECT_EQ(card.find(u"<b>7</b>"), std::u16string::npos);
    EXPECT_EQ(e.GetSimpleHTML(),
              u"<html><head><style>body {margin-top:0px; margin-bottom:0px; margin-left:0px; "
              u"margin-right:0px;}html {background-color: transparent; font-family:Tahoma; "
              u"font-size:9mm;}</style></head><body><nobr><img src=\"callout_image\" "
              u"align=\"middle\" style=\"width:9mm; height:9mm;\">2</nobr></body></html>");
    EXPECT_NE(e.CreatePrintJob(dc), nullptr);
    // Labels are escaped too, but for the no-break space of a callout that
    // is not printed.
    e.SetLabel(u"<i>");
    EXPECT_NE(e.GetSimpleHTML().find(u"9mm;\">&lt;i&gt;</nobr>"), std::u16string::npos);
    // This one string passes through unchanged. Escaped, it would print as the visible letters
    // "&nbsp;" in place of a blank.
    e.SetLabel(u"&nbsp;");
    EXPECT_NE(e.GetSimpleHTML().find(u"9mm;\">&nbsp;</nobr>"), std::u16string::npos);
    DeleteDC(dc);
}

// Puts 10000 lines into a single card, so that the layout has to carry one element over many
// pages, and then draws the last page.
TEST(PrintDocuments, ACardOfTenThousandBranchesEndsOnBoundedPages) {
    Dc dc;
    std::u16string html = u"<html><body style=\"margin:0\"><b>Сеть</b>";
    for (int i = 0; i < 10000; ++i)
        html += u"<div>улица Белинского, " + unicore::from_utf8(std::to_string(i)) + u"</div>";
    html += u"</body></html>";
    auto cards = std::make_shared<DirectoryPrintElement>(nullptr);
    cards->AddElement(std::make_shared<DirectoryCellPrintElement>(html, nullptr), true);
    // A second element follows the long one, so the layout must also go on correctly after a card
    // that ends deep in the printout.
    cards->AddElement(tall(20), true);
    auto root = std::make_shared<Root>();
    root->AddElement(cards, true);
    root->Layout(dc.get(), RECT{0, 0, 1900, 2770}, RECT{0, 0, 0, 0});
    // Twenty pages would have to hold 500 lines each, so a count that low would mean lost
    // branches. Above 2000 there would be about five lines a page, a sign of pages left nearly
    // empty.
    EXPECT_GT(root->GetPageCount(), 20);
    EXPECT_LT(root->GetPageCount(), 2000);
    // The last page of the printout draws.
    PrintJobPtr job = root->CreatePrintJob(dc.get());
    // SkipTo counts pages from zero, so the last one is the count less one. Should it fail, there
    // is no page to draw and the test stops here.
    ASSERT_TRUE(job->SkipTo(root->GetPageCount() - 1));
    RECT last = job->PrintPage(dc.get(), RECT{0, 0, 1900, 2770});
    EXPECT_GT(last.bottom, 0);
}

namespace {

// A frame that records the view modes it is asked for, so a test can tell whether the preview was
// entered. It has no icons to give, and the print command must work all the same.
class ViewModes : public PrintCityContext {
public:
    NorvUtil::ResourceRasterFactory& GetResourceRasterFactory() override {
        throw std::runtime_error("no icons");
    }
    void SwitchViewMode(int mode) override { modes.push_back(mode); }
    std::vector<int> modes;
};

}  // namespace

TEST(PrintMenu, WithoutAnyPrinterSaysSoAndStaysInItsView) {
    // A spooler that is not there, and no PDF-file printer.
    setenv("CUPS_SERVER", "127.0.0.1:1", 1);
    // These settings are shared by the whole process, so the printer switched off here has to be
    // offered again before the test ends.
    PrinterSettings::Get().SetFilePrinterOffered(false);
    std::vector<std::string> boxes;
    platform::set_message_box_hook(
        [&](const std::string&, const std::string& text, unsigned) { boxes.push_back(text); });
    ViewModes frame;
    _com_ptr_t<IUnknown> cmd = NorvPrintPreview::CreatePrintMenuCommand(&frame, 0);
    // The command comes as IUnknown; this conversion asks it for the action interface and gives
    // null if it has none.
    NorvCore::ICommandActionPtr action(cmd);
    ASSERT_TRUE(action);
    // S_FALSE is still a success code: the command was handled, the user was told, and only the
    // change of view didn't happen.
    EXPECT_EQ(action->OnCommand(), S_FALSE);
    EXPECT_EQ(boxes, std::vector<std::string>{"Принтер недоступен"});
    EXPECT_TRUE(frame.modes.empty());
    // With the PDF-file printer the preview is entered.
    PrinterSettings::Get().SetFilePrinterOffered(true);
    EXPECT_EQ(action->OnCommand(), S_OK);
    // The braces make a vector with the single element 2: exactly one switch, and none left over
    // from the refused attempt.
    EXPECT_EQ(frame.modes, std::vector<int>{2});
    // Still the one message from the first attempt, so entering the preview shows no box.
    EXPECT_EQ(boxes.size(), 1u);
    // The hook refers to the local boxes, and both the hook and the environment variable belong to
    // the whole process, so they are undone for the tests that follow.
    platform::set_message_box_hook(nullptr);
    unsetenv("CUPS_SERVER");
}
