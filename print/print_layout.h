// Page layout of a container's children: the task layout records, for each
// child, the pages it occupies and its pieces on each (the rectangle its job
// filled and the one it was offered); the layout managers fill it.
//
// The simple manager stacks the children one below the other, 5 mm apart;
// the column manager puts the children that are narrow enough into columns
// (2 mm apart, columns 10 mm apart) and balances the columns of a run's last
// page.  Repeated children (the header) take the top of every page.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "print/print_element.h"

namespace NorvPrint {

// A layout stops here: a printout of more pages is refused with an error.
constexpr int kMaxPrintPages = 5000;

class IPrintTaskLayout {
public:
    virtual ~IPrintTaskLayout() = default;
    virtual int GetPieceCount(const IPrintElement* element, int page) const = 0;
    // All-zero rectangles for an index or page the layout does not have.
    virtual RECT GetPieceSourceRect(const IPrintElement* element, int page, int index) const = 0;
    virtual RECT GetPieceTargetRect(const IPrintElement* element, int page, int index) const = 0;
    // -1 for an element the layout does not know.
    virtual int GetFirstPage(const IPrintElement* element) const = 0;
    virtual int GetLastPage(const IPrintElement* element) const = 0;
    virtual int GetPageCount() const = 0;
};

class PrintTaskLayout : public IPrintTaskLayout {
public:
    int GetPieceCount(const IPrintElement* element, int page) const override;
    RECT GetPieceSourceRect(const IPrintElement* element, int page, int index) const override;
    RECT GetPieceTargetRect(const IPrintElement* element, int page, int index) const override;
    int GetFirstPage(const IPrintElement* element) const override;
    int GetLastPage(const IPrintElement* element) const override;
    int GetPageCount() const override { return page_count_; }

    void AddPiece(const IPrintElement* element, int page, const RECT& source, const RECT& target);
    void RemovePiece(const IPrintElement* element, int page, int index);
    void SetPageCount(int n) { page_count_ = n; }

private:
    struct piece {
        RECT source, target;
    };
    struct page_entry {
        int page;
        std::vector<piece> pieces;
    };
    const page_entry* Find(const IPrintElement* element, int page) const;
    // Page entries stand in increasing page order.
    std::map<const IPrintElement*, std::vector<page_entry>> elements_;
    int page_count_ = 0;
};

class IPrintPageMeasurer {
public:
    virtual ~IPrintPageMeasurer() = default;
    virtual RECT GetPageRect(int page) = 0;
};

class IPrintTaskLayoutManager {
public:
    virtual ~IPrintTaskLayoutManager() = default;
    // Null when there is nothing to lay out.
    virtual std::shared_ptr<IPrintTaskLayout> Place(IPrintElementContainerInt* container, HDC dc,
                                                    IPrintPageMeasurer& measurer) = 0;
    // Every page offers page_rect, the first one first_rect unless empty.
    std::shared_ptr<IPrintTaskLayout> Place(IPrintElementContainerInt* container, HDC dc,
                                            const RECT& page_rect, const RECT& first_rect);
};

class NorvPrintSimpleLayoutManager : public IPrintTaskLayoutManager {
public:
    using IPrintTaskLayoutManager::Place;
    std::shared_ptr<IPrintTaskLayout> Place(IPrintElementContainerInt* container, HDC dc,
                                            IPrintPageMeasurer& measurer) override;
};

class NorvPrintColumnLayoutManager : public NorvPrintSimpleLayoutManager {
public:
    explicit NorvPrintColumnLayoutManager(int columns) : columns_(columns > 0 ? columns : 1) {}
    using IPrintTaskLayoutManager::Place;
    std::shared_ptr<IPrintTaskLayout> Place(IPrintElementContainerInt* container, HDC dc,
                                            IPrintPageMeasurer& measurer) override;
    // Values below 1 are ignored.
    void SetColumnCount(int n) {
        if (n > 0) columns_ = n;
    }
    int GetColumnCount() const { return columns_; }

private:
    int columns_;
};

}  // namespace NorvPrint
