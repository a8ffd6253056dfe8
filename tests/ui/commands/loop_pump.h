// Dispatching what is waiting through a message loop's filters, as a
// window's message loop does.
#pragma once

#include "platform/win32/message_pump.h"
#include "platform/win32/message_queue.h"

namespace commands_test {

inline void pump(message_pump& loop) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (!loop.pre_translate(m)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
}

}  // namespace commands_test
