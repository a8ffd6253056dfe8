/*
 * Shows the pages to be printed in a window, lets the user page through them and type a comment
 * for the print, and starts the print job. A frame window holds a page view and, once asked for, a
 * comment strip above it; both child windows are made on first use. The view has the print
 * service's drawer lay out the pages, records one page into a metafile, plays it into a cached
 * bitmap and copies that on paint. Keys, wheel and the self-drawn scroll bar meet in VScroll,
 * which picks a page that SetPage renders. The layout, the sheet size and the cached bitmap depend
 * on each other, so a change of printer clears the first two and renders again.
 */
#include "print/print_preview.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/gdi/surfaces.h"
#include "platform/image/picture.h"
#include "platform/print/print_system.h"
#include "platform/shell/message_box.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "api/device_values.h"
#include "print/print_commands.h"
#include "print/print_dialogs.h"
#include "print/print_flow.h"
#include "print/print_layout.h"
#include "print/print_root.h"
#include "print/print_service.h"
#include "print/printer_settings.h"
#include "resources/builtin_resources.h"
#include "ui/commands/command_base.h"
#include "util/resource_string.h"
#include "util/text.h"
#include "util/utf8.h"

namespace NorvPrint {

namespace {

// The print command: "Печать" (string 258) with description 407 and the
// icons of PNG 281 and 282.
class PrintCmdMenuRibbon : public NorvUtil::VisibleStateCommandBase {
public:
    // Works with a null context too: the command then has no icon and OnCommand fails with E_FAIL.
    PrintCmdMenuRibbon(PrintCityContext* context, int32_t accelerator) : context_(context) {
        IUnknown* icon = nullptr;
        if (context_) {
            const uint32_t ids[] = {281, 282};
            try {
                icon = context_->GetResourceRasterFactory().MakeRasterBag(ids, 2, u"PNG");
            } catch (...) {
                icon = nullptr;  // a command without an icon
            }
        }
        InitFromResource(u"1500Print:0500", u"Norv.PrintMenu", 258, 407, icon, accelerator);
        // The reference obtained from MakeRasterBag is given up here, so icon must not be used
        // after this line.
        if (icon) icon->Release();
    }
    // The catch-all turns an exception into E_FAIL, so that none leaves through the HRESULT
    // interface.
    HRESULT OnCommand() override {
        try {
            if (!context_) return E_FAIL;
            // Without any printer: "Принтер недоступен" (string 173), and
            // the frame stays in its view.
            if (!PrinterSettings::Get().IsPrinterAvailable()) {
                platform::message_box("", unicore::to_utf8(unicore::load_resource_string(173)),
                                      platform::MB_OK | platform::MB_ICONERROR |
                                          platform::MB_TASKMODAL);
                // S_FALSE is still a success code: the user has been told, so the caller gets no
                // error.
                return S_FALSE;
            }
            // Mode 2 is the one ShowCommentWindow requires before it shows or hides the comment
            // panel.
            context_->SwitchViewMode(2);
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    PrintCityContext* context_;
};

constexpr COLORREF kDesk = RGB(0xA0, 0xA0, 0xA0);
constexpr COLORREF kShadow = RGB(0x60, 0x60, 0x60);
// Used twice and must agree: GetPageRect keeps this much room free at the right and bottom, and
// OnPaint shifts the shadow by it.
constexpr int kShadowDepth = 4;
// Steps of one wheel notch (the system's usual wheel lines).
constexpr int kWheelLines = 3;

// The brush lives for this one call, so callers have nothing to free.
void fill(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// A null window gives an empty rectangle, which lets the geometry methods run before the window
// exists.
RECT client_of(HWND hwnd) {
    RECT r{};
    if (hwnd) GetClientRect(hwnd, &r);
    return r;
}

}  // namespace

// ---- scrolling --------------------------------------------------------------

int PreviewScroll::MaxPosition() const {
    // Never negative, so it can serve as the upper bound of a clamp that starts at 0.
    return std::max(0, Extent() - client_height);
}

int PreviewScroll::PageOfTrack(int track) const {
    // A minimised window has no client height: every position is page 1.
    if (client_height <= 0) return 1;
    // Adding half a client height rounds to the nearest page. With a height of 600, track 899
    // gives 1199 / 600 + 1 = 2 and track 900 gives 1200 / 600 + 1 = 3. A negative track counts as
    // 0.
    int page = (client_height / 2 + std::max(0, track)) / client_height + 1;
    // The inner max keeps the upper bound at 1 when there are no pages, so the result is at least
    // 1.
    return std::max(1, std::min(page, std::max(1, page_count)));
}

// ---- the highlighter --------------------------------------------------------

void PrintElementHilighter::drop_expired(uint64_t now) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [now](const Entry& e) { return now - e.start > kFadeMs; }),
                   entries_.end());
}

// Removes the element's earlier entries first, its rectangles included, so a second call restarts
// the fade instead of blending two layers.
void PrintElementHilighter::Highlight(const IPrintElement* element, COLORREF colour,
                                      uint64_t now) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [element](const Entry& e) { return e.element == element; }),
                   entries_.end());
    drop_expired(now);
    entries_.push_back({element, now, colour, false, RECT{}});
}

// Unlike Highlight this removes nothing: an element may have several rectangles fading at once,
// and the same rectangle added twice gives two entries.
void PrintElementHilighter::HighlightRect(const IPrintElement* element, const RECT& rect,
                                          COLORREF colour, uint64_t now) {
    entries_.push_back({element, now, colour, true, rect});
}

// Matches on all four edges and removes duplicates together; an entry for the whole element stays.
void PrintElementHilighter::RemoveRect(const IPrintElement* element, const RECT& rect) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& e) {
                                      return e.element == element && e.has_rect &&
                                             EqualRect(&e.rect, &rect);
                                  }),
                   entries_.end());
}

void PrintElementHilighter::RemoveElement(const IPrintElement* element, uint64_t now) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [element](const Entry& e) { return e.element == element; }),
                   entries_.end());
    drop_expired(now);
}

// Returns whether anything is left to fade. The view's timer handler stops the timer on false.
bool PrintElementHilighter::Tick(uint64_t now) {
    drop_expired(now);
    return !entries_.empty();
}

// Falls in a straight line from 255 to 0 over kFadeMs: a quarter of the way through, MulDiv rounds
// 63.75 to 64 and the result is 191. A clock reading before the start counts as age 0, which keeps
// the unsigned subtraction from wrapping.
int PrintElementHilighter::Opacity(const Entry& e, uint64_t now) {
    const uint64_t age = std::min<uint64_t>(now >= e.start ? now - e.start : 0, kFadeMs);
    return 255 - MulDiv(255, int(age), int(kFadeMs));
}

// ---- the page view ----------------------------------------------------------

NorvPrintPreviewView::NorvPrintPreviewView(PrintCityContext* context) : context_(context) {}

// Frees the metafile and the GDI objects of the cache. Both helpers reset their handles to null,
// so it does no harm that Release may have run before.
NorvPrintPreviewView::~NorvPrintPreviewView() {
    drop_page();
    drop_cache();
}

// The window starts hidden and without size; the owning preview shows it in Activate and sizes it
// in its layout.
bool NorvPrintPreviewView::Create(HWND parent) {
    NorvUI::WindowClassSpec cls;
    cls.name = kClassName;
    cls.cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    return CreateWindowImpl(cls, 0, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, parent,
                            RECT{0, 0, 0, 0});
}

PrintService* NorvPrintPreviewView::service() const {
    return context_ ? context_->GetPrintService() : nullptr;
}

