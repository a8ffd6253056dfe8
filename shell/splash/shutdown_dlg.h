// The shut-down splash of a closing city window: a shaped window on a
// thread of its own with the city's name and issue month, one of the city
// file's closing pictures (taken in turn across the closings of the city,
// through the registry value "LastShutDownPict") and a progress bar that
// fills in five seconds.  It stays at least that long, and until the main
// thread has reported the end of the shut-down work (WM_USER+1); a request
// to close it takes effect once the work is done.
//
// Like the start-up splash it reads nothing of the city itself: the main
// thread reads what it shows before the thread starts, and an article it is
// asked for (a click on a picture that has one) is handed to the main
// thread, which runs it while it waits for the splash's end.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/image/picture.h"
#include "platform/win32/window_types.h"
#include "shell/splash/splash_dialog.h"

namespace NorvShell {

class SplashHost;
class ArticleRelay;

// What the shut-down splash shows.
struct ShutDownContent {
    std::u16string city;        // the city's name
    std::u16string issue;       // the issue month and year ("ноябрь 2007")
    std::uint32_t picture = 0;  // the record shown, from 1
    std::uint32_t ad_file = 0;
    std::u16string article;  // only when ad_file is not 0
    imaging::picture image;  // scaled to the picture's rectangle
};

// The record of the next closing among `count` (from 1): the stored value
// plus one, back to 1 past the last (or at 0 after the largest value); a
// value that cannot be read counts as `random_start`.  The new value is
// written back; a failure to write changes nothing else.
std::uint32_t NextShutDownPicture(const std::u16string& city, std::uint32_t count,
                                  std::uint32_t random_start);
// The random start of a city without a stored value: 0 .. count - 1.
std::uint32_t RandomShutDownStart(std::uint32_t count);

class ShutDownDlg {
public:
    struct ExecutionParams : SplashThread {
        SplashHost* context = nullptr;
        ShutDownContent content;
        std::unique_ptr<ArticleRelay> relay;  // made and used on the main thread
    };

    // Reads the splash of the context's city and starts its thread; returns
    // once the dialog exists (it is brought to the foreground) or the thread
    // has ended.  Null when the file has no closing pictures (no splash) or
    // on an error.
    static std::shared_ptr<ExecutionParams> Start(SplashHost& context);
    // The shut-down work is done: tells the splash, then waits for its end
    // in steps of 100 ms, dispatching this thread's messages meanwhile; the
    // articles asked for run here.
    static void Finish(ExecutionParams& params);

    static constexpr UINT kWorkDoneMessage = 0x0400 + 1;  // WM_USER+1
    static constexpr int kProgressId = 1040;
    static constexpr UINT_PTR kTimerId = 1001;
    static constexpr UINT kTimerPeriod = 300;   // ms
    static constexpr int kMinimumShown = 5000;  // ms
    // Geometry of the picture (dialog pixels).
    static constexpr RECT kPictureRect{17, 108, 282, 270};
    static constexpr RECT kProgressRect{17, 280, 282, 290};
};

}  // namespace NorvShell
