// The clipboard's data as X selections: the process's CF_UNICODETEXT is
// offered as UTF8_STRING (and text/plain;charset=utf-8), its registered
// "HTML Format" as text/html; data other programs offer comes back in the
// same formats.  Only the conversions live here; the X11 backend does the
// selection protocol.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win32_x11 {

// CF_UNICODETEXT (UTF-16 up to its first NUL) as UTF-8, without a NUL.
std::string unicode_text_to_utf8(const std::vector<uint8_t>& block);
// UTF-8 as a CF_UNICODETEXT block (UTF-16 with a terminating NUL).
std::vector<uint8_t> utf8_to_unicode_text(const std::string& text);

// The HTML of an "HTML Format" block: the part from StartHTML to EndHTML
// when its header gives them (and they lie inside the block), else the
// whole block up to its first NUL.
std::string html_format_to_html(const std::vector<uint8_t>& block);
// An "HTML Format" block for HTML from another program: the header with its
// offsets, the HTML with the fragment marks around its body's content (the
// whole text when it has no body), and a terminating NUL.
std::vector<uint8_t> html_to_html_format(const std::string& html);

}  // namespace win32_x11
