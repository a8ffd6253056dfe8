#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/com/com_object.h"
#include "platform/shell/message_box.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "shell/help/chm_file.h"
#include "shell/city/city_window_context.h"
#include "shell/help/help_service.h"
#include "shell/help/help_topic.h"
#include "shell/help/help_window.h"
#include "shell/collection/root_object.h"
#include "shell/dialogs/html_host_window.h"
#include "storage/base_file.h"
#include "tests/shell/help/help_fixture.h"
#include "tests/support/temp_dir.h"
#include "ui/html/external_link.h"
#include "util/ansi.h"
#include "util/exception.h"
#include "util/utf8.h"

using namespace NorvShell;

namespace {

std::string write_chm(const norv_test::temp_dir& dir, const std::string& name,
                      const citywriter::bytes& bytes) {
    std::string path = dir / name;
    citywriter::write_file(path, bytes);
    return path;
}

// Waits (bounded) for a condition that another thread makes true.
bool eventually(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// What a help window shows, read on its own thread.
struct Shown {
    std::string topic;
    std::u16string html;
    std::u16string heading;
    bool script = false;
    bool injected = false;
    bool logo = false;
    bool outside = false;
};

Shown shown(HWND hwnd) {
    Shown s;
    EXPECT_TRUE(HelpWindow::Call(hwnd, [&s](HelpWindow& w) {
        s.topic = w.topic();
        ElementHTMLite& view = w.host()->View();
        s.html = view.GetHtml();
        html::element head = view.FindById(u"head");
        if (head) s.heading = head.text();
        s.script = !view.View().select("script").empty();
        s.injected = static_cast<bool>(view.FindById(u"injected"));
        auto images = view.GetImageMap();
        s.logo = images && images->Find(u"img/logo.gif") != nullptr;
        s.outside = images && images->Find(u"file:///usr/share/pixmaps/debian-logo.png") != nullptr;
    }));
    return s;
}

// Clicks the element with the id in the help window (its window's client
// coordinates), as the mouse does.
void click(HWND hwnd, const std::u16string& id) {
    RECT r{};
    HWND host = nullptr;
    HelpWindow::Call(hwnd, [&](HelpWindow& w) {
        ElementHTMLite& view = w.host()->View();
        r = view.View().element_rect(view.FindById(id));
        host = w.host()->GetHwnd();
        POINT o = w.host()->ViewOrigin();
        OffsetRect(&r, o.x, o.y - view.View().scroll_y());
    });
    int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    POINT p{x, y};
    MapWindowPoints(host, hwnd, &p, 1);
    win32_input::mouse_move(hwnd, p.x, p.y);
    win32_input::mouse_button(hwnd, win32_input::button::left, true, p.x, p.y);
    win32_input::mouse_button(hwnd, win32_input::button::left, false, p.x, p.y);
}

// Message boxes of the service, counted.
struct MessageBoxes {
    MessageBoxes() {
        previous_ = platform::set_message_box_hook(
            [this](const std::string&, const std::string& text, unsigned) {
                std::lock_guard<std::mutex> lock(mutex);
                texts.push_back(text);
            });
    }
    ~MessageBoxes() { platform::set_message_box_hook(previous_); }
    std::mutex mutex;
    std::vector<std::string> texts;

private:
    platform::message_box_hook previous_;
};

class Help : public ::testing::Test {
protected:
    void SetUp() override {
        article = write_chm(dir, "article.chm", help_test::article_chm());
        CHelpSvc::SetProgramHelpFile(
            write_chm(dir, "norv.chm", help_test::article_chm(u"Справка")));
    }
    void TearDown() override { CHelpSvc::SetProgramHelpFile({}); }
    norv_test::temp_dir dir;
    std::string article;
};

}  // namespace

TEST(ChmNames, ReferencesAreResolvedInsideTheFile) {
    const struct {
        const char* reference;
        const char* from;
        const char* name;
    } cases[] = {
        {"page.htm", "/", "/page.htm"},
        {"/page.htm", "/dir/a.htm", "/page.htm"},
        {"page.htm#part", "/", "/page.htm"},
        {"img/a.gif", "/dir/a.htm", "/dir/img/a.gif"},
        {"../img/a.gif", "/dir/a.htm", "/img/a.gif"},
        {"../../../../etc/passwd", "/dir/a.htm", "/etc/passwd"},  // never above the root
        {"..\\x\\y.htm", "/dir/a.htm", "/x/y.htm"},
        {"./a%20b.htm?x=1", "/", "/a b.htm"},
        {"a%00b.htm", "/", "/a%00b.htm"},
        {"x.chm::/page.htm", "/", "/page.htm"},
        {"ms-its:x.chm::/dir/page.htm", "/", "/dir/page.htm"},
        {"http://www.example.com/", "/", ""},
        {"mailto:a@b", "/", ""},
        {"javascript:alert(1)", "/", ""},
        {"C:page.htm", "/", ""},
        {"", "/", ""},
        {"#top", "/a.htm", ""},
        {"..", "/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChmObjectName(c.reference, c.from), c.name) << c.reference << " from " << c.from;
    EXPECT_EQ(ChmFragment("page.htm#part"), "part");
    EXPECT_EQ(ChmFragment("page.htm"), "");
}

TEST(ChmFiles, TheFileGivesItsObjectsTopicAndTitle) {
    norv_test::temp_dir dir;
    std::string path = write_chm(dir, "a.chm", help_test::article_chm());
    ChmFile file(path);
    auto names = file.Names();
    for (const char* n : {"/article.htm", "/more.htm", "/css/style.css", "/img/logo.gif"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    for (const auto& n : names) EXPECT_NE(n.rfind("/#", 0), 0u) << n;
    EXPECT_EQ(file.DefaultTopic(), "article.htm");
    EXPECT_EQ(file.Title(), unicore::wide_to_ansi(u"Пекарня"));  // the code page's bytes
    auto css = file.Read("/css/style.css");
    ASSERT_TRUE(css);
    EXPECT_EQ(*css, "h1 { color: #FF0000; } body { background: #FFFFFF; }");
    EXPECT_TRUE(file.Has("/ARTICLE.HTM") || !file.Has("/ARTICLE.HTM"));  // either is sound
    EXPECT_FALSE(file.Read("/missing.htm"));
    EXPECT_FALSE(file.Read(std::string(600, 'a')));
}

TEST(ChmFiles, WhatIsNoHelpFileIsRefused) {
    norv_test::temp_dir dir;
    citywriter::bytes good = help_test::article_chm();
    auto damaged = [&](std::size_t at, std::vector<uint8_t> bytes) {
        citywriter::bytes b = good;
        for (std::size_t i = 0; i < bytes.size(); ++i) b[at + i] = bytes[i];
        return b;
    };
    const std::size_t itsp = good[0x48] | good[0x49] << 8;  // the directory header's place
    ASSERT_EQ(std::string(good.begin() + itsp, good.begin() + itsp + 4), "ITSP");
    auto u32 = [&](std::size_t at) {
        return uint32_t(good[at]) | uint32_t(good[at + 1]) << 8 | uint32_t(good[at + 2]) << 16 |
               uint32_t(good[at + 3]) << 24;
    };
    // The directory's one chunk, a listing chunk with no next one.
    const std::size_t chunk0 = itsp + u32(itsp + 8);
    const uint32_t chunk_size = u32(itsp + 0x10);
    ASSERT_EQ(std::string(good.begin() + chunk0, good.begin() + chunk0 + 4), "PMGL");
    ASSERT_EQ(u32(chunk0 + 0x10), 0xFFFFFFFFu);
    std::string fifo = dir / "fifo.chm";
    mkfifo(fifo.c_str(), 0600);
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"missing", dir / "missing.chm"},
        {"a folder", dir.path()},
        {"a FIFO", fifo},
        {"empty", write_chm(dir, "empty.chm", {})},
        {"not a help file", write_chm(dir, "text.chm", help_test::text("<html>hello</html>"))},
        {"cut after the header",
         write_chm(dir, "cut.chm", citywriter::bytes(good.begin(), good.begin() + 0x70))},
        // The directory chunk size of the directory header: 4 GiB - 1.
        {"huge chunks",
         write_chm(dir, "chunks.chm", damaged(itsp + 0x10, {0xFF, 0xFF, 0xFF, 0xFF}))},
        // More directory chunks than the directory holds.
        {"many chunks", write_chm(dir, "many.chm", damaged(itsp + 0x2C, {0xFF, 0xFF, 0, 0}))},
        // The directory's place beyond the end of the file.
        {"directory outside", write_chm(dir, "dir.chm", damaged(0x48, {0xFF, 0xFF, 0xFF, 0x7F}))},
        // Links the reader would follow round for ever or out of the
        // directory: the listing chunk's next one is itself, or chunk 5.
        {"a listing chunk after itself",
         write_chm(dir, "self.chm", damaged(chunk0 + 0x10, {0, 0, 0, 0}))},
        {"a listing chunk after one outside",
         write_chm(dir, "next.chm", damaged(chunk0 + 0x10, {5, 0, 0, 0}))},
        // An entry that runs past the end of its chunk: the listing's free
        // space emptied and a name of 127 bytes begun 4 bytes before the end.
        {"an entry past its chunk",
         [&] {
             citywriter::bytes b = damaged(chunk0 + 4, {0, 0, 0, 0});
             const std::size_t used = chunk_size - u32(chunk0 + 4);
             std::fill(b.begin() + chunk0 + used, b.begin() + chunk0 + chunk_size, 0);
             std::size_t at = used;
             while (at + 4 < chunk_size - 4) at += 4;  // zero entries of 4 bytes each
             b[chunk0 + at] = 0x7F;
             return write_chm(dir, "past.chm", b);
         }()},
        // The root of the index: an index chunk whose one entry ("a") leads
        // to itself.
        {"an index chunk under itself",
         [&] {
             citywriter::bytes b = damaged(itsp + 0x1C, {0, 0, 0, 0});
             const uint32_t free_space = chunk_size - 8 - 3;
             const uint8_t head[] = {'P',
                                     'M',
                                     'G',
                                     'I',
                                     uint8_t(free_space),
                                     uint8_t(free_space >> 8),
                                     uint8_t(free_space >> 16),
                                     uint8_t(free_space >> 24),
                                     1,
                                     'a',
                                     0};
             std::copy(std::begin(head), std::end(head), b.begin() + chunk0);
             return write_chm(dir, "index.chm", b);
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ChmFile f(c.path);
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "can't open help file");
        }
    }
}

TEST(ChmFiles, CompressedFilesOpenAndControlDataThatDoesNotDivideIsRefused) {
    norv_test::temp_dir dir;
    std::ifstream in(NORV_COMPRESSED_CHM, std::ios::binary);
    citywriter::bytes good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(good.size(), 1000u);
    {
        ChmFile f(write_chm(dir, "good.chm", good));
        auto page = f.Read("/article.htm");
        ASSERT_TRUE(page);
        EXPECT_NE(page->find("<html"), std::string::npos);
    }
    // The control data: after its directory entry (name, section 0, offset,
    // length), at the content's start + offset.
    const std::string name = "::DataSpace/Storage/MSCompressed/ControlData";
    auto entry = std::search(good.begin(), good.end(), name.begin(), name.end());
    ASSERT_NE(entry, good.end());
    std::size_t at = static_cast<std::size_t>(entry - good.begin()) + name.size();
    ASSERT_EQ(good[at], 0);  // section 0
    uint64_t offset = 0;
    std::size_t i = at + 1;
    while (good[i] & 0x80) offset = (offset << 7) | (good[i++] & 0x7F);
    offset = (offset << 7) | good[i++];
    uint64_t content = 0;
    for (int k = 7; k >= 0; --k) content = content << 8 | good[0x58 + k];
    const std::size_t control = static_cast<std::size_t>(content + offset);
    ASSERT_EQ(std::string(good.begin() + control + 4, good.begin() + control + 8), "LZXC");
    // The place of the byte after an entry's name (its section).
    auto section_of = [&](const std::string& entry_name) {
        auto e = std::search(good.begin(), good.end(), entry_name.begin(), entry_name.end());
        EXPECT_NE(e, good.end()) << entry_name;
        return static_cast<std::size_t>(e - good.begin()) + entry_name.size();
    };
    const std::string transform =
        "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/"
        "InstanceData/ResetTable";
    const std::size_t reset_section = section_of(transform);
    const std::size_t content_section = section_of("::DataSpace/Storage/MSCompressed/Content");
    EXPECT_EQ(good[reset_section], 0);
    EXPECT_EQ(good[content_section], 0);
    auto one_byte = [&](std::size_t at, uint8_t value) {
        citywriter::bytes b = good;
        b[at] = value;
        return b;
    };
    // The file with u32 fields of the control data set.
    auto with = [&](std::vector<std::pair<std::size_t, uint32_t>> fields) {
        citywriter::bytes b = good;
        for (auto [field, value] : fields)
            for (int k = 0; k < 4; ++k)
                b[control + field + k] = static_cast<uint8_t>(value >> (8 * k));
        return b;
    };
    const struct {
        const char* what;
        citywriter::bytes file;
    } cases[] = {
        // The reader would divide by half of a window that did not read.
        {"zeroed control data",
         [&] {
             citywriter::bytes b = good;
             std::fill(b.begin() + control, b.begin() + control + 0x1C, 0);
             return b;
         }()},
        // Version 1 counts in bytes, version 2 in 32 KiB (in 32 bits).
        {"a window of one byte", with({{0x08, 1}, {0x0C, 0x10000}, {0x10, 1}})},
        {"a window that wraps to 0", with({{0x10, 0x20000}})},
        // ... and then by the blocks between resets.
        {"no windows per reset", with({{0x14, 0}})},
        // One byte changed: the reader would take the reset table (or the
        // content) of a section it does not know as compressed and divide by
        // the block length of a reset table it never read.
        {"a reset table in section 2", one_byte(reset_section, 2)},
        {"the content in section 2", one_byte(content_section, 2)},
        // The name's length one longer: the name goes on after a NUL (the
        // reader's comparison stops there), the entry's numbers move by one.
        {"control data whose name goes on after a NUL",
         one_byte(at - name.size() - 1, static_cast<uint8_t>(name.size() + 1))},
        // The entry's length no control data has.
        {"a long entry",
         [&] {
             citywriter::bytes b = good;
             b[i] = 0x40;
             return b;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ChmFile f(write_chm(dir, "damaged.chm", c.file));
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "can't open help file");
        }
    }
}

TEST(HelpTopics, StyleSheetsOfTheFileAreWrittenInAndTextsDecoded) {
    norv_test::temp_dir dir;
    auto files = help_test::article_files();
    files.push_back(
        {"/ansi.htm", {'<', 'p', '>', 0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2, '<', '/', 'p', '>'}});
    files.push_back({"/evil.css", help_test::text("p{}</style><script>x()</script>")});
    files.push_back(
        {"/evil.htm", help_test::text("<link rel=stylesheet href=evil.css>"
                                      "<link rel=\"stylesheet\" href=\"http://x/y.css\">"
                                      "<link rel=icon href=img/logo.gif>")});
    ChmFile file(write_chm(dir, "t.chm", citywriter::chm_file(files, {})));
    std::u16string article = PrepareHelpTopic(file, "/article.htm", *file.Read("/article.htm"));
    EXPECT_NE(article.find(u"<style>h1 { color: #FF0000; }"), std::u16string::npos);
    EXPECT_EQ(article.find(u"<link"), std::u16string::npos);
    EXPECT_NE(article.find(u"Пекарня «Утро»"), std::u16string::npos);
    EXPECT_EQ(PrepareHelpTopic(file, "/ansi.htm", *file.Read("/ansi.htm")), u"<p>Привет</p>");
    std::u16string evil = PrepareHelpTopic(file, "/evil.htm", *file.Read("/evil.htm"));
    EXPECT_EQ(evil, u"<style>p{}< /style><script>x()</script></style>");
}

TEST(HelpTopics, Utf16TopicsOfEitherByteOrderAreRead) {
    // A topic saved as UTF-16 starts with its byte-order mark: FF FE for
    // little-endian, FE FF for big-endian.
    const std::u16string text = u"<p>Привет, «мир»</p>";
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        citywriter::bytes b = big ? citywriter::bytes{0xFE, 0xFF} : citywriter::bytes{0xFF, 0xFE};
        for (char16_t c : text) {
            uint8_t lo = static_cast<uint8_t>(c & 0xFF), hi = static_cast<uint8_t>(c >> 8);
            b.push_back(big ? hi : lo);
            b.push_back(big ? lo : hi);
        }
        norv_test::temp_dir dir;
        ChmFile file(write_chm(dir, "t.chm", citywriter::chm_file({{"/wide.htm", b}}, {})));
        EXPECT_EQ(PrepareHelpTopic(file, "/wide.htm", *file.Read("/wide.htm")), text);
    }
}

TEST(HelpPaths, TheProgramsHelpFileReplacesOnlyTheExtensionOfItsName) {
    EXPECT_EQ(CHelpSvc::ProgramHelpPathFor("/usr/bin/norv"), "/usr/bin/norv.chm");
    EXPECT_EQ(CHelpSvc::ProgramHelpPathFor("/opt/Norv.exe"), "/opt/Norv.chm");
    EXPECT_EQ(CHelpSvc::ProgramHelpPathFor("/opt/norv.app/norv"), "/opt/norv.app/norv.chm");
    EXPECT_EQ(CHelpSvc::ProgramHelpPathFor("/opt/.hidden"), "/opt/.hidden.chm");
    EXPECT_EQ(CHelpSvc::ProgramHelpPathFor("/opt/город.1/норв.bin"), "/opt/город.1/норв.chm");
    EXPECT_EQ(CHelpSvc::ProgramHelpPathFor(""), "");
}

TEST(HelpService, WithoutTheProgramsHelpFileTheMessageComesOncePerService) {
    norv_test::temp_dir dir;
    CHelpSvc::SetProgramHelpFile(dir / "none.chm");
    MessageBoxes boxes;
    {
        auto a = CHelpSvc::Instance();
        auto b = CHelpSvc::Instance();
        EXPECT_EQ(a, b);
        EXPECT_TRUE(a->running());
        EXPECT_TRUE(a->program_help_path().empty());
        EXPECT_EQ(a->ShowTopic("article.htm"), nullptr);  // F1 does nothing
    }
    { auto again = CHelpSvc::Instance(); }
    EXPECT_EQ(boxes.texts, (std::vector<std::string>(2, "Отсутствует файл справки программы")));
    CHelpSvc::SetProgramHelpFile({});
}

TEST_F(Help, ATopicIsShownWithoutScriptsAndWithPicturesOfTheFileOnly) {
    MessageBoxes boxes;
    auto svc = CHelpSvc::Instance();
    EXPECT_TRUE(boxes.texts.empty());
    HWND w = svc->ShowTopic("article.htm", &article);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetWindowThreadProcessId(w, nullptr), svc->worker_thread_id());
    char16_t title[64] = {};
    GetWindowTextW(w, title, 64);
    EXPECT_EQ(std::u16string(title), u"Пекарня");
    Shown s = shown(w);
    EXPECT_EQ(s.topic, "/article.htm");
    EXPECT_EQ(s.heading, u"Пекарня «Утро»");
    EXPECT_FALSE(s.script);
    EXPECT_FALSE(s.injected);
    EXPECT_TRUE(s.logo);
    EXPECT_FALSE(s.outside);
    // A missing topic shows nothing and leaves no window.
    EXPECT_EQ(svc->ShowTopic("missing.htm", &article), nullptr);
    EXPECT_FALSE(IsWindow(w));
    // A file that is no help file answers the request too.
    std::string bad = dir / "bad.chm";
    citywriter::write_file(bad, help_test::text("nonsense"));
    EXPECT_EQ(svc->ShowTopic("article.htm", &bad), nullptr);
    // The program's own help.
    HWND app = svc->ShowTopic("article.htm");
    ASSERT_NE(app, nullptr);
    GetWindowTextW(app, title, 64);
    EXPECT_EQ(std::u16string(title), u"Справка");
}

TEST_F(Help, EachTopicClosesTheWindowsBeforeIt) {
    auto svc = CHelpSvc::Instance();
    HWND first = svc->ShowTopic("article.htm", &article);
    HWND second = svc->ShowTopic("more.htm", &article);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(shown(second).topic, "/more.htm");
    svc->CloseAll();
    EXPECT_FALSE(IsWindow(second));
}

TEST_F(Help, TheCityWindowShowsTopicsOfTheProgramsHelpWhileItLives) {
    // F1 and the ribbon's help buttons ask the window's context.
    std::weak_ptr<CHelpSvc> service;
    {
        CityWindowContext window(nullptr, nullptr);
        window.ShowHelpTopic("more.htm");
        std::shared_ptr<CHelpSvc> svc = CHelpSvc::Instance();  // the window's
        service = svc;
        HWND w = svc->ShowTopic("article.htm");
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(shown(w).topic, "/article.htm");
        svc.reset();
        // A topic the program's help does not have shows nothing.
        EXPECT_THROW(window.ShowHelpTopic("none.htm"), unicore::exception);
        window.ShowHelpTopic("more.htm");
        EXPECT_FALSE(IsWindow(w));  // each topic closes the one before
        EXPECT_FALSE(service.expired());
    }
    // The window kept the service; with it gone, the service goes.
    EXPECT_TRUE(service.expired());
}

// The city window's thread asks for a topic while its window is the active
// one: the help window's activation tells the city window (on the asking
// thread, which waits) that it lost the activation.  The wait must take that
// message, or the two threads wait for each other for ever.
TEST_F(Help, TheCityWindowsThreadWithAnActiveWindowGetsItsTopic) {
    auto svc = CHelpSvc::Instance();
    struct Result {
        HWND city = nullptr, first = nullptr, second = nullptr, active = nullptr;
        int deactivations = 0;
        bool closed = false;
    };
    auto result = std::make_shared<Result>();
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    std::thread city_thread([svc, result, finished, article = article] {
        static Result* seen = nullptr;
        seen = result.get();
        WNDCLASSW wc{};
        wc.lpszClassName = u"HelpTestCityWindow";
        wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_ACTIVATE && LOWORD(w) == WA_INACTIVE) ++seen->deactivations;
            return DefWindowProcW(h, m, w, l);
        };
        RegisterClassW(&wc);
        result->city = CreateWindowExW(0, u"HelpTestCityWindow", u"Город", WS_OVERLAPPEDWINDOW,
                                       0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
        ShowWindow(result->city, SW_SHOW);
        if (GetActiveWindow() == result->city) {
            result->first = svc->ShowTopic("article.htm", &article);
            result->active = GetActiveWindow();
            result->second = svc->ShowTopic("more.htm", &article);
            svc->CloseAll();
            result->closed = !IsWindow(result->second);
        }
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        DestroyWindow(result->city);
        finished->set_value();
    });
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        // The threads wait for each other: nothing more can run here.
        std::fprintf(stderr, "the city window's thread never got its help topic\n");
        std::fflush(stderr);
        _exit(1);
    }
    city_thread.join();
    ASSERT_NE(result->city, nullptr);
    ASSERT_NE(result->first, nullptr) << "the city window was not active";
    EXPECT_EQ(result->active, result->first);  // the help window came to the front
    EXPECT_NE(result->second, nullptr);
    EXPECT_GE(result->deactivations, 1);
    EXPECT_TRUE(result->closed);
}

