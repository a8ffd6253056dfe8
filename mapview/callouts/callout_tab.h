// The content of a callout: a tab control of HTML tabs.  Each tab shows one
// HTML document in a windowless HTML element; the control keeps the active
// tab, the tab strip and the content rectangle, and routes the map window's
// mouse messages: presses and releases on a tab's header in the strip switch
// tabs, everything else goes to the active tab's HTML.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "map/style/raster.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/window_types.h"
#include "ui/html/element_htmlite.h"

class IVLMapView;
class VLCallout;
class CalloutTabControl;
class ICalloutHTMLTab;

// Where a callout's links go.
class ILinkHandler {
public:
    virtual ~ILinkHandler() = default;
    virtual void OnLink(const std::u16string& url) = 0;
};

// What the owner of a tab (the object model) hears of it.
class ICalloutTabObserver {
public:
    virtual ~ICalloutTabObserver() = default;
    virtual void OnLink(ICalloutHTMLTab* tab, const std::u16string& url) = 0;
};

// Told when its tab is removed while it is the active one.
class ICalloutTabRemovalListener {
public:
    virtual ~ICalloutTabRemovalListener() = default;
    virtual void OnActiveTabRemoved(ICalloutHTMLTab* tab) = 0;
};

class ICalloutHTMLTab {
public:
    virtual ~ICalloutHTMLTab() = default;
    // The tab's HTML (the body's content).
    virtual void SetText(const std::u16string& html) = 0;
    virtual void SetTitle(const std::u16string& title) = 0;
    virtual std::u16string GetTitle() const = 0;
    virtual ElementHTMLite* GetElement() = 0;
    virtual void SetHeaderRect(const RECT& r) = 0;
    virtual RECT GetHeaderRect() const = 0;
    virtual void SetContentRect(const RECT& r) = 0;
    virtual RECT GetContentRect() const = 0;
    virtual void Draw(HDC dc) = 0;
    virtual void SetObserver(ICalloutTabObserver* observer) = 0;
    virtual void SetRemovalListener(ICalloutTabRemovalListener* listener) = 0;
    // Prints the content into a rectangle of a printer's DC.
    virtual void DrawOnDevice(HDC dc, const RECT& rect, int a, int b) = 0;
    virtual void SetTitleIcon(std::shared_ptr<IVLRaster> icon) = 0;
    virtual std::shared_ptr<IVLRaster> GetTitleIcon() const = 0;
};

class CalloutTab : public ICalloutHTMLTab, private IElementHTMLiteEventHandler {
public:
    static constexpr int kMinWidth = 100, kMinHeight = 30;

    explicit CalloutTab(CalloutTabControl* owner);
    ~CalloutTab() override;
    CalloutTab(const CalloutTab&) = delete;
    CalloutTab& operator=(const CalloutTab&) = delete;

    // The document: the tabs' frame (styles, the message font), the HTML,
    // the end of the body.
    void SetText(const std::u16string& html) override;
    void SetTitle(const std::u16string& title) override;
    std::u16string GetTitle() const override { return title_; }
    ElementHTMLite* GetElement() override { return element_.get(); }
    void SetHeaderRect(const RECT& r) override { header_ = r; }
    RECT GetHeaderRect() const override { return header_; }
    // Kept at least 100 x 30 from its corner.
    void SetContentRect(const RECT& r) override;
    RECT GetContentRect() const override { return content_; }
    void Draw(HDC dc) override;
    void SetObserver(ICalloutTabObserver* observer) override { observer_ = observer; }
    void SetRemovalListener(ICalloutTabRemovalListener* listener) override { removal_ = listener; }
    void DrawOnDevice(HDC dc, const RECT& rect, int a, int b) override;
    void SetTitleIcon(std::shared_ptr<IVLRaster> icon) override { icon_ = std::move(icon); }
    std::shared_ptr<IVLRaster> GetTitleIcon() const override { return icon_; }

