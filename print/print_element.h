// Print elements: anything printed on a sheet (the header, the criteria
// line, the map fragment, the comment, the callouts, the directory cards).
//
// Elements form a tree.  A container element places its enabled children on
// pages through a layout manager (print_layout.h), which records where every
// piece of every child went; the container's own print job later draws its
// page by replaying its children's jobs into the recorded rectangles.  All
// geometry is in device units of the DC printed on; millimetres are turned
// into device units with the DC's LOGPIXELSX / LOGPIXELSY.
//
// The interfaces are plain C++ classes held by shared pointers: they are the
// program's own and never leave it.  Failures are exceptions.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win32/window_types.h"

namespace NorvPrint {

class IPrintTaskLayout;
class IPrintTaskLayoutManager;
class IPrintElementLayoutManagerInt;
class IPrintElementContainerInt;
class IPreviewActiveElementInt;

// Hundredths of a millimetre in device units of a DC, and back.
int HmmToDeviceX(HDC dc, int hmm);
int HmmToDeviceY(HDC dc, int hmm);
int DeviceToHmmX(HDC dc, int units);
int DeviceToHmmY(HDC dc, int units);

inline int Width(const RECT& r) { return r.right - r.left; }
inline int Height(const RECT& r) { return r.bottom - r.top; }

// A job steps through an element's pages: each call lays out (and, for
// PrintPage, draws) the next piece into the offered rectangle and answers
// the rectangle it covered.
class IElementPrintJob {
public:
    virtual ~IElementPrintJob() = default;
    virtual RECT PrintPage(HDC dc, const RECT& offered) = 0;
    virtual RECT MeasurePage(HDC dc, const RECT& offered) = 0;
    virtual bool HasMorePages() = 0;
    // Places the job before page pages_done + 1 without stepping through
    // the pages before it; false when the job cannot (it must be stepped).
    virtual bool SkipTo(int pages_done) { return false; }
    // False once the job's document was taken over by a newer job of its
    // element, so that a remembered job is not carried on.
    virtual bool IsCurrent() const { return true; }
};
using PrintJobPtr = std::shared_ptr<IElementPrintJob>;

class IPrintElement {
public:
    virtual ~IPrintElement() = default;
    // The width the element needs when it may use at most `available`.
    virtual int GetWidth(HDC dc, int available) = 0;
    // A fresh job before the element's first page; null: nothing to print.
    virtual PrintJobPtr CreatePrintJob(HDC dc) = 0;
    // Placed at the top of every page (the header).
    virtual bool IsRepeated() const { return false; }
    // The element's own children and layout, when it is a container.
    virtual IPrintElementLayoutManagerInt* GetLayoutInt() { return nullptr; }
    virtual IPrintElementContainerInt* GetContainerInt() { return nullptr; }
    // What reacts in the preview window.
    virtual IPreviewActiveElementInt* GetPreviewActive() { return nullptr; }
};
using PrintElementPtr = std::shared_ptr<IPrintElement>;

// The ordered children of a container; positions never change (a disabled
// child keeps its place).
class IPrintElementContainerInt {
public:
    virtual ~IPrintElementContainerInt() = default;
    virtual int AddElement(PrintElementPtr element, bool enabled) = 0;
    virtual void SetElementEnabled(int position, bool enabled) = 0;
    virtual bool IsElementEnabled(int position) const = 0;
    virtual PrintElementPtr GetElement(int position) const = 0;
    virtual int GetCount() const = 0;
};

class IPrintElementLayoutManagerInt {
public:
    virtual ~IPrintElementLayoutManagerInt() = default;
    // Lays the enabled children out: every page offers every_page, the first
    // one first_page unless that is empty.
    virtual void Layout(HDC dc, const RECT& every_page, const RECT& first_page) = 0;
    virtual int GetPageCount() const = 0;
    virtual std::shared_ptr<IPrintTaskLayout> GetTaskLayout() const = 0;
    virtual IPrintTaskLayoutManager* GetLayoutManager() const = 0;
};

// Elements that draw an overlay in the preview window and take its mouse.
class IPreviewActiveElementInt {
public:
    virtual ~IPreviewActiveElementInt() = default;
    virtual void DrawPreview(HDC dc, const RECT& preview, const RECT& page, int page_number,
                             int piece) = 0;
    virtual bool OnMouseMessage(UINT message, WPARAM wparam, LPARAM lparam, const RECT& preview,
                                const RECT& page, int page_number, int piece) = 0;
    virtual void SetPrintedOnly(bool printed_only) = 0;
};

class PrintElementContainerImpl : public IPrintElementContainerInt {
public:
    int AddElement(PrintElementPtr element, bool enabled) override;
    void SetElementEnabled(int position, bool enabled) override;
    bool IsElementEnabled(int position) const override;
    PrintElementPtr GetElement(int position) const override;
    int GetCount() const override { return static_cast<int>(entries_.size()); }

protected:
    void Clear() { entries_.clear(); }

private:
    void Check(int position) const;
    struct entry {
        PrintElementPtr element;
        bool enabled;
    };
    std::vector<entry> entries_;
};

// An element that is a container of children, its own print job and the
// owner of a layout manager.  Its job's only state is the page counter.
class PrintElementAndJobImpl : public IPrintElement,
                               public IElementPrintJob,
                               public PrintElementContainerImpl,
                               public IPrintElementLayoutManagerInt,
                               public std::enable_shared_from_this<PrintElementAndJobImpl> {
public:
    PrintElementAndJobImpl();
    ~PrintElementAndJobImpl() override;

    // IPrintElement
    int GetWidth(HDC dc, int available) override;
    PrintJobPtr CreatePrintJob(HDC dc) override;
    IPrintElementLayoutManagerInt* GetLayoutInt() override { return this; }
    IPrintElementContainerInt* GetContainerInt() override { return GetContainer(); }

    // IElementPrintJob
    RECT PrintPage(HDC dc, const RECT& offered) override;
    RECT MeasurePage(HDC dc, const RECT& offered) override;
    bool HasMorePages() override;
    bool SkipTo(int pages_done) override;

    // IPrintElementLayoutManagerInt
    void Layout(HDC dc, const RECT& every_page, const RECT& first_page) override;
    int GetPageCount() const override;
    std::shared_ptr<IPrintTaskLayout> GetTaskLayout() const override { return layout_; }
    IPrintTaskLayoutManager* GetLayoutManager() const override { return manager_.get(); }

    // Forgets the jobs of the children kept from the page drawn last.
    void ForgetPageStarts();

protected:
    // Makes sure a configured layout manager exists.
    virtual void PrepareLayoutManager(HDC dc, const RECT& every_page, const RECT& first_page) {}
    virtual IPrintElementContainerInt* GetContainer() { return this; }
    // Prints (draw) or measures one page of the element's task layout.
    virtual RECT PrintPageImpl(HDC dc, int page, const RECT& offered, bool draw);
    void SetLayoutManager(std::shared_ptr<IPrintTaskLayoutManager> manager);

    int counter_ = 0;

private:
    RECT MeasureImpl(int page, const RECT& offered);
    RECT DrawImpl(HDC dc, int page);

    std::shared_ptr<IPrintTaskLayoutManager> manager_;
    std::shared_ptr<IPrintTaskLayout> layout_;
    // Where each child's job stands after the page drawn last: printing page
    // after page goes on from there instead of replaying each child from its
    // first page.  Valid for one task layout and one DC.
    struct page_start {
        PrintJobPtr job;
        int next_page = 0;
    };
    std::map<const IPrintElement*, page_start> starts_;
    HDC starts_dc_ = nullptr;
};

// A container laid out in columns: the column count is chosen from the
// children's widths unless the user set it.
class PrintElementAndJobWithColumnLayoutImpl : public PrintElementAndJobImpl {
public:
    // The number of columns that fit, as found at the last printed page (0
    // before); the column menu offers 1 to that many (at most 9).
    int GetFitColumns() const { return fit_; }
    void SetManualColumns(bool manual) { manual_ = manual; }
    bool IsManualColumns() const { return manual_; }
    // The column count of the layout manager (the user's choice).
    void SetColumnCount(int n);
    int GetColumnCount() const;

protected:
    void PrepareLayoutManager(HDC dc, const RECT& every_page, const RECT& first_page) override;
    RECT PrintPageImpl(HDC dc, int page, const RECT& offered, bool draw) override;

private:
    int fit_ = 0;
    bool manual_ = false;
};

}  // namespace NorvPrint
