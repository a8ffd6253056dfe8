// The root's calls between processes: the frames of the protocol, the
// serving end over a stand-in root, the reaching end, and peers that send
// what they like.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/com/bstr_t.h"
#include "platform/com/com_object.h"
#include "platform/shell/handoff_socket.h"
#include "shell/app/call_failure.h"
#include "shell/app/command_line.h"
#include "shell/app/remote_protocol.h"
#include "shell/app/remote_root.h"
#include "shell/app/root_server.h"
#include "shell/collection/base_collection.h"
#include "tests/shell/app/app_fixture.h"
#include "tests/shell/app/stand_in_root.h"
#include "tests/support/xvfb.h"

namespace {

using namespace app_test;
namespace wire = NorvShell::wire;

// Each value is encoded and decoded again, and must come back with its type and its place among
// the seven arguments. The byte is the exception: it has no form of its own in the frame and
// returns as the string "9". The empty value at the end must still count as an argument.
TEST(Wire, RequestsAndRepliesRoundTrip) {
    wire::request req;
    req.k = wire::kind::execute_command_line;
    req.arguments.emplace_back(std::u16string_view(u"Казань"));
    req.arguments.emplace_back(int32_t(-5));
    req.arguments.emplace_back(true);
    req.arguments.emplace_back(2.5);
    req.arguments.emplace_back(39570.0, VT_DATE);
    req.arguments.emplace_back(uint8_t(9));  // travels as text
    req.arguments.emplace_back();
    std::string bytes;
    ASSERT_TRUE(wire::encode_request(req, bytes));
    wire::request back;
    ASSERT_TRUE(wire::decode_request(bytes, back));
    ASSERT_EQ(back.arguments.size(), 7u);
    EXPECT_EQ(bstr_view(back.arguments[0].bstrVal), u"Казань");
    EXPECT_EQ(back.arguments[1].lVal, -5);
    EXPECT_EQ(back.arguments[2].vt, VT_BOOL);
    EXPECT_EQ(back.arguments[3].dblVal, 2.5);
    EXPECT_EQ(back.arguments[4].vt, VT_DATE);
    EXPECT_EQ(bstr_view(back.arguments[5].bstrVal), u"9");
    EXPECT_EQ(back.arguments[6].vt, VT_EMPTY);

    // The decoder is told the kind of call, because what follows the result code depends on it.
    wire::reply rep;
    rep.hr = S_OK;
    rep.reference = {u"Омск", u"Омск (ноябрь 2007)", u"/a/omsk.vldat", 39400};
    ASSERT_TRUE(wire::encode_reply(wire::kind::find_base, rep, bytes));
    wire::reply got;
    ASSERT_TRUE(wire::decode_reply(wire::kind::find_base, bytes, got));
    EXPECT_TRUE(got.has_reference);
    EXPECT_EQ(got.reference.full_name, u"Омск (ноябрь 2007)");
    EXPECT_EQ(got.reference.issue_date, 39400);
    // The reference is still filled in here, yet with S_FALSE only the four bytes of the result
    // code are written. Decoding into the same reply must also turn has_reference back to false.
    rep.hr = S_FALSE;
    ASSERT_TRUE(wire::encode_reply(wire::kind::find_base, rep, bytes));
    ASSERT_TRUE(wire::decode_reply(wire::kind::find_base, bytes, got));
    EXPECT_FALSE(got.has_reference);
    EXPECT_EQ(bytes.size(), 4u);
}

TEST(Wire, MalformedFramesAreRefused) {
    // The lengths are given because the frames contain zero bytes, at which a plain literal would
    // end.
    std::string ok_hello("\x01\x01\0\0\0", 5);
    std::string huge_text("\x08\xFF\xFF\xFF\x7F", 5);
    std::string many_args = std::string("\x09", 1) + std::string("\x01\x10\0\0", 4);
    const std::string bad[] = {
        "",
        std::string("\x00", 1),
        std::string("\x0A", 1),                // unknown kind
        ok_hello.substr(0, 4),                 // cut short
        ok_hello + "x",                        // something left over
        huge_text,                             // a text longer than the frame
        std::string("\x08\x02\0\0\0a\0b", 8),  // half a unit missing
        many_args,                             // more arguments than allowed
        std::string("\x09\x01\0\0\0\x07", 6),  // unknown value tag
        std::string("\x09\x02\0\0\0\x00", 6),  // fewer arguments than said
    };
    for (const std::string& b : bad) {
        wire::request r;
        EXPECT_FALSE(wire::decode_request(b, r)) << b.size();
    }
    // Three bytes cannot hold the four-byte result code. Four zero bytes are a full S_OK, but a
    // successful process_id reply must also bring the number, so that is refused too.
    wire::reply r;
    EXPECT_FALSE(wire::decode_reply(wire::kind::process_id, std::string("\0\0\0", 3), r));
    EXPECT_FALSE(wire::decode_reply(wire::kind::process_id, std::string("\0\0\0\0", 4), r));
}

// What the stand-in root was given.
std::mutex lines_mutex;
// Guarded by lines_mutex, since the server's side appends while the test's thread reads. SetUp
// clears it without the lock because no server runs yet.
std::vector<std::vector<std::u16string>> lines;

// Stands for the root's ExecuteCommandLine. It records the arguments as text and returns their
// count, so two arguments give 2. An empty line is recorded as well, but then a reason is set
// before E_FAIL is returned, which lets the tests follow that reason to the caller.
HRESULT note_line(NorvCore::ICommandLine* line, VARIANT* result) {
    int32_t n = 0;
    line->get_ArgumentCount(&n);
    std::vector<std::u16string> args;
    for (int32_t i = 0; i < n; ++i) args.push_back(NorvUtil::argument_text(line, i));
    std::lock_guard l(lines_mutex);
    lines.push_back(args);
    result->vt = VT_I4;
    result->lVal = n;
    if (args.empty()) NorvShell::SetCallFailure(u"Пустая командная строка.");
    return args.empty() ? E_FAIL : S_OK;
}

using shell_test::stand_in_root;

class Handoff : public AppWorld {
protected:
    // The base SetUp must come first: it points the runtime folder variable at the temporary
    // folder before runtime_folder() is asked.
    void SetUp() override {
        AppWorld::SetUp();
        lines.clear();
        folder_ = platform::runtime_folder();
        server_ = NorvShell::RootServer::Start(
            folder_,
            [] {
                // The pointer adopts the reference from create; one more would keep the root alive
                // and fail the count in TearDown.
                return NorvCore::INorvPtr(stand_in_root::create<NorvCore::INorv>(note_line), false);
            },
            [](NorvCore::INorvPtr& r) { r = nullptr; });
        ASSERT_TRUE(server_);
    }
    // The server goes first, so that its connections have let go of their roots before the count
    // is checked and before the folders are taken down. The program path is cleared so that one
    // test's setting does not reach the next.
    void TearDown() override {
        server_.reset();
        EXPECT_EQ(stand_in_root::alive.load(), 0);
        NorvShell::set_server_program("");
        AppWorld::TearDown();
    }
    // The server notices a closed connection in its own time, so both conditions are polled
    // instead of checked once: no connection is left, and no root is left alive.
    bool wait_idle() {
        return norv_test::pump_until(
            [] {},
            [&] { return server_->active_connections() == 0 && stand_in_root::alive.load() == 0; });
    }
    std::string folder_;
    std::unique_ptr<NorvShell::RootServer> server_;
};

TEST_F(Handoff, TheRootOfTheRunningInstance) {
    // The cities are written before connecting, so that the collection asked for later finds both
    // files.
    city("prog/kazan.vldat", u"Казань");
    city("prog/omsk.vldat", u"Омск");
    NorvCore::INorvPtr root = NorvShell::ConnectRunningInstance(false);
    ASSERT_TRUE(root);
    int32_t pid = 0;
    ASSERT_EQ(root->get_ProcessId(&pid), S_OK);
    EXPECT_EQ(pid, 4242);
    DATE d = 0;
    ASSERT_EQ(root->get_IssueDate(&d), S_OK);
    EXPECT_EQ(d, 39570);
    // Set to a nonzero value so that the 0 checked below must have been written by the call.
    // GetBaseView, in contrast, is not carried over the connection and answers E_NOTIMPL.
    OLE_HANDLE marker = 7;
    EXPECT_EQ(root->get_MarkerWindow(&marker), S_FALSE);
    EXPECT_EQ(marker, 0u);
    NorvCore::IBaseViewThreadPtr view;
    EXPECT_EQ(root->GetBaseView(nullptr, VARIANT_TRUE, VARIANT_TRUE, &view), E_NOTIMPL);

    NorvCore::IBaseCollectionPtr c;
    ASSERT_EQ(root->get_BaseCollection(&c), S_OK);
    EXPECT_EQ(collection_test::full_names(c),
              (std::vector<std::u16string>{u"Казань (ноябрь 2007)", u"Омск (ноябрь 2007)"}));
    NorvCore::IBaseReferencePtr omsk;
    // Lower case on purpose: the name is found whatever its case.
    _bstr_t key(u"омск");
    ASSERT_EQ(c->FindBase(key.raw(), &omsk), S_OK);
    _bstr_t path;
    omsk->get_FullPath(path.GetAddress());
    EXPECT_EQ(path.view(), wide(program_ + "/omsk.vldat"));
    _bstr_t nowhere(u"Нигде");
    NorvCore::IBaseReferencePtr none;
    // A name that is not there is no error: S_FALSE crosses the connection as it is.
    EXPECT_EQ(c->FindBase(nowhere.raw(), &none), S_FALSE);

    _variant_t result;
    ASSERT_EQ(
        root->ExecuteCommandLine(NorvUtil::CommandLineFromArguments({u"Омск", u"!clear"}), &result),
        S_OK);
    // note_line returns the argument count, so the 2 shows that both arguments arrived and the
    // result came back.
    EXPECT_EQ(result.lVal, 2);
    // A failure's reason travels with it, and is taken once.
    EXPECT_EQ(root->ExecuteCommandLine(NorvUtil::CommandLineFromArguments({}), &result), E_FAIL);
    EXPECT_EQ(NorvShell::TakeCallFailure(), u"Пустая командная строка.");
    EXPECT_EQ(NorvShell::TakeCallFailure(), u"");
    // A command line larger than a frame is refused before it is sent, with
    // a word, and the connection stays.
    EXPECT_EQ(root->ExecuteCommandLine(
                  NorvUtil::CommandLineFromArguments({u"Омск", std::u16string(40000, u'я')}),
                  &result),
              E_INVALIDARG);
    // 40000 characters at two bytes each make 80000 bytes, beyond the 65536 of the limit named in
    // the message.
    EXPECT_NE(NorvShell::TakeCallFailure().find(u"64 КиБ"), std::u16string::npos);
    int32_t still = 0;
    EXPECT_EQ(root->get_ProcessId(&still), S_OK);
    std::lock_guard l(lines_mutex);
    // The first line recorded is the one with two arguments; the empty line comes after it, and
    // the oversized one was not sent.
    EXPECT_EQ(lines.front(), (std::vector<std::u16string>{u"Омск", u"!clear"}));
}

TEST_F(Handoff, TheConnectionHoldsTheRootWhileItIsOpen) {
    NorvCore::INorvPtr root = NorvShell::ConnectRunningInstance(false);
    // Checked without waiting: the root must exist by the time ConnectRunningInstance returns. Its
    // release may come later, hence wait_idle below.
    EXPECT_EQ(stand_in_root::alive.load(), 1);
    root = nullptr;
    EXPECT_TRUE(wait_idle());
}

// A raw peer that writes what it likes and reads the answer, if any.
class raw_peer {
public:
    explicit raw_peer(const std::string& folder) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // Joined without a separator, so the folder and the socket name must supply the slash
        // between them.
        std::string path = folder + platform::kHandoffSocketName;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~raw_peer() { close(fd_); }
    bool connected() const { return connected_; }
    // Closes only the sending half: the server sees the end of the input, while this side can
    // still read its answer and its close.
    void stop_sending() { shutdown(fd_, SHUT_WR); }
    // The server may already have closed the connection; without MSG_NOSIGNAL such a write would
    // raise SIGPIPE and end the whole test program.
    void send_bytes(const std::string& b) { send(fd_, b.data(), b.size(), MSG_NOSIGNAL); }
    // Puts a four-byte length before the payload, lowest byte first: a payload of 5 bytes is
    // preceded by 05 00 00 00. Tests that need a false length use send_bytes instead.
    void frame(const std::string& payload) {
        std::string f(4, '\0');
        for (int i = 0; i < 4; ++i) f[i] = char((payload.size() >> (8 * i)) & 0xFF);
        send_bytes(f + payload);
    }
    // True when the server closed the connection (reading ends).
    bool closed_by_server() {
        // Answers are read and thrown away until the stream ends. A reset counts as closed too,
        // since a server that closes with unread input may cause one. The read has no time limit,
        // so this waits until the server acts.
        char buffer[256];
        for (;;) {
            ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n == 0) return true;
            if (n < 0) return errno == ECONNRESET;
        }
    }

private:
    int fd_;
    bool connected_ = false;
};

