/*
 * Shows a small HTML title over the map while the tool has a circle. All four variants are loaded
 * at construction, and a layout picks the first one that fits the window and centres it. Layout is
 * lazy: a flag marks it as due, and the next paint or message carries it out before using the
 * rectangle. Mouse messages are translated and passed to the chosen element, which calls back when
 * a link is followed or an area needs repainting.
 */
#include "mapview/tools/radius_title.h"

#include "map/view/map_view.h"
#include "map/view/resource_manager.h"
#include "mapview/tools/radius_tool.h"
#include "platform/win32/input.h"
#include "platform/win32/window.h"

namespace {

// The picture names in these styles and in the link below must match the names the constructor
// puts into the image map.
const char16_t kPageBack[] =
    u"html{background-color: transparent;background-image:url(pageback);"
    u"background-position:8px 8px 8px 8px;background-repeat:expand;}";
const char16_t kPageBackTabs[] =
    u"html{\tbackground-color: transparent;\tbackground-image:url(pageback);\t"
    u"background-position:8px 8px 8px 8px;\tbackground-repeat:expand;\t}";
const char16_t kLinkRule[] = u"a { color:#0000ff }";
const char16_t kBodyFlowing[] =
    u"body{ font-family:verdana,arial,sans-serif; font-size:9pt; overflow:visible; border: "
    u"none;padding: 2px 5px 2px 5px; margin: 0; }";
const char16_t kBodyWide[] =
    u"body{ font-family:verdana,arial,sans-serif; font-size:9pt; overflow:visible; border: "
    u"none; width:max-intrinsic;padding: 2px 5px 2px 5px; margin: 0; }";
const char16_t kBodyLong[] =
    u"body{ font-family:verdana,arial,sans-serif; font-size:9pt; overflow:auto; width:100%; "
    u"height:100%; border:none; padding: 2px 5px 2px 5px; margin: 0; width:min-intrinsic; "
    u"width:max-intrinsic; }";
const char16_t kLink[] = u"<nobr><a href=\"doClear\"><img src=\"clean\">Очистить</a></nobr>&nbsp;";

std::u16string document(const std::u16string& style, const std::u16string& body) {
    return u"<html>\n<head>\n\t<style media=\"all\">\n\t\t" + style +
           u"\n\t</style>\n</head>\n<body>\n\t" + body + u"\n</body>\n</html>";
}

}  // namespace

// Layout tries the variants in this order, so wider ones must come first: the full sentence, the
// short text on one line, then the text with the link in a row beneath it. The last has the short
// text again, but without the fixed intrinsic width, and also serves any other number.
std::u16string ToolCircleInfoTitle::VariantHtml(int variant) {
    const std::u16string link = kLink;
    switch (variant) {
        case 0:
            return document(
                std::u16string(kPageBackTabs) + u"\n\t\t" + kLinkRule + u"\n\t\t" + kBodyLong,
                u"<b>Поиск будет производиться в заданном радиусе</b>&nbsp;" + link);
        case 1:
            return document(
                std::u16string(kPageBack) + u"\n\t\t" + kBodyWide + u"\n\t\t" + kLinkRule,
                u"<b>Поиск в радиусе</b>" + link);
        case 2:
            return document(
                std::u16string(kPageBack) + u"\n\t\t" + kBodyFlowing + u"\n\t\t" + kLinkRule,
                u"<table>\n\t\t<tr><td><b>Поиск&nbsp;в&nbsp;радиусе</b></td></tr>\n\t\t"
                u"<tr><td>" +
                    link + u"</td></tr>\n\t</table>");
        default:
            return document(
                std::u16string(kPageBack) + u"\n\t\t" + kBodyFlowing + u"\n\t\t" + kLinkRule,
                u"<b>Поиск в радиусе</b>" + link);
    }
}

ToolCircleInfoTitle::ToolCircleInfoTitle(VLToolDrawCircle* tool)
    : tool_(tool), images_(std::make_shared<ImageMap>()) {
    // The pictures are collected before the documents that name them are loaded. Without a
    // resource manager the map stays empty and the title is still built.
    if (IVLResourceManager* r = tool_->GetView()->GetResourceManager()) {
        for (auto [name, id] :
             {std::pair{u"clean", kCleanImage}, std::pair{u"pageback", kPageBackImage}}) {
            try {
                if (std::shared_ptr<IVLRaster> raster = r->GetImage(id))
                    if (std::shared_ptr<VLImage> image = raster->GetImage())
                        images_->Add(name, image);
            } catch (const std::exception&) {
                // A picture that does not decode is left out of the title.
            }
        }
    }
    for (int i = 0; i < kVariants; ++i) {
        auto e = std::make_unique<ElementHTMLite>(u"screen");
        e->SetEventHandler(this);
        e->SetImageMap(images_);
        e->LoadHtml(VariantHtml(i));
        elements_[i] = std::move(e);
    }
}

