// The tests' private X server: each start picks a display of its own, a
// start that fails (a display number taken by a parallel test, a server
// that ends at once) is tried again, and the display given out answers.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/saved_environment.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace {

bool have_xvfb() {
    return system("command -v Xvfb >/dev/null 2>&1") == 0;
}

// A client that stays connected to the display (the server, started with
// -terminate, ends when its last client goes).
struct client {
    explicit client(const std::string& display) : d(XOpenDisplay(display.c_str())) {}
    ~client() {
        if (d) XCloseDisplay(d);
    }
    Display* d;
};

TEST(PrivateXvfb, StartsAgainWhenTheFirstServerFails) {
    if (!have_xvfb()) GTEST_SKIP() << "no Xvfb";
    // An Xvfb first in PATH that fails its first start, as a server does
    // whose display number a parallel test took, and then is the real one.
    norv_test::temp_dir dir;
    std::string fake = dir / "Xvfb";
    std::string count = dir / "starts";
    std::string real = "/usr/bin/Xvfb";
    if (FILE* p = popen("command -v Xvfb", "r")) {
        char buf[512];
        if (fgets(buf, sizeof buf, p)) real = std::string(buf, strcspn(buf, "\n"));
        pclose(p);
    }
    {
        std::ofstream s(fake);
        s << "#!/bin/sh\n"
          << "echo x >> '" << count << "'\n"
          << "if [ \"$(wc -l < '" << count << "')\" -eq 1 ]; then\n"
          << "  echo '_XSERVTransSocketUNIXCreateListener: ...SocketCreateListener() failed' >&2\n"
          << "  exit 1\n"
          << "fi\n"
          << "exec '" << real << "' \"$@\"\n";
    }
    chmod(fake.c_str(), 0755);
    norv_test::saved_environment env({"PATH"});
    setenv("PATH", (dir.path() + ":" + getenv("PATH")).c_str(), 1);

    norv_test::private_xvfb x;
    ASSERT_TRUE(x.start(320, 240));
    client c(x.display());
    EXPECT_NE(c.d, nullptr) << x.display();
    std::ifstream in(count);
    std::string line;
    int starts = 0;
    while (std::getline(in, line)) ++starts;
    EXPECT_EQ(starts, 2);
}

TEST(PrivateXvfb, ServersStartedTogetherEachGetADisplayOfTheirOwn) {
    if (!have_xvfb()) GTEST_SKIP() << "no Xvfb";
    constexpr int kServers = 6;
    std::vector<std::unique_ptr<norv_test::private_xvfb>> servers;
    for (int i = 0; i < kServers; ++i)
        servers.push_back(std::make_unique<norv_test::private_xvfb>());
    std::vector<std::thread> starts;
    std::vector<int> started(kServers, 0);
    for (int i = 0; i < kServers; ++i)
        starts.emplace_back([&, i] { started[i] = servers[i]->start(160, 120); });
    for (auto& t : starts) t.join();
    std::set<std::string> displays;
    std::vector<std::unique_ptr<client>> clients;
    for (int i = 0; i < kServers; ++i) {
        ASSERT_TRUE(started[i]) << "server " << i;
        clients.push_back(std::make_unique<client>(servers[i]->display()));
        EXPECT_NE(clients.back()->d, nullptr) << servers[i]->display();
        displays.insert(servers[i]->display());
    }
    EXPECT_EQ(displays.size(), std::size_t(kServers));
}

}  // namespace
