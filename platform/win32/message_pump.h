// message_pump: the main loop of a thread in the manner of the MFC and WTL
// loops.  While the queue is empty the idle handlers run (with a count that
// starts at 0 after each message that is not an idle message) until they
// want no more time; every message is offered to the message filters from
// the last one added to the first, and one that no filter takes is
// translated and dispatched.  `run` returns the WM_QUIT exit code.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/win32/window_types.h"

class message_pump {
public:
    // true: the message was handled and goes no further.
    using filter = std::function<bool(MSG&)>;
    // count: passes since the last message; true asks for another pass.
    using idle_handler = std::function<bool(long count)>;

    int add_filter(filter f);  // returns an id for remove_filter
    void remove_filter(int id);
    int add_idle_handler(idle_handler h);
    void remove_idle_handler(int id);

    int run();
    // Runs until `done` is true after a message (a nested modal loop).
    // Returns false when WM_QUIT ended it; the quit is posted again for the
    // outer loop.
    bool run_until(const std::function<bool()>& done);

    bool pre_translate(MSG& msg);
    bool on_idle(long count);

    // Messages after which idle processing does not restart: mouse moves to
    // the position already seen, WM_PAINT and the system timer.
    bool is_idle_message(const MSG& msg);

    // Expires when the loop goes: holders that may outlive it (objects a
    // plug-in keeps) look before they remove their handlers.
    std::weak_ptr<const void> life() const { return life_; }

private:
    std::shared_ptr<const void> life_ = std::make_shared<int>(0);
    bool pump_one(bool& quit, int& code);
    std::vector<std::pair<int, filter>> filters_;
    std::vector<std::pair<int, idle_handler>> idle_;
    int next_id_ = 1;
    POINT last_move_{-1, -1};
    UINT last_move_message_ = 0;
};
