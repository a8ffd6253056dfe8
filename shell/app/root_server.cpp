/*
 * Serves one root object to other processes, frame by frame, over a hand-off socket. Start opens
 * the socket, stores the callbacks and has serve run for each connection; serve then receives,
 * decodes, calls the root, encodes and sends until one of these steps fails. The root is fetched
 * at the greeting and let go through the release callback at the end, and iterators belong to the
 * connection that opened them. serve writes no member of RootServer, so connections share only the
 * callbacks and the timeout.
 */
#include "shell/app/root_server.h"

#include <map>

#include "platform/com/bstr_t.h"
#include "platform/win32/x11_backend.h"
#include "util/utf8.h"
#include "shell/app/call_failure.h"
#include "shell/app/command_line.h"
#include "shell/app/remote_protocol.h"

namespace NorvShell {
namespace {

wire::reference_info info_of(NorvCore::IBaseReference* ref) {
    wire::reference_info info;
    _bstr_t text;
    // A getter that fails leaves its field as wire::reference_info made it, so an answer can be
    // partly filled.
    if (SUCCEEDED(ref->get_Name(text.GetAddress()))) info.name = text.view();
    if (SUCCEEDED(ref->get_FullName(text.GetAddress()))) info.full_name = text.view();
    if (SUCCEEDED(ref->get_FullPath(text.GetAddress()))) info.full_path = text.view();
    ref->get_IssueDate(&info.issue_date);
    return info;
}

}  // namespace

std::unique_ptr<RootServer> RootServer::Start(const std::string& folder, root_source source,
                                              releaser release, int* error,
                                              int greeting_ms) {
    auto server = platform::handoff_server::open(folder, error);
    if (!server) return nullptr;
    std::unique_ptr<RootServer> r(new RootServer());
    r->server_ = std::move(server);
    r->source_ = std::move(source);
    r->release_ = std::move(release);
    r->greeting_ms_ = greeting_ms;
    // The callback keeps a plain pointer: the object is on the heap, so its address stays the same
    // when the unique_ptr is returned. The fields are set before start because a connection may be
    // served before Start returns.
    RootServer* self = r.get();
    r->server_->start([self](platform::handoff_channel& c) { self->serve(c); });
    return r;
}

RootServer::~RootServer() {
    // serve uses source_ and release_, which are declared after server_ and so would be destroyed
    // before it. Stopping first ends the connections while both still exist.
    Stop();
}

void RootServer::Stop() {
    if (server_) server_->stop();
}

int RootServer::active_connections() const {
    return server_ ? server_->active_connections() : 0;
}

void RootServer::serve(platform::handoff_channel& channel) {
    NorvCore::INorvPtr root;
    std::map<std::uint32_t, NorvCore::IBaseIteratorPtr> iterators;
    // Numbers start at 1 and keep rising after a release: open 1 and 2, release 1, and the next is
    // 3. A client still using 1 then gets E_INVALIDARG, not someone else's iterator.
    std::uint32_t next_iterator = 1;
    bool greeted = false;
    std::string payload, answer;
    for (;;) {
        // A client greets at once; afterwards it may stay as long as it
        // holds the root.
        if (channel.receive_frame(payload, greeted ? -1 : greeting_ms_, greeting_ms_) !=
            platform::frame_result::ok)
            break;
        wire::request req;
        if (!wire::decode_request(payload, req)) break;  // a malformed frame ends the connection
        wire::reply rep;
        // Failure is the default, so cases that break early and unknown kinds answer E_FAIL.
        rep.hr = E_FAIL;
        if (req.k == wire::kind::hello) {
            // A second greeting or another protocol version is answered with E_FAIL, but the
            // connection stays open. After a version mismatch greeted is still false, so the next
            // frame is again awaited under the greeting limit.
            if (greeted || req.number != wire::kProtocolVersion) {
                rep.hr = E_FAIL;
            } else {
                greeted = true;
                // An exception from source_ becomes a null root and an E_FAIL answer. Since
                // greeted is already true, the next call ends the connection at the !root test.
                try {
                    root = source_();
                } catch (...) {
                    root = nullptr;
                }
                rep.hr = root ? S_OK : E_FAIL;
                rep.number = static_cast<std::int32_t>(wire::kProtocolVersion);
            }
        } else if (!greeted || !root) {
            break;  // calls before a greeting: not a client of ours
        } else {
            switch (req.k) {
                case wire::kind::issue_date:
                    rep.hr = root->get_IssueDate(&rep.date);
                    break;
                case wire::kind::min_base_date:
                    rep.hr = root->get_MinBaseDate(&rep.date);
                    break;
                case wire::kind::process_id:
                    rep.hr = root->get_ProcessId(&rep.number);
                    break;
                case wire::kind::base_iterator: {
                    // With 64 iterators open, the next request gets E_FAIL until the client
                    // releases one.
                    if (iterators.size() >= kMaxIterators) break;
                    NorvCore::IBaseCollectionPtr collection;
                    NorvCore::IBaseIteratorPtr it;
                    rep.hr = root->get_BaseCollection(&collection);
                    if (SUCCEEDED(rep.hr) && collection) rep.hr = collection->GetBaseIterator(&it);
                    // Success with a null pointer counts as failure, so a number is sent only for
                    // an iterator that exists.
                    if (SUCCEEDED(rep.hr) && it) {
                        rep.number = static_cast<std::int32_t>(next_iterator);
                        iterators[next_iterator++] = it;
                        rep.hr = S_OK;
                    } else {
                        rep.hr = E_FAIL;
                    }
                    break;
                }
                case wire::kind::iterator_next: {
                    auto it = iterators.find(req.number);
                    if (it == iterators.end()) {
                        rep.hr = E_INVALIDARG;
                        break;
                    }
                    NorvCore::IBaseReferencePtr ref;
                    rep.hr = it->second->GetNext(&ref);
                    // Only exactly S_OK carries a reference; another success code, such as
                    // S_FALSE, goes back without one.
                    if (rep.hr == S_OK && ref) rep.reference = info_of(ref);
                    break;
                }
                case wire::kind::iterator_release:
                    rep.hr = iterators.erase(req.number) ? S_OK : E_INVALIDARG;
                    break;
                case wire::kind::find_base: {
                    NorvCore::IBaseCollectionPtr collection;
                    rep.hr = root->get_BaseCollection(&collection);
                    if (FAILED(rep.hr) || !collection) {
                        rep.hr = E_FAIL;
                        break;
                    }
                    _bstr_t key(std::u16string_view(req.key));
                    NorvCore::IBaseReferencePtr ref;
                    rep.hr = collection->FindBase(key.raw(), &ref);
                    if (rep.hr == S_OK && ref) rep.reference = info_of(ref);
                    break;
                }
                case wire::kind::execute_command_line: {
                    NorvUtil::ICommandLinePrivPtr line;
                    if (FAILED(NorvUtil::NorvCommandLine::Create(&line))) break;
                    for (const _variant_t& a : req.arguments) line->PushBack(a);
                    // The window brought up answers the start's launch.
                    win32_x11::set_startup_id(unicore::to_utf8(req.startup_id));
                    _variant_t result;
                    // Drops a failure left by an earlier call, so that the one taken below belongs
                    // to this command line.
                    TakeCallFailure();
                    rep.hr = root->ExecuteCommandLine(line, &result);
                    rep.value = result;
                    if (FAILED(rep.hr)) rep.failure = TakeCallFailure();
                    break;
                }
                default:
                    break;
            }
        }
        if (!wire::encode_reply(req.k, rep, answer) || !channel.send_frame(answer)) break;
    }
    // The iterators go before the root they came from. The root is null when no greeting
    // succeeded, and then there is nothing to release.
    iterators.clear();
    if (root) release_(root);
}

}  // namespace NorvShell
