/*
 * Shows a text balloon tied to a map point by a tail, with optional close and pin buttons. Create
 * turns the HTML into plain text and sets up the buttons, but the balloon stays empty until Draw
 * has a device context to measure the text with and calls Layout. From then on the balloon, the
 * button rectangles and the device anchor must move together, since drawing, hit tests and repaint
 * bounds all read them. Mouse messages go through ProcessMessage, which holds back a close until
 * its own work is done.
 */
#include "map/view/basic_callout.h"

#include <algorithm>

#include "map/screen/screen.h"
#include "map/view/map_view.h"
#include "map/view/resource_manager.h"
#include "platform/gdi/picture_bitmap.h"
#include "platform/win32/input.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "util/markup.h"

namespace view_basic {
namespace {

constexpr int kOffset = 25;    // the balloon's distance from the anchor
constexpr int kPad = 6;        // text inside the balloon
constexpr int kTitleRow = 18;  // the row of the buttons
constexpr int kButtonSize = 16;
// Both the width of the tail where it meets the balloon and, on the top and bottom edges, its
// distance from the corner.
constexpr int kTailBase = 25;
constexpr int kMaxTextWidth = 320;

// The right and bottom edges count as outside, as in PtInRect.
bool in_rect(const RECT& r, POINT p) {
    return PtInRect(&r, p) != 0;
}

}  // namespace

VLCallout::~VLCallout() = default;

void VLCallout::Create(IVLMapView* view, GeoPoint anchor, const std::string& tag,
                       const std::u16string& html, int flags) {
    view_ = view;
    anchor_ = anchor;
    if (IVLScreen* s = view ? view->GetScreen() : nullptr)
        s->MapToDevice(&anchor_, &device_anchor_, 1);
    auto_close_ = (flags & kAutoClose) != 0;
    // The HTML subset of callout texts, shown as plain lines.
    std::u16string plain = unicore::markup_to_plain_text(unicore::markup_from_html(html));
    plain.erase(std::remove(plain.begin(), plain.end(), u'\r'), plain.end());
    text_ = plain;
    tag_ = tag;
    IVLResourceManager* r = view ? view->GetResourceManager() : nullptr;
    // The close button is added before the pin, so PlaceButtons gives it the rightmost place. A
    // button whose image is missing is left out altogether.
    if ((flags & kCloseButton) && r) {
        button b;
        b.image = r->GetImage(kCloseImage);
        b.action = 1;
        if (b.image) buttons_.push_back(b);
    }
    if ((flags & kPinButton) && r) {
        button b;
        b.image = r->GetImage(kPinImage);
        b.checked_image = r->GetImage(kPinnedImage);
        b.checkable = true;
        // A callout that does not close by itself starts out pinned; RunButton keeps the two flags
        // opposite afterwards.
        b.checked = !auto_close_;
        b.action = 2;
        if (b.image) buttons_.push_back(b);
    }
}

// Needs a view with a screen, which Draw checks before calling.
void VLCallout::Layout(HDC dc) {
    IVLScreen* s = view_->GetScreen();
    RECT client{0, 0, 0, 0};
    s->GetDeviceRect(&client);
    HGDIOBJ old = ::SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    RECT text{0, 0, kMaxTextWidth, 0};
    // DT_CALCRECT only sets the rectangle to the size of the text and draws nothing. Draw must use
    // the same font and DT_NOPREFIX, or the text would not match the space measured here.
    DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &text, DT_CALCRECT | DT_NOPREFIX);
    ::SelectObject(dc, old);
    int w = std::max<int>(text.right - text.left + 2 * kPad,
                          static_cast<int>(buttons_.size()) * (kButtonSize + 2) + 2 * kPad);
    // From 100 pixels up, the tail's base, 25 to 50 pixels from a corner, stays within its half of
    // the edge.
    w = std::max(w, 100);
    int h = std::max<int>(text.bottom - text.top + kTitleRow + kPad, 30);
    const LONG ax = device_anchor_.x, ay = device_anchor_.y;
    // Right of the anchor when it fits, else left; above it when there is
    // room, else below.
    LONG right = ax - kOffset + w < client.right ? ax - kOffset + w : ax - kOffset;
    // For an anchor at (400, 300), a 162 x 50 balloon and an 800 x 600 client area, right is 537
    // and bottom 275, so the balloon spans (375, 225) to (537, 275).
    LONG bottom = ay - h - kOffset > client.top ? ay - kOffset : ay + h + kOffset;
    balloon_ = RECT{right - w, bottom - h, right, bottom};
    // Kept inside the client area.
    LONG dx = 0, dy = 0;
    // The left and top checks come second and win: a balloon larger than the client area keeps its
    // upper left corner in view.
    if (balloon_.right > client.right) dx = client.right - balloon_.right;
    if (balloon_.left + dx < client.left) dx = client.left - balloon_.left;
    if (balloon_.bottom > client.bottom) dy = client.bottom - balloon_.bottom;
    if (balloon_.top + dy < client.top) dy = client.top - balloon_.top;
    OffsetRect(&balloon_, dx, dy);
    PlaceButtons();
}

