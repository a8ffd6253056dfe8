/*
 * Lays out, draws, edits and prints an HTML document through the engine's view, which calls back
 * into this object as its host. A document must be loaded first: until then drawing and printing
 * do nothing and measuring gives a zero size. Edits find their element by id, change the view and
 * then ask the handler to repaint. Link clicks, button clicks and scroll requests are posted to
 * the message window instead of being handled on the spot. Measuring and printing load the current
 * HTML into a second object, so the view on screen is not laid out again for them.
 */
#include "ui/html/element_htmlite.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/gdi/gdi.h"
#include "platform/html/style_attribute.h"
#include "platform/win32/input.h"
#include "ui/html/html_message_window.h"
#include "ui/html/htmlite_printer.h"
#include "util/utf8.h"

namespace {

std::atomic<bool> g_skin_loaded{false};

// The engine is set up once per process: the named behaviours the
// program's documents use.
void initialise_engine() {
    static std::once_flag once;
    std::call_once(once, [] { html::register_standard_behaviors(); });
}

std::string narrow(const std::u16string& s) {
    return unicore::to_utf8(s);
}

}  // namespace

void SetHtmlSkinLoaded(bool loaded) {
    g_skin_loaded = loaded;
}

bool IsHtmlSkinLoaded() {
    return g_skin_loaded;
}

// Images of the image map served to the engine by name.
class ElementHTMLite::image_bridge : public html::image_source {
public:
    explicit image_bridge(std::shared_ptr<IImageMap> images) : images_(std::move(images)) {}
    std::shared_ptr<const imaging::picture> find_image(const std::string& name) const override {
        // A null picture is the answer for a missing map, an empty name or a name the map does not
        // know.
        if (!images_) return nullptr;
        std::u16string wide = unicore::from_utf8(name);
        if (wide.empty()) return nullptr;
        return images_->Find(wide);
    }

private:
    std::shared_ptr<IImageMap> images_;
};

// The index is the position in the table, so the order of the entries must not change: 3 gives
// IDC_CROSS, 13 gives IDC_HAND, and -1 or 14 falls back to the arrow.
UINT ElementHTMLite::CursorFromIndex(int index) {
    static const UINT kCursors[] = {IDC_ARROW,
                                    IDC_IBEAM,
                                    IDC_WAIT,
                                    IDC_CROSS,
                                    IDC_UPARROW,
                                    IDC_SIZENWSE,
                                    IDC_SIZENESW,
                                    IDC_SIZEWE,
                                    IDC_SIZENS,
                                    IDC_SIZEALL,
                                    IDC_NO,
                                    IDC_APPSTARTING,
                                    32651 /* IDC_HELP */,
                                    IDC_HAND};
    if (index < 0 || index >= static_cast<int>(sizeof(kCursors) / sizeof(kCursors[0])))
        return IDC_ARROW;
    return kCursors[index];
}

ElementHTMLite::ElementHTMLite(const std::u16string& media) : view_(narrow(media)) {
    initialise_engine();
    // The skin flag is read at each construction, so a change through SetHtmlSkinLoaded reaches
    // the engine when the next element is made, including the temporary one in Measure.
    html::set_classic_controls(IsHtmlSkinLoaded());
    window_ = HTMLMessageWindow::Acquire();
}

ElementHTMLite::~ElementHTMLite() {
    // Posted functors and timers were given this pointer, so they are cancelled before the members
    // go.
    if (window_) window_->Cancel(this);
    std::lock_guard<std::mutex> lock(timers_mutex_);
    timers_.clear();
}

void ElementHTMLite::SetImageMap(std::shared_ptr<IImageMap> images) {
    images_ = std::move(images);
    // A null map also clears the engine's image source, so no bridge to the earlier map stays in
    // use.
    view_.set_image_source(images_ ? std::make_shared<image_bridge>(images_) : nullptr);
}

