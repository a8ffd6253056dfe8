// The hand-off socket of the running instance, its runtime folder, the
// program's random numbers and the start of detached processes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/handoff_socket.h"
#include "platform/shell/private_random.h"
#include "platform/shell/process_spawn.h"
#include "platform/shell/runtime_folder.h"
#include "tests/support/saved_environment.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::frame_result;

TEST(PrivateRandom, UniformOverTheRangeAsked) {
    platform::random_reseed(1234);
    std::map<std::uint32_t, int> counts;
    for (int i = 0; i < 60000; ++i) {
        std::uint32_t v = platform::random_uniform(1, 6);
        ASSERT_GE(v, 1u);
        ASSERT_LE(v, 6u);
        ++counts[v];
    }
    ASSERT_EQ(counts.size(), 6u);
    // The expected count is 60000 / 6 = 10000 with a standard deviation of about 91, so 500 is a
    // wide margin. The fixed seed makes the outcome repeatable.
    for (auto& [v, n] : counts) EXPECT_NEAR(n, 10000, 500) << v;
    // Ranges wider than 15 bits reach their top half too.
    bool high = false;
    // A uniform generator stays in the lower half 100 times running with a chance of about 1 in
    // 2^100.
    for (int i = 0; i < 100 && !high; ++i)
        high = platform::random_uniform(0, 0xFFFFFFFFu) > 0x80000000u;
    EXPECT_TRUE(high);
    EXPECT_EQ(platform::random_uniform(7, 7), 7u);
    // When the bounds are reversed the first one is returned.
    EXPECT_EQ(platform::random_uniform(9, 3), 9u);
    // The same seed gives the same sequence.
    platform::random_reseed(99);
    std::vector<std::uint32_t> a, b;
    for (int i = 0; i < 8; ++i) a.push_back(platform::random_uniform(1, 32768));
    platform::random_reseed(99);
    for (int i = 0; i < 8; ++i) b.push_back(platform::random_uniform(1, 32768));
    EXPECT_EQ(a, b);
    // Leaves the fixed seed behind, so later code in this process does not get a predictable
    // sequence.
    platform::random_reseed_from_system();
}

// Fixture that puts both the runtime folder and the temporary folder used as its fallback inside
// dir_. Only "run" is created; the norv folder below it is left to runtime_folder.
class Runtime : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TMPDIR", dir_.path().c_str(), 1);
        setenv(platform::kRuntimeFolderVariable, (dir_ / "run").c_str(), 1);
        mkdir((dir_ / "run").c_str(), 0700);
    }
    norv_test::saved_environment env_{platform::kRuntimeFolderVariable};
    norv_test::temp_dir dir_;
};

