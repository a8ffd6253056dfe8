// DirectoryViewGrid: the window in which a directory page shows the result
// of a search, one row per result, each row a view cell that draws a card.
//
// The grid owns the rows, stacks and scrolls them (its own vertical scroll
// bar, always shown, and the wheel), paints the zebra backgrounds and lets
// every cell in the paint's clip draw itself clipped to its row; it routes
// the mouse to the cell under it (hover, capture, click, cursor), answers
// tool tips, offers a context menu (collapse, expand, copy and the cell's
// own items) and, with no rows, says what was searched for and that nothing
// was found.  Cells reach it back through its IDirectoryView object.
//
// Rows are measured lazily: a new result list or a new width gives every
// row an estimate (its last height, else the mean of the rows measured so
// far), the rows in view are measured at once and the others at idle time;
// whenever heights change the row at the top of the view stays where it is.
// Rows far from view let go of their laid-out documents.  A row is at most
// kMaxRowHeight pixels high.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/com_wrapper.h"
#include "api/directory_view.h"
#include "directory/directory_result_list.h"
#include "directory/row_fade.h"
#include "directory/view_context.h"
#include "platform/com/com_object.h"
#include "platform/win32/window_constants.h"
#include "ui/banners/window_impl.h"
#include "ui/ribbon/ribbon_tooltips_helper.h"