// Lays the buttons out from right to left, 18 pixels apart. With the balloon's right edge at 537
// the first covers x 519 to 535 and the second 501 to 517. Must run again whenever the balloon
// moves.
void VLCallout::PlaceButtons() {
    LONG x = balloon_.right - 2;
    for (button& b : buttons_) {
        b.rect = RECT{x - kButtonSize, balloon_.top + 1, x, balloon_.top + 1 + kButtonSize};
        x -= kButtonSize + 2;
    }
}

void VLCallout::InvalidateLayout() {
    IVLScreen* s = view_ ? view_->GetScreen() : nullptr;
    if (!s) return;
    // Kept before MapToDevice overwrites it: the balloon is shifted by the anchor's movement, with
    // its size unchanged and without a new fit to the client area.
    POINT before = device_anchor_;
    s->MapToDevice(&anchor_, &device_anchor_, 1);
    if (!IsRectEmpty(&balloon_)) {
        OffsetRect(&balloon_, device_anchor_.x - before.x, device_anchor_.y - before.y);
        PlaceButtons();
    }
}

void VLCallout::GetBounds(RECT* out) const {
    // The anchor is widened to 2 x 2 pixels because UnionRect ignores an empty rectangle. The
    // union also covers the tail, whose corners all lie in the balloon or at the anchor.
    RECT anchor{device_anchor_.x - 1, device_anchor_.y - 1, device_anchor_.x + 1,
                device_anchor_.y + 1};
    if (IsRectEmpty(&balloon_))
        *out = anchor;
    else
        UnionRect(out, &balloon_, &anchor);
}

// Gives the two base points with the tip between them, or false when the anchor lies in or right
// beside the balloon, as can happen once Layout has pushed it back into the client area.
bool VLCallout::TailPoints(POINT out[3]) const {
    RECT grown = balloon_;
    InflateRect(&grown, 1, 1);
    const POINT a = device_anchor_;
    if (in_rect(grown, a)) return false;
    const RECT& b = balloon_;
    if (a.y < b.top || a.y >= b.bottom) {
        // Bottom and right are exclusive in a RECT, so the last row of the frame is bottom - 1.
        // For the balloon (375, 225) to (537, 275) and anchor (400, 300), the base runs from (400,
        // 274) to (425, 274).
        LONG y = a.y < b.top ? b.top : b.bottom - 1;
        bool left_half = a.x < (b.left + b.right) / 2;
        LONG x1 = left_half ? b.left + kTailBase : b.right - kTailBase;
        LONG x2 = left_half ? b.left + 2 * kTailBase : b.right - 2 * kTailBase;
        out[0] = {x1, y}, out[1] = a, out[2] = {x2, y};
    } else {
        LONG x = a.x < b.left ? b.left : b.right - 1;
        // Beside the balloon the base starts 12 pixels above the anchor and is held 12 pixels off
        // the corners. With top 100, bottom 200 and the anchor at y 190, 178 to 203 becomes 163 to
        // 188.
        LONG y1 = std::max<LONG>(a.y - 12, b.top + 12), y2 = y1 + kTailBase;
        if (y2 > b.bottom - 12) y2 = b.bottom - 12, y1 = y2 - kTailBase;
        out[0] = {x, y1}, out[1] = a, out[2] = {x, y2};
    }
    return true;
}

void VLCallout::DrawImage(HDC dc, const std::shared_ptr<IVLRaster>& image, const RECT& r) {
    if (!image) return;
    std::shared_ptr<VLImage> pic = image->GetImage();
    if (!pic || pic->empty()) return;
    HBITMAP bitmap = gdi::bitmap_from_picture(*pic, true);
    if (!bitmap) return;
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(src, bitmap);
    StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, src, 0, 0, pic->width,
               pic->height, SRCCOPY);
    ::SelectObject(src, old);
    // The bitmap has already been selected out of this context, which GDI requires before it can
    // be deleted.
    DeleteDC(src);
    DeleteObject(bitmap);
}