// Does nothing while a page is already held, so repeated activation keeps the current page;
// Release makes it work again.
void NorvPrintPreviewView::Initialise() {
    if (has_page_) return;
    // Set before the printer is checked because SetPage and GetPageCount give up while it is
    // false.
    has_page_ = true;
    current_page_ = 0;
    if (!PrinterSettings::Get().EnsurePrinter() || !service()) {
        // No printer: no page, no scroll range.
        has_page_ = false;
        update_scroll(false);
        return;
    }
    SetPage(1, true);
}

// Highlights an element that was switched on and drops the highlight of one switched off.
// Switching off leaves the timer alone: its next tick finds what remains and stops it if nothing
// does.
void NorvPrintPreviewView::OnElementSwitched(const IPrintElement* element, bool on) {
    const uint64_t now = win32_clock::now();
    if (!on) {
        highlighter_.RemoveElement(element, now);
    } else {
        highlighter_.Highlight(element, PrintElementHilighter::kRed, now);
        // One timer serves all entries, and timer_running_ keeps a second switch from starting it
        // anew. Without a window there is no timer to set.
        if (!timer_running_ && GetSafeHwnd()) {
            SetTimer(GetSafeHwnd(), PrintElementHilighter::kTimer, PrintElementHilighter::kPeriodMs,
                     nullptr);
            timer_running_ = true;
        }
    }
    if (GetSafeHwnd()) InvalidateRect(GetSafeHwnd(), nullptr, TRUE);
}

// Finds the container under a client point by comparing the point, in sheet units, with the pieces
// the layout placed on the current page. Disabled children are passed over and the first hit in
// child order wins. The result is null outside the page or without a layout.
std::shared_ptr<PrintElementAndJobWithColumnLayoutImpl> NorvPrintPreviewView::ColumnContainerAt(
    POINT client) const {
    if (!has_page_ || !page_) return nullptr;
    RECT page = GetPageRect();
    if (!PtInRect(&page, client)) return nullptr;
    PrintService* s = service();
    // The conditional yields a temporary whose life the const reference extends, so without a
    // service root is an empty pointer that stays valid to the end of the method.
    const PrintElementPtr& root = s ? s->GetDrawer().GetRoot() : PrintElementPtr();
    IPrintElementContainerInt* children = root ? root->GetContainerInt() : nullptr;
    IPrintElementLayoutManagerInt* lm = root ? root->GetLayoutInt() : nullptr;
    std::shared_ptr<IPrintTaskLayout> layout = lm ? lm->GetTaskLayout() : nullptr;
    if (!children || !layout) return nullptr;
    // Piece rectangles are in printer units while the mouse is in window pixels, so the point is
    // converted once before the loop.
    const POINT at = ClientToSheet(client);
    for (int i = 0; i < children->GetCount(); ++i) {
        if (!children->IsElementEnabled(i)) continue;
        auto c = std::dynamic_pointer_cast<PrintElementAndJobWithColumnLayoutImpl>(
            children->GetElement(i));
        if (!c) continue;
        // A container can be split into several pieces on one page, so each piece is tested by
        // itself.
        for (int k = 0; k < layout->GetPieceCount(c.get(), current_page_); ++k) {
            RECT r = layout->GetPieceSourceRect(c.get(), current_page_, k);
            if (PtInRect(&r, at)) return c;
        }
    }
    return nullptr;
}

// Finds the balloon under a client point. The test is done in client pixels, not in sheet units as
// in ColumnContainerAt, because balloons are placed by their shown size.
std::shared_ptr<CalloutPrintElement> NorvPrintPreviewView::CalloutAt(POINT client) const {
    if (!has_page_ || !page_) return nullptr;
    RECT page = GetPageRect();
    if (!PtInRect(&page, client)) return nullptr;
    PrintService* s = service();
    if (!s) return nullptr;
    PrintElementTree& tree = s->GetTree();
    // With the map switched off there are no balloons to hit.
    if (!tree.IsElementEnabled(tree.MapIndex())) return nullptr;
    auto map = std::dynamic_pointer_cast<MapPrintElement>(tree.GetElement(tree.MapIndex()));
    const PrintElementPtr& root = s->GetDrawer().GetRoot();
    IPrintElementLayoutManagerInt* lm = root ? root->GetLayoutInt() : nullptr;
    std::shared_ptr<IPrintTaskLayout> layout = lm ? lm->GetTaskLayout() : nullptr;
    // The balloons are those drawn on this page: only where the map is.
    if (!map || !layout || layout->GetPieceCount(map.get(), current_page_) <= 0) return nullptr;
    // The first callout is drawn last, over the others.
    for (int i = 0; i < map->GetCount(); ++i) {
        CalloutElementPtr c = map->GetCallout(i);
        const RECT b = GetBalloonClientRect(*c);
        if (PtInRect(&b, client)) return c;
    }
    return nullptr;
}

RECT NorvPrintPreviewView::GetBalloonClientRect(const CalloutPrintElement& callout) const {
    // The balloons are drawn into the page's bitmap, whose corner is the
    // page's.
    RECT b = callout.GetBalloonRect();
    const RECT page = GetPageRect();
    // A shift is enough, with no scaling: draw_page builds its bitmap at the shown size, starting
    // at 0, 0. A balloon at left 40 on a page whose left edge is 58 lies at 98 in the window.
    OffsetRect(&b, page.left, page.top);
    return b;
}

// Collects the commands for what lies under the point: the callout's first, then the column
// container's. Both can apply at once; the list is empty when neither is hit.
std::vector<_com_ptr_t<IUnknown>> NorvPrintPreviewView::ContextCommands(POINT client) const {
    std::vector<_com_ptr_t<IUnknown>> commands;
    if (!context_) return commands;
    if (auto callout = CalloutAt(client)) commands = CreateCalloutCommands(context_, callout);
    if (auto container = ColumnContainerAt(client))
        for (auto& c : CreateColumnCommands(context_, container)) commands.push_back(c);
    return commands;
}

// Returns false without opening anything when no command applies to the point.
bool NorvPrintPreviewView::ShowContextMenu(POINT client) {
    if (!context_) return false;
    std::vector<_com_ptr_t<IUnknown>> commands = ContextCommands(client);
    if (commands.empty()) return false;
    NorvCore::IPopupMenuPtr menu(context_->CreatePopupMenu(), false);
    if (!menu) return false;
    for (auto& c : commands) menu->AddControl(c);
    // The menu is placed in screen coordinates, while the commands above were looked up with the
    // client point.
    POINT screen = client;
    ClientToScreen(GetSafeHwnd(), &screen);
    NorvCore::IDevPointPtr at(NorvUtil::DevPointFromXY(screen.x, screen.y), false);
    menu->Show(at, nullptr, nullptr);
    return true;
}

