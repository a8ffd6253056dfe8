// Writer of the map project description "_PROJECT" (reader:
// map/project/map_project_impl.cpp with map/project/base_layer.cpp, map/project/feature_layer.cpp and
// map/project/project_info.cpp).  The text is the subset the project parser accepts:
// elements with double-quoted attributes, each closed by "</name>" or "/>",
// no declaration, comments or text content.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/citywriter/packed_writer.h"

namespace citywriter {

struct project_layer {
    std::string element = "layer";  // or "logolayer"
    // Attributes in the order written (names and values as 8-bit text).
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<project_layer> children;
    project_layer& set(const std::string& name, const std::string& value) {
        attributes.emplace_back(name, value);
        return *this;
    }
    project_layer& set(const std::string& name, long long value) {
        return set(name, std::to_string(value));
    }
};

struct project_field {
    std::string name;
    bool visible = true;
    std::string table_ref;
};

struct project_table {
    std::string code;
    std::string name_field;
    std::vector<project_field> fields;
};

struct project_description {
    std::string root = "project";
    std::string name = "Unnamed";
    int start_scale = 10000;
    int x_axis = 2;
    int y_axis = 1;
    double unit_k = 0.01;
    int32_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    std::vector<project_layer> layers;
    std::vector<project_table> tables;
};

std::string project_text(const project_description& p);
inline bytes project_bytes(const project_description& p) {
    std::string t = project_text(p);
    return bytes(t.begin(), t.end());
}

}  // namespace citywriter
