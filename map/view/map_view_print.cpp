// Printing and export of the map view: map areas drawn onto printer pages
// (with the printable tools and the graphics) and into other device
// contexts, through a screen made for the page.
#include <algorithm>
#include <cmath>

#include "map/layers/map_project.h"
#include "map/view/map_view_impl.h"
#include "platform/shell/message_box.h"
#include "util/resource_string.h"
#include "util/utf8.h"

namespace {

// The largest page side, in the units of the page check (2540 per device
// width or height).
constexpr int64_t kMaxPageUnits = 30000;
// The string of the notice line in the corner of a printed map.
constexpr uint32_t kPrintNoticeString = 2101;

int64_t mul_div(int64_t a, int64_t b, int64_t c) {
    int64_t p = a * b;
    return (p >= 0 ? p + c / 2 : p - c / 2) / c;
}

// Logical units of the DC per tenth of a millimetre (text mode devices).
double units_per_tenth_mm(HDC hdc) {
    int res = GetDeviceCaps(hdc, HORZRES), size = GetDeviceCaps(hdc, HORZSIZE);
    if (res <= 0 || size <= 0) return 0.566;
    return double(res) / size / 10;
}

enum class page_check { ok, refused, unusable };

page_check check_page(HDC hdc, const RECT& page) {
    int hres = GetDeviceCaps(hdc, HORZRES), vres = GetDeviceCaps(hdc, VERTRES);
    // A device that reports no resolution or size gives no scale to print at.
    if (hres <= 0 || vres <= 0 || GetDeviceCaps(hdc, HORZSIZE) <= 0) return page_check::unusable;
    int64_t w = mul_div(int64_t(page.right) - page.left, 2540, hres);
    int64_t h = mul_div(int64_t(page.bottom) - page.top, 2540, vres);
    if (w > kMaxPageUnits || h > kMaxPageUnits) return page_check::refused;
    return page_check::ok;
}

// The print screen of a page: the project's start scale at the device's
// pixels per millimetre, showing the map rectangle on the page.
std::unique_ptr<TScreen> page_screen(IVLMapProject* project, HDC hdc, const GeoRect& map_rect,
                                     const RECT& page) {
    double ppmm = double(GetDeviceCaps(hdc, HORZRES)) / GetDeviceCaps(hdc, HORZSIZE);
    auto s = std::make_unique<TScreen>(project, ppmm, page, project->GetStartScale());
    s->SetDrawingDC(hdc);
    s->SetDeviceRect(page.left, page.top, page.right, page.bottom);
    s->SetVisibleRect(map_rect);
    s->SetDeviceRect(page.left, page.top, page.right, page.bottom);
    s->PrepareClipping(nullptr);
    return s;
}

// Drawing a page: the window origin at (0, 0) and the clip region of the
// map's rectangle for the scope; the DC's own origin and clip come back when
// it ends.
struct page_scope {
    explicit page_scope(HDC h) : hdc(h), region(CreateRectRgn(0, 0, 0, 0)) {
        had = GetClipRgn(hdc, region) == 1;
        SetWindowOrgEx(hdc, 0, 0, &origin);
    }
    ~page_scope() {
        SetWindowOrgEx(hdc, origin.x, origin.y, nullptr);
        SelectClipRgn(hdc, had ? region : nullptr);
        DeleteObject(region);
    }
    page_scope(const page_scope&) = delete;
    page_scope& operator=(const page_scope&) = delete;
    HDC hdc;
    HRGN region;
    bool had = false;
    POINT origin{0, 0};
};

void clip_to(HDC hdc, const RECT& r) {
    HRGN region = CreateRectRgnIndirect(&r);
    SelectClipRgn(hdc, region);
    DeleteObject(region);
}

}  // namespace

bool VLMapViewImpl::MakePageScreen(HDC hdc, const GeoRect& map_rect, const RECT& page,
                                   std::unique_ptr<TScreen>* out) {
    if (!project_ || !hdc || check_page(hdc, page) != page_check::ok) return false;
    *out = page_screen(project_, hdc, map_rect, page);
    return true;
}

