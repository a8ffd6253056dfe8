// The notification-area (tray) icon of the program while city windows are
// open and the option MinimizeToTray is on: a hidden window owning the icon
// record, and the tray menu (one item per open city, "Свернуть все",
// "Закрыть Веллоран").
//
// Where the icon is shown is the tray area of the display (set_tray_area):
// none by default, so that the icon record, its callbacks and the menu
// work the same with or without a system tray.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/window_types.h"

namespace NorvShell {

class NorvBaseViewFrame;

// The picture of the program's icon at 16 x 16: rows of 0xAARRGGBB.
struct tray_icon {
    int width = 16, height = 16;
    std::vector<std::uint32_t> pixels;
};
const tray_icon& program_tray_icon();

// The icon record of the shell's notification area (its version-5 layout
// holds 936 bytes).
constexpr std::uint32_t kNotifyIconRecordSize = 936;
constexpr std::uint32_t NIF_MESSAGE = 0x1, NIF_ICON = 0x2, NIF_TIP = 0x4;
constexpr UINT kTrayCallbackMessage = 0x8000 + 1;  // WM_APP+1

struct notify_icon_record {
    std::uint32_t size = kNotifyIconRecordSize;
    HWND owner = nullptr;
    std::uint32_t id = 0;
    std::uint32_t flags = 0;
    UINT callback_message = 0;
    const tray_icon* icon = nullptr;
    std::u16string tip;  // at most 128 units
};

// The tray of the display, as the icon reaches it.
class tray_area {
public:
    virtual ~tray_area() = default;
    virtual bool add(const notify_icon_record& record) = 0;
    virtual bool modify(const notify_icon_record& record) = 0;
    virtual bool remove(const notify_icon_record& record) = 0;
};
// Installs the tray area (null: none, where adding an icon fails quietly);
// returns the previous one.
std::shared_ptr<tray_area> set_tray_area(std::shared_ptr<tray_area> area);

struct tray_menu_item {
    UINT command = 0;  // 0 for a separator
    std::u16string text;
    bool grayed = false;
};

constexpr UINT kTrayCloseAll = 98, kTrayMinimizeAll = 99, kTrayFirstCity = 100;

class TrayWindow {
public:
    // Makes the hidden window and the record over the list of open frames,
    // and adds the icon.
    explicit TrayWindow(const std::vector<NorvBaseViewFrame*>* frames);
    ~TrayWindow();
    TrayWindow(const TrayWindow&) = delete;
    TrayWindow& operator=(const TrayWindow&) = delete;

    // Destroys the window, which removes the icon; the object stays.
    void DestroyTrayWindow();
    // Creates the window again (after DestroyTrayWindow) and adds the icon.
    void CreateTrayWindow();

    // Idempotent: add only when not added and the window, the callback
    // message and the icon are set; remove and modify only when added.
    bool AddIcon();
    bool RemoveIcon();
    bool ModifyIcon();
    bool IconAdded() const { return icon_added_; }

    HWND Window() const { return hwnd_; }
    const notify_icon_record& Record() const { return record_; }

    // The tray menu as it would show now.
    std::vector<tray_menu_item> BuildMenu() const;
    // Carries out a menu command (0: nothing).
    void RunMenuCommand(UINT command);

    // Shows the menu at a point and gives the command chosen (0: none).
    using menu_chooser = std::function<UINT(const std::vector<tray_menu_item>&, POINT)>;
    static menu_chooser set_menu_chooser(menu_chooser chooser);

private:
    static LRESULT window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    LRESULT on_callback(WPARAM wparam, LPARAM lparam);
    void show_menu();

    const std::vector<NorvBaseViewFrame*>* frames_;
    HWND hwnd_ = nullptr;
    notify_icon_record record_;
    bool icon_added_ = false;
};

}  // namespace NorvShell
