// City files with their splash pictures, for the tests of opening and
// closing a city: the start-up pictures ("front_splash", in the quick data,
// where the start-up splash reads them) and the closing pictures
// ("back_splash", in the block "data"), each drawn as an advertisement of
// an organisation (its name, a slogan, a phone number and an emblem in its
// colours), and optionally a small geography for the start-up commands.
// Written with citywriter; the pictures are drawn through the GDI layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/small_city.h"

namespace norv_test {

struct splash_ad {
    std::u16string name;  // the organisation
    std::u16string slogan;
    std::u16string phone;
    uint32_t background = 0xFFFFFF;  // 0xRRGGBB
    uint32_t accent = 0x336633;
    uint32_t org = 0;
    uint32_t ad_file = 0;  // 0: no article
    std::u16string article;
};

// The advertisement as a 24-bit BMP file of width x height.
std::vector<uint8_t> advertisement_bmp(const splash_ad& ad, int width, int height);

// Four advertisements of a town's firms (the first two with articles).
std::vector<splash_ad> sample_front_ads(int count = 4);
// Closing pictures (the first with an article).
std::vector<splash_ad> sample_back_ads(int count = 3);

struct splash_city {
    small_city base;
    std::vector<splash_ad> front = sample_front_ads(4);
    std::vector<splash_ad> back = sample_back_ads(3);
    // The start-up pictures in the quick data (false: in the block "data",
    // where the start-up splash does not look).
    bool front_in_quick = true;
    // Streets and houses: "Ленина" 1, 2 and "Мира" 5 of the city itself,
    // "Ленина" 1 of the settlement "Заречный" (map objects 10, 11, 30, 20).
    bool with_streets = false;
    // The options block's anti-aliasing flag "maaon" (absent when unset).
    int maaon = -1;
};

// Map objects of the houses of with_streets.
constexpr uint32_t kLenina1 = 10, kLenina2 = 11, kZarechnyLenina1 = 20, kMira5 = 30;

// Writes the file (replacing it); throws std::runtime_error on failure.
void write_splash_city(const std::string& path, const splash_city& city = {});

}  // namespace norv_test
