/*
 * Presents the running instance's root object as local COM objects whose calls travel over the
 * hand-off socket. ConnectRunningInstance connects, starting a server if it may and must, and
 * greets the instance; only a root that has been greeted is handed out. The root, its collections
 * and their iterators share one link, which lets one request and its reply through at a time. Once
 * an exchange on that link fails, later calls of all these objects fail too, and a new connection
 * is needed. City references are plain copies and go on working without it.
 */
#include "shell/app/remote_root.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/com/com_guard.h"
#include "platform/com/com_object.h"
#include "platform/com/module_lock.h"
#include "platform/shell/handoff_socket.h"
#include "platform/shell/process_spawn.h"
#include "platform/shell/runtime_folder.h"
#include "shell/app/call_failure.h"
#include "shell/app/remote_protocol.h"
#include "util/utf8.h"

namespace NorvShell {
namespace {

// Guards both strings below. Their accessors return references, so the lock must be held for as
// long as the reference is used, not just while fetching it.
std::mutex& program_mutex() {
    static std::mutex m;
    return m;
}
std::string& chosen_program() {
    static std::string p;
    return p;
}
std::string& start_refusal() {
    static std::string reason;
    return reason;
}

// The longest a start waits for an answer: the instance may be showing a
// city's start-up splash meanwhile (a reply may take as long as the user
// does), but a start never waits for ever.
constexpr int kReplyMilliseconds = 10 * 60 * 1000;

// One connection, shared by the proxies made over it; one call at a time.
class link {
public:
    explicit link(std::unique_ptr<platform::handoff_channel> channel)
        : channel_(std::move(channel)) {}

