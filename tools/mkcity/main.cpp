// norv-mkcity: writes a city file.
//   norv-mkcity --demo [--description FILE] OUT   the bundled demo city, built from
//                                                  its description (demo/svetloyarsk.txt)
//   norv-mkcity [--seed N] [--size N] [--stations N] OUT   a synthetic city
#include <charconv>
#include <cstring>
#include <iostream>
#include <string>

#include "tools/citywriter/city_generator.h"

#ifndef NORV_DEMO_DESCRIPTION
// Turns the command line into one city file. The loop in main gathers either a description path or
// the numbers for a synthetic city, one of two generators builds a writer from them, and the
// writer saves to the output path. Generation starts after the whole command line has been
// accepted, and bad usage and caught exceptions both end with status 1.
#define NORV_DEMO_DESCRIPTION "demo/svetloyarsk.txt"
#endif

namespace {

int usage() {
    std::cerr << "usage: norv-mkcity --demo [--description FILE] OUT\n"
                 "       norv-mkcity [--seed N] [--size N] [--stations N] OUT\n";
    return 1;
}

bool parse_u32(const char* text, uint32_t& out) {
    // Parsing stops at the first character that is not a digit, so the terminator test rejects
    // "12x"; empty, negative and overflowing text fails through ec.
    auto [p, ec] = std::from_chars(text, text + std::strlen(text), out);
    return ec == std::errc() && *p == 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool demo = false;
    bool synthetic = false;
    citywriter::city_params params;
    std::string out;
    std::string description = NORV_DEMO_DESCRIPTION;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--demo") {
            demo = true;
        } else if (a == "--description" && i + 1 < argc) {
            description = argv[++i];
        } else if ((a == "--seed" || a == "--size" || a == "--stations") && i + 1 < argc) {
            uint32_t v;
            if (!parse_u32(argv[++i], v)) return usage();
            (a == "--seed" ? params.seed : a == "--size" ? params.size : params.stations) = v;
            // Remembered because these numbers cannot be combined with --demo, whichever comes
            // first.
            synthetic = true;
        } else if (!a.empty() && a[0] != '-' && out.empty()) {
            out = a;
        } else {
            // A second output path or an option lacking its value also lands here.
            return usage();
        }
    }
    if (out.empty() || (demo && synthetic)) return usage();
    try {
        citywriter::city_file_writer w =
            demo ? citywriter::generate_demo_city(description) : citywriter::generate_city(params);
        w.write(out);
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
