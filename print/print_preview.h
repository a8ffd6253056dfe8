// NorvPrintPreview: the print-preview view of a city frame, shown in place
// of the standard view while the frame is in print-preview mode, and the
// print command of the standard ribbon that enters it.
//
// The preview holds the page view (NorvPrintPreviewView): one page of the
// printout at a time, fitted into the window on a grey desk with a shadow;
// the vertical scroll range is one client height per page, so scrolling
// moves from page to page.  A page is recorded once on a metafile of the
// sheet at the printer's resolution (so the preview lays out exactly as the
// printer does) and kept as a bitmap of the size it is shown at.  While the
// scroll thumb is dragged a label beside the pointer says which page it is
// on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/toolkit/multiline_edit.h"
#include "print/print_context.h"
#include "print/print_element.h"
#include "print/printer_settings.h"
#include "ui/banners/window_impl.h"
#include "ui/menus/command_button_context.h"

namespace gdi {
struct metafile_object;
}

namespace NorvPrint {

class PrintService;
class CalloutPrintElement;

// The vertical scrolling of the page view: one client height per page.
// Kept apart from the window so that its arithmetic is plain to check.
struct PreviewScroll {
    int position = 0;
    int client_height = 0;
    int page_count = 0;
    int Extent() const { return (page_count > 0 ? page_count : 1) * client_height; }
    // The largest position (the last page at the top).
    int MaxPosition() const;
    // The page a thumb position stands for: the page whose half-height
    // the position has passed, from 1 to the page count; 1 when the
    // client has no height (a minimised window).
    int PageOfTrack(int track) const;
};

// The fading highlight of elements just switched on: each entry is
// painted over the page in its colour, its opacity falling from 255 to 0
// over two seconds (on the window system's clock), then it goes.
class PrintElementHilighter {
public:
    static constexpr UINT kTimer = 2873;
    static constexpr UINT kPeriodMs = 100;
    static constexpr uint64_t kFadeMs = 2000;
    static constexpr COLORREF kRed = RGB(255, 0, 0);
    static constexpr COLORREF kFragment = RGB(104, 128, 55);

    struct Entry {
        const IPrintElement* element;
        uint64_t start;
        COLORREF colour;
        bool has_rect;
        RECT rect;  // sheet coordinates
    };
    // Replaces the element's entries by one over all its pieces.
    void Highlight(const IPrintElement* element, COLORREF colour, uint64_t now);
    void HighlightRect(const IPrintElement* element, const RECT& rect, COLORREF colour,
                       uint64_t now);
    void RemoveRect(const IPrintElement* element, const RECT& rect);
    void RemoveElement(const IPrintElement* element, uint64_t now);
    // Drops the entries older than the fade; false when none is left.
    bool Tick(uint64_t now);
    static int Opacity(const Entry& e, uint64_t now);
    const std::vector<Entry>& GetEntries() const { return entries_; }
    void Clear() { entries_.clear(); }

private:
    void drop_expired(uint64_t now);
    std::vector<Entry> entries_;
};

class NorvPrintPreviewView : public NorvUI::PaintedWindowImpl {
public:
    static constexpr const char16_t* kClassName = u"Norv_PrintPreviewView";
    static constexpr int kScrollBarWidth = 16;
    static constexpr int kPageOffset = 10;    // desk around the page
    static constexpr int kLabelMargin = 20;   // the page label from the right
    // The scroll codes of WM_VSCROLL.
    enum : int {
        kLineUp = 0, kLineDown = 1, kPageUp = 2, kPageDown = 3, kThumbPosition = 4,
        kThumbTrack = 5, kTop = 6, kBottom = 7, kEndScroll = 8
    };

    explicit NorvPrintPreviewView(PrintCityContext* context);
    ~NorvPrintPreviewView() override;

    bool Create(HWND parent);
    // On Show: without a page yet, takes the printer and shows page 1.
    void Initialise();
    // On Hide: the page goes; the next Initialise starts at page 1.
    void Release();
    bool HasPage() const { return has_page_; }

