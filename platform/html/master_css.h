// The engine's default style sheet: how HTML elements look before any
// document style applies (the HTML 4 presentation, as the program's
// documents expect it), and the look of the form controls the documents use.
#pragma once

#include <string>

namespace html {

// classic: buttons drawn as raised grey bevels (the engine's switch for
// documents shown under the program's own skin); otherwise flat themed
// buttons.
const std::string& master_css(bool classic_controls);

}  // namespace html
