// City files for the tests of the city window: a synthetic city (map,
// directory, banners) whose options and banner tables a test chooses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norv_test {

struct window_city {
    std::u16string name = u"Окноград";
    uint32_t seed = 7;
    uint32_t size = 300;  // addresses
    bool mp3d = true;
    uint32_t abtct = 7000;  // the tool-bar banner's period (ms)
    // Rows of the banner tables: the generator's when absent; 0 rows writes
    // an empty table; a negative count leaves the table out.
    std::optional<int> main_banners, toolbar_banners;
    // The directory's start list (false: none, so that nothing is marked on
    // the map before a search).
    bool first_page = true;
    // The directory's size: in proportion to the addresses when absent.
    struct directory_size {
        uint32_t orgs, branches, phones, rubrics;
    };
    std::optional<directory_size> directory;
};

// Writes the file (replacing it); throws std::runtime_error on failure.
void write_window_city(const std::string& path, const window_city& city = {});

}  // namespace norv_test
