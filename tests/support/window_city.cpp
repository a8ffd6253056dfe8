/*
 * Builds a synthetic city in memory and writes it to one file. The generated map model feeds the
 * organisation generator, and both feed the sections gathered in the "data" block. The test's
 * banner choices act in two stages: rows are replaced in the organisation model before its
 * sections are made, and unwanted tables are removed from the finished sections before they are
 * added to the block.
 */
#include "tests/support/window_city.h"

#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/city_tables_writer.h"
#include "tools/citywriter/map_tables_writer.h"
#include "tools/citywriter/org_generator.h"
#include "tools/citywriter/org_sections_writer.h"
#include "tools/citywriter/table_writer.h"

namespace norv_test {

namespace {

// An absent count keeps the generator's rows. Zero and negative counts both leave the rows empty
// here; the negative case is told apart later by drop(), which removes the section itself.
void set_banners(std::vector<citywriter::banner_entry>& rows, std::optional<int> count,
                 uint32_t orgs, uint32_t seed) {
    if (!count) return;
    rows.clear();
    // Owners cycle through 1..orgs: with 3 organisations, rows 0 to 3 get 1, 2, 3, 1. The max()
    // avoids a modulo by zero when there are none, and each row then names 1.
    for (int i = 0; i < *count; ++i)
        rows.push_back({1 + uint32_t(i) % std::max<uint32_t>(orgs, 1),
                        citywriter::sample_gif(40 + 10 * uint32_t(i), 20, seed + uint32_t(i))});
}

}  // namespace

void write_window_city(const std::string& path, const window_city& city) {
    citywriter::city_params params;
    params.seed = city.seed;
    params.size = city.size;
    params.name = city.name;
    citywriter::city_model model = citywriter::city_model_of(params);
    citywriter::arrange_city_grid(model);
    citywriter::org_params org_params = citywriter::org_params_for(model);
    if (city.directory) {
        org_params.seed = city.seed;
        org_params.orgs = city.directory->orgs;
        org_params.branches = city.directory->branches;
        org_params.phones = city.directory->phones;
        org_params.rubrics = city.directory->rubrics;
    }
    citywriter::org_model orgs = citywriter::generate_orgs(model, org_params);
    if (!city.first_page) orgs.firstpage.clear();
    // Counted after generation, so that banner and start-up picture owners follow the
    // organisations really made, not the number asked for.
    uint32_t n = uint32_t(orgs.orgs.size());
    set_banners(orgs.banner_main, city.main_banners, n, 100);
    set_banners(orgs.banner_toolbar, city.toolbar_banners, n, 200);
    citywriter::named_sections sections = citywriter::org_sections(orgs, model);
    // Works by section name on the finished list, so it must run before the sections are added to
    // the data block. A count of 0 passes through and keeps the empty table.
    auto drop = [&](const char* name, std::optional<int> count) {
        if (!count || *count >= 0) return;
        for (auto it = sections.begin(); it != sections.end();)
            it = it->first == name ? sections.erase(it) : it + 1;
    };
    drop("banner_main", city.main_banners);
    drop("banner_toolbar", city.toolbar_banners);

    citywriter::block_directory_writer data;
    citywriter::add_sections(data, citywriter::geography_sections(model));
    citywriter::add_sections(data, citywriter::transport_sections(model));
    citywriter::add_sections(data, sections);

    citywriter::city_file_writer w;
    w.header.name = city.name;
    w.header.bd = 39000;
    w.header.bvd = 39100;
    w.header.mpd = 39500;
    w.header.arch = 2;
    w.header.cpt = u"Norv";
    citywriter::option_keys options;
    options.trchc = 5000;
    if (city.mp3d) options.mp3d = 1;
    options.abtct = city.abtct;
    w.blocks.add("data", data.finish());
    w.blocks.add("opt", options.finish());
    w.blocks.add("map", citywriter::city_map_of(model).database());
    // The program opens a city only with its start-up pictures: four, in
    // the quick data.
    std::vector<uint32_t> front_org, front_file(4, 0);
    std::vector<std::u16string> front_article(4);
    std::vector<citywriter::bytes> front_pict;
    // One row per picture, as the columns of the table need equal lengths: front_file and
    // front_article already hold four blank entries.
    for (uint32_t i = 0; i < 4; ++i) {
        front_org.push_back(1 + i % std::max<uint32_t>(n, 1));
        front_pict.push_back(citywriter::sample_bmp(53, 32, 300 + i));
    }
    citywriter::table_writer front;
    front.add(citywriter::column::unsigned_values("org", front_org, 256));
    front.add(citywriter::column::unsigned_values("ad_file", front_file, 256));
    front.add(citywriter::column::text("ad_article", front_article, 256));
    front.add(citywriter::column::byte_vectors("pict", front_pict));
    citywriter::block_directory_writer quick_data, quick;
    quick_data.add("front_splash", front.finish());
    quick.add("data", quick_data.finish());
    w.quick = quick;
    w.write(path);
}

}  // namespace norv_test
