// The map view: life cycle, painting, message routing, tools, overlay
// graphics, selection and the identify callout.  Navigation lives in
// map_view_navigation.cpp, the cache in map_view_render.cpp and printing in
// map_view_print.cpp.
#include "map/view/map_view_impl.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "map/layers/map_project.h"
#include "map/layers/selection.h"
#include "map/view/listener.h"
#include "map/view/view_objects.h"
#include "platform/shell/message_box.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "util/markup.h"
#include "util/utf8.h"

namespace {

// The running number AddTool hands out, shared by every view.
std::atomic<int> tool_counter{0};

// One row of the table Create walks. The steps go to the factory unchanged; the rows with a
// non-zero step are ids 24 to 31, the ones UpdateEdgeTool picks, so id 28 with -30, -30 belongs to
// the top left corner.
struct standard_tool {
    int id;
    int step_x, step_y;
    UINT cursor;
};

// The standard tools in the order of the view's list (GetTool takes the
// first match) with their cursor resources.
constexpr standard_tool kStandardTools[] = {
    {20, 0, 0, 2001},    {2, 0, 0, 2011},     {3, 0, 0, 2012},    {4, 0, 0, 2009},
    {22, 0, 0, 2017},    {11, 0, 0, 2017},    {5, 0, 0, 2016},    {24, -30, 0, 2003},
    {25, 30, 0, 2006},   {26, 0, -30, 2010},  {27, 0, 30, 2002},  {28, -30, -30, 2005},
    {29, -30, 30, 2004}, {30, 30, -30, 2008}, {31, 30, 30, 2007},
};

constexpr int kPanTool = 4;
bool is_edge_tool(int id) {
    return id >= 24 && id <= 31;
}

// The high bit of GetKeyState means the key is down; the low bit is only the toggle state. The
// answer matches the messages this thread has taken from its queue, not the keyboard at this
// instant.
bool key_down(int vk) {
    return (GetKeyState(vk) & 0x8000) != 0;
}

// RDW_UPDATENOW makes RedrawWindow send WM_PAINT before it returns, so the caller sees the result
// on screen at once; RDW_NOERASE keeps the background from being erased first.
constexpr UINT kRedrawNow =
    RDW_UPDATENOW | RDW_NOCHILDREN | RDW_NOERASE | RDW_INTERNALPAINT | RDW_INVALIDATE;

// The sink a listener fills with a callout text.
struct text_sink : IVLTextSink {
    // The flag tells a text that was given, even an empty or null one, from no answer at all.
    // ShowIdentifyCallout falls back to the object's fields only when this was never called, so a
    // listener can suppress the callout with an empty text.
    void SetText(const char16_t* t) override {
        set = true;
        text = t ? t : u"";
    }
    bool set = false;
    std::u16string text;
};

void show_error(const std::u16string& caption, const std::string& text) {
    platform::message_box(unicore::to_utf8(caption), text, platform::MB_OK);
}

}  // namespace

VLMapViewImpl::VLMapViewImpl() = default;

// busy_ is zeroed so that Destroy does its work now instead of marking itself pending. The doomed
// lists are emptied last, as Destroy can still add graphics to them while a graphic pass is open.
VLMapViewImpl::~VLMapViewImpl() {
    busy_ = 0;
    destroy_pending_ = false;
    Destroy();
    for (IVLGraphic* g : doomed_graphics_) delete g;
    for (IVLTool* t : doomed_tools_) delete t;
}

// The caller must not use the view afterwards in either case: it is deleted here or, while busy,
// by the LeaveBusy that brings busy_ to zero.
void VLMapViewImpl::Release() {
    if (busy_ > 0) {
        // A tool's drag loop (or another message of the window) is under us:
        // detach from the window so that the loop ends, and go when it does.
        StopTimer();
        window_ = nullptr;
        destroy_pending_ = true;
        release_pending_ = true;
        return;
    }
    delete this;
}

// Each list is moved out before its objects are deleted. A destructor that leads back here then
// finds an empty list and can't delete the same object twice.
void VLMapViewImpl::FlushDoomed() {
    std::vector<IVLGraphic*> graphics = std::move(doomed_graphics_);
    doomed_graphics_.clear();
    for (IVLGraphic* g : graphics) delete g;
    std::vector<IVLTool*> tools = std::move(doomed_tools_);
    doomed_tools_.clear();
    for (IVLTool* t : tools) delete t;
}

// Only the outermost call does the deferred work: with two messages nested, busy_ goes from 2 to 1
// and returns, then from 1 to 0 and goes on. Deleting the view comes last because no member may be
// touched after it.
void VLMapViewImpl::LeaveBusy() {
    if (--busy_ > 0) return;
    FlushDoomed();
    if (destroy_pending_) {
        destroy_pending_ = false;
        Destroy();
    }
    if (release_pending_) delete this;
}

// ---- life cycle -------------------------------------------------------------------------

void VLMapViewImpl::Destroy() {
    // A tool or graphic may still be on the call stack here, so the teardown waits for LeaveBusy.
    if (busy_ > 0) {
        destroy_pending_ = true;
        return;
    }
    StopDrawing();
    FreeSurfaces();
    screen_.reset();
    StopTimer();
    // The list is emptied before the tools are deleted, so a lookup from a tool's destructor can't
    // return a tool that is already gone. Graphics go after the tools, which lets a dying tool
    // still take its own graphic out of the list.
    std::vector<IVLTool*> tools = std::move(tools_);
    tools_.clear();
    for (IVLTool* t : tools) delete t;
    RemoveAllGraphics();
    ClearHighlight(false, false);
    ClearSelection(false, false);
    captured_ = nullptr;
    rendered_.valid = false;
    cache_dirty_ = true;
}

// Starts from a torn-down state, so it can be called again with other settings. The window may
// come later: without one StartTimer does nothing, and SetWindow calls it again. A standard tool
// the factory doesn't supply is skipped, and the view works without it.
void VLMapViewImpl::Create(HINSTANCE resources, const std::u16string& name, bool standard_tools,
                           int default_tool) {
    Destroy();
    name_ = name;
    resources_.SetModule(resources);
    MakeSurfaces();
    StartTimer();
    default_tool_ = default_tool;
    if (standard_tools) {
        IVLViewObjectFactory& factory = ViewObjectFactory();
        for (const standard_tool& s : kStandardTools) {
            IVLTool* t = factory.CreateStandardTool(this, s.id, s.step_x, s.step_y);
            if (!t) continue;
            t->SetCursorResource(s.cursor);
            tools_.push_back(t);
        }
    }
    SelectDefaultTool();
}

