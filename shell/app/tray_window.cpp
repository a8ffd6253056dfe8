/*
 * Keeps a tray icon and its menu for a list of city frames that the caller owns. A hidden window
 * receives the icon's callback message; on_callback opens the menu, BuildMenu lists the frames,
 * and RunMenuCommand acts on the command chosen. The tray area and the menu chooser are
 * replaceable, process-wide settings guarded by one mutex, which is held only to copy or swap
 * them. The list passed to the constructor must outlive the object.
 */
#include "shell/app/tray_window.h"

#include <mutex>

#include "platform/com/bstr_t.h"
#include "platform/win32/input.h"
#include "platform/win32/window.h"
#include "shell/city/base_view_frame.h"
#include "util/resource_string.h"

namespace NorvShell {
namespace {

std::mutex& tray_mutex() {
    static std::mutex m;
    return m;
}

// To be used only with tray_mutex held; current_area and set_tray_area take it.
std::shared_ptr<tray_area>& installed_area() {
    static std::shared_ptr<tray_area> a;
    return a;
}

// Returns a counted copy, so the area stays alive during a call even if another is installed
// meanwhile. The call itself then runs without the mutex.
std::shared_ptr<tray_area> current_area() {
    std::lock_guard lock(tray_mutex());
    return installed_area();
}

TrayWindow::menu_chooser& installed_chooser() {
    static TrayWindow::menu_chooser c;
    return c;
}

std::uint32_t next_icon_id() {
    static std::uint32_t id = 0;
    std::lock_guard lock(tray_mutex());
    return ++id;
}

}  // namespace

const tray_icon& program_tray_icon() {
    static const tray_icon icon = [] {
        tray_icon t;
        t.pixels.assign(16 * 16, 0);
        // A blue disc with a white pin: the program's mark at tray size.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Doubled coordinates put the centre between pixels 7 and 8, so dx and dy are odd
                // numbers from -15 to 15. Corner (0, 0) gives 450, above 225, and stays
                // transparent.
                int dx = 2 * x - 15, dy = 2 * y - 15;
                if (dx * dx + dy * dy <= 15 * 15) t.pixels[y * 16 + x] = 0xFF1F5FAFu;
                // The pin is drawn over the disc. Its head, centred at dy = -4, covers x 6 to 9
                // and y 4 to 7: offsets 3 and 3 give 18, within 25, while 5 and 1 give 26. The
                // stem runs below it from y 8 to 12.
                if (dx * dx + (dy + 4) * (dy + 4) <= 25 || (x >= 7 && x <= 8 && y >= 8 && y <= 12))
                    t.pixels[y * 16 + x] = 0xFFFFFFFFu;
            }
        return t;
    }();
    return icon;
}

std::shared_ptr<tray_area> set_tray_area(std::shared_ptr<tray_area> area) {
    std::lock_guard lock(tray_mutex());
    // After the swap the parameter holds the previous area, which is returned and so is never
    // destroyed under the mutex.
    std::swap(area, installed_area());
    return area;
}

TrayWindow::menu_chooser TrayWindow::set_menu_chooser(menu_chooser chooser) {
    std::lock_guard lock(tray_mutex());
    std::swap(chooser, installed_chooser());
    return chooser;
}

TrayWindow::TrayWindow(const std::vector<NorvBaseViewFrame*>* frames) : frames_(frames) {
    record_.id = next_icon_id();
    CreateTrayWindow();
}

TrayWindow::~TrayWindow() {
    DestroyTrayWindow();
}

void TrayWindow::CreateTrayWindow() {
    if (hwnd_) return;
    // Registered once per process, however many objects are made; if that fails, no later call
    // tries again.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &TrayWindow::window_proc;
        wc.lpszClassName = u"Norv_TrayWindow";
        return RegisterClassExW(&wc) != 0;
    }();
    if (!registered) return;
    // Passing this lets window_proc tie the window to the object at WM_NCCREATE.
    hwnd_ =
        CreateWindowExW(0, u"Norv_TrayWindow", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, this);
    if (!hwnd_) return;
    record_.owner = hwnd_;
    record_.callback_message = kTrayCallbackMessage;
    record_.flags |= NIF_MESSAGE;
    record_.icon = &program_tray_icon();
    record_.flags |= NIF_ICON;
    // Cut to the 128 units that the record's tip may hold.
    record_.tip = unicore::load_resource_string(174).substr(0, 128);
    record_.flags |= NIF_TIP;
    AddIcon();
}

void TrayWindow::DestroyTrayWindow() {
    if (!hwnd_) return;
    // The icon goes first, while the record still names its owner window.
    RemoveIcon();
    HWND h = hwnd_;
    hwnd_ = nullptr;
    record_.owner = nullptr;
    // Messages sent during DestroyWindow now find no object and go to DefWindowProcW. This matters
    // in the destructor, where the object is about to end.
    SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    DestroyWindow(h);
}

