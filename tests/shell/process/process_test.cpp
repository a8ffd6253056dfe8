// The program as two processes: a user start hands its command line over to
// the running instance (started by the first start) and ends with status
// 0; relative paths are made complete by the starting process; hostile
// peers leave the instance serving; the instance ends when nothing holds it
// any more; registration from the command line.  Under a private Xvfb the
// city windows are seen on the display, closed there, and the instance ends
// after its last window.
#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool, Status) would break it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/com/bstr_t.h"
#include "platform/image/picture.h"
#include "platform/registry/hive_store.h"
#include "platform/shell/handoff_socket.h"
#include "platform/shell/process_spawn.h"
#include "platform/shell/runtime_folder.h"
#include "shell/app/remote_root.h"
#include "tests/shell/collection/collection_fixture.h"
#include "tests/shell/process/display.h"
#include "tests/shell/process/splash_clicker.h"
#include "tests/support/saved_environment.h"
#include "tests/support/small_city.h"
#include "tests/support/splash_city.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"
#include "util/registry.h"
#include "util/utf8.h"

extern char** environ;

namespace process_test {

norv_test::private_xvfb& test_display() {
    static norv_test::private_xvfb server;
    return server;
}

Display*& keeper();

bool display_ready() {
    // The program's windows come and go while the tests look at them: a
    // request about a window that has just gone answers an error, which
    // must not end the test process (the calls then report failure).
    static const bool quiet = [] {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        return true;
    }();
    (void)quiet;
    // The server ends with its last client: a connection of the tests' own
    // keeps it from ending between tests (when the programs of one test have
    // gone and the next test's have not come yet).
    norv_test::private_xvfb& x = test_display();
    if (x.running() && keeper()) return true;
    if (keeper()) XCloseDisplay(keeper());
    keeper() = nullptr;
    if (x.running()) x.stop();
    if (!x.start()) return false;
    keeper() = XOpenDisplay(x.display().c_str());
    return keeper() != nullptr;
}

Display*& keeper() {
    static Display* d = nullptr;
    return d;
}

namespace {
// The server is stopped once every test has run.
struct xvfb_env : ::testing::Environment {
    void TearDown() override {
        if (keeper()) XCloseDisplay(keeper());
        keeper() = nullptr;
        test_display().stop();
    }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new xvfb_env);
}  // namespace

}  // namespace process_test

