/*
 * Builds the project description as one string, front to back: the root element with its settings,
 * the layer tree, then the tables with their fields. Names and values are inserted unchanged, so
 * they must not contain double quotes.
 */
#include "tools/citywriter/project_writer.h"

#include <cstdio>

namespace citywriter {
namespace {

// Writes a layer and, by recursion, the layers inside it, indented two spaces per level; a layer
// without children closes itself.
void put_layer(std::string& out, const project_layer& l, int depth) {
    std::string pad(2 * depth, ' ');
    out += pad + "<" + l.element;
    for (const auto& [name, value] : l.attributes) out += " " + name + "=\"" + value + "\"";
    if (l.children.empty()) {
        out += "/>\n";
        return;
    }
    out += ">\n";
    for (const project_layer& c : l.children) put_layer(out, c, depth + 1);
    out += pad + "</" + l.element + ">\n";
}

}  // namespace

std::string project_text(const project_description& p) {
    char unit[64];
    // Up to ten significant digits without trailing zeros: 0.01 stays "0.01", where std::to_string
    // would give "0.010000".
    std::snprintf(unit, sizeof unit, "%.10g", p.unit_k);
    std::string out = "<" + p.root + " name=\"" + p.name + "\" StartScale=\"" +
                      std::to_string(p.start_scale) + "\" xAsis=\"" + std::to_string(p.x_axis) +
                      "\" yAsis=\"" + std::to_string(p.y_axis) + "\" UnitK=\"" + unit +
                      "\" MinX=\"" + std::to_string(p.min_x) + "\" MinY=\"" +
                      std::to_string(p.min_y) + "\" MaxX=\"" + std::to_string(p.max_x) +
                      "\" MaxY=\"" + std::to_string(p.max_y) + "\">\n";
    for (const project_layer& l : p.layers) put_layer(out, l, 1);
    for (const project_table& t : p.tables) {
        out += "  <table code=\"" + t.code + "\" namefield=\"" + t.name_field + "\">\n";
        out += "    <fields>\n";
        for (const project_field& f : t.fields) {
            out += "      <field name=\"" + f.name + "\" visible=\"" +
                   (f.visible ? "true" : "false") + "\"";
            // The attribute is left out, not written empty, for a field that refers to no table.
            if (!f.table_ref.empty()) out += " tableref=\"" + f.table_ref + "\"";
            out += "/>\n";
        }
        out += "    </fields>\n  </table>\n";
    }
    out += "</" + p.root + ">\n";
    return out;
}

}  // namespace citywriter
