// Tooltips of the command bars and of windows that report their own tools:
// after the mouse has rested on a tool for the hover delay (on the window
// system's clock), a top-level tip window shows a bold title over the
// description, or the text alone; it goes when the mouse leaves the tool,
// a button is pressed or a key is typed, and after the show time.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/win32/window_types.h"

class CXTPPaintManager;

// What a window reports for a point: a tool and its texts.
struct XTPToolInfo {
    int id = -1;  // -1: no tool
    RECT rect{};  // client coordinates of the window
    std::u16string title;
    std::u16string text;
};

class CXTPToolTipContext {
public:
    CXTPToolTipContext();
    ~CXTPToolTipContext();
    CXTPToolTipContext(const CXTPToolTipContext&) = delete;
    CXTPToolTipContext& operator=(const CXTPToolTipContext&) = delete;

    static constexpr unsigned kInitialDelay = 500;  // ms of rest before a tip shows
    static constexpr unsigned kShowTime = 8000;     // ms a tip stays

    void SetPaintManager(CXTPPaintManager* pm) { paint_ = pm; }
    // Relays a message of `window` (mouse moves, leaves, buttons, keys);
    // `hit` tells the tool under a client point.
    using hit_test = std::function<XTPToolInfo(POINT client)>;
    void RelayEvent(HWND window, UINT msg, WPARAM wparam, LPARAM lparam, const hit_test& hit);
    // Hides the tip and forgets the tool.
    void CancelToolTips();
    bool IsVisible() const;
    HWND GetTipWindow() const { return tip_; }
    const XTPToolInfo& GetCurrentTool() const { return tool_; }
    // The window whose tool is current (or was last).
    HWND GetToolWindow() const { return window_; }
    // Timer of the context (internal).
    void OnTimer(UINT_PTR id);

private:
    void show();
    void ensure_window();
    static LRESULT proc(HWND h, UINT m, WPARAM w, LPARAM l);
    CXTPPaintManager* paint_ = nullptr;
    HWND tip_ = nullptr;
    HWND window_ = nullptr;  // the window of the current tool
    XTPToolInfo tool_;
    XTPToolInfo shown_;
    POINT last_screen_{};
    bool waiting_ = false;
};
