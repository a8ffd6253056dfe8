/*
 * Defers the events of HTML views to a later message on the same thread. PostFunctor and PostTimer
 * append an entry and post a message; Proc answers it by running the whole queue as one batch, so
 * later messages may find nothing left. A running batch is registered by address, which lets
 * Cancel blank its entries too. The queues have no lock, so posting, cancelling and running must
 * all stay on the window's thread.
 */
#include "ui/html/html_message_window.h"

#include <mutex>

#include "platform/win32/message_queue.h"
#include "ui/html/element_htmlite.h"
#include "util/exception.h"

namespace {

constexpr char16_t kClassName[] = u"Norv_HTMLMessageWindow";

// One window per thread: the functors it runs act on windows of that thread.
thread_local std::weak_ptr<HTMLMessageWindow> t_window;

}  // namespace

void HTMLLinkFunctor::Invoke() {
    if (handler_) handler_->OnLink(url_);
}

void HTMLMouseClickFunctor::Invoke() {
    if (handler_) handler_->OnMouseClick();
}

void HTMLButtonClickFunctor::Invoke() {
    if (handler_) handler_->OnButtonClick(id_);
}

void HTMLScrollIntoViewFunctor::Invoke() {
    if (element_) element_->DoScrollIntoView(id_);
}

// The thread keeps only a weak pointer, so the window lives as long as its holders, and a call
// after the last one has gone makes a new window.
std::shared_ptr<HTMLMessageWindow> HTMLMessageWindow::Acquire() {
    if (auto w = t_window.lock()) return w;
    static std::once_flag registered;
    std::call_once(registered, [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &HTMLMessageWindow::Proc;
        wc.lpszClassName = kClassName;
        RegisterClassExW(&wc);
    });
    std::shared_ptr<HTMLMessageWindow> w(new HTMLMessageWindow);
    w->hwnd_ =
        CreateWindowExW(0, kClassName, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (!w->hwnd_) throw tstd::tmsgexception(u"Error during create MessageWindow");
    // Stored after creation, so messages sent during CreateWindowExW find no object and go to
    // DefWindowProcW.
    SetWindowLongPtrW(w->hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w.get()));
    t_window = w;
    return w;
}

HTMLMessageWindow::~HTMLMessageWindow() {
    if (hwnd_) {
        // Cleared first, so the WM_DESTROY that DestroyWindow sends does not reach the object
        // being destroyed.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

void HTMLMessageWindow::PostFunctor(ElementHTMLite* element, IHTMLFunctor* functor) {
    functors_.push_back({element, std::unique_ptr<IHTMLFunctor>(functor)});
    PostMessageW(hwnd_, kFunctorMessage, 0, 0);
}

void HTMLMessageWindow::PostTimer(ElementHTMLite* element, unsigned timer_id) {
    timers_.push_back({element, timer_id});
    PostMessageW(hwnd_, kTimerMessage, 0, 0);
}

void HTMLMessageWindow::Cancel(ElementHTMLite* element) {
    auto drop_functors = [&](std::deque<functor_entry>& q) {
        // Entries are blanked, not erased: RunFunctors may be iterating over this very deque, and
        // erasing would invalidate its iterators.
        for (auto& e : q)
            if (e.element == element) {
                e.functor.reset();
                e.element = nullptr;
            }
    };
    auto drop_timers = [&](std::deque<timer_entry>& q) {
        for (auto& e : q)
            if (e.element == element) e.element = nullptr;
    };
    drop_functors(functors_);
    drop_timers(timers_);
    for (auto* q : running_functors_) drop_functors(*q);
    for (auto* q : running_timers_) drop_timers(*q);
}

// Leaves out cancelled entries and those of a batch already being run.
std::size_t HTMLMessageWindow::PendingFunctors() const {
    std::size_t n = 0;
    for (const auto& e : functors_)
        if (e.functor) ++n;
    return n;
}

void HTMLMessageWindow::RunFunctors() {
    // The whole queue is taken over; functors queued meanwhile wait for the
    // next message.
    std::deque<functor_entry> batch;
    batch.swap(functors_);
    running_functors_.push_back(&batch);
    for (auto& e : batch) {
        // Moved out before the call, so a Cancel from inside Invoke cannot delete the functor that
        // is running.
        std::unique_ptr<IHTMLFunctor> f = std::move(e.functor);
        if (f) f->Invoke();
    }
    running_functors_.pop_back();
}

void HTMLMessageWindow::RunTimers() {
    std::deque<timer_entry> batch;
    batch.swap(timers_);
    running_timers_.push_back(&batch);
    for (auto& e : batch) {
        // Read only when its turn comes, because an earlier entry may have led to a Cancel that
        // nulled it.
        ElementHTMLite* element = e.element;
        if (element)
            element->OnMouseMessage(POINT{0, 0}, kElementTimerMessage, e.id,
                                    reinterpret_cast<LPARAM>(element));
    }
    running_timers_.pop_back();
}

LRESULT HTMLMessageWindow::Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<HTMLMessageWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
        case kFunctorMessage:
        case kTimerMessage: {
            if (!self) return 0;
            // Kept alive while its entries run: an entry may destroy the
            // last element of the thread.
            std::shared_ptr<HTMLMessageWindow> keep = self->weak_from_this().lock();
            if (!keep) return 0;
            if (msg == kFunctorMessage)
                self->RunFunctors();
            else
                self->RunTimers();
            return 0;
        }
        case WM_DESTROY:
            // Keeps the destructor from destroying a window that is already gone.
            if (self) self->hwnd_ = nullptr;
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}
