/*
 * Assembles a city file from a header copied out of a small_city and three blocks, of which only
 * the map has content. write_named_city prepares the folder and the header values, then leaves the
 * writing to write_small_city.
 */
#include "tests/support/small_city.h"

#include <filesystem>

#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/map_tables_writer.h"

namespace norv_test {

namespace {

// The map of a few streets: a city window needs a map it can open.  Made
// once per test program.
const citywriter::bytes& small_map() {
    static const citywriter::bytes map = [] {
        citywriter::city_params params;
        params.seed = 1;
        params.size = 20;
        citywriter::city_model model = citywriter::city_model_of(params);
        citywriter::arrange_city_grid(model);
        return citywriter::city_map_of(model, false).database();
    }();
    return map;
}

}  // namespace

void write_small_city(const std::string& path, const small_city& city) {
    citywriter::city_file_writer w;
    w.header.name = city.name;
    w.header.bd = city.bd;
    w.header.mpd = city.mpd;
    w.header.bvd = city.bvd;
    w.header.arch = city.arch;
    w.header.cpt = city.cpt;
    w.blocks.add("map", small_map());
    w.blocks.add("data", citywriter::block_directory_writer().finish());
    w.blocks.add("opt", citywriter::option_keys().finish());
    w.write(path);
}

std::string write_named_city(const std::string& path, const std::u16string& name,
                             std::uint32_t bd) {
    // Comes before the write, which needs the folder; a folder that already exists is no error.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The other fields keep their defaults, so mpd stays 39500 whatever bd is passed.
    small_city c;
    c.name = name;
    c.bd = bd;
    write_small_city(path, c);
    return path;
}

}  // namespace norv_test