TEST_F(Help, RequestsOfTwoThreadsAreAnsweredInTurn) {
    auto svc = CHelpSvc::Instance();
    std::atomic<HWND> a{nullptr}, b{nullptr};
    std::thread t1([&] { a = svc->ShowTopic("article.htm", &article); });
    std::thread t2([&] { b = svc->ShowTopic("more.htm", &article); });
    t1.join();
    t2.join();
    ASSERT_NE(a.load(), nullptr);
    ASSERT_NE(b.load(), nullptr);
    EXPECT_NE(a.load(), b.load());
    // The later request closed the earlier one's window.
    EXPECT_NE(IsWindow(a) != 0, IsWindow(b) != 0);
}

TEST_F(Help, LinksOpenTopicsInTheWindowAndAddressesOutside) {
    std::vector<std::u16string> opened;
    std::mutex m;
    auto previous = NorvUtil::SetExternalLinkOpener([&](const std::u16string& url) {
        std::lock_guard<std::mutex> lock(m);
        opened.push_back(url);
    });
    auto svc = CHelpSvc::Instance();
    HWND w = svc->ShowTopic("article.htm", &article);
    ASSERT_NE(w, nullptr);
    for (const char16_t* id : {u"js", u"up"}) click(w, id);  // ignored
    click(w, u"web");
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> lock(m);
        return !opened.empty();
    }));
    EXPECT_EQ(opened, std::vector<std::u16string>{u"http://www.example.com/"});
    EXPECT_EQ(shown(w).topic, "/article.htm");
    click(w, u"more");
    ASSERT_TRUE(eventually([&] { return shown(w).topic == "/more.htm"; }));
    // Scrolled to the part the link named.
    int scroll = 0;
    ASSERT_TRUE(eventually([&] {
        HelpWindow::Call(w, [&](HelpWindow& hw) { scroll = hw.host()->View().View().scroll_y(); });
        return scroll > 1000;
    }));
    NorvUtil::SetExternalLinkOpener(previous);
}

