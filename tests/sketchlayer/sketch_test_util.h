// Helpers of the drawing-layer tests: a private folder per test, files written
// and read whole.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "sketchlayer/file_safety.h"

namespace sketch_test {

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline std::string kml(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">" + body +
           "</kml>";
}

}  // namespace sketch_test