TEST_F(Runtime, FolderUnderTheRuntimeVariable) {
    int error = 0;
    EXPECT_EQ(platform::runtime_folder(&error), dir_ / "run/norv/");
    struct stat st {};
    // lstat does not follow links, so this looks at the entry itself.
    ASSERT_EQ(lstat((dir_ / "run/norv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A folder left open to others is narrowed again.
    chmod((dir_ / "run/norv").c_str(), 0755);
    EXPECT_EQ(platform::runtime_folder(), dir_ / "run/norv/");
    ASSERT_EQ(lstat((dir_ / "run/norv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Runtime, FallbackWhenTheVariableIsMissingOrRelative) {
    // The fallback path carries the user id, so users who share a temporary folder get different
    // names.
    std::string fallback = dir_ / ("norv-" + std::to_string(getuid()) + "/runtime/");
    unsetenv(platform::kRuntimeFolderVariable);
    EXPECT_EQ(platform::runtime_folder(), fallback);
    // A relative path would depend on the current directory, so it is treated like a missing
    // variable.
    setenv(platform::kRuntimeFolderVariable, "relative/run", 1);
    EXPECT_EQ(platform::runtime_folder(), fallback);
}

TEST_F(Runtime, LinkInThePlaceIsRefused) {
    // The link may be made before its target exists. The target is then a private folder of the
    // same user, so the refusal is due to the link alone.
    ASSERT_EQ(symlink((dir_ / "elsewhere").c_str(), (dir_ / "run/norv").c_str()), 0);
    mkdir((dir_ / "elsewhere").c_str(), 0700);
    int error = 0;
    EXPECT_EQ(platform::runtime_folder(&error), "");
    EXPECT_EQ(error, EPERM);
}

// A raw client that writes what it likes.
int raw_connect(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; with the structure zeroed above, the path
    // is terminated in any case.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void raw_send(int fd, const std::string& bytes) {
    // Sends the bytes with no length put in front. MSG_NOSIGNAL turns a closed peer into an error
    // instead of a SIGPIPE that would end the test program.
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
}

TEST_F(Runtime, OneServerPerFolderAndStaleSocketsGo) {
    std::string folder = platform::runtime_folder();
    // A socket file left by a server that died.
    { std::ofstream(folder + platform::kHandoffSocketName) << "stale"; }
    int error = 0;
    // Opening must clear away the leftover, here an ordinary file, and put a real socket in its
    // place.
    auto server = platform::handoff_server::open(folder, &error);
    ASSERT_TRUE(server) << error;
    struct stat st {};
    ASSERT_EQ(lstat(server->socket_path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // While the first server lives a second one for the same folder is refused, and the error
    // tells this from other failures.
    EXPECT_EQ(platform::handoff_server::open(folder, &error), nullptr);
    EXPECT_EQ(error, EWOULDBLOCK);
    server.reset();
    // Gone with its server: the socket file, and the lock for the next one.
    EXPECT_NE(access((folder + platform::kHandoffSocketName).c_str(), F_OK), 0);
    EXPECT_EQ(platform::handoff_connect(folder, &error), nullptr);
    EXPECT_TRUE(error == ENOENT || error == ECONNREFUSED) << error;
    EXPECT_TRUE(platform::handoff_server::open(folder, &error));
}

TEST_F(Runtime, FramesBothWays) {
    std::string folder = platform::runtime_folder();
    auto server = platform::handoff_server::open(folder);
    ASSERT_TRUE(server);
    // The handler loops until the client leaves or a reply fails. The timeout of -1 waits for the
    // next frame without limit.
    server->start([](platform::handoff_channel& c) {
        std::string payload;
        while (c.receive_frame(payload, -1) == frame_result::ok)
            if (!c.send_frame("echo:" + payload)) return;
    });
    int error = 0;
    auto client = platform::handoff_connect(folder, &error);
    ASSERT_TRUE(client) << error;
    EXPECT_EQ(client->peer_uid(), geteuid());
    // The reply is five bytes longer because of "echo:", so this payload makes the reply exactly
    // the largest frame allowed.
    std::string big(platform::kHandoffMaxFrame - 5, 'x');
    // The second payload starts with a NUL, so its length is given explicitly; it shows that
    // frames are not cut at a NUL.
    for (const std::string& p : {std::string("a"), std::string("\0\1\2", 3), big}) {
        ASSERT_TRUE(client->send_frame(p));
        std::string reply;
        ASSERT_EQ(client->receive_frame(reply, 20000), frame_result::ok);
        EXPECT_EQ(reply, "echo:" + p);
    }
    // Empty and oversized payloads are refused by the sender; BadFrames shows the receiver
    // refusing such lengths too.
    EXPECT_FALSE(client->send_frame(""));
    EXPECT_FALSE(client->send_frame(std::string(platform::kHandoffMaxFrame + 1, 'y')));
}

TEST(Frames, FrameInPiecesArrivesWhole) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    platform::handoff_channel reader(sv[0]);
    std::thread writer([fd = sv[1]] {
        // The pieces come apart; whichever order the reader sees them in,
        // the frame is whole.
        const std::string pieces[] = {std::string("\x06", 1), std::string("\0\0\0ab", 5), "cd",
                                      "ef"};
        for (const std::string& p : pieces) {
            send(fd, p.data(), p.size(), MSG_NOSIGNAL);
            usleep(20000);
        }
        close(fd);
    });
    std::string payload;
    EXPECT_EQ(reader.receive_frame(payload, 20000, 20000), frame_result::ok);
    EXPECT_EQ(payload, "abcdef");
    writer.join();
    // The writer closed between frames, so this is a plain end and not a broken frame.
    EXPECT_EQ(reader.receive_frame(payload, 20000), frame_result::closed);
}

TEST_F(Runtime, BadFramesCloseOnlyTheirConnection) {
    std::string folder = platform::runtime_folder();
    // What the handlers note outlives the server, whose threads write it.
    std::mutex m;
    std::vector<frame_result> seen;
    auto server = platform::handoff_server::open(folder);
    ASSERT_TRUE(server);
    server->start([&](platform::handoff_channel& c) {
        std::string payload;
        for (;;) {
            // Waiting for a frame to begin has no limit; the last argument bounds how long a peer
            // may stall inside one.
            frame_result r = c.receive_frame(payload, -1, 300);
            {
                std::lock_guard l(m);
                seen.push_back(r);
            }
            if (r != frame_result::ok) return;
            c.send_frame("ok");
        }
    });
    // Polls until n results are noted, for about 2000 * 10 ms = 20 s at most. The lock is released
    // before each sleep so the handlers can add theirs.
    auto wait_seen = [&](std::size_t n) {
        for (int i = 0; i < 2000; ++i) {
            {
                std::lock_guard l(m);
                if (seen.size() >= n) return true;
            }
            usleep(10000);
        }
        return false;
    };
    struct bad {
        std::string bytes;
        frame_result result;
    };
    std::string huge_length("\xFF\xFF\xFF\x7F", 4), zero_length("\0\0\0\0", 4);
    const bad cases[] = {
        {huge_length + "garbage", frame_result::too_large},
        {zero_length, frame_result::too_large},
        {std::string("\x10\0\0\0abc", 7), frame_result::broken},  // ends inside the frame
        {std::string("\x05\0", 2), frame_result::broken},         // inside the length
        {"", frame_result::closed},                               // connects and leaves
    };
    std::size_t expected = 0;
    for (const bad& b : cases) {
        int fd = raw_connect(server->socket_path());
        ASSERT_GE(fd, 0);
        if (!b.bytes.empty()) raw_send(fd, b.bytes);
        // Closing the sending side lets the handler see the end of the input. An unacceptable
        // length needs no such end, as its four bytes already decide the result.
        if (b.result != frame_result::too_large) shutdown(fd, SHUT_WR);
        // Each connection adds exactly one result here, so waiting for the running count makes
        // seen.back() the result of this case.
        ASSERT_TRUE(wait_seen(++expected));
        close(fd);
        std::lock_guard l(m);
        EXPECT_EQ(seen.back(), b.result) << expected;
    }
    // A peer that stops inside a frame is given up after the stall time.
    int slow = raw_connect(server->socket_path());
    // Announces 8 bytes, sends 2 and keeps the connection open, so only the stall limit can end
    // the wait.
    raw_send(slow, std::string("\x08\0\0\0ab", 6));
    ASSERT_TRUE(wait_seen(++expected));
    {
        std::lock_guard l(m);
        EXPECT_EQ(seen.back(), frame_result::timeout);
    }
    close(slow);
    // The server still serves a well-behaved client.
    auto client = platform::handoff_connect(folder);
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->send_frame("hi"));
    std::string reply;
    EXPECT_EQ(client->receive_frame(reply, 20000), frame_result::ok);
    EXPECT_EQ(reply, "ok");
}

// The handlers block in receive_frame without a time limit, so stop has to wake them itself.
TEST_F(Runtime, StopWakesBlockedConnectionsAndTheLimitHolds) {
    std::string folder = platform::runtime_folder();
    auto server = platform::handoff_server::open(folder);
    ASSERT_TRUE(server);
    std::atomic<int> served{0};
    server->start(
        [&](platform::handoff_channel& c) {
            ++served;
            std::string payload;
            while (c.receive_frame(payload, -1) == frame_result::ok) {
            }
        },
        2);
    auto a = platform::handoff_connect(folder);
    auto b = platform::handoff_connect(folder);
    ASSERT_TRUE(a && b);
    // Both places must be taken before the third client connects, or it could be served instead of
    // one of them.
    for (int i = 0; i < 2000 && served.load() < 2; ++i) usleep(10000);
    ASSERT_EQ(served.load(), 2);
    // The third is closed unserved.
    auto c = platform::handoff_connect(folder);
    // Connecting still succeeds at the limit; the refusal shows only as a closed connection on the
    // first read.
    ASSERT_TRUE(c);
    std::string reply;
    EXPECT_EQ(c->receive_frame(reply, 20000), frame_result::closed);
    EXPECT_EQ(server->active_connections(), 2);
    server->stop();  // returns although both handlers were waiting
    EXPECT_EQ(server->active_connections(), 0);
    // After the stop the client sees an orderly close and not a timeout.
    EXPECT_EQ(a->receive_frame(reply, 20000), frame_result::closed);
}

TEST(Spawn, DetachedProcessWithItsOwnDescriptors) {
    norv_test::temp_dir dir;
    std::string exe = platform::executable_path();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe[0], '/');
    EXPECT_EQ(access(exe.c_str(), X_OK), 0);

    int error = 0;
    // A bare program name is refused with EINVAL, not looked up in PATH.
    EXPECT_EQ(platform::spawn_detached("ls", {}, "", &error), -1);
    EXPECT_EQ(error, EINVAL);

    // A descriptor this process holds without close-on-exec stays here.
    int p[2];
    // pipe sets no close-on-exec flag, so without care in spawn_detached both ends would be open
    // in the new process.
    ASSERT_EQ(pipe(p), 0);
    std::string log = dir / "log";
    // An argument that a shell would have expanded arrives as it is.
    pid_t pid = platform::spawn_detached("/bin/ls", {"/proc/self/fd", "$HOME;*"}, log, &error);
    ASSERT_GT(pid, 0) << error;
    int status = 0;
    // Waiting makes the log complete before it is read. The exit status is not checked, since ls
    // fails on the missing name.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(p[0]);
    close(p[1]);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    // ls lists its own descriptors: 0 to 2 and the one of the listing.
    std::istringstream lines(text.str());
    std::string line;
    std::vector<std::string> fds;
    // Descriptor entries start with a digit; the heading and the error message of ls do not.
    while (std::getline(lines, line))
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) fds.push_back(line);
    // With both pipe ends inherited there would be six entries.
    EXPECT_LE(fds.size(), 4u) << text.str();
    EXPECT_NE(text.str().find("$HOME;*"), std::string::npos) << text.str();
    struct stat st {};
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