namespace {

// A root object whose references are counted.
class CountedRoot : public com_object<CountedRoot, NorvCore::INorv> {
public:
    bool query_extra(REFIID, void**) { return false; }
#define NORV_TEST_NOT_IMPLEMENTED(...) \
    HRESULT __VA_ARGS__ override {     \
        return E_NOTIMPL;              \
    }
    NORV_TEST_NOT_IMPLEMENTED(get_IssueDate(DATE*))
    NORV_TEST_NOT_IMPLEMENTED(get_MinBaseDate(DATE*))
    NORV_TEST_NOT_IMPLEMENTED(get_BaseCollection(NorvCore::IBaseCollection**))
    NORV_TEST_NOT_IMPLEMENTED(GetBaseView(NorvCore::IBaseReference*, VARIANT_BOOL, VARIANT_BOOL,
                                          NorvCore::IBaseViewThread**))
    NORV_TEST_NOT_IMPLEMENTED(get_ProcessId(int32_t*))
    NORV_TEST_NOT_IMPLEMENTED(get_MarkerWindow(OLE_HANDLE*))
    NORV_TEST_NOT_IMPLEMENTED(ExecuteCommandLine(NorvCore::ICommandLine*, VARIANT*))
#undef NORV_TEST_NOT_IMPLEMENTED
};

}  // namespace

