/*
 * Keeps the HTML tabs of a callout: each tab wraps an HTML document, measures it and draws it in
 * the content rectangle, while the control holds the ordered list, the active id and the
 * rectangles shared by the tabs. Mouse messages reach the control first, which handles clicks on
 * tab headers and passes the rest to the active tab, and that tab decides what its document hears.
 * Repaint requests and links travel the other way, from the document through the tab to the view
 * and to the link handlers. Ids, not positions, name the tabs, and 0 stands for none.
 */
#include "mapview/callouts/callout_tab.h"

#include <algorithm>
#include <string>

#include "map/view/map_view.h"
#include "mapview/callouts/callout.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"

namespace {

// The message font of the window system: its metrics cannot be read here,
// so the tabs take the face and size it falls back to.
constexpr char16_t kMessageFont[] = u"Tahoma";
constexpr int kMessageFontSize = 11;

// The right and bottom edges are outside, as usual for PtInRect: a rectangle from 0 to 10 holds 9
// but not 10.
bool in(const RECT& r, POINT p) {
    return PtInRect(&r, p) != 0;
}

}  // namespace

// ---- the tab ----------------------------------------------------------------------------

CalloutTab::CalloutTab(CalloutTabControl* owner)
    : element_(std::make_shared<ElementHTMLite>(u"screen")), owner_(owner) {
    element_->SetEventHandler(this);
}

CalloutTab::~CalloutTab() {
    // The element is shared and may outlive the tab, so its plain pointer back to the tab is
    // cleared.
    element_->SetEventHandler(nullptr);
}

// Wraps a fragment in a full page. The zero margins put the text right at the corner of the
// content rectangle, and the transparent background lets the painted balloon show through. The
// fragment goes in unescaped, so its own markup takes effect.
std::u16string CalloutTab::Document(const std::u16string& html) {
    std::u16string size;
    for (char c : std::to_string(kMessageFontSize)) size += static_cast<char16_t>(c);
    return std::u16string(u"<html><head><style>") +
           u"body {margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px;" + u"}" +
           u"html {background-color: transparent; font-family:" + kMessageFont + u"; font-size:" +
           size + u"px;}" + u".non_printable{}" + u".printable{}" + u"</style></head>" + u"<body>" +
           html + u"</body></html>";
}

void CalloutTab::SetText(const std::u16string& html) {
    html_ = html;
    element_->LoadHtml(Document(html));
    // Zero marks the size as unknown, so the next GetPreferredSize measures again; it also drops
    // the old width, which would otherwise act as a lower limit for the new text.
    preferred_ = SIZE{0, 0};
}

void CalloutTab::SetTitle(const std::u16string& title) {
    title_ = title;
    // An empty header has no place on the screen, so there is nothing to repaint.
    if (!IsRectEmpty(&header_)) {
        if (view_)
            view_->InvalidateArea(header_, false);
        else if (hwnd_)
            InvalidateRect(hwnd_, &header_, FALSE);
    }
}

// The left and top edges stay; a rectangle below the minimum size is extended to the right and
// downwards, past the edges asked for.
void CalloutTab::SetContentRect(const RECT& r) {
    content_ = RECT{r.left, r.top, std::max<LONG>(r.right, r.left + kMinWidth),
                    std::max<LONG>(r.bottom, r.top + kMinHeight)};
}

void CalloutTab::Draw(HDC dc) {
    element_->Draw(dc, content_.left, content_.top, content_.right - content_.left,
                   content_.bottom - content_.top);
}

void CalloutTab::DrawOnDevice(HDC dc, const RECT& rect, int, int) {
    POINT old;
    // The document is printed at origin 0, 0, so the origin is moved instead: for a rectangle from
    // (100, 50) to (300, 200) it draws 200 by 150 at the shifted origin. The old origin is put
    // back afterwards for whatever is drawn next.
    OffsetViewportOrgEx(dc, rect.left, rect.top, &old);
    element_->DrawForPrint(dc, RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top});
    SetViewportOrgEx(dc, old.x, old.y, nullptr);
}

