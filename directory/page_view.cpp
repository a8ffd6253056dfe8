#include "directory/page_view.h"

#include <algorithm>

#include "directory/directory_collection.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/input.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "ui/theme/norv_paint_manager.h"

namespace NorvDirectory {

namespace {

void show(HWND hwnd, const RECT& r) {
    if (hwnd)
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
}

void hide(HWND hwnd) {
    if (hwnd && IsWindowVisible(hwnd)) ShowWindow(hwnd, SW_HIDE);
}

POINT point_of(LPARAM lparam) {
    return POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
}

}  // namespace

PageView::PageView(DirectoryCollection* collection, std::shared_ptr<IDirectoryPage> page)
    : collection_(collection), page_(std::move(page)) {}

PageView::~PageView() {
    if (HWND w = page_ ? page_->GetWindow() : nullptr) hide(w);
}

int PageView::GetHeaderHeight(HDC dc, int) {
    NorvPaintManager& theme = collection_->GetContext()->GetPaintManager();
    int h = collection_->MeasureTextHeight(dc, theme.GetTabFont());
    if (page_->GetResults()) h += collection_->MeasureTextHeight(dc, theme.GetSmallBoldFont());
    return h + 8;
}

void PageView::Place(const RECT& header, int extra) {
    header_ = header;
    body_ = RECT{header.left, header.bottom, header.right, header.bottom + std::max(0, extra)};
    HWND window = page_->GetWindow();
    if (extra > 0) {
        if (!window) window = page_->Create(collection_->GetSafeHwnd());
        show(window, body_);
    } else {
        hide(window);
    }
    shown_ = true;
}

void PageView::Hide() {
    shown_ = false;
    hide(page_->GetWindow());
}

RECT PageView::GetPageRect() const {
    return RECT{header_.left, header_.top, header_.right, std::max(header_.bottom, body_.bottom)};
}

void PageView::PaintHeader(HDC dc) {
    if (!shown_) return;
    int state = (collection_->GetActivePage() == this ? 1 : 0) | (pressed_ ? 2 : 0) |
                (hot_ ? 4 : 0);
    std::shared_ptr<DirectoryResultList> results = page_->GetResults();
    collection_->GetContext()->GetPaintManager().DrawDirectoryTitle(
        dc, header_, state, page_->GetCaption(), results ? results->GetCountableCount() : -1);
}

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
            if (capturing && (wparam & MK_LBUTTON)) {
                if (pressed_ != inside) {
                    pressed_ = inside;
                    repaint_header();
                }
                return true;
            }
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
    if (msg.hwnd == collection_->GetSafeHwnd() && PtInRect(&header_, point_of(msg.lParam))) return;
    hot_ = false;
    repaint_header();
}

}  // namespace NorvDirectory