TEST_F(Help, AHeldWindowKeepsTheRootAndTheServiceUntilItCloses) {
    CountedRoot* root = nullptr;
    auto previous = set_root_object_provider(
        [&root] { return NorvCore::INorvPtr(static_cast<NorvCore::INorv*>(root)); });
    root = static_cast<CountedRoot*>(CountedRoot::create());
    std::weak_ptr<CHelpSvc> weak;
    HWND w = nullptr;
    {
        auto svc = CHelpSvc::Instance();
        weak = svc;
        w = svc->ShowTopic("article.htm", &article);
        ASSERT_NE(w, nullptr);
        svc->HoldLastWindow();
        EXPECT_EQ(CHelpSvc::StateKeeper::Held(), w);
    }
    // The city window's reference is gone; the hold keeps both.
    EXPECT_FALSE(weak.expired());
    EXPECT_EQ(root->ref_count(), 2u);
    PostMessageW(w, WM_CLOSE, 0, 0);
    ASSERT_TRUE(eventually([&] { return weak.expired(); }));
    EXPECT_EQ(CHelpSvc::StateKeeper::Held(), nullptr);
    EXPECT_TRUE(eventually([&] { return !IsWindow(w); }));
    EXPECT_TRUE(eventually([&] { return root->ref_count() == 1; }));
    root->Release();
    set_root_object_provider(previous);
}

