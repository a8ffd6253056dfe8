#include "tools/citywriter/city_generator.h"

#include "tools/citywriter/city_tables_writer.h"
#include "tools/citywriter/demo_city.h"
#include "tools/citywriter/map_tables_writer.h"
#include "tools/citywriter/org_generator.h"
#include "tools/citywriter/org_sections_writer.h"
#include "tools/citywriter/utm_projection_writer.h"

namespace citywriter {
namespace {

// The blocks every generated city has: "data" (the table sections), "opt"
// and "map" (the map database drawn from the same model).
void add_common_blocks(city_file_writer& w, const city_model& source, const option_keys& options) {
    city_model model = source;
    arrange_city_grid(model);
    block_directory_writer data;
    write_data_sections(model, data);
    w.blocks.add("data", data.finish());
    w.blocks.add("opt", options.finish());
    w.blocks.add("map", city_map_of(model).database());
}

}  // namespace

city_model city_model_of(const city_params& params) {
    city_model_params p;
    p.seed = params.seed;
    p.addresses = params.size;
    p.stations = params.stations;
    p.name = params.name;
    return generate_city_model(p);
}

void write_data_sections(const city_model& model, block_directory_writer& data) {
    add_sections(data, geography_sections(model));
    add_sections(data, transport_sections(model));
    // The sections of further areas (the organisation directory) are
    // written here from the same model.
    add_sections(data, org_sections(generate_orgs(model, org_params_for(model)), model));
}

city_file_writer generate_city(const city_params& params) {
    city_file_writer w;
    w.header.name = params.name;
    w.header.bd = 39000;
    w.header.bvd = 39100;
    w.header.mpd = 39500;
    w.header.arch = 2;
    w.header.cpt = u"Norv";
    option_keys options;
    options.trchc = 5000;
    add_common_blocks(w, city_model_of(params), options);
    return w;
}

city_file_writer generate_demo_city(const std::string& description_path) {
    return demo_city_file(build_demo_city(description_path));
}

}  // namespace citywriter
