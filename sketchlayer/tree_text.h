// The layer document as stable text, one object a line, depth first:
// "<kind>\t<depth>\t<name>\t<coordinates>" (used by norv-sketch read).
#pragma once

#include <string>

#include "sketchlayer/layer_document.h"

namespace sketch {

// A coordinate rounded half away from zero to 7 decimals ("-0.0000000" is "0.0000000").
std::string format_coordinate(double v);
// Names with their XML white space (tabs, line breaks, runs of spaces)
// collapsed to single spaces.
std::string collapse_space(const std::string& s);
// The object and its subtree, the object at the given depth.
void describe_tree(const TUIObject* object, int depth, std::string& out);

}  // namespace sketch