void VLCallout::Draw(const VLPaintContext& ctx) {
    if (!view_ || !view_->GetScreen() || !view_->GetWindow() || text_.empty()) return;
    if (IsRectEmpty(&balloon_)) Layout(ctx.dc);
    HDC dc = ctx.dc;
    HGDIOBJ old_pen = ::SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ old_brush = ::SelectObject(dc, GetStockObject(WHITE_BRUSH));
    POINT tail[3];
    // The tail goes first so that the balloon's white interior and frame cover its base.
    if (TailPoints(tail)) Polygon(dc, tail, 3);
    Rectangle(dc, balloon_.left, balloon_.top, balloon_.right, balloon_.bottom);
    // The tail's base, drawn over the frame, joins the two.
    if (TailPoints(tail)) {
        HGDIOBJ pen = ::SelectObject(dc, GetStockObject(WHITE_PEN));
        MoveToEx(dc, tail[0].x, tail[0].y, nullptr);
        LineTo(dc, tail[2].x, tail[2].y);
        ::SelectObject(dc, pen);
    }
    HGDIOBJ old_font = ::SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    int mode = SetBkMode(dc, TRANSPARENT);
    COLORREF colour = SetTextColor(dc, RGB(0, 0, 0));
    // Leaves the text exactly its measured width and 3 spare pixels of height: a 50 pixel high
    // balloon for 26 pixel text gives 50 - 18 - 3 = 29.
    RECT text{balloon_.left + kPad, balloon_.top + kTitleRow, balloon_.right - kPad,
              balloon_.bottom - kPad / 2};
    DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &text, DT_NOPREFIX);
    SetTextColor(dc, colour);
    SetBkMode(dc, mode);
    ::SelectObject(dc, old_font);
    for (const button& b : buttons_)
        DrawImage(dc, b.checked && b.checked_image ? b.checked_image : b.image, b.rect);
    ::SelectObject(dc, old_brush);
    ::SelectObject(dc, old_pen);
}

int VLCallout::ButtonAt(POINT p) const {
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (in_rect(buttons_[i].rect, p)) return static_cast<int>(i);
    return -1;
}

// The index must come from a hit in ButtonAt; -1 is not checked here.
void VLCallout::RunButton(int index) {
    button& b = buttons_[static_cast<std::size_t>(index)];
    if (b.checkable) b.checked = !b.checked;
    // ProcessMessage has set in_handler_, so this only records the request, and b and view_ can
    // still be used below.
    if (b.action == 1) Close();
    if (b.action == 2) auto_close_ = !b.checked;
    if (HWND hwnd = view_->GetWindow()) InvalidateRect(hwnd, &b.rect, FALSE);
}

bool VLCallout::ProcessMessage(UINT message, WPARAM, LPARAM lparam) {
    if (!view_ || IsRectEmpty(&balloon_)) return false;
    HWND hwnd = view_->GetWindow();
    if (!hwnd) return false;
    POINT p;
    // WM_SETCURSOR carries no position and the wheel message gives screen coordinates, so both
    // need converting. The wheel lies within the general mouse range and must be picked out before
    // it.
    if (message == WM_SETCURSOR || message == WM_MOUSEWHEEL) {
        if (message == WM_SETCURSOR)
            GetCursorPos(&p);
        else
            p = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        ScreenToClient(hwnd, &p);
    } else if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) {
        p = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    } else {
        return false;
    }
    bool inside = in_rect(balloon_, p);
    // A release outside still gets through while a button is held, so that pressed_ is cleared;
    // other messages outside the balloon are left to the caller.
    if (!inside && !(message == WM_LBUTTONUP && pressed_ >= 0)) return false;
    in_handler_ = true;
    switch (message) {
        case WM_SETCURSOR:
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW)));
            break;
        case WM_LBUTTONDOWN:
            pressed_ = ButtonAt(p);
            if (pressed_ < 0) view_->BringToFront(this, true);
            break;
        case WM_LBUTTONUP: {
            int b = ButtonAt(p);
            // A button runs only when pressed and released on it: pressing close and sliding onto
            // the pin does nothing.
            if (b >= 0 && b == pressed_) RunButton(b);
            pressed_ = -1;
            break;
        }
        default:
            break;
    }
    // Cleared before the Close below, which would otherwise put itself off again.
    in_handler_ = false;
    if (close_requested_) {
        close_requested_ = false;
        Close();  // the view may delete the callout: nothing follows
    }
    return true;
}

// Works in two stages: inside a message handler it leaves only a note for ProcessMessage,
// otherwise it marks the area for repainting and has the view remove the callout.
void VLCallout::Close() {
    if (in_handler_) {
        close_requested_ = true;
        return;
    }
    if (!view_) return;
    if (HWND hwnd = view_->GetWindow()) {
        // The bounds are taken while the callout still exists; removal must stay the last step.
        RECT b;
        GetBounds(&b);
        InvalidateRect(hwnd, &b, FALSE);
    }
    view_->RemoveGraphic(this);
}

}  // namespace view_basic
