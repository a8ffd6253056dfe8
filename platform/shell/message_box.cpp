#include "platform/shell/message_box.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {

std::mutex& hook_mutex() {
    static std::mutex m;
    return m;
}

message_box_hook& current_hook() {
    static message_box_hook hook;
    return hook;
}

}  // namespace

void message_box(const std::string& caption, const std::string& text, unsigned flags) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    message_box_hook hook;
    {
        std::lock_guard<std::mutex> lock(hook_mutex());
        hook = current_hook();
    }
    if (hook) hook(caption, text, flags);
}

message_box_hook set_message_box_hook(message_box_hook hook) {
    std::lock_guard<std::mutex> lock(hook_mutex());
    std::swap(hook, current_hook());
    return hook;
}

}  // namespace platform