namespace {

using process_test::eventually;

std::string norv_program() {
    std::string self = platform::executable_path();
    return self.substr(0, self.rfind('/')) + "/norv";
}

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Process : public ::testing::Test {
protected:
    void SetUp() override {
        // Servers started by the program's own starts end up as children
        // of this process, so that their end can be waited for.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        for (const char* d : {"reg", "run", "data", "cities"})
            std::filesystem::create_directories(dir_ / d);
        chmod((dir_ / "run").c_str(), 0700);
        setenv(platform::registry::kRegistryFolderVariable, (dir_ / "reg").c_str(), 1);
        setenv(platform::kRuntimeFolderVariable, (dir_ / "run").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        unsetenv("DISPLAY");
        ASSERT_EQ(access(norv_program().c_str(), X_OK), 0) << norv_program();
    }
    void TearDown() override {
        // Whatever a test left running ends here (its windows would
        // confuse the next test's look at the display).
        if (server_pid_ <= 0) instance_pid();
        if (server_pid_ > 0 && kill(server_pid_, 0) == 0) {
            kill(server_pid_, SIGKILL);
            waitpid(server_pid_, nullptr, 0);
        }
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }

    // Runs norv with the arguments in folder cwd; its exit status, or -1.
    int run(const std::vector<std::string>& args, const std::string& cwd = "") {
        pid_t pid = start(args, cwd);
        if (pid < 0) return -1;
        int status = 0;
        bool ended = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Starts norv with the arguments in folder cwd; its process id, or -1.
    pid_t start(const std::vector<std::string>& args, const std::string& cwd = "") {
        std::string log = dir_ / "client.log";
        std::vector<char*> argv{const_cast<char*>(norv_program().c_str())};
        std::string program = norv_program();
        argv[0] = program.data();
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        pid_t pid = -1;
        int r = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return r == 0 ? pid : -1;
    }

    // The running instance's root and process id (0 when none answers).
    pid_t instance_pid() {
        try {
            NorvCore::INorvPtr root = NorvShell::ConnectRunningInstance(false);
            int32_t pid = 0;
            if (root && root->get_ProcessId(&pid) == S_OK) return server_pid_ = pid;
        } catch (const std::exception&) {
        }
        return 0;
    }
    std::vector<std::u16string> instance_cities() {
        NorvCore::INorvPtr root = NorvShell::ConnectRunningInstance(false);
        NorvCore::IBaseCollectionPtr c;
        root->get_BaseCollection(&c);
        return collection_test::full_names(c);
    }
    bool socket_exists() const {
        return access((dir_ / "run/norv/server.socket").c_str(), F_OK) == 0;
    }
    // Waits for the instance to end by itself.
    bool instance_ends() {
        if (server_pid_ <= 0) return false;
        int status = 0;
        bool ended =
            eventually([&] { return waitpid(server_pid_, &status, WNOHANG) == server_pid_; });
        if (ended) server_pid_ = 0;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    std::vector<std::u16string> known_paths() {
        std::vector<std::u16string> v;
        try {
            NorvCommon::RegistryRead key(HKEY_CURRENT_USER,
                                         u"Software\\Velloran\\Norv\\KnownBases");
            key.enum_string_values([&](const std::u16string&, const std::u16string& t) {
                v.push_back(t);
                return false;
            });
        } catch (const std::exception&) {
        }
        return v;
    }
    // A city with its start-up pictures and, unless asked, no closing
    // pictures (a window then closes without the five-second splash).
    std::string city(const std::string& relative, const std::u16string& name,
                     bool closing_pictures = false) {
        std::string path = dir_ / relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        norv_test::splash_city c;
        c.base.name = name;
        if (!closing_pictures) c.back.clear();
        norv_test::write_splash_city(path, c);
        return path;
    }
    // The city a start without arguments opens: known and the most recently
    // used one.
    std::string last_used_city(const std::string& relative, const std::u16string& name) {
        std::string path = city(relative, name);
        NorvCommon::RegistryWrite(HKEY_CURRENT_USER, u"Software\\Velloran\\Norv\\KnownBases")
            .write_string(u"reg_1", unicore::from_utf8(path));
        NorvCommon::RegistryWrite(HKEY_CURRENT_USER, u"Software\\Velloran\\Norv\\RecentlyUsed")
            .write_string(name, u"2000000000");
        return path;
    }

    norv_test::saved_environment env_{platform::registry::kRegistryFolderVariable,
                                      platform::kRuntimeFolderVariable, "DISPLAY"};
    norv_test::temp_dir dir_;
    pid_t server_pid_ = 0;
};

TEST_F(Process, ASecondStartHandsOverAndEnds) {
    // The instance shows its start-up splash on a display, where a test
    // thread plays its user.
    if (!process_test::display_ready()) GTEST_SKIP() << "no Xvfb";
    setenv("DISPLAY", process_test::test_display().display().c_str(), 1);
    process_test::splash_clicker user(process_test::test_display().display());
    // The first start finds no instance: it starts one, hands over and ends,
    // the most recently used city open.
    last_used_city("known/bereg.vldat", u"Береговой");
    ASSERT_EQ(run({}), 0) << file_text(dir_ / "client.log");
    pid_t server = instance_pid();
    ASSERT_GT(server, 0);
    EXPECT_NE(server, getpid());
    std::vector<std::u16string> cities = instance_cities();
    EXPECT_NE(std::find(cities.begin(), cities.end(), u"Береговой (ноябрь 2007)"), cities.end());

    // A relative path given to a second start arrives complete: the instance
    // (working in its own folder) finds the file and records it.
    std::string other = city("cities/novgorod.vldat", u"Новгород");
    ASSERT_EQ(run({"novgorod.vldat"}, dir_ / "cities"), 0) << file_text(dir_ / "client.log");
    EXPECT_EQ(instance_pid(), server);  // the same instance
    std::vector<std::u16string> known = known_paths();
    EXPECT_NE(std::find(known.begin(), known.end(), unicore::from_utf8(other)), known.end());
    cities = instance_cities();
    EXPECT_NE(std::find(cities.begin(), cities.end(), u"Новгород (ноябрь 2007)"), cities.end());
    // A start with a city nobody knows says so (a box the user answers) and
    // ends with a failure.
    {
        process_test::box_answerer boxes(process_test::test_display().display());
        EXPECT_EQ(run({"Нигдеград"}), 1);
    }
    EXPECT_EQ(instance_pid(), server);
    EXPECT_EQ(file_text(dir_ / "run/norv/server.log"), "");
    EXPECT_GE(user.clicks(), 2);
}

TEST_F(Process, HostilePeersLeaveTheInstanceServing) {
    if (!process_test::display_ready()) GTEST_SKIP() << "no Xvfb";
    setenv("DISPLAY", process_test::test_display().display().c_str(), 1);
    process_test::splash_clicker user(process_test::test_display().display());
    last_used_city("known/bereg.vldat", u"Береговой");
    ASSERT_EQ(run({}), 0);
    pid_t server = instance_pid();
    ASSERT_GT(server, 0);
    std::string path = dir_ / "run/norv/server.socket";
    const std::string garbage[] = {
        std::string("\xFF\xFF\xFF\xFF", 4),    // a length beyond the limit
        std::string("\x05\0\0\0\x63xxxx", 9),  // an unknown call
        std::string("\x10\0\0\0short", 9),     // a frame that ends early
        "",                                    // connects and leaves
    };
    for (const std::string& g : garbage) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        send(fd, g.data(), g.size(), MSG_NOSIGNAL);
        close(fd);
    }
    EXPECT_EQ(run({"Береговой"}), 0);
    EXPECT_EQ(instance_pid(), server);
}

TEST_F(Process, TheInstanceEndsWhenNothingHoldsIt) {
    // Started by a start whose city is unknown: nothing opens, the start
    // goes, and so does the instance.
    if (!process_test::display_ready()) GTEST_SKIP() << "no Xvfb";
    setenv("DISPLAY", process_test::test_display().display().c_str(), 1);
    {
        process_test::box_answerer boxes(process_test::test_display().display());
        EXPECT_EQ(run({"Нигдеград"}), 1);
    }
    int status = 0;
    pid_t ended = 0;
    ASSERT_TRUE(eventually([&] {
        ended = waitpid(-1, &status, WNOHANG);
        return ended > 0;
    }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(socket_exists());
}

// Without a display nobody could see a city window, nor press past its
// splash: a start says so and ends with a failure, and no instance is left
// waiting; so does a start that keeps its own window and one whose display
// does not answer.
TEST_F(Process, WithoutADisplayAStartSaysSoAndEnds) {
    last_used_city("known/bereg.vldat", u"Береговой");
    const struct {
        const char* what;
        const char* display;  // null: none set
        std::vector<std::string> args;
    } cases[] = {
        {"no display", nullptr, {}},
        {"a display nobody serves", ":187", {}},
        {"a start with its own window", nullptr, {"/Separate"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.display)
            setenv("DISPLAY", c.display, 1);
        else
            unsetenv("DISPLAY");
        std::filesystem::remove(dir_ / "client.log");
        EXPECT_EQ(run(c.args), 1);
        EXPECT_NE(file_text(dir_ / "client.log").find("cannot open the display"),
                  std::string::npos)
            << file_text(dir_ / "client.log");
        EXPECT_FALSE(socket_exists());
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a process was left running";
    }
}

TEST_F(Process, RegistrationFromTheCommandLine) {
    ASSERT_EQ(run({"-Regserver"}), 0);
    auto registered = [] {
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) try {
                NorvCommon::RegistryRead key(root,
                                             u"Software\\Classes\\CLSID\\{1FE40EA0-BCD0-4235-B5F1-"
                                             u"72123E3BA724}\\LocalServer32");
                return key.read_string(u"") == u"\"" + unicore::from_utf8(norv_program()) + u"\"";
            } catch (const std::exception&) {
            }
        return false;
    };
    EXPECT_TRUE(registered());
    EXPECT_EQ(access((dir_ / "data/applications/norv.desktop").c_str(), F_OK), 0);
    ASSERT_EQ(run({"/UNREGSERVER"}), 0);
    EXPECT_FALSE(registered());
    EXPECT_NE(access((dir_ / "data/applications/norv.desktop").c_str(), F_OK), 0);
    EXPECT_FALSE(socket_exists());  // neither switch starts an instance
}

// ---- Under a private X server.

norv_test::private_xvfb& xvfb = process_test::test_display();

Window find_window(Display* d, const std::string& name) {
    for (auto& [w, n] : norv_test::x_shown_windows(d))
        if (n == name) return w;
    return 0;
}

TEST_F(Process, CityWindowsOnTheDisplay) {
    if (!process_test::display_ready()) GTEST_SKIP() << "no Xvfb";
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    Display* d = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(d, nullptr);
    const std::string first = "Береговой (ноябрь 2007) - Веллоран";
    const std::string second = "Новгород (ноябрь 2007) - Веллоран";
    process_test::splash_clicker user(xvfb.display());
    last_used_city("known/bereg.vldat", u"Береговой");
    ASSERT_EQ(run({}), 0) << file_text(dir_ / "client.log");
    ASSERT_GT(instance_pid(), 0);
    Window w1 = 0;
    ASSERT_TRUE(eventually([&] { return (w1 = find_window(d, first)) != 0; }));
    // The second city closes behind its shut-down splash.
    std::string other = city("cities/novgorod.vldat", u"Новгород", true);
    ASSERT_EQ(run({other}), 0);
    Window w2 = 0;
    ASSERT_TRUE(eventually([&] { return (w2 = find_window(d, second)) != 0; }));

    // What the window shows: the ribbon at the top, its tab captions dark
    // on the theme's light face.
    int dark = 0;
    ASSERT_TRUE(eventually([&] {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, w2, &a)) return false;
        XImage* img = XGetImage(d, w2, 0, 0, a.width, std::min(a.height, 120), AllPlanes, ZPixmap);
        if (!img) return false;
        dark = 0;
        for (int y = 0; y < img->height; ++y)
            for (int x = 0; x < img->width; ++x)
                if ((XGetPixel(img, x, y) & 0xFFFFFF) < 0x404040) ++dark;
        int light = 0, width = img->width;
        for (int x = 0; x < width; ++x)
            if ((XGetPixel(img, x, img->height - 1) & 0xFFFFFF) > 0xC0C0C0) ++light;
        XDestroyImage(img);
        return light > width / 2 && dark > 200;
    })) << dark;
    {
        // The window as the user sees it, kept for people to look at.
        imaging::picture shot = norv_test::x_grab(d, w2);
        if (!shot.empty()) norv_test::save_artefact(shot, "shell-city-window.png");
    }

    // Another program's window over both; a later start of the first city,
    // launched with a start-up notification id, brings its window up over
    // it and hands the id on to it.
    Window root = DefaultRootWindow(d);
    Window cover = XCreateSimpleWindow(d, root, 0, 0, 1600, 1200, 0, 0, 0);
    XMapRaised(d, cover);
    XSync(d, False);
    auto stacked_over_cover = [&](Window w) {
        Window r = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, root, &r, &parent, &children, &n)) return false;
        int iw = -1, ic = -1;
        for (unsigned i = 0; i < n; ++i) {
            if (children[i] == w) iw = static_cast<int>(i);
            if (children[i] == cover) ic = static_cast<int>(i);
        }
        XFree(children);
        return iw > ic && ic >= 0;
    };
    ASSERT_FALSE(stacked_over_cover(w1));
    setenv("DESKTOP_STARTUP_ID", "norv-launch-7_TIME99", 1);
    EXPECT_EQ(run({"Береговой"}), 0) << file_text(dir_ / "client.log");
    unsetenv("DESKTOP_STARTUP_ID");
    EXPECT_TRUE(eventually([&] { return stacked_over_cover(w1); })) << "not brought up";
    auto startup_id = [&] {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* value = nullptr;
        std::string id;
        if (XGetWindowProperty(d, w1, XInternAtom(d, "_NET_STARTUP_ID", False), 0, 256, False,
                               AnyPropertyType, &type, &format, &count, &left,
                               &value) == Success &&
            value) {
            id.assign(reinterpret_cast<char*>(value), count);
            XFree(value);
        }
        return id;
    };
    EXPECT_TRUE(eventually([&] { return startup_id() == "norv-launch-7_TIME99"; }))
        << startup_id();
    XDestroyWindow(d, cover);
    XSync(d, False);

    // Closed on the display: the instance ends after its last window, and
    // both cities are recorded as used.
    Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
    for (Window w : {w1, w2}) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = protocols;
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(del);
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w, False, NoEventMask, &e);
    }
    XFlush(d);
    auto closed_at = std::chrono::steady_clock::now();
    // The city with closing pictures closes behind its shut-down splash
    // (titled with the program's name), which stays at least five seconds.
    EXPECT_TRUE(eventually([&] { return find_window(d, "Веллоран") != 0; }));
    EXPECT_TRUE(instance_ends());
    EXPECT_GE(std::chrono::steady_clock::now() - closed_at, std::chrono::milliseconds(4900));
    XCloseDisplay(d);
    std::vector<std::u16string> recent;
    NorvCommon::RegistryRead key(HKEY_CURRENT_USER, u"Software\\Velloran\\Norv\\RecentlyUsed");
    key.enum_string_values([&](const std::u16string& n, const std::u16string&) {
        recent.push_back(n);
        return false;
    });
    std::sort(recent.begin(), recent.end());
    EXPECT_EQ(recent, (std::vector<std::u16string>{u"Береговой", u"Новгород"}));
}

