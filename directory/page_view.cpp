/*
 * Gives one page its slot in the directory pane: a painted header, an optional tool bar and the
 * page's own window. Place stores the header and body rectangles, and painting, hit tests and
 * GetToolbarRect work from them, so a layout has to come first. A press captures the mouse through
 * the collection, and a release over the header activates the page. A plug-in that asks the
 * service for a tool bar ends up in GetPersonalToolbar, which makes the bar and asks for a new
 * layout.
 */
#include "directory/page_view.h"

#include <algorithm>

#include "api/com_wrapper.h"
#include "directory/directory_collection.h"
#include "platform/com/com_object.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/input.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "ui/ribbon/norv_ribbon_tool_bar.h"
#include "ui/ribbon/ribbon_com_objects.h"
#include "ui/ribbon/ribbon_context.h"
#include "ui/theme/norv_paint_manager.h"

namespace NorvDirectory {

namespace {

void show(HWND hwnd, const RECT& r) {
    if (hwnd)
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
}

// By the window's own flag: IsWindowVisible also asks its parents, and a
// window hidden while the pane is not on screen must stay hidden after.
void hide(HWND hwnd) {
    if (hwnd && (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0) ShowWindow(hwnd, SW_HIDE);
}

// The macros sign-extend each half, which matters under capture, when the pointer can be left of
// or above the pane: a low word of 0xFFFB is x = -5, not 65531.
POINT point_of(LPARAM lparam) {
    return POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
}

// The page's service: its own tool bar.
class DirectoryServiceCOMObject
    : public com_object<DirectoryServiceCOMObject, NorvCore::IDirectoryService,
                        NorvPrivate::ICOMWrapper>,
      public WrapperCOMBase<PageView> {
public:
    explicit DirectoryServiceCOMObject(PageView* view) : WrapperCOMBase(view) {}
    void SetContent(void* content) override { SetContentPointer(content); }
    bool query_extra(REFIID, void**) { return false; }
    HRESULT get_PersonalToolbar(NorvCore::IControlSet** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!content_) return E_FAIL;
        try {
            _com_ptr_t<NorvCore::IControlSet> bar = content_->GetPersonalToolbar();
            if (!bar) return S_FALSE;
            *out = bar.Detach();
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
};

}  // namespace

PageView::PageView(DirectoryCollection* collection, std::shared_ptr<IDirectoryPage> page)
    : collection_(collection), page_(std::move(page)) {
    try {
        NorvCore::IDirectoryPtr directory = page_->GetDirectory();
        NorvCore::IDirectoryExPtr ex(directory.GetInterfacePtr());
        if (ex) {
            IUnknown* object = service_.GetWrapper([this] {
                return DirectoryServiceCOMObject::create<NorvPrivate::ICOMWrapper>(this);
            });
            NorvCore::IDirectoryServicePtr service(object);
            // The smart pointer took its own reference through QueryInterface. Releasing before
            // that could destroy the object.
            if (object) object->Release();
            if (service) ex->SetDirectoryService(service);
        }
    } catch (...) {
        // A directory that does not take the service goes without it.
    }
}

// The page is shared and may outlive this view, so its window is hidden, not destroyed. The
// service is detached because a plug-in may still hold it and must no longer reach this object.
PageView::~PageView() {
    if (HWND w = page_ ? page_->GetWindow() : nullptr) hide(w);
    toolbar_.reset();
    page_.reset();
    service_.DetachWrapper();
}

_com_ptr_t<NorvCore::IControlSet> PageView::GetPersonalToolbar() {
    if (!toolbar_) {
        NorvRibbonContext* ribbon = collection_->GetContext()->GetRibbonContext();
        if (!ribbon || !collection_->GetSafeHwnd()) return nullptr;
        auto bar = NorvRibbonToolBarExternal::Create(ribbon);
        if (CXTPCommandBars* bars = ribbon->GetCommandBars()) bar->SetCommandBars(bars);
        CXTPCommandBar& window = *bar;
        if (!window.Create(collection_->GetSafeHwnd(), RECT{0, 0, 0, 0}, false)) return nullptr;
        // Set only once the window exists, so a failed attempt leaves it null and the next call
        // tries again. Set before the layout, because Place reads it to reserve room for the bar.
        toolbar_ = std::move(bar);
        // Shown at the top of the page's body from this layout on.
        collection_->RecalcLayout(0);
    }
    // With false the pointer takes over a reference already counted, without another AddRef.
    return _com_ptr_t<NorvCore::IControlSet>(GetRibbonToolBarObject(toolbar_.get()), false);
}

RECT PageView::GetToolbarRect() const {
    if (!toolbar_ || toolbar_height_ == 0) return RECT{};
    return RECT{body_.left, body_.top, body_.right, body_.top + toolbar_height_};
}

// With a title line of 16 and a count line of 13 the header is 16 + 13 + 8 = 37 high; without a
// result list it is 24.
int PageView::GetHeaderHeight(HDC dc, int) {
    NorvPaintManager& theme = collection_->GetContext()->GetPaintManager();
    int h = collection_->MeasureTextHeight(dc, theme.GetTabFont());
    if (page_->GetResults()) h += collection_->MeasureTextHeight(dc, theme.GetSmallBoldFont());
    return h + 8;
}

// The bar is served first and the page's window gets the rest: with extra = 200 and a bar of 26
// the window is 174 high. With extra = 20 the bar is cut to 20 and the window's height is 0, not
// negative.
void PageView::Place(const RECT& header, int extra) {
    header_ = header;
    body_ = RECT{header.left, header.bottom, header.right, header.bottom + std::max(0, extra)};
    toolbar_height_ = 0;
    HWND window = page_->GetWindow();
    HWND bar = toolbar_ ? toolbar_->GetSafeHwnd() : nullptr;
    if (extra > 0) {
        RECT rest = body_;
        if (bar) {
            SIZE size = toolbar_->CalcSize(body_.right - body_.left);
            toolbar_height_ = std::min<int>(std::max<int>(0, size.cy), extra);
            show(bar, RECT{body_.left, body_.top, body_.right, body_.top + toolbar_height_});
            rest.top += toolbar_height_;
        }
        if (!window) window = page_->Create(collection_->GetSafeHwnd());
        show(window, rest);
    } else {
        hide(window);
        hide(bar);
    }
    // True for a collapsed page too: its header is still painted and takes clicks.
    shown_ = true;
}

void PageView::Hide() {
    shown_ = false;
    toolbar_height_ = 0;
    hide(page_->GetWindow());
    if (toolbar_) hide(toolbar_->GetSafeHwnd());
}

RECT PageView::GetPageRect() const {
    return RECT{header_.left, header_.top, header_.right, std::max(header_.bottom, body_.bottom)};
}

void PageView::PaintHeader(HDC dc) {
    if (!shown_) return;
    // Bits: 1 active, 2 pressed, 4 hot, so an active page under the pointer gives 5. The count -1
    // tells a page without a result list from one with 0 results.
    int state =
        (collection_->GetActivePage() == this ? 1 : 0) | (pressed_ ? 2 : 0) | (hot_ ? 4 : 0);
    std::shared_ptr<DirectoryResultList> results = page_->GetResults();
    collection_->GetContext()->GetPaintManager().DrawDirectoryTitle(
        dc, header_, state, page_->GetCaption(), results ? results->GetCountableCount() : -1);
}

// More results give a lower number: 5 counted results give -6. An empty list gives -1, the same as
// a disabled page.
int PageView::GetPriority() const {
    std::shared_ptr<DirectoryResultList> results = page_->GetResults();
    if (disabled_ || !results) return -1;
    return -1 - results->GetCountableCount();
}

void PageView::repaint_header() {
    if (HWND pane = collection_->GetSafeHwnd()) InvalidateRect(pane, &header_, FALSE);
}

bool PageView::OnMouseMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_SETCURSOR:
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW)));
            return true;
        case WM_LBUTTONDOWN: {
            POINT p = point_of(lparam);
            if (!shown_ || !PtInRect(&header_, p)) return false;
            hot_ = pressed_ = true;
            collection_->BeginCapture(this);
            repaint_header();
            return true;
        }
        case WM_MOUSEMOVE: {
            if (!shown_) return false;
            POINT p = point_of(lparam);
            const bool inside = PtInRect(&header_, p) != FALSE;
            const bool capturing = collection_->GetCapturingPage() == this;
            // While the button is held, pressed_ follows the pointer in and out of the header;
            // hot_ waits for the release.
            if (capturing && (wparam & MK_LBUTTON)) {
                if (pressed_ != inside) {
                    pressed_ = inside;
                    repaint_header();
                }
                return true;
            }
            // Captured without the button down means the release did not arrive here, so the
            // capture and the press end now.
            if (capturing) collection_->EndCapture(this);
            if (hot_ != inside || pressed_) {
                hot_ = inside;
                pressed_ = false;
                repaint_header();
            }
            return false;
        }
        case WM_LBUTTONUP: {
            if (collection_->GetCapturingPage() != this) return false;
            // Keeps the view alive to the end of this case even if the calls below make its owner
            // drop it. The view must therefore be owned by a shared_ptr.
            std::shared_ptr<PageView> self = shared_from_this();
            collection_->EndCapture(this);
            POINT p = point_of(lparam);
            const bool was = hot_ || pressed_;
            hot_ = pressed_ = false;
            if (PtInRect(&header_, p) && collection_->GetActivePage() != this)
                collection_->ActivateView(this);
            else if (was)
                repaint_header();
            return true;
        }
        default:
            return false;
    }
}

void PageView::PreTranslateMessage(const MSG& msg) {
    if (msg.message != WM_MOUSEMOVE || !shown_ || !hot_) return;
    if (collection_->GetCapturingPage() == this) return;
    // The position is relative to the message's own window, so it can be compared with header_
    // only when that window is the pane.
    if (msg.hwnd == collection_->GetSafeHwnd() && PtInRect(&header_, point_of(msg.lParam))) return;
    hot_ = false;
    repaint_header();
}

}  // namespace NorvDirectory