TEST_F(Handoff, HostilePeersLeaveTheServerServing) {
    const std::string hello("\x01\x02\0\0\0", 5);
    struct peer_case {
        const char* what;
        std::vector<std::string> frames;
        std::string raw;  // sent after the frames, then this side stops sending
    };
    // The cases go from a broken length, through calls before or after the greeting, to a greeting
    // with another version. In the frame that ends early the length says 64 bytes and only the 7
    // of "partial" follow.
    const peer_case cases[] = {
        {"a length far beyond the limit", {}, std::string("\xFF\xFF\xFF\xFF", 4) + "x"},
        {"a zero length", {}, std::string("\0\0\0\0", 4)},
        {"garbage as the first call", {"\x63garbage"}, ""},
        {"a call before the greeting", {std::string("\x04", 1)}, ""},
        {"a greeting, then garbage", {hello, "\xFE"}, ""},
        {"a greeting, then a call cut short", {hello, std::string("\x06\x01", 2)}, ""},
        {"a frame that ends early", {}, std::string("\x40\0\0\0partial", 11)},
        {"another version, then nothing", {std::string("\x01\x03\0\0\0", 5)}, ""},
    };
    for (const peer_case& c : cases) {
        raw_peer p(folder_);
        ASSERT_TRUE(p.connected()) << c.what;
        for (const std::string& f : c.frames) p.frame(f);
        if (!c.raw.empty()) p.send_bytes(c.raw);
        // Without this the server could go on waiting for the rest of an unfinished frame, and the
        // check below would wait with it.
        p.stop_sending();
        EXPECT_TRUE(p.closed_by_server()) << c.what;
    }
    // An early close, and a peer that greets and leaves.
    { raw_peer quiet(folder_); }
    {
        raw_peer leaver(folder_);
        leaver.frame(hello);
    }
    // None of these peers may leave a connection or a root behind; only then is an ordinary client
    // tried.
    EXPECT_TRUE(wait_idle());
    // Still serving.
    NorvCore::INorvPtr root = NorvShell::ConnectRunningInstance(false);
    int32_t pid = 0;
    ASSERT_EQ(root->get_ProcessId(&pid), S_OK);
    EXPECT_EQ(pid, 4242);
}

