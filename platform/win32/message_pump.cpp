/*
 * Runs a thread's message loop with its filters and idle handlers. run and run_until alternate
 * between idle passes while the queue is empty and pump_one, which waits for one message, offers
 * it to pre_translate and dispatches it if no filter took it. The result of pump_one decides
 * whether idle work starts again from 0. Filters and idle handlers take their ids from one
 * counter, so no id occurs in both lists.
 */
#include "platform/win32/message_pump.h"

#include <algorithm>

#include "platform/win32/message_queue.h"

int message_pump::add_filter(filter f) {
    filters_.emplace_back(next_id_, std::move(f));
    return next_id_++;
}

void message_pump::remove_filter(int id) {
    std::erase_if(filters_, [&](const auto& e) { return e.first == id; });
}

int message_pump::add_idle_handler(idle_handler h) {
    idle_.emplace_back(next_id_, std::move(h));
    return next_id_++;
}

void message_pump::remove_idle_handler(int id) {
    std::erase_if(idle_, [&](const auto& e) { return e.first == id; });
}

bool message_pump::pre_translate(MSG& msg) {
    // Copies, so that a filter may remove itself or others while it runs.
    auto filters = filters_;
    // A filter removed during this pass is still called from the copy when its turn comes.
    for (auto it = filters.rbegin(); it != filters.rend(); ++it)
        if (it->second(msg)) return true;
    return false;
}

bool message_pump::on_idle(long count) {
    auto handlers = idle_;
    bool more = false;
    // h is called before `more` is looked at, so each handler gets its turn.
    for (auto& [id, h] : handlers) more = h(count) || more;
    return more;
}

// True makes the loops restart idle processing; a move counts as repeated only if both its kind
// and its position match the last one.
bool message_pump::is_idle_message(const MSG& msg) {
    if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) {
        if (msg.message == last_move_message_ && msg.pt.x == last_move_.x &&
            msg.pt.y == last_move_.y)
            return false;
        last_move_ = msg.pt;
        last_move_message_ = msg.message;
        return true;
    }
    return msg.message != WM_PAINT && msg.message != WM_SYSTIMER;
}

bool message_pump::pump_one(bool& quit, int& code) {
    MSG msg;
    BOOL r = GetMessageW(&msg, nullptr, 0, 0);
    if (r == 0) {
        quit = true;
        code = static_cast<int>(msg.wParam);
        return false;
    }
    // A failed GetMessageW leaves quit unset, so the loop carries on.
    if (r == -1) return false;
    if (!pre_translate(msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return is_idle_message(msg);
}

int message_pump::run() {
    bool idle = true;
    long count = 0;
    for (;;) {
        MSG peek;
        while (idle && !PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE))
            if (!on_idle(count++)) idle = false;
        bool quit = false;
        int code = 0;
        if (pump_one(quit, code)) {
            idle = true;
            count = 0;
        }
        if (quit) return code;
    }
}

bool message_pump::run_until(const std::function<bool()>& done) {
    bool idle = true;
    long count = 0;
    while (!done()) {
        MSG peek;
        while (idle && !PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE))
            if (!on_idle(count++)) idle = false;
        bool quit = false;
        int code = 0;
        if (pump_one(quit, code)) {
            idle = true;
            count = 0;
        }
        if (quit) {
            PostQuitMessage(code);
            return false;
        }
    }
    return true;
}
