// The conversions of the clipboard's data to and from X selections.
#include <gtest/gtest.h>

#include "platform/win32/x11_clipboard.h"

using namespace win32_x11;

namespace {

std::vector<uint8_t> utf16(const std::u16string& s) {
    std::vector<uint8_t> out;
    for (char16_t c : s) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

TEST(X11Clipboard, UnicodeTextAndUtf8) {
    EXPECT_EQ(unicode_text_to_utf8(utf16(u"Привет, мир")), "Привет, мир");
    EXPECT_EQ(unicode_text_to_utf8(utf16(std::u16string(u"до\0после", 8))), "до");
    EXPECT_EQ(unicode_text_to_utf8({0x41}), "");  // an odd byte is no character
    std::vector<uint8_t> block = utf8_to_unicode_text("Ёлка 🎄");
    EXPECT_EQ(block, utf16(std::u16string(u"Ёлка 🎄") + u'\0'));
}

TEST(X11Clipboard, HtmlFormatBlocks) {
    std::vector<uint8_t> block = html_to_html_format("<html><body><b>Жирный</b></body></html>");
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(block.back(), 0);
    std::string text(block.begin(), block.end() - 1);
    EXPECT_EQ(text.rfind("Version:0.9\r\nStartHTML:", 0), 0u);
    size_t start = std::stoul(text.substr(text.find("StartFragment:") + 14, 10));
    size_t end = std::stoul(text.substr(text.find("EndFragment:") + 12, 10));
    EXPECT_EQ(text.substr(start, end - start), "<b>Жирный</b>");
    // And back: the HTML part alone.
    EXPECT_EQ(html_format_to_html(block),
              "<html><body><!--StartFragment--><b>Жирный</b><!--EndFragment--></body></html>");
    // Without a body the whole text is the fragment.
    std::vector<uint8_t> italic = html_to_html_format("<i>x</i>");
    std::string plain(italic.begin(), italic.end());
    EXPECT_NE(
        plain.find("<html><body><!--StartFragment--><i>x</i><!--EndFragment--></body></html>"),
        std::string::npos);
    // A block whose offsets lie outside it, or that has none, is taken whole.
    std::string bad = "Version:0.9\r\nStartHTML:0000000100\r\nEndHTML:0000099999\r\n<p>a</p>";
    EXPECT_EQ(html_format_to_html(std::vector<uint8_t>(bad.begin(), bad.end())), bad);
    EXPECT_EQ(html_format_to_html(std::vector<uint8_t>{'<', 'p', '>', 0, 'x'}), "<p>");
}

}  // namespace