// Blends the highlights straight onto the window's surface, over the finished page. They never
// enter the cached bitmap, so a tick of the fade costs a few blends and no new rendering.
void NorvPrintPreviewView::paint_highlights(HDC dc) {
    if (highlighter_.GetEntries().empty() || !has_page_) return;
    PrintService* s = service();
    const PrintElementPtr& root = s ? s->GetDrawer().GetRoot() : PrintElementPtr();
    IPrintElementLayoutManagerInt* lm = root ? root->GetLayoutInt() : nullptr;
    std::shared_ptr<IPrintTaskLayout> layout = lm ? lm->GetTaskLayout() : nullptr;
    if (!layout) return;
    const uint64_t now = win32_clock::now();
    // A single pixel in the wanted colour, stretched by AlphaBlend, covers a rectangle of any
    // size.
    HDC one = CreateCompatibleDC(dc);
    HBITMAP pixel = CreateCompatibleBitmap(dc, 1, 1);
    HGDIOBJ old = SelectObject(one, pixel);
    auto paint = [&](const RECT& sheet_rect, COLORREF colour, int opacity) {
        POINT tl = SheetToClient(POINT{sheet_rect.left, sheet_rect.top});
        POINT br = SheetToClient(POINT{sheet_rect.right, sheet_rect.bottom});
        // Rectangles that shrink to nothing at the shown scale and fully faded entries are
        // skipped.
        if (br.x <= tl.x || br.y <= tl.y || opacity <= 0) return;
        fill(one, RECT{0, 0, 1, 1}, colour);
        // The last field is 0, so the pixel's own alpha is ignored and the opacity alone decides
        // the mix.
        BLENDFUNCTION blend{AC_SRC_OVER, 0, BYTE(opacity), 0};
        AlphaBlend(dc, tl.x, tl.y, br.x - tl.x, br.y - tl.y, one, 0, 0, 1, 1, blend);
    };
    for (const PrintElementHilighter::Entry& e : highlighter_.GetEntries()) {
        const int first = layout->GetFirstPage(e.element), last = layout->GetLastPage(e.element);
        // A first or last page of -1 marks an element that the layout has not placed; others are
        // skipped when the current page lies outside their range.
        if (first == -1 || last == -1 || current_page_ < first || current_page_ > last) continue;
        const int opacity = PrintElementHilighter::Opacity(e, now);
        if (e.has_rect) {
            paint(e.rect, e.colour, opacity);
        } else {
            for (int k = 0; k < layout->GetPieceCount(e.element, current_page_); ++k)
                paint(layout->GetPieceSourceRect(e.element, current_page_, k), e.colour, opacity);
        }
    }
    // The bitmap must leave the device context before it is deleted, since GDI does not delete a
    // selected object.
    SelectObject(one, old);
    DeleteObject(pixel);
    DeleteDC(one);
}

// Returns the view to its state before Initialise but keeps the window. A running highlight timer
// stops at its next tick, because the list is now empty. The sheet size is kept, so ensure_layout
// need not measure again while the drawer stays laid out.
void NorvPrintPreviewView::Release() {
    highlighter_.Clear();
    drop_page();
    drop_cache();
    // Must come before update_scroll, which reads the page count: with has_page_ false the count
    // is 0 and the scroll range empty.
    has_page_ = false;
    current_page_ = 0;
    hide_label();
    update_scroll(false);
}

void NorvPrintPreviewView::drop_page() {
    if (page_) gdi::DeleteMetafile(page_);
    page_ = nullptr;
}

void NorvPrintPreviewView::drop_cache() {
    if (cache_dc_) {
        // The original bitmap goes back first, as neither the context nor the cache bitmap should
        // be deleted while the two are joined.
        SelectObject(cache_dc_, cache_old_);
        DeleteDC(cache_dc_);
    }
    if (cache_bitmap_) DeleteObject(cache_bitmap_);
    cache_dc_ = nullptr;
    cache_bitmap_ = nullptr;
    cache_old_ = nullptr;
    cache_rect_ = RECT{};
    // Makes the next draw_page build a new bitmap, even if the page rectangle is the same as
    // before.
    cache_invalid_ = true;
}

int NorvPrintPreviewView::GetPageCount() const {
    PrintService* s = service();
    return has_page_ && s ? s->GetDrawer().GetPageCount() : 0;
}

// Makes sure the sheet size is known and the drawer has laid out the pages. Both are needed, so
// OnPrinterChanged clears both. Returns false without a service or printer context, and the
// callers then leave the page as it is.
bool NorvPrintPreviewView::ensure_layout() {
    PrintService* s = service();
    if (!s) return false;
    NorvPrintDrawer& drawer = s->GetDrawer();
    if (drawer.IsLaidOut() && sheet_.cx > 0) return true;
    // The sheet of the current printer and paper.
    HDC ic = PrinterSettings::Get().CreatePrinterIC();
    if (!ic) return false;
    // HORZRES and VERTRES give the printable area in device pixels. The view's sheet coordinates
    // use this unit.
    sheet_ = SIZE{GetDeviceCaps(ic, HORZRES), GetDeviceCaps(ic, VERTRES)};
    dpi_ = GetDeviceCaps(ic, LOGPIXELSX);
    platform_print::delete_dc(ic);
    HDC mf = gdi::CreateMetafileDC(sheet_.cx, sheet_.cy, dpi_);
    if (!mf) {
        // A size of 0 makes the next call measure again instead of trusting a layout that was not
        // made.
        sheet_ = SIZE{0, 0};
        return false;
    }
    // Runs the steps before and after page 1 without PrintPage, on a metafile thrown away at once:
    // what is wanted here is the layout, not the picture.
    drawer.PrePrintPage(1, mf);
    drawer.PostPrintPage(1, mf);
    gdi::DeleteMetafile(gdi::CloseMetafileDC(mf));
    return drawer.IsLaidOut();
}

// Records one page into a metafile the view then owns. The old page and the cached bitmap are
// given up before anything can fail, so a failed call leaves an empty white sheet and not the
// previous page.
void NorvPrintPreviewView::render(int page) {
    drop_page();
    cache_invalid_ = true;
    PrintService* s = service();
    if (!s || sheet_.cx <= 0) return;
    HDC mf = gdi::CreateMetafileDC(sheet_.cx, sheet_.cy, dpi_);
    if (!mf) return;
    NorvPrintDrawer& drawer = s->GetDrawer();
    // The drawer's three calls belong together in this order and on the same metafile context.
    drawer.PrePrintPage(page, mf);
    drawer.PrintPage(page, mf);
    drawer.PostPrintPage(page, mf);
    page_ = gdi::CloseMetafileDC(mf);
}

// Makes n the current page and renders it, even if it is current already, which is what Refresh
// relies on. Numbers below 1 are ignored; numbers past the end fall back to the last valid page,
// so 9 in a document of four pages becomes 4.
void NorvPrintPreviewView::SetPage(int n, bool scroll) {
    if (!has_page_) return;
    // The page check below asks the drawer, so the layout has to exist first.
    if (!ensure_layout()) return;
    if (n < 1) return;
    PrintService* s = service();
    NorvPrintDrawer& drawer = s->GetDrawer();
    while (n > 1 && !drawer.IsValidPage(n)) --n;
    current_page_ = n;
    render(n);
    // A visible label is rebuilt with the page it last named, so it stays in step with the new
    // picture.
    if (label_.shown) set_label_page(label_.last_page);
    if (GetSafeHwnd()) InvalidateRect(GetSafeHwnd(), nullptr, TRUE);
    // VScroll passes false because it moves the thumb itself; the other callers let the thumb jump
    // to the start of the page.
    if (scroll) update_scroll(true);
}

void NorvPrintPreviewView::Refresh() {
    // The page is still 0 if an earlier layout failed; max turns that into a try at page 1.
    if (has_page_) SetPage(std::max(1, current_page_), true);
}

// Throws away the layout and the sheet size together, which makes ensure_layout measure the
// printer again. Without a held page the work waits for the next Initialise.
void NorvPrintPreviewView::OnPrinterChanged() {
    if (PrintService* s = service()) s->GetDrawer().ClearLayout();
    sheet_ = SIZE{0, 0};
    if (has_page_) SetPage(std::max(1, current_page_), true);
}

