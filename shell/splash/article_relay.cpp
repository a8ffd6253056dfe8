/*
 * A mutex guards the queue and a posted message serves as the bell. The message carries no data:
 * Flush empties the whole queue, so later rings for the same requests find nothing to do.
 */
#include "shell/splash/article_relay.h"

#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"

namespace NorvShell {
namespace {

constexpr UINT kRing = WM_APP + 41;

}  // namespace

ArticleRelay::ArticleRelay(handler h) : handler_(std::move(h)) {
    // The window class is registered once per process and shared by later relays.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &ArticleRelay::proc;
        wc.lpszClassName = u"Norv_ArticleRelay";
        return RegisterClassExW(&wc) != 0;
    }();
    if (registered)
        hwnd_ = CreateWindowExW(0, u"Norv_ArticleRelay", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
    // proc finds its relay through this pointer. Without a window, requests wait for an explicit
    // Flush.
    if (hwnd_) SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

ArticleRelay::~ArticleRelay() {
    if (hwnd_) {
        // Cleared first, so a message arriving during destruction finds no relay.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

void ArticleRelay::Post(ArticleRequest request) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(request));
    }
    if (hwnd_) PostMessageW(hwnd_, kRing, 0, 0);
}

void ArticleRelay::Flush() {
    for (;;) {
        ArticleRequest r;
        {
            // The lock covers only the taking, so a handler may call Post without a deadlock.
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return;
            r = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            if (handler_) handler_(r);
        } catch (const std::exception&) {
            // An article that cannot be opened changes nothing.
        }
    }
}

void ArticleRelay::Drop() {
    std::lock_guard lock(mutex_);
    queue_.clear();
}

LRESULT ArticleRelay::proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == kRing) {
        if (auto* self = reinterpret_cast<ArticleRelay*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
            self->Flush();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace NorvShell
