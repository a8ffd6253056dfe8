/*
 * Runs a worker thread that opens help files in windows and passes each request to it through
 * events. A caller of ShowTopic or CloseAll takes request_mutex_, signals show_ or close_all_ and
 * waits on done_, so one request is in progress at a time and the single answer belongs to it. The
 * worker alone touches the window list, and its destroyed callback also tells StateKeeper, whose
 * detached thread keeps the service and the root object referenced while a held window is open.
 * The help references at the end choose which file ShowTopic gets: the program's own, or a
 * temporary copy that lives as long as its reference.
 */
#include "shell/help/help_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "data/advertising_tables.h"
#include "platform/shell/message_box.h"
#include "platform/shell/private_random.h"
#include "platform/shell/process_spawn.h"
#include "platform/shell/temp_files.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/threading.h"
#include "platform/win32/window.h"
#include "shell/help/chm_file.h"
#include "shell/help/help_window.h"
#include "shell/collection/root_object.h"
#include "util/exception.h"
#include "util/resource_string.h"
#include "util/utf8.h"

namespace NorvShell {
namespace {

constexpr unsigned MB_ICONERROR = 0x0010;

std::mutex& program_help_mutex() {
    static std::mutex m;
    return m;
}
// Read or written only under program_help_mutex, since this returns a reference to the shared
// string itself.
std::string& program_help_override() {
    static std::string path;
    return path;
}

// stat follows symbolic links, so a link to a regular file passes, while an empty path, a folder
// or a path that cannot be examined does not.
bool is_regular_file(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void show_error(int string_id) {
    platform::message_box("Ошибка", unicore::to_utf8(unicore::load_resource_string(string_id)),
                          platform::MB_TASKMODAL | MB_ICONERROR);
}

// Waits for the worker's answer.  The caller may own windows (a city
// window's thread) to which the worker sends while it answers (a help
// window's activation tells the window it replaces), so messages sent to
// the caller's thread are taken meanwhile; nothing else is dispatched.
void WaitTakingSentMessages(HANDLE done) {
    for (;;) {
        DWORD r = MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_SENDMESSAGE);
        // With one handle, WAIT_OBJECT_0 + 1 reports a sent message and the wait starts again.
        // Every other result ends it, a failed wait included.
        if (r != WAIT_OBJECT_0 + 1) return;
    }
}

// The process's service, held weakly, and the lock of its creation.
std::mutex& shared_mutex() {
    static std::mutex m;
    return m;
}
std::weak_ptr<CHelpSvc>& shared_service() {
    static std::weak_ptr<CHelpSvc> current;
    return current;
}

// ---- the hold ----

struct HoldState {
    std::mutex mutex;
    std::condition_variable changed;
    HWND held = nullptr;
    uint64_t generation = 0;  // one per hold; a release ends its own hold only
    bool started = false;
};

HoldState& hold() {
    static HoldState* state = new HoldState;  // outlives detached hold threads
    return *state;
}

}  // namespace

// ---- the service ----

std::string CHelpSvc::ProgramHelpPathFor(const std::string& program) {
    if (program.empty()) return {};
    std::size_t slash = program.rfind('/');
    std::size_t leaf = slash == std::string::npos ? 0 : slash + 1;
    // For "/opt/v1.2/norv" the last dot is at 7 and the leaf starts at 10, so the dot belongs to a
    // folder and the result is "/opt/v1.2/norv.chm". "/opt/norv/app.bin" has its dot at 13, past
    // the leaf at 10, and gives "/opt/norv/app.chm". For ".norv" both are 0, which gives
    // ".norv.chm".
    std::size_t dot = program.rfind('.');
    // Only a dot inside the file's own name starts its extension; a name
    // that begins with its only dot has none.
    if (dot != std::string::npos && dot > leaf) return program.substr(0, dot) + ".chm";
    return program + ".chm";
}

void CHelpSvc::SetProgramHelpFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(program_help_mutex());
    program_help_override() = path;
}

std::shared_ptr<CHelpSvc> CHelpSvc::Instance() {
    std::lock_guard<std::mutex> lock(shared_mutex());
    // Locking the weak pointer either takes a share in the live service or yields null once its
    // last owner has gone; then a new one is made with its own worker.
    if (auto live = shared_service().lock()) return live;
    auto made = std::make_shared<CHelpSvc>();
    shared_service() = made;
    if (!made->running())
        show_error(169);
    else if (made->help_path_.empty())
        show_error(170);
    return made;
}

CHelpSvc::CHelpSvc() {
    // The events reset themselves, so each SetEvent lets one wait through and nobody has to clear
    // them. They must exist before the thread starts, because Work copies their handles once at
    // its beginning.
    stop_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    close_all_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    show_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    done_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (stop_ && close_all_ && show_ && done_)
        thread_ = CreateThread(nullptr, 0, &CHelpSvc::WorkerMain, this, 0, &thread_id_);
    if (thread_) {
        std::string path;
        {
            std::lock_guard<std::mutex> lock(program_help_mutex());
            path = program_help_override();
        }
        if (path.empty()) path = ProgramHelpPathFor(platform::executable_path());
        // The worker may already be running here. It reads help_path_ only through req_file_,
        // which ShowTopic sets after construction, so this assignment needs no lock.
        if (is_regular_file(path)) help_path_ = path;
    }
}

