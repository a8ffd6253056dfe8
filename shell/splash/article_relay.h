// Hands the article requests of a splash (a click on an advertisement) from
// the splash's thread to the main thread, which owns the city's services:
// a splash thread never opens an article itself.  The relay is a
// message-only window of the main thread; Post queues a request and rings
// it, and the request runs when the main thread dispatches its messages (or
// at Flush).  Requests still queued when the relay goes are dropped.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "platform/win32/window_types.h"

namespace NorvShell {

struct ArticleRequest {
    std::uint32_t file = 0;  // the advertisement file
    std::u16string article;
};

class ArticleRelay {
public:
    using handler = std::function<void(const ArticleRequest&)>;
    // Made on the main thread; the handler runs there.
    explicit ArticleRelay(handler h);
    ~ArticleRelay();
    ArticleRelay(const ArticleRelay&) = delete;
    ArticleRelay& operator=(const ArticleRelay&) = delete;

    // Any thread.
    void Post(ArticleRequest request);
    // Main thread: runs the waiting requests now.
    void Flush();
    // Main thread: forgets the waiting requests.
    void Drop();

private:
    static LRESULT proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    handler handler_;
    HWND hwnd_ = nullptr;
    std::mutex mutex_;
    std::deque<ArticleRequest> queue_;
};

}  // namespace NorvShell
