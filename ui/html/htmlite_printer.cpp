/*
 * Prints an HTML document page by page. Layout and page breaks are kept in pixels at 96 per inch,
 * while callers give and receive logical units of the DC, converted through hundredths of a
 * millimetre (2540 per inch). After LoadHtml, BeginPrint fixes the width; then SetPageRect settles
 * each page's break and PrintPage draws it and moves on, for as long as HasMorePages holds, until
 * Reset ends the job. Loading and measuring are refused during a job, as they would disturb the
 * layout its breaks refer to.
 */
#include "ui/html/htmlite_printer.h"

#include <algorithm>
#include <cmath>

#include "util/utf8.h"

namespace {

// v * num / den rounded to the nearest, as MulDiv does; 0 for den 0.
int mul_div(long long v, long long num, long long den) {
    if (den == 0) return 0;
    long long p = v * num;
    // Rounds the magnitudes and then restores the sign, so halves go away from zero: 5/2 gives 3
    // and -5/2 gives -3.
    long long q = (p >= 0) == (den > 0)
                      ? (std::llabs(p) + std::llabs(den) / 2) / std::llabs(den)
                      : -((std::llabs(p) + std::llabs(den) / 2) / std::llabs(den));
    return static_cast<int>(std::clamp<long long>(q, INT32_MIN, INT32_MAX));
}

// Hundredths of a millimetre per logical unit of the fixed map modes.
double himetric_per_unit(int mode) {
    switch (mode) {
        case MM_LOMETRIC:
            return 10.0;
        case MM_HIMETRIC:
            return 1.0;
        case MM_LOENGLISH:
            return 25.4;
        case MM_HIENGLISH:
            return 2.54;
        case MM_TWIPS:
            return 2540.0 / 1440.0;
        default:
            // 0 means no fixed unit, which sends both converters to the device's resolution
            // instead.
            return 0;
    }
}

int to_himetric(HDC dc, int v, bool vertical) {
    int mode = GetMapMode(dc);
    double unit = himetric_per_unit(mode);
    // The fixed modes lose the sign here; the resolution branch below keeps it.
    if (unit > 0) return static_cast<int>(std::lround(std::fabs(v * unit)));
    return mul_div(v, 2540, GetDeviceCaps(dc, vertical ? LOGPIXELSY : LOGPIXELSX));
}

int from_himetric(HDC dc, int h, bool vertical) {
    int mode = GetMapMode(dc);
    double unit = himetric_per_unit(mode);
    if (unit > 0) return static_cast<int>(std::lround(h / unit));
    return mul_div(h, GetDeviceCaps(dc, vertical ? LOGPIXELSY : LOGPIXELSX), 2540);
}

}  // namespace

// ---- PrintEx ------------------------------------------------------------------

class PrintEx::data_bridge : public html::image_source {
public:
    explicit data_bridge(PrintEx* owner) : owner_(owner) {}
    std::shared_ptr<const imaging::picture> find_image(const std::string& name) const override {
        return owner_->OnDataRequest(name);
    }

private:
    // Not owned: the owner must outlive the view that asks through this bridge.
    PrintEx* owner_;
};

PrintEx::PrintEx(const std::string& media) : view_(std::make_unique<html::view>(media)) {
    view_->set_image_source(std::make_shared<data_bridge>(this));
}

PrintEx::~PrintEx() {
    Detach();
}

void PrintEx::Detach() {
    view_.reset();
}

int PrintEx::OnPageBreak(int from, int page_height) {
    // Without a view the page simply takes its full height.
    return view_ ? view_->next_page_break(from, page_height) : from + page_height;
}

// ---- HTMLitePrinter -----------------------------------------------------------------

HTMLitePrinter::HTMLitePrinter() : PrintEx("print") {}

HTMLitePrinter::~HTMLitePrinter() {
    breaks_.clear();
    images_.reset();
    // Drops the view while this object is still whole, not later in the base destructor.
    Detach();
}

bool HTMLitePrinter::LoadHtml(const std::u16string& text) {
    if (printing_ || !View()) return false;
    breaks_.clear();
    loaded_ = View()->load(text);
    return loaded_;
}

void HTMLitePrinter::SetDataSource(std::shared_ptr<IImageMap> images) {
    images_ = std::move(images);
    if (View()) View()->update();
}

std::shared_ptr<const imaging::picture> HTMLitePrinter::OnDataRequest(const std::string& name) {
    if (!images_) return nullptr;
    std::u16string wide = unicore::from_utf8(name);
    return wide.empty() ? nullptr : images_->Find(wide);
}

int HTMLitePrinter::DeviceToPixels(HDC dc, int value, bool vertical) {
    if (!dc) return 0;
    // For example, 4800 units at 600 dpi in MM_TEXT are 20320 hundredths of a millimetre, which is
    // 768 pixels.
    return mul_div(to_himetric(dc, value, vertical), 96, 2540);
}

int HTMLitePrinter::PixelsToDevice(HDC dc, int pixels, bool vertical) {
    if (!dc) return 0;
    return from_himetric(dc, mul_div(pixels, 2540, 96), vertical);
}

bool HTMLitePrinter::LayOut(HDC dc, int width) {
    if (!dc || !View()) return false;
    int w = DeviceToPixels(dc, width, false);
    // The page height as the engine's viewport (device pixels to 96 dpi).
    int h = mul_div(GetDeviceCaps(dc, VERTRES), 96, std::max(1, GetDeviceCaps(dc, LOGPIXELSY)));
    if (w <= 0) return false;
    View()->set_view_size(w, std::max(1, h));
    return true;
}