    // wait_ms: how long the answer may take to begin.
    HRESULT call(const wire::request& req, wire::reply& rep, int wait_ms = kReplyMilliseconds) {
        std::string out, in;
        // Encoding comes before the lock and the send, so a request that cannot travel fails alone
        // and leaves the connection usable.
        if (!wire::encode_request(req, out)) return E_INVALIDARG;
        // Held from the send to the end of the reply: frames carry no number to match them by, so
        // a second request in between could take the wrong answer. Other threads may wait here as
        // long as the reply takes.
        std::lock_guard lock(mutex_);
        if (broken_) return E_FAIL;
        // The instance may be showing a city's start-up while it answers:
        // a reply may take as long as the user does.
        // A send that fails met a closed connection.
        last_ = platform::frame_result::closed;
        // The chain stops at its first failure, and last_ then tells which: still closed after a
        // failed send, the receive's own result after a failed receive, ok when the reply arrived
        // but was malformed. A late reply also ends the connection, since it would otherwise be
        // read as the answer to the next request.
        if (!channel_->send_frame(out) ||
            (last_ = channel_->receive_frame(in, wait_ms)) != platform::frame_result::ok ||
            !wire::decode_reply(req.k, in, rep)) {
            broken_ = true;
            channel_->shutdown();
            return E_FAIL;
        }
        // This is the instance's own result, so E_FAIL from here and from a lost connection look
        // alike; broken() tells them apart.
        return rep.hr;
    }
    // Whether the instance closed the connection before it answered (it
    // serves as many starts at once as it can, and turns away the others).
    bool turned_away() {
        std::lock_guard lock(mutex_);
        return broken_ && (last_ == platform::frame_result::closed ||
                           last_ == platform::frame_result::broken);
    }
    bool broken() {
        std::lock_guard lock(mutex_);
        return broken_;
    }

private:
    std::mutex mutex_;
    platform::frame_result last_ = platform::frame_result::ok;
    std::unique_ptr<platform::handoff_channel> channel_;
    bool broken_ = false;
};

// Answers from the fields received with the reply, without asking the instance again.
class reference_copy : public com_object<reference_copy, NorvCore::IBaseReference> {
public:
    explicit reference_copy(wire::reference_info info) : info_(std::move(info)) {}
    HRESULT get_Name(BSTR* out) override { return text(info_.name, out); }
    HRESULT get_IssueDate(DATE* out) override {
        if (!out) return E_POINTER;
        *out = info_.issue_date;
        return S_OK;
    }
    HRESULT get_FullName(BSTR* out) override { return text(info_.full_name, out); }
    HRESULT get_FullPath(BSTR* out) override { return text(info_.full_path, out); }

private:
    // Each call makes a new string, which the caller must free, as usual for a BSTR returned by a
    // COM getter.
    static HRESULT text(const std::u16string& t, BSTR* out) {
        if (!out) return E_POINTER;
        *out = bstr_from(t);
        return S_OK;
    }
    module_lock module_;
    wire::reference_info info_;
};

// Callers pass the call itself as hr. That works in either order of evaluation, because rep is a
// reference and is read only here, after the call has filled it. S_FALSE, for the end of the list
// or a key not found, passes through; S_OK without a reference becomes E_FAIL, so S_OK means that
// out was set.
HRESULT give_reference(const wire::reply& rep, HRESULT hr, NorvCore::IBaseReference** out) {
    if (hr == S_OK && rep.has_reference)
        return com_guarded([&] {
            *out = reference_copy::create<NorvCore::IBaseReference>(rep.reference);
            return S_OK;
        });
    return hr == S_OK ? E_FAIL : hr;
}

// Stands for an iterator kept by the instance under id_, a number with meaning only on this link.
// Its own share of the link keeps the connection open even after the root and the collection are
// gone.
class remote_iterator : public com_object<remote_iterator, NorvCore::IBaseIterator> {
public:
    remote_iterator(std::shared_ptr<link> l, std::uint32_t id) : link_(std::move(l)), id_(id) {}
    // Tells the instance to drop its iterator. This is a full exchange, so the last Release can
    // wait for a reply; on a broken link it returns at once. The result is ignored, as a
    // destructor has nobody to report it to.
    ~remote_iterator() override {
        wire::request req;
        req.k = wire::kind::iterator_release;
        req.number = id_;
        wire::reply rep;
        link_->call(req, rep);
    }
    HRESULT GetNext(NorvCore::IBaseReference** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        wire::request req;
        req.k = wire::kind::iterator_next;
        req.number = id_;
        wire::reply rep;
        return give_reference(rep, link_->call(req, rep), out);
    }

private:
    module_lock module_;
    std::shared_ptr<link> link_;
    std::uint32_t id_;
};

// Holds nothing but the link, so separate collection objects are interchangeable.
class remote_collection : public com_object<remote_collection, NorvCore::IBaseCollection> {
public:
    explicit remote_collection(std::shared_ptr<link> l) : link_(std::move(l)) {}
    HRESULT GetBaseIterator(NorvCore::IBaseIterator** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        wire::request req;
        req.k = wire::kind::base_iterator;
        wire::reply rep;
        HRESULT hr = link_->call(req, rep);
        // decode_reply reads the iterator number only for S_OK. Any other success code would leave
        // 0 there, so it is turned into a failure.
        if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
        return com_guarded([&] {
            *out = remote_iterator::create<NorvCore::IBaseIterator>(
                link_, static_cast<std::uint32_t>(rep.number));
            return S_OK;
        });
    }
    HRESULT FindBase(BSTR key, NorvCore::IBaseReference** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // A null BSTR counts as an empty string in COM; both are refused here without asking the
        // instance.
        if (!key || SysStringLen(key) == 0) return E_INVALIDARG;
        wire::request req;
        req.k = wire::kind::find_base;
        req.key = bstr_view(key);
        wire::reply rep;
        return give_reference(rep, link_->call(req, rep), out);
    }

private:
    module_lock module_;
    std::shared_ptr<link> link_;
};

class remote_norv : public com_object<remote_norv, NorvCore::INorv> {
public:
    explicit remote_norv(std::shared_ptr<link> l) : link_(std::move(l)) {}

