// Generator of whole city files for tests, benchmarks and the demo city.
//
// A synthetic city is made from a seed and a size; the demo city from the
// description in demo/.  Everything is written through the citywriter
// formats; nothing here reads a city file.
#pragma once

#include <cstdint>
#include <string>

#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/city_model.h"

namespace citywriter {

struct city_params {
    uint32_t seed = 1;
    uint32_t size = 100;    // the number of addresses
    uint32_t stations = 0;  // transport stations; 0: as many as suit the size
    std::u16string name = u"Синтетический город";
};

// The model a synthetic city of these parameters is written from.
city_model city_model_of(const city_params& params);

// Writes every table section of the model into the block "data": geography,
// transport, then the sections of the other areas (add_data_sections).
void write_data_sections(const city_model& model, block_directory_writer& data);

// Builds the writer of a synthetic city.
city_file_writer generate_city(const city_params& params);

// Builds the bundled demo city from its description file (demo/).
city_file_writer generate_demo_city(const std::string& description_path);

}  // namespace citywriter