    void SetWindow(HWND hwnd) { hwnd_ = hwnd; }
    void SetView(IVLMapView* view) { view_ = view; }
    void SetLinkHandler(ILinkHandler* links) { links_ = links; }
    void SetMaxSize(SIZE s) { max_ = s; }
    ICalloutTabRemovalListener* GetRemovalListener() const { return removal_; }
    const std::u16string& GetText() const { return html_; }
    // The size the tab would like (measured when asked or not yet known).
    SIZE GetPreferredSize(bool measure);
    bool ProcessMessage(UINT message, WPARAM wparam, LPARAM lparam);
    bool HasContentCapture() const { return capture_; }

    // The document a tab's HTML is loaded in.
    static std::u16string Document(const std::u16string& html);

private:
    void OnLink(const std::u16string& url) override;
    void OnInvalidate(const RECT& rect) override;

    std::u16string html_, title_;
    std::shared_ptr<ElementHTMLite> element_;
    HWND hwnd_ = nullptr;
    IVLMapView* view_ = nullptr;
    CalloutTabControl* owner_;
    ILinkHandler* links_ = nullptr;
    ICalloutTabObserver* observer_ = nullptr;
    ICalloutTabRemovalListener* removal_ = nullptr;
    RECT header_{0, 0, 0, 0}, content_{0, 0, 0, 0};
    SIZE preferred_{0, 0};
    SIZE max_{0, 0};
    bool capture_ = false;
    std::shared_ptr<IVLRaster> icon_;
};

class CalloutTabControl {
public:
    // An entry of the list; the four further numbers are kept for the
    // tabs' owners (the object model), copied with the entry.
    struct entry {
        int id = 0;
        std::shared_ptr<CalloutTab> tab;
        int extra[4] = {0, 0, 0, 0};
    };

    CalloutTabControl() = default;
    CalloutTabControl(const CalloutTabControl&) = delete;
    CalloutTabControl& operator=(const CalloutTabControl&) = delete;

    void Init(HWND hwnd, IVLMapView* view, VLCallout* callout, ILinkHandler* links);
    // A new tab at the end (ids start at 1 and are never given again).
    int AddTab(const std::u16string& title);
    // After the tab `after` (0: at the front); 0 when `after` is absent.
    int InsertTab(int after, const std::u16string& title);
    bool RemoveTab(int id);
    bool SetActiveTab(int id);
    int GetActiveTabId() const { return active_; }
    std::shared_ptr<ICalloutHTMLTab> GetTab(int id) const;
    CalloutTab* FindTab(int id) const;
    int GetTabCount() const { return static_cast<int>(tabs_.size()); }
    // Enumeration: the first id (0 without tabs) starts it; the next id only
    // while it runs and stands at the given id (0 at the end, which ends it).
    int GetFirstTabId();
    int GetNextTabId(int id);
    void EndTabEnumeration() { enumerating_ = false; }
    SIZE GetPreferredSize(int id, bool measure);
    // 100 x 30 with any tab, 0 x 0 without.
    SIZE GetMinSize() const;
    void SetMaxSize(int width, int height);
    void SetContentRect(const RECT& r);
    const RECT& GetContentRect() const { return content_; }
    void SetStripRect(const RECT& r) { strip_ = r; }
    const RECT& GetStripRect() const { return strip_; }
    bool ProcessMessage(UINT message, WPARAM wparam, LPARAM lparam);
    bool SingleUntitled() const { return single_untitled_; }
    VLCallout* Callout() const { return callout_; }
    const std::vector<entry>& Entries() const { return tabs_; }

private:
    std::shared_ptr<CalloutTab> MakeTab(const std::u16string& title);
    // A new tab at the position; the first of an empty control becomes active.
    int Add(std::size_t at, const std::u16string& title, bool first);
    void InvalidateStripAndContent(bool now);

    std::vector<entry> tabs_;
    int counter_ = 0;
    int active_ = 0;
    std::size_t cursor_ = 0;
    bool enumerating_ = false;
    RECT strip_{0, 0, 0, 0}, content_{0, 0, 0, 0};
    SIZE max_{0, 0};
    HWND hwnd_ = nullptr;
    ILinkHandler* links_ = nullptr;
    IVLMapView* view_ = nullptr;
    VLCallout* callout_ = nullptr;
    bool single_untitled_ = false;
};