void VLMapViewImpl::SetWindow(HWND hwnd) {
    StopTimer();
    window_ = hwnd;
    // The step pans pace themselves by the view's timer, which needs the
    // window: it starts once both the cache and the window exist.
    StartTimer();
}

// Does nothing when the timer already runs. timer_window_ is set only when SetTimer succeeds, so a
// later call tries again after a failure.
void VLMapViewImpl::StartTimer() {
    if (!window_ || !cache_.dc || timer_window_) return;
    if (SetTimer(window_, kViewTimerId, kViewTimerPeriod, nullptr)) timer_window_ = window_;
}

// Uses the window the timer was started on, not window_, so the right timer is killed even after
// window_ has been changed or cleared.
void VLMapViewImpl::StopTimer() {
    if (timer_window_) KillTimer(timer_window_, kViewTimerId);
    timer_window_ = nullptr;
}

void VLMapViewImpl::Invalidate() {
    if (window_) InvalidateRect(window_, nullptr, FALSE);
}

// With now the area is painted before the call returns; otherwise it is added to the update region
// and waits for the next WM_PAINT.
void VLMapViewImpl::InvalidateArea(const RECT& r, bool now) {
    if (!window_) return;
    if (now)
        RedrawWindow(window_, &r, nullptr, kRedrawNow);
    else
        InvalidateRect(window_, &r, FALSE);
}

// Renders the cache first and then repaints just the rectangle RenderCache reports; an empty one
// means no repaint.
void VLMapViewImpl::Refresh(const GeoRect* area) {
    RECT r = RenderCache(area);
    if (window_ && !IsRectEmpty(&r)) RedrawWindow(window_, &r, nullptr, kRedrawNow);
}

// Only marks the cache. The rendering is left to the next Paint or DrawTo, which check
// cache_dirty_, so several changes in a row need no render of their own.
void VLMapViewImpl::InvalidateCache() {
    cache_dirty_ = true;
    rendered_.valid = false;
}

// A switch, not a counter: one resume ends any number of suspends. Sizes that arrive while
// suspended are not stored; on resume the current client rectangle is read and applied, so the
// steps in between cost nothing.
void VLMapViewImpl::SuspendResize(bool suspend) {
    if (!IsCreated() || suspend == resize_suspended_) return;
    resize_suspended_ = suspend;
    if (!suspend) {
        RECT c;
        GetClientRect(window_, &c);
        ApplySize(c.right - c.left, c.bottom - c.top);
    }
}

// Any size message ends a drawing in progress, even one that is then ignored. Minimizing leaves
// the device rectangle alone, so the map keeps its last size and extent until the window is shown
// again.
void VLMapViewImpl::OnSize(UINT type, int width, int height) {
    if (!IsCreated()) return;
    StopDrawing();
    if (type == SIZE_MINIMIZED) return;
    if (type == SIZE_MAXIMIZED && IsIconic(window_)) return;
    if (screen_ && !resize_suspended_) ApplySize(width, height);
}

void VLMapViewImpl::ApplySize(int width, int height) {
    StopDrawing();
    // A zero-width or zero-height client keeps the last size: every scale
    // and aspect computation divides by the device's size.
    if (!screen_ || width <= 0 || height <= 0) return;
    // Taken before the device rectangle changes, as this is the map area to keep in view. If a
    // rectangle was requested earlier, that one is fitted again instead, so a series of resizes
    // starts each time from the request and not from the last fitted result.
    GeoRect before = screen_->GetVisibleRect();
    screen_->SetDeviceRect(0, 0, width, height);
    rendered_.valid = false;
    if (requested_.IsEmpty())
        SetVisibleRect(&before, true, true, true);
    else
        ApplyVisibleRect(&requested_);
}

// The selection and highlight are cleared before project_ is replaced, because Selections reads
// them through project_. The old project must therefore still be alive during this call. The
// screen is dropped and rebuilt with the project; without a window it gets its size from a later
// OnSize.
void VLMapViewImpl::SetProject(IVLMapProject* project) {
    StopDrawing();
    ClearSelection(false, false);
    ClearHighlight(false, false);
    screen_.reset();
    project_ = project;
    requested_.SetEmpty();
    rendered_.valid = false;
    cache_dirty_ = true;
    if (project) {
        screen_ = std::make_unique<TScreen>(project);
        if (window_) {
            RECT c;
            GetClientRect(window_, &c);
            if (!IsRectEmpty(&c)) screen_->SetDeviceRect(c.left, c.top, c.right, c.bottom);
            screen_->SetVisibleRect(project->GetExtent());
            Invalidate();
        }
    } else if (window_) {
        InvalidateRect(window_, nullptr, TRUE);
    }
}

void VLMapViewImpl::GetVisibleRect(GeoRect* out) const {
    if (screen_)
        *out = screen_->GetVisibleRect();
    else
        out->SetEmpty();
}

// Removal is applied last, so a flag named in both arguments ends up cleared: flags 1 with add 6
// and remove 2 give 7 and then 5. Passing 0, 0 just reads the flags.
uint32_t VLMapViewImpl::SetViewFlags(uint32_t add, uint32_t remove) {
    view_flags_ = (view_flags_ | add) & ~remove;
    return view_flags_;
}

// ---- painting ---------------------------------------------------------------------------

void VLMapViewImpl::ComposeOver(const VLPaintContext& ctx, bool overlays) {
    {
        // Draws in list order, lowest z-order first, so later graphics cover earlier ones. The
        // open pass holds back Compact and deletion, and the loop goes by index and rereads the
        // size, so a Draw that adds or removes graphics doesn't break it; a removed one leaves a
        // null slot.
        graphic_pass pass(this);
        for (std::size_t i = 0; i < graphics_.size(); ++i)
            if (IVLGraphic* g = graphics_[i]) g->Draw(ctx);
    }
    // The id without modifier keys or edge pans, so the chosen tool stays drawn while the pointer
    // rests at an edge or Ctrl is held.
    int current = GetCurrentToolId();
    for (std::size_t i = 0; i < tools_.size(); ++i) {
        IVLTool* t = tools_[i];
        if (t->GetId() == current || t->IsAlwaysDrawn()) t->Draw(ctx);
    }
    if (overlays) {
        // A copy, which also holds a reference to each element: an overlay that changes the list
        // while drawing neither upsets the loop nor gets destroyed in the middle of its own call.
        std::vector<std::shared_ptr<IGUIElement>> list = overlays_;
        for (const auto& o : list) o->Draw(ctx.dc);
    }
}