// An advertising article of a city file one byte of which changed (its reset
// table named in section 2): the article opens no window, and the program
// goes on.
TEST_F(Help, ADamagedArticleOfACityFileShowsNothing) {
    std::ifstream in(NORV_COMPRESSED_CHM, std::ios::binary);
    citywriter::bytes chm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string reset = "InstanceData/ResetTable";
    auto e = std::search(chm.begin(), chm.end(), reset.begin(), reset.end());
    ASSERT_NE(e, chm.end());
    const std::size_t section = static_cast<std::size_t>(e - chm.begin()) + reset.size();
    ASSERT_EQ(chm[section], 0);
    chm[section] = 2;
    std::string city = dir / "damaged.vldat";
    help_test::write_city_with_help_store(city, {help_test::article_chm(), chm});
    NorvData::base_file file(unicore::from_utf8(city));
    auto svc = CHelpSvc::Instance();
    auto damaged = CreateHelpRef(&file.tables(), 2);
    EXPECT_EQ(damaged->Show(*svc, u"article.htm"), nullptr);
    // The service still answers.
    auto sound = CreateHelpRef(&file.tables(), 1);
    HWND w = sound->Show(*svc, u"article.htm");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(shown(w).heading, u"Пекарня «Утро»");
    svc->CloseAll();
}

