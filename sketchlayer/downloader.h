// Downloads of layer sources and icons on libcurl: http and https only,
// certificates verified, at most 5 redirects, timeouts, a size cap and
// cancellation.  Downloads run on a worker thread; their results are handed
// to the window's thread through the post function the owner gives.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sketchlayer/proxy_settings.h"

namespace sketch {

struct DownloadOptions {
    long connect_timeout_ms = 15000;
    long total_timeout_ms = 120000;
    // A transfer slower than 1 byte a second for this long is given up.
    long stall_seconds = 30;
    std::uint64_t max_bytes = 256ull << 20;
    long max_redirects = 5;
};

enum class DownloadStatus { Ok, HttpError, ProxyAuthRequired, Network, TooLarge, Cancelled, Refused };

struct DownloadResult {
    DownloadStatus status = DownloadStatus::Refused;
    long http_code = 0;
    std::string error;
    bool ok() const { return status == DownloadStatus::Ok; }
};

struct ProxyLogin {
    ProxyChoice proxy;
    std::string user, password;
};

// The address made sendable: spaces become "%20"; addresses with control
// characters or of another scheme are refused (empty result).
std::string SendableUrl(const std::string& url);

// One GET into a new file at path (removed again on failure).  cancel, when
// given, is polled while the transfer runs.
DownloadResult fetch_to_file(const std::string& url, const std::string& path, const DownloadOptions& options,
                             const ProxyLogin& proxy, const std::atomic<bool>* cancel);

// The file manager's downloads: the proxy record, the login asked for once
// per 407 until the user cancels (after which every 407 fails at once), and a
// connection failure reported once until a download succeeds again.
class TKMLFileManager {
public:
    // ask_login(user, password, remember) shows the proxy login; true on OK.
    using LoginFunction = std::function<bool(std::string& user, std::string& password, bool& remember)>;
    using ReportFunction = std::function<void(const std::string& message)>;

    TKMLFileManager(std::unique_ptr<PasswordStore> passwords, bool load_settings = true);
    ~TKMLFileManager();

    TRegRecord& record() { return record_; }
    void set_login(LoginFunction f) { login_ = std::move(f); }
    void set_report(ReportFunction f) { report_ = std::move(f); }
    void set_options(const DownloadOptions& o) { options_ = o; }
    const DownloadOptions& options() const { return options_; }
    // Writes the record back (also done when the manager goes).
    void save_settings();

    // Blocking; call it on a worker thread.  Thread-safe against itself.
    DownloadResult Download(const std::string& url, const std::string& path, const std::atomic<bool>* cancel);

private:
    std::mutex mutex_;
    std::unique_ptr<PasswordStore> passwords_;
    TRegRecord record_;
    bool save_on_exit_;
    bool login_cancelled_ = false;
    bool outage_reported_ = false;
    LoginFunction login_;
    ReportFunction report_;
    DownloadOptions options_;
};

// A worker thread running downloads one after another.
class Downloader {
public:
    using PostFunction = std::function<void(std::function<void()>)>;
    using DoneFunction = std::function<void(const DownloadResult&)>;

    Downloader(TKMLFileManager& manager, PostFunction post);
    // Cancels what runs and waits for the worker; no callback comes after.
    ~Downloader();

    // Queues a download; done is posted to the owner's thread.  Returns its id.
    int start(const std::string& url, const std::string& path, DoneFunction done);
    void cancel(int id);
    bool busy() const;

private:
    struct Job {
        int id;
        std::string url, path;
        DoneFunction done;
        std::shared_ptr<std::atomic<bool>> cancel;
    };
    void run();

    TKMLFileManager& manager_;
    PostFunction post_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Job> queue_;
    std::map<int, std::shared_ptr<std::atomic<bool>>> running_;
    std::shared_ptr<std::atomic<bool>> alive_;
    int next_id_ = 1;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace sketch
