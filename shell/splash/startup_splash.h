// The start-up splash of a city being opened, as the root's start-up road
// sees it: its window (the progress reports go there), the city it holds as
// chosen, and its end.
//
// Without an installed factory the splash is the start-up dialog on its own
// thread (StartUpDlg).  A city file without its start-up pictures (one or
// four) gets none: the user is told, and the splash has no window, so the
// start-up stops at its first report.  A factory (tests, benchmarks) may
// make another.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/win32/window_types.h"

namespace NorvShell {

class SplashHost;

class StartupSplash {
public:
    virtual ~StartupSplash() = default;

    // The splash window, null while none shows.
    virtual HWND Window() const = 0;
    // The key (a full path or a name) of the city the splash holds as
    // chosen; empty once the splash has ended.
    virtual std::u16string ChosenCity() const = 0;
    // Whether the user chose another city than the one being started.
    virtual bool ChoseAnotherCity() const = 0;
    // Waits until the splash has ended (dispatching the caller's messages).
    virtual void WaitEnd() = 0;
    // Ends the splash with a result (IDOK 1, IDCANCEL 2).
    virtual void End(int result) = 0;
    // Hands the splash the context of the city started next.
    virtual void SetContext(SplashHost& context) = 0;

    using factory = std::function<std::unique_ptr<StartupSplash>(SplashHost&, bool allow_change)>;
    // Starts the splash for the context; allow_change lets the user choose
    // another city in it.
    static std::unique_ptr<StartupSplash> Start(SplashHost& context, bool allow_change);
    // Installs the factory (empty: the dialog); returns the previous one.
    static factory SetFactory(factory f);
};

// Tells the user that the city cannot be opened because its file holds no
// start-up pictures (string 253).
void ReportCityWithoutSplash(SplashHost& context);

}  // namespace NorvShell
