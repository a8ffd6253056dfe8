// IconButtonEmbedded: a button of a map-side panel that runs a command.  The
// command is registered with the window's action container, its icon (the
// largest or smallest picture of its Icon) drawn in the panel's theme, and
// its enabled and checked states read again at every idle pass.
#pragma once

#include <memory>

#include "api/commands.h"
#include "mapview/embedded_control.h"
#include "mapview/map_city_context.h"
#include "platform/toolkit/image_manager.h"

namespace NorvMap {

class IconButtonEmbedded : public IEmbeddedControl {
public:
    IconButtonEmbedded(MapCityContext* context, IEmbeddedCallback* panel, IUnknown* command,
                       bool large);
    ~IconButtonEmbedded() override;
    IconButtonEmbedded(const IconButtonEmbedded&) = delete;
    IconButtonEmbedded& operator=(const IconButtonEmbedded&) = delete;

    void Draw(HDC dc) override;
    bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
    SIZE GetSize() override { return size_; }
    void Update() override;
    void SetPosition(int x, int y) override { pos_ = POINT{x, y}; }
    bool GetTooltip(POINT p, VLTooltip* out) override;

    uint16_t GetCommandId() const { return id_; }
    bool IsEnabled() const { return enabled_; }
    bool IsChecked() const { return checked_; }
    bool IsHot() const { return hot_; }
    bool IsPressed() const { return pressed_; }
    RECT GetRect() const;

private:
    bool load_icon();
    bool filter(MSG& msg);
    HWND map_window() const;

    MapCityContext* context_;
    IEmbeddedCallback* panel_;
    NorvCore::ICommandActionPtr action_;
    NorvCore::ICommandStatePtr state_;
    _com_ptr_t<IUnknown> command_;
    uint16_t id_ = 0;
    bool large_;
    std::unique_ptr<CXTPImageManagerIcon> icon_;
    SIZE size_{0, 0};
    POINT pos_{-1, -1};
    bool hot_ = false, pressed_ = false, enabled_ = true, checked_ = false;
    message_pump* loop_ = nullptr;
    int filter_id_ = 0;
};

}  // namespace NorvMap
