// norv: the program.  A start with a city (a path, a city name or a full
// name), or with none, hands its command line to the running instance of
// the user (started when none runs) and ends; see shell/app/norv_app.h.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/x11_backend.h"
#include "shell/app/norv_app.h"
#include "shell/app/screenshot_hook.h"
#include "shell/app/x11_tray_area.h"
#include "util/utf8.h"

int main(int argc, char** argv) {
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i) {
        std::u16string a = unicore::from_utf8(argv[i]);
        if (a.empty() && argv[i][0] != '\0') {
            std::fprintf(stderr, "norv: argument %d is not UTF-8 text\n", i);
            return 2;
        }
        arguments.push_back(std::move(a));
    }
    // The program runs on the system's clock, with or without a display.
    win32_clock::use_virtual(false);
    using road = NorvShell::NorvApp::road;
    road r = NorvShell::NorvApp::RoadOf(arguments);
    // Windows are shown by the server and by a start that keeps its own
    // windows; a start that only hands its command line on needs none.
    bool shows_windows = r == road::server || (r == road::client && !arguments.empty() &&
                                               NorvShell::is_separate_switch(arguments[0]));
    const char* display = std::getenv("DISPLAY");
    if (shows_windows && display && *display) {
        std::string error;
        if (win32_x11::install({}, &error))
            NorvShell::set_tray_area(NorvShell::make_x11_tray_area());
        else
            std::fprintf(stderr, "norv: no display (%s); windows are not shown\n", error.c_str());
    }
    // The demo's screenshot (NORV_DEMO_SCREENSHOT) in a start that shows
    // windows.
    if (shows_windows) NorvShell::ScreenshotHook::InstallFromEnvironment();
    return NorvShell::NorvApp::Instance().Run(arguments);
}
