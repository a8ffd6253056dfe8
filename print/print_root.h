// The top of a printed sheet: the root element with its six parts, the
// header of every page (logo, title, page number), the map fragment with
// the callouts opened on it, and the callout set that prints the numbered
// callouts as cards below the map.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "geometry/geo_rect.h"
#include "map/style/raster.h"
#include "print/print_context.h"
#include "print/print_element.h"
#include "print/print_html.h"

class VLCallout;

namespace gdi {
struct metafile_object;
}

namespace NorvPrint {

class MainPrintElement : public PrintElementAndJobImpl, public IPreviewActiveElementInt {
public:
    explicit MainPrintElement(PrintCityContext* context) : context_(context) {}
    IPreviewActiveElementInt* GetPreviewActive() override { return this; }
    PrintCityContext* GetContext() const { return context_; }

    void DrawPreview(HDC dc, const RECT& preview, const RECT& page, int page_number,
                     int piece) override;
    bool OnMouseMessage(UINT message, WPARAM wparam, LPARAM lparam, const RECT& preview,
                        const RECT& page, int page_number, int piece) override;
    void SetPrintedOnly(bool printed_only) override;

protected:
    void PrepareLayoutManager(HDC dc, const RECT& every_page, const RECT& first_page) override;

private:
    PrintCityContext* context_;
};

class HeaderPrintElement : public IPrintElement,
                           public IElementPrintJob,
                           public std::enable_shared_from_this<HeaderPrintElement> {
public:
    explicit HeaderPrintElement(PrintCityContext* context);
    int GetWidth(HDC, int available) override { return available; }
    PrintJobPtr CreatePrintJob(HDC dc) override;
    bool IsRepeated() const override { return true; }
    RECT PrintPage(HDC dc, const RECT& offered) override { return Step(dc, offered, true); }
    RECT MeasurePage(HDC dc, const RECT& offered) override { return Step(dc, offered, false); }
    bool HasMorePages() override { return false; }
    bool SkipTo(int pages_done) override;
    const std::u16string& GetTitle() const { return title_; }

private:
    RECT Step(HDC dc, const RECT& offered, bool draw);
    int counter_ = 0;
    std::shared_ptr<VLImage> logo_;
    std::vector<uint32_t> logo_bits_;  // 32-bit rows, top-down
    std::u16string title_;
};

// Map, page and preview coordinates of the printed map.
class MapCoordConverter {
public:
    MapCoordConverter(bool x_right, bool y_up) : x_right_(x_right), y_up_(y_up) {}
    void Set(const RECT& preview, const RECT& page, const GeoRect& extent) {
        preview_ = preview, page_ = page, extent_ = extent;
    }
    // (-1, -1) when a rectangle it needs is empty or the point lies outside.
    POINT MapToPreview(GeoPoint p) const { return MapTo(p, preview_); }
    POINT MapToPage(GeoPoint p) const { return MapTo(p, page_); }
    GeoPoint PreviewToMap(POINT q) const { return ToMap(q, preview_); }
    GeoPoint PageToMap(POINT q) const { return ToMap(q, page_); }
    POINT PreviewToPage(POINT q) const;
    POINT PageToPreview(POINT q) const;
    SIZE PreviewSizeToPage(SIZE s) const;
    SIZE PageSizeToPreview(SIZE s) const;
    const RECT& GetPreviewRect() const { return preview_; }
    const RECT& GetPageRect() const { return page_; }
    const GeoRect& GetMapExtent() const { return extent_; }

private:
    POINT MapTo(GeoPoint p, const RECT& r) const;
    GeoPoint ToMap(POINT q, const RECT& r) const;
    bool x_right_, y_up_;
    RECT preview_{}, page_{};
    GeoRect extent_;
};

// One map callout as it prints: on the map as a balloon with its content
// (full view) or with a numbered marker whose content is then a card of the
// callout set (simple view).
class CalloutPrintElement : public IPrintElement {
public:
    CalloutPrintElement(const VLCallout& callout);
    ~CalloutPrintElement() override;

    int GetWidth(HDC dc, int available) override;
    PrintJobPtr CreatePrintJob(HDC dc) override;

