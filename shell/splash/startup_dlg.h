// The start-up splash of a city being opened: a 558 x 438 window on a
// thread of its own with the city file's advertisement pictures (one large
// or four in a random arrangement; a click on one with an article opens it),
// the step running now, a progress bar, the box to choose another city and
// the "Далее" button that closes it once the city is ready.
//
// The main thread runs the start-up steps and talks to the splash only by
// synchronous messages: WM_USER+1 carries a progress report (the answer 0
// stops the start-up: the user chose another city), WM_USER+2 the context
// of the city started next.  The splash reads nothing of the city itself:
// what it shows is read on the main thread (before the thread starts, and
// before each WM_USER+2), and an article it is asked for is handed to the
// main thread (ArticleRelay).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/image/picture.h"
#include "platform/win32/window_types.h"
#include "shell/splash/splash_dialog.h"

namespace NorvShell {

class SplashHost;
class ArticleRelay;

// One picture of the start-up splash: the advertised organisation, its
// article (advertisement file and topic; none when the file is 0) and the
// picture scaled to its slot.
struct StartupPicture {
    std::uint32_t org = 0;
    std::uint32_t ad_file = 0;
    std::u16string article;
    imaging::picture image;
};

// What the splash shows of one city.
struct StartupContent {
    std::u16string full_name;
    std::u16string cpt;                    // the header's caption text
    std::vector<StartupPicture> pictures;  // 1 or 4
};

// Reads the splash of the context's city from its quick-data tables: the
// table "front_splash" must hold exactly 1 or 4 rows, else
// std::runtime_error "something failed".  A picture that does not decode
// shows as a white slot.
StartupContent ReadStartupContent(SplashHost& context);

// The full names of the other cities the user may choose: the compatible
// files of the collection, one per city (the first of neighbouring files of
// one name), without the cities a window of this process shows.  A file
// that cannot be read is skipped.
std::vector<std::u16string> ListOtherCities(const SplashHost& context);

// The slots of the pictures: four (n >= 2) or one large one (n == 1).
RECT StartupPictureSlot(std::size_t count, std::size_t slot);

class StartUpDlg {
public:
    // Shared by the starting thread and the splash thread.
    struct ExecutionParams : SplashThread {
        bool allow_change = false;
        std::vector<std::u16string> other_cities;
        std::mutex mutex;
        // The context whose start-up is shown (main thread only).
        SplashHost* context = nullptr;
        // The content of the city shown, and of the next one until the
        // dialog takes it at WM_USER+2.
        StartupContent content, next_content;
        std::u16string chosen;                // under mutex
        bool changed = false;                 // under mutex
        std::unique_ptr<ArticleRelay> relay;  // made and used on the main thread
    };

    // Starts the splash for the context (reading its content first) and
    // returns once the dialog exists or the thread has ended.  The content
    // of a city without a usable front splash table makes no dialog.
    static std::shared_ptr<ExecutionParams> Start(SplashHost& context, bool allow_change);

    // Messages.
    static constexpr UINT kProgressMessage = 0x0400 + 1;    // WM_USER+1
    static constexpr UINT kNewContextMessage = 0x0400 + 2;  // WM_USER+2
    // Ends the dialog with wParam as its result, whatever its state (the
    // starting thread gives the start-up up).
    static constexpr UINT kEndMessage = 0x8000 + 42;  // WM_APP+42

    // Ids of the dialog's controls.
    static constexpr int kProgressId = 1040;
    static constexpr int kStepLabelId = 1060;
    static constexpr int kCityLabelId = 1061;
    static constexpr int kCityBoxId = 1063;
    static constexpr int kNextId = 1064;
};

}  // namespace NorvShell
