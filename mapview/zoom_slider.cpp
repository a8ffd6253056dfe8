/*
 * Converts between a thumb position on a vertical track and a map scale, and turns mouse messages
 * and timer ticks into zooms of the view. The state that ties the methods together is mode_: 0
 * idle, 1 dragging the thumb, 2 zooming in, 3 zooming out. A press sets the mode and remembers
 * start_position_, moves or ticks change position_, and a release applies a changed position and
 * returns to 0. While idle the flow reverses: Update reads the screen's scale and moves the thumb.
 * geometry lays out the rectangles that drawing and hit testing share.
 */
#include "mapview/zoom_slider.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "map/view/map_view.h"
#include "mapview/panels.h"
#include "mapview/resource_rasters.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window_constants.h"
#include "ui/theme/norv_paint_manager.h"
#include "util/resource_string.h"

namespace NorvMap {

namespace {

int g_keyboard_delay = 1;
int g_keyboard_speed = 31;

constexpr int kScale1400 = 1400;
constexpr int kScale5000 = 5000;

// The segment of a thumb position: its start, length and scale range.
struct segment {
    int start, length;
    double lo, hi;
};

// A boundary belongs to the segment it starts: position 14 falls in the second segment, whose low
// end 1400 is also the high end of the first, so the scale does not jump there.
segment segment_of_position(int position, int min_scale, int max_scale, int track_length) {
    if (position < SliderEmbedded::kFirstBoundary)
        return {0, SliderEmbedded::kFirstBoundary, double(min_scale), double(kScale1400)};
    if (position < SliderEmbedded::kSecondBoundary)
        return {SliderEmbedded::kFirstBoundary,
                SliderEmbedded::kSecondBoundary - SliderEmbedded::kFirstBoundary,
                double(kScale1400), double(kScale5000)};
    return {SliderEmbedded::kSecondBoundary, track_length - SliderEmbedded::kSecondBoundary,
            double(kScale5000), double(max_scale)};
}

}  // namespace

// ---- the repeat timer ---------------------------------------------------------------

SliderTimer::SliderTimer(SliderEmbedded* owner) : owner_(owner) {
    // The pointer is kept and handed to the callback, so the owner must outlive a running timer.
    // SliderEmbedded owns its timer and stops it in its destructor.
    if (!owner) throw std::runtime_error("Invalid pointer to owner");
    NorvUI::WindowClassSpec cls;
    cls.name = u"Norv_SliderTimer";
    if (!CreateWindowImpl(cls, 0, 0, nullptr, RECT{0, 0, 0, 0}))
        throw std::runtime_error("Cannot create timer for slider");
}

// The values are shared by all timers and read in Start, so a running timer keeps its period until
// it is started again.
void SliderTimer::SetKeyboardRepeat(int delay, int speed) {
    g_keyboard_delay = std::clamp(delay, 0, 3);
    g_keyboard_speed = std::clamp(speed, 0, 31);
}

// With the defaults 1 and 31 the delay is 500 ms, the rate 31 * 0.887 + 2.5 = 30 per second, the
// period 33 ms and wait_ 500 / 33 = 15: fifteen ticks are counted off and the sixteenth calls
// back. With 0 and 0 the period is 400 ms and wait_ is 0, so the first tick calls back.
void SliderTimer::Start(Callback callback) {
    UINT delay = UINT(g_keyboard_delay) * 250 + 250;
    period_ = UINT(std::floor(1000.0 / (g_keyboard_speed * 0.8870967741935484 + 2.5)));
    wait_ = period_ ? delay / period_ : 0;
    counter_ = 0;
    callback_ = callback;
    SetTimer(GetSafeHwnd(), kTimerId, period_, nullptr);
}

// KillTimer leaves a WM_TIMER that is already queued, so the callback is cleared as well;
// HandleMessage then ignores the late tick.
void SliderTimer::Stop() {
    callback_ = nullptr;
    if (GetSafeHwnd()) KillTimer(GetSafeHwnd(), kTimerId);
}

LRESULT SliderTimer::HandleMessage(UINT msg, WPARAM wparam, LPARAM, bool& handled) {
    if (msg == WM_TIMER && wparam == kTimerId && callback_) {
        if (counter_ >= wait_)
            callback_(owner_);
        else
            ++counter_;
        return 0;
    }
    handled = false;
    return 0;
}

// ---- position and scale ------------------------------------------------------------

int SliderEmbedded::PositionOfScale(double s, int min_scale, int max_scale, int track_length) {
    // lo is a divisor under the logarithm below, so it must be positive.
    min_scale = std::max(min_scale, 1);
    segment seg;
    // A scale above 5000 but below 5001 stays in the middle segment, where the cap at seg.hi gives
    // position 63, the start of the last one.
    if (s >= kScale5000 + 1)
        seg = {kSecondBoundary, track_length - kSecondBoundary, double(kScale5000),
               double(max_scale)};
    else if (s <= kScale1400)
        seg = {0, kFirstBoundary, double(min_scale), double(kScale1400)};
    else
        seg = {kFirstBoundary, kSecondBoundary - kFirstBoundary, double(kScale1400),
               double(kScale5000)};
    s = std::max(s, double(min_scale));
    double l;
    if (seg.hi <= seg.lo)
        // A segment of no range (a minimum scale at or above 1:1400, a map
        // whose whole extent is within 1:5000): its end once the scale
        // reaches it.
        l = s >= seg.hi ? 1.0 : 0.0;
    else
        l = std::log(std::min(seg.hi, s) / seg.lo) / std::log(seg.hi / seg.lo);
    // The negated test also turns a NaN into 0.
    if (!(l >= 0)) l = 0;
    if (l > 1) l = 1;
    // Rounds to the nearest pixel. Scale 2646 lies halfway between 1400 and 5000 in logarithms, so
    // l is 0.5 and the position 14 + floor(24.5 + 0.5) = 39.
    return seg.start + int(std::floor(l * seg.length + 0.5));
}

// The inverse of PositionOfScale, to within a pixel: position 39 gives f = 25 / 49 and 1400 *
// (5000 / 1400)^0.51, which is 2680 and not the 2646 that led to 39. The end of the track is
// tested first, since it stands for the whole map rather than for max_scale.
int SliderEmbedded::ScaleOfPosition(int position, int min_scale, int max_scale, int track_length) {
    if (position >= track_length) return 0;
    min_scale = std::max(min_scale, 1);
    segment seg = segment_of_position(position, min_scale, max_scale, track_length);
    // A segment without range has one scale, its low end; this also avoids a division by a zero
    // length.
    if (seg.length <= 0 || seg.hi <= seg.lo) return int(seg.lo);
    double f = double(position - seg.start) / seg.length;
    return int(std::floor(seg.lo * std::pow(seg.hi / seg.lo, f)));
}

// ---- the slider ----------------------------------------------------------------------

SliderEmbedded::SliderEmbedded(MapCityContext* context, IEmbeddedCallback* panel)
    : context_(context), panel_(panel) {
    timer_ = std::make_unique<SliderTimer>(this);
    if (context_) {
        // The scale's tooltip icon and the two button pictures go to the
        // frame's image manager; the slider draws copies of its own.
        CXTPImageManager* images = context_->GetImageManager();
        // Registers the picture under the id and returns a separate copy, or null when the picture
        // cannot be made. geometry and Draw accept a null image.
        auto load = [&](uint32_t png, uint32_t id) -> std::unique_ptr<CXTPImageManagerIcon> {
            std::shared_ptr<const imaging::picture> picture;
            try {
                if (NorvCore::IRaster* r =
                        context_->GetResourceRasterFactory().MakeRaster(png, u"PNG")) {
                    picture = PictureOfIcon(r, true);
                    r->Release();
                }
            } catch (...) {
                // A button without its picture keeps a 16-pixel place.
            }
            if (!picture || picture->empty()) return nullptr;
            if (images) images->SetIcon(id, *picture);
            return std::make_unique<CXTPImageManagerIcon>(*picture);
        };
        // The returned copy is dropped here, because GetTooltip refers to this icon by its id in
        // the image manager.
        load(344, 344);
        zoom_in_image_ = load(289, kZoomInIcon);
        zoom_out_image_ = load(290, kZoomOutIcon);
    }
    // The minimum scale is read once, here. Without a view or a screen it stays at the 250 of its
    // initializer.
    if (IVLMapView* v = view())
        if (IVLScreen* screen = v->GetScreen()) min_scale_ = std::max(1, screen->GetMinScale());
    // Needs the button images for its sizes, so it runs after they are loaded. The size changes
    // from 0, so the panel gets a Relayout call before this constructor has returned.
    geometry();
}

SliderEmbedded::~SliderEmbedded() {
    if (timer_) timer_->Stop();
}

// Null when the panel is null or is not an STPanelBase; the callers test for it.
IVLMapView* SliderEmbedded::view() const {
    auto* panel = dynamic_cast<STPanelBase*>(panel_);
    return panel ? panel->GetView() : nullptr;
}

// The fallback of 5000 leaves the last segment without range, so positions from 63 up to the end
// of the track give 5000.
int SliderEmbedded::max_scale() const {
    IVLMapView* v = view();
    IVLScreen* screen = v ? v->GetScreen() : nullptr;
    int full = screen ? screen->FullExtentScale() : 0;
    return full > 0 ? full : kScale5000;
}

// Stacks zoom-in button, scale and zoom-out button from pos_ downwards, 5 pixels in from the left.
// At 0,0 with the default sizes the buttons start at y 0 and 188, the scale covers 16 to 188, and
// the whole control is 32 by 204.
void SliderEmbedded::geometry() {
    SIZE in{16, 16}, out{16, 16};
    if (zoom_in_image_) in = SIZE{zoom_in_image_->GetWidth(), zoom_in_image_->GetHeight()};
    if (zoom_out_image_) out = SIZE{zoom_out_image_->GetWidth(), zoom_out_image_->GetHeight()};
    SIZE scale{22, 172};
    NorvSliderMetrics metrics{8, 169};
    if (context_) {
        NorvPaintManager& theme = context_->GetPaintManager();
        scale = theme.GetSliderSize(expanded_ ? 1 : 0);
        metrics = theme.GetSliderMetrics();
    }
    track_start_ = metrics.track_top;
    track_end_ = metrics.track_bottom;
    int x = pos_.x, y = pos_.y;
    zoom_in_ = RECT{x + 5, y, x + 5 + in.cx, y + in.cy};
    scale_ = RECT{x + 5, y + in.cy, x + 5 + scale.cx, y + in.cy + scale.cy};
    zoom_out_ = RECT{x + 5, scale_.bottom, x + 5 + out.cx, scale_.bottom + out.cy};
    SIZE size{std::max({scale.cx, in.cx, out.cx}) + 10, zoom_out_.bottom - y};
    thumb_x_ = x + 5;
    bool changed = size.cx != size_.cx || size.cy != size_.cy;
    size_ = size;
    // The area in which a drag stays alive: 100 pixels around the control, and stretched to 0 on
    // the left and top when the control lies further in than that.
    capture_ =
        RECT{std::min(x - 100, 0), std::min(y - 100, 0), x + size_.cx + 100, y + size_.cy + 100};
    // Comes last, with size_ already stored: if the panel answers by calling SetPosition, the
    // nested geometry finds the size unchanged and does not ask for a layout again.
    if (changed && panel_) panel_->Relayout();
}

void SliderEmbedded::SetPosition(int x, int y) {
    if (pos_.x == x && pos_.y == y) return;
    pos_ = POINT{x, y};
    geometry();
}

POINT SliderEmbedded::GetThumbCentre() const {
    int h = context_ ? context_->GetPaintManager().GetThumbWidth() : 22;
    return POINT{thumb_x_ + h / 2, scale_.top + track_start_ + position_};
}

bool SliderEmbedded::on_thumb(POINT p) const {
    if (!context_) return false;
    return context_->GetPaintManager().HitTestThumb(thumb_x_, scale_.top + track_start_ + position_,
                                                    p);
}

// The bottom edge is inclusive, unlike the right one, because the last position, GetTrackLength()
// itself, means the whole map and must be reachable by a click.
bool SliderEmbedded::in_track(POINT p) const {
    return p.x >= scale_.left && p.x < scale_.right && p.y >= scale_.top + track_start_ &&
           p.y <= scale_.top + track_end_;
}

int SliderEmbedded::track_position(POINT p) const {
    return std::clamp(int(p.y - scale_.top - track_start_), 0, GetTrackLength());
}

void SliderEmbedded::invalidate() {
    if (panel_) panel_->Invalidate();
}

// Does nothing during a drag or a button zoom; otherwise the scale read back from the map would
// pull the thumb away from the user's position.
void SliderEmbedded::Update() {
    if (mode_ != 0) return;
    IVLMapView* v = view();
    IVLScreen* screen = v ? v->GetScreen() : nullptr;
    if (!screen) return;
    int s = screen->CalcScale();
    int p = PositionOfScale(s, min_scale_, max_scale(), GetTrackLength());
    if (p != position_) {
        position_ = p;
        invalidate();
    }
}

// Shows the map at the scale of position_ around its present centre. Steps pass notify false and
// animating true; the release passes the reverse once the position is final.
void SliderEmbedded::apply(bool notify, bool animating) {
    IVLMapView* v = view();
    if (!v || !v->GetProject() || !v->GetScreen()) return;
    if (position_ >= GetTrackLength()) {
        v->SetVisibleRect(nullptr, notify, true, false);
        return;
    }
    int scale = ScaleOfPosition(position_, min_scale_, max_scale(), GetTrackLength());
    GeoRect r;
    v->GetVisibleRect(&r);
    // Adds in 64 bits, since the sum of two large coordinates can exceed 32 bits.
    int32_t cx = int32_t((int64_t(r.minX) + r.maxX) / 2);
    int32_t cy = int32_t((int64_t(r.minY) + r.maxY) / 2);
    IVLMapProject* project = v->GetProject();
    // The project's former animation flag is put back after the call, so a step does not leave it
    // switched on.
    bool previous = project->SetAnimating(animating);
    v->ShowPoint(cx, cy, notify, scale, false, mode_ == 2 || mode_ == 3);
    project->SetAnimating(previous);
}

// At either end of the track the clamped position equals the old one and the map is not touched.
void SliderEmbedded::step(int delta) {
    int p = std::clamp(position_ + delta, 0, GetTrackLength());
    if (p == position_) return;
    position_ = p;
    apply(false, true);
    invalidate();
}

void SliderEmbedded::OnTick() {
    if (mode_ != 2 && mode_ != 3) return;
    // Set even if the step cannot move the thumb, so that end_zoom does not add a click's step to
    // a held button.
    repeated_ = true;
    step(mode_ == 2 ? -1 : 1);
}

void SliderEmbedded::begin_zoom(int part, int mode) {
    if (pressed_part_ != part) {
        pressed_part_ = part;
        invalidate();
    }
    // A repeated begin for the same button must not restart the delay or overwrite
    // start_position_.
    if (mode_ == mode) return;
    mode_ = mode;
    start_position_ = position_;
    repeated_ = false;
    timer_->Start([](SliderEmbedded* s) { s->OnTick(); });
}

// Finishes a button zoom. If no tick has fired, the press was a short click: from position 39 with
// a step of 7, zooming in goes to 32, and from position 3 it stops at 0. A cancelled release skips
// both this step and the final apply.
void SliderEmbedded::end_zoom(int part, int direction, bool cancelled) {
    timer_->Stop();
    if (pressed_part_ == part) pressed_part_ = 0;
    if (!cancelled) {
        int step_size = context_ ? context_->GetPaintManager().GetSliderMetrics().thumb_offset : 7;
        if (!repeated_) step(direction * step_size);
        if (position_ != start_position_) apply(true, false);
    }
    invalidate();
    // Cleared last: apply still reads mode_ for its ShowPoint call, and Update stays blocked until
    // the zoom is finished.
    mode_ = 0;
}

void SliderEmbedded::BeginZoomIn() {
    begin_zoom(1, 2);
}

void SliderEmbedded::BeginZoomOut() {
    begin_zoom(2, 3);
}

void SliderEmbedded::EndZoomIn(bool cancelled) {
    end_zoom(1, -1, cancelled);
}

void SliderEmbedded::EndZoomOut(bool cancelled) {
    end_zoom(2, 1, cancelled);
}

bool SliderEmbedded::OnMessage(UINT message, WPARAM, LPARAM lparam) {
    POINT p = MessagePoint(lparam);
    RECT control{pos_.x, pos_.y, pos_.x + size_.cx, pos_.y + size_.cy};
    switch (message) {
        case WM_MOUSEMOVE: {
            // A drag moves just the thumb; the map follows on release.
            if (mode_ == 1) {
                position_ = track_position(p);
                thumb_state_ = on_thumb(p) ? 2 : 1;
                // Outside the capture area the thumb jumps back to where the drag began, but mode_
                // stays 1, so returning to the area resumes the drag.
                if (!PtInRect(&capture_, p)) {
                    thumb_state_ = 0;
                    position_ = start_position_;
                }
                invalidate();
                return true;
            }
            bool over_in = PtInRect(&zoom_in_, p), over_out = PtInRect(&zoom_out_, p);
            // Leaving a button clears it and abandons its repeat.
            for (int part : {1, 2}) {
                // Goes on only for a button the pointer has just left. A zoom begun through
                // BeginZoomIn or BeginZoomOut with the pointer elsewhere has no hot part and is
                // not stopped by mouse moves.
                if ((part == 1 ? over_in : over_out) || hot_part_ != part) continue;
                hot_part_ = 0;
                invalidate();
                // Button parts 1 and 2 correspond to modes 2 and 3.
                if (mode_ == part + 1) {
                    timer_->Stop();
                    position_ = start_position_;
                    mode_ = 0;
                    if (pressed_part_ == part) pressed_part_ = 0;
                    invalidate();
                }
            }
            if (over_in && hot_part_ != 1) {
                hot_part_ = 1;
                invalidate();
            } else if (over_out && hot_part_ != 2) {
                hot_part_ = 2;
                invalidate();
            }
            int thumb = on_thumb(p) ? 1 : 0;
            if (thumb != thumb_state_) {
                thumb_state_ = thumb;
                invalidate();
            }
            return false;
        }
        case WM_LBUTTONDOWN: {
            bool on_button = PtInRect(&zoom_in_, p) || PtInRect(&zoom_out_, p);
            if (!PtInRect(&control, p) && !on_button) return false;
            if (!captured_) {
                captured_ = true;
                if (panel_) panel_->SetCapturedControl(this, true);
            }
            if (!on_thumb(p) && !in_track(p)) {
                if (PtInRect(&zoom_in_, p))
                    BeginZoomIn();
                else if (PtInRect(&zoom_out_, p))
                    BeginZoomOut();
                // The press belongs to the slider: the map's tools never see
                // it, whatever part of the control it hit.
                return true;
            }
            // Saved before the thumb jumps to the pointer, so that leaving the capture area or
            // releasing outside it can restore it. A click on the track is thus a drag that may
            // end at once.
            start_position_ = position_;
            position_ = track_position(p);
            mode_ = 1;
            thumb_state_ = 2;
            invalidate();
            return true;
        }
        case WM_LBUTTONUP: {
            // Released ahead of the branches below, since several of them return early.
            if (captured_) {
                captured_ = false;
                if (panel_) panel_->SetCapturedControl(this, false);
            }
            // The zoom was already ended, for instance by leaving the button, so there is nothing
            // to apply.
            if (mode_ == 0) {
                if (pressed_part_) {
                    pressed_part_ = 0;
                    invalidate();
                }
                return false;
            }
            if (mode_ == 2) {
                // Releasing outside the button counts as a cancel.
                EndZoomIn(!PtInRect(&zoom_in_, p));
                return false;
            }
            if (mode_ == 3) {
                EndZoomOut(!PtInRect(&zoom_out_, p));
                return false;
            }
            // Runs while mode_ is still 1, which keeps Update from moving the thumb in the
            // meantime.
            if (PtInRect(&capture_, p) && position_ != start_position_)
                apply(true, false);
            else
                position_ = start_position_;
            mode_ = 0;
            thumb_state_ = on_thumb(p) ? 1 : 0;
            invalidate();
            return true;
        }
        default:
            return false;
    }
}

void SliderEmbedded::SetExpanded(bool expanded) {
    if (expanded == expanded_) return;
    expanded_ = expanded;
    geometry();
    invalidate();
}

// Allows expanding with the pointer inside and collapsing with it outside. A drag is measured
// against the larger capture area, so straying a little off the control does not collapse it; a
// button zoom blocks both changes.
bool SliderEmbedded::CanChangeState(int x, int y, bool expanding) {
    POINT p{x, y};
    RECT control{pos_.x, pos_.y, pos_.x + size_.cx, pos_.y + size_.cy};
    if (mode_ == 2 || mode_ == 3) return false;
    bool inside = mode_ == 0 ? PtInRect(&control, p) : PtInRect(&capture_, p);
    return expanding ? inside : !inside;
}

void SliderEmbedded::Draw(HDC dc) {
    // An x of -1 marks a control that has not been placed yet.
    if (pos_.x == -1 || !context_) return;
    // Repeated on each paint so that changed theme sizes take effect.
    geometry();
    NorvPaintManager& painter = context_->GetPaintManager();
    int in_state = xtpStateEnabled | (hot_part_ == 1 ? xtpStateHighlighted : 0) |
                   (pressed_part_ == 1 ? xtpStatePressed : 0);
    painter.DrawEmbeddedButton(dc, zoom_in_, in_state, zoom_in_image_.get());
    painter.DrawScale(dc, POINT{scale_.left, scale_.top}, thumb_x_,
                      scale_.top + track_start_ + position_, expanded_ ? 1 : 0, thumb_state_);
    int out_state = xtpStateEnabled | (hot_part_ == 2 ? xtpStateHighlighted : 0) |
                    (pressed_part_ == 2 ? xtpStatePressed : 0);
    painter.DrawEmbeddedButton(dc, zoom_out_, out_state, zoom_out_image_.get());
    // The thumb above was painted at the old position. If the scale has changed, this moves it and
    // invalidates, and the next paint shows it; an equal position ends the cycle.
    Update();
}

bool SliderEmbedded::GetTooltip(POINT p, VLTooltip* out) {
    RECT control{pos_.x, pos_.y, pos_.x + size_.cx, pos_.y + size_.cy};
    if (pos_.x == -1 || !PtInRect(&control, p) || !out) return false;
    out->text = unicore::load_resource_string(322);
    out->title = unicore::load_resource_string(323);
    out->icon = 344;
    out->rect = control;
    return true;
}

}  // namespace NorvMap
