// RibbonToolTipsHelper: lets any window of the program show ribbon-style
// tooltips (a bold title over a description) for regions it reports itself.
//
// The helper is a hidden child window covering its parent; the parent hands
// it its mouse messages (RelayEvent), and the frame's tooltip context asks
// the helper, through the parent's handler, which tool lies under a point
// (client coordinates of the parent, which are the helper's).
#pragma once

#include <optional>
#include <string>

#include "platform/toolkit/tooltip.h"
#include "platform/win32/window_types.h"

class NorvRibbonContext;

class RibbonToolTipsHelper {
public:
    struct ToolInfo {
        std::u16string text;   // the body
        std::u16string title;  // the bold caption
        int id = 0;
        const void* icon = nullptr;  // stays null
        RECT rect{};
    };
    class IToolTipsHandler {
    public:
        virtual ~IToolTipsHandler() = default;
        // The tool at a point of the helper's client area, or none.
        virtual std::optional<ToolInfo> GetToolInfo(POINT point) = 0;
    };

    // Throws std::runtime_error "Не могу создать вспомогательное окно для
    // тултипов" when the window cannot be made.
    RibbonToolTipsHelper(NorvRibbonContext* context, HWND parent, IToolTipsHandler* handler);
    ~RibbonToolTipsHelper();
    RibbonToolTipsHelper(const RibbonToolTipsHelper&) = delete;
    RibbonToolTipsHelper& operator=(const RibbonToolTipsHelper&) = delete;

    HWND GetSafeHwnd() const { return hwnd_; }
    // The tool under a point for the toolkit's tooltip: its id, or -1 for
    // none.  A title that is empty or equals the text gives a plain tip.
    int OnToolHitTest(POINT point, XTPToolInfo* out) const;
    // A mouse or key message of the parent, for the frame's tooltip context.
    void RelayEvent(UINT msg, WPARAM wparam, LPARAM lparam);

private:
    NorvRibbonContext* context_;
    IToolTipsHandler* handler_;
    HWND hwnd_ = nullptr;
};
