// What the map shows of a layer document: its folders with the points, lines
// and polygons directly inside them, in the entry's standard-C++ terms.
#pragma once

#include <string>
#include <vector>

#include "sketchlayer/layer_document.h"
#include "sketchlayer/plugin/sketch_layers.h"

namespace sketch_plugin {

// Every folder depth-first (the document first); icons named by file are
// looked up in the resource folder ("files") of the user's or the brand
// layers' folder.  objects, when given, gets the document's object behind
// each map object, by the same folder and object indices.
std::vector<MapFolder> MapFoldersOf(sketch::TUIDocument& document, const std::string& user_folder,
                                    const std::string& brand_folder,
                                    std::vector<std::vector<sketch::TUIMapObject*>>* objects = nullptr);

}  // namespace sketch_plugin
