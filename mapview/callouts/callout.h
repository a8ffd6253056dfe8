// VLCallout: a balloon of HTML tabs pinned to a map point.  It has an anchor
// on the map, a balloon on the screen, a tail from the balloon to the
// anchor, a row of small title-bar buttons, a resize grip and, with several
// tabs, a tab strip and a menu button listing them.  It is a graphic of the
// map view, which owns it.  Its frame is laid out and drawn by a draw helper
// (the theme's info-card painting), which the map window attaches when the
// callout is added to the view; without one it neither draws nor takes
// messages.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geometry/geo_point.h"
#include "map/style/raster.h"
#include "map/view/graphic.h"
#include "mapview/callouts/callout_tab.h"

class VLCallout;

// Lays out and draws a callout and shows its menu of tabs.
class ICalloutDrawHelper {
public:
    virtual ~ICalloutDrawHelper() = default;
    virtual void Draw(HDC dc, IVLGraphic* graphic) = 0;
    // Sets the callout's bounds, grip, menu button, title-bar buttons, tab
    // strip and tab headers around its balloon.
    virtual void Layout(IVLGraphic* graphic) = 0;
    // The menu of the callout's tabs at a screen point, avoiding a screen
    // rectangle.
    virtual void ShowMenu(int x, int y, const RECT& exclude, IVLGraphic* graphic) = 0;
};

// What a listener of the map view may also implement to hear the links
// clicked in callouts; without it, links that leave the program are opened
// as outside addresses (web and mail only).
class ICalloutLinkListener {
public:
    virtual ~ICalloutLinkListener() = default;
    // True when the listener took the link.
    virtual bool OnCalloutLink(VLCallout* callout, const std::u16string& url) = 0;
};

class VLCallout : public IVLCallout, public ILinkHandler {
public:
    static constexpr int kZOrder = 500;
    static constexpr UINT kCloseImage = 2019;
    static constexpr UINT kPinImage = 2018;
    static constexpr UINT kPinnedImage = 2020;
    static constexpr UINT kSmallImage = 2023;
    static constexpr int kButtonSize = 13;
    // State bits of a title-bar button and of the menu button.
    static constexpr int kChecked = 1, kPressed = 2, kHot = 4;

    using ButtonCallback = std::function<void(VLCallout* callout, int index)>;
    struct button {
        std::shared_ptr<IVLRaster> image;
        std::shared_ptr<IVLRaster> alternate;  // shown while checked
        ButtonCallback callback;
        bool pressed = false;
        bool checkable = false;
        bool checked = false;
        RECT rect{0, 0, 0, 0};
    };

    VLCallout();
    ~VLCallout() override;
    // A copy shares the tab control and the helper; it lays itself out for
    // its anchor at its first paint.
    VLCallout(const VLCallout& other);
    VLCallout& operator=(const VLCallout&) = delete;

    // IVLCallout
    void Create(IVLMapView* view, GeoPoint anchor, const std::string& tag,
                const std::u16string& html, int flags) override;
    bool IsAutoClose() const override { return auto_close_; }
    void SetAutoClose(bool on) { auto_close_ = on; }
    // Called when the callout is closed on its view, just before the view
    // deletes it (the public callout object takes its copy then).  Not
    // copied with the callout.
    void SetCloseHook(std::function<void(VLCallout*)> hook) { close_hook_ = std::move(hook); }
    // Removes the callout from its view, which deletes it; inside a button's
    // callback only asks for it, and it happens when the callback returns.
    void Close() override;

    // As Create, with the balloon at (dx, dy) from the anchor in pixels and
    // of that size (0 x 0: laid out at the first paint).
    void CreateSized(IVLMapView* view, GeoPoint anchor, int dx, int dy, int width, int height,
                     const std::string& tag, const std::u16string& html, int flags);

    // IVLGraphic
    bool ProcessMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
    void Draw(const VLPaintContext& ctx) override;
    // The map moved: the balloon keeps its place relative to the anchor.
    void InvalidateLayout() override;
    void DrawOnDevice(IVLScreen*) override {}
    void GetBounds(RECT* out) const override;
    void SetTag(const std::string& tag) override { tag_ = tag; }
    std::string GetTag() const override { return tag_; }
    int GetZOrder() const override { return kZOrder; }
    bool IsToolOwned() const override { return false; }

    // ILinkHandler: a link of a tab without an observer.
    void OnLink(const std::u16string& url) override;

    // Tabs.
    int AddTab(const std::u16string& title);
    bool RemoveTab(int id);
    int InsertTab(int after, const std::u16string& title);
    bool SetActiveTab(int id);
    int GetActiveTabId() const { return tabs_->GetActiveTabId(); }
    std::shared_ptr<ICalloutHTMLTab> GetTab(int id) const { return tabs_->GetTab(id); }
    int GetTabCount() const { return tabs_->GetTabCount(); }
    int GetFirstTabId() { return tabs_->GetFirstTabId(); }
    int GetNextTabId(int id) { return tabs_->GetNextTabId(id); }
    void EndTabEnumeration() { tabs_->EndTabEnumeration(); }
    int GetDefaultTabId() const { return default_tab_; }
    CalloutTabControl& TabControl() { return *tabs_; }
    // The tab header under the pointer (0: none).
    int GetHoverTabId() const { return hover_tab_; }