    // Shows page n (the nearest valid page below it); scroll puts the
    // scroll position at that page.
    void SetPage(int n, bool scroll);
    // Renders the current page again (the elements or margins changed).
    void Refresh();
    // The printer or its paper changed: lays out again.
    void OnPrinterChanged();
    int GetCurrentPage() const { return current_page_; }
    int GetPageCount() const;

    // A WM_VSCROLL of the given code (track: the thumb position).
    void VScroll(int code, int track);
    const PreviewScroll& GetScroll() const { return scroll_; }
    // The page as shown, in client coordinates (empty without a page).
    RECT GetPageRect() const;
    // The sheet's size in device units of the printer (0 without a page).
    SIZE GetSheetSize() const { return sheet_; }
    // Converts a client point to the sheet's device units and back.
    POINT ClientToSheet(POINT client) const;
    POINT SheetToClient(POINT sheet) const;

    bool IsPageLabelShown() const { return label_.shown; }
    const std::u16string& GetPageLabelText() const { return label_.text; }
    RECT GetPageLabelRect() const { return label_.rect; }
    // Bitmap rebuilds of the page (each a play of the page's metafile).
    int GetCacheRebuilds() const { return cache_rebuilds_; }
    // The column container under a client point of the current page (the
    // directory's or the callouts' cards), or null.
    std::shared_ptr<PrintElementAndJobWithColumnLayoutImpl> ColumnContainerAt(POINT client) const;
    // The callout whose balloon lies under a client point of the current
    // page (the topmost one), or null.
    std::shared_ptr<CalloutPrintElement> CalloutAt(POINT client) const;
    // Where a callout's balloon was last drawn, in client coordinates.
    RECT GetBalloonClientRect(const CalloutPrintElement& callout) const;
    // The commands of a client point's menu: a callout's view and printing
    // switches, the column commands of the container there.
    std::vector<_com_ptr_t<IUnknown>> ContextCommands(POINT client) const;
    // The menu of a client point; false when there is nothing to offer.
    bool ShowContextMenu(POINT client);
    // An element switched on (highlighted) or off (its highlight goes).
    void OnElementSwitched(const IPrintElement* element, bool on);
    PrintElementHilighter& GetHighlighter() { return highlighter_; }
    bool IsHighlightTimerRunning() const { return timer_running_; }

protected:
    void OnPaint(HDC dc, const RECT& dirty) override;
    LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override;

private:
    struct PageLabel {
        bool shown = false;
        int cursor_y = 0;
        int page_count = 0;
        int last_page = -1;
        RECT rect{};
        std::u16string text;
    };

    PrintService* service() const;
    bool ensure_layout();
    void render(int page);
    void drop_page();
    void drop_cache();
    void update_scroll(bool keep_page);
    void scroll_to(int position);
    void start_label(int cursor_y);
    void set_label_page(int page);
    void hide_label();
    RECT scroll_bar_rect() const;
    RECT thumb_rect() const;
    void draw_page(HDC dc, const RECT& page);
    void draw_scroll_bar(HDC dc);
    bool on_mouse(UINT msg, WPARAM wparam, LPARAM lparam);

    PrintCityContext* context_;
    bool has_page_ = false;
    int current_page_ = 0;
    gdi::metafile_object* page_ = nullptr;
    SIZE sheet_{0, 0};
    int dpi_ = 0;
    PreviewScroll scroll_;
    PageLabel label_;
    // The bitmap cache of the page as shown.
    HDC cache_dc_ = nullptr;
    HBITMAP cache_bitmap_ = nullptr;
    HGDIOBJ cache_old_ = nullptr;
    RECT cache_rect_{};
    bool cache_invalid_ = true;
    int cache_rebuilds_ = 0;
    void paint_highlights(HDC dc);
    PrintElementHilighter highlighter_;
    bool timer_running_ = false;
    // The thumb being dragged: the pointer's offset into the thumb.
    bool dragging_ = false;
    int drag_offset_ = 0;
};

// The comment field of the panel: several lines, with the grey prompt
// "Введите текст комментария, который будет добавлен на лист макета" while
// it is empty and not being typed in.
class PrintPreviewCommentEdit : public CXTPMultiLineEdit {
public:
    PrintPreviewCommentEdit();
};

// The comment panel above the page view: a field of several lines for the
// user's comment, printed with the layout, and the buttons "Установить"
// (set the comment), "Очистить" (clear it) and "Закрыть" (hide the panel).
// Where the panel is wide enough its picture and the caption "Комментарий:"
// stand left of the field.
class NorvPrintPreviewComments : public NorvUI::PaintedWindowImpl {
public:
    static constexpr const char16_t* kClassName = u"Norv_PrintPreviewComments";
    static constexpr int kHeight = 100;
    static constexpr int kSet = 1064, kClear = 1065, kClose = 1066, kEdit = 1067;
    // The longest comment taken (UTF-16 units).
    static constexpr size_t kMaxComment = 4096;

