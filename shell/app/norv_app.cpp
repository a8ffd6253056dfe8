/*
 * Runs the process from its arguments to its exit status. InitInstance picks a road: registering
 * and unregistering end at once, a client passes its command line to the root object, and a server
 * offers class objects and a root server. The message loop then runs until no user control and no
 * object lock is left. The frame list, ordered by activation with the latest at the end, drives
 * user control: adding a frame turns it on, removing the last one turns it off. ExitInstance
 * follows on each road.
 */
#include "shell/app/norv_app.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/com/bstr_t.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_error.h"
#include "platform/com/inproc_module.h"
#include "platform/shell/message_box.h"
#include "platform/shell/process_spawn.h"
#include "platform/shell/runtime_folder.h"
#include "platform/win32/message_pump.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/threading.h"
#include "platform/win32/window.h"
#include "shell/app/call_failure.h"
#include "shell/app/command_line.h"
#include "shell/app/main_thread_calls.h"
#include "shell/app/marker_window.h"
#include "shell/app/norv_module.h"
#include "shell/app/norv_root.h"
#include "shell/app/registration.h"
#include "shell/app/tray_window.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/object_factory.h"
#include "shell/services/open_url.h"
#include "shell/collection/program_folder.h"
#include "shell/options/runtime_options.h"
#include "util/environment.h"
#include "util/exception.h"
#include "util/path.h"
#include "util/resource_string.h"
#include "util/text.h"
#include "util/utf8.h"

