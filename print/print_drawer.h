// NorvPrintDrawer: pages of a root print element for the preview and the
// print job.  It lays the root out lazily on the DC in use (again when the
// DC's resolution differs from the one laid out at), answers the page count
// and draws one page at a time.
//
// The root's job is a page counter over the recorded layout, so a page is
// drawn by placing the job before it at once rather than by stepping it
// through every earlier page: page P costs what page P holds.
#pragma once

#include <functional>
#include <memory>

#include "print/print_element.h"

namespace NorvPrint {

// What a print job asks of the pages it prints.
class IPrintJobInfo {
public:
    virtual ~IPrintJobInfo() = default;
    virtual void BeginPrintJob(HDC dc) = 0;
    virtual void EndPrintJob(HDC dc, bool aborted) = 0;
    virtual void PrePrintPage(int page, HDC dc) = 0;
    virtual bool PrintPage(int page, HDC dc) = 0;
    virtual void PostPrintPage(int page, HDC dc) = 0;
    virtual bool IsValidPage(int page) = 0;
};

class NorvPrintDrawer : public IPrintJobInfo {
public:
    // The area of a page that the layout may fill, in the DC's units.
    using PrintableRect = std::function<RECT(HDC)>;

    explicit NorvPrintDrawer(PrintableRect printable);

    void SetRoot(PrintElementPtr root);
    const PrintElementPtr& GetRoot() const { return root_; }
    void Layout(HDC dc);
    int GetPageCount() const;
    bool IsLaidOut() const { return laid_out_; }
    void ClearLayout();
    void BeginPrinting();
    void EndPrinting();
    bool IsPrinting() const { return printing_; }

    // IPrintJobInfo
    void BeginPrintJob(HDC) override {}
    void EndPrintJob(HDC, bool) override {}
    void PrePrintPage(int page, HDC dc) override;
    bool PrintPage(int page, HDC dc) override;
    void PostPrintPage(int, HDC) override {}
    bool IsValidPage(int page) override;

private:
    void PassPrinting();
    PrintableRect printable_;
    PrintElementPtr root_;
    bool laid_out_ = false;
    bool printing_ = false;
    int dpi_x_ = 0, dpi_y_ = 0;  // of the DC laid out on
};

}  // namespace NorvPrint
