// ElementHTMLite: a windowless HTML view that its owner (a callout tab, the
// radius title, a dialog, a result card) draws into a DC and feeds with
// mouse messages.  Engine events reach the owner's handler later, through
// the thread's HTMLMessageWindow, never inside the engine's own call.
//
// The engine is the program's HTML engine (platform/html): documents load
// synchronously, images come from the image map only, and links are only
// reported (opening them is the owner's business, through
// NorvUtil::OpenExternalLink for outside addresses).
//
// Names used by the later parts of the program for the same operations:
//   FindElementById (id)          -> FindById
//   GetElementAttribute (id, ...) -> GetAttribute (the form with an out value)
//   SetElementAttribute (id, ...) -> SetAttribute
//   ScrollToElement (id)          -> ScrollIntoView
//   MeasureAtWidth (width)        -> SetLayoutWidth then Measure
//                                    (MeasureAtWidth does both)
//   SetHtmlAt (id, placement, html) extends SetInnerHtml with the other
//   placements of the engine.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "map/style/raster.h"
#include "platform/html/view.h"
#include "platform/win32/window.h"

class HTMLMessageWindow;

// What an ElementHTMLite tells its owner.
class IElementHTMLiteEventHandler {
public:
    virtual ~IElementHTMLiteEventHandler() = default;
    // A hyperlink was clicked (its href as written).
    virtual void OnLink(const std::u16string& url) = 0;
    // A part of the view must be drawn again (view coordinates).
    virtual void OnInvalidate(const RECT& rect) = 0;
    // The main button went up over the document.
    virtual void OnMouseClick() {}
    // A button with an id was clicked.
    virtual void OnButtonClick(const std::u16string& id) {}
    // A notification of the engine, as three integers.
    virtual void OnNotify(int code, intptr_t a, intptr_t b) {}
};

// Where SetHtmlAt puts its HTML (the engine's placement codes).
enum SetHtmlPlacement {
    SIH_REPLACE_CONTENT = 0,
    SIH_INSERT_AT_START = 1,
    SIH_APPEND_AFTER_LAST = 2,
    SOH_REPLACE = 3,
    SOH_INSERT_BEFORE = 4,
    SOH_INSERT_AFTER = 5,
};

class ElementHTMLite : private html::view_host {
public:
    // The engine's subscription of an element's event handler.
    static constexpr unsigned kEventSubscription = 1023;

    // media: "screen" or "print".  Throws as HTMLMessageWindow::Acquire.
    explicit ElementHTMLite(const std::u16string& media = u"screen");
    ~ElementHTMLite() override;
    ElementHTMLite(const ElementHTMLite&) = delete;
    ElementHTMLite& operator=(const ElementHTMLite&) = delete;

    void SetEventHandler(IElementHTMLiteEventHandler* handler) { handler_ = handler; }
    IElementHTMLiteEventHandler* GetEventHandler() const { return handler_; }
    void SetImageMap(std::shared_ptr<IImageMap> images);
    const std::shared_ptr<IImageMap>& GetImageMap() const { return images_; }

    // Loads a document: `bytes` is the length of text in bytes (two per
    // UTF-16 unit).  Loading is synchronous; false when the engine refuses
    // the document (the view is then empty).
    bool LoadHtml(const char16_t* text, std::size_t bytes, const std::u16string& base_url);
    bool LoadHtml(const std::u16string& text, const std::u16string& base_url = u"");
    bool IsDocumentComplete() const { return complete_; }

    // Draws the document into (x, y, width, height) of the DC.
    bool Draw(HDC dc, int x, int y, int width, int height);

    // The width the next Measure lays the document out at (0: its
    // preferred width).
    void SetLayoutWidth(int width);
    // The document's size as laid out at the layout width, measured on a
    // copy whose elements all have their overflow switched off.
    SIZE Measure();
    SIZE MeasureAtWidth(int width);

    // Mouse messages of the owner's window; points are taken relative to
    // origin (the view's top-left corner in the owner's coordinates).  Also
    // the element's timer message (HTMLMessageWindow::kElementTimerMessage
    // with this element as lParam).  True when the view handled it.
    bool OnMouseMessage(POINT origin, UINT message, WPARAM wparam, LPARAM lparam);
    // The cursor the view asked for (an IDC_* id).
    UINT GetCursorId() const { return cursor_id_; }

    // ---- the document ----
    html::element GetRootElement() const;
    html::element FindById(const std::u16string& id) const;
    // The deepest element at a point of the view (none outside the content).
    html::element ElementFromPoint(POINT point);
    std::u16string GetAttribute(const std::u16string& id, const std::string& name) const;
    bool GetAttribute(const std::u16string& id, const std::string& name,
                      std::u16string& value) const;
    bool SetAttribute(const std::u16string& id, const std::string& name,
                      const std::u16string& value);
    // The element's content becomes the HTML (empty empties it).
    bool SetInnerHtml(const std::u16string& id, const std::u16string& html);
    bool SetHtmlAt(const std::u16string& id, int placement, const std::u16string& html);
    std::u16string GetHtml() const;
    // One declaration of the element's "style" attribute; false when no
    // element has the id (get: or it has no such declaration).
    bool GetStyleAttribute(const std::u16string& id, const std::string& name,
                           std::u16string& value) const;
    bool SetStyleAttribute(const std::u16string& id, const std::string& name,
                           const std::u16string& value);
    // Queued: the element with the id is scrolled into view after the
    // current message.
    void ScrollIntoView(const std::u16string& id);
    // Run by the queued functor.
    void DoScrollIntoView(const std::u16string& id);

    // Prints the document into the rectangle of a printer DC: laid out at
    // its content width (at least 700 device units), the whole measured
    // height on one page.
    void DrawForPrint(HDC dc, const RECT& rect);

    // The engine view (for the helpers of this layer and for tests).
    html::view& View() { return view_; }
    const html::view& View() const { return view_; }

    // The cursor ids of the engine's cursor indexes (0-13); others: arrow.
    static UINT CursorFromIndex(int index);

private:
    class image_bridge;
    // The whole view must be drawn again ("root updated").
    void RefreshAll();
    // html::view_host
    void on_document_complete() override { complete_ = true; }
    void on_refresh(const RECT& area) override;
    void on_timer_request(unsigned id, unsigned period_ms) override;
    void on_cursor(int index) override { cursor_id_ = CursorFromIndex(index); }
    void on_link(const html::element& link, const std::u16string& href) override;
    void on_button_click(const html::element& button) override;
    void on_mouse_up(const html::element& target) override;
    void on_notify(int code, intptr_t a, intptr_t b) override;

    html::view view_;
    IElementHTMLiteEventHandler* handler_ = nullptr;
    std::shared_ptr<IImageMap> images_;
    std::shared_ptr<HTMLMessageWindow> window_;
    mutable std::mutex timers_mutex_;
    std::map<unsigned, unsigned> timers_;  // engine timer id -> period
    UINT cursor_id_ = IDC_ARROW;
    SIZE last_size_{0, 0};
    bool complete_ = false;
};

// The process-wide skin-loaded flag: while the program's skin is loaded the
// HTML engine draws its form controls in the classic style.  New elements
// take the flag when they are made.
void SetHtmlSkinLoaded(bool loaded);
bool IsHtmlSkinLoaded();
