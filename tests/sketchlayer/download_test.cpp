/*
 * Drives the download manager, the background downloader and the parser's fetcher against HTTP
 * servers that run in the test itself, so no outside network is needed. Each test clears the proxy
 * variables, starts a server with scripted answers, builds a manager with short limits and checks
 * the status, the file left on disk or the callbacks. Results of background downloads go through a
 * queue that the test thread empties itself, so their callbacks run one at a time, when the test
 * asks for them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>

#include "sketch_test_util.h"
#include "sketchlayer/downloader.h"
#include "sketchlayer/kml_parser.h"
#include "test_http_server.h"

using namespace sketch;
using sketch_test::HttpRequest;
using sketch_test::read_file;
using sketch_test::TestHttpServer;

namespace {

// Results posted to "the window's thread": the test's own, which waits for them.
struct PostQueue {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::function<void()>> q;
    // The returned function keeps a pointer to this queue, so the queue has to outlive the
    // Downloader that holds it; the worker test therefore declares it outside the downloader's
    // scope.
    Downloader::PostFunction post() {
        return [this](std::function<void()> f) {
            std::lock_guard<std::mutex> lock(m);
            q.push_back(std::move(f));
            cv.notify_all();
        };
    }
    // Waits until a callback is queued and runs the oldest one on the calling thread; false means
    // that none came within the bound, so a lost result fails the test instead of hanging it.
    bool run_one(std::chrono::seconds bound = std::chrono::seconds(60)) {
        std::unique_lock<std::mutex> lock(m);
        if (!cv.wait_for(lock, bound, [&] { return !q.empty(); })) return false;
        auto f = std::move(q.front());
        q.pop_front();
        // The callback runs without the lock, because one that posts again would otherwise block
        // on the mutex its own thread holds.
        lock.unlock();
        f();
        return true;
    }
};

// The limits are small so that failures come quickly: a body may have 1 << 20 = 1048576 bytes, and
// one second without data ends a transfer long before the 30 second total. Proxy type 0 is the
// starting point; the proxy tests replace it.
std::unique_ptr<TKMLFileManager> manager(const PrivateTempFolder& tmp) {
    auto m = std::make_unique<TKMLFileManager>(make_file_password_store(tmp.path() + "/pw"), false);
    m->record().proxy_type = 0;
    DownloadOptions o;
    o.connect_timeout_ms = 5000;
    o.total_timeout_ms = 30000;
    o.stall_seconds = 1;
    o.max_bytes = 1 << 20;
    m->set_options(o);
    return m;
}

// Clears both spellings, since a proxy set in the developer's environment would divert requests
// meant for the local server. The variables are not restored afterwards.
struct NoEnvProxy {
    NoEnvProxy() {
        for (const char* n : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(n);
    }
};

// The scripted answers by path. "/huge" announces 10 GiB but sends four bytes, so only the
// announced length can show that it is too large, while "/endless" announces no length and has to
// be caught by counting what arrives.
void routes(const HttpRequest& r, int fd, const std::atomic<bool>& stopping) {
    const std::string& t = r.target;
    if (t == "/ok.kml" || t == "/a%20b.kml") TestHttpServer::respond(fd, 200, "<kml/>");
    else if (t == "/loop") TestHttpServer::respond(fd, 302, "", "Location: /loop\r\n");
    else if (t == "/two") TestHttpServer::respond(fd, 302, "", "Location: /one\r\n");
    else if (t == "/one") TestHttpServer::respond(fd, 302, "", "Location: /ok.kml\r\n");
    else if (t == "/tofile") TestHttpServer::respond(fd, 302, "", "Location: file:///etc/passwd\r\n");
    else if (t == "/huge")
        TestHttpServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10737418240\r\n\r\nxxxx");
    else if (t == "/endless") {
        TestHttpServer::send_all(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        std::string block(65536, 'x');
        // Up to 1000 * 65536 = 65536000 bytes, far over the manager's limit; the stopping flag
        // ends the loop early when the server shuts down.
        for (int i = 0; i < 1000 && !stopping; ++i) TestHttpServer::send_all(fd, block);
    } else if (t == "/slow") {
        TestHttpServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
        // Sends headers and then no body for up to 600 * 50 ms = 30 s, which trips the one second
        // stall limit.
        for (int i = 0; i < 600 && !stopping; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else TestHttpServer::respond(fd, 404, "no");
}

}  // namespace

TEST(SketchDownload, AnswersRedirectsAndRefusals) {
    NoEnvProxy env;
    PrivateTempFolder tmp;
    TestHttpServer server(routes);
    auto m = manager(tmp);
    struct Case { std::string path; DownloadStatus want; } cases[] = {
        {"/ok.kml", DownloadStatus::Ok},
        {"/a b.kml", DownloadStatus::Ok},  // the space is sent as %20
        {"/two", DownloadStatus::Ok},
        {"/missing", DownloadStatus::HttpError},
        {"/loop", DownloadStatus::Refused},
        {"/tofile", DownloadStatus::Refused},
        {"/huge", DownloadStatus::TooLarge},
        {"/endless", DownloadStatus::TooLarge},
        {"/slow", DownloadStatus::Network},
    };
    // The cases share one output path, so "/missing" after the successful "/two" also checks that
    // a failed download leaves no earlier file behind.
    for (const auto& c : cases) {
        std::string out = tmp.path() + "/out";
        DownloadResult r = m->Download(server.url(c.path), out, nullptr);
        EXPECT_EQ(int(r.status), int(c.want)) << c.path << ": " << r.error;
        EXPECT_EQ(file_exists(out), c.want == DownloadStatus::Ok) << c.path;
        if (r.ok()) {
            EXPECT_EQ(read_file(out), "<kml/>");
        }
    }
    EXPECT_EQ(m->Download("ftp://127.0.0.1/x", tmp.path() + "/x", nullptr).status, DownloadStatus::Refused);
    EXPECT_EQ(m->Download("file:///etc/passwd", tmp.path() + "/x", nullptr).status, DownloadStatus::Refused);
}

TEST(SketchDownload, ARedirectLoopStopsAfterFiveRedirects) {
    NoEnvProxy env;
    PrivateTempFolder tmp;
    TestHttpServer server(routes);
    auto m = manager(tmp);
    m->Download(server.url("/loop"), tmp.path() + "/o", nullptr);
    // The first request plus five followed redirects; the sixth redirect answer is not followed.
    EXPECT_EQ(server.requests(), 6);
}

TEST(SketchDownload, TheProxyLoginIsAskedOnceAndRetriedAndACancelIsKept) {
    NoEnvProxy env;
    PrivateTempFolder tmp;
    TestHttpServer origin(routes);
    // "user:secret" in Base64.
    TestHttpServer proxy([&](const HttpRequest& r, int fd, const std::atomic<bool>&) {
        auto it = r.headers.find("proxy-authorization");
        if (it == r.headers.end() || it->second != "Basic dXNlcjpzZWNyZXQ=") {
            TestHttpServer::respond(fd, 407, "login", "Proxy-Authenticate: Basic realm=\"p\"\r\n");
            return;
        }
        // A plain HTTP request through a proxy carries the whole address as its target, not just
        // the path.
        EXPECT_EQ(r.target, origin.url("/ok.kml"));
        TestHttpServer::respond(fd, 200, "<kml/>");
    });
    auto m = manager(tmp);
    m->record().proxy_type = 2;
    m->record().server = "127.0.0.1";
    m->record().port = proxy.port();
    int asked = 0;
    m->set_login([&](std::string& user, std::string& password, bool& remember) {
        ++asked;
        user = "user";
        password = "secret";
        remember = false;
        return true;
    });
    EXPECT_TRUE(m->Download(origin.url("/ok.kml"), tmp.path() + "/o", nullptr).ok());
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(m->record().remember);

    auto c = manager(tmp);
    // Copies the proxy type, server and port to a second manager, whose login callback declines;
    // the second download must then fail without asking again.
    c->record() = m->record();
    c->record().user = "wrong";
    int cancelled = 0;
    c->set_login([&](std::string&, std::string&, bool&) {
        ++cancelled;
        return false;
    });
    EXPECT_EQ(c->Download(origin.url("/ok.kml"), tmp.path() + "/o", nullptr).status,
              DownloadStatus::ProxyAuthRequired);
    EXPECT_EQ(c->Download(origin.url("/ok.kml"), tmp.path() + "/o", nullptr).status,
              DownloadStatus::ProxyAuthRequired);
    EXPECT_EQ(cancelled, 1);
}

TEST(SketchDownload, SystemProxyTypeWithoutASystemProxyGoesDirect) {
    NoEnvProxy env;
    PrivateTempFolder tmp;
    TestHttpServer server(routes);
    auto m = manager(tmp);
    m->record() = TRegRecord{};  // type 1, stored server 127.0.0.1:80
    EXPECT_TRUE(m->Download(server.url("/ok.kml"), tmp.path() + "/o", nullptr).ok());
    // With the variable set, the system proxy's port must win over the stored port 80.
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(server.port())).c_str(), 1);
    EXPECT_EQ(ChooseProxy(m->record(), ReadSystemProxy(false)).port, server.port());
    unsetenv("http_proxy");
}

TEST(SketchDownload, AnOutageIsReportedOnceUntilADownloadSucceeds) {
    NoEnvProxy env;
    PrivateTempFolder tmp;
    int closed_port;
    {
        // The inner scope takes a port and gives it up again, so connecting to it fails.
        TestHttpServer gone(routes);
        closed_port = gone.port();
    }
    TestHttpServer server(routes);
    auto m = manager(tmp);
    std::vector<std::string> reports;
    m->set_report([&](const std::string& s) { reports.push_back(s); });
    std::string dead = "http://127.0.0.1:" + std::to_string(closed_port) + "/x.kml";
    // Three failures in a row give one report; the success below rearms it, so the next failure
    // gives the second.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m->Download(dead, tmp.path() + "/o", nullptr).status, DownloadStatus::Network);
    EXPECT_EQ(reports, std::vector<std::string>{"Не удалось подключиться к интернет"});
    EXPECT_TRUE(m->Download(server.url("/ok.kml"), tmp.path() + "/o", nullptr).ok());
    m->Download(dead, tmp.path() + "/o", nullptr);
    EXPECT_EQ(reports.size(), 2u);
}

TEST(SketchDownload, TheWorkerHandsResultsOverAndCancels) {
    NoEnvProxy env;
    PrivateTempFolder tmp;
    TestHttpServer server(routes);
    auto m = manager(tmp);
    DownloadOptions o = m->options();
    // With the one second stall limit "/slow" could end as a network error before the cancel takes
    // effect.
    o.stall_seconds = 60;
    m->set_options(o);
    PostQueue posted;
    std::vector<DownloadStatus> got;
    {
        Downloader d(*m, posted.post());
        int slow = d.start(server.url("/slow"), tmp.path() + "/s", [&](const DownloadResult& r) { got.push_back(r.status); });
        d.start(server.url("/ok.kml"), tmp.path() + "/k", [&](const DownloadResult& r) { got.push_back(r.status); });
        d.cancel(slow);
        ASSERT_TRUE(posted.run_one());
        ASSERT_TRUE(posted.run_one());
        // A download still running when the downloader goes is cancelled; its
        // result never arrives.
        d.start(server.url("/slow"), tmp.path() + "/s2", [&](const DownloadResult& r) { got.push_back(r.status); });
    }
    while (!posted.q.empty()) posted.run_one();
    // Results arrive in the order of the starts, the cancelled one included.
    EXPECT_EQ(got, (std::vector<DownloadStatus>{DownloadStatus::Cancelled, DownloadStatus::Ok}));
}

TEST(SketchDownload, AParserOpensAWebSourceThroughItsFetcher) {
    NoEnvProxy env;
    PrivateTempFolder tmp;
    TestHttpServer server([](const HttpRequest&, int fd, const std::atomic<bool>&) {
        TestHttpServer::respond(fd, 200, "<kml><Document><name>W</name></Document></kml>");
    });
    auto m = manager(tmp);
    TKMLParser p;
    // The parser passes the address and the file to fill, and reads that file once the fetcher
    // returns true; on failure the reason goes back through the last argument.
    p.set_fetcher([&](const std::string& url, const std::string& path, std::string& why) {
        DownloadResult r = m->Download(url, path, nullptr);
        why = r.error;
        return r.ok();
    });
    ASSERT_TRUE(p.Open(server.url("/layer.kml?x=a/b")));
    ASSERT_TRUE(p.ReadRoot());
    ASSERT_TRUE(p.root()->FirstDocument());
    EXPECT_EQ(p.root()->FirstDocument()->text("name"), "W");
}
