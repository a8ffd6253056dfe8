/*
 * Opens a URL in the user's browser, first by a DDE request to a running one and then through the
 * shell. OpenURL hands the work to a detached thread and returns once that thread has taken the
 * request; OpenURLNow does the work on the calling thread. The registered "http" command decides
 * which DDE services are asked, and the request function itself is a replaceable hook guarded by a
 * mutex.
 */
#include "shell/services/open_url.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/shell/shell_execute.h"
#include "ui/html/external_link.h"
#include "util/registry.h"

namespace NorvShell {
namespace {

std::mutex& hook_mutex() {
    static std::mutex m;
    return m;
}

// Access it only with hook_mutex held. While it is empty, OpenURLNow goes straight to the shell.
DdeOpenURLRequest& hook() {
    static DdeOpenURLRequest h;
    return h;
}

char16_t lower(char16_t c) {
    if (c >= u'A' && c <= u'Z') return char16_t(c - u'A' + u'a');
    return c;
}

// The registered open command for "http", lower-cased; empty when none.
std::u16string BrowserCommand() {
    // The user's own setting comes before the merged classes root; the first root that reads
    // without an exception decides.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_CLASSES_ROOT}) {
        try {
            NorvCommon::RegistryRead key(root, u"http\\shell\\open\\command");
            std::u16string command = key.read_string(u"");
            for (char16_t& c : command) c = lower(c);
            return command;
        } catch (const std::exception&) {
            // An unreadable key or value: the next root, then the shell.
        }
    }
    return {};
}

// The request's hand-over object, kept alive by the thread once it has
// taken it.
struct COpenURLThread {
    std::u16string url;
    bool new_window = false;
    // A deliberate cycle that keeps the object alive until the thread moves this pointer out; left
    // in place, it would leak the request.
    std::shared_ptr<COpenURLThread> self;
    std::mutex mutex;
    std::condition_variable taken;
    bool handed_over = false;
};

}  // namespace

// Expects a lower-cased command, since the search is case-sensitive. The first matching group
// wins, and its services are tried in the order given.
std::vector<std::u16string> BrowserDdeServices(const std::u16string& command) {
    auto has = [&command](const char16_t* word) {
        return command.find(word) != std::u16string::npos;
    };
    if (has(u"mozilla") || has(u"netscape") || has(u"firefox"))
        return {u"firefox", u"mozilla", u"netscape"};
    if (has(u"iexplore") || has(u"msimn")) return {u"iexplore"};
    if (has(u"opera")) return {u"opera"};
    return {};
}

std::u16string DdeOpenURLItem(const std::u16string& url, bool new_window) {
    // For a URL x this gives "x",,0 with a new window and "x",,-1 without.
    return u"\"" + url + u"\",," + (new_window ? u"0" : u"-1");
}

DdeOpenURLRequest SetDdeOpenURLRequest(DdeOpenURLRequest request) {
    std::lock_guard<std::mutex> lock(hook_mutex());
    // After the swap the parameter holds the previous hook, so the caller can put it back later.
    std::swap(hook(), request);
    return request;
}

void OpenURLNow(const std::u16string& url, bool new_window) {
    DdeOpenURLRequest request;
    {
        std::lock_guard<std::mutex> lock(hook_mutex());
        // Copied so that the lock is not held during a conversation, which may be slow; a hook
        // replaced meanwhile counts from the next call.
        request = hook();
    }
    if (request) {
        try {
            std::u16string item = DdeOpenURLItem(url, new_window);
            // The first service that accepts ends the search. With no known browser the list is
            // empty and the shell gets the URL.
            for (const std::u16string& service : BrowserDdeServices(BrowserCommand()))
                if (request(service, item)) return;
        } catch (const std::exception&) {
            // Any failure of the conversation ends at the shell.
        }
    }
    // The new-window wish is not passed on here.
    ShellExecuteW(nullptr, u"open", url.c_str(), nullptr, nullptr, 10 /* SW_SHOWDEFAULT */);
}

void OpenURL(const std::u16string& url, bool new_window) {
    auto request = std::make_shared<COpenURLThread>();
    request->url = url;
    request->new_window = new_window;
    request->self = request;
    // Locked before the thread starts, so the thread cannot hand over until wait releases the
    // mutex.
    std::unique_lock<std::mutex> lock(request->mutex);
    std::thread([raw = request.get()] {
        // Declared outside the inner block so that the object, and the mutex in it, outlives the
        // guard even if the caller has already returned.
        std::shared_ptr<COpenURLThread> keep;
        {
            std::lock_guard<std::mutex> guard(raw->mutex);
            keep = std::move(raw->self);
            raw->handed_over = true;
            raw->taken.notify_one();
        }
        OpenURLNow(keep->url, keep->new_window);
    }).detach();
    request->taken.wait(lock, [&] { return request->handed_over; });
}

// Links opened this way ask for a new window; switching off removes the opener.
void InstallExternalLinkOpener(bool on) {
    if (on)
        NorvUtil::SetExternalLinkOpener([](const std::u16string& url) { OpenURL(url, true); });
    else
        NorvUtil::SetExternalLinkOpener(nullptr);
}

}  // namespace NorvShell
