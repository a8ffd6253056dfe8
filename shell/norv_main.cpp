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