// Returns the remembered size unless measuring is asked for or either side is still 0. A new
// measurement can raise the width but not lower it until SetText resets it; the height may go
// either way.
SIZE CalloutTab::GetPreferredSize(bool measure) {
    if (!measure && preferred_.cx != 0 && preferred_.cy != 0) return preferred_;
    const SIZE before = preferred_;
    if (!element_->GetRootElement()) return preferred_;
    // The content at its widest: a text that fits keeps that width (a
    // one-line text gets a narrow balloon); a wider one is laid out at the
    // largest width a tab may take, and is as high as it is there.
    SIZE widest = element_->MeasureAtWidth(0);
    LONG w = widest.cx, h = widest.cy;
    // A limit of 0 means no limit. With a limit of 400 by 300, a text 900 wide and 20 high that
    // needs 60 at width 400 becomes 400 by 60.
    if (max_.cx > 0 && widest.cx > max_.cx) {
        SIZE at_max = element_->MeasureAtWidth(max_.cx);
        w = max_.cx;
        h = std::max(widest.cy, at_max.cy);
    }
    if (max_.cy > 0) h = std::min(h, max_.cy);
    if (max_.cx > 0) w = std::min(w, max_.cx);
    // Room for a vertical scroll bar is added after the limit is applied, so the result can be
    // wider than max_.cx by that much: 400 becomes 417 with a bar of 17.
    w += GetSystemMetrics(SM_CXVSCROLL);
    preferred_ = SIZE{std::max<LONG>({w, before.cx, kMinWidth}), std::max<LONG>(h, kMinHeight)};
    return preferred_;
}

// An observer takes the link alone; the general handler hears it only when the tab has no
// observer.
void CalloutTab::OnLink(const std::u16string& url) {
    if (observer_)
        observer_->OnLink(this, url);
    else if (links_)
        links_->OnLink(url);
}

void CalloutTab::OnInvalidate(const RECT& r) {
    RECT area = r;
    // The rectangle is relative to the document. With content at (100, 200), an area from (5, 5)
    // to (20, 20) becomes (105, 205) to (120, 220). If any edge is 0 the whole content is
    // repainted.
    if (r.left == 0 || r.top == 0 || r.right == 0 || r.bottom == 0)
        area = content_;
    else
        OffsetRect(&area, content_.left, content_.top);
    if (view_)
        view_->InvalidateArea(area, false);
    else if (hwnd_)
        InvalidateRect(hwnd_, &area, FALSE);
}

bool CalloutTab::ProcessMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    bool taken = false;
    POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    VLCallout* callout = owner_ ? owner_->Callout() : nullptr;
    switch (message) {
        case WM_LBUTTONDOWN:
            if (in(content_, p)) {
                // Capture is taken once per press and needs a callout to hold it; without one the
                // press is still reported as taken.
                if (!capture_ && callout) {
                    capture_ = true;
                    callout->Capture();
                }
                taken = true;
            }
            break;
        case WM_LBUTTONUP:
            if (capture_) {
                capture_ = false;
                if (callout) callout->ReleaseCapture();
                taken = true;
            }
            break;
        case WM_SETCURSOR: {
            // The lparam of WM_SETCURSOR carries a hit-test code, not a position, so the pointer
            // is taken from the message queue in screen coordinates and converted.
            DWORD pos = static_cast<DWORD>(GetMessagePos());
            POINT c{GET_X_LPARAM(static_cast<LPARAM>(pos)), GET_Y_LPARAM(static_cast<LPARAM>(pos))};
            if (hwnd_) ScreenToClient(hwnd_, &c);
            if (!in(content_, c)) return false;
            return element_->OnMouseMessage(POINT{content_.left, content_.top}, message, wparam,
                                            lparam);
        }
        case WM_MOUSEWHEEL:
            // Wheel messages carry screen coordinates, unlike the other mouse messages. Both p and
            // lparam are converted, since p is tested against the content below and lparam goes on
            // to the document.
            if (hwnd_) ScreenToClient(hwnd_, &p);
            lparam = MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
            break;
        default:
            break;
    }
    // The pointer elsewhere on the map is none of the document's business
    // (a wheel there zooms the map) unless the document holds the capture;
    // it still hears the moves, so that its hover states end.
    const bool pointer = message >= WM_MOUSEFIRST && message <= WM_MOUSELAST;
    if (pointer && !capture_ && !in(content_, p)) {
        if (message == WM_MOUSEMOVE)
            element_->OnMouseMessage(POINT{content_.left, content_.top}, message, wparam, lparam);
        return false;
    }
    bool answer =
        element_->OnMouseMessage(POINT{content_.left, content_.top}, message, wparam, lparam);
    // A press in the content and the moves of a drag count as taken whatever the document answers.
    if (taken || (capture_ && message == WM_MOUSEMOVE)) return true;
    return answer;
}