namespace {

// The pixels of a DC that draws into a 32-bit bitmap one device pixel a
// logical unit, its origin moved by the viewport only (a window's part of
// its frame buffer, a memory DC): what a paint composes on straight.  parts
// receives the device rectangles of the clip that lie within box (device).
bool direct_pixels(HDC hdc, const RECT& box, VLPaintContext* ctx, std::vector<RECT>* parts) {
    // Each test rules out a DC whose logical units are not device pixels, since a scaled or
    // shifted one would put directly written pixels in the wrong place. On false ctx may be partly
    // filled; Paint then assigns it anew.
    POINT window_origin{0, 0};
    SIZE vp{1, 1}, we{1, 1};
    if (GetMapMode(hdc) != MM_TEXT || !GetWindowOrgEx(hdc, &window_origin) || window_origin.x ||
        window_origin.y || !GetViewportExtEx(hdc, &vp) || !GetWindowExtEx(hdc, &we) ||
        vp.cx != we.cx || vp.cy != we.cy)
        return false;
    HGDIOBJ bitmap = GetCurrentObject(hdc, OBJ_BITMAP);
    // GetObjectW returns the full DIBSECTION size only for a DIB section. For a device-dependent
    // bitmap it returns the smaller BITMAP size, and there are no pixels to reach.
    DIBSECTION ds{};
    if (!bitmap || GetObjectW(bitmap, sizeof ds, &ds) != static_cast<int>(sizeof ds) ||
        ds.dsBm.bmBitsPixel != 32 || !ds.dsBm.bmBits || ds.dsBm.bmWidth <= 0 ||
        ds.dsBm.bmHeight <= 0)
        return false;
    const int w = ds.dsBm.bmWidth, h = ds.dsBm.bmHeight, row = ds.dsBm.bmWidthBytes;
    auto* base = static_cast<uint8_t*>(ds.dsBm.bmBits);
    *ctx = VLPaintContext{hdc, base, w, h, row};
    if (ds.dsBmih.biHeight < 0) {  // top-down: the bottom row is the last one
        // In both layouts bits is the bottom row and adding stride goes one row up. With 100 rows
        // of 400 bytes, a top-down bitmap gets base + 39600 and a stride of -400.
        ctx->bits = base + static_cast<std::ptrdiff_t>(h - 1) * row;
        ctx->stride = -row;
    }
    RECT limit;
    const RECT whole{0, 0, w, h};
    if (!IntersectRect(&limit, &box, &whole)) return false;
    parts->clear();
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    // The result is 1 only when the DC has a clip region. With none, or on an error, the whole of
    // limit counts as one part.
    if (GetClipRgn(hdc, clip) == 1) {
        for (const RECT& r : gdi::region_rectangles(clip)) {
            RECT in;
            if (IntersectRect(&in, &r, &limit)) parts->push_back(in);
        }
    } else {
        parts->push_back(limit);
    }
    DeleteObject(clip);
    // Points into the caller's vector, which must outlive the context and stay unchanged while the
    // context is in use.
    ctx->parts = parts->data();
    ctx->part_count = static_cast<int>(parts->size());
    // With no part left there is nothing to compose on directly, and the caller takes the buffered
    // way.
    return !parts->empty();
}

}  // namespace