bool VLMapViewImpl::PrintMap(HDC hdc, const GeoRect& map_rect, RECT* page, bool notice) {
    if (!project_ || !hdc || !page) return false;
    page_check check = check_page(hdc, *page);
    if (check == page_check::refused) {
        platform::message_box(unicore::to_utf8(name_), "Очень большой размер листа",
                              platform::MB_OK);
        return false;
    }
    if (check != page_check::ok) return false;
    RECT r;
    {
        page_scope scope(hdc);
        std::unique_ptr<TScreen> s = page_screen(project_, hdc, map_rect, *page);
        s->MapRectToDevice(map_rect, &r);
        r.right = std::min<LONG>(r.right, GetDeviceCaps(hdc, HORZRES));
        r.bottom = std::min<LONG>(r.bottom, GetDeviceCaps(hdc, VERTRES));
        clip_to(hdc, r);
        project_->Draw(s.get(), 0, kDrawPrinter, nullptr);
        for (IVLTool* t : tools_)
            if (t->IsPrintable()) t->Print(s.get());
        {
            graphic_pass pass(this);
            for (std::size_t i = 0; i < graphics_.size(); ++i)
                if (IVLGraphic* g = graphics_[i]) g->DrawOnDevice(s.get());
        }
    }
    if (notice) {
        std::u16string text = unicore::load_resource_string(kPrintNoticeString);
        LOGFONTW lf{};
        lf.lfHeight = static_cast<LONG>(-21 * units_per_tenth_mm(hdc));
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = RUSSIAN_CHARSET;
        lf.lfPitchAndFamily = 0x20;  // FF_SWISS
        std::u16string face = u"Arial";
        std::copy(face.begin(), face.end(), lf.lfFaceName);
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ old = ::SelectObject(hdc, font);
        int mode = SetBkMode(hdc, OPAQUE);
        COLORREF back = SetBkColor(hdc, RGB(255, 255, 255));
        COLORREF fore = SetTextColor(hdc, RGB(0, 0, 0));
        SIZE size{0, 0};
        GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &size);
        TextOutW(hdc, std::max<LONG>(0, r.right - size.cx - 10),
                 std::max<LONG>(0, r.bottom - size.cy - 5), text.c_str(),
                 static_cast<int>(text.size()));
        SetTextColor(hdc, fore);
        SetBkColor(hdc, back);
        SetBkMode(hdc, mode);
        ::SelectObject(hdc, old);
        DeleteObject(font);
    }
    *page = r;
    return true;
}

bool VLMapViewImpl::MapRectToPage(HDC hdc, const GeoRect& map_rect, RECT* page) {
    if (!page) return false;
    std::unique_ptr<TScreen> s;
    if (!MakePageScreen(hdc, map_rect, *page, &s)) return false;
    s->MapRectToDevice(map_rect, page);
    return true;
}

bool VLMapViewImpl::PageRectToMap(HDC hdc, GeoRect* map_rect, const RECT& page) {
    if (!map_rect) return false;
    // The page shows the map rectangle given in (the full extent without one).
    GeoRect shown = map_rect->IsEmpty() && project_ ? project_->GetExtent() : *map_rect;
    std::unique_ptr<TScreen> s;
    if (!MakePageScreen(hdc, shown, page, &s)) return false;
    s->DeviceRectToMap(page, map_rect);
    return true;
}

bool VLMapViewImpl::DrawToDC(HDC hdc, const GeoRect& map_rect, RECT* rect) {
    if (!project_ || !hdc || !rect) return false;
    if (GetDeviceCaps(hdc, HORZRES) <= 0 || GetDeviceCaps(hdc, HORZSIZE) <= 0) return false;
    RECT r;
    {
        page_scope scope(hdc);
        std::unique_ptr<TScreen> s = page_screen(project_, hdc, map_rect, *rect);
        s->MapRectToDevice(map_rect, &r);
        clip_to(hdc, r);
        HBRUSH back = CreateSolidBrush(static_cast<COLORREF>(project_->GetOption(kOptBackground)));
        FillRect(hdc, &r, back);
        DeleteObject(back);
        project_->Draw(s.get(), 0, kDrawDevice, nullptr);
    }
    *rect = r;
    return true;
}