CHelpSvc::~CHelpSvc() {
    if (thread_) {
        // The worker uses this object's members until it returns, so it is stopped and waited for
        // before the handles are closed and the members destroyed.
        SetEvent(stop_);
        // The last city window may be letting the service go: the worker's
        // closing windows may still send to it.
        WaitTakingSentMessages(thread_);
        CloseHandle(thread_);
    }
    for (HANDLE h : {stop_, close_all_, show_, done_})
        if (h) CloseHandle(h);
}

DWORD CHelpSvc::WorkerMain(void* self) {
    static_cast<CHelpSvc*>(self)->Work();
    return 0;
}

void CHelpSvc::Work() {
    auto close_all = [this] {
        // Each window leaves the list as it goes (its destroyed callback).
        std::vector<HWND> open = windows_;
        for (HWND w : open)
            if (IsWindow(w)) DestroyWindow(w);
        windows_.clear();
    };
    // The order sets both the result codes and the priority: when several are signalled the lowest
    // index is reported, so stop_ wins over a pending request. WAIT_OBJECT_0 + 3, one past the
    // handles, means window messages.
    const HANDLE waits[] = {stop_, close_all_, show_};
    for (;;) {
        DWORD r = MsgWaitForMultipleObjects(3, waits, FALSE, INFINITE, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) break;
        if (r == WAIT_OBJECT_0 + 1) {
            close_all();
            SetEvent(done_);
        } else if (r == WAIT_OBJECT_0 + 2) {
            HWND shown = nullptr;
            try {
                // The old windows close before the file is opened, so a request for an unreadable
                // file still leaves no help window open.
                close_all();
                auto file = std::make_shared<ChmFile>(*req_file_);
                // The callback runs for windows closed by the user as well as by close_all, so
                // windows_ stays in step without a lock as long as it is called on this thread.
                shown = HelpWindow::Open(file, *req_topic_, [this](HWND w) {
                    windows_.erase(std::remove(windows_.begin(), windows_.end(), w),
                                   windows_.end());
                    StateKeeper::OnWindowDestroyed(w);
                });
                if (shown) windows_.push_back(shown);
            } catch (const std::exception&) {
                // A help file that cannot be shown still answers: no window.
                shown = nullptr;
            }
            // The answer is stored before done_ is signalled, because the caller reads it as soon
            // as its wait ends.
            answer_ = shown;
            SetEvent(done_);
        } else if (r == WAIT_OBJECT_0 + 3) {
            MSG msg;
            // The queue is emptied completely, since the next wait wakes for new input only and
            // would leave messages already seen lying there.
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        } else {
            break;  // the wait itself failed
        }
    }
    close_all();
}

HWND CHelpSvc::ShowTopic(const std::string& topic, const std::string* file) {
    if (!thread_) return nullptr;
    if (!file && help_path_.empty()) return nullptr;
    HWND shown = nullptr;
    {
        // Held through the whole exchange: the request carries pointers to the caller's strings,
        // and done_ also answers CloseAll, so an overlapping request could take the wrong answer.
        std::lock_guard<std::mutex> lock(request_mutex_);
        req_file_ = file ? file : &help_path_;
        req_topic_ = &topic;
        answer_ = nullptr;
        SetEvent(show_);
        WaitTakingSentMessages(done_);
        shown = answer_;
        // A failed request stores null here too, so a later HoldLastWindow does not fall back on
        // an earlier window.
        last_ = shown;
        req_file_ = req_topic_ = nullptr;
    }
    // Done after the lock is released, so other requests do not wait for the activation.
    if (shown) SetForegroundWindow(shown);
    return shown;
}

void CHelpSvc::CloseAll() {
    if (!thread_) return;
    std::lock_guard<std::mutex> lock(request_mutex_);
    SetEvent(close_all_);
    WaitTakingSentMessages(done_);
}

void CHelpSvc::NoteTopicRequest(std::uint32_t file, const std::u16string& topic) {
    // A separate lock from request_mutex_, so recording or reading a request does not wait for a
    // topic being opened. Nothing is shown from here.
    std::lock_guard<std::mutex> lock(record_mutex_);
    last_request_ = topic_request{file, topic, GetCurrentThreadId()};
    ++topics_;
}

CHelpSvc::topic_request CHelpSvc::LastTopic() const {
    std::lock_guard<std::mutex> lock(record_mutex_);
    return last_request_;
}

int CHelpSvc::TopicCount() const {
    std::lock_guard<std::mutex> lock(record_mutex_);
    return topics_;
}

int CHelpSvc::HoldCount() const {
    std::lock_guard<std::mutex> lock(record_mutex_);
    return holds_;
}

