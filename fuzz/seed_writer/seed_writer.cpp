// norv-fuzz-seeds OUTDIR: writes the seed corpora of the fuzz targets into
// OUTDIR/<target>/, every seed made by the city writer from a small city, so
// that they are what the readers expect and small enough for quick runs.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/fuzz_works.h"
#include "tools/citywriter/bmp_writer.h"
#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/city_tables_writer.h"
#include "tools/citywriter/graphlib_writer.h"
#include "tools/citywriter/map_tables_writer.h"
#include "tools/citywriter/mapdb_integer_writer.h"
#include "tools/citywriter/mapdb_shape_writer.h"
#include "tools/citywriter/mapdb_text_writer.h"
#include "tools/citywriter/metafile_writer.h"
#include "tools/citywriter/org_generator.h"
#include "tools/citywriter/utm_projection_writer.h"

namespace {

using citywriter::bytes;

// Set by main before the first seed is written; seed() builds its paths from it, and an empty
// value would put them under the root directory.
std::string out_dir;

// Makes only the last part of the path, so the parent must exist. EEXIST counts as success, which
// lets seed() call this for every file of a target and lets the program run again on the same
// OUTDIR.
void make_dir(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + path);
}

void seed(const std::string& target, const std::string& name, const bytes& data) {
    make_dir(out_dir + "/" + target);
    citywriter::write_file(out_dir + "/" + target + "/" + name, data);
}

// One seed per piece of work: the selecting byte, then the input.
void seeds_per_work(const std::string& target, int works, const bytes& input) {
    // The file work0 starts with byte 0, work1 with byte 1, and so on. The number is stored in one
    // byte, so works must not exceed 256.
    for (int w = 0; w < works; ++w) {
        bytes b{uint8_t(w)};
        b.insert(b.end(), input.begin(), input.end());
        seed(target, "work" + std::to_string(w), b);
    }
}

// All parameters but the number of addresses are fixed, so callers get cities that differ only in
// the size they ask for.
citywriter::city_model small_model(uint32_t addresses) {
    citywriter::city_params p;
    p.seed = 3;
    p.size = addresses;
    p.name = u"Семечко";
    return citywriter::city_model_of(p);
}

void city_files() {
    // The header keys alone.
    citywriter::city_file_writer plain;
    // The block holds a single zero byte, so this file has a "data" block but no directory of
    // sections in it.
    plain.blocks.add("data", bytes{0});
    seed("container", "plain", plain.finish());

    // Every header key and option, a nested directory in "data", a small
    // map database and quick data.
    citywriter::city_file_writer full;
    full.header.bvd = 39100;
    // Four pixel values for a picture of 2 by 2.
    full.header.ic16 = citywriter::bmp_file(2, 2, 24, {0xFF0000, 0x00FF00, 0x0000FF, 0});
    full.header.ic32 = bytes{1, 2, 3};
    full.header.cpt = u"Город «Семечко»";
    citywriter::option_keys opt;
    opt.maaon = 1, opt.maalc = 2, opt.mp3d = 1, opt.aaao = 0, opt.abtct = 4000, opt.trchc = 5000;
    // The second pair is empty on both sides, so the seed also carries an entry without text.
    opt.dphcr = std::vector<std::pair<std::u16string, std::u16string>>{{u"8", u"+7"}, {u"", u""}};
    opt.msref = citywriter::option_keys::spatial_reference{citywriter::utm_projection_text({}),
                                                           {100, 100, -40000000, 0}};
    citywriter::city_model m = small_model(12);
    citywriter::block_directory_writer data;
    data.add("city", citywriter::city_section(m)).add("street", citywriter::street_section(m));
    full.blocks.add("data", data.finish());
    full.blocks.add("opt", opt.finish());
    // The smallest map database used here: one table with one integer field and two records.
    citywriter::map_table t;
    t.name = "T";
    t.fields.push_back(citywriter::map_field::integer_field("V", {1, 2}));
    full.blocks.add("map", citywriter::map_database_writer().add_table(t).finish());
    citywriter::block_directory_writer quick;
    // Quick data nests a "data" directory of its own, with the city section made from the same
    // model as the one in the main block.
    quick.add(
        "data",
        citywriter::block_directory_writer().add("city", citywriter::city_section(m)).finish());
    full.quick = quick;
    seed("container", "full", full.finish());
}