    HRESULT get_IssueDate(DATE* out) override { return date(wire::kind::issue_date, out); }
    HRESULT get_MinBaseDate(DATE* out) override { return date(wire::kind::min_base_date, out); }
    HRESULT get_BaseCollection(NorvCore::IBaseCollection** out) override {
        if (!out) return E_POINTER;
        // Makes a new local proxy without a request, so this succeeds even when the link is
        // already broken; the loss shows at the first call on the collection.
        return com_guarded([&] {
            *out = remote_collection::create<NorvCore::IBaseCollection>(link_);
            return S_OK;
        });
    }
    HRESULT GetBaseView(NorvCore::IBaseReference*, VARIANT_BOOL, VARIANT_BOOL,
                        NorvCore::IBaseViewThread** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return E_NOTIMPL;  // a city window's objects stay in their process
    }
    HRESULT get_ProcessId(int32_t* out) override {
        if (!out) return E_POINTER;
        wire::request req;
        req.k = wire::kind::process_id;
        wire::reply rep;
        HRESULT hr = link_->call(req, rep);
        // On any other result the caller's variable keeps its old value.
        if (hr == S_OK) *out = rep.number;
        return hr;
    }
    HRESULT get_MarkerWindow(OLE_HANDLE* out) override {
        if (!out) return E_POINTER;
        *out = 0;
        return S_FALSE;  // the instance's window is no window of this process
    }
    // Copies the arguments into one request, checks its size, sends it and waits while the
    // instance carries it out. The result is made empty first, so the caller can clear it after
    // any failure.
    HRESULT ExecuteCommandLine(NorvCore::ICommandLine* line, VARIANT* result) override {
        if (!result) return E_POINTER;
        VariantInit(result);
        if (!line) return E_INVALIDARG;
        return com_guarded([&]() -> HRESULT {
            wire::request req;
            req.k = wire::kind::execute_command_line;
            int32_t count = 0;
            check_hresult(line->get_ArgumentCount(&count));
            // The sign is tested first, because a negative count cast to size_t would be huge. The
            // upper limit is the one encode_request applies, checked here before any argument is
            // fetched.
            if (count < 0 || static_cast<std::size_t>(count) > wire::kMaxArguments)
                return E_INVALIDARG;
            for (int32_t i = 0; i < count; ++i) {
                _variant_t v;
                check_hresult(line->get_ArgumentValue(i, &v));
                req.arguments.push_back(std::move(v));
            }
            // The window the instance brings up answers this start's launch.
            if (const char* id = std::getenv("DESKTOP_STARTUP_ID"))
                req.startup_id = unicore::from_utf8(id);
            // This frame only measures the request; link::call encodes it again. Measuring here
            // gives the user a reason and leaves the link untouched. A text takes two bytes per
            // unit, so one of 40,000 units already exceeds 64 KiB. The size in the message is
            // written by hand and must follow kHandoffMaxFrame.
            std::string frame;
            if (!wire::encode_request(req, frame)) return E_INVALIDARG;
            if (frame.size() > platform::kHandoffMaxFrame) {
                SetCallFailure(u"Командная строка слишком длинная: запущенной программе "
                               u"передаётся не больше 64 КиБ.");
                return E_INVALIDARG;
            }
            wire::reply rep;
            HRESULT hr = link_->call(req, rep);
            // S_FALSE counts as success here and brings a value too. Detach hands the value's
            // contents to the caller, so that the reply's destructor does not free them. Among
            // failures, the instance's own text comes before the general message about a lost
            // connection.
            if (SUCCEEDED(hr)) {
                *result = rep.value.Detach();
            } else if (!rep.failure.empty()) {
                SetCallFailure(rep.failure);
            } else if (link_->broken()) {
                SetCallFailure(u"Связь с запущенной программой прервалась.");
            }
            return hr;
        });
    }

private:
    HRESULT date(wire::kind k, DATE* out) {
        if (!out) return E_POINTER;
        wire::request req;
        req.k = k;
        wire::reply rep;
        HRESULT hr = link_->call(req, rep);
        if (hr == S_OK) *out = rep.date;
        return hr;
    }
    module_lock module_;
    std::shared_ptr<link> link_;
};

// A root over a connection that has said hello, or null.  The greeting is
// answered by the instance's connection thread at once: an instance that
// does not answer it within greeting_ms is hung, and is not waited for.
// turned_away is set when the instance closed the connection unanswered.
NorvCore::INorvPtr greet_once(std::unique_ptr<platform::handoff_channel> channel,
                              int greeting_ms, bool& turned_away) {
    // On failure this is the only owner of the link, so returning closes the connection; on
    // success the root takes a share.
    auto l = std::make_shared<link>(std::move(channel));
    wire::request hello;
    hello.k = wire::kind::hello;
    hello.number = wire::kProtocolVersion;
    wire::reply rep;
    turned_away = false;
    // A late, malformed or failing answer leaves turned_away false, so greet does not try again.
    if (l->call(hello, rep, greeting_ms) != S_OK) {
        turned_away = l->turned_away();
        return nullptr;
    }
    // The false means no extra AddRef: the smart pointer takes over the reference that create
    // made.
    return NorvCore::INorvPtr(remote_norv::create<NorvCore::INorv>(l), false);
}

// Greets over channel; an instance that turns the start away (all its places
// taken) is asked again on new connections until greeting_ms have passed.
NorvCore::INorvPtr greet(std::unique_ptr<platform::handoff_channel> channel,
                         const std::string& folder, int greeting_ms) {
    using clock = std::chrono::steady_clock;
    // One deadline covers all attempts, and the steady clock keeps it unaffected by changes of the
    // system time.
    auto deadline = clock::now() + std::chrono::milliseconds(greeting_ms);
    auto pause = std::chrono::milliseconds(5);
    for (;;) {
        // Each attempt gets only what remains: after 300 ms of 20000, the next may wait 19700. If
        // nothing is left, the max below still passes 1 ms rather than zero or a negative time.
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - clock::now())
                                        .count());
        bool turned_away = false;
        if (NorvCore::INorvPtr root = greet_once(std::move(channel), std::max(left, 1), turned_away))
            return root;
        if (!turned_away || clock::now() >= deadline) return nullptr;
        std::this_thread::sleep_for(pause);
        // The waits between attempts grow 5, 10, 20, 40, 80 and then stay at 100 ms, so a busy
        // instance is not flooded with connections.
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
        int error = 0;
        // The move into greet_once left channel empty; it must hold a new connection before the
        // loop goes round.
        while (!(channel = platform::handoff_connect(folder, &error))) {
            if (clock::now() >= deadline) return nullptr;
            std::this_thread::sleep_for(pause);
        }
    }
}