// Builds the picture from the bottom up: white where the map doesn't reach, the cached map, then
// graphics, tools and overlays through ComposeOver. Without a project it shows a prompt instead.
void VLMapViewImpl::Paint(HDC hdc) {
    RECT clip;
    int kind = GetClipBox(hdc, &clip);
    if (kind == NULLREGION) return;
    RECT client{0, 0, 0, 0};
    if (window_) GetClientRect(window_, &client);
    // GetClipBox failed, so the whole client area is painted; without a window that is empty and
    // the paint ends below.
    if (kind != SIMPLEREGION && kind != COMPLEXREGION) clip = client;
    if (cache_dirty_ && project_ && screen_) RenderCache(nullptr);
    int w = clip.right - clip.left, h = clip.bottom - clip.top;
    if (w <= 0 || h <= 0) return;

    // A DC over pixels (the window's frame buffer) is composed on straight;
    // any other first on the persistent surface, or on one of this paint's
    // size when it is larger, which is then copied on.
    VLPaintContext ctx;
    std::vector<RECT> parts;
    POINT origin{0, 0};
    GetViewportOrgEx(hdc, &origin);
    RECT device_box = clip;
    // The clip box is in logical units while direct_pixels compares device rectangles: with the
    // origin at 200, a clip that starts at 10 starts at device pixel 210.
    OffsetRect(&device_box, origin.x, origin.y);
    const bool direct = direct_pixels(hdc, device_box, &ctx, &parts);
    // Declared out here because s may point to it and its DC is read by the final copy.
    temp_surface own;
    HDC dc = hdc;
    int saved = 0;
    if (direct) {
        // What the graphics, tools and overlays change in the caller's DC is undone by RestoreDC
        // at the end.
        saved = SaveDC(hdc);
    } else {
        surface* s = &paint_;
        if (!paint_.dc || w > paint_.width || h > paint_.height) {
            if (!own.Make(w, h, true)) return;
            s = &own;
        }
        ctx = s->Context(w, h);
        dc = s->dc;
        // Moves the surface so that everything can go on drawing in client coordinates: for a clip
        // at 100, 50 the client point 100, 50 lands on surface pixel 0, 0. The surface's former
        // origin is stored in origin and put back before the final copy.
        SetViewportOrgEx(dc, -clip.left, -clip.top, &origin);
    }
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    if (project_ && screen_) {
        RECT dev;
        screen_->GetDeviceRect(&dev);
        // The map can be smaller than the client, for instance while resizing is suspended. The
        // two strips to its right and below are filled before the map is copied, so the pixel by
        // which they overlap it is covered again.
        if (dev.right < client.right || dev.bottom < client.bottom) {
            RECT a{dev.right - 1, client.top - 1, client.right + 1, client.bottom + 1};
            RECT b{client.left - 1, dev.bottom - 1, client.right + 1, client.bottom + 1};
            FillRect(dc, &a, white);
            FillRect(dc, &b, white);
        }
        RECT copy;
        RECT cached{0, 0, cache_.width, cache_.height};
        IntersectRect(&copy, &dev, &clip);
        // The cache may be smaller than the device rectangle, and copying from beyond its edge
        // would bring in undefined pixels.
        IntersectRect(&copy, &copy, &cached);
        if (!IsRectEmpty(&copy))
            BitBlt(dc, copy.left, copy.top, copy.right - copy.left, copy.bottom - copy.top,
                   cache_.dc, copy.left, copy.top, SRCCOPY);
        ComposeOver(ctx, true);
    } else {
        RECT all = clip;
        FillRect(dc, &all, white);
        // The mode is put back afterwards, as the surface can be the persistent one that later
        // paints use again.
        int mode = SetBkMode(dc, TRANSPARENT);
        RECT text = client;
        DrawTextW(dc, u"Choose a project", -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SetBkMode(dc, mode);
    }
    if (direct) {
        RestoreDC(hdc, saved);
        return;
    }
    // Back to the former origin, so that 0, 0 in the copy below means the surface's corner and not
    // the client's.
    SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
    BitBlt(hdc, clip.left, clip.top, w, h, dc, 0, 0, SRCCOPY);
}

// Composes the whole client area on a temporary surface, without overlays, and copies a part of it
// to another DC. sx and sy choose the corner to copy from, x and y where it goes; a width or
// height of 0 stands for the client's.
void VLMapViewImpl::DrawTo(HDC hdc, int x, int y, int sx, int sy, int width, int height) {
    RECT client{0, 0, 0, 0};
    if (window_) GetClientRect(window_, &client);
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    if (!project_ || !screen_) {
        FillRect(hdc, &client, white);
        return;
    }
    if (cache_dirty_) RenderCache(nullptr);
    int cw = client.right - client.left, ch = client.bottom - client.top;
    if (cw <= 0 || ch <= 0) return;
    temp_surface t;
    if (!t.Make(cw, ch, true)) return;
    BitBlt(t.dc, 0, 0, std::min(cw, cache_.width), std::min(ch, cache_.height), cache_.dc, 0, 0,
           SRCCOPY);
    VLPaintContext ctx = t.Context(cw, ch);
    ComposeOver(ctx, false);
    RECT target{x, y, x + width, y + height};
    FillRect(hdc, &target, white);
    BitBlt(hdc, x, y, width ? width : cw, height ? height : ch, t.dc, sx, sy, SRCCOPY);
}

// Shows the cached map shifted, without rendering and without changing the cache. Positive dx and
// dy move the picture left and up. Of the things above the map only the overlays are drawn, at
// their usual place.
void VLMapViewImpl::Scroll(HDC hdc, int dx, int dy) {
    StopDrawing();
    if (!screen_ || !cache_.dc) return;
    RECT dev;
    screen_->GetDeviceRect(&dev);
    int w = dev.right - dev.left, h = dev.bottom - dev.top;
    if (w <= 0 || h <= 0) return;
    temp_surface t;
    if (!t.Make(w, h, true)) return;
    HDC dc = t.dc;
    BitBlt(dc, -dx, -dy, cache_.width, cache_.height, cache_.dc, 0, 0, SRCCOPY);
    // The band the shift uncovers: the device rectangle less the part that
    // still shows the cached map.
    RECT kept{0, 0, w, h};
    // For a width of 800, dx = 30 leaves 0 to 770 valid and the band 770 to 800 is filled; dx =
    // -30 leaves 30 to 800 and the band is 0 to 30.
    if (dx >= 0)
        kept.right -= dx;
    else
        kept.left -= dx;
    if (dy >= 0)
        kept.bottom -= dy;
    else
        kept.top -= dy;
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    // Keeps the bands inside the surface when the shift is larger than the picture: dx = 900 at a
    // width of 800 puts kept.right at -100, which becomes 0, and the right band then covers
    // everything.
    auto limit = [](LONG v, LONG hi) { return std::clamp<LONG>(v, 0, hi); };
    RECT bands[4] = {{0, 0, w, limit(kept.top, h)},
                     {0, limit(kept.bottom, h), w, h},
                     {0, 0, limit(kept.left, w), h},
                     {limit(kept.right, w), 0, w, h}};
    for (RECT& b : bands)
        if (!IsRectEmpty(&b)) FillRect(dc, &b, white);
    std::vector<std::shared_ptr<IGUIElement>> list = overlays_;
    for (const auto& o : list) o->Draw(dc);
    BitBlt(hdc, dev.left, dev.top, w, h, dc, 0, 0, SRCCOPY);
}

// ---- messages ---------------------------------------------------------------------------

bool VLMapViewImpl::ProcessMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    // Keeps the view busy for the whole of Route, so a handler that releases the view or deletes a
    // tool or graphic gets that deferred until the message is done.
    busy_scope busy(this);
    return Route(message, wparam, lparam);
}

// The tool GetTool(0) gives depends on Ctrl and Shift, so this is called when either changes. A
// pointer outside the client area is left alone, as its cursor belongs to someone else.
void VLMapViewImpl::RefreshCursor() {
    IVLTool* t = GetTool(0);
    if (!t || !window_) return;
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(window_, &p);
    RECT c;
    GetClientRect(window_, &c);
    if (PtInRect(&c, p)) t->OnSetCursor(HTCLIENT, 0);
}

