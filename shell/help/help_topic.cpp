/*
 * Turns the raw bytes of one help page into the UTF-16 text that the engine loads. The splicing
 * works on bytes: link tags are found in a lower-cased copy, their sheets are read from the help
 * file and put in, and only then is the whole result decoded, once. A sheet is therefore decoded
 * in the page's character set, whatever its own.
 */
#include "shell/help/help_topic.h"

#include <cctype>
#include <optional>

#include "shell/help/chm_file.h"
#include "util/ansi.h"
#include "util/utf8.h"

namespace NorvShell {
namespace {

// Style sheets written into a document, at most.
constexpr std::size_t kMaxInlineStyles = 1u << 20;

// Folds only A to Z and leaves other bytes alone, so the copy keeps its length and an offset found
// in it also fits the original text.
std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The value of attribute `name` in the text of one tag ("<link ...>").
std::string tag_attribute(std::string_view tag, std::string_view name) {
    std::string low = lower_ascii(tag);
    std::size_t at = 0;
    while ((at = low.find(name, at)) != std::string::npos) {
        // A hit counts only after white space and before "=". In <link data-href="a" href="b"> the
        // first "href" follows "-" and is passed over, so the value is b.
        bool starts = at > 0 && (low[at - 1] == ' ' || low[at - 1] == '\t' || low[at - 1] == '\n' ||
                                 low[at - 1] == '\r');
        std::size_t eq = at + name.size();
        while (eq < low.size() && low[eq] == ' ') ++eq;
        if (!starts || eq >= low.size() || low[eq] != '=') {
            at += name.size();
            continue;
        }
        std::size_t v = eq + 1;
        while (v < low.size() && low[v] == ' ') ++v;
        if (v >= low.size()) return {};
        char quote = tag[v];
        if (quote == '"' || quote == '\'') {
            std::size_t end = tag.find(quote, v + 1);
            if (end == std::string_view::npos) return {};
            return std::string(tag.substr(v + 1, end - v - 1));
        }
        std::size_t end = v;
        while (end < tag.size() && tag[end] != ' ' && tag[end] != '>' && tag[end] != '\t') ++end;
        return std::string(tag.substr(v, end - v));
    }
    return {};
}

bool valid_utf8(std::string_view s) {
    return s.empty() || !unicore::from_utf8(s).empty();
}

std::u16string decode_topic(const std::string& bytes) {
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return unicore::from_utf8(std::string_view(bytes).substr(3));
    if (std::u16string wide; unicore::from_utf16_with_mark(bytes, wide)) return wide;
    std::string head = lower_ascii(std::string_view(bytes).substr(0, 2048));
    std::size_t cs = head.find("charset=");
    std::string charset;
    if (cs != std::string::npos) {
        std::size_t v = cs + 8;
        while (v < head.size() && (head[v] == '"' || head[v] == '\'' || head[v] == ' ')) ++v;
        std::size_t end = v;
        while (end < head.size() && (isalnum(static_cast<unsigned char>(head[end])) ||
                                     head[end] == '-' || head[end] == '_'))
            ++end;
        charset = head.substr(v, end - v);
    }
    bool utf8 = charset == "utf-8" || charset == "utf8";
    bool ansi = charset == "windows-1251" || charset == "cp1251" || charset == "x-cp1251";
    // A page that names Windows-1251 skips the UTF-8 test, which its bytes could pass by chance.
    // One that names UTF-8 but does not convert falls through to the ANSI loop, so its text is
    // still shown.
    if (!ansi && (utf8 || valid_utf8(bytes))) {
        std::u16string text = unicore::from_utf8(bytes);
        if (!text.empty() || bytes.empty()) return text;
    }
    // The program's ANSI code page; a zero byte would end that conversion.
    std::u16string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) out.push_back(c ? unicore::ansi_char_to_wide(c) : u' ');
    return out;
}

}  // namespace

std::u16string PrepareHelpTopic(const ChmFile& file, const std::string& object,
                                const std::string& bytes) {
    // Style sheets are linked in help files; the engine takes styles only
    // from the document, so each linked sheet of the file is written in
    // place of its link.  A sheet cannot close its style element early.
    std::string text = bytes;
    std::string low = lower_ascii(text);
    std::string out;
    std::size_t inlined = 0, at = 0;
    for (;;) {
        std::size_t link = low.find("<link", at);
        if (link == std::string::npos) break;
        std::size_t end = low.find('>', link);
        if (end == std::string::npos) break;
        out.append(text, at, link - at);
        std::string_view tag(text.data() + link, end + 1 - link);
        std::string rel = lower_ascii(tag_attribute(tag, "rel"));
        std::string href = tag_attribute(tag, "href");
        std::string name = ChmObjectName(href, object);
        std::optional<std::string> css;
        if (rel.find("stylesheet") != std::string::npos && !name.empty()) css = file.Read(name);
        // The limit is on the sum of the sheets. After one of 700,000 bytes, one of 400,000 would
        // pass 1,048,576 and is left out, yet a later one of 300,000 still fits.
        if (css && inlined + css->size() <= kMaxInlineStyles) {
            inlined += css->size();
            std::string sheet = *css;
            // Each pass turns "</style" into "< /style", which the search no longer matches, so
            // the loop ends.
            for (std::size_t p; (p = lower_ascii(sheet).find("</style")) != std::string::npos;)
                sheet.replace(p, 2, "< /");
            out += "<style>" + sheet + "</style>";
        }
        // Copying resumes after the tag in every case, so a link that is no style sheet, or whose
        // sheet was not taken, is dropped too.
        at = end + 1;
    }
    out.append(text, at, std::string::npos);
    return decode_topic(out);
}

}  // namespace NorvShell