TEST_F(Handoff, IteratorsPerConnectionAreBounded) {
    NorvCore::INorvPtr root = NorvShell::ConnectRunningInstance(false);
    NorvCore::IBaseCollectionPtr c;
    ASSERT_EQ(root->get_BaseCollection(&c), S_OK);
    std::vector<NorvCore::IBaseIteratorPtr> held;
    // The vector holds every iterator, so none is released early and the server's count climbs to
    // exactly kMaxIterators. The next request must fail without spoiling the connection.
    for (std::size_t i = 0; i < NorvShell::RootServer::kMaxIterators; ++i) {
        NorvCore::IBaseIteratorPtr it;
        ASSERT_EQ(c->GetBaseIterator(&it), S_OK) << i;
        held.push_back(it);
    }
    NorvCore::IBaseIteratorPtr one_more;
    EXPECT_EQ(c->GetBaseIterator(&one_more), E_FAIL);
    // Dropping the last proxy must free its place on the server before the next request is
    // handled, as that request follows at once with no wait.
    held.pop_back();  // released on the server too
    EXPECT_EQ(c->GetBaseIterator(&one_more), S_OK);
}

TEST_F(Handoff, NoInstanceAndAServerThatCannotStart) {
    // With the server gone and false passed, nothing is started and the call can only fail. With
    // true, the program set below is started: /bin/false exits at once, which must be reported as
    // a program that ended. A path that does not exist must throw as well.
    server_.reset();
    try {
        NorvShell::ConnectRunningInstance(false);
        ADD_FAILURE() << "reached a server that is gone";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("нет связи"), std::string::npos) << e.what();
    }
    NorvShell::set_server_program("/bin/false");
    try {
        NorvShell::ConnectRunningInstance(true);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("завершилась"), std::string::npos) << e.what();
    }
    NorvShell::set_server_program(dir_ / "no-such-program");
    EXPECT_THROW(NorvShell::ConnectRunningInstance(true), std::runtime_error);
}

