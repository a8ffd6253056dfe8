// The HTML parts of a sheet: the HTML print job, which prints one laid-out
// document in page-sized slices, and the elements made of one document each:
// the directory's cards, the criteria line and the user's comment; the
// directory element holds the cards in columns.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "api/rasters.h"
#include "map/style/raster.h"
#include "print/print_context.h"
#include "print/print_element.h"
#include "ui/html/htmlite_printer.h"

namespace NorvPrint {

// A document's printer shared by an element and its jobs; a new job takes
// the printer over (its run starts again), which ends the jobs before it.
class SharedHTMLPrinter {
public:
    SharedHTMLPrinter() : printer_(std::make_shared<HTMLitePrinter>()) {}
    HTMLitePrinter& printer() { return *printer_; }
    const std::shared_ptr<HTMLitePrinter>& shared() const { return printer_; }
    // The number of the newest job.
    int TakeOver() { return ++generation_; }
    int Generation() const { return generation_; }

private:
    std::shared_ptr<HTMLitePrinter> printer_;
    int generation_ = 0;
};

class HTMLPrintJob : public IElementPrintJob {
public:
    // A document less than this tall (hundredths of a millimetre) offered
    // less room than this waits for the next page once.
    static constexpr int kStartRoom = 3000;

    explicit HTMLPrintJob(std::shared_ptr<SharedHTMLPrinter> printer);
    RECT PrintPage(HDC dc, const RECT& offered) override { return Step(dc, offered, true); }
    RECT MeasurePage(HDC dc, const RECT& offered) override { return Step(dc, offered, false); }
    bool HasMorePages() override { return more_; }
    bool IsCurrent() const override { return printer_->Generation() == generation_; }

private:
    RECT Step(HDC dc, const RECT& offered, bool render);
    std::shared_ptr<SharedHTMLPrinter> printer_;
    int generation_;
    bool started_ = false;
    bool deferred_ = false;
    int deferred_at_ = -1;  // the place of the document last moved on whole
    bool more_ = false;
};

// One document printed as it is.
class HTMLPrintElement : public IPrintElement {
public:
    HTMLPrintElement();
    int GetWidth(HDC dc, int available) override;
    PrintJobPtr CreatePrintJob(HDC dc) override;

protected:
    // A new printer when a job still holds the one there is.
    SharedHTMLPrinter& FreshPrinter();
    std::shared_ptr<SharedHTMLPrinter> printer_;
    bool empty_ = false;
};

// The pictures of an object-model raster set, by name.
class RasterSetImageMap : public IImageMap {
public:
    explicit RasterSetImageMap(NorvCore::IRasterSetPtr set) : set_(std::move(set)) {}
    std::shared_ptr<VLImage> Find(const std::u16string& name) const override;

private:
    NorvCore::IRasterSetPtr set_;
};

// The pictures a card prints with: a card that prints itself gives its print
// images, any other card those of its HTML; null when it has none.
std::shared_ptr<IImageMap> CardPrintImages(IUnknown* controller);

// One card of the directory: the HTML its controller makes for printing.
class DirectoryCellPrintElement : public HTMLPrintElement {
public:
    DirectoryCellPrintElement(const std::u16string& html, std::shared_ptr<IImageMap> images);
};

// The face and pixel height of the text of the criteria line and the
// comment (the system's message font; the platform tells none).
struct PrintTextFont {
    std::u16string face = u"Tahoma";
    int height = 11;
};

// What was searched for, as one line closed by a grey rule; empty (nothing
// printed) without cards or without a description that parses.
class CriteriaLinePrintElement : public HTMLPrintElement {
public:
    // cards: the directory's container (null: none given).
    CriteriaLinePrintElement(PrintCityContext* context, IPrintElementContainerInt* cards);
    bool IsEmpty() const { return empty_; }
    // The document made (empty when the line is empty).
    const std::u16string& GetDocument() const { return document_; }

private:
    std::u16string document_;
};

// The user's comment beside its picture, closed by a grey rule; follows the
// comment at every layout.
class CommentPrintElement : public HTMLPrintElement {
public:
    explicit CommentPrintElement(PrintComment* comment);
    int GetWidth(HDC dc, int available) override;
    PrintJobPtr CreatePrintJob(HDC dc) override;
    const std::u16string& GetDocument() const { return document_; }

private:
    void Rebuild();
    PrintComment* comment_;
    std::shared_ptr<ImageMap> images_;
    int picture_w_mm_ = 9, picture_h_mm_ = 9;
    std::u16string document_;
};

// The cards of the directory's current page, in columns.
class DirectoryPrintElement : public PrintElementAndJobWithColumnLayoutImpl {
public:
    explicit DirectoryPrintElement(PrintCityContext* context);
    // Takes the cards of the directory's current page again.
    void Fill();
    PrintCityContext* GetContext() const { return context_; }

private:
    PrintCityContext* context_;
};

// The HTML documents of the comment and of the criteria line (exact texts).
std::u16string MakeCriteriaDocument(const PrintTextFont& font, const std::u16string& criteria_html);
std::u16string MakeCommentDocument(const PrintTextFont& font, const std::u16string& comment_html,
                                   int picture_w_mm, int picture_h_mm);

// A picture of the program's PNG resources (null when absent).
std::shared_ptr<VLImage> LoadPrintPicture(uint32_t id);

}  // namespace NorvPrint
