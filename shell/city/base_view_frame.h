// The top-level window of one open city.  Its title is the city's full name
// and the program's name; it deletes itself after its window is gone.
//
// This is the frame's first form: a window that shows the city's name, with
// the message loop of the city window.  The ribbon, the panes and the views
// come into it as they are built.  The per-city context and its options use
// only the members below; a fuller frame keeps them:
//   - construction with the context, Create (which reports its sub-steps
//     through the context's start-up progress), GetSafeHwnd, ActivateFrame;
//   - the shut-down splash flag (ShowShutDownSplash, Discard);
//   - GetMessageLoop, OnIdle (the idle pass runs the loop's idle handlers);
//   - the standard view's parts as the shell needs them: HasBaseView,
//     GetMapView, GetDirectoryPaneWindow, ShowMainRibbonBar,
//     SetAnimationEnabled, LayoutBaseView (each does nothing, or answers
//     none, while there is no standard view or ribbon).
#pragma once

#include "api/base_collection.h"
#include "platform/win32/message_pump.h"
#include "platform/win32/window_types.h"

namespace NorvShell {

class BaseViewThreadContext;
class CityMapView;

class NorvBaseViewFrame {
public:
    explicit NorvBaseViewFrame(BaseViewThreadContext* context);
    NorvBaseViewFrame(const NorvBaseViewFrame&) = delete;
    NorvBaseViewFrame& operator=(const NorvBaseViewFrame&) = delete;

    // Creates the window (hidden), reporting the sub-step "создание окна"
    // (string 372) at 10 percent of the main-window step; throws
    // unicore::exception with the text "Ошибка создания главного окна" when
    // it cannot be made.
    void Create();
    HWND GetSafeHwnd() const { return hwnd_; }
    // Shows the window (show_command -1: as it was, restored from an icon)
    // and brings it to the foreground.
    void ActivateFrame(int show_command = -1);
    BaseViewThreadContext* GetContext() const { return context_; }
    // The city of the window.
    NorvCore::IBaseReference* GetBaseReference() const { return base_ref_; }

    // The message loop of the city window: its message filters and idle
    // handlers.
    message_pump& GetMessageLoop() { return loop_; }
    // The idle pass of the window: the loop's idle handlers; true asks for
    // more idle time.
    bool OnIdle(long count);

    // The standard view (map, directory pane, banner): none in this form.
    bool HasBaseView() const { return false; }
    // The standard view's map view, null without one.
    CityMapView* GetMapView() const { return nullptr; }
    // The inner window of the directory pane, null without one.
    HWND GetDirectoryPaneWindow() const { return nullptr; }
    // Makes the main ribbon bar visible (none in this form).
    void ShowMainRibbonBar() {}
    // Animation of the ribbon and the directory toolbars.
    void SetAnimationEnabled(bool) {}
    // Lays the standard view out again in the first pane.
    void LayoutBaseView() {}

    bool ShowShutDownSplash() const { return show_shut_down_splash_; }
    // The start-up of the window was given up: no shut-down splash, and its
    // destruction runs no shut-down.
    void Discard() {
        show_shut_down_splash_ = false;
        discarded_ = true;
    }

    // The window class of city frames.
    static const char16_t* ClassName();

    // A frame whose window exists is deleted by its window's end only.
    ~NorvBaseViewFrame();

private:
    static LRESULT window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT msg, WPARAM wparam, LPARAM lparam);
    void on_activate(bool active);
    void on_paint();
    void on_destroy();

    BaseViewThreadContext* context_;
    NorvCore::IBaseReferencePtr base_ref_;
    HWND hwnd_ = nullptr;
    message_pump loop_;
    bool show_shut_down_splash_ = true;
    bool discarded_ = false;
    bool active_ = false;
};

}  // namespace NorvShell
