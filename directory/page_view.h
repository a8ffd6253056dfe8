// PageView: a page's place in the directory pane: its header (caption,
// result count, hover and press states, a click activates the page), its
// own tool bar (made when a plug-in asks for it, at the top of the page's
// body) and the position of its window below them.  A directory that
// answers IDirectoryEx is given the page's service (IDirectoryService),
// through which it reaches that tool bar; the service answers E_FAIL once
// the view is gone.
#pragma once

#include <memory>

#include "api/com_wrapper.h"
#include "api/menus.h"
#include "directory/directory_page.h"

class NorvRibbonToolBarExternal;

namespace NorvDirectory {

class DirectoryCollection;

class PageView : public std::enable_shared_from_this<PageView> {
public:
    PageView(DirectoryCollection* collection, std::shared_ptr<IDirectoryPage> page);
    ~PageView();
    PageView(const PageView&) = delete;
    PageView& operator=(const PageView&) = delete;

    IDirectoryPage& GetPage() const { return *page_; }
    const std::shared_ptr<IDirectoryPage>& GetPagePtr() const { return page_; }

    // The title line, and the count line when the page keeps results, plus
    // 8 pixels; the width is not used.
    int GetHeaderHeight(HDC dc, int width);
    // Places the header, and below it a body of extra pixels (shown when
    // above 0, hidden otherwise).
    void Place(const RECT& header, int extra);
    void Hide();
    void PaintHeader(HDC dc);
    // -1 when disabled or without result list, else -1 - counted results.
    int GetPriority() const;
    bool OnMouseMessage(UINT msg, WPARAM wparam, LPARAM lparam);
    // A message of the thread: ends the hover when the pointer left.
    void PreTranslateMessage(const MSG& msg);

    const RECT& GetHeaderRect() const { return header_; }
    // From the header's top to the body's bottom.
    RECT GetPageRect() const;
    bool IsShown() const { return shown_; }
    bool IsHot() const { return hot_; }
    bool IsPressed() const { return pressed_; }
    bool IsDisabled() const { return disabled_; }
    void SetDisabled(bool on) { disabled_ = on; }
    void EnableToolbarAnimation(bool on) { animation_ = on; }
    bool GetToolbarAnimation() const { return animation_; }
    // The page's own tool bar as a control set (made on the first call; a
    // new reference); null without a ribbon.
    _com_ptr_t<NorvCore::IControlSet> GetPersonalToolbar();
    // Its rectangle in the pane (empty while hidden or not made).
    RECT GetToolbarRect() const;

private:
    void repaint_header();

    // The page's service, the object of the directory's IDirectoryEx.
    class ServiceHolder : public WrapperContentBase {};
    ServiceHolder service_;
    std::unique_ptr<NorvRibbonToolBarExternal> toolbar_;
    int toolbar_height_ = 0;
    DirectoryCollection* collection_;
    std::shared_ptr<IDirectoryPage> page_;
    bool disabled_ = false, shown_ = false, hot_ = false, pressed_ = false, animation_ = true;
    RECT header_{}, body_{};
};

}  // namespace NorvDirectory
