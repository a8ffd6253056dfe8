/*
 * Fetches web files one after another on a worker thread and hands each outcome to the owner's
 * thread. A job goes from start() through queue_ to run(), which calls Download; that picks the
 * proxy, lets fetch_to_file do the transfer, and repeats it after a proxy login. The manager's
 * mutex_ guards its record and flags and is let go during a transfer and the login prompt, so
 * saving settings need not wait for the network. A job's cancel flag is shared by the queue,
 * running_ and the transfer. Each job stays in running_ from start() until its transfer has ended.
 */
#include "sketchlayer/downloader.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sketchlayer/kml_parser.h"

namespace sketch {

namespace {

// curl's global setup must be finished before a handle is made; call_once also makes a second
// thread wait until the first has done it.
void init_curl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
    int fd = -1;
    std::uint64_t written = 0, cap = 0;
    bool too_large = false, write_failed = false;
    const std::atomic<bool>* cancel = nullptr;
};

// curl ends the transfer when the count returned differs from the count delivered, so returning 0
// stops it. The flags in Sink keep the reason, which curl's own write error does not tell.
size_t on_data(char* data, size_t size, size_t n, void* user) {
    auto* s = static_cast<Sink*>(user);
    size_t bytes = size * n;
    // Tested before writing, so the file never grows past the cap: with a cap of 100 and 90
    // written, a block of 10 is taken and one of 11 is refused whole.
    if (s->written + bytes > s->cap) {
        s->too_large = true;
        return 0;
    }
    size_t done = 0;
    while (done < bytes) {
        ssize_t w = ::write(s->fd, data + done, bytes - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            s->write_failed = true;
            return 0;
        }
        done += size_t(w);
    }
    s->written += bytes;
    return bytes;
}

// A result other than 0 makes curl abort. curl also calls this while no data arrives, so a stalled
// transfer can be cancelled too.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* s = static_cast<Sink*>(user);
    return s->cancel && s->cancel->load() ? 1 : 0;
}

// These codes become the Network status, which Download reports as an outage. Others, such as a
// failed certificate check, end as Refused and give no outage message.
bool network_failure(CURLcode c) {
    return c == CURLE_COULDNT_CONNECT || c == CURLE_COULDNT_RESOLVE_HOST || c == CURLE_COULDNT_RESOLVE_PROXY ||
           c == CURLE_OPERATION_TIMEDOUT || c == CURLE_RECV_ERROR || c == CURLE_SEND_ERROR ||
           c == CURLE_GOT_NOTHING || c == CURLE_PARTIAL_FILE;
}

}  // namespace

std::string SendableUrl(const std::string& url) {
    if (ClassifySource(url) != SourceKind::Web) return {};
    std::string out;
    for (char c : url) {
        // The cast matters where char is signed: bytes of UTF-8 letters would be negative there
        // and be taken for control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {};
        // Only spaces are escaped, so escapes already present survive: "a b%20c" becomes
        // "a%20b%20c".
        if (c == ' ') out += "%20";
        else out += c;
    }
    return out;
}

DownloadResult fetch_to_file(const std::string& url, const std::string& path, const DownloadOptions& o,
                             const ProxyLogin& proxy, const std::atomic<bool>* cancel) {
    init_curl();
    DownloadResult r;
    std::string sendable = SendableUrl(url);
    if (sendable.empty()) {
        r.error = "not a web address: " + url;
        return r;
    }
    Sink sink;
    ::unlink(path.c_str());
    // With O_EXCL the file must be newly made here; if something takes the name after the unlink,
    // the open fails instead of writing into it. The earlier file at path is gone even when the
    // download fails later.
    sink.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (sink.fd < 0) {
        r.error = path + ": " + std::strerror(errno);
        return r;
    }
    sink.cap = o.max_bytes;
    sink.cancel = cancel;
    CURL* h = curl_easy_init();
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_URL, sendable.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, o.max_redirects);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, o.connect_timeout_ms);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, o.total_timeout_ms);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, o.stall_seconds);
    // This stops a transfer whose announced length is too big; the count in on_data covers answers
    // that announce none.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(o.max_bytes));
    // Transfers run outside the main thread, where curl's use of signals for timeouts would
    // disturb the whole process.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &sink);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Norv-Sketchlayer/1.0");
    // The proxy is the one chosen here, never one from the environment.
    std::string proxy_url = proxy.proxy.host.empty() ? std::string()
                                                     : proxy.proxy.host + ":" + std::to_string(proxy.proxy.port);
    curl_easy_setopt(h, CURLOPT_PROXY, proxy_url.c_str());
    if (!proxy_url.empty()) {
        curl_easy_setopt(h, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, proxy.user.c_str());
        curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
    }
    CURLcode c = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.http_code);
    // For https through a proxy, the 407 answers the CONNECT request, and curl keeps that code
    // apart from the server's response code.
    long connect_code = 0;
    curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &connect_code);
    curl_easy_cleanup(h);
    ::close(sink.fd);
    if (c == CURLE_OK && r.http_code == 200) {
        r.status = DownloadStatus::Ok;
        return r;
    }
    // The order of the tests matters. A 407 to CONNECT also gives a curl error that
    // network_failure may accept, and a cancelled or oversized transfer ends with a general abort
    // or write error that would fall through to Refused.
    if (r.http_code == 407 || connect_code == 407) {
        r.status = DownloadStatus::ProxyAuthRequired;
        r.error = "the proxy asks for a login";
    } else if (cancel && cancel->load()) {
        r.status = DownloadStatus::Cancelled;
        r.error = "cancelled";
    } else if (sink.too_large || c == CURLE_FILESIZE_EXCEEDED) {
        r.status = DownloadStatus::TooLarge;
        r.error = "the download is larger than its limit";
    } else if (c == CURLE_OK) {
        r.status = DownloadStatus::HttpError;
        r.error = "the server answered " + std::to_string(r.http_code);
    } else if (network_failure(c)) {
        r.status = DownloadStatus::Network;
        r.error = errbuf[0] ? errbuf : curl_easy_strerror(c);
    } else {
        r.status = DownloadStatus::Refused;
        r.error = errbuf[0] ? errbuf : curl_easy_strerror(c);
    }
    ::unlink(path.c_str());
    return r;
}

