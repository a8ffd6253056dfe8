/*
 * Builds the printed pieces that are HTML documents (criteria line, comment, directory cards) and
 * steps them over pages. An element loads its document into a SharedHTMLPrinter and hands that
 * same printer to every HTMLPrintJob it creates; a new job takes the printer over, and an older
 * one on it then stops at its next step. The elements keep empty_ set while there is nothing to
 * print, which gives width 0 and no job. DirectoryPrintElement is the container whose children are
 * the cards.
 */
#include "print/print_html.h"

#include "api/directory_view.h"
#include "api/raster_objects.h"
#include "directory/query_description.h"
#include "platform/com/bstr_t.h"
#include "print/print_layout.h"
#include "map/view/resource_module.h"
#include "util/markup.h"
#include "util/utf8.h"

namespace NorvPrint {

namespace {

std::u16string num(int v) { return unicore::from_utf8(std::to_string(v)); }

// The size in whole millimetres of a 600 dpi picture side.
int picture_mm(int pixels) { return static_cast<int>(pixels * 25.4 / 600); }

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would never end.
void replace_all(std::u16string& s, std::u16string_view from, std::u16string_view to) {
    for (std::size_t at = s.find(from); at != std::u16string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

}  // namespace

void PrintComment::SetText(const std::u16string& plain) {
    // Each line escaped; the lines kept apart by "\r\n", as the comments
    // panel keeps them.
    text_.clear();
    std::size_t from = 0;
    // The test is <= so that the empty line after a final newline counts: "a\nb\n" becomes
    // "a\r\nb\r\n". An empty text passes once and adds nothing.
    while (from <= plain.size()) {
        std::size_t end = plain.find(u'\n', from);
        std::size_t stop = end == std::u16string::npos ? plain.size() : end;
        // Drops a carriage return at the line's end, so "\r\n" and "\n" input give the same
        // result. The test stop > from keeps an empty line from looking at the character before
        // it.
        std::size_t cut = stop > from && plain[stop - 1] == u'\r' ? stop - 1 : stop;
        if (from > 0) text_ += u"\r\n";
        text_ += unicore::html_escape(std::u16string_view(plain).substr(from, cut - from));
        if (end == std::u16string::npos) break;
        from = end + 1;
    }
    // Set for an empty text too, which is why CommentPrintElement::Rebuild tests the text as well
    // as HasComment.
    has_ = true;
}

// Null when the resource is missing, does not decode or decodes to an empty picture, so callers
// have one case to handle.
std::shared_ptr<VLImage> LoadPrintPicture(uint32_t id) {
    const vlres::resource* r =
        vlres::find_resource(vlres::program_module(), id, vlres::resource_kind::png);
    if (!r) return nullptr;
    auto pic = std::make_shared<VLImage>();
    if (!imaging::decode(r->data, r->size, *pic) || pic->empty()) return nullptr;
    return pic;
}

// ---- HTML job -----------------------------------------------------------------

HTMLPrintJob::HTMLPrintJob(std::shared_ptr<SharedHTMLPrinter> printer)
    : printer_(std::move(printer)), generation_(printer_->TakeOver()) {
    // The reset follows TakeOver: by then the older jobs on this printer no longer count as
    // current, and they will not carry on from the run that is cleared here.
    printer_->printer().Reset();
}

// Answers one of three rectangles: an empty one at the top left corner when the job is over or
// cannot start, the whole of r when the rest of the page is to stay blank, or the full width with
// the height used. more_ is set on each of these paths, so the caller can tell a blank remainder
// from the end.
RECT HTMLPrintJob::Step(HDC dc, const RECT& r, bool render) {
    HTMLitePrinter& p = printer_->printer();
    const RECT none{r.left, r.top, r.left, r.top};
    if (!IsCurrent()) {
        more_ = false;
        return none;
    }
    if (!started_) {
        // A document taller than 30 mm offered less than 30 mm starts on the
        // next page, once: offered less again, it starts there.
        if (!deferred_ && DeviceToHmmY(dc, Height(r)) < kStartRoom &&
            DeviceToHmmY(dc, p.MeasureContentHeight(dc, Width(r))) > kStartRoom) {
            // With 20 mm offered to a 50 mm document, the whole rectangle is claimed and nothing
            // drawn. started_ stays false, so BeginPrint runs on the next call with the width
            // offered then.
            deferred_ = true;
            more_ = true;
            return r;
        }
        if (!p.BeginPrint(dc, Width(r))) {
            more_ = false;
            return none;
        }
        started_ = true;
    }
    // A line (or picture, or table row) that does not fit into the rest of
    // a column or page goes whole into the next one: the job fills this
    // rectangle with nothing.  Once for each place in the document, so that
    // something taller than any page is still cut and the job goes on.
    if (p.WouldCutContent(r) && deferred_at_ != p.NextPageStart()) {
        // Nothing is printed on this call, so if the next one finds the same start it passes the
        // test and prints there, even if content is cut.
        deferred_at_ = p.NextPageStart();
        more_ = true;
        return r;
    }
    // SetPageRect comes before PrintPage and supplies the height to report. With render false the
    // same PrintPage call is made, so measuring also steps through the document.
    int h = p.SetPageRect(r);
    p.PrintPage(dc, render);
    more_ = p.HasMorePages();
    return RECT{r.left, r.top, r.right, r.top + h};
}

// ---- card pictures ------------------------------------------------------------

std::shared_ptr<VLImage> RasterSetImageMap::Find(const std::u16string& name) const {
    if (!set_ || name.empty()) return nullptr;
    try {
        NorvCore::IRasterPtr raster;
        if (FAILED(set_->get_Raster(_bstr_t(std::u16string_view(name)).raw(), &raster)) ||
            !raster)
            return nullptr;
        // The cast removes const without copying: the result shares the object that
        // RasterOfIRaster returned, so users of the map should treat it as read-only.
        return std::const_pointer_cast<VLImage>(NorvUtil::RasterOfIRaster(raster));
    } catch (...) {
        return nullptr;  // a picture that cannot be had prints as missing
    }
}

// The print images are preferred and the view's images serve controllers without the printable
// interface; if get_PrintImages itself fails, the view's images are not tried. hr starts as a
// failure, so a controller with neither interface ends with null, as does a call that succeeds
// without giving a set.
std::shared_ptr<IImageMap> CardPrintImages(IUnknown* controller) {
    if (!controller) return nullptr;
    NorvCore::IRasterSetPtr set;
    try {
        NorvCore::IDirectoryPrintableViewCellControllerPtr printable(controller);
        NorvCore::IDirectoryHTMLViewCellControllerPtr html(controller);
        HRESULT hr = E_NOINTERFACE;
        if (printable)
            hr = printable->get_PrintImages(&set);
        else if (html)
            hr = html->get_Images(&set);
        if (FAILED(hr)) set.Release();
    } catch (...) {
        set.Release();
    }
    return set ? std::make_shared<RasterSetImageMap>(set) : nullptr;
}

// ---- HTML elements ------------------------------------------------------------

HTMLPrintElement::HTMLPrintElement() : printer_(std::make_shared<SharedHTMLPrinter>()) {}

// A use count above 1 means that something else, such as a job, still holds the printer. It keeps
// its document and the element gets a new printer, which has neither pictures nor text until the
// caller supplies them.
SharedHTMLPrinter& HTMLPrintElement::FreshPrinter() {
    if (!printer_ || printer_.use_count() > 1) printer_ = std::make_shared<SharedHTMLPrinter>();
    return *printer_;
}

int HTMLPrintElement::GetWidth(HDC dc, int available) {
    if (empty_) return 0;
    return printer_->printer().MeasureContentWidth(dc, available);
}

// Jobs of one element share printer_, so creating another ends the one before it unless the
// printer was replaced in between.
PrintJobPtr HTMLPrintElement::CreatePrintJob(HDC) {
    if (empty_) return nullptr;
    return std::make_shared<HTMLPrintJob>(printer_);
}

DirectoryCellPrintElement::DirectoryCellPrintElement(const std::u16string& html,
                                                     std::shared_ptr<IImageMap> images) {
    if (images) printer_->printer().SetDataSource(std::move(images));
    // A card whose HTML does not load is still a valid element; it takes no width and yields no
    // job.
    empty_ = !printer_->printer().LoadHtml(html);
}

// The text t goes in unescaped, so it must already be HTML, as the output of
// QueryDescription::Parse is.
std::u16string MakeCriteriaDocument(const PrintTextFont& font, const std::u16string& t) {
    return u"<html><head><style>"
           u"html {background-color: transparent; overflow:hidden; font-family:" +
           font.face + u";font-size:" + num(font.height) +
           u"px;}"
           u"body {margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px;}"
           u"</style></head>"
           u"<body>" +
           t +
           u"<hr color=\"#999999\">"
           u"</body>"
           u"</html>";
}

std::u16string MakeCommentDocument(const PrintTextFont& font, const std::u16string& comment,
                                   int w_mm, int h_mm) {
    std::u16string x = comment;
    // SetText has escaped the text and joined its lines with "\r\n", so turning these pairs into
    // line-break tags here cannot be confused with tags the user typed.
    replace_all(x, u"\r\n", u"<br>");
    return u"<html><head><style>"
           u"html {background-color: transparent; overflow:hidden; font-family:" +
           font.face + u";font-size:" + num(font.height) +
           u"px;}"
           u"body {margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px;}"
           u"</style></head>"
           u"<body>"
           u"<table width=\"100%\"><tr><td>"
           u"<img src=\"comment_image\" align=\"left\""
           u"style=\"width:" +
           num(w_mm) + u"mm; height:" + num(h_mm) +
           u"mm; margin-right:3mm; margin-bottom:3mm;\">" + x +
           u"</td></tr></table>"
           u"<hr color=\"#999999\">"
           u"</body>"
           u"</html>";
}

CriteriaLinePrintElement::CriteriaLinePrintElement(PrintCityContext* context,
                                                   IPrintElementContainerInt* cards) {
    // Stays true on every early return below; the element prints only if a description exists,
    // parses and loads. The cards must be filled in before this constructor runs, because their
    // count is read once, here.
    empty_ = true;
    if (cards && cards->GetCount() == 0) return;  // no criteria line without cards
    FreshPrinter();
    if (!context) return;
    std::u16string description = context->GetCurrentSearchDescription();
    std::u16string html;
    if (description.empty() ||
        !NorvDirectory::QueryDescription::Parse(unicore::to_utf8(description), &html, nullptr,
                                                nullptr))
        return;
    document_ = MakeCriteriaDocument(PrintTextFont{}, html);
    empty_ = !printer_->printer().LoadHtml(document_);
}

CommentPrintElement::CommentPrintElement(PrintComment* comment) : comment_(comment) {
    images_ = std::make_shared<ImageMap>();
    if (std::shared_ptr<VLImage> pic = LoadPrintPicture(583)) {
        // The fraction is cut off: a side of 600 pixels is 25.4 mm and becomes 25.
        picture_w_mm_ = picture_mm(pic->width);
        picture_h_mm_ = picture_mm(pic->height);
        images_->Add(u"comment_image", pic);
    }
    // The text is not read yet. GetWidth and CreatePrintJob each call Rebuild, so a comment
    // changed after construction is still printed as it stands then.
    empty_ = true;
}

void CommentPrintElement::Rebuild() {
    SharedHTMLPrinter& p = FreshPrinter();
    if (!comment_ || !comment_->HasComment() || comment_->GetCommentText().empty()) {
        empty_ = true;
        document_.clear();
        return;
    }
    document_ = MakeCommentDocument(PrintTextFont{}, comment_->GetCommentText(), picture_w_mm_,
                                    picture_h_mm_);
    p.printer().Reset();  // the run of the job before, now gone
    // Needed on every rebuild, since FreshPrinter may have returned a new printer that does not
    // know the pictures. The name "comment_image" in the document must match the one added in the
    // constructor.
    p.printer().SetDataSource(images_);
    empty_ = !p.printer().LoadHtml(document_);
}

int CommentPrintElement::GetWidth(HDC dc, int available) {
    Rebuild();
    return HTMLPrintElement::GetWidth(dc, available);
}

PrintJobPtr CommentPrintElement::CreatePrintJob(HDC dc) {
    Rebuild();
    return HTMLPrintElement::CreatePrintJob(dc);
}

// ---- directory ----------------------------------------------------------------

DirectoryPrintElement::DirectoryPrintElement(PrintCityContext* context) : context_(context) {
    Fill();
}

// Children are added after the whole list has been fetched, so a false answer or an exception from
// GetPrintableCards leaves the container empty.
void DirectoryPrintElement::Fill() {
    Clear();
    std::vector<PrintableCard> cards;
    try {
        if (!context_ || !context_->GetPrintableCards(&cards)) return;
    } catch (...) {
        return;  // what was collected before the failure
    }
    for (const PrintableCard& c : cards) {
        // Caught per card, so that one failure does not lose the rest. A failed card takes no
        // position: if the second of three throws, the third is at position 1.
        try {
            AddElement(std::make_shared<DirectoryCellPrintElement>(c.html, c.images), true);
        } catch (...) {
            // a card that fails is left out
        }
    }
}

}  // namespace NorvPrint
