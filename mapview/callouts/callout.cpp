/*
 * Runs a balloon that hangs by a tail from a map point and holds tabs, buttons, a resize grip and
 * a menu button. The helper lays out and draws the frame; a balloon created without a size is
 * placed by its first Draw. balloon_ is the content box and bounds_ the frame around it, both in
 * client pixels, while anchor_ stays in map units and InvalidateLayout projects it again.
 * ProcessMessage offers input to a running drag, then to the tabs, then to the frame. Closing
 * makes the view delete the callout, so a close requested inside a button callback waits until
 * that callback returns.
 */
#include "mapview/callouts/callout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "map/screen/screen.h"
#include "map/view/listener.h"
#include "map/view/map_view.h"
#include "map/view/resource_manager.h"
#include "platform/win32/input.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "ui/html/external_link.h"

namespace {

constexpr int kOffset = 25;                  // the balloon's first place from the anchor
constexpr int kTailBase = 25;                // the width of the tail where it leaves the balloon
constexpr UINT kLastButtonMessage = 0x020D;  // WM_XBUTTONDBLCLK
// Offsets and sizes handed in are any int: a balloon's corner and size are
// held within this, so that every sum over them stays an int.
constexpr int64_t kFarthest = 1 << 24;

// Clamps to 16777216 either way. A corner plus a size is then at most twice that, far inside a
// 32-bit LONG.
LONG within_reach(int64_t v) {
    return static_cast<LONG>(std::clamp<int64_t>(v, -kFarthest, kFarthest));
}

// Half-open test, as PtInRect makes it: the left and top edges belong to the rectangle, the right
// and bottom edges do not.
bool in(const RECT& r, POINT p) {
    return PtInRect(&r, p) != 0;
}

void set_cursor(UINT idc) {
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(idc)));
}