// load_settings also decides whether the destructor writes the record back; with false, only an
// explicit save_settings() does.
TKMLFileManager::TKMLFileManager(std::unique_ptr<PasswordStore> passwords, bool load_settings)
    : passwords_(std::move(passwords)), save_on_exit_(load_settings) {
    if (load_settings) LoadProxySettings(record_, *passwords_);
}

TKMLFileManager::~TKMLFileManager() {
    if (save_on_exit_) save_settings();
}

void TKMLFileManager::save_settings() {
    std::lock_guard<std::mutex> lock(mutex_);
    SaveProxySettings(record_, *passwords_);
}

// Each round reads the record and the system proxy afresh, so a login just entered is used by the
// next try. A wrong password brings another 407 and another prompt; the loop ends with any other
// status or when the user declines.
DownloadResult TKMLFileManager::Download(const std::string& url, const std::string& path,
                                         const std::atomic<bool>* cancel) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ProxyLogin login;
        const bool https = url.size() >= 8 && xml_name_equal(url.substr(0, 8), "https://");
        login.proxy = ChooseProxy(record_, ReadSystemProxy(https));
        login.user = record_.user;
        login.password = record_.password;
        DownloadOptions options = options_;
        lock.unlock();
        DownloadResult r = fetch_to_file(url, path, options, login, cancel);
        lock.lock();
        if (r.ok()) {
            outage_reported_ = false;
            return r;
        }
        // report_ runs with mutex_ held, so it must not call Download or save_settings on this
        // manager. Only an Ok result clears the flag; an HTTP error in between leaves it set.
        if (r.status == DownloadStatus::Network) {
            // One message for an outage, not one for every retry.
            if (!outage_reported_ && report_) report_("Не удалось подключиться к интернет");
            outage_reported_ = true;
            return r;
        }
        if (r.status != DownloadStatus::ProxyAuthRequired || login_cancelled_ || !login_) return r;
        // The prompt works on copies because the lock is released while it is shown; declining
        // leaves the record as it was.
        std::string user = record_.user, password = record_.password;
        bool remember = record_.remember;
        lock.unlock();
        bool accepted = login_(user, password, remember);
        lock.lock();
        if (!accepted) {
            login_cancelled_ = true;
            return r;
        }
        record_.user = user;
        record_.password = password;
        record_.remember = remember;
    }
}

Downloader::Downloader(TKMLFileManager& manager, PostFunction post)
    : manager_(manager), post_(std::move(post)), alive_(std::make_shared<std::atomic<bool>>(true)) {
    // Started last, since run() uses the other members at once.
    worker_ = std::thread([this] { run(); });
}

// running_ holds waiting jobs too, so all are flagged. The join lasts until the current transfer
// notices its flag or an open login prompt returns. Clearing alive_ silences results already
// posted but not yet run; since they test it only at their start, destroy the object on the thread
// that runs them.
Downloader::~Downloader() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        alive_->store(false);
        for (auto& [id, c] : running_) c->store(true);
        queue_.clear();
    }
    cv_.notify_all();
    worker_.join();
}

int Downloader::start(const std::string& url, const std::string& path, DoneFunction done) {
    std::lock_guard<std::mutex> lock(mutex_);
    int id = next_id_++;
    auto c = std::make_shared<std::atomic<bool>>(false);
    queue_.push_back({id, url, path, std::move(done), c});
    running_[id] = c;
    cv_.notify_all();
    return id;
}

// Only sets the flag: a waiting job keeps its place in the queue, and its done still gets the
// result. An id that is unknown or finished is ignored.
void Downloader::cancel(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = running_.find(id);
    if (it != running_.end()) it->second->store(true);
}

// Can turn false shortly before the last done is called, because run() erases the job before
// posting its result.
bool Downloader::busy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !running_.empty();
}

void Downloader::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        DownloadResult r;
        // A job cancelled while waiting ends here, before the file at its path is touched.
        if (job.cancel->load()) {
            r.status = DownloadStatus::Cancelled;
            r.error = "cancelled";
        } else {
            r = manager_.Download(job.url, job.path, job.cancel.get());
        }
        // The posted function may outlive this object, so it takes its own share of the flag.
        // post_ is called after mutex_ is released, so a done that runs at once may call start().
        std::shared_ptr<std::atomic<bool>> alive;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            running_.erase(job.id);
            if (stop_) return;
            alive = alive_;
        }
        // The result reaches the owner's thread; a downloader that has gone
        // by then drops it.
        post_([alive, done = std::move(job.done), r] {
            if (alive->load()) done(r);
        });
    }
}

}  // namespace sketch
