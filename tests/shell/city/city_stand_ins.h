// Stand-ins the city windows talk to in tests: an application host that
// records what the windows ask of it, and a scripted splash window that
// answers the start-up progress reports.  Shared by the tests of opening
// and closing a city and those of the city window.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "api/base_collection.h"
#include "platform/win32/window_types.h"
#include "shell/city/city_host.h"
#include "shell/splash/startup_progress.h"

namespace city_test {

// What the application does for the city windows, recorded.
class recording_host : public NorvShell::ICityHost {
public:
    void RemoveFrame(NorvShell::NorvBaseViewFrame* frame) override { removed.push_back(frame); }
    void SetActiveFrame(NorvShell::NorvBaseViewFrame* frame) override { active = frame; }
    bool ActivateStartupWindow() override { return allow_activation; }
    bool HasMainWindow() override { return has_main_window; }
    NorvShell::NorvBaseViewFrame* CurrentFrame() const override { return active; }
    std::shared_ptr<NorvShell::BaseViewThreadContext> ForgetView(
        NorvCore::IBaseReference*) override {
        ++forgotten;
        return nullptr;
    }
    bool IsCityOpen(const std::u16string& full_name) const override {
        return open.count(full_name) != 0;
    }
    void SetMinimizeToTray(bool on) override { tray.push_back(on); }

    std::vector<NorvShell::NorvBaseViewFrame*> removed;
    NorvShell::NorvBaseViewFrame* active = nullptr;
    bool allow_activation = true;
    bool has_main_window = false;
    int forgotten = 0;
    std::set<std::u16string> open;
    std::vector<bool> tray;
};

// A window that answers the start-up reports as the splash would: by
// default it records them and says "go on".
class scripted_splash {
public:
    using answer_fn = std::function<LRESULT(const NorvShell::StartUpProgressRecord&)>;
    scripted_splash();
    ~scripted_splash();
    scripted_splash(const scripted_splash&) = delete;
    scripted_splash& operator=(const scripted_splash&) = delete;
    HWND window() const { return hwnd_; }

    struct report {
        int percent;
        std::u16string text;
        int final;
    };
    std::vector<report> reports;
    // The answer to a report, when set.
    answer_fn answer;
    // Otherwise: reports answered before "stop" (0); -1: never stop.
    int stop_after = -1;

private:
    static LRESULT proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    HWND hwnd_ = nullptr;
};

}  // namespace city_test