// Null for a missing view, a missing resource manager or a load that throws. AddButton refuses a
// null image, so a missing resource costs one button and not the whole callout.
std::shared_ptr<IVLRaster> resource_image(IVLMapView* view, UINT id) {
    IVLResourceManager* r = view ? view->GetResourceManager() : nullptr;
    if (!r) return nullptr;
    try {
        return r->GetImage(id);
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

VLCallout::VLCallout() : tabs_(std::make_shared<CalloutTabControl>()) {}

// Clears the flag for whoever still holds it, then gives up the capture, since the view was handed
// a bare pointer to this object.
VLCallout::~VLCallout() {
    *alive_ = false;
    if (view_ && (drag_capture_ || content_capture_)) view_->ReleaseCaptureElement(this);
}

// The copy shares the tab control with the original: tabs_ is copied as a pointer, so a tab added
// through one shows in both. The drag, capture, hover and close state and alive_ are not taken
// over. anchor_changed_ starts true so that the first Draw projects the anchor afresh.
VLCallout::VLCallout(const VLCallout& o)
    : IVLCallout(o),
      ILinkHandler(o),
      view_(o.view_),
      hwnd_(o.hwnd_),
      anchor_(o.anchor_),
      device_anchor_(o.device_anchor_),
      balloon_(o.balloon_),
      bounds_(o.bounds_),
      grip_(o.grip_),
      menu_button_(o.menu_button_),
      buttons_(o.buttons_),
      visible_(o.visible_),
      auto_close_(o.auto_close_),
      flags_(o.flags_),
      layout_pending_(o.layout_pending_),
      anchor_changed_(true),
      tag_(o.tag_),
      title_(o.title_),
      helper_(o.helper_),
      tabs_(o.tabs_),
      default_tab_(o.default_tab_),
      small_image_(o.small_image_) {
    for (button& b : buttons_) b.pressed = false;
}

// ---- creation ---------------------------------------------------------------------------

void VLCallout::InitTabs() {
    tabs_->Init(hwnd_, view_, this, this);
    if (IVLScreen* s = view_ ? view_->GetScreen() : nullptr) {
        RECT c;
        s->GetDeviceRect(&c);
        // The tabs may ask for at most half the client area each way: 500 x 400 in a 1000 x 800
        // window.
        tabs_->SetMaxSize((c.right - c.left) / 2, (c.bottom - c.top) / 2);
    }
    tabs_->SetContentRect(balloon_);
}

void VLCallout::AddStandardButtons(int flags) {
    if (flags & kCloseButton)
        AddStandardButton(
            kCloseImage, [](VLCallout* c, int) { c->Close(); }, false, false);
    if (flags & kPinButton) {
        // RunButton flips the check before it calls back, so the callback reads the new state. A
        // callout that closes by itself starts unchecked; one click checks the pin and turns
        // auto_close_ off. The index is -1 when the image did not load.
        int i = AddStandardButton(
            kPinImage,
            [](VLCallout* c, int index) { c->auto_close_ = !c->GetButtonChecked(index); },
            !auto_close_, true);
        if (i >= 0) SetStandardButtonImage(i, kPinnedImage);
    }
}

// The order matters: InitTabs and the image loading read view_ and hwnd_, and AddStandardButtons
// reads auto_close_ for the pin's first state. No balloon is placed here; layout_pending_ leaves
// that to Draw.
void VLCallout::Create(IVLMapView* view, GeoPoint anchor, const std::string& tag,
                       const std::u16string& html, int flags) {
    view_ = view;
    hwnd_ = view ? view->GetWindow() : nullptr;
    anchor_ = anchor;
    if (IVLScreen* s = view ? view->GetScreen() : nullptr)
        s->MapToDevice(&anchor_, &device_anchor_, 1);
    visible_ = true;
    flags_ = flags;
    auto_close_ = (flags & kAutoClose) != 0;
    small_image_ = resource_image(view, kSmallImage);
    InitTabs();
    if (!html.empty()) {
        default_tab_ = tabs_->AddTab(u"Инфо");
        if (auto t = tabs_->GetTab(default_tab_)) t->SetText(html);
    }
    tag_ = tag;
    AddStandardButtons(flags);
    layout_pending_ = true;
}

// dx and dy run from the projected anchor to the balloon's top left corner. A zero width or height
// leaves balloon_ as it was, so a new callout gets DefaultLayout at its first Draw.
void VLCallout::CreateSized(IVLMapView* view, GeoPoint anchor, int dx, int dy, int width,
                            int height, const std::string& tag, const std::u16string& html,
                            int flags) {
    Create(view, anchor, tag, html, flags);
    if (width != 0 && height != 0) {
        // The sum is made in 64 bits before it is clamped, so an extreme offset cannot overflow.
        const LONG left = within_reach(int64_t(device_anchor_.x) + dx);
        const LONG top = within_reach(int64_t(device_anchor_.y) + dy);
        balloon_ = RECT{left, top, left + within_reach(width), top + within_reach(height)};
        tabs_->SetContentRect(balloon_);
        // With a helper the frame can be worked out at once. Without one there are no bounds_ to
        // keep inside the window yet, so the layout stays pending.
        if (helper_) {
            HelperLayout();
            KeepInArea();
            ClampToClient();
            layout_pending_ = false;
        } else {
            layout_pending_ = true;
        }
    }
    UpdateVisible();
}

// ---- tabs -------------------------------------------------------------------------------

int VLCallout::AddTab(const std::u16string& title) {
    int id = tabs_->AddTab(title);
    if (helper_) {
        HelperLayout();
        Invalidate(bounds_);
    }
    return id;
}

bool VLCallout::RemoveTab(int id) {
    bool removed = tabs_->RemoveTab(id);
    if (removed && helper_) {
        // The frame may shrink with the tab gone, so the old area is repainted together with the
        // new one.
        RECT old = bounds_;
        HelperLayout();
        RECT both;
        UnionRect(&both, &old, &bounds_);
        Invalidate(both);
    }
    return removed;
}

int VLCallout::InsertTab(int after, const std::u16string& title) {
    int id = tabs_->InsertTab(after, title);
    // An id of 0 means that no tab was inserted, so there is nothing to lay out.
    if (id && helper_) {
        HelperLayout();
        Invalidate(bounds_);
    }
    return id;
}

bool VLCallout::SetActiveTab(int id) {
    if (!tabs_->SetActiveTab(id)) return false;
    // An empty balloon has not been placed yet. Growing it here would make it non-empty, and Draw
    // would then skip DefaultLayout.
    if (!IsRectEmpty(&balloon_)) EnsureMinSize();
    if (helper_) {
        HelperLayout();
        Invalidate(bounds_);
    }
    return true;
}

// ---- buttons ----------------------------------------------------------------------------

int VLCallout::AddButton(std::shared_ptr<IVLRaster> image, ButtonCallback callback, bool checked,
                         bool checkable) {
    if (!image) return -1;
    button b;
    b.image = std::move(image);
    b.callback = std::move(callback);
    b.checked = checked;
    b.checkable = checkable;
    buttons_.push_back(std::move(b));
    return static_cast<int>(buttons_.size()) - 1;
}

int VLCallout::AddStandardButton(UINT resource, ButtonCallback callback, bool checked,
                                 bool checkable) {
    return AddButton(resource_image(view_, resource), std::move(callback), checked, checkable);
}

void VLCallout::SetButtonImage(int index, std::shared_ptr<IVLRaster> image) {
    if (index < 0 || index >= GetButtonCount()) return;
    buttons_[static_cast<size_t>(index)].alternate = std::move(image);
}

void VLCallout::SetStandardButtonImage(int index, UINT resource) {
    SetButtonImage(index, resource_image(view_, resource));
}

// The alternate image shows only while the button is checked; a checked button without one keeps
// its normal image.
std::shared_ptr<IVLRaster> VLCallout::GetButtonImage(int index) const {
    if (index < 0 || index >= GetButtonCount()) return nullptr;
    const button& b = buttons_[static_cast<size_t>(index)];
    return b.checked && b.alternate ? b.alternate : b.image;
}

bool VLCallout::GetButtonChecked(int index) const {
    return index >= 0 && index < GetButtonCount() && buttons_[static_cast<size_t>(index)].checked;
}

// Sets the check and repaints, but does not run the callback; only RunButton does that.
void VLCallout::SetButtonChecked(int index, bool checked) {
    if (index < 0 || index >= GetButtonCount()) return;
    button& b = buttons_[static_cast<size_t>(index)];
    b.checked = checked;
    InvalidateNow(b.rect);
}

int VLCallout::GetButtonState(int index) const {
    if (index < 0 || index >= GetButtonCount()) return 0;
    const button& b = buttons_[static_cast<size_t>(index)];
    return (b.pressed ? kPressed : 0) | (hot_ == index ? kHot : 0) | (b.checked ? kChecked : 0);
}

void VLCallout::SetButtonRect(int index, const RECT& r) {
    if (index >= 0 && index < GetButtonCount()) buttons_[static_cast<size_t>(index)].rect = r;
}

RECT VLCallout::GetButtonRect(int index) const {
    if (index < 0 || index >= GetButtonCount()) return RECT{0, 0, 0, 0};
    return buttons_[static_cast<size_t>(index)].rect;
}

// The first match in the order of adding wins where rectangles overlap; -1 when no button is hit.
int VLCallout::ButtonAt(POINT p) const {
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (in(buttons_[i].rect, p)) return static_cast<int>(i);
    return -1;
}

void VLCallout::RunButton(int index) {
    button& b = buttons_[static_cast<size_t>(index)];
    if (b.checkable) b.checked = !b.checked;
    if (b.callback) {
        // The callback runs from a copy because it may add buttons: push_back can move the
        // vector's storage and destroy the stored function while it is running. For the same
        // reason b is not used after the call.
        ButtonCallback callback = b.callback;
        // While this is set, Close only records the request, so the callout outlives its own
        // callback.
        in_callback_ = true;
        callback(this, index);
        in_callback_ = false;
    }
}

// ---- closing ----------------------------------------------------------------------------

void VLCallout::Close() {
    if (in_callback_) {
        close_requested_ = true;
        return;
    }
    close_requested_ = false;
    if (!view_) return;
    RECT b;
    GetBounds(&b);
    if (hwnd_ && IsWindow(hwnd_)) InvalidateRect(hwnd_, &b, FALSE);
    // The hook is moved out before it runs and the member cleared, so it is called at most once.
    if (auto hook = std::move(close_hook_)) {
        close_hook_ = nullptr;
        hook(this);
    }
    view_->RemoveGraphic(this);  // the view deletes the callout: nothing may follow
}

// True means that Close has run and the object may be gone: the caller must return without
// touching a member.
bool VLCallout::RequestedClose() {
    if (!close_requested_) return false;
    Close();
    return true;
}

// ---- geometry ---------------------------------------------------------------------------

RECT VLCallout::ClientRect() const {
    RECT c{0, 0, 0, 0};
    if (IVLScreen* s = view_ ? view_->GetScreen() : nullptr) s->GetDeviceRect(&c);
    return c;
}

// Two pixels square: an anchor at (100, 50) gives 99 to 101 by 49 to 51. It is never empty, so it
// can stand in for a callout that has no frame yet.
RECT VLCallout::AnchorSquare() const {
    return RECT{device_anchor_.x - 1, device_anchor_.y - 1, device_anchor_.x + 1,
                device_anchor_.y + 1};
}

void VLCallout::GetBounds(RECT* out) const {
    RECT a = AnchorSquare();
    if (IsRectEmpty(&bounds_))
        *out = a;
    else
        UnionRect(out, &bounds_, &a);
}

// Visible means that the frame joined with the anchor square meets the client area. A callout not
// laid out yet is therefore judged by its anchor alone.
void VLCallout::UpdateVisible() {
    RECT c = ClientRect(), b, x;
    GetBounds(&b);
    visible_ = IntersectRect(&x, &b, &c) != 0;
}

void VLCallout::Invalidate(const RECT& r) {
    if (view_ && !IsRectEmpty(&r)) view_->InvalidateArea(r, false);
}

void VLCallout::InvalidateNow(const RECT& r) {
    if (view_ && !IsRectEmpty(&r)) view_->InvalidateArea(r, true);
}

void VLCallout::HelperLayout() {
    if (helper_) helper_->Layout(this);
}

bool VLCallout::IsMapPointInside(GeoPoint p) const {
    IVLScreen* s = view_ ? view_->GetScreen() : nullptr;
    if (!s) return false;
    GeoRect m;
    s->DeviceRectToMap(bounds_, &m);
    // The corners are sorted because the projection may hand them over swapped, for instance where
    // map y grows upwards and device y downwards. Points on the edge count as inside.
    const int32_t x0 = std::min(m.minX, m.maxX), x1 = std::max(m.minX, m.maxX);
    const int32_t y0 = std::min(m.minY, m.maxY), y1 = std::max(m.minY, m.maxY);
    return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
}

GeoPoint VLCallout::GetBalloonCenter() const {
    GeoPoint m{0, 0};
    if (IVLScreen* s = view_ ? view_->GetScreen() : nullptr) {
        POINT c{(bounds_.left + bounds_.right) / 2, (bounds_.top + bounds_.bottom) / 2};
        s->DeviceToMap(&c, &m, 1);
    }
    return m;
}

// Gives the tail as base point, anchor, base point. There is no tail while the frame is empty or
// when the anchor lies in it or within a pixel of it.
bool VLCallout::GetTailPoints(POINT out[3]) const {
    RECT grown = bounds_;
    InflateRect(&grown, 1, 1);
    const POINT a = device_anchor_;
    if (IsRectEmpty(&bounds_) || in(grown, a)) return false;
    const RECT& b = bounds_;
    if (a.y < b.top || a.y >= b.bottom) {
        // The base sits on the edge facing the anchor, 25 to 50 pixels in from the nearer side.
        // For bounds 100 to 300 by 100 to 200 and an anchor at (120, 260), the base runs from
        // (125, 199) to (150, 199). Bottom and right are exclusive, hence the - 1.
        const LONG y = a.y < b.top ? b.top : b.bottom - 1;
        const bool left_half = a.x < (b.left + b.right) / 2;
        const LONG x1 = left_half ? b.left + kTailBase : b.right - kTailBase;
        const LONG x2 = left_half ? b.left + 2 * kTailBase : b.right - 2 * kTailBase;
        out[0] = POINT{x1, y}, out[1] = a, out[2] = POINT{x2, y};
    } else {
        const LONG x = a.x < b.left ? b.left : b.right - 1;
        // The base is centred on the anchor's height but kept 12 pixels off the corners. With top
        // 100, bottom 200 and the anchor at y 195, 183 to 208 would pass 188, so it slides up to
        // 163 to 188.
        LONG y1 = std::max<LONG>(a.y - 12, b.top + 12), y2 = y1 + kTailBase;
        if (y2 > b.bottom - 12) y2 = b.bottom - 12, y1 = y2 - kTailBase;
        out[0] = POINT{x, y1}, out[1] = a, out[2] = POINT{x, y2};
    }
    return true;
}

// Shifts the balloon with its parts so that hit testing still matches what is drawn, without a new
// helper layout. The anchor stays. Empty tab and strip rectangles are skipped, as they mark parts
// not placed.
void VLCallout::MoveBy(int dx, int dy) {
    OffsetRect(&balloon_, dx, dy);
    OffsetRect(&grip_, dx, dy);
    OffsetRect(&menu_button_, dx, dy);
    OffsetRect(&bounds_, dx, dy);
    for (button& b : buttons_) OffsetRect(&b.rect, dx, dy);
    for (const CalloutTabControl::entry& e : tabs_->Entries()) {
        RECT h = e.tab->GetHeaderRect();
        if (IsRectEmpty(&h)) continue;
        OffsetRect(&h, dx, dy);
        e.tab->SetHeaderRect(h);
    }
    RECT strip = tabs_->GetStripRect();
    if (!IsRectEmpty(&strip)) {
        OffsetRect(&strip, dx, dy);
        tabs_->SetStripRect(strip);
    }
    RECT content = tabs_->GetContentRect();
    // balloon_ has already been shifted above, so an unset content rectangle takes it as it is; a
    // second offset would count the move twice.
    if (IsRectEmpty(&content))
        content = balloon_;
    else
        OffsetRect(&content, dx, dy);
    tabs_->SetContentRect(content);
}

void VLCallout::KeepInArea() {
    if (!view_) return;
    RECT area;
    view_->GetFreeArea(&area);
    if (IsRectEmpty(&area)) return;
    // The union equals the area exactly when the frame lies inside it. An empty frame adds nothing
    // to the union, so it is left alone too.
    RECT both;
    UnionRect(&both, &area, &bounds_);
    if (EqualRect(&both, &area)) return;  // inside
    auto shift = [&](int dx, int dy) {
        OffsetRect(&balloon_, dx, dy);
        OffsetRect(&bounds_, dx, dy);
    };
    // Each step reads the bounds left by the one before, so the last one wins when the frame does
    // not fit. With an area of 0 to 400 and a frame of 350 to 850, the first step gives -100 to
    // 400 and the second 0 to 500: the left edge stays in view. Vertically it is the bottom edge
    // that wins.
    if (bounds_.right > area.right) shift(area.right - bounds_.right, 0);
    if (bounds_.left < area.left) shift(area.left - bounds_.left, 0);
    if (bounds_.top < area.top) shift(0, area.top - bounds_.top);
    if (bounds_.bottom > area.bottom) shift(0, area.bottom - bounds_.bottom);
    // Only balloon_ and bounds_ were shifted; the helper places the buttons, grip and headers
    // anew.
    if (helper_) {
        tabs_->SetContentRect(balloon_);
        HelperLayout();
    }
}

// Corrects in the same order as KeepInArea, but through MoveBy, so the parts move along and no new
// layout is needed.
void VLCallout::ClampToClient() {
    const RECT c = ClientRect();
    if (IsRectEmpty(&c)) return;
    if (bounds_.right > c.right) MoveBy(c.right - bounds_.right, 0);
    if (bounds_.left < c.left) MoveBy(c.left - bounds_.left, 0);
    if (bounds_.top < c.top) MoveBy(0, c.top - bounds_.top);
    if (bounds_.bottom > c.bottom) MoveBy(0, c.bottom - bounds_.bottom);
}

// Refuses a move that would take the frame's centre further from the anchor than half the client's
// longer side. ProcessMessage also calls it with a zero move, to repaint frame, tail and anchor.
bool VLCallout::MoveBalloon(int dx, int dy, bool redraw) {
    const RECT c = ClientRect();
    const int64_t m = std::max<int64_t>(c.right - c.left, c.bottom - c.top) / 2;
    const int64_t cx = (int64_t(bounds_.left) + bounds_.right) / 2;
    const int64_t cy = (int64_t(bounds_.top) + bounds_.bottom) / 2;
    int64_t h = std::llabs(device_anchor_.x - cx), v = std::llabs(device_anchor_.y - cy);
    // A move towards the anchor shortens the distance, one away lengthens it. In a 1000 x 600
    // client the limit is 500: with the centre level with the anchor and 450 to its right, dx = 60
    // gives 510 and is refused.
    h += cx < device_anchor_.x ? -dx : dx;
    v += cy < device_anchor_.y ? -dy : dy;
    const auto distance = static_cast<int64_t>(std::sqrt(double(h) * h + double(v) * v));
    if (distance > m) return false;
    RECT old = bounds_;
    MoveBy(dx, dy);
    if (redraw) {
        RECT both, anchor = AnchorSquare(), clipped;
        UnionRect(&both, &old, &bounds_);
        UnionRect(&both, &both, &anchor);
        if (IntersectRect(&clipped, &both, &c)) InvalidateNow(clipped);
    }
    return true;
}

bool VLCallout::ResizeTo(int x, int y) {
    const SIZE min = tabs_->GetMinSize();
    // resize_offset_ keeps the grip under the pointer where it was pressed, and the last term
    // leads from grip to balloon edge. With the balloon's right at 300, the grip's at 298 and a
    // press at 290, the offset is 8; at x 320 the new edge is 320 + 8 + 2 = 330.
    const LONG right = x + resize_offset_.x + (balloon_.right - grip_.right);
    const LONG bottom = y + resize_offset_.y + (balloon_.bottom - grip_.bottom);
    LONG w = right - balloon_.left, h = bottom - balloon_.top;
    // Refused only when both sides fall below the minimum. If just one does, it is held at the
    // minimum and the other still follows the pointer.
    if (w < min.cx && h < min.cy) return false;
    w = std::max<LONG>(w, min.cx);
    h = std::max<LONG>(h, min.cy);
    RECT old = bounds_;
    balloon_.right = balloon_.left + w;
    balloon_.bottom = balloon_.top + h;
    HelperLayout();
    tabs_->SetContentRect(balloon_);
    RECT both, anchor = AnchorSquare();
    UnionRect(&both, &old, &bounds_);
    if (!in(both, device_anchor_)) UnionRect(&both, &both, &anchor);
    InflateRect(&both, 1, 1);
    Invalidate(both);
    return true;
}

// Only grows the balloon, to the right and downwards, and never shrinks one the user made larger.
// It repaints the old area; SetActiveTab repaints the new one.
void VLCallout::EnsureMinSize() {
    CalloutTab* active = tabs_->FindTab(tabs_->GetActiveTabId());
    if (!active) return;
    SIZE p = active->GetPreferredSize(true);
    const SIZE min = tabs_->GetMinSize();
    p.cx = std::max(p.cx, min.cx);
    p.cy = std::max(p.cy, min.cy);
    RECT old = bounds_;
    if (balloon_.right - balloon_.left < p.cx) balloon_.right = balloon_.left + p.cx;
    if (balloon_.bottom - balloon_.top < p.cy) balloon_.bottom = balloon_.top + p.cy;
    tabs_->SetContentRect(balloon_);
    HelperLayout();
    KeepInArea();
    Invalidate(old);
}

void VLCallout::DefaultLayout() {
    const SIZE pref = tabs_->GetPreferredSize(tabs_->GetActiveTabId(), false);
    const LONG w = pref.cx, h = pref.cy;
    const RECT c = ClientRect();
    const LONG ax = device_anchor_.x, ay = device_anchor_.y;
    // The balloon starts 25 pixels left of the anchor and sits above it if there is room;
    // otherwise it ends left of the anchor or goes below. For 200 x 100 in an 800 x 600 client, an
    // anchor at (400, 300) gives 375 to 575 by 175 to 275, and one at (700, 80) gives 475 to 675
    // by 105 to 205.
    const LONG right = ax - kOffset + w < c.right ? ax - kOffset + w : ax - kOffset;
    const LONG bottom = ay - h - kOffset > c.top ? ay - kOffset : ay + h + kOffset;
    balloon_ = RECT{right - w, bottom - h, right, bottom};
    const SIZE min = tabs_->GetMinSize();
    if (balloon_.right - balloon_.left < min.cx) balloon_.right = balloon_.left + min.cx;
    if (balloon_.bottom - balloon_.top < min.cy) balloon_.bottom = balloon_.top + min.cy;
    tabs_->SetContentRect(balloon_);
    if (helper_) {
        HelperLayout();
        // Away from the anchor by the frame the helper put around the
        // content: up when the balloon is above the anchor, down when it is
        // below (moved up, a balloon below would cover its own anchor).
        MoveBy(-kOffset, balloon_.bottom <= ay ? -kOffset : kOffset);
        ClampToClient();
    }
}

void VLCallout::InvalidateLayout() {
    IVLScreen* s = view_ ? view_->GetScreen() : nullptr;
    if (!s) return;
    // The balloon moves by as many pixels as the projected anchor did, so it keeps its place
    // relative to the anchor when the map moves beneath it.
    const POINT before = device_anchor_;
    s->MapToDevice(&anchor_, &device_anchor_, 1);
    if (helper_ && !IsRectEmpty(&balloon_)) {
        MoveBy(device_anchor_.x - before.x, device_anchor_.y - before.y);
        HelperLayout();
        tabs_->SetContentRect(balloon_);
    }
    UpdateVisible();
}

void VLCallout::SetTitle(const std::u16string& title) {
    title_ = title;
    Invalidate(bounds_);
}

void VLCallout::SetMenuOpen(bool open) {
    menu_open_ = open;
    if (!open) {
        // The next WM_MOUSEMOVE sets the flag again if the pointer is still over the button.
        menu_state_ &= ~kHot;
        Invalidate(menu_button_);
    }
}

void VLCallout::Capture() {
    if (!view_) return;
    view_->SetCaptureElement(this);
    // Lets the content go on receiving the mouse even while the callout is out of sight; see the
    // visibility test in ProcessMessage.
    content_capture_ = true;
}

void VLCallout::ReleaseCapture() {
    if (!view_) return;
    view_->ReleaseCaptureElement(this);
    content_capture_ = false;
}

void VLCallout::OnLink(const std::u16string& url) {
    // The view's listener has the first say if it also implements ICalloutLinkListener; a non-zero
    // answer ends the matter here.
    if (ILrdNotification* l = view_ ? view_->GetListener() : nullptr)
        if (auto* links = dynamic_cast<ICalloutLinkListener*>(l))
            if (links->OnCalloutLink(this, url)) return;
    // Only web and mail addresses leave the program, through URL opening.
    NorvUtil::OpenExternalLink(url);
}

// ---- drawing ----------------------------------------------------------------------------

void VLCallout::Draw(const VLPaintContext& ctx) {
    // This comes before the visibility test because InvalidateLayout recomputes visible_ from the
    // new anchor position.
    if (anchor_changed_) {
        InvalidateLayout();
        anchor_changed_ = false;
    }
    if (!hwnd_ || !helper_ || !visible_) return;
    if (IsRectEmpty(&balloon_)) {
        DefaultLayout();
        // Within the map's free part: not under its panels.
        KeepInArea();
        ClampToClient();
        layout_pending_ = false;
    }
    if (layout_pending_) {
        HelperLayout();
        KeepInArea();
        ClampToClient();
        layout_pending_ = false;
    }
    helper_->Draw(ctx.dc, this);
}

// ---- messages ---------------------------------------------------------------------------

int VLCallout::TabHeaderAt(POINT p) const {
    const RECT& strip = tabs_->GetStripRect();
    if (IsRectEmpty(&strip) || !in(strip, p)) return 0;
    for (const CalloutTabControl::entry& e : tabs_->Entries()) {
        RECT h = e.tab->GetHeaderRect();
        if (in(h, p)) return e.id;
    }
    return 0;
}

void VLCallout::EndDrag() {
    if (view_) view_->ReleaseCaptureElement(this);
    drag_capture_ = false;
    drag_mode_ = 0;
    set_cursor(IDC_ARROW);
}

bool VLCallout::ProcessMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    if (!helper_ || !hwnd_ || !view_) return false;
    // WM_MOUSEMOVE up to the extra buttons' double click.
    const bool mouse = message >= WM_MOUSEFIRST && message <= kLastButtonMessage;
    POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    // The wheel message carries screen coordinates, unlike the other mouse messages, which carry
    // client ones.
    if (message == WM_MOUSEWHEEL) ScreenToClient(hwnd_, &p);

    // 1. A drag of the balloon or its grip takes everything of the mouse.
    if (drag_capture_) {
        switch (message) {
            case WM_SETCURSOR:
                if (drag_mode_ == 2) set_cursor(IDC_SIZENWSE);
                return true;
            case WM_MOUSEMOVE:
                if (drag_mode_ == 1) {
                    // last_drag_ advances only when the move was accepted. After a refusal the
                    // difference keeps growing, so the balloon catches up with the pointer once it
                    // comes back within the limit.
                    if (MoveBalloon(p.x - last_drag_.x, p.y - last_drag_.y, true)) last_drag_ = p;
                } else if (drag_mode_ == 2) {
                    set_cursor(IDC_SIZENWSE);
                    ResizeTo(p.x, p.y);
                }
                return true;
            case WM_LBUTTONDOWN:
            case WM_LBUTTONUP:
            case WM_RBUTTONDOWN:
            case WM_RBUTTONUP:
                EndDrag();
                return true;
            case WM_KEYDOWN:
                // Escape ends the drag where it is, as every drag on the map.
                if (wparam != VK_ESCAPE) return false;
                EndDrag();
                return true;
            default:
                return false;
        }
    }

    // A callout out of sight takes no mouse messages, its tabs neither.
    if (mouse && !visible_ && !content_capture_) return false;

    // 2. The tabs: switching by the strip, the HTML of the active one.
    if (tabs_->ProcessMessage(message, wparam, lparam)) return true;
    if (content_capture_ && tabs_->ProcessMessage(message, wparam, lparam)) return true;

    // 3. The cursor over the frame.
    if (message == WM_SETCURSOR) {
        // The lparam of WM_SETCURSOR holds a hit-test code and a message id, not a point, so the
        // position is asked for.
        POINT c;
        GetCursorPos(&c);
        ScreenToClient(hwnd_, &c);
        if (hot_ < 0 && !in(bounds_, c)) return false;
        set_cursor(drag_mode_ == 2 ? IDC_SIZENWSE : IDC_ARROW);
        return true;
    }

    // 4. The mouse over the frame.
    if (!mouse || !visible_) return false;
    // While a button is hot, messages from outside the frame still pass, so that leaving it can
    // clear the highlight.
    if (hot_ < 0 && !in(bounds_, p)) return false;
    const int b = ButtonAt(p);
    bool changed = false;
    switch (message) {
        case WM_MOUSEMOVE: {
            if (in(grip_, p))
                set_cursor(IDC_SIZENWSE);
            else if (!in(balloon_, p))
                set_cursor(IDC_ARROW);
            const bool over_menu = !IsRectEmpty(&menu_button_) && in(menu_button_, p);
            if (over_menu != ((menu_state_ & kHot) != 0)) {
                menu_state_ ^= kHot;
                Invalidate(menu_button_);
            }
            const int tab = TabHeaderAt(p);
            if (tab != hover_tab_) {
                hover_tab_ = tab;
                Invalidate(tabs_->GetStripRect());
            }
            // A pressed button stays hot while the pointer slides off it, so the release can tell
            // whether it came back to the same button.
            const bool hot_pressed = hot_ >= 0 && buttons_[static_cast<size_t>(hot_)].pressed;
            if (!hot_pressed && hot_ != b) {
                hot_ = b;
                changed = true;
            }
            break;
        }
        case WM_LBUTTONDOWN:
            view_->BringToFront(this, true);
            if (!IsRectEmpty(&menu_button_) && in(menu_button_, p) && !(menu_state_ & kPressed)) {
                menu_state_ |= kPressed;
                InvalidateNow(menu_button_);
                return true;
            }
            if (menu_state_ & kPressed) {
                menu_state_ &= ~kPressed;
                Invalidate(menu_button_);
            }
            if (b >= 0) {
                hot_ = b;
                buttons_[static_cast<size_t>(b)].pressed = true;
                changed = true;
                break;
            }
            if (in(grip_, p)) {
                drag_mode_ = 2;
                resize_offset_ = POINT{grip_.right - p.x, grip_.bottom - p.y};
                set_cursor(IDC_SIZENWSE);
            } else {
                // A press on no button and not on the grip drags the whole balloon: mode 1 moves,
                // mode 2 resizes.
                drag_mode_ = 1;
                last_drag_ = p;
            }
            if (!drag_capture_) {
                view_->SetCaptureElement(this);
                drag_capture_ = true;
            }
            return true;
        case WM_LBUTTONUP: {
            view_->ReleaseCaptureElement(this);
            if (hot_ >= 0) {
                button& h = buttons_[static_cast<size_t>(hot_)];
                // A button runs only if the release lands on the one that was pressed; sliding off
                // before letting go cancels the click.
                const bool run = h.pressed && b == hot_;
                h.pressed = false;
                // The state is reset before the callback runs, because the callback may add
                // buttons and leave h dangling.
                const int index = hot_;
                hot_ = -1;
                if (run) RunButton(index);
            }
            if (!IsRectEmpty(&menu_button_) && in(menu_button_, p) && (menu_state_ & kPressed)) {
                menu_state_ &= ~kPressed;
                InvalidateNow(menu_button_);
                POINT corner{menu_button_.left, menu_button_.bottom};
                RECT exclude = menu_button_;
                // ShowMenu gets screen coordinates: the button's lower left corner as the menu's
                // place, and the button itself as the area to keep clear.
                ClientToScreen(hwnd_, &corner);
                POINT tl{exclude.left, exclude.top}, br{exclude.right, exclude.bottom};
                ClientToScreen(hwnd_, &tl);
                ClientToScreen(hwnd_, &br);
                exclude = RECT{tl.x, tl.y, br.x, br.y};
                // A local reference keeps the helper alive during the call even if helper_ is
                // replaced meanwhile.
                std::shared_ptr<ICalloutDrawHelper> helper = helper_;
                helper->ShowMenu(corner.x, corner.y, exclude, this);
            }
            changed = true;
            break;
        }
        case WM_MOUSEWHEEL:
            return true;
        default:
            return false;
    }
    // 5. A close asked for by a button's callback happens now; else what
    // changed is drawn.
    if (RequestedClose()) return true;
    if (changed) MoveBalloon(0, 0, true);
    return true;
}