    // Title-bar buttons, rightmost first.
    int AddButton(std::shared_ptr<IVLRaster> image, ButtonCallback callback, bool checked,
                  bool checkable);
    int AddStandardButton(UINT resource, ButtonCallback callback, bool checked, bool checkable);
    void SetButtonImage(int index, std::shared_ptr<IVLRaster> image);
    void SetStandardButtonImage(int index, UINT resource);
    std::shared_ptr<IVLRaster> GetButtonImage(int index) const;
    bool GetButtonChecked(int index) const;
    void SetButtonChecked(int index, bool checked);
    int GetButtonState(int index) const;
    int GetButtonCount() const { return static_cast<int>(buttons_.size()); }
    SIZE GetButtonSize() const { return SIZE{kButtonSize, kButtonSize}; }
    // The layout's rectangle of a button.
    void SetButtonRect(int index, const RECT& r);
    RECT GetButtonRect(int index) const;

    // What the draw helper reads and sets.
    const RECT& GetBalloon() const { return balloon_; }
    const RECT& GetBoundsRect() const { return bounds_; }
    void SetBoundsRect(const RECT& r) { bounds_ = r; }
    const RECT& GetGripRect() const { return grip_; }
    void SetGripRect(const RECT& r) { grip_ = r; }
    const RECT& GetMenuButtonRect() const { return menu_button_; }
    void SetMenuButtonRect(const RECT& r) { menu_button_ = r; }
    int GetMenuButtonState() const { return menu_state_; }
    const std::u16string& GetTitle() const { return title_; }
    void SetTitle(const std::u16string& title);
    // Three points of the tail; false (nothing) when the anchor lies in the
    // bounds grown by a pixel.
    bool GetTailPoints(POINT out[3]) const;
    void SetDrawHelper(std::shared_ptr<ICalloutDrawHelper> helper) { helper_ = std::move(helper); }
    const std::shared_ptr<ICalloutDrawHelper>& GetDrawHelper() const { return helper_; }
    void SetMenuOpen(bool open);
    bool IsMenuOpen() const { return menu_open_; }

    // The HTML of the tabs holds the view's capture (a drag in a document).
    void Capture();
    void ReleaseCapture();

    // Geometry.
    bool IsMapPointInside(GeoPoint p) const;
    GeoPoint GetBalloonCenter() const;
    GeoPoint GetAnchor() const { return anchor_; }
    POINT GetDeviceAnchor() const { return device_anchor_; }
    bool IsVisible() const { return visible_; }
    int GetDragMode() const { return drag_mode_; }
    IVLMapView* GetView() const { return view_; }
    // False once the callout is gone (for what may outlive it, such as the
    // items of its menu).
    std::shared_ptr<const bool> AliveToken() const { return alive_; }
    // Moves everything of the balloon by (dx, dy) pixels.
    void MoveBy(int dx, int dy);
    // A drag's move: refused (false) when it would carry the balloon's
    // centre farther from the anchor than half the larger client side.
    bool MoveBalloon(int dx, int dy, bool redraw);
    // A drag of the grip to (x, y): refused below the smallest size.
    bool ResizeTo(int x, int y);
    void KeepInArea();
    void ClampToClient();
    // Grows the balloon to the active tab's preferred size.
    void EnsureMinSize();

private:
    void InitTabs();
    void AddStandardButtons(int flags);
    void DefaultLayout();
    void HelperLayout();
    RECT ClientRect() const;
    RECT AnchorSquare() const;
    void InvalidateNow(const RECT& r);
    void Invalidate(const RECT& r);
    void RunButton(int index);
    int ButtonAt(POINT p) const;
    int TabHeaderAt(POINT p) const;
    void EndDrag();
    void UpdateVisible();
    bool RequestedClose();

    IVLMapView* view_ = nullptr;
    HWND hwnd_ = nullptr;
    GeoPoint anchor_{0, 0};
    POINT device_anchor_{0, 0};
    RECT balloon_{0, 0, 0, 0};
    RECT bounds_{0, 0, 0, 0};
    RECT grip_{0, 0, 0, 0};
    RECT menu_button_{0, 0, 0, 0};
    std::vector<button> buttons_;
    int hot_ = -1;
    int menu_state_ = 0;
    bool menu_open_ = false;
    int drag_mode_ = 0;  // 1 move, 2 resize
    POINT last_drag_{0, 0};
    POINT resize_offset_{0, 0};
    bool drag_capture_ = false;
    bool content_capture_ = false;
    bool visible_ = true;
    bool auto_close_ = false;
    int flags_ = 0;
    bool in_callback_ = false;
    bool close_requested_ = false;
    bool layout_pending_ = false;
    bool anchor_changed_ = false;
    std::string tag_;
    std::u16string title_;
    std::shared_ptr<ICalloutDrawHelper> helper_;
    std::shared_ptr<CalloutTabControl> tabs_;
    int default_tab_ = 0;
    int hover_tab_ = 0;
    std::shared_ptr<IVLRaster> small_image_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::function<void(VLCallout*)> close_hook_;
};
