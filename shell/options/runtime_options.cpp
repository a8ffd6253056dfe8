// The options' window side: the hidden option window of each city window,
// the announcement of common changes, and the reactions.
#include "shell/options/runtime_options.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "shell/options/city_map_view.h"
#include "shell/options/option_classes.h"

namespace NorvShell {
namespace {

constexpr char16_t kWindowClass[] = u"Norv_RuntimeOptions";

// A function-local static is made on first use, and its initialisation is thread-safe, so it works
// even when called during the start-up of other static objects.
std::mutex& holder_mutex() {
    static std::mutex m;
    return m;
}

// Never destroyed by the static destructors (the registry may be gone by
// then): the application releases it at its end.
CommonOptionsHolder*& holder_slot() {
    static CommonOptionsHolder* holder = nullptr;
    return holder;
}

}  // namespace

// ---- CommonOptionsHolder

CommonOptionsHolder::CommonOptionsHolder() : impl_(std::make_unique<Impl>()) {}

// A destructor that lets an exception out ends the process, so whatever Save still throws is
// dropped here.
CommonOptionsHolder::~CommonOptionsHolder() {
    try {
        Save();
    } catch (...) {
    }
}

// The lock is held while the holder is being built, so two first callers cannot make two of them.
// The mutex is not recursive: nothing in the construction may call Instance or Exists. If the
// construction throws, the slot stays null and the next call tries again.
CommonOptionsHolder& CommonOptionsHolder::Instance() {
    std::lock_guard lock(holder_mutex());
    CommonOptionsHolder*& slot = holder_slot();
    if (!slot) slot = new CommonOptionsHolder();
    return *slot;
}

bool CommonOptionsHolder::Exists() {
    std::lock_guard lock(holder_mutex());
    return holder_slot() != nullptr;
}

// The slot is emptied under the lock, but the holder dies after the lock is gone, so its registry
// writes don't block other callers. Option pointers and references obtained earlier dangle from
// then on. With no holder made, nothing happens.
void CommonOptionsHolder::Release() {
    std::unique_ptr<CommonOptionsHolder> gone;
    {
        std::lock_guard lock(holder_mutex());
        gone.reset(std::exchange(holder_slot(), nullptr));
    }
}

void CommonOptionsHolder::Save() {
    impl_->Save();
}

void CommonOptionsHolder::Impl::Notify(UINT id) {
    // The windows are copied first: a reaction may close a window, whose
    // options then leave the list.
    std::vector<HWND> windows;
    {
        std::lock_guard lock(mutex_);
        windows = windows_;
    }
    // Sent without the lock, since a reaction that reaches Register or Unregister would otherwise
    // deadlock on mutex_. For a window of the calling thread the procedure runs before the call
    // returns; for another thread's window the call does not wait. A handle destroyed in the
    // meantime just makes its own call fail.
    for (HWND w : windows) SendNotifyMessageW(w, id, 0, 0);
}

// Keeps windows_ sorted and free of duplicates, which both binary searches rely on; registering a
// window twice has no further effect.
void CommonOptionsHolder::Impl::Register(HWND window) {
    std::lock_guard lock(mutex_);
    auto it = std::lower_bound(windows_.begin(), windows_.end(), window);
    if (it == windows_.end() || *it != window) windows_.insert(it, window);
}

// A window that is not listed is ignored, so clean-up code may call this without knowing whether
// Register was reached.
void CommonOptionsHolder::Impl::Unregister(HWND window) {
    std::lock_guard lock(mutex_);
    auto it = std::lower_bound(windows_.begin(), windows_.end(), window);
    if (it != windows_.end() && *it == window) windows_.erase(it);
}

// ---- RuntimeOptions::Impl

namespace {

LRESULT options_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // The test depends on the ids being one unbroken run from 0x401 to 0x40C. A new id outside
    // that run would go to DefWindowProcW and have no effect.
    if (msg >= kOptMapMouseWheelInv && msg <= kOptShowToolPanels) {
        auto* impl =
            reinterpret_cast<RuntimeOptions::Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // Null until make_options_window has stored the pointer, and again once the destructor has
        // cleared it; the message is then swallowed.
        if (impl) {
            try {
                impl->ApplyCommon(msg);
            } catch (const std::exception&) {
                // A window without its views yet: the option waits for the
                // next Apply.
            }
        }
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

HWND make_options_window(RuntimeOptions::Impl* impl) {
    // Registration is tried once per process and its result kept: after a failure, each later
    // window fails too without another try.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &options_window_proc;
        wc.lpszClassName = kWindowClass;
        return RegisterClassExW(&wc) != 0;
    }();
    if (!registered) return nullptr;
    // A message-only window: it only ever receives the option messages.
    HWND w = CreateWindowExW(0, kWindowClass, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                             nullptr);
    // Stored after creation, so the messages sent during CreateWindowExW find no Impl; they take
    // the default path anyway.
    if (w) SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl));
    return w;
}

}  // namespace