namespace NorvShell {
namespace {

// A thread message of the main thread: see whether the server may end.
constexpr UINT kCheckExitMessage = 0x8000 + 0x2A;  // WM_APP+42

// The name in lower case without its leading slash or dash, so both /NoMTA and -nomta give nomta.
// Empty for other arguments and for a lone slash or dash, so an empty result matches no switch.
std::u16string switch_name(const std::u16string& argument) {
    if (argument.size() < 2 || (argument[0] != u'/' && argument[0] != u'-')) return {};
    return unicore::to_lower_copy(std::u16string_view(argument).substr(1));
}

void error_box(std::uint32_t id, const std::u16string* detail) {
    unicore::show_error_box(id, detail ? detail->c_str() : nullptr);
}

// The timer belongs to no window, so the loop calls this function directly. It only posts the
// check, which keeps the decision to end in the one filter that Run installs.
void unused_server_timer(HWND, UINT, UINT_PTR, DWORD) {
    PostThreadMessageW(GetCurrentThreadId(), kCheckExitMessage, 0, 0);
}

}  // namespace

bool is_separate_switch(const std::u16string& argument) {
    std::u16string name = switch_name(argument);
    return name == u"nomta" || name == u"separate";
}

bool is_skin_switch(const std::u16string& argument) {
    std::u16string name = switch_name(argument);
    return name == u"noskin" || name == u"notheme";
}

std::u16string complete_existing_file(const std::u16string& key) {
    if (key.empty()) return key;
    try {
        unicore::fs::path p(key, unicore::fs::native_name);
        if (p.is_complete() || !unicore::fs::exists(p) || unicore::fs::is_directory(p)) return key;
        p = unicore::fs::system_complete(p);
        p.normalize();
        return p.string();
    } catch (const std::exception&) {
        return key;  // no path: it may still name a city
    }
}

inproc_module* NorvDllsManager::Load(const std::u16string& path) {
    if (auto it = modules_.find(path); it != modules_.end()) return it->second;
    inproc_module* module = inproc_module::load(unicore::fs::os_path(path));
    // A failed load is not remembered, so the next request for the same path tries again. The path
    // is compared as text: two spellings of one file are two entries.
    if (module) modules_[path] = module;
    return module;
}

void NorvDllsManager::FreeAll() {
    modules_.clear();
}

NorvApp& NorvApp::Instance() {
    static NorvApp* app = new NorvApp();
    return *app;
}

NorvApp::NorvApp() : dlls_(std::make_unique<NorvDllsManager>()) {
    // The views' object factories split command lines as the program does.
    NorvShell::SetCommandLineParser([](BSTR text) {
        // The new pointer takes its own reference before the temporary returned by
        // ParseCommandLine releases its one at the end of the expression.
        return NorvCore::ICommandLinePtr(NorvUtil::ParseCommandLine(text).GetInterfacePtr());
    });
}

// All arguments are looked at before the choice, so their order does not matter: server wins over
// unregister, and unregister over register. With /regserver -unregister the program unregisters;
// with no such switch it is a client.
NorvApp::road NorvApp::RoadOf(const std::vector<std::u16string>& arguments) {
    bool server = false, reg = false, unreg = false;
    for (const std::u16string& a : arguments) {
        std::u16string name = switch_name(a);
        if (name == u"embedding" || name == u"automation") server = true;
        if (name == u"regserver" || name == u"register") reg = true;
        if (name == u"unregserver" || name == u"unregister") unreg = true;
    }
    if (server) return road::server;
    if (unreg) return road::unregister_server;
    if (reg) return road::register_server;
    return road::client;
}

int NorvApp::Run(const std::vector<std::u16string>& arguments) {
    main_thread_ = GetCurrentThreadId();
    set_city_host(this);
    InstallRootObjectAccess();
    // The handler gets a copy of the thread id because it may run on whichever thread releases the
    // last lock. It only posts, so that the main thread makes the decision.
    DWORD main = main_thread_;
    NorvModule::Instance().SetLastUnlockHandler(
        [main] { PostThreadMessageW(main, kCheckExitMessage, 0, 0); });
    int status = 1;
    if (InitInstance(arguments)) {
        status = 0;
        // A start with no window that the user holds has done its work.
        if (!(main_frame_ == nullptr && user_control_)) {
            message_pump pump;
            pump.add_filter([this](MSG& m) {
                // Only a message without a window is the exit check. A window's own message with
                // the same number, 0x802A, goes on to the frames.
                if (m.hwnd || m.message != kCheckExitMessage) return PreTranslateMessage(m);
                check_can_exit();
                return true;
            });
            pump.add_idle_handler([this](long count) { return OnIdle(count); });
            pump.run();
        }
    } else {
        status = exit_status_;
    }
    // Runs after an InitInstance that returned false too, so a step added there has to cope with
    // parts that were never set up.
    ExitInstance();
    NorvModule::Instance().SetLastUnlockHandler(nullptr);
    return status;
}

bool NorvApp::InitInstance(const std::vector<std::u16string>& arguments) {
    exit_status_ = 1;
    DefWindowProcW(nullptr, 0, 0, 0);
    if (!unicore::is_win2000_or_later()) {
        platform::message_box("", unicore::to_utf8(unicore::load_resource_string(604)),
                              platform::MB_OK);
        return false;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        error_box(210, nullptr);
        return false;
    }
    MSG msg;
    // A thread has no message queue before its first call of this kind, and PostThreadMessageW to
    // it fails until then. The peek removes nothing.
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue
    main_thread_calls::start();
    // Outside links of documents open in the user's programs.
    InstallExternalLinkOpener();

    switch (RoadOf(arguments)) {
        case road::server:
            SetUserControl(false);
            return ServerRoad();
        case road::unregister_server:
            // False here means that there is no loop to run, not that the work failed: Run then
            // returns exit_status_, which is 0 after a success.
            exit_status_ = FAILED(UnregisterServer()) ? 1 : 0;
            return false;
        case road::register_server:
            exit_status_ = FAILED(RegisterServer()) ? 1 : 0;
            return false;
        default:
            return ClientRoad(arguments);
    }
}

bool NorvApp::ServerRoad() {
    if (FAILED(RegisterServer())) {
        error_box(209, nullptr);
        return false;
    }
    // The server works in the program's folder.
    std::u16string folder = program_folder();
    if (chdir(unicore::fs::os_path(folder).c_str()) != 0) {
        // Kept in the starter's folder: paths come complete anyway.
    }
    // The class objects are registered suspended and then resumed together, so no client can reach
    // one of them before all are in place.
    if (FAILED(NorvModule::Instance().RegisterClassObjects(
            CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED)) ||
        FAILED(CoResumeClassObjects())) {
        error_box(210, nullptr);
        return false;
    }
    class_objects_registered_ = true;
    int error = 0;
    std::string runtime = platform::runtime_folder(&error);
    if (!runtime.empty())
        server_ = RootServer::Start(
            runtime, [] { return GetNorvRoot(); },
            [](NorvCore::INorvPtr& root) {
                // The root goes on the main thread; once that takes no calls
                // any more (the process is ending), here.
                if (!main_thread_calls::run([&] { root = nullptr; })) root = nullptr;
            },
            &error);
    // An empty runtime folder ends here as well: server_ is still null, and error holds what
    // runtime_folder stored.
    if (!server_) {
        if (error == EWOULDBLOCK) {
            exit_status_ = 0;  // another instance serves this user
            return false;
        }
        std::u16string detail = unicore::from_utf8(std::strerror(error));
        error_box(210, &detail);
        return false;
    }
    // This instance owns the runtime folder now: its log begins afresh,
    // the last instance's kept beside it.
    platform::begin_new_log(runtime + "server.log");
    // Started and never reached (its starter gave up): it ends by itself.
    SetTimer(nullptr, 0, kUnusedServerMilliseconds, unused_server_timer);
    return true;
}

bool NorvApp::ClientRoad(const std::vector<std::u16string>& given) {
    std::vector<std::u16string> arguments = given;
    bool separate = false;
    // The switch counts only in first place. It is removed before the line is sent, so a skin
    // switch behind it moves to the front, where the code below looks for it.
    if (!arguments.empty() && is_separate_switch(arguments.front())) {
        arguments.erase(arguments.begin());
        separate = true;
        NorvModule::Instance().set_separate(true);
    }
    if (FAILED(RegisterServer())) {
        error_box(209, nullptr);
        return false;
    }
    try {
        NorvCore::INorvPtr root = GetNorvRoot();
        if (!root) return false;
        NorvCore::IBaseCollectionPtr collection;
        check_hresult(root->get_BaseCollection(&collection));
        if (!collection) _com_issue_error(E_FAIL);
        NorvCore::IBaseIteratorPtr it;
        check_hresult(collection->GetBaseIterator(&it));
        NorvCore::IBaseReferencePtr first;
        // A success code other than S_OK, such as S_FALSE for an empty collection, gets past
        // check_hresult. The start then ends with resource text 277, before a command line is
        // sent.
        if (check_hresult(it->GetNext(&first)) != S_OK)
            throw tstd::tmsgexception(unicore::load_resource_string(277));
        if (!separate) {
            OLE_HANDLE marker = 0;
            if (root->get_MarkerWindow(&marker) == S_OK && marker)
                SetForegroundWindow(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(marker)));
        }
        // The city key is read by another process, in another folder: a
        // relative path of a file is made complete here.
        std::size_t key = !arguments.empty() && is_skin_switch(arguments.front()) ? 1 : 0;
        // Given -separate -noskin town.dat, the list is now -noskin, town.dat and key is 1, so
        // only town.dat is tried as a file. With -noskin alone, key 1 lies past the end and
        // nothing is completed.
        if (key < arguments.size()) arguments[key] = complete_existing_file(arguments[key]);
        if (!arguments.empty()) arguments.push_back(u"!clear");
        NorvUtil::ICommandLinePrivPtr line = NorvUtil::CommandLineFromArguments(arguments);
        _variant_t result;
        // Drops a text left by an earlier call on this thread, so that the one taken after a
        // failure belongs to this call.
        TakeCallFailure();
        HRESULT hr = root->ExecuteCommandLine(line, &result);
        if (FAILED(hr)) {
            // Why, when the instance said (a city not found, a command line
            // too long, ...); a start the user cancelled, or whose failure
            // the instance has shown already, ends without a word.
            std::u16string why = TakeCallFailure();
            if (!why.empty())
                error_box(210, &why);
            else if (separate)
                error_box(210, nullptr);
            return false;
        }
        return true;
    } catch (const tstd::texception& e) {
        std::u16string detail = e.wide_message();
        error_box(210, &detail);
    } catch (const std::exception& e) {
        std::u16string detail = unicore::from_utf8(e.what());
        error_box(210, &detail);
    } catch (...) {
        error_box(210, nullptr);
    }
    return false;
}