    void SetLabel(const std::u16string& label);
    const std::u16string& GetLabel() const { return label_; }
    void SetFullMode(bool full);
    bool IsFullMode() const { return full_; }
    bool IsPrinting() const { return printing_; }
    void SetPrinting(bool on) { printing_ = on; }
    bool IsFullViewAllowed() const { return full_allowed_; }
    void Prepare(HDC dc);
    void CheckSize(HDC dc, const RECT& map_rect);
    void Draw(HDC dc, const MapCoordConverter& converter);
    const RECT& GetBalloonRect() const { return balloon_; }
    GeoPoint GetAnchor() const { return anchor_; }
    // The callout it was made of (compared, never followed).
    const void* GetCallout() const { return callout_; }
    // The documents (exact texts).
    std::u16string MakeCardDocument() const;
    const std::u16string& GetSimpleHTML() const { return simple_html_; }
    // The size of the picture in hundredths of a millimetre.
    SIZE GetPictureSize() const { return SIZE{pic_w_, pic_h_}; }

private:
    void RebuildSimple();
    const void* callout_;
    GeoPoint anchor_, balloon_centre_;
    std::u16string title_, full_html_, simple_html_, label_;
    std::shared_ptr<IImageMap> images_;
    int marker_w_mm_ = 9, marker_h_mm_ = 9;
    PrintTextFont font_;
    bool printing_ = true, full_ = true, full_allowed_ = true;
    bool dirty_ = true;
    gdi::metafile_object* picture_ = nullptr;
    int pic_w_ = 0, pic_h_ = 0;  // hundredths of a millimetre
    int dpi_x_ = 0, dpi_y_ = 0;
    bool offset_set_ = false;
    int offset_x_ = 0, offset_y_ = 0;  // anchor to balloon centre, hundredths of a mm
    RECT balloon_{0, 0, 0, 0};
};
using CalloutElementPtr = std::shared_ptr<CalloutPrintElement>;

class MapPrintElement : public IPrintElement,
                        public IElementPrintJob,
                        public IPreviewActiveElementInt,
                        public IPrintElementContainerInt,
                        public std::enable_shared_from_this<MapPrintElement> {
public:
    // counter: the print service's callout counter.
    MapPrintElement(PrintCityContext* context, int* counter);
    ~MapPrintElement() override;

    int GetWidth(HDC, int available) override { return available; }
    PrintJobPtr CreatePrintJob(HDC dc) override;
    IPrintElementContainerInt* GetContainerInt() override { return this; }
    IPreviewActiveElementInt* GetPreviewActive() override { return this; }
    RECT PrintPage(HDC dc, const RECT& offered) override { return Step(dc, offered, true); }
    RECT MeasurePage(HDC dc, const RECT& offered) override { return Step(dc, offered, false); }
    bool HasMorePages() override { return false; }

    // The map fills the whole sheet (true) or shows the map window's extent.
    void SetFillSheet(bool fill) { fill_sheet_ = fill; }
    bool GetFillSheet() const { return fill_sheet_; }
    RECT GetVisibleFragmentRect() const { return visible_rect_; }
    RECT GetMapRect() const { return map_rect_; }
    const GeoRect& GetPrintedExtent() const { return printed_; }

    // The callouts: adding from outside is refused (-1); the enabled flag
    // is a callout's printing switch.
    int AddElement(PrintElementPtr, bool) override { return -1; }
    void SetElementEnabled(int position, bool enabled) override;
    bool IsElementEnabled(int position) const override;
    PrintElementPtr GetElement(int position) const override;
    int GetCount() const override { return static_cast<int>(callouts_.size()); }
    CalloutElementPtr GetCallout(int position) const;

    void DrawPreview(HDC dc, const RECT& preview, const RECT& page, int page_number,
                     int piece) override;
    bool OnMouseMessage(UINT, WPARAM, LPARAM, const RECT&, const RECT&, int, int) override {
        return false;
    }
    void SetPrintedOnly(bool printed_only) override { printed_only_ = printed_only; }

private:
    RECT Step(HDC dc, const RECT& offered, bool draw);
    void Synchronise(HDC dc, const RECT& map_rect);
    void Number();
    PrintCityContext* context_;
    int* counter_;
    bool fill_sheet_ = false;
    bool printed_only_ = false;
    RECT visible_rect_{0, 0, 0, 0}, map_rect_{0, 0, 0, 0};
    GeoRect printed_;
    MapCoordConverter converter_;
    std::vector<CalloutElementPtr> callouts_, parked_;
};

// The numbered callouts' cards in columns, closed by a grey rule.
class CalloutSetPrintElement : public PrintElementAndJobWithColumnLayoutImpl {
public:
    explicit CalloutSetPrintElement(std::shared_ptr<MapPrintElement> map);
    IPrintElementContainerInt* GetContainerInt() override { return &view_; }

protected:
    IPrintElementContainerInt* GetContainer() override { return &view_; }
    RECT PrintPageImpl(HDC dc, int page, const RECT& offered, bool draw) override;

private:
    // The map's callouts, enabled when printing and in simple view.
    class container_view : public IPrintElementContainerInt {
    public:
        explicit container_view(std::shared_ptr<MapPrintElement> map) : map_(std::move(map)) {}
        int AddElement(PrintElementPtr, bool) override { return -1; }
        void SetElementEnabled(int p, bool e) override { map_->SetElementEnabled(p, e); }
        bool IsElementEnabled(int p) const override;
        PrintElementPtr GetElement(int p) const override { return map_->GetElement(p); }
        int GetCount() const override { return map_->GetCount(); }

    private:
        std::shared_ptr<MapPrintElement> map_;
    } view_;
    std::shared_ptr<SharedHTMLPrinter> separator_;
};

}  // namespace NorvPrint
