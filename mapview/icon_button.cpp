/*
 * Runs a command from a button that has no window of its own: the panel passes it mouse messages
 * and asks it to draw. OnMessage keeps the hot and pressed states, while Update copies the enabled
 * and checked states from the command and asks for a redraw on a change. A filter on the message
 * loop clears the hot state when the mouse moves elsewhere. Position and size are in map window
 * coordinates, and an x of -1 means the button is not placed yet, so it neither draws nor reacts
 * to the mouse as if hit.
 */
#include "mapview/icon_button.h"

#include "mapview/panels.h"
#include "mapview/resource_rasters.h"
#include "platform/com/bstr_t.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "ui/theme/norv_paint_manager.h"

namespace NorvMap {

IconButtonEmbedded::IconButtonEmbedded(MapCityContext* context, IEmbeddedCallback* panel,
                                       IUnknown* command, bool large)
    : context_(context), panel_(panel), command_(command), large_(large) {
    if (command) {
        command->QueryInterface(NorvCore::ICommandAction::iid, reinterpret_cast<void**>(&action_));
        command->QueryInterface(NorvCore::ICommandState::iid, reinterpret_cast<void**>(&state_));
    }
    if (context_) {
        loop_ = context_->GetMessageLoop();
        // The filter captures this, so the destructor must remove it before the object goes.
        if (loop_) filter_id_ = loop_->add_filter([this](MSG& m) { return filter(m); });
        if (auto container = context_->GetActionContainer(); container && command)
            id_ = container->Register(command);
    }
    // Must follow the registration, since the icon is first looked up by id_.
    load_icon();
    if (context_ && command) context_->OnMapControlAdded(command, id_);
}

IconButtonEmbedded::~IconButtonEmbedded() {
    if (loop_) loop_->remove_filter(filter_id_);
}

bool IconButtonEmbedded::load_icon() {
    if (icon_) return true;
    // The icon set the frame keeps for the command's id, else the command's
    // own icon.
    std::shared_ptr<const imaging::picture> picture;
    // Without a context or with id 0 there is no image set to ask, and the command's own icon is
    // used.
    if (CXTPImageManager* images = context_ && id_ ? context_->GetImageManager() : nullptr)
        if (const CXTPImageManagerIcon* kept = images->GetImage(id_, large_ ? 1 << 16 : 1))
            picture = std::make_shared<imaging::picture>(kept->picture());
    if (!picture) {
        NorvCore::IControlAppearancePtr appearance;
        if (!command_ ||
            FAILED(command_->QueryInterface(NorvCore::IControlAppearance::iid,
                                            reinterpret_cast<void**>(&appearance))) ||
            !appearance)
            return false;
        IUnknown* icon = nullptr;
        if (FAILED(appearance->get_Icon(&icon)) || !icon) return false;
        picture = PictureOfIcon(icon, large_);
        icon->Release();
    }
    if (!picture || picture->empty()) return false;
    icon_ = std::make_unique<CXTPImageManagerIcon>(*picture);
    // The margin is 10 pixels in total each way: a 16 by 16 icon makes a 26 by 26 button.
    size_ = SIZE{icon_->GetWidth() + 10, icon_->GetHeight() + 10};
    return true;
}

HWND IconButtonEmbedded::map_window() const {
    // Null when the panel is not an STPanelBase; callers then leave out the steps that need the
    // window.
    auto* panel = dynamic_cast<STPanelBase*>(panel_);
    return panel ? panel->GetWindow() : nullptr;
}

RECT IconButtonEmbedded::GetRect() const {
    return RECT{pos_.x, pos_.y, pos_.x + size_.cx, pos_.y + size_.cy};
}

void IconButtonEmbedded::Update() {
    bool changed = false;
    // The icon may become available after construction, so loading is tried at each update until
    // it succeeds. The size changes with it, hence the new layout.
    if (!icon_ && load_icon()) {
        changed = true;
        if (panel_) panel_->Relayout();
    }
    if (state_) {
        VARIANT_BOOL v = VARIANT_FALSE;
        // A failed call keeps the last known state. The value is compared with VARIANT_FALSE so
        // that any nonzero answer counts as true.
        if (SUCCEEDED(state_->get_Enabled(&v)) && (v != VARIANT_FALSE) != enabled_) {
            enabled_ = v != VARIANT_FALSE;
            changed = true;
        }
        v = VARIANT_FALSE;
        if (SUCCEEDED(state_->get_Checked(&v)) && (v != VARIANT_FALSE) != checked_) {
            checked_ = v != VARIANT_FALSE;
            changed = true;
        }
    }
    if (changed && panel_) panel_->Invalidate();
}

void IconButtonEmbedded::Draw(HDC dc) {
    if (!icon_ || pos_.x == -1 || !context_) return;
    int state = 0;
    // A button held down while the mouse is off it stays highlighted but loses the pressed look,
    // which needs both flags.
    if (hot_ || pressed_) state |= xtpStateHighlighted;
    if (hot_ && pressed_) state |= xtpStatePressed;
    if (checked_) state |= xtpStateChecked;
    if (enabled_) state |= xtpStateEnabled;
    context_->GetPaintManager().DrawEmbeddedButton(dc, GetRect(), state, icon_.get());
}

bool IconButtonEmbedded::OnMessage(UINT message, WPARAM, LPARAM lparam) {
    // Messages without a mouse position to test are claimed only while the button is pressed.
    if (message != WM_MOUSEMOVE && message != WM_LBUTTONDOWN && message != WM_LBUTTONUP &&
        message != WM_RBUTTONUP)
        return pressed_;
    POINT p = MessagePoint(lparam);
    RECT r = GetRect();
    bool inside = pos_.x != -1 && PtInRect(&r, p);
    if (inside) {
        // Handled before the enabled test, so the menu also opens on a disabled button.
        if (message == WM_RBUTTONUP) {
            if (context_ && command_) {
                POINT screen = p;
                if (HWND map = map_window()) ClientToScreen(map, &screen);
                context_->ShowQuickAccessMenu(command_, id_, screen);
            }
            return true;
        }
        // A disabled button still swallows clicks, which keeps them from being taken as clicks on
        // what lies beneath.
        if (!enabled_) return true;
        switch (message) {
            case WM_LBUTTONUP: {
                // The command may take the map window away: keep it alive.
                NorvCore::ICommandActionPtr action = action_;
                bool was_pressed = pressed_;
                // The press and the capture are given up before the command runs, because the
                // command may destroy this button. For the same reason nothing after OnCommand
                // touches a member.
                if (was_pressed) {
                    pressed_ = false;
                    if (panel_) panel_->SetCapturedControl(this, false);
                }
                if (action) action->OnCommand();
                return true;
            }
            case WM_MOUSEMOVE:
                if (hot_) return true;
                hot_ = true;
                if (panel_) panel_->Invalidate();
                return true;
            case WM_LBUTTONDOWN:
                if (!pressed_) {
                    // The capture is requested at the press and given back at the release, whether
                    // that falls inside or outside the button.
                    if (panel_) panel_->SetCapturedControl(this, true);
                    pressed_ = true;
                }
                if (panel_) panel_->Invalidate();
                return true;
        }
        return pressed_;
    }
    if (!enabled_) return pressed_;
    switch (message) {
        case WM_MOUSEMOVE:
            if (!hot_) return pressed_;
            hot_ = false;
            if (panel_) panel_->Invalidate();
            return true;
        case WM_LBUTTONUP:
            // Letting go outside cancels the press: the capture is returned and the command does
            // not run.
            if (pressed_) {
                pressed_ = false;
                if (panel_) panel_->SetCapturedControl(this, false);
            }
            if (panel_) panel_->Invalidate();
            return pressed_;
        default:
            return pressed_;
    }
}

// Watches mouse moves to any window of the loop, as the panel may not hear of a move that left the
// map window. It answers false throughout, so the message goes on to its target. While pressed,
// OnMessage alone tracks the hot state.
bool IconButtonEmbedded::filter(MSG& msg) {
    if (msg.message != WM_MOUSEMOVE || !hot_ || pressed_) return false;
    // Over the button in the map window keeps it hot.
    bool over = false;
    // The point is relative to the window that gets the message, so it can be compared with the
    // button only when that is the map window.
    if (HWND map = map_window(); map && msg.hwnd == map) {
        POINT p = MessagePoint(msg.lParam);
        RECT r = GetRect();
        over = PtInRect(&r, p);
    }
    if (!over) {
        hot_ = false;
        if (panel_) panel_->Invalidate();
    }
    return false;
}

bool IconButtonEmbedded::GetTooltip(POINT p, VLTooltip* out) {
    RECT r = GetRect();
    if (pos_.x == -1 || !PtInRect(&r, p) || !out) return false;
    NorvCore::IControlAppearancePtr appearance;
    out->title.clear();
    out->text.clear();
    if (command_ &&
        SUCCEEDED(command_->QueryInterface(NorvCore::IControlAppearance::iid,
                                           reinterpret_cast<void**>(&appearance))) &&
        appearance) {
        // The wrappers free the strings; a text the command fails to give stays empty and the
        // tooltip is still shown.
        _bstr_t caption, description;
        if (SUCCEEDED(appearance->get_Caption(caption.GetAddress())))
            out->title = std::u16string(caption.view());
        if (SUCCEEDED(appearance->get_Description(description.GetAddress())))
            out->text = std::u16string(description.view());
    }
    out->icon = id_;
    out->rect = r;
    return true;
}

}  // namespace NorvMap