void CHelpSvc::HoldLastWindow() {
    {
        std::lock_guard<std::mutex> lock(record_mutex_);
        // Counts every call, even one that finds no window to hold.
        ++holds_;
    }
    HWND last = nullptr;
    {
        std::lock_guard<std::mutex> lock(request_mutex_);
        last = last_;
    }
    // last_ keeps its handle after the user or CloseAll closes the window, hence the check. Both
    // locks are free by now, as HoldThread waits for another thread.
    if (last && IsWindow(last)) StateKeeper::HoldThread(last);
}

// ---- the hold ----

void CHelpSvc::StateKeeper::HoldThread(HWND window) {
    Release();
    HoldState& s = hold();
    std::unique_lock<std::mutex> lock(s.mutex);
    s.held = window;
    s.started = false;
    // The first hold gets generation 1. Replacing it while its window is open makes Release step
    // to 2 and the new hold take 3, so the first thread sees 3 instead of 1 and ends.
    const uint64_t generation = ++s.generation;
    std::thread([generation] {
        HoldState& s = hold();
        NorvCore::INorvPtr root;
        std::shared_ptr<CHelpSvc> service;
        try {
            root = GetRootObject();
        } catch (const std::exception&) {
            // Without a root the service alone is kept.
        }
        {
            // May yield null when the service has already gone; the thread then keeps only the
            // root.
            std::lock_guard<std::mutex> guard(shared_mutex());
            service = shared_service().lock();
        }
        std::unique_lock<std::mutex> lock(s.mutex);
        s.started = true;
        s.changed.notify_all();
        s.changed.wait(lock, [&] { return s.generation != generation || s.held == nullptr; });
        lock.unlock();
        // The references go after the lock: the service's end waits for its
        // worker, which may be telling a window's end right now.
        root = nullptr;
        service.reset();
    }).detach();
    // The wait frees the mutex so the new thread can take it. Returning only after started is set
    // means the references are already taken, and the caller may drop its own.
    s.changed.wait(lock, [&] { return s.started || s.generation != generation; });
}

HWND CHelpSvc::StateKeeper::Held() {
    HoldState& s = hold();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.held;
}

void CHelpSvc::StateKeeper::OnWindowDestroyed(HWND window) {
    HoldState& s = hold();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Other windows leave the hold alone. The generation need not change: if a new hold sets held
    // before the old thread wakes, that hold's own step ends the old thread.
    if (window && s.held == window) {
        s.held = nullptr;
        s.changed.notify_all();
    }
}

void CHelpSvc::StateKeeper::Release() {
    HoldState& s = hold();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.held) {
        s.held = nullptr;
        ++s.generation;
        s.changed.notify_all();
    }
}

// ---- help references ----

HWND CHelpRefApp::Show(CHelpSvc& service, const std::u16string& topic) {
    return service.ShowTopic(unicore::to_utf8(topic));
}

CHelpRefFile::CHelpRefFile(const std::vector<uint8_t>& data) {
    std::string folder = platform::private_temp_folder();
    if (folder.empty()) throw std::runtime_error("can't create temporary file");
    int fd = -1;
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
        std::string name = folder + "help-" + std::to_string(getpid()) + "-" +
                           std::to_string(platform::random_uniform(0, 0xFFFFFFFEu)) + ".chm";
        // O_EXCL makes the call fail if the name exists, even as a link, so no existing file is
        // overwritten. Only that failure draws another random name, up to 64 times; mode 0600
        // limits access to the owner.
        fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            path_ = name;
        else if (errno != EEXIST)
            break;
    }
    if (fd < 0) throw std::runtime_error("can't create temporary file");
    std::size_t done = 0;
    while (done < data.size()) {
        // write may take only part of the data, so the loop continues from done; an interrupted
        // call is repeated, and any other failure leaves done short of the size.
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    bool ok = done == data.size();
    // A late write error may surface only at close, so it counts as a failed store.
    if (close(fd) != 0) ok = false;
    if (!ok) {
        // The destructor does not run for a constructor that throws, so the partial file is
        // removed here.
        unlink(path_.c_str());
        throw std::runtime_error("can't store file to temporary file");
    }
}

CHelpRefFile::~CHelpRefFile() {
    unlink(path_.c_str());
}

HWND CHelpRefFile::Show(CHelpSvc& service, const std::u16string& topic) {
    // path_ is lent to the worker until ShowTopic returns, so this reference must outlive the
    // call.
    return service.ShowTopic(unicore::to_utf8(topic), &path_);
}

std::shared_ptr<CHelpRef> CreateHelpRef(NorvData::table_cache* tables, uint32_t file_id) {
    if (!tables || file_id == 0) throw unicore::exception("");
    auto* store = tables->get<NorvData::tbl_chm_store>();
    if (!store) throw std::runtime_error("can't access chm file store");
    auto query = store->new_query();
    if (!query->seek(file_id)) throw std::runtime_error("can't access chm file store");
    const auto& data = query->data();
    if (data.empty()) return std::make_shared<CHelpRefApp>();
    // The bytes are copied while the query is still alive. Errors in writing the temporary file
    // pass on to the caller.
    return std::make_shared<CHelpRefFile>(std::vector<uint8_t>(data.begin(), data.end()));
}

}  // namespace NorvShell
