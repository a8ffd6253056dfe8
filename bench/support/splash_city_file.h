// The generated city of 200,000 addresses that the start-up benchmarks open:
// citywriter's city of seed 7 given four start-up pictures in its quick data
// (a city file needs one or four to be opened).  Header only; link
// norv_citywriter and norv_test_splash_city.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/splash_city.h"
#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/table_writer.h"

namespace norv_bench {

// The city written with four start-up pictures in its quick data.
inline void write_with_splash_pictures(citywriter::city_file_writer w, const std::string& path) {
    std::vector<uint32_t> org, file;
    std::vector<std::u16string> article;
    std::vector<citywriter::bytes> pict;
    for (const norv_test::splash_ad& ad : norv_test::sample_front_ads(4)) {
        org.push_back(ad.org);
        file.push_back(ad.ad_file);
        article.push_back(ad.article);
        pict.push_back(norv_test::advertisement_bmp(ad, 265, 162));
    }
    citywriter::table_writer t;
    t.add(citywriter::column::unsigned_values("org", org, 256));
    t.add(citywriter::column::unsigned_values("ad_file", file, 256));
    t.add(citywriter::column::text("ad_article", article, 256));
    t.add(citywriter::column::byte_vectors("pict", pict));
    citywriter::block_directory_writer data;
    data.add("front_splash", t.finish());
    citywriter::block_directory_writer quick;
    quick.add("data", data.finish());
    w.quick = quick;
    w.write(path);
}

// The city of 200,000 addresses, "Большеград", written to path.
inline void write_big_city(const std::string& path) {
    citywriter::city_params p;
    p.seed = 7;
    p.size = 200000;
    p.name = u"Большеград";
    write_with_splash_pictures(citywriter::generate_city(p), path);
}

}  // namespace norv_bench
