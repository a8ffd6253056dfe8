// A small city for the search fields, written with citywriter:
//   streets  1 Ленина (houses 1, 3, 12а), 2 Мира (houses 2, 7),
//            3 Лесная (house 5), 4 Длинная (houses "1-1" .. "1-250", then
//            "1", address 257)
//   organisations 1..250 "Аптека №N", then "Кафе Мир", "Кафе Уют",
//            "Кофейня «Ё»"
//   rubrics  Здоровье / Медицина / " Аптеки" (keywords "лекарства",
//            "таблетки"); Еда / Общепит / "Кафе" ("обед"), "Кофейни"
//            ("кофе", "лекарства от скуки")
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "storage/base_file.h"
#include "tests/support/temp_file.h"

namespace search_test {

class search_city {
public:
    static constexpr int kPharmacies = 250;
    search_city();
    NorvData::base_file& base() { return *base_; }

private:
    norv_test::temp_file file_;
    std::unique_ptr<NorvData::base_file> base_;
};

// A generated city of 50,000 organisations over 60,000 addresses (seed 7)
// and the names of its organisations, in row order.
class big_search_city {
public:
    big_search_city();
    NorvData::base_file& base() { return *base_; }
    const std::vector<std::u16string>& names() const { return names_; }

private:
    std::unique_ptr<norv_test::temp_file> file_;
    std::unique_ptr<NorvData::base_file> base_;
    std::vector<std::u16string> names_;
};

}  // namespace search_test