// ---- the control ------------------------------------------------------------------------

void CalloutTabControl::Init(HWND hwnd, IVLMapView* view, VLCallout* callout, ILinkHandler* links) {
    hwnd_ = hwnd;
    view_ = view;
    callout_ = callout;
    links_ = links;
    // Tabs made before Init are brought up to date here, and MakeTab gives later ones the same
    // values, so tabs may be added before or after it.
    for (entry& e : tabs_) {
        e.tab->SetWindow(hwnd);
        e.tab->SetView(view);
        e.tab->SetLinkHandler(links);
    }
}

std::shared_ptr<CalloutTab> CalloutTabControl::MakeTab(const std::u16string& title) {
    auto tab = std::make_shared<CalloutTab>(this);
    tab->SetTitle(title);
    tab->SetWindow(hwnd_);
    tab->SetLinkHandler(links_);
    tab->SetView(view_);
    tab->SetMaxSize(max_);
    return tab;
}

void CalloutTabControl::InvalidateStripAndContent(bool now) {
    RECT both;
    // UnionRect ignores an empty rectangle, so without a strip this is just the content.
    UnionRect(&both, &strip_, &content_);
    if (IsRectEmpty(&both)) return;
    if (view_)
        view_->InvalidateArea(both, now);
    else if (hwnd_)
        InvalidateRect(hwnd_, &content_, TRUE);
}

int CalloutTabControl::Add(std::size_t at, const std::u16string& title, bool first) {
    // An insertion shifts positions, which would leave the enumeration cursor on the wrong tab, so
    // a running enumeration is ended.
    enumerating_ = false;
    single_untitled_ = false;
    const int id = ++counter_;
    tabs_.insert(tabs_.begin() + static_cast<std::ptrdiff_t>(at),
                 entry{id, MakeTab(title), {0, 0, 0, 0}});
    // Only the first tab becomes active by being added; later ones leave the active tab alone. The
    // untitled mark holds only while that first tab is alone, as the next addition clears it.
    if (first) {
        active_ = id;
        single_untitled_ = title.empty();
    }
    // A width of 0 means no layout yet; the tabs then get their rectangle from SetContentRect.
    if (content_.right - content_.left != 0)
        for (entry& e : tabs_) e.tab->SetContentRect(content_);
    InvalidateStripAndContent(false);
    return id;
}

int CalloutTabControl::AddTab(const std::u16string& title) {
    return Add(tabs_.size(), title, tabs_.empty());
}

// Inserts behind the tab with the given id, or in front of all for 0; an unknown id adds nothing
// and returns 0. With tabs 1, 2, 3, inserting after 1 makes tab 4 and the order 1, 4, 2, 3.
int CalloutTabControl::InsertTab(int after, const std::u16string& title) {
    if (after == 0) return Add(0, title, tabs_.empty());
    auto it =
        std::find_if(tabs_.begin(), tabs_.end(), [&](const entry& e) { return e.id == after; });
    if (it == tabs_.end()) return 0;
    return Add(static_cast<std::size_t>(it - tabs_.begin()) + 1, title, false);
}

bool CalloutTabControl::RemoveTab(int id) {
    auto it = std::find_if(tabs_.begin(), tabs_.end(), [&](const entry& e) { return e.id == id; });
    if (it == tabs_.end()) return false;
    enumerating_ = false;
    std::shared_ptr<CalloutTab> tab = it->tab;  // alive through the listener's call
    if (id == active_) {
        if (ICalloutTabRemovalListener* l = tab->GetRemovalListener())
            l->OnActiveTabRemoved(tab.get());
        // The listener may have changed the list: find the entry again.
        it = std::find_if(tabs_.begin(), tabs_.end(), [&](const entry& e) { return e.id == id; });
        // The listener has already removed the tab itself, which still counts as success.
        if (it == tabs_.end()) return true;
        // The successor is picked while the entry is still in the list: the tab to the left, or
        // for the first tab the one to its right. With tabs 1, 2, 3, removing active 3 activates
        // 2, and removing active 1 also activates 2. The last remaining tab leaves 0.
        if (it == tabs_.begin())
            active_ = tabs_.size() > 1 ? tabs_[1].id : 0;
        else
            active_ = (it - 1)->id;
    }
    tabs_.erase(it);
    InvalidateStripAndContent(false);
    return true;
}