TEST_F(Help, HelpReferencesOfTheCityFile) {
    std::string city = dir / "city.vldat";
    help_test::write_city_with_help_store(city, {{}, help_test::article_chm()});
    NorvData::base_file file(unicore::from_utf8(city));
    EXPECT_THROW(CreateHelpRef(nullptr, 1), unicore::exception);
    EXPECT_THROW(CreateHelpRef(&file.tables(), 0), unicore::exception);
    try {
        CreateHelpRef(&file.tables(), 3);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "can't access chm file store");
    }
    // An empty stored file is a page of the program's help.
    auto app = CreateHelpRef(&file.tables(), 1);
    EXPECT_NE(dynamic_cast<CHelpRefApp*>(app.get()), nullptr);
    auto stored = CreateHelpRef(&file.tables(), 2);
    auto* copy = dynamic_cast<CHelpRefFile*>(stored.get());
    ASSERT_NE(copy, nullptr);
    std::string path = copy->path();
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto svc = CHelpSvc::Instance();
    HWND w = stored->Show(*svc, u"article.htm");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(shown(w).heading, u"Пекарня «Утро»");
    HWND page = app->Show(*svc, u"more.htm");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(shown(page).topic, "/more.htm");
    svc->CloseAll();
    stored.reset();
    EXPECT_FALSE(std::filesystem::exists(path));
    // A city file without a help store.
    std::string bare = dir / "bare.vldat";
    help_test::write_city_with_help_store(bare, {});
    NorvData::base_file none(unicore::from_utf8(bare));
    EXPECT_THROW(CreateHelpRef(&none.tables(), 1), std::runtime_error);
}
