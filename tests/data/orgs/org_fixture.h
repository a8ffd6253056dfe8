// A small hand-made city whose directory is laid out so that every search
// criterion has a hit and a near miss:
//
//   streets  1 Ленина (addresses 1-4), 2 Мира (5-7), 3 Садовая (8)
//   address  1 Ленина 1   oid 101 (10,10)  district 1
//            2 Ленина 3   oid 102 (20,10)  district 1
//            3 Ленина 5   no map object    district 0
//            4 Ленина 7   oid 103 (30,10)  district 1, not in the directory
//            5 Мира 2     oid 104 (100,100) district 2
//            6 Мира 2а    oid 104 (100,100) district 2 (second address of 104)
//            7 Мира 4     oid 105 (200,200) district 2
//            8 Садовая 1  oid 106 (1000,1000) district 3
//
// The rows of the directory are described next to their construction in
// org_fixture.cpp.
#pragma once

#include <string>
#include <vector>

#include "org_search_oracle.h"
#include "tools/citywriter/city_model.h"
#include "tools/citywriter/org_model.h"

namespace org_fixture {

citywriter::city_model geography();
citywriter::org_model directory();

// One search on the hand-made city with the organisations (and their
// branches) it must find, in order.
struct search_case {
    std::string what;
    org_oracle::criteria criteria;
    std::vector<org_oracle::found> expected;
};

std::vector<search_case> search_cases();

}  // namespace org_fixture