// Offers a message to the captured element, then the overlays, the graphics and at last the tool,
// and stops at the first that handles it. Capture gives precedence but not exclusivity: what the
// captured element declines goes on to the others.
bool VLMapViewImpl::Route(UINT message, WPARAM wparam, LPARAM lparam) {
    if (captured_ && captured_->ProcessMessage(message, wparam, lparam)) return true;
    {
        std::vector<std::shared_ptr<IGUIElement>> list = overlays_;
        for (const auto& o : list)
            if (o.get() != captured_ && o->ProcessMessage(message, wparam, lparam)) return true;
    }
    // Done before the pass opens, since Compact does nothing inside one.
    Compact();
    {
        graphic_pass pass(this);
        // From the end of the list, so the graphic drawn on top is asked first. The index is
        // checked again each time because a handler can empty the list through RemoveAllGraphics.
        for (std::size_t i = graphics_.size(); i-- > 0;) {
            if (i >= graphics_.size()) continue;
            IVLGraphic* g = graphics_[i];
            if (g && g != captured_ && g->ProcessMessage(message, wparam, lparam)) return true;
        }
    }
    POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    IVLTool* t = GetTool(0);
    switch (message) {
        case WM_SETCURSOR:
            return t && t->OnSetCursor(LOWORD(static_cast<DWORD>(lparam)),
                                       HIWORD(static_cast<DWORD>(lparam))) != 0;
        case WM_KEYDOWN: {
            UINT key = static_cast<UINT>(wparam);
            // Ends the drawing but doesn't use up the key: navigation and the tool still get
            // Escape.
            if (key == VK_ESCAPE) StopDrawing();
            if (KeyboardNavigate(key)) return true;
            // Looked up again, as the calls above may have changed the current tool.
            t = GetTool(0);
            if (!t) return false;
            if (key == VK_SHIFT || key == VK_CONTROL) RefreshCursor();
            return t->OnKeyDown(key, LOWORD(static_cast<DWORD>(lparam)),
                                HIWORD(static_cast<DWORD>(lparam))) != 0;
        }
        case WM_KEYUP: {
            UINT key = static_cast<UINT>(wparam);
            // With the key released, GetTool(0) gives the tool that was covered by the modifier,
            // and the cursor has to follow.
            if (key == VK_SHIFT || key == VK_CONTROL) RefreshCursor();
            t = GetTool(0);
            return t && t->OnKeyUp(key, LOWORD(static_cast<DWORD>(lparam)),
                                   HIWORD(static_cast<DWORD>(lparam))) != 0;
        }
        case WM_MOUSEMOVE:
            // The edge check comes first, so the move that enters or leaves an edge already goes
            // to the new tool.
            if (UpdateEdgeTool(p)) t = GetTool(0);
            return t && t->OnMouseMove(p, wparam) != 0;
        case WM_LBUTTONDOWN:
            return t && t->OnLButtonDown(p, wparam) != 0;
        case WM_LBUTTONUP:
            return t && t->OnLButtonUp(p, wparam) != 0;
        case WM_LBUTTONDBLCLK:
            return t && t->OnLButtonDblClk(p, wparam) != 0;
        case WM_RBUTTONDOWN: {
            // The current tool may use the right button itself. If it doesn't, the button pans
            // with tool 4 for one drag, without changing current_tool_.
            if (t && t->OnRButtonDown(p, wparam)) return true;
            IVLTool* pan = GetTool(kPanTool);
            if (!pan) return false;
            pan->OnSetCursor(HTCLIENT, 0);
            bool r;
            if (auto* drag = dynamic_cast<IVLPanDrag*>(pan))
                r = drag->DragPan(p, true);
            else
                r = pan->OnLButtonDown(p, wparam) != 0;
            // The drag dispatched messages: the tool is still alive (deletion
            // waits for this message to return), the window may not be.
            if (window_) pan->OnSetCursor(HTCLIENT, 0);
            return r;
        }
        case WM_MOUSEWHEEL:
            return OnWheel(wparam, lparam);
        case kWheelStepMessage:
            OnWheelStep();
            return true;
        default:
            return false;
    }
}

// ---- tools ------------------------------------------------------------------------------

IVLTool* VLMapViewImpl::GetTool(int id) const {
    // Id 0 asks for the tool in effect, which the held keys may replace. With 20 current, Ctrl
    // gives 4 and Shift gives 2; with 2 current, Shift gives 20. Ctrl wins when both are down. Any
    // other id is looked up as it is, and an id without a tool gives null.
    if (id == 0) {
        id = current_tool_;
        bool control = key_down(VK_CONTROL), shift = key_down(VK_SHIFT);
        if ((id == 2 || id == 3 || id == 7 || id == 20) && control)
            id = kPanTool;
        else if ((id == 7 || id == 20) && shift)
            id = 2;
        else if ((id == 2 || id == 3) && shift)
            id = 20;
    }
    for (IVLTool* t : tools_)
        if (t->GetId() == id) return t;
    return nullptr;
}

// A null name asks for the tool in effect. The comparison is exact, and tools without a name are
// passed over.
IVLTool* VLMapViewImpl::FindToolByName(const char16_t* name) const {
    if (!name) return GetTool(0);
    std::u16string_view wanted(name);
    for (IVLTool* t : tools_)
        if (const char16_t* n = t->GetName(); n && wanted == n) return t;
    return nullptr;
}

// While an edge pan stands in, the answer is the tool that comes back when the pointer leaves the
// edge.
int VLMapViewImpl::GetCurrentToolId() const {
    return is_edge_tool(current_tool_) ? saved_tool_ : current_tool_;
}

// The old tool is deactivated while current_tool_ still names it, then the new one is activated.
// An id without a tool is accepted and leaves the view with none in effect. The returned id can be
// that of an edge pan.
int VLMapViewImpl::SetTool(int id) {
    if (IVLTool* old = GetTool(0)) old->Activate(false);
    Invalidate();
    int previous = current_tool_;
    current_tool_ = id;
    if (IVLTool* t = GetTool(0)) t->Activate(true);
    if (window_) {
        POINT c;
        GetCursorPos(&c);
        // Without this the old cursor would stay until the mouse moves. It is posted, so the new
        // tool is asked only after the current message is done.
        PostMessageW(window_, WM_SETCURSOR, reinterpret_cast<WPARAM>(WindowFromPoint(c)),
                     MAKELPARAM(static_cast<WORD>(HTCLIENT), static_cast<WORD>(WM_MOUSEMOVE)));
    }
    Invalidate();
    return previous;
}

// A default of 0 means there is none, and the current tool stays.
int VLMapViewImpl::SelectDefaultTool() {
    if (default_tool_ != 0) return SetTool(default_tool_);
    return current_tool_;
}

