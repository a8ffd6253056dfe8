// A small city for the search road's tests, written with citywriter:
//   streets  1 Ленина (houses 1, 3 on map object 101 — a corner building,
//            "3" the second address), 2 Мира (house 2 on 101 as well,
//            house 7 on 102)
//   rubrics  1 " Аптеки" (featured, with a leading space), 2 "Кафе",
//            3 "Кафе-бары"
//   stops    1 "Площадь Ленина" (bays 9001, 9002), 2 "Вокзал" (9003),
//            3 "Депо" (no bays)
#pragma once

#include <memory>
#include <string>

#include "storage/base_file.h"
#include "tests/support/temp_file.h"

namespace road_test {

class road_city {
public:
    road_city();
    NorvData::base_file& base() { return *base_; }
    const std::string& path() const { return file_.path(); }

private:
    norv_test::temp_file file_;
    std::unique_ptr<NorvData::base_file> base_;
};

}  // namespace road_test
