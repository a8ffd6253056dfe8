// ShellExecuteW: opening a web or mail address with the user's program for
// it.  Only the verb "open" (or none) and the schemes http, https and mailto
// are accepted: the address is handed to xdg-open as its one argument (never
// through a shell), so text from a city file or a web page cannot steer a
// command, open a local file or start a program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct HWND__;
struct HINSTANCE__;
using HWND = HWND__*;
using HINSTANCE = HINSTANCE__*;

namespace platform {

// The errors ShellExecuteW answers (values of 32 or below); above 32 is
// success.
constexpr intptr_t SE_ERR_FNF = 2;           // xdg-open was not found
constexpr intptr_t SE_ERR_ACCESSDENIED = 5;  // an address that is not opened
constexpr intptr_t SE_ERR_OOM = 8;           // the process could not be started
constexpr intptr_t SE_ERR_NOASSOC = 31;      // a verb other than "open"
constexpr intptr_t SE_SUCCESS = 42;

// Whether the address may be opened: scheme http, https or mailto (any
// case), at most 32,768 characters, no control characters, no spaces; a
// mail address that asks to attach a file ("attach", "attachment") is not.
bool is_openable_url(std::u16string_view url);

// The xdg-open found on $PATH (absolute folders only), else
// /usr/bin/xdg-open when it exists; empty when there is none.
std::string find_xdg_open();

}  // namespace platform

// Opens `file` (an address) as the shell's "open" verb does; owner,
// parameters, folder and show command are ignored.  Returns
// platform::SE_SUCCESS (greater than 32) once xdg-open was started, else one
// of the errors above.  The started process is waited for on a thread of its
// own.
HINSTANCE ShellExecuteW(HWND owner, const char16_t* verb, const char16_t* file,
                        const char16_t* parameters, const char16_t* folder, int show);