bool ElementHTMLite::LoadHtml(const char16_t* text, std::size_t bytes,
                              const std::u16string& base_url) {
    complete_ = false;
    // No real drawing size equals 0 by 0, so the next Draw sets the view size again for the new
    // document.
    last_size_ = SIZE{0, 0};
    // The host is set before the load because the engine may call back while it loads.
    view_.set_host(this);
    // The length arrives in bytes: 6 bytes are 3 characters, and an odd last byte is dropped. Null
    // text loads as an empty document whatever the byte count says.
    std::u16string_view source(text ? text : u"", text ? bytes / sizeof(char16_t) : 0);
    // The engine loads synchronously and reports the document complete
    // before it returns; there is nothing to wait for.
    if (!view_.load(source, base_url)) return false;
    complete_ = true;
    return true;
}

bool ElementHTMLite::LoadHtml(const std::u16string& text, const std::u16string& base_url) {
    return LoadHtml(text.data(), text.size() * sizeof(char16_t), base_url);
}

bool ElementHTMLite::Draw(HDC dc, int x, int y, int width, int height) {
    if (!dc || !view_.loaded()) return false;
    // The view is given a new size only when it differs from the last one, so repainting at the
    // same size skips this step.
    if (width != last_size_.cx || height != last_size_.cy) {
        view_.set_view_size(width, height);
        last_size_ = SIZE{width, height};
    }
    POINT old{0, 0};
    // Moves the origin so that the document can draw from 0,0. The old origin is put back
    // afterwards, since the caller goes on using the same device context.
    OffsetViewportOrgEx(dc, x, y, &old);
    view_.draw(dc, RECT{0, 0, width, height});
    SetViewportOrgEx(dc, old.x, old.y, nullptr);
    return true;
}

void ElementHTMLite::SetLayoutWidth(int width) {
    // Forgets the last drawn size; otherwise a Draw at that same size would keep the width set
    // here.
    last_size_ = SIZE{0, 0};
    view_.set_view_width(width);
}

SIZE ElementHTMLite::Measure() {
    if (!view_.loaded()) return SIZE{0, 0};
    int width = view_.view_width();
    // Works on a copy so that the overflow overrides below never reach the displayed document. The
    // copy gets the same image map, as images can affect the size.
    ElementHTMLite copy(u"screen");
    copy.SetImageMap(images_);
    if (!copy.LoadHtml(GetHtml())) return SIZE{0, 0};
    copy.view_.set_style_everywhere("overflow-y", "none");
    copy.view_.set_style_everywhere("overflow-x", "none");
    copy.view_.update();
    // A width of 0 means the view has none yet, and the copy then keeps its own default.
    if (width != 0) copy.view_.set_view_width(width);
    return copy.view_.content_size();
}

// The new width stays set on this view after the call, until a Draw or another SetLayoutWidth
// changes it.
SIZE ElementHTMLite::MeasureAtWidth(int width) {
    SetLayoutWidth(width);
    return Measure();
}

bool ElementHTMLite::OnMouseMessage(POINT origin, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == HTMLMessageWindow::kElementTimerMessage) {
        // For timer messages lparam names the element and wparam the timer id. False tells the
        // caller that the timer belongs to another element.
        if (lparam != reinterpret_cast<LPARAM>(this)) return false;
        view_.on_timer(static_cast<unsigned>(wparam));
        return true;
    }
    if (message == WM_SETCURSOR) {
        SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(cursor_id_)));
        return true;
    }
    // Turns the message position into document coordinates: with the origin at 100,50 a click at
    // 130,70 becomes 30,20.
    int x = GET_X_LPARAM(lparam) - origin.x, y = GET_Y_LPARAM(lparam) - origin.y;
    WORD keys = GET_KEYSTATE_WPARAM(wparam);
    unsigned buttons = ((keys & MK_LBUTTON) ? html::kButtonLeft : 0) |
                       ((keys & MK_RBUTTON) ? html::kButtonRight : 0) |
                       ((keys & MK_MBUTTON) ? html::kButtonMiddle : 0);
    unsigned modifiers =
        ((keys & MK_CONTROL) ? html::kKeyControl : 0) | ((keys & MK_SHIFT) ? html::kKeyShift : 0);
    switch (message) {
        case WM_MOUSEMOVE:
            return view_.on_mouse(html::mouse_event::move, x, y, buttons, modifiers);
        case WM_LBUTTONDOWN:
            return view_.on_mouse(html::mouse_event::down, x, y, buttons | html::kButtonLeft,
                                  modifiers);
        case WM_LBUTTONUP:
            // Windows leaves MK_LBUTTON out of the key state when that button is released, so the
            // bit is added to tell the engine which button went up.
            return view_.on_mouse(html::mouse_event::up, x, y, buttons | html::kButtonLeft,
                                  modifiers);
        case WM_MOUSELEAVE:
            view_.on_mouse(html::mouse_event::leave, 0, 0, 0, 0);
            // Reported as not handled whatever the engine answers.
            return false;
        case WM_MOUSEWHEEL:
            // The engine gets whole notches: a delta of -240 becomes -2, and the division cuts
            // toward zero, so 180 becomes 1.
            return view_.on_wheel(GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA, x, y);
        default:
            return false;
    }
}

