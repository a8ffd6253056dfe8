/*
 * Puts a box before whichever receiver is installed and answers with the default button when none
 * gives an answer. message_box copies the hook and the presenter under one mutex and calls them
 * after releasing it. A hook ends the matter; otherwise the text is printed and the presenter, if
 * there is one, is asked. The setters swap under the same mutex.
 */
#include "platform/shell/message_box.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace platform {
namespace {

// Guards both the hook and the presenter. As function-local statics all three are built on first
// use, so static initialisers elsewhere may already install either one.
std::mutex& hook_mutex() {
    static std::mutex m;
    return m;
}

message_box_hook& current_hook() {
    static message_box_hook hook;
    return hook;
}

message_box_presenter& current_presenter() {
    static message_box_presenter presenter;
    return presenter;
}

}  // namespace

std::vector<int> message_box_buttons(unsigned flags) {
    switch (flags & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE:
            return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL:
            return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO:
            return {IDYES, IDNO};
        case MB_RETRYCANCEL:
            return {IDRETRY, IDCANCEL};
        case MB_CANCELTRYCONTINUE:
            return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
        default:
            return {IDOK};
    }
}

int message_box_default_answer(unsigned flags) {
    std::vector<int> buttons = message_box_buttons(flags);
    // MB_DEFBUTTON3 (0x0200) gives index 2; with MB_YESNO, which has two buttons, that falls back
    // to index 0, IDYES.
    std::size_t index = (flags & MB_DEFMASK) >> 8;
    // A default beyond the buttons is the first one.
    return buttons[index < buttons.size() ? index : 0];
}

int message_box(const std::string& caption, const std::string& text, unsigned flags,
                void* owner) {
    message_box_hook hook;
    message_box_presenter presenter;
    {
        // Copies let the calls below run unlocked: a hook or presenter may open another box or
        // replace itself without deadlocking on this non-recursive mutex.
        std::lock_guard<std::mutex> lock(hook_mutex());
        hook = current_hook();
        presenter = current_presenter();
    }
    if (hook) {
        hook(caption, text, flags);
        return message_box_default_answer(flags);
    }
    // The text goes to standard error as well: a start from a terminal
    // reads it there, and a log keeps it; the window is what a user of the
    // desktop sees.
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    if (presenter) {
        message_box_request request;
        request.owner = owner;
        request.caption = caption;
        request.text = text;
        request.flags = flags;
        // No button has the id 0, so 0 can stand for a box that was not shown.
        if (int answer = presenter(request)) return answer;
    }
    return message_box_default_answer(flags);
}

message_box_presenter set_message_box_presenter(message_box_presenter presenter) {
    std::lock_guard<std::mutex> lock(hook_mutex());
    std::swap(presenter, current_presenter());
    return presenter;
}

message_box_hook set_message_box_hook(message_box_hook hook) {
    std::lock_guard<std::mutex> lock(hook_mutex());
    std::swap(hook, current_hook());
    return hook;
}

}  // namespace platform
