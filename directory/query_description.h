// The query description of a search: top-level XML elements without a root
// ("caption" once, "description" and "criterion" any number of times, each
// holding plain text) that say in words what was searched for.
#pragma once

#include <cstddef>
#include <string>

namespace NorvDirectory {

// Descriptions say in a line what was searched for: longer ones (UTF-8
// bytes) or ones nested deeper are refused as not well formed.
constexpr size_t kMaxDescriptionBytes = 1 << 20;
constexpr int kMaxDescriptionDepth = 64;

// True when the text (converted to UTF-8) parses as XML and holds at least
// one element; several top-level elements are accepted.
bool IsWellFormedXml(const std::u16string& text);

class QueryDescription {
public:
    // Renders a description (UTF-8): the HTML of one line (the caption and
    // ". ", descriptions as text, criteria in bold, every text escaped), the
    // caption and a plain text of one line per item (criteria indented by
    // two spaces).  Outputs may be null.  False when the text does not
    // parse; the outputs are then untouched.
    static bool Parse(const std::string& xml, std::u16string* html, std::u16string* caption,
                      std::u16string* plain);
};

}  // namespace NorvDirectory