// Swaps in a step pan while the pointer is near the border and tells whether the tool changed. It
// writes current_tool_ directly instead of calling SetTool, so the chosen tool isn't deactivated
// by a pointer that merely passes the edge.
bool VLMapViewImpl::UpdateEdgeTool(POINT p) {
    if (!screen_) return false;
    int before = current_tool_;
    // Saved only when it isn't an edge tool; otherwise moving from the left edge into a corner
    // would lose the tool to return to.
    if (!is_edge_tool(current_tool_)) saved_tool_ = current_tool_;
    // While the window has the mouse captured, a drag that reaches the border must keep its tool.
    if (window_ && GetCapture() == window_) return false;
    RECT d;
    screen_->GetDeviceRect(&d);
    const LONG r = d.right, b = d.bottom;
    const int corner = 12;
    // For a device of 800 by 600 a corner reaches 12 pixels each way, x below 12 or from 788,
    // while an edge strip is 8 wide, x up to 7 or from 793. So 5, 5 gives 28, 5, 300 gives 24 and
    // 10, 300 gives none. Corners are tested first because they overlap the strips.
    bool left = p.x < corner, right = p.x >= r - corner;
    bool top = p.y < corner, bottom = p.y >= b - corner;
    int id = 0;
    if (left && top)
        id = 28;
    else if (right && top)
        id = 30;
    else if (right && bottom)
        id = 31;
    else if (left && bottom)
        id = 29;
    else if (p.x > r - 8)
        id = 25;
    else if (p.x <= 7)
        id = 24;
    else if (p.y <= 7)
        id = 26;
    else if (p.y > b - 8)
        id = 27;
    // A view without the step pans keeps its tool at the edges.
    if (id && !GetTool(id)) id = 0;
    if (id)
        current_tool_ = id;
    else if (is_edge_tool(current_tool_))
        current_tool_ = saved_tool_;
    return current_tool_ != before;
}

// The view takes the tool over: Destroy deletes it unless RemoveTool has taken it out before. The
// result is a running number, not the id that GetTool looks for, and 0 for a null tool.
int VLMapViewImpl::AddTool(IVLTool* tool) {
    if (!tool) return 0;
    tools_.push_back(tool);
    return ++tool_counter;
}

// While a message is being handled the tool may be the one running, so it is parked and
// FlushDoomed deletes it.
void VLMapViewImpl::DeleteTool(IVLTool* tool) {
    if (busy_ > 0)
        doomed_tools_.push_back(tool);
    else
        delete tool;
}

void VLMapViewImpl::RemoveTool(IVLTool* tool, bool destroy) {
    auto it = std::find(tools_.begin(), tools_.end(), tool);
    if (it == tools_.end()) return;
    // The default is selected while the tool is still in the list, so that SetTool can find and
    // deactivate it.
    if (tool == GetTool(current_tool_)) SelectDefaultTool();
    // Searched again because activating a tool runs foreign code that may change tools_ and leave
    // the iterator invalid.
    it = std::find(tools_.begin(), tools_.end(), tool);
    if (it != tools_.end()) tools_.erase(it);
    // Without destroy the tool is only taken out, and deleting it is up to the caller.
    if (destroy) DeleteTool(tool);
}

// ---- graphics ---------------------------------------------------------------------------

void VLMapViewImpl::Compact() {
    // Passes go by index, so closing gaps during one would skip graphics: at index 3, erasing slot
    // 1 moves slot 4 to 3, and the next step to 4 misses it.
    if (!compaction_pending_ || graphic_pass_ > 0) return;
    graphics_.erase(std::remove(graphics_.begin(), graphics_.end(), nullptr), graphics_.end());
    compaction_pending_ = false;
}

// The place before the first graphic with a higher z-order, hence behind its equals in the list:
// among 0, 1, 1, 2 a new 1 goes to index 3. Null slots are skipped. This relies on the list being
// sorted by ascending z-order.
std::size_t VLMapViewImpl::InsertPosition(int z) const {
    for (std::size_t i = 0; i < graphics_.size(); ++i)
        if (graphics_[i] && graphics_[i]->GetZOrder() > z) return i;
    return graphics_.size();
}

// Also waits during a pass, when the graphic may be the one drawing itself. Parked graphics are
// freed when the outermost message ends, or with the view.
void VLMapViewImpl::DeleteGraphic(IVLGraphic* graphic) {
    if (busy_ > 0 || graphic_pass_ > 0)
        doomed_graphics_.push_back(graphic);
    else
        delete graphic;
}

// The view owns the graphic from here on unless it is tool-owned. The listener isn't told of
// tool-owned ones.
void VLMapViewImpl::AddGraphic(IVLGraphic* graphic) {
    if (!graphic) return;
    graphics_.insert(
        graphics_.begin() + static_cast<std::ptrdiff_t>(InsertPosition(graphic->GetZOrder())),
        graphic);
    if (!graphic->IsToolOwned() && listener_) listener_->OnGraphicAdded(graphic);
    Invalidate();
}

void VLMapViewImpl::RemoveGraphic(IVLGraphic* graphic) {
    if (!graphic) return;
    auto it = std::find(graphics_.begin(), graphics_.end(), graphic);
    if (it == graphics_.end()) return;
    *it = nullptr;
    // The slot was set to null instead of erased, which keeps the indexes of a running pass valid;
    // a later Compact closes the gap.
    compaction_pending_ = true;
    if (captured_ == graphic) ReleaseCaptureElement(graphic);
    if (window_) {
        RECT b;
        graphic->GetBounds(&b);
        if (!IsRectEmpty(&b)) InvalidateRect(window_, &b, FALSE);
    }
    if (listener_) listener_->OnGraphicRemoved(graphic);
    // Comes last, because the bounds and the listener call above still need the object. A
    // tool-owned graphic is left to its tool.
    if (!graphic->IsToolOwned()) DeleteGraphic(graphic);
}

