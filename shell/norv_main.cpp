// norv: the program.  A start with a city (a path, a city name or a full
// name), or with none, hands its command line to the running instance of
// the user (started when none runs) and ends; see shell/app/norv_app.h.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/x11_backend.h"
#include "shell/app/norv_app.h"
#include "shell/app/screenshot_hook.h"
#include "shell/app/x11_tray_area.h"
#include "shell/dialogs/message_box_window.h"
#include "shell/app/remote_root.h"
#include "util/environment.h"
#include "util/utf8.h"

namespace {

const char kUsage[] =
    "Веллоран — справочник города\n"
    "\n"
    "norv [ГОРОД] [КОМАНДЫ]       открывает ГОРОД (путь к файлу .vldat, название города\n"
    "                             или «Название (месяц год)») в запущенной программе\n"
    "                             (она запускается, если не запущена); без ГОРОДА —\n"
    "                             последний открывавшийся город, иначе первый\n"
    "norv /Separate [ГОРОД]       (или /NoMTA) окно города остаётся в этом процессе\n"
    "norv /NoSkin [ГОРОД]         (или /NoTheme) без оформления программы\n"
    "norv -Regserver              регистрирует программу (это делает и каждый запуск)\n"
    "norv -Unregserver            удаляет регистрацию\n"
    "norv --help                  (или -h, /?) эта справка\n"
    "\n"
    "КОМАНДЫ — команды для окна города, например:\n"
    "  !find:map_building [ГОРОД] УЛИЦА ДОМ !select:zoom\n"
    "  !show:selection  !zoom:selection  !select[:only|show|zoom]  !clear\n"
    "\n"
    "Запуск передаёт командную строку запущенной программе и завершается\n"
    "(код 0; 1 после ошибки, о которой программа сообщает).\n";

bool is_help_switch(const char* a) {
    return std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0 ||
           std::strcmp(a, "/?") == 0 || std::strcmp(a, "-?") == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The usage, asked for alone or in front of anything else.
    if (argc > 1 && is_help_switch(argv[1])) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i) {
        std::u16string a = unicore::from_utf8(argv[i]);
        if (a.empty() && argv[i][0] != '\0') {
            // Names are UTF-16 inside the program: a name in another
            // encoding cannot be kept.  Said in the error box, as any
            // failure of a start.
            std::u16string detail = u"Аргумент " + unicore::from_utf8(std::to_string(i)) +
                                    u" командной строки — не текст UTF-8 (имена файлов в других "
                                    u"кодировках программа не принимает).";
            unicore::show_error_box(210, detail.c_str());
            return 1;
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
    // Without a display nobody could see a city window or press past its
    // splash: a start that would show windows says so and ends; a start
    // that hands its command line on starts no server then (one that runs
    // already has its display).
    std::string no_display;
    const char* display = std::getenv("DISPLAY");
    if (shows_windows) {
        std::string error;
        if (!display || !*display)
            no_display = "DISPLAY is not set";
        else if (win32_x11::install({}, &error))
            NorvShell::set_tray_area(NorvShell::make_x11_tray_area());
        else
            no_display = error;
    } else if (r == road::client) {
        // The hand-over's errors are shown on the display too.
        std::string error;
        if (!win32_x11::display_answers({}, &no_display)) {
            NorvShell::set_server_start_refusal("cannot open the display: " + no_display);
            no_display.clear();
        } else if (win32_x11::install({}, &error)) {
            NorvShell::InstallMessageBoxWindows();
        }
    }
    // On the display, message boxes are windows.
    if (shows_windows && no_display.empty()) NorvShell::InstallMessageBoxWindows();
    if (!no_display.empty()) {
        std::u16string detail = u"cannot open the display: " + unicore::from_utf8(no_display);
        unicore::show_error_box(210, detail.c_str());
        return 1;
    }
    // A start that shows its own windows answers its launch with the first
    // window it brings up; the server hears each start's launch from it.
    // Either way the id is not handed on to the programs started from here.
    if (shows_windows) {
        if (const char* id = std::getenv("DESKTOP_STARTUP_ID")) {
            if (r == road::client) win32_x11::set_startup_id(id);
            unsetenv("DESKTOP_STARTUP_ID");
        }
    }
    // The demo's screenshot (NORV_DEMO_SCREENSHOT) in a start that shows
    // windows.
    if (shows_windows) NorvShell::ScreenshotHook::InstallFromEnvironment();
    return NorvShell::NorvApp::Instance().Run(arguments);
}
