// Single declarations of an element's "style" attribute, read and written
// the way the program's helpers do it: the attribute is split at ";" into
// declarations and each at the first ":" into a trimmed name and value;
// writing replaces the value of a declaration of that name or appends one,
// and rebuilds the attribute as name ":" value ";" for each declaration.
#pragma once

#include <string>
#include <string_view>

namespace html {

// False when the style has no declaration of that name.
bool get_style_declaration(std::string_view style, std::string_view name, std::string& value);
std::string set_style_declaration(std::string_view style, std::string_view name,
                                  std::string_view value);

}  // namespace html