// The order counts. Waiting calls are refused before the server is reset, and COM is left last
// because the earlier steps still release objects and revoke class objects.
int NorvApp::ExitInstance() {
    // Calls waiting for the main thread fail from now on, so that the
    // connections end and their threads can be waited for.
    main_thread_calls::stop();
    InstallExternalLinkOpener(false);
    server_.reset();
    // The common options are written once more at the end of the process.
    CommonOptionsHolder::Release();
    dlls_->FreeAll();
    tray_.reset();
    // Sent, not posted, so the window is gone when the call returns. The lookup makes no window,
    // so none is created just to be destroyed.
    if (HWND marker = ExistingMarkerWindow()) SendMessageW(marker, kMarkerDestroyMessage, 0, 0);
    if (class_objects_registered_) {
        NorvModule::Instance().RevokeClassObjects();
        class_objects_registered_ = false;
    }
    CoUninitialize();
    return 0;
}

// GA_ROOTOWNER climbs through parents and owners: a key pressed in a dialog owned by city window A
// goes to A, even while B is the current one. A message without a window goes to the current
// frame, if there is one.
bool NorvApp::PreTranslateMessage(MSG& msg) {
    // The city window the message is for (its own windows and the pop-ups
    // it owns), else the current one, sees it first.
    HWND top = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOTOWNER) : nullptr;
    for (NorvBaseViewFrame* frame : frames_)
        if (top && frame->GetSafeHwnd() == top) return frame->PreTranslateMessage(msg);
    return main_frame_ && main_frame_->PreTranslateMessage(msg);
}

