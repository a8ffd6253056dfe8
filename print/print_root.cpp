/*
 * Draws a city map print-out and its preview from nested elements: a root that passes drawing and
 * mouse messages on, a page header, the map with its callout balloons, and the callouts' cards in
 * columns. Measuring and drawing share one routine, told apart by a draw flag, so both give the
 * same layout. A map step fixes the printed extent, matches the callouts to it, numbers them and
 * records their pictures; the preview then draws from that stored state, so a step has to come
 * first. Lengths that must survive a change of resolution are held in hundredths of a millimetre
 * and turned into sheet or preview units when drawn.
 */
#include "print/print_root.h"

#include <algorithm>
#include <cmath>

#include "map/labels/paragraph.h"
#include "map/view/map_view.h"
#include "mapview/callouts/callout.h"
#include "platform/gdi/surfaces.h"
#include "print/print_layout.h"
#include "ui/html/element_htmlite.h"
#include "util/markup.h"
#include "util/resource_string.h"
#include "util/utf8.h"

namespace NorvPrint {

namespace {

std::u16string num(int v) { return unicore::from_utf8(std::to_string(v)); }
// Pictures count as 600 pixels to the inch, and the fraction of a millimetre is dropped: 600
// pixels give 25, not 25.4.
int picture_mm(int pixels) { return static_cast<int>(pixels * 25.4 / 600); }

// The header's print font: Tahoma of 12 points.
HFONT header_font(HDC dc) {
    // A negative height asks for the character height without internal leading: 12 points at 600
    // dpi give -100. The caller owns the font and has to delete it.
    return CreateFontW(-MulDiv(12, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                       RUSSIAN_CHARSET, 0, 0, 0, 0x10 | 2 /* FF_ROMAN | VARIABLE_PITCH */,
                       u"Tahoma");
}

// An image of its own names, asking another map for the rest.
class JoinedImageMap : public IImageMap {
public:
    // The fallback may be null; names not added here are then simply not found.
    explicit JoinedImageMap(std::shared_ptr<IImageMap> fallback) : fallback_(std::move(fallback)) {}
    void Add(const std::u16string& name, std::shared_ptr<VLImage> image) { own_.Add(name, image); }
    std::shared_ptr<VLImage> Find(const std::u16string& name) const override {
        // An added name hides the same name in the fallback map.
        if (auto own = own_.Find(name)) return own;
        return fallback_ ? fallback_->Find(name) : nullptr;
    }

private:
    ImageMap own_;
    std::shared_ptr<IImageMap> fallback_;
};

// A label as HTML: escaped, the no-break space the numbering gives kept.
std::u16string label_html(const std::u16string& label) {
    // Escaping turns "&nbsp;" into "&amp;nbsp;", which would print as text; those ten characters
    // are put back to the entity, while other markup in the label stays escaped.
    std::u16string out = unicore::html_escape(label);
    for (std::size_t at = out.find(u"&amp;nbsp;"); at != std::u16string::npos;
         at = out.find(u"&amp;nbsp;", at + 1))
        out.replace(at, 10, u"&nbsp;");
    return out;
}

const std::u16string kBodyMargins =
    u"body {margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px;}";
const std::u16string kRowStyle =
    u"<tr style=\"margin-left:0px;margin-right:0px;margin-top:0px;margin-bottom:0px;\">";

}  // namespace

// ---- root -------------------------------------------------------------------

void MainPrintElement::PrepareLayoutManager(HDC, const RECT&, const RECT&) {
    // Each call installs a fresh layout manager; the device and both rectangles play no part.
    SetLayoutManager(std::make_shared<NorvPrintSimpleLayoutManager>());
}

// Scales each piece of the enabled elements from the sheet to the preview. All four edges are
// converted separately, so pieces that touch on the sheet also touch in the preview. With a sheet
// 4000 wide shown 400 wide, a piece from 1000 to 3000 appears from 100 to 300.
void MainPrintElement::DrawPreview(HDC dc, const RECT& preview, const RECT& sheet, int page, int) {
    auto layout = GetTaskLayout();
    if (!layout) return;
    const int pw = Width(preview), ph = Height(preview), sw = Width(sheet), sh = Height(sheet);
    // The sheet's sizes are divisors below, and an empty preview has nothing to show.
    if (pw <= 0 || ph <= 0 || sw <= 0 || sh <= 0) return;
    for (int i = 0; i < GetCount(); ++i) {
        if (!IsElementEnabled(i)) continue;
        PrintElementPtr e = GetElement(i);
        // Elements without an active preview are passed over here; they take no part in preview
        // drawing or mouse handling.
        IPreviewActiveElementInt* a = e ? e->GetPreviewActive() : nullptr;
        if (!a) continue;
        for (int k = 0; k < layout->GetPieceCount(e.get(), page); ++k) {
            // The piece on the sheet and where it is shown.
            RECT s = layout->GetPieceSourceRect(e.get(), page, k);
            RECT p{preview.left + MulDiv(s.left - sheet.left, pw, sw),
                   preview.top + MulDiv(s.top - sheet.top, ph, sh),
                   preview.left + MulDiv(s.right - sheet.left, pw, sw),
                   preview.top + MulDiv(s.bottom - sheet.top, ph, sh)};
            a->DrawPreview(dc, p, s, page, k);
        }
    }
}

// Offers the message to the pieces in element order and stops at the first that takes it, so the
// earlier element wins where two overlap. Each piece gets its sheet rectangle as both preview and
// page, which means no scaling between the two.
bool MainPrintElement::OnMouseMessage(UINT message, WPARAM wparam, LPARAM lparam, const RECT&,
                                      const RECT&, int page, int) {
    auto layout = GetTaskLayout();
    if (!layout) return false;
    for (int i = 0; i < GetCount(); ++i) {
        if (!IsElementEnabled(i)) continue;
        PrintElementPtr e = GetElement(i);
        IPreviewActiveElementInt* a = e ? e->GetPreviewActive() : nullptr;
        if (!a) continue;
        for (int k = 0; k < layout->GetPieceCount(e.get(), page); ++k) {
            RECT s = layout->GetPieceSourceRect(e.get(), page, k);
            if (a->OnMouseMessage(message, wparam, lparam, s, s, page, k)) return true;
        }
    }
    return false;
}

// Disabled elements are told as well, unlike in drawing, so they have the right mode if they are
// switched on later.
void MainPrintElement::SetPrintedOnly(bool printed_only) {
    for (int i = 0; i < GetCount(); ++i)
        if (PrintElementPtr e = GetElement(i))
            if (IPreviewActiveElementInt* a = e->GetPreviewActive()) a->SetPrintedOnly(printed_only);
}

// ---- header -----------------------------------------------------------------

HeaderPrintElement::HeaderPrintElement(PrintCityContext* context) {
    logo_ = LoadPrintPicture(219);
    // The pixels are copied once so that Step can hand them straight to the device as a 32-bit
    // bitmap.
    if (logo_) logo_bits_ = logo_->pixels;  // 0xAARRGGBB is BGRA in memory
    std::u16string name = context ? context->GetCityFullName() : std::u16string();
    // Without a context or a city name the title is the resource text alone, with no trailing
    // comma.
    title_ = unicore::load_resource_string(166);
    // The city's name is kept on one line.
    if (!name.empty()) title_ += u", " + NorvCommon::CParagraph::FormatText(name);
}

// The element serves as its own job, so the page counter is shared by whoever holds it, and
// creating a job starts it again from 0.
PrintJobPtr HeaderPrintElement::CreatePrintJob(HDC) {
    counter_ = 0;
    return std::static_pointer_cast<IElementPrintJob>(shared_from_this());
}

bool HeaderPrintElement::SkipTo(int pages_done) {
    // Step adds one before it prints, so 3 pages done make the next header say 4. A negative count
    // is taken as 0.
    counter_ = std::max(0, pages_done);
    return true;
}

// Lays out the logo at the left, the title in the middle and the page number at the right, and
// draws them if asked. Each call counts one page, whether it draws or only measures.
RECT HeaderPrintElement::Step(HDC dc, const RECT& r, bool draw) {
    ++counter_;
    HFONT font = header_font(dc);
    HGDIOBJ old = SelectObject(dc, font);
    // Room for the number is reserved for three digits whatever the current page, so the title
    // wraps the same way on page 1 and page 100 and the header keeps its height.
    static const std::u16string reserve = unicore::load_resource_string(582) + u"999";
    SIZE t{0, 0};
    GetTextExtentPoint32W(dc, reserve.c_str(), static_cast<int>(reserve.size()), &t);
    int lw = 0, lh = 0;
    if (logo_) {
        lw = MulDiv(logo_->width, GetDeviceCaps(dc, LOGPIXELSX), 600);
        lh = MulDiv(logo_->height, GetDeviceCaps(dc, LOGPIXELSY), 600);
    }
    const int gap = HmmToDeviceX(dc, 500);
    // Two gaps, the number and the logo come off the width; at least 1 is left so that the
    // paragraph still has a positive width on a very narrow strip.
    const int pw = std::max(1, Width(r) - gap - gap - t.cx - lw);
    int ph = 0, ascent = 0;
    NorvCommon::CParagraph paragraph;
    paragraph.Prepare(title_, RGB(0, 0, 0), 0, 0);
    {
        NorvCommon::DCTextState state(dc);
        ph = paragraph.Draw(state, pw, 0, 1);
        TEXTMETRICW tm{};
        GetTextMetricsW(state.ApplyFont(), &tm);
        ascent = tm.tmAscent;
    }
    // Lines up the text's baseline with a level d below the logo's top by moving whichever would
    // sit too high. At 600 dpi d is 162: an ascent of 100 moves the title down by 62, an ascent of
    // 180 moves the logo down by 18.
    const int d = MulDiv(162, GetDeviceCaps(dc, LOGPIXELSY), 600);
    int logo_top = r.top, para_top = r.top;
    if (ascent < d)
        para_top = r.top + d - ascent;
    else
        logo_top = r.top + ascent - d;
    RECT logo{r.left, logo_top, r.left + lw, logo_top + lh};
    RECT para{logo.right + gap, para_top, r.right - t.cx - gap, para_top + ph};
    // The number shares the title's top, so it stands level with the title's first line even when
    // the title wraps.
    RECT number{r.right - t.cx, para_top, r.right, para_top + t.cy};
    if (draw) {
        if (logo_ && lw > 0 && lh > 0) {
            BITMAPINFO bi{};
            bi.bmiHeader.biSize = 40;
            bi.bmiHeader.biWidth = logo_->width;
            // A negative height tells GDI that the rows run from the top down.
            bi.bmiHeader.biHeight = -logo_->height;
            bi.bmiHeader.biPlanes = 1;
            bi.bmiHeader.biBitCount = 32;
            bi.bmiHeader.biCompression = BI_RGB;
            StretchDIBits(dc, logo.left, logo.top, lw, lh, 0, 0, logo_->width, logo_->height,
                          logo_bits_.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
        }
        SetBkMode(dc, TRANSPARENT);
        COLORREF colour = SetTextColor(dc, RGB(0, 0, 0));
        {
            NorvCommon::DCTextState state(dc);
            paragraph.DrawLines(state, para);
        }
        std::u16string label = unicore::load_resource_string(582) + num(counter_);
        DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &number,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SetTextColor(dc, colour);
    }
    // The former font goes back first, because a font still selected into a device must not be
    // deleted.
    SelectObject(dc, old);
    DeleteObject(font);
    // The used strip keeps the full width and ends at the lower of logo and title.
    return RECT{r.left, r.top, r.right, std::max(logo.bottom, para.bottom)};
}

// ---- converter ----------------------------------------------------------------

POINT MapCoordConverter::MapTo(GeoPoint p, const RECT& r) const {
    // Point (-1, -1) is the answer for "not on the map", here and in the other conversions, and
    // callers test for it.
    const POINT none{-1, -1};
    if (IsRectEmpty(&r) || extent_.IsEmpty() || !extent_.ContainsPoint(p)) return none;
    // One side is widened to double before subtracting, so a large extent cannot overflow 32 bits.
    const double ew = double(extent_.maxX) - extent_.minX, eh = double(extent_.maxY) - extent_.minY;
    if (ew <= 0 || eh <= 0) return none;
    // The flags say whether map x grows to the right and map y grows upwards. For an extent of 0
    // to 1000 and a rectangle 500 wide starting at 10, x = 250 lands at 135 when x grows to the
    // right and at 385 when it grows to the left.
    double fx = x_right_ ? p.x - double(extent_.minX) : double(extent_.maxX) - p.x;
    double fy = y_up_ ? double(extent_.maxY) - p.y : p.y - double(extent_.minY);
    return POINT{static_cast<LONG>(r.left + std::trunc(fx * Width(r) / ew)),
                 static_cast<LONG>(r.top + std::trunc(fy * Height(r) / eh))};
}

// The inverse of MapTo, up to the truncation of both. Points on the right or bottom edge are
// outside, as PtInRect counts them.
GeoPoint MapCoordConverter::ToMap(POINT q, const RECT& r) const {
    const GeoPoint none{-1, -1};
    if (IsRectEmpty(&r) || extent_.IsEmpty() || !PtInRect(&r, q)) return none;
    const double ew = double(extent_.maxX) - extent_.minX, eh = double(extent_.maxY) - extent_.minY;
    double fx = double(q.x - r.left) * ew / Width(r), fy = double(q.y - r.top) * eh / Height(r);
    double x = x_right_ ? extent_.minX + fx : extent_.maxX - fx;
    double y = y_up_ ? extent_.maxY - fy : extent_.minY + fy;
    return GeoPoint{static_cast<int32_t>(std::trunc(x)), static_cast<int32_t>(std::trunc(y))};
}

// Plain scaling between the two rectangles without clamping: a point outside the preview gives a
// point outside the page. If either rectangle is empty there is no scale, and the result is (-1,
// -1).
POINT MapCoordConverter::PreviewToPage(POINT q) const {
    if (IsRectEmpty(&preview_) || IsRectEmpty(&page_)) return POINT{-1, -1};
    return POINT{page_.left + MulDiv(q.x - preview_.left, Width(page_), Width(preview_)),
                 page_.top + MulDiv(q.y - preview_.top, Height(page_), Height(preview_))};
}

POINT MapCoordConverter::PageToPreview(POINT q) const {
    if (IsRectEmpty(&preview_) || IsRectEmpty(&page_)) return POINT{-1, -1};
    return POINT{preview_.left + MulDiv(q.x - page_.left, Width(preview_), Width(page_)),
                 preview_.top + MulDiv(q.y - page_.top, Height(preview_), Height(page_))};
}

// Sizes are scaled only, with no shift by the rectangles' origins.
SIZE MapCoordConverter::PreviewSizeToPage(SIZE s) const {
    if (IsRectEmpty(&preview_) || IsRectEmpty(&page_)) return SIZE{-1, -1};
    return SIZE{MulDiv(s.cx, Width(page_), Width(preview_)),
                MulDiv(s.cy, Height(page_), Height(preview_))};
}

SIZE MapCoordConverter::PageSizeToPreview(SIZE s) const {
    if (IsRectEmpty(&preview_) || IsRectEmpty(&page_)) return SIZE{-1, -1};
    return SIZE{MulDiv(s.cx, Width(preview_), Width(page_)),
                MulDiv(s.cy, Height(preview_), Height(page_))};
}

// ---- callout ------------------------------------------------------------------

CalloutPrintElement::CalloutPrintElement(const VLCallout& callout)
    : callout_(&callout), anchor_(callout.GetAnchor()), balloon_centre_(callout.GetBalloonCenter()) {
    // The callout is kept by pointer, while its title and the HTML of its active tab are taken
    // now. A callout without a tab or a view leaves the HTML empty.
    title_ = callout.GetTitle();
    std::shared_ptr<IImageMap> tab_images;
    if (std::shared_ptr<ICalloutHTMLTab> tab = callout.GetTab(callout.GetActiveTabId())) {
        if (ElementHTMLite* view = tab->GetElement()) {
            full_html_ = view->GetHtml();
            tab_images = view->GetImageMap();
        }
    }
    auto joined = std::make_shared<JoinedImageMap>(tab_images);
    if (std::shared_ptr<VLImage> marker = LoadPrintPicture(584)) {
        marker_w_mm_ = picture_mm(marker->width);
        marker_h_mm_ = picture_mm(marker->height);
        // The marker is added under its own name, so the documents built here can refer to it
        // while the tab's other images are still found through the fallback.
        joined->Add(u"callout_image", marker);
    }
    images_ = joined;
    // The short form equals the full text until SetLabel first gives a new label.
    simple_html_ = full_html_;
}

CalloutPrintElement::~CalloutPrintElement() {
    // The element owns its recorded picture.
    if (picture_) gdi::DeleteMetafile(picture_);
}

void CalloutPrintElement::RebuildSimple() {
    // The short balloon holds the marker and the label on one unbroken line, with the text as tall
    // as the marker.
    simple_html_ = u"<html><head><style>" + kBodyMargins +
                   u"html {background-color: transparent; font-family:" + font_.face +
                   u"; font-size:" + num(marker_h_mm_) + u"mm;}</style></head><body><nobr>"
                   u"<img src=\"callout_image\" align=\"middle\" style=\"width:" +
                   num(marker_w_mm_) + u"mm; height:" + num(marker_h_mm_) + u"mm;\">" +
                   label_html(label_) + u"</nobr></body></html>";
}

void CalloutPrintElement::SetLabel(const std::u16string& label) {
    if (label != label_) {
        label_ = label;
        RebuildSimple();
    }
    // Set even when the label is unchanged, so the next Prepare records the picture again.
    dirty_ = true;
}

void CalloutPrintElement::SetFullMode(bool full) {
    // Only a real change of mode makes the recorded picture stale.
    if (full != full_) dirty_ = true;
    full_ = full;
}

// Builds the card printed beside the map: an optional title row, then the marker with its number
// on the left and the callout's text on the right. GetWidth and CreatePrintJob both use this
// document, so the measured width belongs to what is printed.
std::u16string CalloutPrintElement::MakeCardDocument() const {
    std::u16string content = full_html_;
    // The card has its own html and body, so only the inside of the tab's body is taken; 6 is the
    // length of "<body>". If that exact tag is not found, the whole text goes into the cell.
    std::size_t body = content.find(u"<body>");
    if (body != std::u16string::npos) {
        content.erase(0, body + 6);
        std::size_t end = content.find(u"</body>");
        if (end != std::u16string::npos) content.erase(end);
    }
    std::u16string doc = u"<html><head><style>" + kBodyMargins +
                         u"html {background-color: transparent; font-family:" + font_.face +
                         u"; font-size:" + num(font_.height) + u"px;}</style></head><body>" +
                         u"<table style=\"margin-left:0px;margin-right:0px;margin-top:0px;"
                         u"margin-bottom:0px;\">";
    if (!full_ && !title_.empty())
        doc += kRowStyle + u"<td colspan=\"2\"><div><b>" + unicore::html_escape(title_) +
               u"</b></div><hr width=\"100%\" size=\"0.5mm\" color=\"black\"></td></tr>";
    doc += kRowStyle +
           u"<td style=\"width:max-intrinsic;display:block; vertical-align:top;font-size:" +
           num(marker_h_mm_) +
           u"mm; color:#808080;margin-left:0px;margin-right:0px;margin-top:0px;"
           u"margin-bottom:0px;\"><img border=\"0\" src = \"callout_image\" align=\"middle\" "
           u"style=\"width:" +
           num(marker_w_mm_) + u"mm; height:" + num(marker_h_mm_) + u"mm;\">" +
           label_html(label_) + u"</td><td>" + content + u"</td></tr></table></body></html>";
    return doc;
}

// Measures the card in a printer of its own; a document that fails to load has width 0.
int CalloutPrintElement::GetWidth(HDC dc, int available) {
    HTMLitePrinter p;
    p.SetDataSource(images_);
    if (!p.LoadHtml(MakeCardDocument())) return 0;
    print_helpers::remove_scrolls(p);
    return p.MeasureContentWidth(dc, available);
}

PrintJobPtr CalloutPrintElement::CreatePrintJob(HDC) {
    // A callout in full mode shows its text in the balloon on the map, so it gets no card.
    if (full_) return nullptr;
    // The job outlives this call, so it shares ownership of the printer that holds the loaded
    // document.
    auto printer = std::make_shared<SharedHTMLPrinter>();
    printer->printer().SetDataSource(images_);
    if (!printer->printer().LoadHtml(MakeCardDocument())) return nullptr;
    print_helpers::remove_scrolls(printer->printer());
    return std::make_shared<HTMLPrintJob>(printer);
}

// Records the balloon's content as a metafile and its size in hundredths of a millimetre. Draw
// shows nothing until this has succeeded once.
void CalloutPrintElement::Prepare(HDC dc) {
    const int dx = GetDeviceCaps(dc, LOGPIXELSX), dy = GetDeviceCaps(dc, LOGPIXELSY);
    // The picture is reused while neither the content nor the resolution has changed.
    if (picture_ && !dirty_ && dx == dpi_x_ && dy == dpi_y_) return;
    HTMLitePrinter p;
    p.SetDataSource(images_);
    std::u16string doc = full_ ? full_html_ : simple_html_;
    if (full_ && !title_.empty()) {
        // The title block at the start of the body.
        std::u16string block = u"<div><b>" + unicore::html_escape(title_) +
                               u"</b></div><hr width=\"100%\" size=\"0.5mm\" color=\"black\">";
        // The search stops at "<body" and then looks for the closing bracket, so a body tag with
        // attributes works too. Without a body the title goes in front of everything.
        std::size_t body = doc.find(u"<body");
        std::size_t close = body == std::u16string::npos ? body : doc.find(u'>', body);
        if (close != std::u16string::npos)
            doc.insert(close + 1, block);
        else
            doc = block + doc;
    }
    // When loading fails, any earlier picture stays in use and the element stays as stale as it
    // was.
    if (!p.LoadHtml(doc)) return;
    if (full_) {
        print_helpers::remove_scrolls(p);
        print_helpers::set_attrib(p, "width", "max-intrinsic");
    }
    // Laid out in the engine's 96-dpi pixels on a recording of that size.
    int w = p.MeasureContentWidth(dc, GetDeviceCaps(dc, HORZRES));
    // The height depends on the line breaks, so it is measured at the width just found.
    int h = p.MeasureContentHeight(dc, w);
    if (w <= 0 || h <= 0) return;
    dpi_x_ = dx, dpi_y_ = dy;
    // The size goes through hundredths of a millimetre: 1200 units at 600 dpi make 5080, which is
    // 192 pixels at 96 dpi.
    pic_w_ = MulDiv(w, 2540, dx);
    pic_h_ = MulDiv(h, 2540, dy);
    const int pw = std::max(1, MulDiv(pic_w_, 96, 2540)), ph = std::max(1, MulDiv(pic_h_, 96, 2540));
    HDC mdc = gdi::CreateMetafileDC(pw, ph);
    if (!mdc) return;
    if (p.BeginPrint(mdc, pw)) {
        p.SetPageRect(RECT{0, 0, pw, ph});
        p.PrintPage(mdc, true);
    }
    p.Reset();
    // The earlier picture is dropped only now that the new one has been recorded, so a failure
    // above leaves it usable.
    if (picture_) gdi::DeleteMetafile(picture_);
    picture_ = gdi::CloseMetafileDC(mdc);
    dirty_ = false;
}

// Falls back to the short form when the full balloon is wider than half the map or taller than a
// quarter of it. On a map of 200 by 150 mm the limits are 10000 and 3750, so a picture of 9000 by
// 4000 is too tall. The mode change marks the picture stale, and a later Prepare has to record the
// short one.
void CalloutPrintElement::CheckSize(HDC dc, const RECT& map_rect) {
    if (!full_) return;
    Prepare(dc);
    const int mw = DeviceToHmmX(dc, Width(map_rect)), mh = DeviceToHmmY(dc, Height(map_rect));
    if (pic_w_ > mw / 2 || pic_h_ > mh / 4) {
        SetFullMode(false);
        full_allowed_ = false;
    }
}

// Places the balloon beside its anchor, keeps it inside the preview, adds a tail and paints it.
// The same code serves screen and paper, depending on the rectangles set in the converter.
void CalloutPrintElement::Draw(HDC dc, const MapCoordConverter& c) {
    POINT a = c.MapToPreview(anchor_);
    // An anchor off the extent, or a picture not yet recorded, draws nothing and leaves the last
    // balloon position as it was.
    if ((a.x == -1 && a.y == -1) || !picture_) return;
    const int dx = std::max(1, dpi_x_), dy = std::max(1, dpi_y_);
    // The distance from anchor to balloon is worked out once and then kept, so later draws at
    // another scale put the balloon at the same place on paper.
    if (!offset_set_) {
        // Measured on the sheet, whose units are those the picture was
        // prepared in, so that the preview and the paper agree.
        const GeoRect& ext = c.GetMapExtent();
        // The centre is pulled at least one map unit inside the extent, so a balloon that lay
        // outside still gets a page position. std::clamp needs the extent to span at least two
        // units each way.
        GeoPoint centre{std::clamp(balloon_centre_.x, ext.minX + 1, ext.maxX - 1),
                        std::clamp(balloon_centre_.y, ext.minY + 1, ext.maxY - 1)};
        POINT b = c.MapToPage(centre), ap = c.MapToPage(anchor_);
        if ((b.x != -1 || b.y != -1) && (ap.x != -1 || ap.y != -1)) {
            offset_x_ = MulDiv(b.x - ap.x, 2540, dx);
            offset_y_ = MulDiv(b.y - ap.y, 2540, dy);
        }
        offset_set_ = true;
    }
    // Hundredths of a millimetre become sheet units at the prepared resolution, then preview
    // units. A picture 2540 wide at 600 dpi is 600 on the sheet and 60 in a preview at a tenth of
    // its size.
    SIZE size = c.PageSizeToPreview(SIZE{MulDiv(pic_w_, dx, 2540), MulDiv(pic_h_, dy, 2540)});
    SIZE off = c.PageSizeToPreview(SIZE{MulDiv(offset_x_, dx, 2540), MulDiv(offset_y_, dy, 2540)});
    SIZE margin = c.PageSizeToPreview(SIZE{MulDiv(200, dx, 2540), MulDiv(200, dy, 2540)});
    // The picture is centred on the anchor plus the offset; the balloon is larger by a margin of 2
    // mm on each side.
    RECT pic{a.x + off.cx - size.cx / 2, a.y + off.cy - size.cy / 2, 0, 0};
    pic.right = pic.left + size.cx;
    pic.bottom = pic.top + size.cy;
    RECT b = pic;
    InflateRect(&b, margin.cx, margin.cy);
    const RECT& area = c.GetPreviewRect();
    // Pushes the balloon back into the area without resizing it. The right and bottom are
    // corrected last, so a balloon too big for the area lines up with those edges and sticks out
    // at the left or top.
    if (b.left < area.left) OffsetRect(&b, area.left - b.left, 0);
    if (b.right > area.right) OffsetRect(&b, area.right - b.right, 0);
    if (b.top < area.top) OffsetRect(&b, 0, area.top - b.top);
    if (b.bottom > area.bottom) OffsetRect(&b, 0, area.bottom - b.bottom);
    // The picture's place is taken again from the balloon, which may just have moved.
    pic = b;
    InflateRect(&pic, -margin.cx, -margin.cy);

    // The tail from an edge of the balloon to the anchor.
    bool tail = !PtInRect(&b, a);
    POINT base1{0, 0}, base2{0, 0};
    int edge = 0;  // 0 top, 1 right, 2 bottom, 3 left
    if (tail) {
        // The tail starts 2 mm from the corner, or half the picture's side when that side is at
        // most 7 mm: a width of 600 gives 300, a width of 800 gives 200.
        int ix = pic_w_ <= 700 ? pic_w_ / 2 : 200, iy = pic_h_ <= 700 ? pic_h_ / 2 : 200;
        int m = std::min(pic_w_, pic_h_);
        // The width of the tail's root follows the shorter side of the picture. In full mode 1000
        // gives 500 and 1500 gives 800; in short form 600 and 900 both give 300.
        int t = full_ ? (m > 1200 ? 800 : m / 2) : (m > 700 ? 300 : m / 2);
        SIZE inset = c.PageSizeToPreview(SIZE{MulDiv(ix, dx, 2540), MulDiv(iy, dy, 2540)});
        SIZE tt = c.PageSizeToPreview(SIZE{MulDiv(t, dx, 2540), MulDiv(t, dy, 2540)});
        // Above and below are tested first, so an anchor diagonal to the balloon gets its tail
        // from the top or bottom edge.
        if (a.y < b.top || a.y >= b.bottom) {
            edge = a.y < b.top ? 0 : 2;
            int y = edge == 0 ? b.top : b.bottom - 1;
            // The root lies in the half nearer the anchor and runs inwards from the corner: with
            // the left edge at 100, inset 20 and root 30, it spans 120 to 150.
            if (a.x < (b.left + b.right) / 2)
                base1 = {b.left + inset.cx, y}, base2 = {b.left + inset.cx + tt.cx, y};
            else
                base1 = {b.right - inset.cx, y}, base2 = {b.right - inset.cx - tt.cx, y};
        } else {
            edge = a.x < b.left ? 3 : 1;
            int x = edge == 3 ? b.left : b.right - 1;
            // The root is centred on the anchor's height but held clear of the corners. The lower
            // limit is applied last, so it wins on a balloon too short for both.
            int y0 = std::min<int>(std::max<int>(a.y - tt.cy / 2, b.top + inset.cy),
                                   b.bottom - inset.cy - tt.cy);
            base1 = {x, y0}, base2 = {x, y0 + tt.cy};
        }
    }
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    // A callout switched off is shown only as a grey hatched shape; with the transparent
    // background the map shows between the lines.
    HBRUSH brush = printing_ ? CreateSolidBrush(RGB(255, 255, 255))
                             : CreateHatchBrush(HS_DIAGCROSS, RGB(192, 192, 192));
    int bk = SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old_pen = SelectObject(dc, pen), old_brush = SelectObject(dc, brush);
    // The tail and the body are filled without a pen and then outlined by one line, so no stroke
    // separates them. An anchor level with the bottom edge takes the plain rectangle instead.
    if (printing_ && tail && a.y != b.bottom) {
        POINT tri[3] = {base1, a, base2};
        HGDIOBJ p0 = SelectObject(dc, GetStockObject(NULL_PEN));
        Polygon(dc, tri, 3);
        RECT fill = b;
        FillRect(dc, &fill, brush);
        SelectObject(dc, p0);
        // The outline round the balloon and out to the anchor.
        POINT corners[4] = {{b.left, b.top}, {b.right - 1, b.top}, {b.right - 1, b.bottom - 1},
                            {b.left, b.bottom - 1}};
        std::vector<POINT> line;
        for (int k = 0; k < 4; ++k) {
            line.push_back(corners[k]);
            if (k == edge) {
                // along edge k from corner k to corner k+1
                POINT from = corners[k];
                // The corners are walked clockwise, so the bottom edge is followed from right to
                // left. Sorting the root's ends by distance from the starting corner keeps the
                // outline from crossing itself: from corner 99, ends at 20 and 50 are visited as
                // 50, then 20.
                auto dist = [&](POINT p) { return std::abs(p.x - from.x) + std::abs(p.y - from.y); };
                POINT n1 = dist(base1) <= dist(base2) ? base1 : base2;
                POINT n2 = dist(base1) <= dist(base2) ? base2 : base1;
                line.push_back(n1);
                line.push_back(a);
                line.push_back(n2);
            }
        }
        line.push_back(corners[0]);
        Polyline(dc, line.data(), static_cast<int>(line.size()));
    } else {
        Rectangle(dc, b.left, b.top, b.right, b.bottom);
    }
    if (printing_) gdi::PlayMetafile(dc, picture_, &pic);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    SetBkMode(dc, bk);
    DeleteObject(pen);
    DeleteObject(brush);
    // Kept in preview coordinates as the place where the balloon was last drawn.
    balloon_ = b;
}

// ---- map --------------------------------------------------------------------------

MapPrintElement::MapPrintElement(PrintCityContext* context, int* counter)
    : context_(context),
      counter_(counter),
      converter_(!context || context->GetMapXAxis() == 2, !context || context->GetMapYAxis() == 1) {}

MapPrintElement::~MapPrintElement() = default;

PrintJobPtr MapPrintElement::CreatePrintJob(HDC) {
    // Without a map view there is nothing to print, so there is no job; otherwise the element is
    // its own job.
    if (!context_ || !context_->GetPrintMapView()) return nullptr;
    return std::static_pointer_cast<IElementPrintJob>(shared_from_this());
}

void MapPrintElement::SetElementEnabled(int position, bool enabled) {
    GetCallout(position)->SetPrinting(enabled);
}

bool MapPrintElement::IsElementEnabled(int position) const {
    return GetCallout(position)->IsPrinting();
}

PrintElementPtr MapPrintElement::GetElement(int position) const { return GetCallout(position); }

CalloutElementPtr MapPrintElement::GetCallout(int position) const {
    // Positions index the callouts now on the sheet. Synchronise removes and appends entries, so a
    // position should not be kept across a Step.
    if (position < 0 || position >= GetCount())
        throw std::runtime_error("Invalid position for container element");
    return callouts_[position];
}

// Places the map on the offered rectangle, updates the callouts for the extent that results, and
// returns the area used. A measuring call does all of this except painting. Without a view or a
// visible extent the result is an empty rectangle.
RECT MapPrintElement::Step(HDC dc, const RECT& r, bool draw) {
    IVLMapView* view = context_ ? context_->GetPrintMapView() : nullptr;
    if (!view) return RECT{r.left, r.top, r.left, r.top};
    // At most 300 mm wide (centred) and 300 mm tall.
    RECT p = r;
    // On a sheet 420 mm wide, 60 mm stay free on each side.
    const int w300 = HmmToDeviceX(dc, 30000), h300 = HmmToDeviceY(dc, 30000);
    if (DeviceToHmmX(dc, Width(p)) > 30000) {
        p.left = r.left + (Width(r) - w300) / 2;
        p.right = p.left + w300;
    }
    if (DeviceToHmmY(dc, Height(p)) > 30000) p.bottom = p.top + h300;
    GeoRect visible;
    view->GetVisibleRect(&visible);
    // Kept to find out below whether the printed extent has changed.
    const GeoRect previous = printed_;
    RECT fragment = p;
    if (visible.IsEmpty() || !view->MapRectToPage(dc, visible, &fragment))
        return RECT{r.left, r.top, r.left, r.top};
    const int fw = Width(fragment), fh = Height(fragment);
    RECT used;
    if (!fill_sheet_) {
        // The visible part alone is printed, centred across the sheet and set at its top; only its
        // own rectangle counts as used.
        fragment = RECT{p.left + (Width(p) - fw) / 2, p.top, p.left + (Width(p) - fw) / 2 + fw,
                        p.top + fh};
        used = visible_rect_ = map_rect_ = fragment;
        printed_ = visible;
        if (draw) {
            RECT target = fragment;
            view->PrintMap(dc, visible, &target, false);
        }
    } else {
        // The map fills the whole rectangle here, and the part visible on screen is remembered as
        // a rectangle centred in it.
        visible_rect_ = RECT{p.left + (Width(p) - fw) / 2, p.top + (Height(p) - fh) / 2, 0, 0};
        visible_rect_.right = visible_rect_.left + fw;
        visible_rect_.bottom = visible_rect_.top + fh;
        // The extent that fills the sheet at the same scale, centred on the
        // visible one.
        GeoRect whole = visible;
        RECT sheet{0, 0, Width(p), Height(p)};
        RECT probe{0, 0, fw, fh};
        view->MapRectToPage(dc, visible, &probe);
        // Map units per device unit, taken from the visible extent. If 0 to 10000 covers 500
        // units, the scale is 20; a sheet 800 wide then needs 16000 map units, from -3000 to 13000
        // about the same centre. Without a usable scale the visible extent is printed unchanged.
        const double sx = Width(probe) > 0 ? (double(visible.maxX) - visible.minX) / Width(probe) : 0;
        const double sy =
            Height(probe) > 0 ? (double(visible.maxY) - visible.minY) / Height(probe) : 0;
        if (sx > 0 && sy > 0) {
            const double cx = (double(visible.minX) + visible.maxX) / 2,
                         cy = (double(visible.minY) + visible.maxY) / 2;
            const double hw = sx * Width(sheet) / 2, hh = sy * Height(sheet) / 2;
            whole = GeoRect(static_cast<int32_t>(cx - hw), static_cast<int32_t>(cy - hh),
                            static_cast<int32_t>(cx + hw), static_cast<int32_t>(cy + hh));
        }
        used = map_rect_ = p;
        printed_ = whole;
        if (draw) {
            RECT target = p;
            view->PrintMap(dc, whole, &target, false);
        }
    }
    // The order matters: the callouts on the sheet must be known before they are numbered, a new
    // label makes a picture stale, and Prepare must record it before the balloons are drawn.
    if (!printed_.Equals(previous)) Synchronise(dc, map_rect_);
    Number();
    for (auto& c : callouts_) c->Prepare(dc);
    // Drawing with the map's rectangle as both preview and page puts the balloons on the paper at
    // full scale.
    if (draw && printed_only_) DrawPreview(dc, map_rect_, map_rect_, 1, 0);
    return used;
}

// Brings the elements in line with the callouts anchored inside the printed extent. Existing
// elements are kept or parked instead of being made anew, so a callout's settings survive while it
// is off the sheet.
void MapPrintElement::Synchronise(HDC dc, const RECT& map_rect) {
    IVLMapView* view = context_ ? context_->GetPrintMapView() : nullptr;
    if (!view) return;
    std::vector<VLCallout*> found;
    for (int i = 0; i < view->GetGraphicCount(); ++i)
        if (auto* c = dynamic_cast<VLCallout*>(view->GetGraphic(i)))
            if (printed_.ContainsPoint(c->GetAnchor())) found.push_back(c);
    auto forget = [&](const void* callout) {
        found.erase(std::remove(found.begin(), found.end(), callout), found.end());
    };
    // Elements whose anchor left the extent are parked; parked ones back in
    // it come back.
    for (int i = GetCount() - 1; i >= 0; --i) {
        // The list is walked backwards, so erasing an entry does not shift those still to be
        // visited. What remains in found afterwards has no element yet.
        if (printed_.ContainsPoint(callouts_[i]->GetAnchor())) {
            forget(callouts_[i]->GetCallout());
        } else {
            parked_.push_back(callouts_[i]);
            callouts_.erase(callouts_.begin() + i);
        }
    }
    // Elements parked a moment ago are looked at again here but stay, since their anchors are
    // still outside. Returning ones go to the end of the list, which affects their numbers.
    for (int i = static_cast<int>(parked_.size()) - 1; i >= 0; --i) {
        if (printed_.ContainsPoint(parked_[i]->GetAnchor())) {
            forget(parked_[i]->GetCallout());
            callouts_.push_back(parked_[i]);
            parked_.erase(parked_.begin() + i);
        }
    }
    for (VLCallout* c : found) {
        // A callout that the context does not show gets no element at all.
        if (context_ && !context_->IsCalloutShown(c)) continue;
        auto e = std::make_shared<CalloutPrintElement>(*c);
        e->Prepare(dc);
        // The size can be checked only once the callout is in the list's terms of the sheet, so
        // Prepare comes first; a returning element is not checked again here.
        e->CheckSize(dc, map_rect);
        callouts_.push_back(e);
    }
}

// Numbers run through the printing callouts in short form, in list order. For short, switched off,
// full, short the labels are 1, blank, untouched, 2.
void MapPrintElement::Number() {
    if (counter_) *counter_ = 0;
    int n = 0;
    for (auto& c : callouts_) {
        if (c->IsFullMode() || !printed_.ContainsPoint(c->GetAnchor())) continue;
        if (c->IsPrinting()) {
            // With a shared counter the last number stays readable by its owner after the loop.
            n = counter_ ? ++*counter_ : n + 1;
            c->SetLabel(num(n));
        } else {
            // label_html keeps this entity, so the label prints as blank space.
            c->SetLabel(u"&nbsp;");
        }
    }
}

void MapPrintElement::DrawPreview(HDC dc, const RECT& preview, const RECT& page, int, int) {
    // The balloons are placed by the extent of the last Step, so the converter has to be set
    // before any of them is drawn.
    converter_.Set(preview, page, printed_);
    // Drawn from last to first, so the first callout ends up on top.
    for (int i = GetCount() - 1; i >= 0; --i) {
        if (printed_only_ && !callouts_[i]->IsPrinting()) continue;
        callouts_[i]->Draw(dc, converter_);
    }
    POINT tl = converter_.PageToPreview(POINT{map_rect_.left, map_rect_.top});
    POINT br = converter_.PageToPreview(POINT{map_rect_.right, map_rect_.bottom});
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(0x99, 0x99, 0x99));
    HGDIOBJ old_pen = SelectObject(dc, pen), old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // The frame is drawn after the balloons, just outside the map, and its empty brush leaves the
    // map untouched.
    Rectangle(dc, tl.x - 1, tl.y - 1, br.x + 2, br.y + 2);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(pen);
}

// ---- callout set ------------------------------------------------------------------

CalloutSetPrintElement::CalloutSetPrintElement(std::shared_ptr<MapPrintElement> map)
    : view_(std::move(map)), separator_(std::make_shared<SharedHTMLPrinter>()) {
    static const std::u16string separator =
        u"<html><head><style>body {margin-top:0px; margin-bottom:0px; margin-left:0px; "
        u"margin-right:0px;}html {background-color: transparent;}</style></head><body>"
        u"<hr color=\"#999999\"></body></html>";
    // The rule's document is loaded once; PrintPageImpl runs a new job over it when it is needed.
    separator_->printer().LoadHtml(separator);
}

bool CalloutSetPrintElement::container_view::IsElementEnabled(int p) const {
    // Callouts in full mode count as disabled for the columns, because they have no card to print.
    return map_->IsElementEnabled(p) && !map_->GetCallout(p)->IsFullMode();
}

// Prints the cards in columns and closes the last page with a horizontal rule.
RECT CalloutSetPrintElement::PrintPageImpl(HDC dc, int page, const RECT& offered, bool draw) {
    RECT used = PrintElementAndJobWithColumnLayoutImpl::PrintPageImpl(dc, page, offered, draw);
    if (page != GetPageCount()) return used;
    // With no card enabled there is nothing to close off, so no rule is added.
    bool any = false;
    for (int i = 0; i < view_.GetCount() && !any; ++i) any = view_.IsElementEnabled(i);
    if (!any) return used;
    // A top of -1 means that the columns used no space on this page; the rule then starts at the
    // top of the offered rectangle.
    const int top = used.top == -1 ? offered.top : used.top;
    const int bottom = used.top == -1 ? offered.top : used.bottom;
    HTMLPrintJob job(separator_);
    RECT rule{offered.left, bottom, offered.right, offered.bottom};
    // The rule is measured when the page is measured, so its height is part of the layout in both
    // passes.
    RECT s = draw ? job.PrintPage(dc, rule) : job.MeasurePage(dc, rule);
    // The result covers cards and rule together: cards from 100 to 900 and a rule down to 920 give
    // 100 to 920.
    s.top = top;
    return s;
}

}  // namespace NorvPrint