// A start's error reaches a user who started the program from the desktop:
// on the display it is a message box window, and the start ends once the
// user has answered it.
TEST_F(Process, AStartsErrorIsAWindowOnTheDisplay) {
    if (!process_test::display_ready()) GTEST_SKIP() << "no Xvfb";
    norv_test::private_xvfb& xvfb = process_test::test_display();
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    Display* d = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(d, nullptr);
    // The registry cannot be written: registration fails (string 209).
    std::string blocked = dir_ / "blocked";
    std::ofstream(blocked).put('x');
    setenv(platform::registry::kRegistryFolderVariable, (blocked + "/reg").c_str(), 1);
    pid_t pid = start({});
    ASSERT_GT(pid, 0);
    Window box = 0;
    EXPECT_TRUE(eventually([&] { return (box = find_window(d, "Веллоран")) != 0; }))
        << file_text(dir_ / "client.log");
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ended before the user answered";
    // Enter answers the box (OK).
    if (box) norv_test::x_key(d, box, XK_Return);
    bool ended = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    // Standard error has the words too, for a start from a terminal.
    EXPECT_NE(file_text(dir_ / "client.log").find("Веллоран: "), std::string::npos);
    XCloseDisplay(d);
}

void close_window(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
}

TEST_F(Process, ASeparateStartKeepsItsOwnWindow) {
    if (!process_test::display_ready()) GTEST_SKIP() << "no Xvfb";
    setenv("DISPLAY", process_test::test_display().display().c_str(), 1);
    Display* d = XOpenDisplay(process_test::test_display().display().c_str());
    ASSERT_NE(d, nullptr);
    process_test::splash_clicker user(process_test::test_display().display());
    std::string other = city("cities/tomsk.vldat", u"Томск");
    pid_t separate = start({"/Separate", other});
    ASSERT_GT(separate, 0);
    Window w = 0;
    ASSERT_TRUE(eventually([&] {
        return (w = find_window(d, "Томск (ноябрь 2007) - Веллоран")) != 0;
    })) << file_text(dir_ / "client.log");
    // It serves nobody: no instance answers, and it is still running.
    EXPECT_FALSE(socket_exists());
    EXPECT_EQ(waitpid(separate, nullptr, WNOHANG), 0);
    close_window(d, w);
    int status = -1;
    EXPECT_TRUE(eventually([&] { return waitpid(separate, &status, WNOHANG) == separate; }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    XCloseDisplay(d);
}


// ---- What a start says, and starts that meet one another.

TEST_F(Process, HelpPrintsTheUsage) {
    for (const char* help : {"--help", "-h", "/?"}) {
        std::filesystem::remove(dir_ / "client.log");
        EXPECT_EQ(run({help}), 0) << help;
        std::string said = file_text(dir_ / "client.log");
        EXPECT_NE(said.find("norv [ГОРОД]"), std::string::npos) << help << ": " << said;
        EXPECT_NE(said.find("/Separate"), std::string::npos) << said;
    }
    EXPECT_FALSE(socket_exists());  // no instance is started for it
}

TEST_F(Process, WhatWasNotFoundIsSaid) {
    if (!process_test::display_ready()) GTEST_SKIP() << "no Xvfb";
    setenv("DISPLAY", process_test::test_display().display().c_str(), 1);
    process_test::box_answerer user(process_test::test_display().display());
    last_used_city("known/bereg.vldat", u"Береговой");
    // A path of no file, and a name of no city: each start says which.
    EXPECT_EQ(run({"nonexistent.vldat"}, dir_ / "cities"), 1);
    std::string said = file_text(dir_ / "client.log");
    EXPECT_NE(said.find("nonexistent.vldat"), std::string::npos) << said;
    EXPECT_NE(said.find("не найден"), std::string::npos) << said;
    std::filesystem::remove(dir_ / "client.log");
    EXPECT_EQ(run({"Нигдеград"}), 1);
    said = file_text(dir_ / "client.log");
    EXPECT_NE(said.find("«Нигдеград»"), std::string::npos) << said;
    // A file that is no city file says so.
    std::string junk = dir_ / "cities/junk.vldat";
    std::ofstream(junk) << "not a city";
    std::filesystem::remove(dir_ / "client.log");
    EXPECT_EQ(run({junk}), 1);
    said = file_text(dir_ / "client.log");
    EXPECT_NE(said.find(junk), std::string::npos) << said;
    EXPECT_NE(said.find("не является файлом данных города"), std::string::npos) << said;
    // A name that is not UTF-8 cannot be kept: said, not only refused.
    std::filesystem::remove(dir_ / "client.log");
    EXPECT_EQ(run({"\xFF\xFE.vldat"}), 1);
    said = file_text(dir_ / "client.log");
    EXPECT_NE(said.find("не текст UTF-8"), std::string::npos) << said;
}

TEST_F(Process, ACommandLineTooLongIsRefusedWithAWord) {
    if (!process_test::display_ready()) GTEST_SKIP() << "no Xvfb";
    setenv("DISPLAY", process_test::test_display().display().c_str(), 1);
    process_test::box_answerer user(process_test::test_display().display());
    last_used_city("known/bereg.vldat", u"Береговой");
    EXPECT_EQ(run({"Береговой", std::string(70000, 'x')}), 1);
    std::string said = file_text(dir_ / "client.log");
    EXPECT_NE(said.find("64 КиБ"), std::string::npos) << said;
}

TEST_F(Process, TheServerLogOfTheLastInstanceIsKept) {
    if (!process_test::display_ready()) GTEST_SKIP() << "no Xvfb";
    setenv("DISPLAY", process_test::test_display().display().c_str(), 1);
    process_test::box_answerer user(process_test::test_display().display());
    std::filesystem::create_directories(dir_ / "run/norv");
    chmod((dir_ / "run/norv").c_str(), 0700);
    std::ofstream(dir_ / "run/norv/server.log") << "the last instance's words\n";
    EXPECT_EQ(run({"Нигдеград"}), 1);  // starts an instance, which ends by itself
    EXPECT_TRUE(eventually([&] { return !socket_exists(); }));
    EXPECT_EQ(file_text(dir_ / "run/norv/server.log.old"), "the last instance's words\n");
    EXPECT_EQ(file_text(dir_ / "run/norv/server.log"), "");
}

TEST_F(Process, SilentConnectionsDoNotLockOutLaterStarts) {
    if (!process_test::display_ready()) GTEST_SKIP() << "no Xvfb";
    setenv("DISPLAY", process_test::test_display().display().c_str(), 1);
    process_test::box_answerer user(process_test::test_display().display());
    last_used_city("known/bereg.vldat", u"Береговой");
    // An instance held by a greeted client while silent ones come: more of
    // them than the instance serves at once, none of them saying a word.
    NorvShell::set_server_program(norv_program());
    NorvCore::INorvPtr holder = NorvShell::ConnectRunningInstance(true);
    ASSERT_TRUE(holder);
    instance_pid();  // ended by the test's end if need be
    std::string path = dir_ / "run/norv/server.socket";
    std::vector<int> silent;
    for (int i = 0; i < 40; ++i) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            silent.push_back(fd);
        else
            close(fd);
    }
    EXPECT_GE(silent.size(), 32u);
    // A later start is answered: a word about its city, not a lock-out.
    EXPECT_EQ(run({"Нигдеград"}), 1);
    std::string said = file_text(dir_ / "client.log");
    EXPECT_NE(said.find("«Нигдеград»"), std::string::npos) << said;
    for (int fd : silent) close(fd);
    holder = nullptr;
}

TEST_F(Process, TenFirstStartsAtOnceHandOverToOneInstance) {
    if (!process_test::display_ready()) GTEST_SKIP() << "no Xvfb";
    setenv("DISPLAY", process_test::test_display().display().c_str(), 1);
    process_test::splash_clicker user(process_test::test_display().display());
    last_used_city("known/bereg.vldat", u"Береговой");
    std::vector<pid_t> starts;
    for (int i = 0; i < 10; ++i) starts.push_back(start({}));
    for (pid_t pid : starts) {
        ASSERT_GT(pid, 0);
        int status = -1;
        ASSERT_TRUE(eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                               std::chrono::seconds(90)));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << status << "\n" << file_text(dir_ / "client.log");
    }
    EXPECT_GT(instance_pid(), 0);
    Display* d = XOpenDisplay(process_test::test_display().display().c_str());
    ASSERT_NE(d, nullptr);
    int windows = 0;
    for (auto& [w, n] : norv_test::x_shown_windows(d))
        if (n == "Береговой (ноябрь 2007) - Веллоран") ++windows;
    EXPECT_EQ(windows, 1);
    XCloseDisplay(d);
}

