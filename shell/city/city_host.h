// What the application object (above) does for the city windows: they reach
// it through this interface, which the application installs once.
#pragma once

#include <memory>
#include <string>

#include "api/base_collection.h"
#include "platform/win32/window_types.h"

namespace NorvShell {

class NorvBaseViewFrame;
class BaseViewThreadContext;

class ICityHost {
public:
    virtual ~ICityHost() = default;
    // The frame's window is going: it leaves the list of open frames.
    virtual void RemoveFrame(NorvBaseViewFrame* frame) = 0;
    // The frame was activated: it becomes the current frame.
    virtual void SetActiveFrame(NorvBaseViewFrame* frame) = 0;
    // False after bringing up the start-up window of a city being opened
    // (the frame then does not go on with its activation); true when none.
    virtual bool ActivateStartupWindow() = 0;
    // The current frame (the one last activated or added), null when none.
    virtual NorvBaseViewFrame* CurrentFrame() const = 0;
    // Whether the application has a main window (an open city window).
    virtual bool HasMainWindow() = 0;
    // Whether a window of the process shows the city of that full name.
    virtual bool IsCityOpen(const std::u16string& full_name) const = 0;
    // The minimise-to-tray mode of the application.
    virtual void SetMinimizeToTray(bool on) = 0;
    // The root forgets the view of ref; the context is handed back so that
    // the caller decides when it goes.
    virtual std::shared_ptr<BaseViewThreadContext> ForgetView(NorvCore::IBaseReference* ref) = 0;
};

// The installed host, or null; installing null removes it.
ICityHost* city_host();
void set_city_host(ICityHost* host);

}  // namespace NorvShell