    NorvPrintPreviewComments(PrintCityContext* context, std::function<void()> on_close);
    ~NorvPrintPreviewComments() override;
    bool Create(HWND parent);

    // The buttons' actions.
    void Set();
    void Clear();
    void Close();
    // The text field (its text is what Set takes).
    PrintPreviewCommentEdit& GetEdit() { return *edit_; }
    RECT GetButtonRect(int id) const;
    // Where the picture goes (empty when the panel is too narrow for it).
    RECT GetPictureRect() const { return picture_rect_; }
    bool HasPicture() const { return !picture_.pixels.empty(); }
    // Whether a button has its icon.
    bool HasButtonIcon(int id) const {
        return id >= kSet && id <= kClose && !icons_[id - kSet].pixels.empty();
    }
    RECT GetEditRect() const;

protected:
    void OnPaint(HDC dc, const RECT& dirty) override;
    LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override;

private:
    void layout();
    PrintService* service() const;
    PrintCityContext* context_;
    std::function<void()> on_close_;
    std::unique_ptr<PrintPreviewCommentEdit> edit_;
    // A picture of the program's icons, premultiplied 32-bit rows top-down.
    struct Icon {
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        bool Load(uint32_t id);
        void Draw(HDC dc, const RECT& at) const;
    };
    // The caption's place (the hidden static's rectangle) and the picture's.
    RECT caption_{};
    RECT picture_rect_{};
    Icon picture_;
    Icon icons_[3];  // of the buttons Set, Clear, Close
    int pressed_ = 0;
};

class NorvPrintPreview : public NorvUI::PaintedWindowImpl,
                         public NorvUtil::PrintPreviewControl,
                         public IPrintSettingsListener {
public:
    static constexpr const char16_t* kClassName = u"Norv_PrintPreview";

    explicit NorvPrintPreview(PrintCityContext* context);
    ~NorvPrintPreview() override;

    // Creates the window (a visible child of parent); false when not made.
    bool Create(HWND parent, DWORD style);
    // Entering and leaving print preview (Show and Hide).
    void Activate();
    void Deactivate();
    bool IsActive() const { return active_; }
    // Takes the rectangle of its parent's client area.
    void LayoutTo(const RECT& rect);
    // The page view, made on first use (null when it cannot be made).
    NorvPrintPreviewView* GetPreviewView();

    // The print command of the standard ribbon ("Norv.PrintMenu"), with
    // an accelerator value: it enters print preview.
    static _com_ptr_t<IUnknown> CreatePrintMenuCommand(PrintCityContext* context,
                                                       int32_t accelerator);

    // What the preview's buttons ask.
    int CurrentPage() override;
    int PageCount() override;
    void GoToPage(int page) override;
    bool IsCommentWindowVisible() override { return comments_shown_; }
    // Shows or hides the comment panel (only in print preview).
    void ShowCommentWindow(bool show) override;
    // The comment panel, made on first use (null when it cannot be made).
    NorvPrintPreviewComments* GetComments();
    // The print dialog, then the pages printed as it says.
    void PrintPreparedLayout() override;

    // IPrintSettingsListener
    void OnPrinterChanged() override;

protected:
    void OnPaint(HDC dc, const RECT& dirty) override;
    LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override;

private:
    void layout();

    PrintCityContext* context_;
    std::unique_ptr<NorvPrintPreviewView> view_;
    std::unique_ptr<NorvPrintPreviewComments> comments_;
    bool comments_shown_ = false;
    bool active_ = false;
};

}  // namespace NorvPrint