// ENOENT means there is no socket in the folder, ECONNREFUSED that one is there but no process
// accepts on it. Only these permit starting a server; another error, such as a denied access, does
// not show that no instance runs.
bool nobody_listens(int error) {
    return error == ENOENT || error == ECONNREFUSED;
}

}  // namespace

void set_server_start_refusal(const std::string& reason) {
    std::lock_guard lock(program_mutex());
    start_refusal() = reason;
}

// An empty path goes back to the running executable.
void set_server_program(const std::string& path) {
    std::lock_guard lock(program_mutex());
    chosen_program() = path;
}

// Returns a copy made under the lock, so a later set_server_program cannot change it in the
// caller's hands.
std::string server_program() {
    {
        std::lock_guard lock(program_mutex());
        if (!chosen_program().empty()) return chosen_program();
    }
    return platform::executable_path();
}

// Returns a greeted root or throws; it does not return null. An instance that accepts the
// connection but fails the greeting is reported, and no second server is started beside it.
NorvCore::INorvPtr ConnectRunningInstance(bool start, int greeting_ms) {
    int error = 0;
    std::string folder = platform::runtime_folder(&error);
    if (folder.empty())
        throw std::runtime_error(std::string("нет личной папки программы: ") +
                                 std::strerror(error));
    if (auto channel = platform::handoff_connect(folder, &error)) {
        if (NorvCore::INorvPtr root = greet(std::move(channel), folder, greeting_ms))
            return root;
        throw std::runtime_error("запущенная программа не отвечает");
    }
    if (!nobody_listens(error) || !start)
        throw std::runtime_error(std::string("нет связи с запущенной программой: ") +
                                 std::strerror(error));
    // Copied out under the lock, which is released before the throw. It is looked at only here, so
    // a refusal does not hinder reaching an instance that already runs.
    std::string refusal;
    {
        std::lock_guard lock(program_mutex());
        refusal = start_refusal();
    }
    if (!refusal.empty()) throw std::runtime_error(refusal);
    std::string program = server_program();
    // -Embedding is COM's customary switch for a program started as a server. The log's name is
    // appended directly, so the folder must end in '/'.
    pid_t pid = platform::spawn_detached(program, {"-Embedding"}, folder + "server.log", &error);
    if (pid < 0)
        throw std::runtime_error("не удалось запустить " + program + ": " + std::strerror(error));
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(kServerStartMilliseconds);
    bool ended = false;
    int status = 0;
    auto pause = std::chrono::milliseconds(1);
    while (clock::now() < deadline) {
        if (auto channel = platform::handoff_connect(folder, &error)) {
            // The greeting has its own time on top of the wait for the server: with the defaults,
            // up to about 40 seconds together.
            if (NorvCore::INorvPtr root = greet(std::move(channel), folder, greeting_ms))
            return root;
            throw std::runtime_error("запущенная программа не отвечает");
        }
        if (!nobody_listens(error)) break;
        // WNOHANG makes this a poll that gives 0 while the server runs. Once the process has been
        // collected its number may be reused, so ended prevents asking again. Of two starts at the
        // same moment, the one whose server exits with 0 goes on and connects to the other's.
        if (!ended && waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            // Ended early: another server took the socket (go on asking),
            // or it could not start (say so).
            if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) break;
        }
        std::this_thread::sleep_for(pause);
        // Starts at 1 ms to notice a quick server soon, then doubles up to 50 ms.
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    // The loop also ends at the deadline or on another connection error, so the exit status is
    // tested again to point to the log only when the server really failed.
    if (ended && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        throw std::runtime_error(
            "программа-сервер завершилась, не начав работу (журнал: " + folder + "server.log)");
    throw std::runtime_error("запущенная программа не ответила вовремя");
}

}  // namespace NorvShell
