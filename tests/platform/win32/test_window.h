// A window class for the window-system tests: its procedure logs messages
// and runs per-message hooks.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/threading.h"
#include "platform/win32/window.h"

namespace win32_test {

struct log {
    std::mutex m;
    std::vector<std::string> lines;
    void add(const std::string& s) {
        std::lock_guard l(m);
        lines.push_back(s);
    }
    std::vector<std::string> take() {
        std::lock_guard l(m);
        return std::exchange(lines, {});
    }
};

log& the_log();
// Hooks by message number; a hook's result is the message's result.
using hook = std::function<LRESULT(HWND, WPARAM, LPARAM)>;
void on(HWND hwnd, UINT msg, hook h);
void clear_hooks();
// Messages that are logged ("name:hwnd-tag"); the rest are not.
std::string name_of(UINT msg);
void tag(HWND hwnd, const std::string& name);

// Registers the class once; creates a window of it.
HWND make(const std::string& name, DWORD style = WS_OVERLAPPED, HWND parent = nullptr,
          RECT r = RECT{0, 0, 200, 100}, DWORD ex_style = 0);
// Dispatches everything waiting (PeekMessage loop); returns the count.
int drain();

}  // namespace win32_test