// The window comes first because registering needs its handle. When a constructor throws, its
// destructor does not run, so the catch block has to take the window out of the list and destroy
// it before passing the error on.
RuntimeOptions::Impl::Impl(RuntimeOptions&, RuntimeOptionsHost& h) : host(h) {
    window = make_options_window(this);
    if (!window) throw std::runtime_error("can't create the options window");
    try {
        CommonOptionsHolder::Instance().impl().Register(window);
        LoadFileOptions();
    } catch (...) {
        CommonOptionsHolder::Instance().impl().Unregister(window);
        DestroyWindow(window);
        throw;
    }
}

// The file's options go first, while the host can still be asked for its file; the host must
// therefore outlive this object. Instance makes a new holder if the old one was released, so
// Release belongs after the last window has gone.
RuntimeOptions::Impl::~Impl() {
    SaveFileOptions();
    CommonOptionsHolder& holder = CommonOptionsHolder::Instance();
    holder.Save();
    // Off the list before it is destroyed, so that later announcements skip it. The pointer is
    // then cleared so that a message arriving during destruction cannot reach a half-destroyed
    // Impl.
    holder.impl().Unregister(window);
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
}

// The message carries just the id; the value is read from the holder here, so after several quick
// changes a window applies the latest one. Map options are skipped while the host has no map view
// and take effect at the next ApplyAll.
void RuntimeOptions::Impl::ApplyCommon(UINT id) {
    CommonOptionsHolder::Impl& c = CommonOptionsHolder::Instance().impl();
    auto map = [&]() -> CityMapView* { return host.OptionsMapView(); };
    switch (id) {
        case kOptMapMouseWheelInv:
            if (CityMapView* m = map())
                m->SetEngineOption(kEngineWheelReversed, c.map_mouse_wheel_inv->Get() ? 1 : 0);
            break;
        case kOptMapZoomFromCenter:
            if (CityMapView* m = map())
                m->SetEngineOption(kEngineZoomFromCorner, c.map_zoom_from_center->Get() ? 0 : 1);
            break;
        case kOptMapColorIdentify:
            // One colour goes to three places, two engine options and a selection colour; setting
            // fewer would leave the map with mixed colours.
            if (CityMapView* m = map()) {
                auto color = static_cast<COLORREF>(c.map_color_identify->Get());
                m->SetEngineOption(kEngineIdentifyColor, color);
                m->SetEngineOption(kEngineIdentifyColor2, color);
                m->SetSelectionColor(kSelectionTransportSub, color);
            }
            break;
        case kOptSmoothPan:
            if (CityMapView* m = map())
                m->SetEngineOption(kEngineNoSmoothPan, c.smooth_pan->Get() ? 0 : 1);
            break;
        case kOptSmoothPosChange:
            if (CityMapView* m = map())
                m->SetEngineOption(kEngineSmoothPosChange, c.smooth_pos_change->Get() ? 1 : 0);
            break;
        case kOptMapColorSelectionDefault:
            if (CityMapView* m = map())
                m->SetSelectionColor(kSelectionDefault,
                                     static_cast<COLORREF>(c.map_color_selection_default->Get()));
            break;
        case kOptMapColorSelectionTransport:
            if (CityMapView* m = map())
                m->SetSelectionColor(kSelectionTransport,
                                     static_cast<COLORREF>(c.map_color_selection_transport->Get()));
            break;
        case kOptMinimizeToTray:
            host.SetMinimizeToTray(c.minimize_to_tray->Get());
            break;
        case kOptAnimationEnabled:
            host.SetAnimationEnabled(c.animation_enabled->Get());
            break;
        case kOptDirectoryLeft:
            // No value is passed along; the host is just told to lay the view out again.
            host.LayoutBaseView();
            break;
        case kOptShowNavigationPanels:
            if (CityMapView* m = map()) m->ShowNavigationPanels(c.show_navigation_panels->Get());
            break;
        case kOptShowToolPanels:
            if (CityMapView* m = map()) m->ShowToolPanels(c.show_tool_panels->Get());
            break;
        default:
            break;
    }
}

