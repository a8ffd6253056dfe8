// The screenshot hook of the demo and of tests that look at the program as
// a user sees it.  With the environment variable NORV_DEMO_SCREENSHOT naming
// a PNG file, the program does what a user would: it presses the "Далее"
// button of the start-up splash, waits until the city window is shown and
// idle (everything painted, shown for a moment), writes the picture of the
// window as the display shows it (from the X server; the window's own frame
// buffer without a display) to that file, and closes the city window.  The
// command line is not touched.
#pragma once

#include <string>

namespace NorvShell {

class ScreenshotHook {
public:
    static constexpr const char* kVariable = "NORV_DEMO_SCREENSHOT";
    // How long the hook waits for a city window before giving up.
    static constexpr unsigned kGiveUpMs = 180000;
    // How long a window must have been shown before it is taken.
    static constexpr unsigned kSettleMs = 1500;

    // Starts the hook when the variable is set (on the main thread, before
    // the city opens); does nothing otherwise.
    static void InstallFromEnvironment();
    // Writes the picture of a top-level window to a PNG file; false when
    // it cannot.
    static bool SaveScreenshot(void* hwnd, const std::string& path);
};

}  // namespace NorvShell