bool NorvApp::OnIdle(long count) {
    bool more = false;
    if (main_frame_) more = main_frame_->OnIdle(count);
    return more;
}

void NorvApp::SetUserControl(bool on) {
    user_control_ = on;
}

// Reached through the posted check and directly when the last frame goes. The lock count is read
// afresh here, because an object may have been created after the message was posted.
void NorvApp::check_can_exit() {
    // The server of nobody: no window the user holds and no object held.
    if (quitting_ || user_control_ || NorvModule::Instance().GetLockCount() != 0) return;
    // Set before the quit is posted, so that further checks still in the queue do not post a
    // second one.
    quitting_ = true;
    PostQuitMessage(0);
}

void NorvApp::AddFrame(NorvBaseViewFrame* frame) {
    if (std::find(frames_.begin(), frames_.end(), frame) != frames_.end())
        throw unicore::exception("frame already added");
    frames_.push_back(frame);
    // The new frame is current and stands last in the list; RemoveFrame and ActivateCurrentFrame
    // rely on this agreement.
    main_frame_ = frame;
    SetUserControl(true);
    // The tray's window went with the last frame: it comes back (with its
    // icon) with the next one.
    if (minimize_to_tray_) {
        // The tray window object is made once and holds a pointer to frames_, so it sees later
        // changes of the list. After that only its window is created again.
        if (!tray_)
            tray_ = std::make_shared<TrayWindow>(&frames_);
        else
            tray_->CreateTrayWindow();
    }
}

void NorvApp::RemoveFrame(NorvBaseViewFrame* frame) {
    auto it = std::find(frames_.begin(), frames_.end(), frame);
    if (it == frames_.end()) return;
    // Worked out before the erase, which makes the iterator invalid. With frames A, B, C, removing
    // A leaves C current and only notifies, while removing C makes B current and activates it.
    bool was_last = it + 1 == frames_.end();
    frames_.erase(it);
    if (main_frame_ == frame) main_frame_ = nullptr;  // its window is gone
    if (!was_last) {
        NorvRoot::NotifyStateChanged();
        return;
    }
    if (!frames_.empty()) {
        main_frame_ = frames_.back();
        main_frame_->ActivateFrame();
        NorvRoot::NotifyStateChanged();
        return;
    }
    if (tray_) tray_->DestroyTrayWindow();
    // Must come before check_can_exit, which returns at once while the user has control. If an
    // object is still locked the process goes on, and the last unlock posts the check again.
    SetUserControl(false);
    NorvRoot::NotifyStateChanged();
    check_can_exit();
}