TEST_F(Process, ASecondStartDuringTheStartUpSplashOpensAfterIt) {
    if (!process_test::display_ready()) GTEST_SKIP() << "no Xvfb";
    setenv("DISPLAY", process_test::test_display().display().c_str(), 1);
    Display* d = XOpenDisplay(process_test::test_display().display().c_str());
    ASSERT_NE(d, nullptr);
    last_used_city("known/bereg.vldat", u"Береговой");
    std::string other = city("cities/novgorod.vldat", u"Новгород");
    pid_t first = start({});
    ASSERT_GT(first, 0);
    // Nobody presses "Далее" yet: the first city's splash stays up.
    ASSERT_TRUE(eventually([&] {
        for (auto& [w, n] : norv_test::x_shown_windows(d))
            if (process_test::is_splash_title(n)) return true;
        return false;
    }));
    pid_t second = start({other});
    ASSERT_GT(second, 0);
    int status = -1;
    // The second start waits for the first city, it does not give up.
    EXPECT_EQ(waitpid(second, &status, WNOHANG), 0);
    process_test::splash_clicker user(process_test::test_display().display());
    for (pid_t pid : {first, second}) {
        ASSERT_TRUE(eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                               std::chrono::seconds(60)));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << status << "\n" << file_text(dir_ / "client.log");
    }
    EXPECT_TRUE(eventually([&] { return find_window(d, "Береговой (ноябрь 2007) - Веллоран"); }));
    EXPECT_TRUE(eventually([&] { return find_window(d, "Новгород (ноябрь 2007) - Веллоран"); }));
    XCloseDisplay(d);
}

