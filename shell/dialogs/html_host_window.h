// A child window showing one HTML view (ElementHTMLite): painted through an
// off-screen bitmap of its client area (filled with its background colour,
// then the view drawn over it), with the mouse and scroll messages handed
// to the view.  The events of the view go to the handler given at creation;
// its redraw requests become invalidations of this window.
#pragma once

#include <memory>
#include <string>

#include "platform/win32/window.h"
#include "ui/html/element_htmlite.h"

namespace NorvShell {

class HtmlHostWindow : public IElementHTMLiteEventHandler {
public:
    // links: the handler of the view's links and buttons (may be null).
    explicit HtmlHostWindow(IElementHTMLiteEventHandler* links, COLORREF background);
    ~HtmlHostWindow() override;
    HtmlHostWindow(const HtmlHostWindow&) = delete;
    HtmlHostWindow& operator=(const HtmlHostWindow&) = delete;

    // Creates the window (styles child, visible, clip siblings and children,
    // border) over a rectangle of the parent.
    bool Create(HWND parent, const RECT& rect, int id = 0);
    HWND GetHwnd() const { return hwnd_; }
    ElementHTMLite& View() { return *view_; }
    bool Load(const std::u16string& html);
    // Where the view's (0, 0) lies in the window (inside the border).
    POINT ViewOrigin() const;

    // IElementHTMLiteEventHandler: links and buttons go on; redraws land here.
    void OnLink(const std::u16string& url) override;
    void OnInvalidate(const RECT& rect) override;
    void OnMouseClick() override;
    void OnButtonClick(const std::u16string& id) override;

private:
    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    void Paint();
    IElementHTMLiteEventHandler* links_;
    COLORREF background_;
    std::unique_ptr<ElementHTMLite> view_;
    HWND hwnd_ = nullptr;
    bool tracking_leave_ = false;
};

}  // namespace NorvShell