// Calls ApplyCommon directly instead of sending messages, so an exception reaches the caller here,
// while options_window_proc would swallow it. A new common option needs an entry in this list, or
// it is applied only when it changes. The two file options have no id and follow separately.
void RuntimeOptions::Impl::ApplyAll() {
    static constexpr UINT order[] = {kOptMapMouseWheelInv,
                                     kOptMapZoomFromCenter,
                                     kOptMapColorIdentify,
                                     kOptMapColorSelectionDefault,
                                     kOptMapColorSelectionTransport,
                                     kOptSmoothPan,
                                     kOptSmoothPosChange,
                                     kOptMinimizeToTray,
                                     kOptAnimationEnabled,
                                     kOptDirectoryLeft,
                                     kOptShowNavigationPanels,
                                     kOptShowToolPanels};
    for (UINT id : order) ApplyCommon(id);
    anti_aliasing->Apply();
    pseudo_3d->Apply();
}

// With no map view yet the call does nothing; the value stays stored for a later Apply.
void RuntimeOptions::Impl::OptMapAntiAliazing::Apply() {
    if (CityMapView* m = host_.OptionsMapView()) m->SetAntiAliasing(Get());
}

void RuntimeOptions::Impl::OptMapPseudo3D::Apply() {
    if (CityMapView* m = host_.OptionsMapView()) m->SetPseudo3D(Get());
}

// ---- RuntimeOptions

RuntimeOptions::RuntimeOptions(RuntimeOptionsHost& host)
    : impl_(std::make_unique<Impl>(*this, host)) {}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
RuntimeOptions::~RuntimeOptions() = default;

void RuntimeOptions::Apply() {
    impl_->ApplyAll();
}

HWND RuntimeOptions::Window() const {
    return impl_->window;
}

// Each getter returns a pointer to the holder's own object, the same one for every city window,
// and makes the holder if there is none. The pointer is valid until CommonOptionsHolder::Release.
#define NORV_COMMON_OPTION(Name, Type, slot)                      \
    IOptionValueT<Type>* RuntimeOptions::Name() {                 \
        return CommonOptionsHolder::Instance().impl().slot.get(); \
    }
NORV_COMMON_OPTION(MapMouseWheelInv, bool, map_mouse_wheel_inv)
NORV_COMMON_OPTION(MapZoomFromCenter, bool, map_zoom_from_center)
NORV_COMMON_OPTION(MapColorIdentify, unsigned long, map_color_identify)
NORV_COMMON_OPTION(MapColorSelectionDefault, unsigned long, map_color_selection_default)
NORV_COMMON_OPTION(MapColorSelectionTransport, unsigned long, map_color_selection_transport)
NORV_COMMON_OPTION(SmoothPan, bool, smooth_pan)
NORV_COMMON_OPTION(SmoothPosChange, bool, smooth_pos_change)
NORV_COMMON_OPTION(DictOpenURLInNewWindow, bool, dict_open_url_in_new_window)
NORV_COMMON_OPTION(TipOfTheDayShow, bool, tip_of_the_day_show)
NORV_COMMON_OPTION(MinimizeToTray, bool, minimize_to_tray)
NORV_COMMON_OPTION(DirectoryLeft, bool, directory_left)
NORV_COMMON_OPTION(AnimationEnabled, bool, animation_enabled)
NORV_COMMON_OPTION(ShowNavigationPanels, bool, show_navigation_panels)
NORV_COMMON_OPTION(ShowToolPanels, bool, show_tool_panels)
#undef NORV_COMMON_OPTION

IOptionValueT<bool>* RuntimeOptions::AntiAliasingOn() {
    // Owned by this window's Impl, unlike the common options, so the pointer must not outlive this
    // RuntimeOptions.
    return impl_->anti_aliasing.get();
}

IOptionValueT<bool>* RuntimeOptions::Pseudo3DOn() {
    return impl_->pseudo_3d.get();
}

}  // namespace NorvShell
