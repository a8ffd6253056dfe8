// HTML escaping and the inline markup of the city data's rich texts.
//
// Markup tokens are two characters: "\i" "/i" italic, "\u" "/u" underline,
// "\p" "/p" a plain (not bold) part, "\n" a line break, "\_" a non-breaking
// space, "\\" and "\/" a literal backslash and slash.  A text is bold unless
// it stands in a plain part.
#pragma once

#include <string>
#include <string_view>

namespace unicore {

// "&" "&amp;", ">" "&gt;", "<" "&lt;", '"' "&quot;", LF "<br>"; CR is dropped.
std::u16string html_escape(std::u16string_view text);
// The reverse, ending with "&nbsp;" to a space.
std::u16string html_unescape(std::u16string_view text);

// The HTML subset of data texts (<i>, <b>, <u>, &nbsp;, <br>) to markup.
std::u16string markup_from_html(std::u16string_view html);
// Markup to HTML inside a bold run.
std::u16string markup_to_html(std::u16string_view markup);
// Markup with its style tokens dropped; "\n" becomes CR LF and "\_" a space.
std::u16string markup_to_plain_text(std::u16string_view markup);

}  // namespace unicore
