// NorvBaseViewFrame: the top-level window of one open city.  Its client area
// holds the main ribbon at the top and, below it, the first pane, which shows
// the standard view (criteria line, directory pane, banner and map) or the
// print preview.  The frame owns the message loop of the city window (the
// message filters and idle handlers of the ribbon, the map and the
// directories), runs the commands of the action container and the one
// pending delayed action from its idle pass, and deletes itself after its
// window is gone.
//
// Window: titled "<city's full name> - Веллоран", at least 640 x 480 pixels
// (the window manager is told the minimum), compact while its height is 500
// pixels or less (the ribbon is then minimised).  WM_USER+100 runs the
// pending delayed action; commands 0x8900..0xD7FF are those of the action
// container; 57664/32810 the about dialog, 32815 the open-city dialog,
// 57665 closes the window.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>

#include "api/base_collection.h"
#include "platform/toolkit/command_bars.h"
#include "platform/win32/message_pump.h"
#include "platform/win32/window_types.h"
#include "ui/banners/window_impl.h"
#include "ui/commands/delayed_action.h"

class CXTPCommandBars;
class CXTPControl;
class NorvMainRibbonBar;
class NorvPaintManager;

namespace NorvMap {
class MapView;
}

namespace NorvShell {

class BaseViewThreadContext;
class CityWindowContext;
class NorvBaseView;
class NorvBaseViewFirstPane;
class ViewModeSwitcher;

class NorvBaseViewFrame : public NorvUI::WindowImpl {
public:
    static constexpr UINT kDelayedActionMessage = 0x0400 + 100;  // WM_USER+100
    static constexpr UINT kFirstPaneId = CXTPCommandBars::kFirstPaneId;
    static constexpr int kMinWidth = 640, kMinHeight = 480;
    // A height at or below which the frame is compact.
    static constexpr int kCompactHeight = 500;
    static constexpr const char16_t* kClassName = u"Norv_BaseViewFrame";

    explicit NorvBaseViewFrame(BaseViewThreadContext* context);
    NorvBaseViewFrame(const NorvBaseViewFrame&) = delete;
    NorvBaseViewFrame& operator=(const NorvBaseViewFrame&) = delete;

    // Creates the window (hidden), reporting its sub-steps to the context's
    // start-up progress.  Throws unicore::exception "Ошибка создания
    // главного окна" when the window cannot be made, std::runtime_error
    // "Can't create base view first pane" when its pane cannot, and what the
    // progress report throws when the start-up is given up.
    void Create();
    // Shows the window (show_command -1: as it was, restored from an icon)
    // and brings it to the foreground.
    void ActivateFrame(int show_command = -1);
    BaseViewThreadContext* GetContext() const { return context_; }
    // The city of the window.
    NorvCore::IBaseReference* GetBaseReference() const { return base_ref_; }

    // ---- the message loop of the city window
    message_pump& GetMessageLoop() { return loop_; }
    // The idle pass: a pending delayed action is posted (WM_USER+100), then
    // the loop's idle handlers and the command bars' update run; true asks
    // for more idle time.
    bool OnIdle(long count);
    // Before a message is dispatched: a wheel goes to the window under the
    // pointer; the loop's filters, then the command bars' keyboard access.
    // True when the message was used up.
    bool PreTranslateMessage(MSG& msg);
    // Keeps one pending action (a later call replaces it) for the next
    // idle pass.
    void PostDelayedAction(NorvUtil::DelayedAction* action, int32_t argument);

    // ---- state
    bool IsCompact() const { return compact_; }
    bool IsLoaded() const { return loaded_; }
    bool IsActive() const { return active_; }
    bool ShowShutDownSplash() const { return show_shut_down_splash_; }
    // The start-up of the window was given up: no shut-down splash, and its
    // destruction runs no shut-down.
    void Discard() {
        show_shut_down_splash_ = false;
        discarded_ = true;
    }

    // ---- parts (null while not made)
    CXTPCommandBars* GetCommandBars() const { return bars_.get(); }
    NorvPaintManager* GetPaintManager() const;
    NorvMainRibbonBar* GetMainRibbonBar() const { return ribbon_; }
    NorvBaseViewFirstPane* GetFirstPane() const { return pane_.get(); }
    // The standard view of the first pane.
    NorvBaseView* GetBaseView() const;
    NorvMap::MapView* GetMapViewWindow() const;
    CityWindowContext* GetCityWindowContext() const { return window_context_.get(); }
    bool HasBaseView() const { return GetBaseView() != nullptr; }
    // The inner window of the directory pane, null without one.
    HWND GetDirectoryPaneWindow() const;
    // Makes the main ribbon bar visible.
    void ShowMainRibbonBar();
    // Animation of the ribbon and of the directory pane's tool bars.
    void SetAnimationEnabled(bool on);
    // Lays the standard view out again in the first pane.
    void LayoutBaseView();
    // Places the ribbon and the first pane in the client area.
    void RecalcLayout();

    // The window class of city frames.
    static const char16_t* ClassName() { return kClassName; }

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override;
    // The frame goes with its window.
    void OnFinalMessage() override;

private:
    ~NorvBaseViewFrame() override;
    friend class BaseViewThreadContext;  // deletes a frame that has no window

    int on_create();
    void on_destroy();
    // The information layers, the first pane, the command bars and the
    // commands' services go.
    void release_parts();
    void on_size(WPARAM type, int width, int height);
    void on_sizing(WPARAM edge, RECT* rect);
    LRESULT on_activate(WPARAM wparam, LPARAM lparam);
    bool on_command(UINT id);
    void update_control(CXTPControl& control);
    void set_title();

    BaseViewThreadContext* context_;
    NorvCore::IBaseReferencePtr base_ref_;
    NorvUtil::DelayedAction* pending_ = nullptr;
    int32_t pending_argument_ = 0;
    bool compact_ = false;
    bool loaded_ = false;
    bool active_ = false;
    message_pump loop_;
    std::unique_ptr<CityWindowContext> window_context_;
    std::unique_ptr<CXTPCommandBars> bars_;
    std::unique_ptr<NorvBaseViewFirstPane> pane_;
    NorvMainRibbonBar* ribbon_ = nullptr;
    bool show_shut_down_splash_ = true;
    bool discarded_ = false;
    std::exception_ptr create_error_;  // what stopped WM_CREATE
};

}  // namespace NorvShell
