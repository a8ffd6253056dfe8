// The hidden window through which the HTML views hand their events to their
// owners later, outside the engine's own call: a queue of functors (link,
// mouse and button clicks, scroll requests) and a queue of engine timers.
//
// One window per UI thread, made with the first ElementHTMLite of the
// thread and destroyed with the last (the program has one UI thread, so
// this is one per process).  It is a message-only window: it is never shown.
// An element being destroyed cancels its pending entries: its functors are
// deleted without being invoked and its timer entries dropped, also those of
// a batch that is being run when the element goes away.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/window.h"

class ElementHTMLite;
class IElementHTMLiteEventHandler;

class IHTMLFunctor {
public:
    virtual ~IHTMLFunctor() = default;
    virtual void Invoke() = 0;
};

class HTMLLinkFunctor : public IHTMLFunctor {
public:
    HTMLLinkFunctor(IElementHTMLiteEventHandler* handler, std::u16string url)
        : handler_(handler), url_(std::move(url)) {}
    void Invoke() override;

private:
    IElementHTMLiteEventHandler* handler_;
    std::u16string url_;
};

class HTMLMouseClickFunctor : public IHTMLFunctor {
public:
    explicit HTMLMouseClickFunctor(IElementHTMLiteEventHandler* handler) : handler_(handler) {}
    void Invoke() override;

private:
    IElementHTMLiteEventHandler* handler_;
};

class HTMLButtonClickFunctor : public IHTMLFunctor {
public:
    HTMLButtonClickFunctor(IElementHTMLiteEventHandler* handler, std::u16string id)
        : handler_(handler), id_(std::move(id)) {}
    void Invoke() override;

private:
    IElementHTMLiteEventHandler* handler_;
    std::u16string id_;
};

// Scrolls the element with the id into view and has the view redrawn.
class HTMLScrollIntoViewFunctor : public IHTMLFunctor {
public:
    HTMLScrollIntoViewFunctor(ElementHTMLite* element, std::u16string id)
        : element_(element), id_(std::move(id)) {}
    void Invoke() override;

private:
    ElementHTMLite* element_;
    std::u16string id_;
};

class HTMLMessageWindow : public std::enable_shared_from_this<HTMLMessageWindow> {
public:
    static constexpr UINT kFunctorMessage = 0x0400 + 258;       // WM_USER + 258 (1282)
    static constexpr UINT kTimerMessage = 0x0400 + 259;         // WM_USER + 259 (1283)
    static constexpr UINT kElementTimerMessage = 0x0400 + 125;  // WM_USER + 125 (1149)

    // The window of the calling thread, made when there is none.  Throws a
    // message exception "Error during create MessageWindow" when the window
    // cannot be made.
    static std::shared_ptr<HTMLMessageWindow> Acquire();

    ~HTMLMessageWindow();
    HTMLMessageWindow(const HTMLMessageWindow&) = delete;
    HTMLMessageWindow& operator=(const HTMLMessageWindow&) = delete;

    // Queues the functor (taking it over) and posts kFunctorMessage.
    void PostFunctor(ElementHTMLite* element, IHTMLFunctor* functor);
    // Queues a timer entry and posts kTimerMessage.
    void PostTimer(ElementHTMLite* element, unsigned timer_id);
    // Drops every pending entry of the element.
    void Cancel(ElementHTMLite* element);

    HWND GetHwnd() const { return hwnd_; }
    std::size_t PendingFunctors() const;

private:
    HTMLMessageWindow() = default;
    static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    void RunFunctors();
    void RunTimers();

    struct functor_entry {
        ElementHTMLite* element;
        std::unique_ptr<IHTMLFunctor> functor;
    };
    struct timer_entry {
        ElementHTMLite* element;
        unsigned id;
    };
    HWND hwnd_ = nullptr;
    std::deque<functor_entry> functors_;
    std::deque<timer_entry> timers_;
    // The batches being run (nested when an entry runs a modal loop), so
    // that Cancel reaches them too.
    std::vector<std::deque<functor_entry>*> running_functors_;
    std::vector<std::deque<timer_entry>*> running_timers_;
};
