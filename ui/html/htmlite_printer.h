// Paged printing of HTML: PrintEx holds the engine's print view (media
// "print") and binds its callbacks to virtual operations; HTMLitePrinter
// lays one document out at a fixed width on a printer DC and prints it page
// by page, each page as tall as the caller's page rectangle.
//
// Units: widths and heights given and answered are the DC's logical units
// ("device units"); the engine lays out in 96-dpi pixels.  Conversions go
// through hundredths of a millimetre: with MulDiv(v, 2540, LOGPIXELSX) (or
// LOGPIXELSY) in MM_TEXT and the isotropic and anisotropic modes, through
// the fixed unit of the other map modes otherwise.
//
// SetPageRect answers the height (device units) that the content takes on
// that page: the break the engine chose, cut to where the body's content
// ends on the last page, and 0 when the width is not the run's width or no
// page remains.  (Callers that only test it against zero, "pages remain",
// get the same answer.)
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "map/style/raster.h"
#include "platform/gdi/gdi.h"
#include "platform/html/view.h"

class PrintEx {
public:
    explicit PrintEx(const std::string& media = "print");
    virtual ~PrintEx();
    PrintEx(const PrintEx&) = delete;
    PrintEx& operator=(const PrintEx&) = delete;

    // Destroys the print view once; a second call does nothing.
    void Detach();

protected:
    // Data request: the picture of a name (the image map's).
    virtual std::shared_ptr<const imaging::picture> OnDataRequest(const std::string& name) {
        return nullptr;
    }
    // The engine's notification: ignored by this program.
    virtual void OnNotification() {}
    // Page breaking: the document position (pixels) of the break after
    // `from` for a page of page_height pixels.
    virtual int OnPageBreak(int from, int page_height);

    html::view* View() { return view_.get(); }

private:
    class data_bridge;
    std::unique_ptr<html::view> view_;
};

class HTMLitePrinter : public PrintEx {
public:
    static constexpr int kMinPrintWidth = 700;

    HTMLitePrinter();
    ~HTMLitePrinter() override;

    // Refused (false) while printing.
    bool LoadHtml(const std::u16string& text);
    void SetDataSource(std::shared_ptr<IImageMap> images);
    // The content's width and height laid out at a width (device units);
    // 0 before a document is loaded and while printing; 1 on failure.
    int MeasureContentWidth(HDC dc, int width);
    int MeasureContentHeight(HDC dc, int width);
    // Starts a run at a fixed width; false without a document or while a
    // run is on.
    bool BeginPrint(HDC dc, int width);
    int SetPageRect(const RECT& page);
    // Where the next page would begin (pixels of the layout), and whether
    // that page, given this rectangle, would have to cut a line, an image
    // or a table row that begins on it (nothing lets it break before).
    int NextPageStart() const { return PageStart(page_); }
    bool WouldCutContent(const RECT& page);
    // Draws the current page at the page rectangle's corner when render is
    // set, and moves to the next page.
    void PrintPage(HDC dc, bool render);
    bool HasMorePages();
    void Reset();
    // Every element gets overflow-x and overflow-y "none".
    void RemoveOverflow();
    // Every element but hr elements gets the style declaration.
    void SetStyleAll(const std::string& name, const std::string& value);
    html::element GetRootElement();

    int GetPageCount() const { return static_cast<int>(breaks_.size()); }
    int GetCurrentPage() const { return page_; }
    bool IsPrinting() const { return printing_; }
    // The page breaks found so far (document pixels, the end of each page).
    const std::vector<int>& GetPageBreaks() const { return breaks_; }

    // Conversions of one DC's units (public for the element print jobs).
    static int DeviceToPixels(HDC dc, int value, bool vertical);
    static int PixelsToDevice(HDC dc, int pixels, bool vertical);

protected:
    std::shared_ptr<const imaging::picture> OnDataRequest(const std::string& name) override;
    int OnPageBreak(int from, int page_height) override;

private:
    bool LayOut(HDC dc, int width);
    int PageStart(int index) const { return index == 0 ? 0 : breaks_[index - 1]; }

    std::shared_ptr<IImageMap> images_;
    bool loaded_ = false;
    bool printing_ = false;
    HDC dc_ = nullptr;
    int width_ = 0;  // device units
    RECT page_rect_{};
    int page_ = 0;
    std::vector<int> breaks_;
    int last_break_height_ = 0;  // device units
};

// The helpers of the print elements (names of the later parts of the
// program for HTMLitePrinter::RemoveOverflow and SetStyleAll).
namespace print_helpers {
void remove_scrolls(HTMLitePrinter& printer);
void set_attrib(HTMLitePrinter& printer, const std::string& name, const std::string& value);
}  // namespace print_helpers
