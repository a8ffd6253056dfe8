// The message box of the start-up errors: written to standard error, then
// handed to the hook that the user interface installs once it can show boxes.
#pragma once

#include <functional>
#include <string>

namespace platform {

constexpr unsigned MB_OK = 0x0000;
constexpr unsigned MB_ICONEXCLAMATION = 0x0030;
constexpr unsigned MB_TASKMODAL = 0x2000;

using message_box_hook =
    std::function<void(const std::string& caption, const std::string& text, unsigned flags)>;

// Caption and text are UTF-8.
void message_box(const std::string& caption, const std::string& text, unsigned flags);

// Installs the hook (an empty function removes it); returns the previous one.
message_box_hook set_message_box_hook(message_box_hook hook);

}  // namespace platform
