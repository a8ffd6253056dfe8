#include "util/markup.h"

#include <initializer_list>
#include <utility>

#include "util/text.h"

namespace unicore {
namespace {

using rule = std::pair<std::u16string_view, std::u16string_view>;

// Applies each replacement over the whole text, in the order given: the order
// is what keeps one rule from undoing or re-escaping the output of another.
void apply(std::u16string& text, std::initializer_list<rule> rules) {
    for (const rule& r : rules) replace_all(text, r.first, r.second);
}

}  // namespace

std::u16string html_escape(std::u16string_view text) {
    std::u16string s(text);
    // The ampersand goes first, or "&lt;" would turn into "&amp;lt;". Line feeds come after the
    // angle brackets so that their tags are not escaped.
    apply(s, {{u"&", u"&amp;"},
              {u">", u"&gt;"},
              {u"<", u"&lt;"},
              {u"\"", u"&quot;"},
              {u"\n", u"<br>"},
              {u"\r", u""}});
    return s;
}

std::u16string html_unescape(std::u16string_view text) {
    std::u16string s(text);
    apply(s, {{u"<br>", u"\n"},
              {u"&gt;", u">"},
              {u"&lt;", u"<"},
              {u"&quot;", u"\""},
              {u"&amp;", u"&"},
              {u"&nbsp;", u" "}});
    return s;
}

std::u16string markup_from_html(std::u16string_view html) {
    std::u16string s(html);
    // "$$Bs$$" stands for an end token's slash while the remaining slashes are
    // escaped.
    apply(s, {{u"\\", u"\\\\"},
              {u"<i>", u"\\i"},
              {u"</i>", u"$$Bs$$i"},
              {u"<b>", u"$$Bs$$p"},
              {u"</b>", u"\\p"},
              {u"<u>", u"\\u"},
              {u"</u>", u"$$Bs$$u"},
              {u"&nbsp;", u"\\_"},
              {u"<br>", u"\\n"},
              {u"/", u"\\/"},
              {u"$$Bs$$", u"/"},
              {u"&#92;", u"\\\\"},
              {u"&#47;", u"\\/"}});
    // Breaks and non-breaking spaces are already tokens here, so the unescaping cannot turn them
    // into a line feed or a plain space.
    return html_unescape(s);
}

std::u16string markup_to_html(std::u16string_view markup) {
    std::u16string s = html_escape(markup);
    // Literals are hidden first: a doubled backslash followed by "i" must not be read as the
    // italic token.
    apply(s, {{u"\\\\", u"&#92;"},
              {u"\\/", u"&#47;"},
              {u"\\i", u"<i>"},
              {u"/i", u"</i>"},
              {u"\\n", u"<br>"},
              {u"\\p", u"</b>"},
              {u"/p", u"<b>"},
              {u"\\u", u"<u>"},
              {u"/u", u"</u>"},
              {u"\\_", u"&nbsp;"}});
    // The outer bold run is what lets "\p" close bold and "/p" reopen it.
    return u"<b>" + s + u"</b>";
}

std::u16string markup_to_plain_text(std::u16string_view markup) {
    std::u16string s(markup);
    apply(s, {{u"\\\\", u"&#92;"},
              {u"\\/", u"&#47;"},
              {u"\\i", u""},
              {u"/i", u""},
              {u"\\n", u"\r\n"},
              {u"\\p", u""},
              {u"/p", u""},
              {u"\\u", u""},
              {u"/u", u""},
              {u"\\_", u" "},
              {u"&#92;", u"\\"},
              {u"&#47;", u"/"}});
    // The last two rules have put the hidden literals back, after the tokens were gone.
    return s;
}

}  // namespace unicore
