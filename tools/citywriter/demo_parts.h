// The parts of the demo city's writer, each in a file of its own: the
// public-transport network, the organisation directory, the advertising
// pictures and help files, and the map.  Used by demo_city.cpp only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/citywriter/demo_city.h"

namespace citywriter {

// Stations with their bays along the streets the routes run on, the
// routes, their segments with the line pieces they ride along, and the
// walks between nearby stations; map object ids from the model.
void demo_transport(demo_city& city);

// The organisation directory: the rubric tree, organisations with their
// branches placed in buildings that suit them, phones in the town's
// format, sites and e-mail, and the advertising (pictures, articles).
org_model demo_orgs(demo_city& city);

// The map database of the city: tables, project, styles and logos.
city_map demo_map(demo_city& city);

// Shapes in map coordinates.
shape line_shape(int32_t layer, const polyline& line);
shape_part ring_part_of(const polygon& ring, int32_t height = 0);
shape area_shape(int32_t layer, const polygon& ring, int32_t height = 0);

// The text part of a label: placement type 0 (along the line), the text in
// the ANSI code page.
shape_part text_part(const polyline& line, const std::u16string& text);

}  // namespace citywriter