// Fits the scroll range to the window and the page count. The step between pages is one client
// height, so this has to run after a resize too, or the position would no longer match the page.
void NorvPrintPreviewView::update_scroll(bool keep_page) {
    RECT c = client_of(GetSafeHwnd());
    scroll_.client_height = std::max<int>(0, c.bottom - c.top);
    scroll_.page_count = GetPageCount();
    // With a height of 600, page 3 starts at (3 - 1) * 600 = 1200. The next line limits this to
    // the range.
    int pos = keep_page && current_page_ > 0 ? (current_page_ - 1) * scroll_.client_height : 0;
    scroll_.position = std::max(0, std::min(pos, scroll_.MaxPosition()));
    if (GetSafeHwnd()) {
        RECT bar = scroll_bar_rect();
        InvalidateRect(GetSafeHwnd(), &bar, FALSE);
    }
}

// Moves the thumb only; choosing and rendering the page is the caller's job.
void NorvPrintPreviewView::scroll_to(int position) {
    scroll_.position = std::max(0, std::min(position, scroll_.MaxPosition()));
    if (GetSafeHwnd()) {
        RECT bar = scroll_bar_rect();
        InvalidateRect(GetSafeHwnd(), &bar, FALSE);
    }
}

// The one entry for keys, wheel, bar clicks, drags and WM_VSCROLL. Line and page codes do the same
// thing: a page is shown whole, so the smallest step is one page.
void NorvPrintPreviewView::VScroll(int code, int track) {
    if (!has_page_) return;
    const int step = scroll_.client_height;
    const int count = GetPageCount();
    switch (code) {
        case kLineUp:
        case kPageUp:
            if (current_page_ >= 2) {
                // False keeps SetPage from moving the thumb, so the scroll_to below works from the
                // old position.
                SetPage(current_page_ - 1, false);
                scroll_to(scroll_.position - step);
            }
            break;
        case kLineDown:
        case kPageDown:
            if (current_page_ < count) {
                SetPage(current_page_ + 1, false);
                scroll_to(scroll_.position + step);
            }
            break;
        case kThumbTrack:
        case kThumbPosition: {
            int page = scroll_.PageOfTrack(track);
            // A mouse drag has started the label by now; a thumb message from elsewhere has not,
            // so the height is taken from the cursor.
            if (!label_.shown) {
                POINT cursor{};
                GetCursorPos(&cursor);
                if (GetSafeHwnd()) ScreenToClient(GetSafeHwnd(), &cursor);
                start_label(cursor.y);
            }
            // Comes before SetPage, which rebuilds a visible label from last_page and would
            // otherwise use the -1 set by start_label.
            set_label_page(page);
            // Rendering a page is costly, so a drag within the same page skips it.
            if (page != current_page_) SetPage(page, false);
            // The exact position is kept, not the start of the page, so the thumb follows the
            // mouse smoothly between pages.
            scroll_to(track);
            break;
        }
        case kTop:
            SetPage(1, false);
            scroll_to(0);
            break;
        case kBottom:
            if (count > 0) SetPage(count, false);
            scroll_to(scroll_.MaxPosition());
            break;
        case kEndScroll:
            hide_label();
            break;
        default:
            break;
    }
}

// ---- the page label ---------------------------------------------------------