html::element ElementHTMLite::GetRootElement() const {
    return view_.root();
}

html::element ElementHTMLite::FindById(const std::u16string& id) const {
    return view_.find_by_id(id);
}

html::element ElementHTMLite::ElementFromPoint(POINT point) {
    return view_.element_at(point.x, point.y);
}

// An absent element and an absent attribute look the same here; use the overload with a bool
// result to tell failure from an empty value.
std::u16string ElementHTMLite::GetAttribute(const std::u16string& id,
                                            const std::string& name) const {
    std::u16string v;
    GetAttribute(id, name, v);
    return v;
}

bool ElementHTMLite::GetAttribute(const std::u16string& id, const std::string& name,
                                  std::u16string& value) const {
    html::element e = FindById(id);
    return e && e.get_attribute(name, value);
}

bool ElementHTMLite::SetAttribute(const std::u16string& id, const std::string& name,
                                  const std::u16string& value) {
    html::element e = FindById(id);
    if (!e || !view_.set_attribute(e, name, value)) return false;
    RefreshAll();
    return true;
}

bool ElementHTMLite::SetInnerHtml(const std::u16string& id, const std::u16string& text) {
    return SetHtmlAt(id, SIH_REPLACE_CONTENT, text);
}

bool ElementHTMLite::SetHtmlAt(const std::u16string& id, int placement,
                               const std::u16string& text) {
    html::element e = FindById(id);
    // The range test must come before the cast, which would accept any number. It relies on the
    // placement constants running without gaps from SIH_REPLACE_CONTENT to SOH_INSERT_AFTER.
    if (!e || placement < SIH_REPLACE_CONTENT || placement > SOH_INSERT_AFTER) return false;
    if (!view_.set_html(e, static_cast<html::placement>(placement), unicore::to_utf8(text)))
        return false;
    RefreshAll();
    return true;
}

std::u16string ElementHTMLite::GetHtml() const {
    return view_.html();
}

bool ElementHTMLite::GetStyleAttribute(const std::u16string& id, const std::string& name,
                                       std::u16string& value) const {
    html::element e = FindById(id);
    if (!e) return false;
    std::string v;
    const std::string* style = e.node()->attribute("style");
    // An element without a style attribute is treated as one with an empty style text.
    if (!html::get_style_declaration(style ? *style : std::string(), name, v)) return false;
    value = unicore::from_utf8(v);
    return true;
}

bool ElementHTMLite::SetStyleAttribute(const std::u16string& id, const std::string& name,
                                       const std::u16string& value) {
    html::element e = FindById(id);
    if (!e) return false;
    const std::string* style = e.node()->attribute("style");
    std::string updated =
        html::set_style_declaration(style ? *style : std::string(), name, unicore::to_utf8(value));
    // The whole style text is written back with the one declaration changed. SetAttribute looks
    // the element up again and does the repaint.
    return SetAttribute(id, "style", unicore::from_utf8(updated));
}