int HTMLitePrinter::MeasureContentWidth(HDC dc, int width) {
    // 0 means that nothing could be measured in this state; a failed or empty layout gives 1.
    if (!loaded_ || printing_) return 0;
    if (!LayOut(dc, width)) return 1;
    int used = View()->used_width();
    if (used <= 0) return 1;
    // The extra pixel keeps rounding from returning a width narrower than the content.
    return std::max(1, PixelsToDevice(dc, used + 1, false));
}

int HTMLitePrinter::MeasureContentHeight(HDC dc, int width) {
    if (!loaded_ || printing_) return 0;
    if (!LayOut(dc, width)) return 1;
    int h = View()->content_size().cy;
    if (h <= 0) return 1;
    return std::max(1, PixelsToDevice(dc, h + 1, true));
}

bool HTMLitePrinter::BeginPrint(HDC dc, int width) {
    // A running job must be ended with Reset before another can begin.
    if (!loaded_ || printing_ || !dc || width <= 0) return false;
    if (!LayOut(dc, width)) return false;
    // Kept for the unit conversions of later pages, so the DC must stay valid until Reset.
    dc_ = dc;
    width_ = width;
    page_ = 0;
    breaks_.clear();
    last_break_height_ = 0;
    printing_ = true;
    return true;
}

int HTMLitePrinter::OnPageBreak(int from, int page_height) {
    int end = View() ? View()->content_bottom() : from;
    int brk = std::min(PrintEx::OnPageBreak(from, page_height), end);
    // Forces progress when the engine finds no break past from; otherwise the same page would
    // repeat forever. With from 500, page height 300 and content end 620, the break becomes 620.
    if (brk <= from) brk = std::min(from + std::max(1, page_height), std::max(end, from + 1));
    breaks_.push_back(brk);
    last_break_height_ = PixelsToDevice(dc_, brk - from, true);
    return brk;
}

int HTMLitePrinter::SetPageRect(const RECT& page) {
    // The width must equal the one given to BeginPrint, because the breaks belong to that layout.
    if (!printing_ || !View() || page.right - page.left != width_) return 0;
    page_rect_ = page;
    int start = PageStart(page_);
    if (start >= View()->content_bottom()) return 0;
    int brk;
    // A page already settled keeps its first break, even if the rectangle now has another height.
    if (page_ < static_cast<int>(breaks_.size())) {
        brk = breaks_[page_];
    } else {
        int h = DeviceToPixels(dc_, std::abs(page.bottom - page.top), true);
        brk = OnPageBreak(start, std::max(1, h));
    }
    return std::max(1, PixelsToDevice(dc_, brk - start, true));
}

bool HTMLitePrinter::WouldCutContent(const RECT& page) {
    if (!printing_ || !View() || page.right - page.left != width_) return false;
    if (page_ < static_cast<int>(breaks_.size())) return false;  // already decided
    int start = PageStart(page_);
    int end = View()->content_bottom();
    if (start >= end) return false;
    int h = std::max(1, DeviceToPixels(dc_, std::abs(page.bottom - page.top), true));
    // Asks the view directly, since OnPageBreak would record the break. The question therefore
    // only makes sense before SetPageRect has settled this page.
    int brk = View()->next_page_break(start, h);
    return brk < end && View()->cuts_content(start, brk);
}

void HTMLitePrinter::PrintPage(HDC dc, bool render) {
    if (!printing_ || !View()) return;
    if (render && dc && page_ < static_cast<int>(breaks_.size())) {
        int start = PageStart(page_);
        int height = breaks_[page_] - start;
        POINT corner{page_rect_.left, page_rect_.top};
        // Converted under the caller's map mode, before the calls below replace it.
        LPtoDP(dc, &corner, 1);
        int dpi_x = std::max(1, GetDeviceCaps(dc, LOGPIXELSX));
        int dpi_y = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
        SaveDC(dc);
        // Pixels of the layout onto the device at its resolution, from the
        // page corner, whatever the DC's own map mode.
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowOrgEx(dc, 0, 0, nullptr);
        // 96 layout pixels span one inch of device pixels: at 600 dpi, layout pixel 48 lands 300
        // device pixels from the corner.
        SetWindowExtEx(dc, 96, 96, nullptr);
        SetViewportExtEx(dc, dpi_x, dpi_y, nullptr);
        SetViewportOrgEx(dc, corner.x, corner.y, nullptr);
        View()->draw_rows(dc, start, height);
        RestoreDC(dc, -1);
    }
    // Advances even when nothing was drawn, so pages can be skipped with render false.
    ++page_;
}

bool HTMLitePrinter::HasMorePages() {
    // The page number can run ahead of the recorded breaks when PrintPage is called without
    // SetPageRect, hence the clamp.
    return printing_ && View() &&
           PageStart(std::min<int>(page_, breaks_.size())) < View()->content_bottom();
}

// The document and images stay, so BeginPrint can start a new job without loading again.
void HTMLitePrinter::Reset() {
    printing_ = false;
    dc_ = nullptr;
    width_ = 0;
    page_ = 0;
    breaks_.clear();
    last_break_height_ = 0;
}

void HTMLitePrinter::RemoveOverflow() {
    if (!View()) return;
    View()->set_style_everywhere("overflow-y", "none");
    View()->set_style_everywhere("overflow-x", "none");
}

void HTMLitePrinter::SetStyleAll(const std::string& name, const std::string& value) {
    if (View()) View()->set_style_everywhere(name, value, "hr");
}

html::element HTMLitePrinter::GetRootElement() {
    // With the view gone, the caller gets an empty element.
    return View() ? View()->root() : html::element();
}

namespace print_helpers {

void remove_scrolls(HTMLitePrinter& printer) {
    printer.RemoveOverflow();
}

void set_attrib(HTMLitePrinter& printer, const std::string& name, const std::string& value) {
    printer.SetStyleAll(name, value);
}

}  // namespace print_helpers