void NorvApp::SetActiveFrame(NorvBaseViewFrame* frame) {
    auto it = std::find(frames_.begin(), frames_.end(), frame);
    if (it == frames_.end()) throw unicore::exception("unknown frame");
    // Moving the frame to the end records the order of use: from A, B, C, activating A gives B, C,
    // A, and when A closes, C takes over. An unknown frame raises before anything is changed.
    frames_.erase(it);
    frames_.push_back(frame);
    main_frame_ = frame;
}

// True means that no start-up window is in the way and the caller may go on; false means that this
// window was activated instead.
bool NorvApp::ActivateStartupWindow() {
    if (!startup_window_) return true;
    SetActiveWindow(startup_window_);
    return false;
}

bool NorvApp::ActivateCurrentFrame() {
    // Also false after the current frame was removed from the middle of the list, which leaves
    // main_frame_ null though other frames remain.
    if (!main_frame_ || frames_.empty() || frames_.back() != main_frame_) return false;
    main_frame_->ActivateFrame();
    return true;
}

bool NorvApp::IsCityOpen(const std::u16string& full_name) const {
    for (NorvBaseViewFrame* frame : frames_) {
        NorvCore::IBaseReference* ref = frame->GetBaseReference();
        _bstr_t name;
        // The names must match exactly, upper and lower case included. A frame without a
        // reference, or whose name cannot be read, counts as not being this city.
        if (ref && SUCCEEDED(ref->get_FullName(name.GetAddress())) && name.view() == full_name)
            return true;
    }
    return false;
}

void NorvApp::AttachStartupWindow(HWND window) {
    startup_window_ = window;
    // SetActiveWindow works only on windows of the caller's own input queue. Joining the two
    // threads' input lets ActivateStartupWindow reach a window of another thread.
    if (window)
        AttachThreadInput(GetCurrentThreadId(), GetWindowThreadProcessId(window, nullptr), TRUE);
    // The city windows take no input while the start-up window is there, as under a modal dialog;
    // DetachStartupWindow enables them again.
    for (NorvBaseViewFrame* frame : frames_)
        if (frame->GetSafeHwnd()) EnableWindow(frame->GetSafeHwnd(), FALSE);
}

void NorvApp::DetachStartupWindow() {
    if (startup_window_)
        AttachThreadInput(GetCurrentThreadId(), GetWindowThreadProcessId(startup_window_, nullptr),
                          FALSE);
    // Cleared only after the detaching, which finds the other thread through this handle.
    startup_window_ = nullptr;
    for (NorvBaseViewFrame* frame : frames_)
        if (frame->GetSafeHwnd()) EnableWindow(frame->GetSafeHwnd(), TRUE);
}

void NorvApp::SetMinimizeToTray(bool on) {
    minimize_to_tray_ = on;
    // With no frame only the setting is kept; AddFrame reads it and sets up the tray when a frame
    // comes.
    if (frames_.empty()) return;
    if (!tray_)
        tray_ = std::make_shared<TrayWindow>(&frames_);
    else if (!tray_->Window())
        tray_->CreateTrayWindow();
    if (on) {
        tray_->AddIcon();
        // Minimized frames leave the taskbar and are reached through the icon. A hidden window
        // stays minimized, so IsIconic finds the same frames again when the setting is turned off.
        for (NorvBaseViewFrame* frame : frames_)
            if (HWND h = frame->GetSafeHwnd(); h && IsIconic(h)) ShowWindow(h, SW_HIDE);
    } else {
        tray_->RemoveIcon();
        for (NorvBaseViewFrame* frame : frames_)
            if (HWND h = frame->GetSafeHwnd(); h && IsIconic(h)) ShowWindow(h, SW_SHOWMINNOACTIVE);
    }
}

// The context goes to the caller, who then holds a reference and decides how long it lives on.
// Null when there is no live root.
std::shared_ptr<BaseViewThreadContext> NorvApp::ForgetView(NorvCore::IBaseReference* ref) {
    NorvRoot* root = NorvRoot::Live();
    return root ? root->RemoveView(ref) : nullptr;
}

}  // namespace NorvShell