// Writes the seeds for the table readers from one model. The city_tables input holds only the
// geography and transport sections, while org_tables gets the full set of data sections.
void data_blocks() {
    citywriter::city_model m = small_model(40);
    citywriter::block_directory_writer geo;
    citywriter::add_sections(geo, citywriter::geography_sections(m));
    citywriter::add_sections(geo, citywriter::transport_sections(m));
    seeds_per_work("city_tables", norv_fuzz::kCityTablesWorks, geo.finish());
    citywriter::block_directory_writer all;
    citywriter::write_data_sections(m, all);
    seeds_per_work("org_tables", norv_fuzz::kOrgTablesWorks, all.finish());

    // Shared by the four single-section seeds below; the sections above are built without it.
    citywriter::section_options small_blocks{8, 4};
    seed("table", "dictionary", citywriter::city_section(m, small_blocks));
    seed("table", "street", citywriter::street_section(m, small_blocks));
    seed("table", "address_elem", citywriter::address_elem_section(m, true, small_blocks));
    seed("table", "index", citywriter::index_section(m.map_to_addrelem(), small_blocks));
}

void map_databases() {
    citywriter::city_model m = small_model(40);
    // Changes the model in place, so it must come before the map is built from it.
    citywriter::arrange_city_grid(m);
    bytes db = citywriter::city_map_of(m).database();
    // The same database is stored twice: bare here, as the container target opens its whole input,
    // and behind a selecting byte for map_project, which skips the first one.
    seed("mapdb_container", "city_map", db);
    seeds_per_work("map_project", norv_fuzz::kMapProjectWorks, db);
    seed("graphlib", "default", citywriter::default_graphlib());
}

void codec_blocks() {
    // Integer: the first byte is the record count.
    std::vector<std::optional<int32_t>> ints = {
        0, 1, -1, 7, 7, 7, INT32_MIN, INT32_MAX, std::nullopt, 300, -300, 65536};
    // The two bits of v give the four combinations of the options: 0 sets neither, 1 repeat, 2
    // direct, 3 both. The run of three sevens in the list gives repeat something to work on.
    for (int v = 0; v < 4; ++v) {
        citywriter::integer_options o;
        o.repeat = v & 1;
        o.direct = v & 2;
        // The twelve values, the null included, make this byte 12. One byte limits the list to 255
        // entries.
        bytes b{uint8_t(ints.size())};
        bytes block = citywriter::encode_integer_block(ints, o);
        b.insert(b.end(), block.begin(), block.end());
        seed("mapdb_integer", "options" + std::to_string(v), b);
    }
    // Texts: bit 0 of the first byte picks "CharString", the rest counts.
    std::vector<std::string> texts = {"Невский проспект",   "",        "a  b", "a b", "a b",
                                      std::string(40, 'x'), "\xC0\xFF"};
    // Here bit 1 of v picks the codec: 0 and 1 are "CharWord" without and with repeat, 2 is plain
    // "CharString", and 3 is "CharString" with both repeat and direct. Direct is never set for
    // "CharWord".
    for (int v = 0; v < 4; ++v) {
        citywriter::text_options o;
        o.repeat = v & 1;
        bool charstring = v & 2;
        o.direct = charstring && (v & 1);
        bytes block = charstring ? citywriter::encode_charstring_block(texts, o)
                                 : citywriter::encode_charword_block(texts, o);
        // Seven texts give 14 for "CharWord" and 15 for "CharString"; the target shifts right by
        // one to get 7 back. The shift leaves room for 127 texts at most.
        bytes b{uint8_t(texts.size() << 1 | (charstring ? 1 : 0))};
        b.insert(b.end(), block.begin(), block.end());
        seed("mapdb_text", "options" + std::to_string(v), b);
    }
    // Shapes: bit 0 of the first byte picks format version 2, the rest counts.
    citywriter::shape ring;
    ring.layer = 30;
    citywriter::shape_part p;
    p.kind = 2;
    p.height = 25;
    // A square of four corners; the first is not repeated at the end.
    p.points = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    ring.parts.push_back(p);
    // Copied for the layer number; the parts are replaced below by one of each kind.
    citywriter::shape mixed = ring;
    citywriter::shape_part line;
    line.kind = 1;
    line.points = {{0, 0}, {-50, 70}};
    citywriter::shape_part label;
    label.kind = 3;
    label.attributes = {1, 2, 3};
    label.points = {{5, 5}};
    mixed.parts = {line, p, label};
    // The null record stands between shapes, so decoding must go on correctly after it, and the
    // ring comes twice.
    std::vector<std::optional<citywriter::shape>> shapes = {ring, std::nullopt, mixed, ring};
    for (int version : {1, 2}) {
        citywriter::shape_options o;
        o.version = version;
        bytes block = citywriter::encode_shape_block(shapes, o);
        // Four records give 8 for version 1 and 9 for version 2. This must agree with the options
        // above, or the target would decode the block as the other version.
        bytes b{uint8_t(shapes.size() << 1 | (version == 2 ? 1 : 0))};
        b.insert(b.end(), block.begin(), block.end());
        seed("mapdb_shape", "version" + std::to_string(version), b);
    }
}

