// The engine's basic callout: what the identify callout needs until the map
// window installs its full callouts (view_objects.h).  A white balloon pinned
// to a map point by a pointer, showing the callout's HTML text as plain
// lines, with the close and pin buttons in its title row.  It takes the
// clicks that land on it, so that they do not reach the map underneath.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "map/style/raster.h"
#include "map/view/graphic.h"

namespace view_basic {

class VLCallout : public IVLCallout {
public:
    static constexpr int kZOrder = 500;
    static constexpr UINT kCloseImage = 2019;
    static constexpr UINT kPinImage = 2018;
    static constexpr UINT kPinnedImage = 2020;

    VLCallout() = default;
    ~VLCallout() override;
    VLCallout(const VLCallout&) = delete;
    VLCallout& operator=(const VLCallout&) = delete;

    void Create(IVLMapView* view, GeoPoint anchor, const std::string& tag,
                const std::u16string& html, int flags) override;
    bool IsAutoClose() const override { return auto_close_; }
    void Close() override;

    bool ProcessMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
    void Draw(const VLPaintContext& ctx) override;
    void InvalidateLayout() override;
    void DrawOnDevice(IVLScreen*) override {}
    void GetBounds(RECT* out) const override;
    void SetTag(const std::string& tag) override { tag_ = tag; }
    std::string GetTag() const override { return tag_; }
    int GetZOrder() const override { return kZOrder; }
    bool IsToolOwned() const override { return false; }

    // The default tab's text as shown (plain lines) and the balloon.
    const std::u16string& Text() const { return text_; }
    const RECT& Balloon() const { return balloon_; }
    const POINT& DeviceAnchor() const { return device_anchor_; }

private:
    struct button {
        std::shared_ptr<IVLRaster> image, checked_image;
        bool checkable = false;
        bool checked = false;
        int action = 0;  // 1 close, 2 pin
        RECT rect{0, 0, 0, 0};
    };
    void Layout(HDC dc);
    void PlaceButtons();
    int ButtonAt(POINT p) const;
    void RunButton(int index);
    void DrawImage(HDC dc, const std::shared_ptr<IVLRaster>& image, const RECT& r);
    bool TailPoints(POINT out[3]) const;

    IVLMapView* view_ = nullptr;
    GeoPoint anchor_;
    POINT device_anchor_{0, 0};
    RECT balloon_{0, 0, 0, 0};
    std::u16string text_;
    std::vector<button> buttons_;
    int pressed_ = -1;
    bool auto_close_ = false;
    bool in_handler_ = false;
    bool close_requested_ = false;
    std::string tag_;
};

}  // namespace view_basic