void NorvPrintPreviewView::start_label(int cursor_y) {
    label_.shown = true;
    label_.cursor_y = cursor_y;
    label_.page_count = GetPageCount();
    label_.last_page = -1;
    // Measured once, with the widest text it can take.
    const std::u16string count = unicore::from_utf8(std::to_string(label_.page_count));
    // With 12 pages the text is measured with 12 in both places, so the box does not change its
    // width as the page number grows.
    std::u16string widest = unicore::load_resource_string(535);
    unicore::replace_all(widest, u"{cur_page}", count);
    unicore::replace_all(widest, u"{all_page}", count);
    SIZE size{0, 0};
    if (HWND hwnd = GetSafeHwnd()) {
        HDC dc = GetDC(hwnd);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        GetTextExtentPoint32W(dc, widest.c_str(), int(widest.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
    }
    RECT c = client_of(GetSafeHwnd());
    const int right = c.right - kLabelMargin;
    // For a text 100 wide and 16 high at cursor height 200, this is right - 100 to right and 192
    // to 208. The shift and the inflation below make it right - 120 to right and 187 to 213: the
    // right edge stays put and the text gains a border.
    RECT r{right - size.cx, cursor_y - size.cy / 2, right, cursor_y - size.cy / 2 + size.cy};
    OffsetRect(&r, -10, 0);
    InflateRect(&r, 10, 5);
    label_.rect = r;
}

// Ignored while no label is shown, because label_.rect and page_count are set by start_label.
void NorvPrintPreviewView::set_label_page(int page) {
    if (!label_.shown) return;
    label_.last_page = page;
    std::u16string text = unicore::load_resource_string(535);
    unicore::replace_all(text, u"{cur_page}", unicore::from_utf8(std::to_string(page)));
    unicore::replace_all(text, u"{all_page}",
                         unicore::from_utf8(std::to_string(label_.page_count)));
    label_.text = text;
    if (GetSafeHwnd()) InvalidateRect(GetSafeHwnd(), &label_.rect, FALSE);
}

// May be called without a visible label, as Release does. The rectangle is kept, so the area it
// covered can still be repainted.
void NorvPrintPreviewView::hide_label() {
    if (!label_.shown) return;
    label_.shown = false;
    if (GetSafeHwnd()) InvalidateRect(GetSafeHwnd(), &label_.rect, TRUE);
}

// ---- geometry ---------------------------------------------------------------

RECT NorvPrintPreviewView::scroll_bar_rect() const {
    RECT c = client_of(GetSafeHwnd());
    // In a window narrower than the bar, the bar takes the whole width and does not reach past the
    // left edge.
    return RECT{std::max<LONG>(c.left, c.right - kScrollBarWidth), c.top, c.right, c.bottom};
}

RECT NorvPrintPreviewView::thumb_rect() const {
    RECT bar = scroll_bar_rect();
    const int h = bar.bottom - bar.top;
    const int extent = scroll_.Extent();
    // Nothing to scroll gives a rectangle of no height, which draw_scroll_bar does not paint.
    if (h <= 0 || extent <= 0) return RECT{bar.left, bar.top, bar.right, bar.top};
    // The thumb's share of the bar equals the window's share of the extent. With bar and client
    // height 600 and extent 2400 it is 150 high. It never falls below 12 pixels, to stay easy to
    // grab, unless the bar itself is shorter.
    int thumb = std::max(12, MulDiv(h, scroll_.client_height, extent));
    thumb = std::min(thumb, h);
    const int range = scroll_.MaxPosition();
    // Continuing the example, the range is 2400 - 600 = 1800, so position 600 puts the top at 450
    // * 600 / 1800 = 150.
    const int top = range > 0 ? MulDiv(h - thumb, scroll_.position, range) : 0;
    return RECT{bar.left + 2, bar.top + top, bar.right - 2, bar.top + top + thumb};
}

// Returns where the sheet lies in the window. Drawing, hit tests and both conversions share it and
// so stay in agreement. An empty rectangle means there is no page or no room for one.
RECT NorvPrintPreviewView::GetPageRect() const {
    if (!has_page_ || sheet_.cx <= 0 || sheet_.cy <= 0) return RECT{};
    RECT c = client_of(GetSafeHwnd());
    c.right -= kScrollBarWidth;
    InflateRect(&c, -kPageOffset, -kPageOffset);
    const int aw = c.right - c.left - kShadowDepth, ah = c.bottom - c.top - kShadowDepth;
    if (aw <= 0 || ah <= 0) return RECT{};
    // Fitted whole into the window (zoom 1).
    int w = aw, h = MulDiv(aw, sheet_.cy, sheet_.cx);
    if (h > ah) {
        h = ah;
        w = MulDiv(ah, sheet_.cx, sheet_.cy);
    }
    // Centres the page in the space left over: a width of 283 in 400 starts 58 pixels in.
    const int left = c.left + (aw - w) / 2, top = c.top + (ah - h) / 2;
    return RECT{left, top, left + w, top + h};
}

POINT NorvPrintPreviewView::ClientToSheet(POINT p) const {
    RECT r = GetPageRect();
    // An empty page rectangle would make the divisors below 0.
    if (r.right <= r.left || r.bottom <= r.top) return POINT{0, 0};
    return POINT{MulDiv(p.x - r.left, sheet_.cx, r.right - r.left),
                 MulDiv(p.y - r.top, sheet_.cy, r.bottom - r.top)};
}

// The reverse of ClientToSheet, up to rounding. Several sheet units share one window pixel when
// the page is shown smaller, so converting there and back need not return the same point.
POINT NorvPrintPreviewView::SheetToClient(POINT p) const {
    RECT r = GetPageRect();
    if (sheet_.cx <= 0 || sheet_.cy <= 0) return POINT{r.left, r.top};
    return POINT{r.left + MulDiv(p.x, r.right - r.left, sheet_.cx),
                 r.top + MulDiv(p.y, r.bottom - r.top, sheet_.cy)};
}

// ---- painting ---------------------------------------------------------------

void NorvPrintPreviewView::draw_page(HDC dc, const RECT& page) {
    const int w = page.right - page.left, h = page.bottom - page.top;
    if (w <= 0 || h <= 0) return;
    const RECT at{0, 0, w, h};
    // The cached bitmap is reused while the page has neither changed nor moved nor changed its
    // size, so an ordinary repaint is a single copy.
    if (cache_invalid_ || !cache_dc_ || !EqualRect(&cache_rect_, &page)) {
        drop_cache();
        cache_dc_ = CreateCompatibleDC(dc);
        cache_bitmap_ = CreateCompatibleBitmap(dc, w, h);
        if (!cache_dc_ || !cache_bitmap_) {
            // Frees whichever of the two was made and leaves the cache marked invalid, so the next
            // paint tries again. Meanwhile the page shows white.
            drop_cache();
            fill(dc, page, RGB(255, 255, 255));
            return;
        }
        cache_old_ = SelectObject(cache_dc_, cache_bitmap_);
        // A new bitmap has no defined paper colour, and the metafile holds just what the page
        // draws, so the white sheet is laid down first.
        fill(cache_dc_, at, RGB(255, 255, 255));
        if (page_) gdi::PlayMetafile(cache_dc_, page_, &at);
        // The preview's own marks (the map's frame, the callouts as they
        // are switched) on top, at the size they are shown.
        if (PrintService* s = service())
            if (const PrintElementPtr& root = s->GetDrawer().GetRoot())
                if (IPreviewActiveElementInt* active = root->GetPreviewActive())
                    active->DrawPreview(cache_dc_, at, RECT{0, 0, sheet_.cx, sheet_.cy}, current_page_, 0);
        // Recorded after the drawing is finished; from here on the same rectangle counts as up to
        // date.
        cache_rect_ = page;
        cache_invalid_ = false;
        ++cache_rebuilds_;
    }
    BitBlt(dc, page.left, page.top, w, h, cache_dc_, 0, 0, SRCCOPY);
}

void NorvPrintPreviewView::draw_scroll_bar(HDC dc) {
    RECT bar = scroll_bar_rect();
    fill(dc, bar, RGB(0xE8, 0xE8, 0xE8));
    RECT thumb = thumb_rect();
    // Darker while the thumb is being dragged.
    if (thumb.bottom > thumb.top) fill(dc, thumb, dragging_ ? RGB(0x70, 0x70, 0x70) : RGB(0x9C, 0x9C, 0x9C));
}

// Paints from back to front: desk, shadow, page, highlights, scroll bar, label. The order matters,
// since each layer covers part of those before it.
void NorvPrintPreviewView::OnPaint(HDC dc, const RECT&) {
    RECT c = client_of(GetSafeHwnd());
    RECT desk = c;
    desk.right -= kScrollBarWidth;
    fill(dc, desk, kDesk);
    RECT page = GetPageRect();
    if (page.right > page.left) {
        RECT shadow = page;
        OffsetRect(&shadow, kShadowDepth, kShadowDepth);
        fill(dc, shadow, kShadow);
        draw_page(dc, page);
        paint_highlights(dc);
    }
    draw_scroll_bar(dc);
    if (label_.shown) {
        fill(dc, label_.rect, RGB(0xF4, 0xF4, 0xF4));
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(128, 128, 128));
        RECT r = label_.rect;
        DrawTextW(dc, label_.text.c_str(), int(label_.text.size()), &r,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
    }
}

// ---- input ------------------------------------------------------------------

bool NorvPrintPreviewView::on_mouse(UINT msg, WPARAM wparam, LPARAM lparam) {
    if (!has_page_ || !page_) return false;
    PrintService* s = service();
    const PrintElementPtr& root = s ? s->GetDrawer().GetRoot() : PrintElementPtr();
    IPreviewActiveElementInt* active = root ? root->GetPreviewActive() : nullptr;
    if (!active) return false;
    POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    RECT page = GetPageRect();
    if (!PtInRect(&page, p)) return false;
    POINT at = ClientToSheet(p);
    RECT sheet{0, 0, sheet_.cx, sheet_.cy};
    if (!active->OnMouseMessage(msg, wparam, MAKELPARAM(at.x, at.y), sheet, sheet, current_page_, 0))
        return false;
    // A click changed what the page shows.
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP) {
        // The service is known to exist here, because the active element was reached through it.
        // Clearing the layout makes Refresh lay the pages out again; mouse moves skip this, as it
        // would be too slow.
        s->GetDrawer().ClearLayout();
        Refresh();
    }
    return true;
}

// Messages that end in a break go to the base class; those answered here return at once.
LRESULT NorvPrintPreviewView::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam,
                                            bool& handled) {
    switch (msg) {
        case WM_SIZE:
            update_scroll(true);
            InvalidateRect(GetSafeHwnd(), nullptr, TRUE);
            return 0;
        case WM_ERASEBKGND:
            // Reports the background as erased. OnPaint fills the whole client area itself, and
            // erasing before it would flicker.
            return 1;
        case WM_VSCROLL:
            VScroll(LOWORD(wparam), static_cast<SHORT>(HIWORD(wparam)) < 0
                                        ? 0
                                        : int(HIWORD(wparam)));
            return 0;
        case WM_HSCROLL:
            return 0;
        case WM_TIMER:
            if (wparam != PrintElementHilighter::kTimer) break;
            if (!highlighter_.Tick(win32_clock::now())) {
                KillTimer(GetSafeHwnd(), PrintElementHilighter::kTimer);
                timer_running_ = false;
            }
            // Also needed after the last entry has expired, to wipe its final trace from the page.
            InvalidateRect(GetSafeHwnd(), nullptr, TRUE);
            return 0;
        case WM_KEYDOWN:
            switch (wparam) {
                case VK_UP: VScroll(kLineUp, 0); return 0;
                case VK_DOWN: VScroll(kLineDown, 0); return 0;
                case VK_PRIOR: VScroll(kPageUp, 0); return 0;
                case VK_NEXT: VScroll(kPageDown, 0); return 0;
                case VK_HOME: VScroll(kTop, 0); return 0;
                case VK_END: VScroll(kBottom, 0); return 0;
                default: break;
            }
            // Leaves keys without a meaning here marked as not handled.
            handled = false;
            return 0;
        case WM_MOUSEWHEEL: {
            int delta = GET_WHEEL_DELTA_WPARAM(wparam);
            // One notch is a delta of 120 and gives 120 * 3 / 120 = 3 steps, each a whole page. A
            // positive delta, the wheel turned forward, goes towards page 1.
            int steps = delta * kWheelLines / 120;
            for (int i = 0; i < std::abs(steps); ++i) VScroll(steps > 0 ? kLineUp : kLineDown, 0);
            return 0;
        }
        case WM_LBUTTONDOWN: {
            SetFocus(GetSafeHwnd());
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            RECT bar = scroll_bar_rect();
            if (PtInRect(&bar, p)) {
                RECT thumb = thumb_rect();
                if (p.y < thumb.top) {
                    VScroll(kPageUp, 0);
                } else if (p.y >= thumb.bottom) {
                    VScroll(kPageDown, 0);
                } else {
                    dragging_ = true;
                    // Remembers where in the thumb it was grabbed, so the thumb does not jump to
                    // the cursor on the first move.
                    drag_offset_ = p.y - thumb.top;
                    // With the capture, moves and the button release still arrive when the cursor
                    // leaves the window.
                    SetCapture(GetSafeHwnd());
                }
                return 0;
            }
            on_mouse(msg, wparam, lparam);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (dragging_) {
                POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
                RECT bar = scroll_bar_rect();
                RECT thumb = thumb_rect();
                const int free = (bar.bottom - bar.top) - (thumb.bottom - thumb.top);
                // Turns the thumb's pixel path into a scroll position. With a bar of 600, a thumb
                // of 150 and a range of 1800, the path is 450 pixels, and the thumb's top at 150
                // gives position 600. A thumb that fills the bar has no path and gives 0.
                int track = free > 0 ? MulDiv(p.y - drag_offset_ - bar.top, scroll_.MaxPosition(), free) : 0;
                track = std::max(0, std::min(track, scroll_.MaxPosition()));
                if (!label_.shown) start_label(p.y);
                VScroll(kThumbTrack, track);
                return 0;
            }
            on_mouse(msg, wparam, lparam);
            return 0;
        case WM_LBUTTONUP:
            if (dragging_) {
                // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED to this window;
                // that branch would otherwise end the drag before the final position is handled.
                dragging_ = false;
                ReleaseCapture();
                VScroll(kThumbPosition, scroll_.position);
                VScroll(kEndScroll, 0);
                return 0;
            }
            on_mouse(msg, wparam, lparam);
            return 0;
        case WM_RBUTTONUP:
            // No menu while the thumb is held, as opening one would interfere with the capture.
            if (!dragging_) ShowContextMenu(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
            return 0;
        case WM_CAPTURECHANGED:
            // Another window took the capture in the middle of a drag. The thumb stays where it is
            // and the label goes away.
            if (dragging_) {
                dragging_ = false;
                VScroll(kEndScroll, 0);
            }
            return 0;
        default:
            break;
    }
    return NorvUI::PaintedWindowImpl::HandleMessage(msg, wparam, lparam, handled);
}

// ---- the comment panel ------------------------------------------------------

namespace {
// In the order of the ids from kSet to kClose: text, icon and button rectangle are matched through
// kSet + i.
const char16_t* const kButtonTexts[3] = {u"Установить", u"Очистить", u"Закрыть"};
constexpr int kButtonWidth = 124, kButtonHeight = 24;
constexpr COLORREF kPanelFace = RGB(0xF2, 0xF6, 0xEE);
// The caption in the green of the criteria line.
constexpr COLORREF kCaptionInk = RGB(0x2E, 0x6B, 0x2E);
constexpr int kPicture = 579;
}  // namespace

PrintPreviewCommentEdit::PrintPreviewCommentEdit() {
    SetPrompt(unicore::load_resource_string(581));
}

// The edit object exists from here on, so edit_ can be used without a null check; its window comes
// with Create.
NorvPrintPreviewComments::NorvPrintPreviewComments(PrintCityContext* context,
                                                   std::function<void()> on_close)
    : context_(context),
      on_close_(std::move(on_close)),
      edit_(std::make_unique<PrintPreviewCommentEdit>()) {}

// Destroys the edit's window while the edit object is still there to do it.
NorvPrintPreviewComments::~NorvPrintPreviewComments() {
    edit_->Destroy();
}

// The order counts: the panel's own window is the parent of the edit, and layout needs both
// windows before it does anything.
bool NorvPrintPreviewComments::Create(HWND parent) {
    NorvUI::WindowClassSpec cls;
    cls.name = kClassName;
    cls.cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    if (!CreateWindowImpl(cls, 0, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, parent,
                          RECT{0, 0, 0, kHeight}))
        return false;
    // The size is a placeholder until layout runs below.
    if (!edit_->Create(GetSafeHwnd(), RECT{0, 0, 10, 10}, kEdit)) return false;
    edit_->SetLimit(kMaxComment);
    // The picture and the buttons' icons.
    picture_.Load(kPicture);
    const uint32_t icon_ids[3] = {562, 577, 578};
    // A failed load does not fail the panel. The icon keeps no pixels, and OnPaint then centres
    // the button's text alone.
    for (int i = 0; i < 3; ++i) icons_[i].Load(icon_ids[i]);
    layout();
    // Starts from a known state: field empty, comment cleared and its element switched off in the
    // print tree.
    Clear();
    return true;
}

// Decodes a PNG and multiplies each colour by its alpha, the form AlphaBlend requires for
// per-pixel alpha. On failure it returns false before touching the icon.
bool NorvPrintPreviewComments::Icon::Load(uint32_t id) {
    imaging::picture pic;
    const norv_resources::resource r = norv_resources::find("PNG", id);
    if (!r || !imaging::decode(r.data, r.size, pic) || pic.empty()) return false;
    width = pic.width;
    height = pic.height;
    pixels.resize(size_t(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t p = pic.pixels[i], alpha = p >> 24;
        uint32_t out = alpha << 24;
        // Shifts 0, 8 and 16 cover the three colour bytes, while alpha stays as it is. Adding 127
        // rounds the division: a colour of 200 at alpha 128 becomes (25600 + 127) / 255 = 100.
        for (int shift = 0; shift <= 16; shift += 8)
            out |= ((((p >> shift) & 0xFF) * alpha + 127) / 255) << shift;
        pixels[i] = out;
    }
    return true;
}

void NorvPrintPreviewComments::Icon::Draw(HDC dc, const RECT& at) const {
    if (pixels.empty() || at.right <= at.left || at.bottom <= at.top) return;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = 40;
    bi.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, matching the row order of the decoded pixels.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (mem && bitmap && bits) {
        // One copy is enough because rows of 32-bit pixels need no padding.
        std::memcpy(bits, pixels.data(), pixels.size() * sizeof(uint32_t));
        HGDIOBJ old = SelectObject(mem, bitmap);
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        AlphaBlend(dc, at.left, at.top, at.right - at.left, at.bottom - at.top, mem, 0, 0, width, height,
                   blend);
        SelectObject(mem, old);
    }
    // Runs after a partial failure too, so whichever object was made is freed.
    if (bitmap) DeleteObject(bitmap);
    if (mem) DeleteDC(mem);
}

PrintService* NorvPrintPreviewComments::service() const {
    return context_ ? context_->GetPrintService() : nullptr;
}

// Puts the typed text into the print. An empty field means the same as the clear button. The text
// is stored and the element enabled before the refresh, so the refresh works from the new state;
// the notice that the element was switched on comes last.
void NorvPrintPreviewComments::Set() {
    const std::u16string text = edit_->GetText();
    if (text.empty()) {
        Clear();
        return;
    }
    PrintService* s = service();
    // A service implies a context, since service() gets it from there, so context_ is used below
    // without a check.
    if (!s) return;
    s->GetComment().SetText(text);
    PrintElementTree& tree = s->GetTree();
    tree.SetElementEnabled(tree.CommentIndex(), true, &s->GetDrawer());
    context_->RefreshPrintPreview();
    if (PrintElementPtr e = tree.GetElement(tree.CommentIndex()))
        context_->OnPrintElementSwitched(e.get(), true);
}

// Empties the field even without a service, then clears the stored comment and switches its
// element off before asking for the refresh.
void NorvPrintPreviewComments::Clear() {
    edit_->SelectAll();
    edit_->SetText(u"");
    PrintService* s = service();
    if (!s) return;
    s->GetComment().Clear();
    PrintElementTree& tree = s->GetTree();
    tree.SetElementEnabled(tree.CommentIndex(), false, &s->GetDrawer());
    context_->RefreshPrintPreview();
}

void NorvPrintPreviewComments::Close() {
    // Closing leaves the field and the stored comment alone; the owner decides through the
    // callback what happens to the panel.
    if (on_close_) on_close_();
}

// Painting and hit tests both use this, so a button reacts exactly where it is drawn. In a panel
// 800 wide and 100 high the buttons span 646 to 770, with tops at 5, 38 and 71.
RECT NorvPrintPreviewComments::GetButtonRect(int id) const {
    RECT c = client_of(GetSafeHwnd());
    const int w = c.right - c.left - kButtonWidth;
    const int x = std::max(0, w - 30);
    const int h = c.bottom - c.top;
    int y = 5;
    if (id == kClear) y = h / 2 - kButtonHeight / 2;
    if (id == kClose) y = h - kButtonHeight - 5;
    return RECT{x, y, x + kButtonWidth, y + kButtonHeight};
}

RECT NorvPrintPreviewComments::GetEditRect() const {
    RECT r{};
    if (edit_->GetSafeHwnd()) {
        GetWindowRect(edit_->GetSafeHwnd(), &r);
        POINT tl{r.left, r.top}, br{r.right, r.bottom};
        // The window rectangle is in screen coordinates, so both corners are converted to the
        // panel's own.
        ScreenToClient(GetSafeHwnd(), &tl);
        ScreenToClient(GetSafeHwnd(), &br);
        r = RECT{tl.x, tl.y, br.x, br.y};
    }
    return r;
}

void NorvPrintPreviewComments::layout() {
    // WM_SIZE can arrive while Create is still at work and the edit has no window yet.
    if (!GetSafeHwnd() || !edit_->GetSafeHwnd()) return;
    RECT c = client_of(GetSafeHwnd());
    const int h = c.bottom - c.top, w = c.right - c.left - kButtonWidth;
    // The caption's extent stands for the hidden static's size.
    SIZE caption{0, 0};
    if (HDC dc = GetDC(GetSafeHwnd())) {
        const std::u16string text = unicore::load_resource_string(580);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &caption);
        SelectObject(dc, old);
        ReleaseDC(GetSafeHwnd(), dc);
    }
    const int sw = caption.cx + 8, st = caption.cy + 4;
    RECT edit;
    // The wide form needs room for the caption and a field of at least 200: the second test, w -
    // 320 >= sw, is the field's width w - sw - 120 being 200 or more.
    if (w - 90 > 200 && w - 320 >= sw) {
        caption_ = RECT{30, h - st - 10, 30 + sw, h - 10};
        // With a panel 800 wide, w is 676. A caption 150 wide makes sw 158, so the field runs from
        // 218 to 616, 30 pixels clear of both the caption and the buttons.
        edit = RECT{sw + 60, 5, sw + 60 + (w - sw - 120), h - 5};
        // A 48 pixel square centred over the caption: for sw 158 it spans 85 to 133, whose middle,
        // 109, is also that of 30 to 188.
        picture_rect_ = RECT{sw / 2 + 6, 10, sw / 2 + 54, 58};
    } else {
        // Too narrow for the picture: the field takes the width.  (Its
        // height stays the panel's, so that a narrow panel can still be
        // typed in.)
        caption_ = RECT{};
        // The empty rectangle tells OnPaint to leave out both the picture and the caption.
        picture_rect_ = RECT{};
        edit = RECT{30, 5, 30 + std::max(1, w - 90), h - 5};
    }
    SetWindowPos(edit_->GetSafeHwnd(), nullptr, edit.left, edit.top, edit.right - edit.left,
                 std::max<int>(1, edit.bottom - edit.top), SWP_NOZORDER | SWP_NOACTIVATE);
}

void NorvPrintPreviewComments::OnPaint(HDC dc, const RECT&) {
    RECT c = client_of(GetSafeHwnd());
    fill(dc, c, kPanelFace);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    if (!IsRectEmpty(&picture_rect_)) {
        picture_.Draw(dc, picture_rect_);
        SetTextColor(dc, kCaptionInk);
        std::u16string caption = unicore::load_resource_string(580);
        RECT cap = caption_;
        DrawTextW(dc, caption.c_str(), int(caption.size()), &cap,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    for (int i = 0; i < 3; ++i) {
        RECT b = GetButtonRect(kSet + i);
        fill(dc, b, pressed_ == kSet + i ? RGB(0xC8, 0xDC, 0xB4) : RGB(0xE4, 0xEE, 0xDA));
        HBRUSH frame = CreateSolidBrush(RGB(0x8C, 0xA8, 0x78));
        FrameRect(dc, &b, frame);
        DeleteObject(frame);
        // The icon left of the caption, both centred together.
        const Icon& icon = icons_[i];
        SIZE text{0, 0};
        const int length = int(std::char_traits<char16_t>::length(kButtonTexts[i]));
        GetTextExtentPoint32W(dc, kButtonTexts[i], length, &text);
        // The icon's 16 pixels plus a gap of 4, or nothing if it was not loaded. With an icon and
        // a text 60 wide, a 124 pixel button has its content start 22 pixels in.
        const int iw = icon.pixels.empty() ? 0 : 16 + 4;
        const int left = b.left + std::max<int>(2, (b.right - b.left - iw - text.cx) / 2);
        const int mid = (b.top + b.bottom) / 2;
        if (iw) icon.Draw(dc, RECT{left, mid - 8, left + 16, mid + 8});
        RECT tr{left + iw, b.top, b.right - 2, b.bottom};
        SetTextColor(dc, RGB(0, 0, 0));
        DrawTextW(dc, kButtonTexts[i], length, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    // The stock font has to leave the context before it goes back to the caller.
    SelectObject(dc, old);
}

LRESULT NorvPrintPreviewComments::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam,
                                                bool& handled) {
    switch (msg) {
        case WM_SIZE:
            layout();
            InvalidateRect(GetSafeHwnd(), nullptr, TRUE);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN: {
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            for (int id = kSet; id <= kClose; ++id) {
                RECT b = GetButtonRect(id);
                if (PtInRect(&b, p)) {
                    // Pressing only marks the button; the action waits for the release. An id of 0
                    // stands for no button.
                    pressed_ = id;
                    SetCapture(GetSafeHwnd());
                    InvalidateRect(GetSafeHwnd(), &b, FALSE);
                }
            }
            return 0;
        }
        case WM_LBUTTONUP: {
            const int id = pressed_;
            // Reset before anything else, so the button is drawn as released and the state is
            // settled before an action runs.
            pressed_ = 0;
            if (!id) return 0;
            ReleaseCapture();
            InvalidateRect(GetSafeHwnd(), nullptr, FALSE);
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            RECT b = GetButtonRect(id);
            // Letting go outside the pressed button cancels the click.
            if (!PtInRect(&b, p)) return 0;
            if (id == kSet) Set();
            if (id == kClear) Clear();
            if (id == kClose) Close();
            return 0;
        }
        default:
            break;
    }
    return NorvUI::PaintedWindowImpl::HandleMessage(msg, wparam, lparam, handled);
}

// ---- the preview ------------------------------------------------------------

NorvPrintPreview::NorvPrintPreview(PrintCityContext* context) : context_(context) {}

NorvPrintPreview::~NorvPrintPreview() {
    // Keeps the settings from holding a pointer to a destroyed frame. This also runs if the frame
    // was never activated or Deactivate has removed it already.
    PrinterSettings::Get().RemoveFrame(this);
}

bool NorvPrintPreview::Create(HWND parent, DWORD style) {
    NorvUI::WindowClassSpec cls;
    cls.name = kClassName;
    cls.cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    return CreateWindowImpl(cls, 0, style, parent, RECT{0, 0, 0, 0});
}

// Makes the view on first use, once the frame has a window. view_ is set only after its window was
// created, so a failure returns null and the next call tries again.
NorvPrintPreviewView* NorvPrintPreview::GetPreviewView() {
    if (!view_ && GetSafeHwnd()) {
        auto view = std::make_unique<NorvPrintPreviewView>(context_);
        if (!view->Create(GetSafeHwnd())) return nullptr;
        view_ = std::move(view);
        layout();
    }
    return view_.get();
}

NorvPrintPreviewComments* NorvPrintPreview::GetComments() {
    if (!comments_ && GetSafeHwnd()) {
        // The panel is owned by this object, so the captured this stays valid for as long as the
        // panel can call back.
        auto made = std::make_unique<NorvPrintPreviewComments>(
            context_, [this] { ShowCommentWindow(false); });
        if (!made->Create(GetSafeHwnd())) return nullptr;
        comments_ = std::move(made);
    }
    return comments_.get();
}

// Works in view mode 2 only. Hiding uses comments_ directly, so it never creates a panel just to
// hide it.
void NorvPrintPreview::ShowCommentWindow(bool show) {
    if (!context_ || context_->GetViewMode() != 2) return;
    NorvPrintPreviewComments* panel = show ? GetComments() : comments_.get();
    if (!panel) return;
    comments_shown_ = show;
    ShowWindow(panel->GetSafeHwnd(), show ? SW_SHOW : SW_HIDE);
    // Needed both ways: the page view gives up the strip when the panel appears and takes it back
    // when it goes.
    layout();
    if (show) SetFocus(panel->GetEdit().GetSafeHwnd());
}

// Shows the preview and registers it with the printer settings. Initialise comes after the view
// has been made and sized, so the scroll range is computed from a real window height.
void NorvPrintPreview::Activate() {
    active_ = true;
    NorvPrintPreviewView* view = GetPreviewView();
    if (view) ShowWindow(view->GetSafeHwnd(), SW_SHOW);
    if (comments_ && comments_shown_) ShowWindow(comments_->GetSafeHwnd(), SW_SHOW);
    PrinterSettings::Get().AddFrame(this);
    if (view) {
        view->Initialise();
        SetFocus(view->GetSafeHwnd());
    }
    if (GetSafeHwnd()) InvalidateRect(GetSafeHwnd(), nullptr, TRUE);
}

// Drops the rendered page and hides both child windows without destroying them. comments_shown_ is
// left as it is, so an open comment panel comes back with the next Activate.
void NorvPrintPreview::Deactivate() {
    active_ = false;
    PrinterSettings::Get().RemoveFrame(this);
    if (view_) {
        view_->Release();
        ShowWindow(view_->GetSafeHwnd(), SW_HIDE);
    }
    if (comments_) ShowWindow(comments_->GetSafeHwnd(), SW_HIDE);
}

void NorvPrintPreview::LayoutTo(const RECT& r) {
    if (GetSafeHwnd())
        SetWindowPos(GetSafeHwnd(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    // SetWindowPos leads to WM_SIZE only when the size changes, so the children are placed here in
    // any case.
    layout();
}

// Gives the panel a strip at the top and the view the rest. In a window lower than kHeight the
// panel takes all of it and the view gets no height.
void NorvPrintPreview::layout() {
    if (!GetSafeHwnd() || !view_) return;
    RECT c = client_of(GetSafeHwnd());
    if (comments_ && comments_shown_) {
        const int h = std::min<int>(NorvPrintPreviewComments::kHeight, c.bottom - c.top);
        SetWindowPos(comments_->GetSafeHwnd(), nullptr, c.left, c.top, c.right - c.left, h,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        c.top += h;
    }
    SetWindowPos(view_->GetSafeHwnd(), nullptr, c.left, c.top, c.right - c.left,
                 c.bottom - c.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

int NorvPrintPreview::CurrentPage() {
    return view_ ? view_->GetCurrentPage() : 0;
}

int NorvPrintPreview::PageCount() {
    return view_ ? view_->GetPageCount() : 0;
}

// Numbers out of range are dealt with by SetPage.
void NorvPrintPreview::GoToPage(int page) {
    if (view_) view_->SetPage(page, true);
}

// Asks the user how to print and runs the job with the same drawer the preview uses. Cancelling
// returns before the layout is touched, so the preview stays as it was.
void NorvPrintPreview::PrintPreparedLayout() {
    PrintService* service = context_ ? context_->GetPrintService() : nullptr;
    if (!service) return;
    PrinterSettings& settings = PrinterSettings::Get();
    HWND owner = context_->GetPrintDialogOwner();
    PrintDialogResult result = ShowPrintDialog(owner, settings, PageCount(), CurrentPage());
    if (result.action == PrintDialogResult::Action::Cancel) return;
    PrintAndReport(settings, service->GetDrawer(), result, CurrentPage(), owner);
    // The job laid the pages out on the printer; the preview shows them again.
    if (view_) view_->OnPrinterChanged();
}

void NorvPrintPreview::OnPrinterChanged() {
    if (view_) view_->OnPrinterChanged();
}

void NorvPrintPreview::OnPaint(HDC dc, const RECT& dirty) {
    // The page view covers the window; the desk shows only before it.
    fill(dc, dirty, kDesk);
}

LRESULT NorvPrintPreview::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
    if (msg == WM_SIZE) {
        layout();
        return 0;
    }
    return NorvUI::PaintedWindowImpl::HandleMessage(msg, wparam, lparam, handled);
}

_com_ptr_t<IUnknown> NorvPrintPreview::CreatePrintMenuCommand(PrintCityContext* context,
                                                              int32_t accelerator) {
    PrintCmdMenuRibbon* made = NorvUtil::MakeCommand<PrintCmdMenuRibbon>(context, accelerator);
    // The false argument attaches the pointer without AddRef, so the returned object holds the one
    // reference that came with made.
    return _com_ptr_t<IUnknown>(static_cast<NorvCore::ICommandAction*>(made), false);
}

}  // namespace NorvPrint