// Writes the seeds that need no city model: metafile, bitmap and projection text.
void pictures() {
    citywriter::metafile_builder m;
    m.step = 40;
    m.select(citywriter::pen16{0, 2, 0, 0x0000FF}, citywriter::brush16{0, 0x00FF00, 0})
        .polygon({{0, 0}, {10, 0}, {5, 8}})
        .polyline({{0, 0}, {10, 10}, {20, 0}})
        .rectangle({{1, 1}, {9, 9}})
        .ellipse(0, 0, 10, 6)
        .arc(0, 0, 10, 10, {10, 5}, {0, 5})
        .pie(0, 0, 10, 10, {10, 5}, {5, 0})
        .chord(0, 0, 10, 10, {0, 5}, {10, 5})
        .stretch_blt({{0, 0}, {4, 0}, {4, 4}, {0, 4}},
                     citywriter::bmp_file(2, 2, 24, {1, 2, 3, 4}));
    seed("metafile", "every_record", m.build());
    seed("bmp", "rgb", citywriter::bmp_file(3, 2, 24, {0xFF0000, 0x00FF00, 0x0000FF, 0, 1, 2}));
    // Eight pixels, each an index from 0 to 3 into the palette of four colours that follows.
    seed(
        "bmp", "palette",
        citywriter::bmp_file(4, 2, 4, {0, 1, 2, 3, 3, 2, 1, 0}, {0, 0xFFFFFF, 0xFF0000, 0x00FF00}));
    // A GIF goes into the same corpus as the bitmaps.
    seed("bmp", "gif", citywriter::sample_gif(4, 3, 1));
    citywriter::utm_system south;
    south.zone = 21;
    south.south = true;
    std::string a = citywriter::utm_projection_text({}), b = citywriter::utm_projection_text(south);
    // The text is stored without a terminating zero, as the target takes its length from the input
    // size.
    seed("projection_text", "north", bytes(a.begin(), a.end()));
    seed("projection_text", "south", bytes(b.begin(), b.end()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: norv-fuzz-seeds OUTDIR\n");
        return 1;
    }
    out_dir = argv[1];
    try {
        // Comes first because seed() makes only the target's folder, not OUTDIR itself.
        make_dir(out_dir);
        city_files();
        data_blocks();
        map_databases();
        codec_blocks();
        pictures();
    } catch (const std::exception& e) {
        // The first failure ends the run with status 1; seeds already written stay in place.
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
