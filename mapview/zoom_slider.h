// SliderEmbedded: the zoom slider of the map's left panel.  A scale between
// a zoom-in and a zoom-out button; the thumb's position maps to the map's
// scale in three logarithmic segments (minimum .. 1:1400, 1:1400 .. 1:5000,
// 1:5000 .. the whole map).  Dragging the thumb or clicking the track sets
// the scale; holding a button steps the thumb by a pixel per repeat tick
// (SliderTimer, the keyboard's repeat delay and rate), a short click by
// seven pixels.
#pragma once

#include <memory>

#include "mapview/embedded_control.h"
#include "mapview/map_city_context.h"
#include "platform/toolkit/image_manager.h"
#include "ui/banners/window_impl.h"
#include "ui/menus/command_button_context.h"

class IVLMapView;

namespace NorvMap {

class SliderEmbedded;

// The repeat timer of the slider's buttons: a hidden window with timer 4263.
class SliderTimer : public NorvUI::WindowImpl {
public:
    static constexpr UINT kTimerId = 4263;
    using Callback = void (*)(SliderEmbedded* owner);
    // Throws std::runtime_error "Invalid pointer to owner" without an owner
    // and "Cannot create timer for slider" when the window is not made.
    explicit SliderTimer(SliderEmbedded* owner);
    void Start(Callback callback);
    void Stop();
    bool IsRunning() const { return callback_ != nullptr; }
    UINT GetPeriod() const { return period_; }
    UINT GetTicksToWait() const { return wait_; }

    // The repeat delay (0-3) and rate (0-31) of the keyboard; the system's
    // defaults (1 and 31) unless a test sets others.
    static void SetKeyboardRepeat(int delay, int speed);

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override;

private:
    SliderEmbedded* owner_;
    Callback callback_ = nullptr;
    UINT wait_ = 0, counter_ = 0, period_ = 0;
};

class SliderEmbedded : public IEmbeddedControl,
                       public IExpandableEmbeddedControl,
                       public NorvUtil::ZoomSliderControl {
public:
    // Thumb positions of the segment boundaries (1:1400 and 1:5000).
    // Ids of the button pictures in the frame's image manager.
    static constexpr uint32_t kZoomInIcon = 32817, kZoomOutIcon = 32818;
    static constexpr int kFirstBoundary = 14;
    static constexpr int kSecondBoundary = 63;

    SliderEmbedded(MapCityContext* context, IEmbeddedCallback* panel);
    ~SliderEmbedded() override;

    // IEmbeddedControl
    void Draw(HDC dc) override;
    bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
    SIZE GetSize() override { return size_; }
    void Update() override;
    void SetPosition(int x, int y) override;
    bool GetTooltip(POINT p, VLTooltip* out) override;
    // IExpandableEmbeddedControl
    void SetExpanded(bool expanded) override;
    bool CanChangeState(int x, int y, bool expanding) override;
    // The ribbon's zoom buttons and the slider's own.
    void BeginZoomIn() override;
    void EndZoomIn(bool cancelled) override;
    void BeginZoomOut() override;
    void EndZoomOut(bool cancelled) override;

    void OnTick();

    int GetPosition() const { return position_; }
    int GetTrackLength() const { return track_end_ - track_start_; }
    int GetMode() const { return mode_; }
    bool IsExpanded() const { return expanded_; }
    int GetMinimumScale() const { return min_scale_; }
    const RECT& GetZoomInRect() const { return zoom_in_; }
    const RECT& GetZoomOutRect() const { return zoom_out_; }
    const RECT& GetScaleRect() const { return scale_; }
    const RECT& GetCaptureRect() const { return capture_; }
    // The device point of the thumb's centre.
    POINT GetThumbCentre() const;
    SliderTimer& GetTimer() { return *timer_; }

    // Position and scale: the position of a scale denominator, and the scale
    // of a position (a position at the end of the track is the whole map:
    // 0), for the given minimum and maximum scales.
    static int PositionOfScale(double scale, int min_scale, int max_scale, int track_length);
    static int ScaleOfPosition(int position, int min_scale, int max_scale, int track_length);

private:
    void geometry();
    void apply(bool notify, bool animating);
    void step(int delta);
    void begin_zoom(int part, int mode);
    // direction -1 zooms in, +1 out.
    void end_zoom(int part, int direction, bool cancelled);
    void invalidate();
    IVLMapView* view() const;
    int max_scale() const;
    bool on_thumb(POINT p) const;
    bool in_track(POINT p) const;
    int track_position(POINT p) const;

    MapCityContext* context_;
    IEmbeddedCallback* panel_;
    bool captured_ = false;
    POINT pos_{-1, -1};
    SIZE size_{0, 0};
    RECT zoom_in_{}, scale_{}, zoom_out_{}, capture_{};
    int thumb_x_ = 0;
    int track_start_ = 0, track_end_ = 0;
    int position_ = 0, start_position_ = 0;
    int mode_ = 0;
    int hot_part_ = 0, pressed_part_ = 0, thumb_state_ = 0;
    bool expanded_ = false, repeated_ = false;
    int min_scale_ = 250;
    std::unique_ptr<SliderTimer> timer_;
    std::unique_ptr<CXTPImageManagerIcon> zoom_in_image_, zoom_out_image_;
};

}  // namespace NorvMap