bool CalloutTabControl::SetActiveTab(int id) {
    if (!FindTab(id)) return false;
    active_ = id;
    InvalidateStripAndContent(true);
    return true;
}

// The pointer is borrowed and lasts only as long as something holds the tab; GetTab hands out a
// shared one.
CalloutTab* CalloutTabControl::FindTab(int id) const {
    for (const entry& e : tabs_)
        if (e.id == id) return e.tab.get();
    return nullptr;
}

std::shared_ptr<ICalloutHTMLTab> CalloutTabControl::GetTab(int id) const {
    for (const entry& e : tabs_)
        if (e.id == id) return e.tab;
    return nullptr;
}

int CalloutTabControl::GetFirstTabId() {
    if (tabs_.empty()) {
        enumerating_ = false;
        return 0;
    }
    // There is one cursor for the control, so two enumerations cannot be interleaved: starting a
    // second restarts the first.
    enumerating_ = true;
    cursor_ = 0;
    return tabs_[0].id;
}

int CalloutTabControl::GetNextTabId(int id) {
    // The id must be the one returned last, otherwise the answer is 0. With tabs 4 and 7 the calls
    // give 4, then 7 for 4, then 0 for 7, which also ends the enumeration.
    if (!enumerating_ || cursor_ >= tabs_.size() || tabs_[cursor_].id != id) return 0;
    if (++cursor_ >= tabs_.size()) {
        enumerating_ = false;
        return 0;
    }
    return tabs_[cursor_].id;
}

SIZE CalloutTabControl::GetPreferredSize(int id, bool measure) {
    CalloutTab* t = FindTab(id);
    return t ? t->GetPreferredSize(measure) : SIZE{0, 0};
}

SIZE CalloutTabControl::GetMinSize() const {
    return tabs_.empty() ? SIZE{0, 0} : SIZE{CalloutTab::kMinWidth, CalloutTab::kMinHeight};
}

void CalloutTabControl::SetMaxSize(int width, int height) {
    max_ = SIZE{width, height};
    // Tabs added later get the limit from MakeTab. Sizes already remembered stay until they are
    // measured again.
    for (entry& e : tabs_) e.tab->SetMaxSize(max_);
}

void CalloutTabControl::SetContentRect(const RECT& r) {
    RECT old = content_;
    content_ = r;
    for (entry& e : tabs_) e.tab->SetContentRect(r);
    RECT both;
    // The old area is included so that the part the content has left is repainted too.
    UnionRect(&both, &old, &r);
    if (view_ && !IsRectEmpty(&both)) view_->InvalidateArea(both, false);
}

bool CalloutTabControl::ProcessMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    // A press on a header is swallowed and the switch happens on release. Clicks in the strip
    // beside the headers go on to the active tab.
    if ((message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) && !IsRectEmpty(&strip_)) {
        POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        if (in(strip_, p)) {
            for (const entry& e : tabs_) {
                RECT h = e.tab->GetHeaderRect();
                if (!in(h, p)) continue;
                if (message == WM_LBUTTONUP && e.id != active_) {
                    // Copied out of the entry first, so the calls below do not depend on the list
                    // staying as it is; the loop is left right after them.
                    const int id = e.id;
                    // Going through the callout gives a click on a header the same path as a
                    // choice from the tabs' menu.
                    if (callout_)
                        callout_->SetActiveTab(id);
                    else
                        SetActiveTab(id);
                    InvalidateStripAndContent(false);
                }
                return true;
            }
        }
    }
    CalloutTab* active = FindTab(active_);
    return active && active->ProcessMessage(message, wparam, lparam);
}
