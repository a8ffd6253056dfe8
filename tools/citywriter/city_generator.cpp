#include "tools/citywriter/city_generator.h"

namespace citywriter {
namespace {

// The blocks every generated city has: "data" (the table sections) and "opt".
void add_common_blocks(city_file_writer& w, const option_keys& options) {
    block_directory_writer data;
    w.blocks.add("data", data.finish());
    w.blocks.add("opt", options.finish());
}

}  // namespace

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
    add_common_blocks(w, options);
    return w;
}

city_file_writer generate_demo_city() {
    city_file_writer w;
    w.header.name = u"Заречье";
    w.header.bd = 39400;  // 14 November 2007
    w.header.bvd = 39400;
    w.header.mpd = 39500;
    w.header.arch = 2;
    w.header.cpt = u"© Norv, демонстрационный город";
    option_keys options;
    options.maaon = 1;
    options.mp3d = 1;
    options.abtct = 7000;
    options.trchc = 5000;
    add_common_blocks(w, options);
    return w;
}

}  // namespace citywriter
