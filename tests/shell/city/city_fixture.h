// A private world for the tests of opening and closing a city: registry
// hives and a program folder in a temporary folder, a stand-in root whose
// collection is the real one, an application host that records what the
// city windows ask of it, and a scripted splash window that answers the
// progress reports.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "api/base_collection.h"
#include "api/norv.h"
#include "platform/win32/window_types.h"
#include "shell/city/city_host.h"
#include "shell/city/startup_progress.h"
#include "tests/support/saved_environment.h"
#include "tests/support/splash_city.h"
#include "tests/support/temp_dir.h"

namespace city_test {

std::u16string wide(const std::string& s);

// What the application does for the city windows, recorded.
class recording_host : public NorvShell::ICityHost {
public:
    void RemoveFrame(NorvShell::NorvBaseViewFrame* frame) override { removed.push_back(frame); }
    void SetActiveFrame(NorvShell::NorvBaseViewFrame* frame) override { active = frame; }
    bool ActivateStartupWindow() override { return true; }
    bool HasMainWindow() override { return has_main_window; }
    std::shared_ptr<NorvShell::BaseViewThreadContext> ForgetView(
        NorvCore::IBaseReference* ref) override {
        ++forgotten;
        return nullptr;
    }
    bool IsCityOpen(const std::u16string& full_name) const override {
        return open.count(full_name) != 0;
    }
    void SetMinimizeToTray(bool on) override { tray.push_back(on); }

    std::vector<NorvShell::NorvBaseViewFrame*> removed;
    NorvShell::NorvBaseViewFrame* active = nullptr;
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
    HWND window() const { return hwnd_; }

    struct report {
        int percent;
        std::u16string text;
        int final;
    };
    std::vector<report> reports;
    answer_fn answer;

private:
    static LRESULT proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    HWND hwnd_ = nullptr;
};

class CityWorld : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A city file below the test folder, with its splash pictures (and
    // streets when asked); returns its path.
    std::string city(const std::string& relative, const std::u16string& name, int front = 4,
                     int back = 3, bool streets = false);
    // The collection's reference of a city file (by path or name).
    NorvCore::IBaseReferencePtr reference(const std::string& key);
    NorvCore::IBaseReferencePtr reference(const std::u16string& key);

    // Registry values under HKEY_CURRENT_USER (in city_fixture.cpp, apart
    // from the window headers).
    static void put_dword(const std::u16string& key, const std::u16string& name, uint32_t value);
    static void put_string(const std::u16string& key, const std::u16string& name,
                           const std::u16string& value);
    static void delete_value(const std::u16string& key, const std::u16string& name);
    static bool stored_dword(const std::u16string& key, const std::u16string& name,
                             uint32_t* value);

    static void drain();

    norv_test::saved_environment env_{"NORV_REGISTRY_DIR"};
    norv_test::temp_dir dir_;
    recording_host host_;
    NorvCore::INorvPtr root_;
};

}  // namespace city_test