TEST_F(Process, ReopeningACityDuringItsShutDownOpensItAfterwards) {
    if (!process_test::display_ready()) GTEST_SKIP() << "no Xvfb";
    setenv("DISPLAY", process_test::test_display().display().c_str(), 1);
    Display* d = XOpenDisplay(process_test::test_display().display().c_str());
    ASSERT_NE(d, nullptr);
    process_test::splash_clicker user(process_test::test_display().display());
    const std::string title = "Новгород (ноябрь 2007) - Веллоран";
    std::string novgorod = city("cities/novgorod.vldat", u"Новгород", true);
    // A second window keeps the instance while the first one closes.
    last_used_city("known/bereg.vldat", u"Береговой");
    ASSERT_EQ(run({}), 0) << file_text(dir_ / "client.log");
    ASSERT_EQ(run({novgorod}), 0) << file_text(dir_ / "client.log");
    Window w = 0;
    ASSERT_TRUE(eventually([&] { return (w = find_window(d, title)) != 0; }));
    close_window(d, w);
    // While its shut-down splash stays (five seconds), the city is asked for
    // again: the start waits for the closing and the city opens anew.
    ASSERT_TRUE(eventually([&] { return find_window(d, "Веллоран") != 0; }));
    auto asked_at = std::chrono::steady_clock::now();
    EXPECT_EQ(run({novgorod}), 0) << file_text(dir_ / "client.log");
    EXPECT_GE(std::chrono::steady_clock::now() - asked_at, std::chrono::milliseconds(1000));
    // A new window of the city: the closed one is gone.
    EXPECT_TRUE(eventually([&] {
        bool old_shown = false, new_shown = false;
        for (auto& [shown, n] : norv_test::x_shown_windows(d)) {
            if (n != title) continue;
            (shown == w ? old_shown : new_shown) = true;
        }
        return new_shown && !old_shown;
    }));
    XCloseDisplay(d);
}

