// The tool-bar banner as a control of the map's lower right panel: the
// banner window, placed where the panel lays it out and drawn into the
// panel's picture as it paints itself.
#pragma once

#include <memory>

#include "mapview/embedded_control.h"
#include "ui/banners/banner.h"

namespace NorvMap {

class EmbeddedToolbarBanner : public IEmbeddedControl {
public:
    EmbeddedToolbarBanner(HWND map_window, NorvUI::BannerHost* host)
        : banner_(std::make_unique<NorvUI::ToolbarBanner>(map_window, host)) {}
    void Draw(HDC dc) override { banner_->DrawPicture(dc, pos_.x, pos_.y); }
    bool OnMessage(UINT, WPARAM, LPARAM) override { return false; }
    SIZE GetSize() override { return banner_->GetSize(); }
    void Update() override {}
    void SetPosition(int x, int y) override {
        pos_ = POINT{x, y};
        banner_->SetPosition(x, y);
    }
    bool GetTooltip(POINT, VLTooltip*) override { return false; }
    NorvUI::ToolbarBanner& GetBanner() { return *banner_; }

private:
    std::unique_ptr<NorvUI::ToolbarBanner> banner_;
    POINT pos_{0, 0};
};

}  // namespace NorvMap
