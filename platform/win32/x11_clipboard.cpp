/*
 * Converts whole clipboard blocks between the Windows byte layouts and UTF-8 strings, for plain
 * text and for HTML. Each function takes its input complete and returns a new value, with no state
 * kept between calls. The HTML reader finds its bounds in the same kind of header that the writer
 * makes, so HTML without NULs that was wrapped here reads back as the full document with its
 * fragment marks.
 */
#include "platform/win32/x11_clipboard.h"

#include <cstdio>
#include <cstdlib>

#include "util/utf8.h"

namespace win32_x11 {

std::string unicode_text_to_utf8(const std::vector<uint8_t>& block) {
    std::u16string text;
    for (size_t i = 0; i + 1 < block.size(); i += 2) {
        // The low byte comes first: 0x41 0x04 gives 0x0441. The loop's bound leaves out an odd
        // last byte.
        char16_t c = static_cast<char16_t>(block[i] | (block[i + 1] << 8));
        if (c == 0) break;
        text.push_back(c);
    }
    return unicore::to_utf8(text);
}

std::vector<uint8_t> utf8_to_unicode_text(const std::string& text) {
    std::u16string wide = unicore::from_utf8(text);
    std::vector<uint8_t> out;
    // Two bytes per UTF-16 unit and two for the NUL; a surrogate pair counts as two units.
    out.reserve((wide.size() + 1) * 2);
    for (char16_t c : wide) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

namespace {

// The decimal value after "name:" in the header, or -1.
long header_value(const std::string& header, const char* name) {
    size_t at = header.find(name);
    if (at == std::string::npos) return -1;
    at += std::char_traits<char>::length(name);
    // The colon must follow at once, so a longer name that only begins with this one does not
    // match.
    if (at >= header.size() || header[at] != ':') return -1;
    long v = 0;
    size_t digits = 0;
    for (size_t i = at + 1;
         i < header.size() && header[i] >= '0' && header[i] <= '9' && digits < 10; ++i, ++digits)
        v = v * 10 + (header[i] - '0');
    // No digits gives -1, which keeps a missing value apart from a real 0. An offset written as
    // "-1" ends here too, as '-' is no digit.
    return digits ? v : -1;
}

}  // namespace

std::string html_format_to_html(const std::vector<uint8_t>& block) {
    std::string text(block.begin(), block.end());
    // The cut comes before the offsets are checked, so EndHTML can't reach past the first NUL.
    if (size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    std::string header = text.substr(0, std::min<size_t>(text.size(), 400));
    long start = header_value(header, "StartHTML"), end = header_value(header, "EndHTML");
    if (start >= 0 && end > start && static_cast<size_t>(end) <= text.size())
        return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
    return text;
}

std::vector<uint8_t> html_to_html_format(const std::string& html) {
    // The fragment is the content of the body, or everything.
    std::string before, fragment = html, after;
    size_t body = html.find("<body");
    if (body != std::string::npos) {
        size_t open_end = html.find('>', body);
        // The last closing tag is taken, so an earlier "</body" inside the content stays in the
        // fragment.
        size_t close = html.rfind("</body");
        if (open_end != std::string::npos && close != std::string::npos && close > open_end) {
            before = html.substr(0, open_end + 1);
            fragment = html.substr(open_end + 1, close - open_end - 1);
            after = html.substr(close);
        }
    }
    // Empty only when no body was split off, as it would otherwise hold at least the opening tag.
    if (before.empty()) {
        before = "<html><body>";
        after = "</body></html>";
    }
    const std::string start_mark = "<!--StartFragment-->", end_mark = "<!--EndFragment-->";
    std::string body_text = before + start_mark + fragment + end_mark + after;
    // Every offset has ten digits, so the header's length is fixed.
    const char* format =
        "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\n"
        "EndFragment:%010zu\r\n";
    char buffer[160];
    // The first pass only measures: snprintf returns the length without the NUL, 105 here.
    size_t header_len = static_cast<size_t>(
        std::snprintf(buffer, sizeof buffer, format, size_t(0), size_t(0), size_t(0), size_t(0)));
    size_t start_html = header_len, end_html = header_len + body_text.size();
    // Offsets count bytes from the block's start. For "Hi" without a body: 105 + 12 + 20 = 137,
    // and the fragment ends at 139.
    size_t start_fragment = header_len + before.size() + start_mark.size();
    size_t end_fragment = start_fragment + fragment.size();
    std::snprintf(buffer, sizeof buffer, format, start_html, end_html, start_fragment,
                  end_fragment);
    std::string header(buffer);
    std::string all = header + body_text;
    std::vector<uint8_t> out(all.begin(), all.end());
    out.push_back(0);
    return out;
}

}  // namespace win32_x11
