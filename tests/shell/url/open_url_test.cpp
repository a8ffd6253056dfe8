/*
 * Checks how an address reaches a browser: which DDE services a registered open command leads to,
 * what request text they get, and when the shell opener takes over. Each routing test first puts a
 * fake opener in place, then a registry of its own, and reads the outcome back from the opener's
 * recorded starts and, where DDE matters, from a log of requests. OpenURL works on another thread,
 * so its tests wait for a start before they look at anything else. OpenURLNow has made its
 * requests by the time it returns, so its log is read at once.
 */
#include "shell/services/open_url.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "tests/support/fake_xdg_open.h"
#include "tests/support/saved_environment.h"
#include "tests/support/temp_dir.h"
#include "ui/html/external_link.h"
#include "util/registry.h"
#include "util/utf8.h"

using namespace NorvShell;

namespace {

// A registry of the test's own, with the browser's open command for "http".
class Browser {
public:
    // An empty command writes no key at all, so the test then runs with no browser registered
    // instead of one with a blank command.
    explicit Browser(const std::u16string& command) {
        setenv("NORV_REGISTRY_DIR", dir_.path().c_str(), 1);
        if (!command.empty()) {
            NorvCommon::RegistryWrite key(HKEY_CURRENT_USER, u"http\\shell\\open\\command");
            key.write_string(u"", command);
        }
    }

private:
    // Initialised before the constructor body calls setenv, so it is in place before the variable
    // changes. Members are destroyed in reverse order, the directory first.
    norv_test::saved_environment env_{"NORV_REGISTRY_DIR"};
    norv_test::temp_dir dir_;
};

// The DDE requests made, answered true for the service named `answers`.
struct DdeLog {
    // The handler captures this, so the log must stay where it was built for as long as the
    // handler is installed.
    explicit DdeLog(std::u16string answers = {}) : answers_(std::move(answers)) {
        SetDdeOpenURLRequest([this](const std::u16string& service, const std::u16string& item) {
            std::lock_guard<std::mutex> lock(mutex);
            requests.emplace_back(service, item);
            changed.notify_all();
            return service == answers_;
        });
    }
    // Takes the handler out before the members it uses are destroyed; a later request would
    // otherwise reach a dead object.
    ~DdeLog() { SetDdeOpenURLRequest(nullptr); }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::u16string, std::u16string>> requests;

private:
    std::u16string answers_;
};

}  // namespace

// A command that matches no row, such as the chromium one, gives an empty list, which leaves
// nobody to ask by DDE. The mail program msimn.exe leads to iexplore.
TEST(OpenURL, BrowserTable) {
    const struct {
        const char16_t* command;
        std::vector<std::u16string> services;
    } cases[] = {
        {u"c:\\program files\\mozilla firefox\\firefox.exe -url \"%1\"",
         {u"firefox", u"mozilla", u"netscape"}},
        {u"netscape.exe %1", {u"firefox", u"mozilla", u"netscape"}},
        {u"\"c:\\program files\\outlook express\\msimn.exe\"", {u"iexplore"}},
        {u"iexplore.exe -nohome", {u"iexplore"}},
        {u"opera.exe \"%1\"", {u"opera"}},
        // The rows are tried in order: a command naming two browsers takes the first row.
        {u"opera.exe --like-firefox", {u"firefox", u"mozilla", u"netscape"}},
        {u"chromium %u", {}},
        {u"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserDdeServices(c.command), c.services) << unicore::to_utf8(c.command);
}

// The address is quoted and the flag changes only the last field: false gives -1, true gives 0.
TEST(OpenURL, RequestItems) {
    EXPECT_EQ(DdeOpenURLItem(u"http://a.example/", false), u"\"http://a.example/\",,-1");
    EXPECT_EQ(DdeOpenURLItem(u"http://a.example/", true), u"\"http://a.example/\",,0");
}

// No DDE here: every address ends at the shell, on a thread of its own.
TEST(OpenURL, AnAddressIsOpenedByTheShellOnItsOwnThread) {
    norv_test::fake_xdg_open opener;
    Browser browser(u"firefox.exe %1");
    OpenURL(u"http://www.example.com/", true);
    OpenURL(u"mailto:info@example.com", false);
    std::vector<std::string> seen;
    for (int i = 0; i < 2; ++i) {
        auto start = opener.next();
        ASSERT_TRUE(start);
        ASSERT_EQ(start->size(), 1u);
        seen.push_back((*start)[0]);
    }
    // The two calls run on separate threads and may start the opener in either order, so the list
    // is sorted before it is compared.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen,
              (std::vector<std::string>{"http://www.example.com/", "mailto:info@example.com"}));
}

// The opener accepts the https link and refuses the file one. After it is uninstalled even an
// https link gets false.
TEST(OpenURL, OutsideLinksOfDocumentsOpenThroughIt) {
    norv_test::fake_xdg_open opener;
    Browser browser(u"");
    InstallExternalLinkOpener();
    EXPECT_TRUE(NorvUtil::OpenExternalLink(u"https://www.example.com/a"));
    EXPECT_FALSE(NorvUtil::OpenExternalLink(u"file:///etc/passwd"));
    auto start = opener.next();
    ASSERT_TRUE(start);
    EXPECT_EQ(*start, std::vector<std::string>{"https://www.example.com/a"});
    InstallExternalLinkOpener(false);
    EXPECT_FALSE(NorvUtil::OpenExternalLink(u"https://www.example.com/b"));
}

TEST(OpenURL, BrowsersAreAskedInTheirOrderThenTheShell) {
    norv_test::fake_xdg_open opener;
    // The upper-case file name still finds the firefox row, so the match ignores case.
    Browser browser(u"C:\\Program Files\\Mozilla Firefox\\FIREFOX.EXE -url \"%1\"");
    {
        DdeLog log;
        OpenURLNow(u"http://a.example/", false);
        using R = std::pair<std::u16string, std::u16string>;
        EXPECT_EQ(log.requests, (std::vector<R>{{u"firefox", u"\"http://a.example/\",,-1"},
                                                {u"mozilla", u"\"http://a.example/\",,-1"},
                                                {u"netscape", u"\"http://a.example/\",,-1"}}));
        auto start = opener.next();
        ASSERT_TRUE(start);
        EXPECT_EQ(*start, std::vector<std::string>{"http://a.example/"});
    }
    {
        // A browser that answers ends the request: no later service, no shell.
        DdeLog log(u"mozilla");
        // Firefox is asked first and refuses, mozilla accepts, so the log ends at two requests and
        // netscape is not reached.
        OpenURLNow(u"http://b.example/", true);
        ASSERT_EQ(log.requests.size(), 2u);
        EXPECT_EQ(log.requests[1].second, u"\"http://b.example/\",,0");
    }
    // Both logs are gone, so no DDE handler is installed here. The next start has to be c.example,
    // which also shows that b.example did not start the opener before it.
    OpenURLNow(u"http://c.example/", true);
    auto start = opener.next();
    ASSERT_TRUE(start);
    EXPECT_EQ(*start, std::vector<std::string>{"http://c.example/"});
}

TEST(OpenURL, WithoutARegisteredBrowserNoBrowserIsAsked) {
    norv_test::fake_xdg_open opener;
    Browser browser(u"");
    DdeLog log;
    OpenURL(u"https://d.example/", false);
    auto start = opener.next();
    ASSERT_TRUE(start);
    EXPECT_EQ(*start, std::vector<std::string>{"https://d.example/"});
    // Checked only after the shell has started: the shell comes last, so a DDE request would
    // already be in the log.
    EXPECT_TRUE(log.requests.empty());
}