void VLMapViewImpl::RemoveAllGraphics() {
    // Moved out first, so a listener that looks at the view during the callbacks finds no
    // graphics, and nothing it adds is caught up in this loop.
    std::vector<IVLGraphic*> list = std::move(graphics_);
    graphics_.clear();
    compaction_pending_ = false;
    for (IVLGraphic* g : list) {
        if (!g) continue;
        if (captured_ == g) captured_ = nullptr;
        // Dropped from the list without notice or deletion: the tool that owns it still holds it.
        if (g->IsToolOwned()) continue;
        if (listener_) listener_->OnGraphicRemoved(g);
        DeleteGraphic(g);
    }
    if (window_) Invalidate();
}

// Counts null slots too until Compact has run, so it can exceed the number of live graphics.
int VLMapViewImpl::GetGraphicCount() const {
    return static_cast<int>(graphics_.size());
}

// An index outside the list throws; a valid one can still give null, for a graphic removed but not
// yet compacted away.
IVLGraphic* VLMapViewImpl::GetGraphic(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= graphics_.size())
        throw std::out_of_range("graphic index out of range");
    return graphics_[static_cast<std::size_t>(index)];
}

// With duplicate tags the first match wins, which is the one lowest in the drawing order.
IVLGraphic* VLMapViewImpl::FindGraphicByName(const std::string& tag) const {
    for (IVLGraphic* g : graphics_)
        if (g && g->GetTag() == tag) return g;
    return nullptr;
}

// Moves a graphic to the end of its z-order (behind no graphic of the same
// z-order) or to its start; false when it is there already.
bool VLMapViewImpl::Reinsert(IVLGraphic* graphic, bool to_front, bool redraw) {
    auto it = std::find(graphics_.begin(), graphics_.end(), graphic);
    if (!graphic || it == graphics_.end()) return false;
    std::size_t old = static_cast<std::size_t>(it - graphics_.begin());
    // Null slots at both ends are left out, so a graphic with only gaps beyond it counts as being
    // at the end already.
    std::size_t end = graphics_.size(), first = 0;
    while (end > 0 && !graphics_[end - 1]) --end;
    while (first < graphics_.size() && !graphics_[first]) ++first;
    if (to_front ? old + 1 == end : old == first) return false;
    // For the back the search uses z - 1, which finds the first graphic with the same z-order or a
    // higher one and so puts this one before its equals.
    std::size_t pos = InsertPosition(graphic->GetZOrder() - (to_front ? 0 : 1));
    graphics_.insert(graphics_.begin() + static_cast<std::ptrdiff_t>(pos), graphic);
    // An insertion at or before the old slot has pushed that slot up by one. With A, B, C of equal
    // z-order, sending C back gives C, A, B, C and clears index 3; bringing A to the front gives
    // A, B, C, A and clears index 0.
    graphics_[pos <= old ? old + 1 : old] = nullptr;
    compaction_pending_ = true;
    Compact();
    if (redraw && window_) {
        RECT b;
        graphic->GetBounds(&b);
        RedrawWindow(window_, &b, nullptr, RDW_UPDATENOW | RDW_INVALIDATE);
    }
    return true;
}

bool VLMapViewImpl::BringToFront(IVLGraphic* graphic, bool redraw) {
    return Reinsert(graphic, true, redraw);
}

bool VLMapViewImpl::SendToBack(IVLGraphic* graphic, bool redraw) {
    return Reinsert(graphic, false, redraw);
}

void VLMapViewImpl::CloseAutoCloseCallouts() {
    {
        // Close may take the callout out of the list; inside the pass that leaves a null slot,
        // which dynamic_cast passes on as null, and the gaps are closed once the pass is over.
        graphic_pass pass(this);
        for (std::size_t i = 0; i < graphics_.size(); ++i) {
            auto* c = dynamic_cast<IVLCallout*>(graphics_[i]);
            if (c && c->IsAutoClose()) c->Close();
        }
    }
    Compact();
}

// The view shares ownership of the element. Overlays are drawn in the order they were added, a
// later one over an earlier one.
void VLMapViewImpl::AddOverlay(std::shared_ptr<IGUIElement> element) {
    if (!element) return;
    overlays_.push_back(std::move(element));
    Invalidate();
}

// There is one captured element at a time, so a previous one is released first. Null just releases
// it.
void VLMapViewImpl::SetCaptureElement(IActiveElement* element) {
    if (captured_) ReleaseCaptureElement(captured_);
    captured_ = element;
    if (element && window_) SetCapture(window_);
}

// The argument is ignored: whatever element is captured loses the capture.
void VLMapViewImpl::ReleaseCaptureElement(IActiveElement*) {
    if (!captured_) return;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; the element must no
    // longer get messages through Route by then. Capture held by another window is not touched.
    captured_ = nullptr;
    if (window_ && GetCapture() == window_) ReleaseCapture();
}

// ---- selection and identify -------------------------------------------------------------

ISelectionSet* VLMapViewImpl::Selections() const {
    return project_ ? project_->GetSelectionSet() : nullptr;
}

// The rendered state is invalidated only when there was a highlight to clear. Without a window it
// ends before the refresh and the notice; otherwise the listener is told even if nothing was
// highlighted.
void VLMapViewImpl::ClearHighlight(bool notify, bool refresh) {
    ISelectionSet* s = Selections();
    if (s && s->HasHighlight()) {
        s->ClearHighlight();
        rendered_.valid = false;
    }
    if (!window_) return;
    if (refresh) Refresh(nullptr);
    if (notify && listener_) listener_->OnHighlightChanged();
}

// Notifies whenever asked, also when the selection was already empty and, unlike ClearHighlight,
// also without a window.
void VLMapViewImpl::ClearSelection(bool notify, bool refresh) {
    ISelectionSet* s = Selections();
    if (s && !s->IsEmpty()) {
        s->ClearAll();
        rendered_.valid = false;
    }
    if (refresh) Refresh(nullptr);
    if (notify && listener_) listener_->OnSelectionChanged();
}

