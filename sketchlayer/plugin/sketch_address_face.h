// The address lookup between the plug-in's entry and its windows, in
// standard C++ only: the cities that have streets on the map, the streets of
// a city and the houses of a street, each name with the row index the host
// knows it by.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace sketch_plugin {

using NamedRows = std::vector<std::pair<std::u16string, int>>;

class AddressLookup {
public:
    virtual ~AddressLookup() = default;
    // Every city with streets on the map, once, in the order first met.
    virtual NamedRows Cities() = 0;
    // The streets of a city (by its row index); a non-empty part narrows
    // them to names that hold it.
    virtual NamedRows Streets(int city_index, const std::u16string& name_part) = 0;
    // The houses of a street; a non-empty part narrows them by number.
    virtual NamedRows Houses(int street_index, const std::u16string& number_part) = 0;
};

}  // namespace sketch_plugin
