// A small city for the organisation directory's tests, written with
// citywriter:
//   streets    1 Ленина, 2 Мира, 3 Садовая
//   addresses  1 Ленина, 1 (map object 101), 2 Мира, 7 (102), 3 Мира, 9
//              (no map object), 3 Садовая, 3 (103; not in the directory)
//   rubrics    1 Аптеки, 2 Кафе, 3 "Бар 'У Ёлки'" (an apostrophe)
//   orgs       1 Аптека <Здоровье> & "Ко" 'Плюс': advertiser with banner 1
//                and an article; rubric 1; branch 1 on address 1 with a
//                phone, a fax, the site a.ru/?q="x">y and a mail address
//              2 Кофейня: branches 2 (address 1, office "офис 12"),
//                3 (no address), 4 (address 3, no building); rubric 2 and
//                rubric 3 on branch 4
//              3 Кофе с собой: a comment (advertising kind 2), branch 5 on
//                address 2
//              4..N  "Кафе NNNN" with one branch each (count given)
//   first page 1, 3 (in this order: list positions 20 and 10)
#pragma once

#include <memory>
#include <string>

#include "storage/base_file.h"
#include "tests/support/temp_file.h"

namespace org_test {

class org_city {
public:
    // extra: organisations "Кафе 0001".. added after the first three;
    // hostile: then two more, a name of 64K characters with a branch on a
    // missing address and rubric, and a chain of 10,000 branches.
    explicit org_city(int extra = 0, bool hostile = false);
    NorvData::base_file& base() { return *base_; }
    const std::string& path() const { return file_.path(); }

private:
    norv_test::temp_file file_;
    std::unique_ptr<NorvData::base_file> base_;
};

}  // namespace org_test