// Replaces or extends the selection, or moves the highlight, depending on kind. Old state is
// cleared without a refresh, so old and new appear in a single repaint at the end. With notify the
// listener may hear twice: once for the clearing and once for the new object.
void VLMapViewImpl::SelectObject(int32_t layer_id, int32_t oid, int kind, int, bool notify,
                                 bool refresh) {
    ISelectionSet* s = Selections();
    if (!s) return;
    if (kind == kSelectSelection && !(view_flags_ & (kViewKeepSelection | kViewKeepSelectionOnce)))
        ClearSelection(notify, false);
    if (kind == kSelectHighlight) ClearHighlight(notify, false);
    // Dropped after the test above has read it, whatever the kind. With only this flag set, the
    // next selected object is added and the one after it replaces the selection.
    view_flags_ &= ~kViewKeepSelectionOnce;
    std::unique_ptr<GeoObject> object(project_->GetObject(layer_id, oid, true));
    // Remembered here because the pointer is moved away below and would then be null even for an
    // object that was found.
    bool found = object != nullptr;
    if (object) {
        IVLSelection* selection = kind == kSelectSelection ? s->GetSelection(nullptr) : nullptr;
        if (selection)
            selection->AddGeoObject(std::move(object));
        else if (kind == kSelectHighlight)
            s->SetHighlight(std::move(object));
        rendered_.valid = false;
    }
    if (refresh) Refresh(nullptr);
    if (kind == kSelectHighlight) ShowIdentifyCallout(-1, -1);
    if (notify && found && listener_) {
        if (kind == kSelectSelection) listener_->OnSelectionChanged();
        if (kind == kSelectHighlight) listener_->OnHighlightChanged();
    }
}

// Both outputs are optional and are set to 0 when nothing is highlighted.
bool VLMapViewImpl::GetHighlight(int32_t* layer_id, int32_t* oid) const {
    ISelectionSet* s = Selections();
    const GeoObject* h = s && s->HasHighlight() ? s->GetHighlight() : nullptr;
    if (layer_id) *layer_id = h ? h->layer_id : 0;
    if (oid) *oid = h ? h->oid : 0;
    return h != nullptr;
}

int VLMapViewImpl::GetSelectedCount() const {
    ISelectionSet* s = Selections();
    return s ? s->GetObjectCount() : 0;
}

void VLMapViewImpl::IdentifyAt(int32_t x, int32_t y, int mode) {
    StopDrawing();
    if (mode != 2 || !project_ || !screen_) return;
    // The option's distance on the screen becomes map units, grows with the zoom factor and loses
    // its fraction: a zoom factor of 1.25 and a converted length of 3 give 1.75 * 3 = 5.25, so 5.
    double tolerance =
        std::trunc((screen_->GetZoomFactor() + 0.5) *
                   screen_->DeviceToMapLength(project_->GetOption(kOptPickTolerance), -1));
    HitResult hit;
    int n = project_->HitTest(screen_.get(), GeoPoint{x, y}, tolerance, &hit, 1, false, false);
    if (n > 0)
        SelectObject(hit.layer_id, hit.oid, kSelectHighlight, 0, true, true);
    else
        ClearHighlight(true, true);
}

// Builds one entry for each visible field that has a value; empty values leave no bare caption. A
// layer without a table, a negative number, gives an empty text, and then no callout appears.
std::u16string VLMapViewImpl::FieldText(int32_t layer_id, int32_t oid) {
    std::u16string out;
    int table = project_->GetLayerTable(layer_id);
    if (table < 0) return out;
    int count = project_->GetFieldCount(table);
    for (int i = 0; i < count; ++i) {
        FieldInfoRecord info;
        if (!project_->GetFieldInfo(table, i, &info) || !info.visible || info.type == 4094)
            continue;
        std::u16string value;
        if (!project_->GetFieldText(table, oid, i, &value) || value.empty()) continue;
        std::u16string caption;
        project_->GetFieldCaption(&caption, table, i, 0, true);
        // Written before each entry except the first, so the text neither starts nor ends with a
        // break.
        if (!out.empty()) out += u"<br>";
        // Field values come from the city file: they are shown as text, never
        // read as markup.
        out += u"<b>" + unicore::html_escape(caption) + u"</b>: " + unicore::html_escape(value);
    }
    return out;
}

void VLMapViewImpl::ShowIdentifyCallout(int x, int y) {
    ISelectionSet* s = Selections();
    if (!s || !screen_ || !s->HasHighlight()) return;
    const GeoObject* h = s->GetHighlight();
    POINT p{x, y};
    // Both at -1 means the place of the last message the thread took from its queue. That position
    // is in screen coordinates, like x and y, and is converted to the client below.
    if (x == -1 && y == -1) {
        DWORD pos = static_cast<DWORD>(GetMessagePos());
        p = POINT{GET_X_LPARAM(static_cast<LPARAM>(pos)), GET_Y_LPARAM(static_cast<LPARAM>(pos))};
    }
    if (window_) ScreenToClient(window_, &p);
    GeoPoint m;
    screen_->DeviceToMap(&p, &m, 1);
    // A hit within the tolerance can lie beside the object. The callout is then anchored at the
    // object's nearest point, so that it points at the object and not at empty map.
    if (!h->ContainsPoint(m)) {
        GeoPoint nearest = m;
        h->DistanceToPoint(m, GEO_DISTANCE_AREA, &nearest);
        m = nearest;
    }
    // Copied before the listener is called, because its handler may change the highlight and with
    // it free the object h points to.
    const int32_t layer_id = h->layer_id, oid = h->oid;
    try {
        text_sink sink;
        if (listener_) {
            // True means the listener has dealt with the object itself: no callout is made, and
            // those already open stay.
            if (listener_->OnIdentify(m, layer_id, oid)) return;
            listener_->GetObjectText(layer_id, oid, &sink);
        }
        std::u16string text = sink.set ? sink.text : FieldText(layer_id, oid);
        // The previous object's callout goes with its highlight, also when
        // the new object has no text to show.
        CloseAutoCloseCallouts();
        if (text.empty()) return;
        IVLCallout* callout = ViewObjectFactory().CreateCallout();
        if (!callout) return;
        char tag[64];
        // Layer 3 and object 17 give i_3_17, a tag by which FindGraphicByName can find the
        // callout.
        std::snprintf(tag, sizeof tag, "i_%d_%d", layer_id, oid);
        callout->Create(this, m, tag, text,
                        IVLCallout::kCloseButton | IVLCallout::kPinButton | IVLCallout::kAutoClose);
        AddGraphic(callout);
    } catch (const std::exception& e) {
        // An exception from the listener, the project or the callout ends here as a message,
        // instead of travelling up through the window's message handling.
        show_error(u" Error! ", e.what());
    }
}
