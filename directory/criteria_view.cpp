#include "directory/criteria_view.h"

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

}  // namespace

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
    NorvMargins m = NorvPaintManager::GetCriteriaLineMargins();
    margin_left_ = m.left, margin_top_ = m.top, margin_right_ = m.right, margin_bottom_ = m.bottom;
    // The system's message font cannot be asked here: its fallback face and
    // size.
    const std::u16string face = u"Tahoma";
    const int size = 10;
    COLORREF c = context_ ? context_->GetPaintManager().GetCriteriaLineFont() : RGB(0, 0, 0);
    head_ =
        u"<html><head><style>html {background-color: transparent; overflow:hidden;font-family:" +
        face + u";font-size:" + number(size) + u"px; color:rgb(" + number(GetRValue(c)) + u", " +
        number(GetGValue(c)) + u", " + number(GetBValue(c)) + u")}" + u"body {margin-top: " +
        number(margin_top_) + u" px; margin-bottom: " + number(margin_bottom_) +
        u" px; margin-left: " + number(margin_left_) + u" px; margin-right: " +
        number(margin_right_) + u"px;}" + u"</style></head>" + u"<body>" +
        u"<div style=\"overflow: hidden; text-overflow: ellipsis; white-space: nowrap;\">";
    tail_ = u"</div></body></html>";
    GetHeight();
}

NorvCriteriaView::~NorvCriteriaView() = default;

int NorvCriteriaView::GetHeight() {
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
            tip_caption_ = caption;
            tip_text_ = plain;
            body_ = html;
            html_->LoadHtml(head_ + html + tail_);
            has_content_ = true;
        } else {
            body_.clear();
            html_->LoadHtml(head_ + tail_);
        }
    } catch (const std::exception&) {
        // The line keeps what it showed.
    }
    if (GetSafeHwnd()) InvalidateRect(GetSafeHwnd(), nullptr, TRUE);
}

void NorvCriteriaView::OnPaint(HDC dc, const RECT&) {
    RECT r;
    GetClientRect(GetSafeHwnd(), &r);
    if (context_) context_->GetPaintManager().DrawCriteriaLineFrame(dc, r);
    if (has_content_) {
        int w = r.right - r.left - margin_left_ - margin_right_;
        int h = r.bottom - r.top - margin_top_ - margin_bottom_;
        if (w > 0 && h > 0) {
            html_->SetLayoutWidth(w);
            html_->Measure();
            html_->Draw(dc, r.left + margin_left_, r.top + margin_top_, w, h);
        }
    }
}

}  // namespace NorvDirectory