TEST_F(Handoff, SilentPeersAreClosedAndLaterStartsGetIn) {
    // More silent peers than the server serves at once: once their
    // greeting time is over they are closed, and a start that was turned
    // away meanwhile asks again and gets in.
    server_.reset();
    // The old server was reset first because both use the same folder. The last argument shortens
    // the greeting time to 300, so the silent peers are dropped soon.
    server_ = NorvShell::RootServer::Start(
        folder_,
        [] { return NorvCore::INorvPtr(stand_in_root::create<NorvCore::INorv>(note_line), false); },
        [](NorvCore::INorvPtr& r) { r = nullptr; }, nullptr, 300);
    ASSERT_TRUE(server_);
    // Held through pointers because a raw_peer closes its descriptor when destroyed: a vector of
    // the objects themselves would copy them as it grows and close sockets still in use.
    std::vector<std::unique_ptr<raw_peer>> silent;
    for (int i = 0; i < 40; ++i) silent.push_back(std::make_unique<raw_peer>(folder_));
    // The limit of 5000 leaves room for several attempts after the greeting time of 300 has run
    // out.
    NorvCore::INorvPtr root = NorvShell::ConnectRunningInstance(false, 5000);
    ASSERT_TRUE(root);
    int32_t pid = 0;
    EXPECT_EQ(root->get_ProcessId(&pid), S_OK);
    // Holds for those that were served and timed out and for those turned away: in both cases the
    // server must have ended the connection.
    for (auto& p : silent) EXPECT_TRUE(p->closed_by_server());
}

TEST_F(Handoff, AnInstanceThatNeverAnswersTheGreetingIsGivenUp) {
    // A server that holds the socket and accepts, but says nothing back
    // (hung, or stopped): a later start must not wait for it without end.
    server_.reset();
    auto silent = platform::handoff_server::open(folder_);
    ASSERT_TRUE(silent);
    // Reads each frame without a time limit and sends nothing back. The loop ends when
    // receive_frame gives something other than ok, as when the caller gives up and closes.
    silent->start([](platform::handoff_channel& c) {
        std::string payload;
        while (c.receive_frame(payload, -1) == platform::frame_result::ok) {
        }
    });
    try {
        // The server accepts, so connecting works and only the wait for an answer can fail; the
        // message must therefore differ from the one for no connection at all.
        NorvShell::ConnectRunningInstance(false, 200);
        ADD_FAILURE() << "a silent instance answered";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("не отвечает"), std::string::npos) << e.what();
    }
    // Stopped here, before TearDown takes down the folder that holds its socket.
    silent->stop();
}

}  // namespace