namespace NorvDirectory {

class DirectoryViewCOMObject;
struct GridMenuTargets;

class DirectoryViewGrid : public NorvUI::WindowImpl,
                          public DirectoryAnimationHost,
                          public WrapperContentBase {
public:
    using DirectoryAnimation = NorvDirectory::DirectoryAnimation;

    static constexpr const char16_t* kClassName = u"Norv_DirectoryViewGrid";
    static constexpr DWORD kStyle =
        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL | WS_TABSTOP;
    // The estimate of a row before anything was measured.
    static constexpr int kDefaultRowEstimate = 80;
    static constexpr int kMaxRowHeight = 1000000;
    // Rows measured in one idle pass at most.
    static constexpr int kIdleBatch = 8;
    // Empty text: string 466.
    static constexpr unsigned kNothingFoundString = 466;

    // The animation's window is made here (std::runtime_error "Cannot
    // create director animation window" when it is not).
    DirectoryViewGrid(DirectoryViewContext* context, NorvCore::IDirectoryViewCellFactory* factory);
    ~DirectoryViewGrid() override;

    // Creates the window as a child of parent; null when it is not made.
    HWND Create(HWND parent, const RECT& rect, UINT id = 0);

    // Shows a new result list (null: none).  A failing factory aborts with
    // its error (_com_error or std::runtime_error); the rows made so far
    // stay, unbound, and the previous list stays current.
    void SetResults(std::shared_ptr<DirectoryResultList> list);
    const std::shared_ptr<DirectoryResultList>& GetResults() const { return results_; }

    // The tool tip at a point of the window (relative to its top-left
    // corner), its rectangle in client coordinates.
    std::optional<RibbonToolTipsHelper::ToolInfo> GetToolTipInfo(POINT point);

    // IDirectoryView through the view object.
    void OnCellChanged(NorvCore::IDirectoryViewCell* cell);
    void EnsureVisible(NorvCore::IDirectoryViewCell* cell);
    // The view object (made on first use), one reference for the caller.
    NorvCore::IDirectoryView* GetViewObject();

    // ---- state (also for tests) ----
    size_t GetRowCount() const { return rows_.size(); }
    NorvCore::IDirectoryViewCell* GetRowCell(size_t i) const { return rows_[i].cell; }
    int64_t GetRowTop(size_t i) const { return rows_[i].top; }
    int GetRowHeight(size_t i) const { return rows_[i].height; }
    bool IsRowMeasured(size_t i) const { return rows_[i].measured; }
    int64_t GetContentHeight() const;
    int64_t GetScrollY() const override { return scroll_y_; }
    int64_t GetMaxScrollY() const;
    int GetClientWidth() const;  // the cells' width: the window without the scroll bar
    int GetClientHeight() const override;
    int GetLaidOutWidth() const override { return laid_out_width_; }
    int GetLineStep() const;
    int GetPageStep() const;
    NorvCore::IDirectoryViewCell* GetActiveCell() const { return active_; }
    DirectoryAnimation& GetAnimation() { return *animation_; }
    // The row under a client point, -1 for none.
    long CellFromPoint(POINT client) const;
    // Scrolls to a content offset (clamped), with a repaint.
    void ScrollTo(int64_t y);
    // Runs the re-measuring of changed cells and of the unmeasured rows in
    // view (also at every paint and idle pass).
    void RelayoutChanged();
    // Measures up to `count` unmeasured rows nearest the view; false when
    // none is left.
    bool MeasureSome(int count);
    // Rows whose cells hold a laid-out document.
    size_t GetLiveLayoutCount() const;
    // The empty-result line built from a query description (step of the
    // empty text), for tests.
    static std::u16string DescribeSearch(const std::u16string& description);
    // Whether the grids lay out the rows coming into view side by side on
    // other threads (the default: on as many processors as the machine has
    // beside the window's, up to seven, whatever else runs) or never (one by
    // one on the window's thread, for comparison).
    enum class SideBySide { never, always };
    static void SetSideBySide(SideBySide mode);
    // How many threads beside the window's take `pieces` pieces of layout.
    static size_t SideBySideHelpers(size_t pieces);

    // ---- context menu and clipboard ----
    // The menu of the row under a screen point; false when there is none
    // (the message then goes on to default processing).
    bool OnContextMenu(POINT screen);
    // Copies the controller's card: "HTML Format" and CF_UNICODETEXT.  When
    // the clipboard cannot be taken or the data not handed over, nothing
    // stays on it, the blocks are freed, the user is told "Не удалось
    // скопировать карточку в буфер обмена." and the result is false.
    bool CopyCellToClipboard(NorvCore::IDirectoryClipboardViewCellController* controller);

    // ---- DirectoryAnimationHost ----
    bool FindCellRow(NorvCore::IDirectoryViewCell* cell, int64_t* top, int* height) override;
    HWND GetVisibleWindow() const override;
    NorvPaintManager* GetTheme() const override;

    // The scroll bar's width.
    static int ScrollBarWidth();

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override;

private:
    struct Row {
        NorvCore::IDirectoryViewCellPtr cell;
        int64_t top = 0;
        int height = 0;
        bool measured = false;
        bool changed = false;
        bool known = false;  // measured at least once since it was bound
        bool live = false;   // the cell may hold a laid-out document
    };

    void DropRow(Row& row);
    void FullLayout();
    // Measures row i at the client width; false when its height stayed.
    bool MeasureRow(size_t i, HDC dc);
    HDC MeasuringDC();
    void RecomputeTops(size_t from = 0);
    // Keeps the row at the top of the view in place while heights change.
    struct Anchor {
        long row = -1;
        int64_t offset = 0;
    };
    Anchor TakeAnchor() const;
    void RestoreAnchor(const Anchor& a);
    void EnsureViewMeasured();
    // Lays out the documents of these rows side by side (on other threads
    // while this one waits) for the measures that follow.
    void LayOutSideBySide(const std::vector<size_t>& rows);
    void DropFarLayouts();
    // Where the next wheel step in the direction of the last scroll will
    // show (content coordinates); its rows are laid out at idle time.
    void PrefetchRange(int64_t* top, int64_t* bottom) const;
    bool Prefetch(int count);
    int EstimateHeight() const;
    size_t FirstRowBelow(int64_t y) const;  // first row whose bottom > y
    long RowOfCell(NorvCore::IDirectoryViewCell* cell) const;
    bool AnimationOn() const;
    void UpdateHover(POINT client);
    void FadeOut(size_t row);
    void Invalidate();
    void UpdateScrollBar();

    void Paint(HDC target, const RECT& clip);
    void PaintEmpty(HDC dc, const RECT& client);
    void PaintScrollBar(HDC dc);
    RECT ScrollBarRect() const;
    bool ScrollBarPress(POINT p);
    void OnWheel(int delta);
    bool PreTranslate(MSG& msg);
    bool OnIdle();

    DirectoryViewContext* context_;
    NorvCore::IDirectoryViewCellFactoryPtr factory_;
    std::vector<Row> rows_;
    std::shared_ptr<DirectoryResultList> results_;
    int laid_out_width_ = 0;
    bool layout_pending_ = false;
    int64_t scroll_y_ = 0;
    NorvCore::IDirectoryViewCell* active_ = nullptr;
    POINT down_{0, 0};
    bool captured_ = false;
    // The scroll bar: a thumb being dragged (the press point and offset).
    bool dragging_thumb_ = false;
    int drag_from_ = 0;
    int64_t drag_scroll_ = 0;
    int wheel_rest_ = 0;
    int scroll_dir_ = 1;
    // Sums of the measured heights, for the estimate.
    int64_t measured_sum_ = 0;
    int64_t measured_count_ = 0;
    bool animation_read_ = false;
    bool animation_on_ = true;
    std::unique_ptr<DirectoryAnimation> animation_;
    std::unique_ptr<GridMenuTargets> menu_;
    void FreeBuffer();
    HDC buffer_dc_ = nullptr;
    HBITMAP buffer_bitmap_ = nullptr;
    HGDIOBJ buffer_old_ = nullptr;
    void* buffer_bits_ = nullptr;
    int buffer_w_ = 0, buffer_h_ = 0;
    HDC measure_dc_ = nullptr;
    HBITMAP measure_bitmap_ = nullptr;
    HGDIOBJ measure_old_ = nullptr;
    message_pump* loop_ = nullptr;
    int filter_id_ = 0, idle_id_ = 0;
    bool in_relayout_ = false;
    std::vector<std::pair<NorvCore::IDirectoryViewCell*, uint32_t>> row_index_;  // sorted
    std::vector<size_t> live_rows_;
    size_t unmeasured_ = 0;
    size_t idle_down_ = 0;
    size_t idle_up_ = 0;
    DirectoryViewCOMObject* view_object_ = nullptr;
};

// The public IDirectoryView of a grid; its calls answer E_FAIL once the
// grid is gone.
class DirectoryViewCOMObject
    : public com_object<DirectoryViewCOMObject, NorvCore::IDirectoryView, NorvPrivate::ICOMWrapper>,
      public WrapperCOMBase<DirectoryViewGrid> {
public:
    HRESULT OnCellChanged(NorvCore::IDirectoryViewCell* cell) override;
    HRESULT EnsureVisible(NorvCore::IDirectoryViewCell* cell) override;
    void SetContent(void* content) override { SetContentPointer(content); }

protected:
    friend class com_object<DirectoryViewCOMObject, NorvCore::IDirectoryView,
                            NorvPrivate::ICOMWrapper>;
    explicit DirectoryViewCOMObject(DirectoryViewGrid* grid) : WrapperCOMBase(grid) {}
};

}  // namespace NorvDirectory
