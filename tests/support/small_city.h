// Small city files for the program's tests: a header, the map of a few
// streets and empty "data" and "opt" blocks, enough for the collection and
// for opening a city window, written with citywriter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace norv_test {

struct small_city {
    std::u16string name = u"Тестоград";
    std::uint32_t bd = 39400;  // 14 November 2007
    std::uint32_t mpd = 39500;
    std::optional<std::uint32_t> bvd;  // absent: the issue date
    std::uint16_t arch = 2;            // 2: a valid city file
    std::optional<std::u16string> cpt;
};

// Writes the file (replacing it); throws std::runtime_error on failure.
void write_small_city(const std::string& path, const small_city& city = {});
// The same for a city of that name and issue date, its folder made when
// missing; returns the path.
std::string write_named_city(const std::string& path, const std::u16string& name,
                             std::uint32_t bd = 39400);

}  // namespace norv_test