ToolCircleInfoTitle::~ToolCircleInfoTitle() {
    // The elements hold a plain pointer to this object and are destroyed after this body, so they
    // are detached first.
    for (auto& [i, e] : elements_) e->SetEventHandler(nullptr);
}

bool ToolCircleInfoTitle::Hidden() const {
    return !tool_->HasCircle();
}

// Measures a variant once and keeps the size for good; InvalidateLayout does not clear it, so a
// document changed later through Element would keep its old size here. A variant outside 0-3
// throws from at().
SIZE ToolCircleInfoTitle::VariantSize(int variant) {
    auto it = sizes_.find(variant);
    if (it == sizes_.end()) {
        ElementHTMLite& e = *elements_.at(variant);
        e.SetLayoutWidth(0);
        it = sizes_.emplace(variant, e.Measure()).first;
    }
    return it->second;
}

void ToolCircleInfoTitle::Layout() {
    HWND hwnd = tool_->GetView()->GetWindow();
    RECT client{0, 0, 0, 0};
    if (hwnd) GetClientRect(hwnd, &client);
    const int cw = client.right - client.left;
    // Negative in a window narrower than 219 pixels, or without a window; then no variant fits.
    const int band = cw - kBandLeft - kBandRight;
    // The last variant stands when none fits, even if it overflows the band.
    chosen_ = kVariants - 1;
    for (int i = 0; i < kVariants; ++i) {
        if (VariantSize(i).cx <= band) {
            chosen_ = i;
            break;
        }
    }
    // The entry exists already: the loop has measured every variant up to the chosen one.
    const SIZE s = sizes_[chosen_];
    // In a client area 1000 pixels wide the band is 781; a title of 300 gets its left edge at 72 +
    // 240 = 312.
    const int left = kBandLeft + (band - s.cx) / 2;
    rect_ = RECT{left, kTop, left + s.cx, kTop + s.cy};
    layout_dirty_ = false;
}

void ToolCircleInfoTitle::Draw(const VLPaintContext& ctx) {
    if (Hidden()) return;
    if (layout_dirty_) Layout();
    elements_[chosen_]->Draw(ctx.dc, rect_.left, rect_.top, rect_.right - rect_.left,
                             rect_.bottom - rect_.top);
}

// Reports the last layout without running a due one, so after InvalidateLayout the rectangle is
// the old one until the next paint or message.
void ToolCircleInfoTitle::GetBounds(RECT* out) const {
    *out = Hidden() ? RECT{0, 0, 0, 0} : rect_;
}

// Brings the pointer into client coordinates, whichever way the message carries it, and returns
// false when the title is hidden or the pointer is outside it. Messages without a position skip
// that test and go to the element.
bool ToolCircleInfoTitle::ProcessMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    if (Hidden()) return false;
    if (layout_dirty_) Layout();
    HWND hwnd = tool_->GetView()->GetWindow();
    POINT p{0, 0};
    bool pointed = true;
    switch (message) {
        case WM_SETCURSOR:
            // This message carries no position, so the cursor is asked for it.
            GetCursorPos(&p);
            if (hwnd) ScreenToClient(hwnd, &p);
            break;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            p = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            break;
        case WM_MOUSEWHEEL:
            p = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            // The wheel reports screen coordinates, unlike the other mouse messages here.
            if (hwnd) ScreenToClient(hwnd, &p);
            break;
        default:
            pointed = false;
            break;
    }
    if (pointed && !PtInRect(&rect_, p)) return false;
    LPARAM l = lparam;
    // Repacked so that the element gets client coordinates for the wheel as well.
    if (message == WM_MOUSEWHEEL) l = MAKELPARAM(p.x, p.y);
    return elements_[chosen_]->OnMouseMessage(POINT{rect_.left, rect_.top}, message, wparam, l);
}

void ToolCircleInfoTitle::OnLink(const std::u16string&) {
    tool_->ClearCircle();
}

void ToolCircleInfoTitle::OnInvalidate(const RECT& r) {
    // The element reports areas relative to its own corner: with the title at (312, 10), its point
    // (5, 2) is (317, 12) in the window.
    RECT moved = r;
    OffsetRect(&moved, rect_.left, rect_.top);
    tool_->GetView()->InvalidateArea(moved, false);
}
