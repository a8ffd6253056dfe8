// The application object: the process.  It takes one of three roads at the
// start (the COM server started by a later start of the program, the
// registration switches, or a user's start, which hands its command line to
// the running instance and ends), keeps the list of the open city frames,
// the tray icon and the plug-in modules, and ends the server when its last
// window has closed and no client holds it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/command_line.h"
#include "platform/win32/window_types.h"
#include "shell/app/root_server.h"
#include "shell/city/city_host.h"

class inproc_module;

namespace NorvShell {

class NorvBaseViewFrame;
class TrayWindow;

// The plug-in modules of the process: each path is loaded once, and the
// modules stay loaded until the process ends.
class NorvDllsManager {
public:
    // The module of path, loaded when not yet; null when it cannot be loaded
    // (nothing is kept then).
    inproc_module* Load(const std::u16string& path);
    // Forgets the modules (their code stays: modules are never unloaded).
    void FreeAll();
    std::size_t size() const { return modules_.size(); }

private:
    std::map<std::u16string, inproc_module*> modules_;
};

class NorvApp : public ICityHost {
public:
    static NorvApp& Instance();

    // The process: the road of the command line (the arguments after the
    // program name), the message loop, the end.  Returns the exit status: 0
    // when the road went as it should, 1 after a failure.
    int Run(const std::vector<std::u16string>& arguments);

    bool InitInstance(const std::vector<std::u16string>& arguments);
    int ExitInstance();
    // The filter of the main loop: the city window of the message first.
    bool PreTranslateMessage(MSG& msg);
    bool OnIdle(long count);

    // The open frames, in the order of activation (the last one activated
    // last).
    void AddFrame(NorvBaseViewFrame* frame);
    void RemoveFrame(NorvBaseViewFrame* frame) override;
    void SetActiveFrame(NorvBaseViewFrame* frame) override;
    bool ActivateStartupWindow() override;
    bool HasMainWindow() override { return main_frame_ != nullptr; }
    NorvBaseViewFrame* CurrentFrame() const override { return main_frame_; }
    std::shared_ptr<BaseViewThreadContext> ForgetView(NorvCore::IBaseReference* ref) override;
    bool ActivateCurrentFrame();
    bool IsCityOpen(const std::u16string& full_name) const override;
    void AttachStartupWindow(HWND window);
    void DetachStartupWindow();
    void SetMinimizeToTray(bool on) override;

    const std::vector<NorvBaseViewFrame*>& frames() const { return frames_; }
    NorvBaseViewFrame* GetMainFrame() const { return main_frame_; }
    TrayWindow* GetTrayWindow() const { return tray_.get(); }
    NorvDllsManager& GetDllsManager() { return *dlls_; }

    // Whether the user holds the process (a city window is open, or the
    // user started it): without it, the server ends when its last COM
    // object goes.
    bool UserControl() const { return user_control_; }
    void SetUserControl(bool on);

    // The roads of the switches (with / or -, any letter case).
    enum class road { client, server, register_server, unregister_server };
    static road RoadOf(const std::vector<std::u16string>& arguments);
    // The client road: hands the command line to the root (the running
    // instance's, or this process's with NoMTA or Separate first).
    bool ClientRoad(const std::vector<std::u16string>& arguments);
    // The server road: registration checked, class objects registered, the
    // hand-off socket served.
    bool ServerRoad();

    // The server ends this long after its start when nobody came.
    static constexpr unsigned kUnusedServerMilliseconds = 30000;

private:
    NorvApp();
    void check_can_exit();
    void end_server();

    std::unique_ptr<NorvDllsManager> dlls_;
    std::shared_ptr<TrayWindow> tray_;
    bool class_objects_registered_ = false;
    std::vector<NorvBaseViewFrame*> frames_;
    HWND startup_window_ = nullptr;
    bool minimize_to_tray_ = false;
    NorvBaseViewFrame* main_frame_ = nullptr;
    bool user_control_ = true;
    DWORD main_thread_ = 0;
    std::unique_ptr<RootServer> server_;
    bool quitting_ = false;
    int exit_status_ = 1;
};

// The first argument as a separate switch (NoMTA or Separate with / or -).
bool is_separate_switch(const std::u16string& argument);
// The first argument as a skin switch (NoSkin or NoTheme with / or -).
bool is_skin_switch(const std::u16string& argument);
// A relative path of an existing file, made complete against the current
// folder; anything else unchanged.
std::u16string complete_existing_file(const std::u16string& key);

}  // namespace NorvShell
