// The top-level window of one open city.  Its title is the city's full name
// and the program's name; it deletes itself after its window is gone.
//
// This is the frame's first form: a window that shows the city's name.  The
// ribbon, the panes and the views come into it as they are built.
#pragma once

#include "api/base_collection.h"
#include "platform/win32/window_types.h"

namespace NorvShell {

class BaseViewThreadContext;

class NorvBaseViewFrame {
public:
    explicit NorvBaseViewFrame(BaseViewThreadContext* context);
    NorvBaseViewFrame(const NorvBaseViewFrame&) = delete;
    NorvBaseViewFrame& operator=(const NorvBaseViewFrame&) = delete;

    // Creates the window (hidden); throws unicore::exception with the text
    // "Ошибка создания главного окна" when it cannot be made.
    void Create();
    HWND GetSafeHwnd() const { return hwnd_; }
    // Shows the window (show_command -1: as it was, restored from an icon)
    // and brings it to the foreground.
    void ActivateFrame(int show_command = -1);
    BaseViewThreadContext* GetContext() const { return context_; }
    // The city of the window.
    NorvCore::IBaseReference* GetBaseReference() const { return base_ref_; }
    // The idle processing of the window; true asks for more idle time.
    bool OnIdle(long count);

    bool ShowShutDownSplash() const { return show_shut_down_splash_; }
    // The start-up of the window was given up: its destruction runs no
    // shut-down.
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
    void on_paint();
    void on_destroy();

    BaseViewThreadContext* context_;
    NorvCore::IBaseReferencePtr base_ref_;
    HWND hwnd_ = nullptr;
    bool show_shut_down_splash_ = true;
    bool discarded_ = false;
};

}  // namespace NorvShell
