/*
 * Turns the pane's current search description into one line of HTML, draws it in a child window
 * and offers the plain text as its tooltip. Update parses and caps the texts and forgets the
 * fitted width; the next paint then calls fit, which searches for the longest beginning that fits
 * and loads it. The widths that fit and fits take are inner ones, with the margins already off.
 * Mouse messages reach the tooltip through a filter on the message loop, which holds the view and
 * is removed in the destructor.
 */
#include "directory/criteria_view.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "directory/directory_collection.h"
#include "directory/query_description.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/input.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "ui/html/element_htmlite.h"
#include "ui/theme/norv_paint_manager.h"
#include "util/utf8.h"

namespace NorvDirectory {

namespace {

std::u16string number(int v) {
    return unicore::from_utf8(std::to_string(v));
}

// The limit counts UTF-16 units without the ellipsis, so a cut text can be one unit longer than
// the limit.
std::u16string cut_text(const std::u16string& text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t at = limit;
    // Not between the two halves of a surrogate pair.
    if (at > 0 && (text[at] & 0xFC00) == 0xDC00) --at;
    return text.substr(0, at) + u"…";
}

// WM_MOUSELEAVE lies outside the range of the other mouse messages and needs its own test.
bool is_mouse_message(UINT msg) {
    return (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_MOUSELEAVE;
}

}  // namespace

std::u16string NorvCriteriaView::CutHtml(const std::u16string& html, size_t limit) {
    if (html.size() <= limit) return html;
    size_t at = limit;
    // Back to before a tag or an entity that the cut would split.
    const size_t open = html.rfind(u'<', at - 1);
    // A tag is split when its closing bracket is missing or not before the cut. In "a<b>c" a limit
    // of 3 finds the bracket at 3 and goes back to 1, giving "a…"; a limit of 4 keeps the tag.
    if (open != std::u16string::npos) {
        const size_t close = html.find(u'>', open);
        if (close == std::u16string::npos || close >= at) at = open;
    }
    // The tag step may have moved the cut to 0, where at - 1 would wrap round and search the whole
    // text.
    const size_t amp = at > 0 ? html.rfind(u'&', at - 1) : std::u16string::npos;
    if (amp != std::u16string::npos) {
        const size_t semi = html.find(u';', amp);
        // "x&amp;y" with limit 4 has its semicolon at 5, so the cut goes back to 1 and gives "x…".
        // An ampersand with no semicolon after it is treated the same way.
        if (semi == std::u16string::npos || semi >= at) at = amp;
    }
    if (at > 0 && (html[at] & 0xFC00) == 0xDC00) --at;
    // Tags left open are closed by the HTML reader at the end of the line.
    return html.substr(0, at) + u"…";
}

NorvCriteriaView::NorvCriteriaView(HWND parent, DirectoryCityContext* context)
    : context_(context), html_(std::make_unique<ElementHTMLite>(u"screen")) {
    NorvUI::WindowClassSpec cls;
    cls.name = kClassName;
    cls.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    cls.cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    cls.background = COLOR_WINDOW + 1;
    if (!CreateWindowImpl(cls, 0, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, parent,
                          RECT{0, 0, 0, 0}))
        throw std::runtime_error("Can not create criteria view");
    // The margins must be known before the head is built and the height is measured, as both use
    // them.
    NorvMargins m = NorvPaintManager::GetCriteriaLineMargins();
    margin_left_ = m.left, margin_top_ = m.top, margin_right_ = m.right, margin_bottom_ = m.bottom;
    // The message font of the system, which this platform does not tell:
    // its fallback, "Tahoma" at 10 pixels (face_, font_size_).
    COLORREF c = context_ ? context_->GetPaintManager().GetCriteriaLineFont() : RGB(0, 0, 0);
    head_ =
        u"<html><head><style>html {background-color: transparent; overflow:hidden;font-family:" +
        face_ + u";font-size:" + number(font_size_) + u"px; color:rgb(" + number(GetRValue(c)) +
        u", " + number(GetGValue(c)) + u", " + number(GetBValue(c)) + u")}" +
        u"body {margin-top: " + number(margin_top_) + u" px; margin-bottom: " +
        number(margin_bottom_) + u" px; margin-left: " + number(margin_left_) +
        u" px; margin-right: " + number(margin_right_) + u"px;}" + u"</style></head>" +
        u"<body>" +
        u"<div style=\"overflow: hidden; text-overflow: ellipsis; white-space: nowrap;\">";
    tail_ = u"</div></body></html>";
    GetHeight();
    // Without a loop filter_id_ stays -1 and the destructor has nothing to remove.
    if (message_pump* loop = context_ ? context_->GetMessageLoop() : nullptr)
        filter_id_ = loop->add_filter([this](MSG& msg) {
            relay(msg);
            return false;
        });
    // A failure leaves tips_ null, which relay and the WM_SIZE case test for.
    try {
        tips_ = std::make_unique<RibbonToolTipsHelper>(
            context_ ? context_->GetRibbonContext() : nullptr, GetSafeHwnd(), this);
    } catch (const std::exception&) {
        // The line works without its tooltip.
    }
}

NorvCriteriaView::~NorvCriteriaView() {
    // The filter captures this, so it must leave the loop before the view goes. The context is
    // reached again here and has to outlive the view.
    if (filter_id_ >= 0)
        if (message_pump* loop = context_ ? context_->GetMessageLoop() : nullptr)
            loop->remove_filter(filter_id_);
    tips_.reset();
}

int NorvCriteriaView::GetHeight() {
    // Zero stands for not yet measured. The probe uses the line's own head, hence its font, and
    // the vertical margins are added: a measured 12 with margins 0 and 1 gives 13.
    if (height_ == 0) {
        ElementHTMLite probe(u"screen");
        probe.LoadHtml(head_ + u"This is a test line" + tail_);
        SIZE s = probe.MeasureAtWidth(1000);
        height_ = s.cy + margin_top_ + margin_bottom_;
    }
    return height_;
}

void NorvCriteriaView::Update() {
    try {
        DirectoryCollection* pane = context_ ? context_->GetDirectoryCollection() : nullptr;
        if (!pane) return;
        std::u16string html, caption, plain;
        tip_caption_.clear();
        tip_text_.clear();
        if (QueryDescription::Parse(unicore::to_utf8(pane->GetCurrentSearchDescription()), &html,
                                    &caption, &plain)) {
            tip_caption_ = cut_text(caption, kMaxTipChars);
            tip_text_ = cut_text(plain, kMaxTipChars);
            body_ = CutHtml(html, kMaxLineChars);
            shown_ = body_;
            html_->LoadHtml(head_ + body_ + tail_);
            has_content_ = true;
        } else {
            body_.clear();
            shown_.clear();
            html_->LoadHtml(head_ + tail_);
        }
        // The body may have changed at an unchanged width, and fit would return early if the old
        // width were kept.
        fitted_width_ = -1;
    } catch (const std::exception&) {
        // The line keeps what it showed.
    }
    if (GetSafeHwnd()) InvalidateRect(GetSafeHwnd(), nullptr, TRUE);
}

bool NorvCriteriaView::fits(const std::u16string& body, int inner) const {
    // The probe is made only to be measured: measured as it is, without its
    // overflow (ElementHTMLite::Measure would parse and build a copy of it).
    ElementHTMLite probe(u"screen");
    probe.LoadHtml(head_ + body + tail_);
    html::view& view = probe.View();
    if (!view.loaded()) return true;  // nothing to show takes no room
    view.set_overflow_visible(true);
    view.set_view_width(inner);
    // A body exactly as wide as the room still fits.
    return view.content_size().cx <= inner;
}

bool NorvCriteriaView::IsCutAt(int width) {
    const int inner = width - margin_left_ - margin_right_;
    // Where the margins leave no room, any body that is not empty counts as cut.
    if (!has_content_ || inner <= 0) return has_content_ && !body_.empty();
    return !fits(body_, inner);
}

void NorvCriteriaView::fit(int inner) {
    // Repainting at the same width costs no measuring.
    if (inner == fitted_width_) return;
    fitted_width_ = inner;
    std::u16string shown = body_;
    // With no room at all the body stays whole, since there is no width to search for.
    if (has_content_ && !body_.empty() && inner > 0 && !fits(body_, inner)) {
        // The longest cut that fits: a character takes at least a pixel,
        // so no more than a few per pixel of markup and text can show.
        size_t lo = 0, hi = std::min(body_.size() - 1, static_cast<size_t>(inner) * 4 + 256);
        // A binary search, because each probe parses a whole document: an inner width of 100 caps
        // hi at 656, which takes at most ten probes. mid rounds up so that lo = mid always
        // advances; with lo 4 and hi 5, rounding down would give 4 for ever.
        while (lo < hi) {
            const size_t mid = lo + (hi - lo + 1) / 2;
            if (fits(CutHtml(body_, mid), inner))
                lo = mid;
            else
                hi = mid - 1;
        }
        shown = CutHtml(body_, lo);
    }
    // Update has already loaded the whole body, so a line that fits is not loaded twice.
    if (shown != shown_ || !html_->IsDocumentComplete()) {
        shown_ = shown;
        html_->LoadHtml(head_ + shown_ + tail_);
    }
}

std::u16string NorvCriteriaView::GetShownBody(int width) {
    // This also loads the cut for that width into the line; a later paint at another width fits it
    // again.
    fit(width - margin_left_ - margin_right_);
    return shown_;
}

std::optional<RibbonToolTipsHelper::ToolInfo> NorvCriteriaView::GetToolInfo(POINT point) {
    RECT client{};
    if (!GetSafeHwnd() || !GetClientRect(GetSafeHwnd(), &client) || !PtInRect(&client, point))
        return std::nullopt;
    RibbonToolTipsHelper::ToolInfo tool;
    tool.title = tip_caption_;
    tool.text = tip_text_;
    tool.id = 0;
    // The whole client area is one tool, so the tooltip does not depend on where in the line the
    // mouse is.
    tool.rect = client;
    return tool;
}

void NorvCriteriaView::relay(const MSG& msg) {
    HWND hwnd = GetSafeHwnd();
    if (!tips_ || !hwnd || !is_mouse_message(msg.message)) return;
    if (msg.hwnd != hwnd && !IsChild(hwnd, msg.hwnd)) return;
    // The point of a queued message is in screen coordinates and is converted before it is
    // compared with the client area.
    POINT p = msg.pt;
    ScreenToClient(hwnd, &p);
    RECT client{};
    GetClientRect(hwnd, &client);
    if (PtInRect(&client, p)) tips_->RelayEvent(msg.message, msg.wParam, msg.lParam);
}

LRESULT NorvCriteriaView::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
    switch (msg) {
        case WM_SIZE:
            if (tips_ && tips_->GetSafeHwnd())
                MoveWindow(tips_->GetSafeHwnd(), 0, 0, LOWORD(lparam), HIWORD(lparam), FALSE);
            return 0;
        case WM_ERASEBKGND:
            // Reports the background as erased, so nothing is filled in before OnPaint draws.
            return 1;
        default:
            return PaintedWindowImpl::HandleMessage(msg, wparam, lparam, handled);
    }
}

void NorvCriteriaView::OnPaint(HDC dc, const RECT&) {
    RECT r;
    GetClientRect(GetSafeHwnd(), &r);
    if (context_) context_->GetPaintManager().DrawCriteriaLineFrame(dc, r);
    if (has_content_) {
        int w = r.right - r.left - margin_left_ - margin_right_;
        int h = r.bottom - r.top - margin_top_ - margin_bottom_;
        if (w > 0 && h > 0) {
            // This comes before layout and drawing because it may load another body.
            fit(w);
            html_->SetLayoutWidth(w);
            html_->Draw(dc, r.left + margin_left_, r.top + margin_top_, w, h);
        }
    }
}

}  // namespace NorvDirectory