bool TrayWindow::AddIcon() {
    if (icon_added_ || !hwnd_ || !record_.callback_message || !record_.icon) return false;
    std::shared_ptr<tray_area> area = current_area();
    // No tray on this display: the icon counts as added, so that removing
    // and modifying it keep their rules; nothing is shown.
    if (area && !area->add(record_)) return false;
    icon_added_ = true;
    return true;
}

bool TrayWindow::RemoveIcon() {
    if (!icon_added_) return false;
    // The flag is cleared whatever the area answers, so a second removal returns false and AddIcon
    // may be tried again.
    icon_added_ = false;
    if (std::shared_ptr<tray_area> area = current_area()) area->remove(record_);
    return true;
}

bool TrayWindow::ModifyIcon() {
    if (!icon_added_) return false;
    if (std::shared_ptr<tray_area> area = current_area()) return area->modify(record_);
    return true;
}

LRESULT TrayWindow::window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    // Null before WM_NCCREATE has stored the pointer and after DestroyTrayWindow has cleared it.
    auto* self = reinterpret_cast<TrayWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && msg == kTrayCallbackMessage) return self->on_callback(wparam, lparam);
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

LRESULT TrayWindow::on_callback(WPARAM wparam, LPARAM lparam) {
    if (static_cast<std::uint32_t>(wparam) != record_.id) return 0;  // another icon's
    // wparam carries the icon's id and lparam the mouse message. The first press of a double click
    // has already opened the menu, so WM_LBUTTONDBLCLK is answered without opening another.
    switch (static_cast<UINT>(lparam)) {
        case WM_CONTEXTMENU:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            show_menu();
            return 1;
        case WM_LBUTTONDBLCLK:
            return 1;
        default:
            return 0;
    }
}

std::vector<tray_menu_item> TrayWindow::BuildMenu() const {
    std::vector<tray_menu_item> menu;
    bool any_visible = false;
    if (frames_)
        for (std::size_t i = 0; i < frames_->size(); ++i) {
            NorvBaseViewFrame* frame = (*frames_)[i];
            // Checked before the frames without a name are skipped, so such a frame still keeps
            // the minimize item enabled.
            if (frame->GetSafeHwnd() && IsWindowVisible(frame->GetSafeHwnd())) any_visible = true;
            NorvCore::IBaseReference* ref = frame->GetBaseReference();
            if (!ref) continue;
            _bstr_t name;
            if (FAILED(ref->get_FullName(name.GetAddress()))) continue;
            // The command is built from the index in the frame list, not the place in the menu. If
            // the second of three frames has no name, the items are 100 and 102, and
            // RunMenuCommand still finds the right frames.
            menu.push_back(
                {static_cast<UINT>(kTrayFirstCity + i), std::u16string(name.view()), false});
        }
    menu.push_back({0, u"", false});
    menu.push_back({kTrayMinimizeAll, unicore::load_resource_string(360), !any_visible});
    menu.push_back({0, u"", false});
    menu.push_back({kTrayCloseAll, unicore::load_resource_string(359), false});
    return menu;
}

void TrayWindow::show_menu() {
    std::vector<tray_menu_item> menu = BuildMenu();
    // A popup menu closes on a click elsewhere only if its owner window is in the foreground.
    if (hwnd_) SetForegroundWindow(hwnd_);
    menu_chooser chooser;
    {
        std::lock_guard lock(tray_mutex());
        // Copied so that the chooser runs without the mutex; it may take long, or install another
        // chooser itself.
        chooser = installed_chooser();
    }
    POINT at{};
    GetCursorPos(&at);
    UINT command = chooser ? chooser(menu, at) : 0;
    // A grayed item cannot be chosen.
    for (const tray_menu_item& item : menu)
        if (item.command == command && item.grayed) command = 0;
    RunMenuCommand(command);
}

void TrayWindow::RunMenuCommand(UINT command) {
    if (!frames_ || command == 0) return;
    if (command == kTrayCloseAll) {
        // A copy: each frame leaves the list as its window goes.
        std::vector<NorvBaseViewFrame*> copy = *frames_;
        for (NorvBaseViewFrame* frame : copy)
            if (HWND h = frame->GetSafeHwnd()) DestroyWindow(h);
        return;
    }
    if (command == kTrayMinimizeAll) {
        for (NorvBaseViewFrame* frame : std::vector<NorvBaseViewFrame*>(*frames_))
            if (HWND h = frame->GetSafeHwnd()) {
                // Minimized first, then hidden, so the window also leaves the taskbar. Choosing
                // its city item shows it again, maximized.
                ShowWindow(h, SW_MINIMIZE);
                ShowWindow(h, SW_HIDE);
            }
        return;
    }
    // The first test keeps the unsigned subtraction from wrapping; the second rejects an index
    // past the end of the current list.
    if (command >= kTrayFirstCity && command - kTrayFirstCity < frames_->size())
        (*frames_)[command - kTrayFirstCity]->ActivateFrame(SW_SHOWMAXIMIZED);
}

}  // namespace NorvShell
