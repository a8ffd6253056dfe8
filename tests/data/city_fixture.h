// City files for the data-model tests, written with citywriter from a city
// model: a small hand-made city whose rows show the queries' edge cases, or
// a generated one.  Sections can be dropped or replaced before writing.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "storage/base_file.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/city_model.h"
#include "tools/citywriter/city_tables_writer.h"

namespace data_test {

using citywriter::bytes;
using citywriter::city_model;
using citywriter::named_sections;

// Cities: 1 Заречье, 2 Oakfield, 3 Сосновка.  Streets (city, name, flags):
//   1 (0) Ленина             map dir   objects 11
//   2 (0) проспект Мира      map dir   objects 12, 13
//   3 (0) Main Street        map       objects 13   (13 draws streets 2 and 3)
//   4 (1) заречье            map dir   named like its city
//   5 (1) Садовая            map dir
//   6 (1) 2-я Садовая            dir
//   7 (2) Elm Road           map dir
//   8 (3) (no name)
// Houses: street 1: 1, 10, 21, 1а; street 2: 2, 4/2, 6 (no map object), 8;
// street 3: none; 4: 1; 5: 5, 7, 9; 6: 12к1; 7: 1, 3.  Map object 110 has
// the addresses "21" (priority 2), "2" (0) and "4/2" (1).
// Stations: 1 Площадь Ленина (bays 9001, 9002), 2 Октябрьская (9003),
// 3 Zoo (no bays), 4 ул. Мира (9004), 5 Вокзал (9005, 9006).
// Routes: 1 Автобус 12 (1 -> 5), 2 Автобус 12 (5 -> 1), 3 Tram 3 (2 -> 4),
// 4 Метро (no segments).
city_model small_city();

// Removes a section by name.
void drop(named_sections& s, const std::string& name);
// Replaces (or adds) a section.
void put(named_sections& s, const std::string& name, bytes section);

class city_file {
public:
    using edit_fn = std::function<void(named_sections&)>;
    explicit city_file(const city_model& m, const edit_fn& edit = {},
                       const citywriter::section_options& options = {});
    // A city file whose block "data" holds exactly these sections.
    explicit city_file(const named_sections& sections, const std::u16string& name = u"Новоград");

    NorvData::base_file& base() { return *base_; }
    NorvData::table_cache& tables() { return base_->tables(); }
    const std::string& path() const { return file_.path(); }

private:
    void open(const named_sections& sections, const std::u16string& name);
    norv_test::temp_file file_;
    std::unique_ptr<NorvData::base_file> base_;
};

}  // namespace data_test