void ElementHTMLite::ScrollIntoView(const std::u16string& id) {
    // The id is posted, not the element, so a node removed in the meantime is simply not found in
    // DoScrollIntoView.
    window_->PostFunctor(this, new HTMLScrollIntoViewFunctor(this, id));
}

void ElementHTMLite::DoScrollIntoView(const std::u16string& id) {
    html::element e = FindById(id);
    if (!e) return;
    view_.scroll_into_view(e);
    RefreshAll();
}

void ElementHTMLite::DrawForPrint(HDC dc, const RECT& rect) {
    if (!dc || !view_.loaded()) return;
    HTMLitePrinter printer;
    printer.SetDataSource(images_);
    if (!printer.LoadHtml(GetHtml())) return;
    HDC screen = CreateCompatibleDC(nullptr);
    int screen_dpi = GetDeviceCaps(screen, LOGPIXELSX);
    DeleteDC(screen);
    int measured = printer.MeasureContentWidth(dc, rect.right - rect.left);
    // Scales the measured width from screen to printer resolution: 500 at 96 dpi becomes 3125 at
    // 600 dpi. The product is taken in 64 bits so it cannot overflow, and a screen resolution of 0
    // leaves the width unscaled.
    int width = screen_dpi > 0 ? static_cast<int>(static_cast<long long>(measured) *
                                                  GetDeviceCaps(dc, LOGPIXELSX) / screen_dpi)
                               : measured;
    width = std::max(width, HTMLitePrinter::kMinPrintWidth);
    // The whole document on one page of its measured height.
    int height = printer.MeasureContentHeight(dc, width);
    if (printer.BeginPrint(dc, width)) {
        // The page starts at the top left corner of rect but takes the computed width and height,
        // so it may reach beyond rect; its bottom edge is never read.
        if (printer.SetPageRect(RECT{rect.left, rect.top, rect.left + width, rect.top + height}))
            printer.PrintPage(dc, true);
    }
    printer.Reset();
}

void ElementHTMLite::RefreshAll() {
    int w = view_.view_width(), h = view_.view_height();
    // Before a size has been set, the content size stands in for each missing side, so an edit
    // still reports an area to repaint.
    if (w <= 0 || h <= 0) {
        SIZE s = view_.content_size();
        if (w <= 0) w = s.cx;
        if (h <= 0) h = s.cy;
    }
    on_refresh(RECT{0, 0, w, h});
}

void ElementHTMLite::on_refresh(const RECT& area) {
    // Empty areas are not passed on, and without a handler nothing happens.
    if (handler_ && area.right > area.left && area.bottom > area.top) handler_->OnInvalidate(area);
}

void ElementHTMLite::on_timer_request(unsigned id, unsigned period_ms) {
    std::lock_guard<std::mutex> lock(timers_mutex_);
    // A period of 0 ends the timer. Otherwise the period is recorded before the post, because
    // PostTimer receives only the id.
    if (period_ms == 0) {
        timers_.erase(id);
        return;
    }
    timers_[id] = period_ms;
    window_->PostTimer(this, id);
}

void ElementHTMLite::on_link(const html::element& link, const std::u16string& href) {
    // Posting lets the engine finish its own callback first, so the handler may load another
    // document in response.
    if (handler_) window_->PostFunctor(this, new HTMLLinkFunctor(handler_, href));
}

void ElementHTMLite::on_button_click(const html::element& button) {
    std::u16string id;
    // A button without an id is ignored, since the id is all the handler would get to recognise
    // it.
    if (handler_ && button.get_attribute("id", id))
        window_->PostFunctor(this, new HTMLButtonClickFunctor(handler_, id));
}

void ElementHTMLite::on_mouse_up(const html::element&) {
    if (handler_) window_->PostFunctor(this, new HTMLMouseClickFunctor(handler_));
}

void ElementHTMLite::on_notify(int code, intptr_t a, intptr_t b) {
    // Unlike clicks, this goes straight to the handler, so it runs inside the engine's call.
    if (handler_) handler_->OnNotify(code, a, b);
}