TEST_F(Process, LegalFileNamesOfThisSystemAreOpened) {
    if (!process_test::display_ready()) GTEST_SKIP() << "no Xvfb";
    setenv("DISPLAY", process_test::test_display().display().c_str(), 1);
    Display* d = XOpenDisplay(process_test::test_display().display().c_str());
    ASSERT_NE(d, nullptr);
    process_test::splash_clicker user(process_test::test_display().display());
    last_used_city("known/bereg.vldat", u"Береговой");
    ASSERT_EQ(run({}), 0) << file_text(dir_ / "client.log");
    struct name_case {
        const char* relative;
        const char16_t* city;
        const char* title;
    } cases[] = {
        {"cities/a:b\\c\"d.vldat", u"Двоеточие", "Двоеточие (ноябрь 2007) - Веллоран"},
        {"cities/line\nbreak.vldat", u"Перенос", "Перенос (ноябрь 2007) - Веллоран"},
        {"cities/dir. /ends in space ", u"Пробел", "Пробел (ноябрь 2007) - Веллоран"},
        {"cities/ends in dot.", u"Точка", "Точка (ноябрь 2007) - Веллоран"},
    };
    for (const name_case& c : cases) {
        std::string path = city(c.relative, c.city);
        EXPECT_EQ(run({path}), 0) << c.relative << "\n" << file_text(dir_ / "client.log");
        EXPECT_TRUE(eventually([&] { return find_window(d, c.title) != 0; })) << c.relative;
        std::vector<std::u16string> known = known_paths();
        EXPECT_NE(std::find(known.begin(), known.end(), unicore::from_utf8(path)), known.end())
            << c.relative;
    }
    XCloseDisplay(d);
}

}  // namespace
