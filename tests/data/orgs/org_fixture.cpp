/*
 * Builds by hand a small city, the organisation directory that belongs to it, and a list of
 * searches with the rows each must find. The three are tied together by 1-based row numbers that
 * follow from the order of insertion: a branch names its addresses, rubrics and organisation by
 * position, and the expected results name organisations and branches the same way. Inserting or
 * moving a row therefore shifts the numbers used further down, and the searches have to be worked
 * out again.
 */
#include "org_fixture.h"

#include "tools/citywriter/org_generator.h"

namespace org_fixture {

using namespace citywriter;

city_model geography() {
    city_model g;
    g.name = u"Тестоград";
    g.cities = {u"Заречье"};
    g.districts = {{u"Центральный", 901}, {u"Северный", 902}, {u"Южный", 903}};
    g.streets = {{0, u"Ленина", true, true, {}},
                 {0, u"Мира", true, true, {}},
                 {1, u"Садовая", true, true, {}}};
    // Appends one address; its row number is its position plus one, so the first call makes
    // address 1. The street and district arguments are 1-based too, with 0 for no district.
    auto addr = [&](uint32_t street, const char* house, uint32_t oid, int32_t x, int32_t y,
                    uint32_t district, bool is_dir = true) {
        city_model::address_row a;
        a.street = street;
        a.building = u16(house);
        a.map_oid = oid;
        a.x = x;
        a.y = y;
        a.district = district;
        a.is_dir = is_dir;
        g.addresses.push_back(a);
    };
    addr(1, "1", 101, 10, 10, 1);
    addr(1, "3", 102, 20, 10, 1);
    // The point stays (0,0) but does not count, because without a map object no area search may
    // use it.
    addr(1, "5", 0, 0, 0, 0);
    // Not in the directory, so a search for street 1 must pass over it and the branch placed here.
    addr(1, "7", 103, 30, 10, 1, false);
    addr(2, "2", 104, 100, 100, 2);
    addr(2, "2а", 104, 100, 100, 2);
    // Index 5 is address 6, the second address of the building with oid 104.
    g.addresses[5].priority = 1;
    addr(2, "4", 105, 200, 200, 2);
    addr(3, "1", 106, 1000, 1000, 3);
    // One row for each map object, not for each address: 104 serves addresses 5 and 6 but gets a
    // single building.
    for (uint32_t oid = 101; oid <= 106; ++oid) {
        city_model::building_row b;
        b.map_oid = oid;
        g.buildings.push_back(b);
    }
    // Lies above the numbers 101-106 and 901-903 used in the rows above.
    g.next_oid = 1000;
    return g;
}

org_model directory() {
    org_model m;
    // Rubric tree: level 1 "Авто" (rub2 1, 2), "Еда" (rub2 3).
    m.rub1 = {u"Авто", u"Еда"};
    // The number is the 1-based parent in rub1. Rows stay in parent order (1, 1, 2), as the rub3
    // rows below do for their rub2 parents (1, 1, 2, 3).
    m.rub2 = {{u"Автосервисы", 1}, {u"Автосалоны", 1}, {u"Кафе и рестораны", 2}};
    // The leading space in the name of rubric 4 belongs to the data: it marks a featured rubric.
    m.rub3 = {{u"Шиномонтаж", 1, 0, {u"шины", u"колёса"}},
              {u"Автомойки", 1, 3, {u"мойка"}},
              {u"Новые автомобили", 2, 0, {}},
              {u" Пиццерии", 3, 7, {u"пицца", u"pizza"}}};
    m.chm_store = {{}, {'I', 'T', 'S', 'F', 1, 2, 3}};
    m.org_banner = {sample_gif(4, 2, 1), sample_bmp(3, 2, 2)};

    // Appends an organisation and returns a reference into m.orgs. The next append may move the
    // vector's storage, so the reference must be used up before then; later fields go through
    // m.orgs.back() or an index.
    auto org = [&](const char* name, std::vector<uint32_t> rubrics = {}) -> org_entry& {
        org_entry o;
        o.name = u16(name);
        // Taken before the append, so row 1 gets id 1001 and row 8 gets 1008.
        o.id = 1000 + uint32_t(m.orgs.size()) + 1;
        o.rubrics = std::move(rubrics);
        m.orgs.push_back(o);
        return m.orgs.back();
    };
    // Appends a branch to the organisation added last, so org() has to come first and the branches
    // end up grouped by organisation. The returned reference holds only until the next fil() call.
    auto fil = [&](std::vector<uint32_t> addresses, uint32_t district = 0) -> org_branch_entry& {
        org_branch_entry b;
        b.org = uint32_t(m.orgs.size());
        b.addresses = std::move(addresses);
        b.district = district;
        m.branches.push_back(b);
        return m.branches.back();
    };
    auto phone = [](org_branch_entry& b, const char* text, uint32_t type = 0,
                    const char* comment = "") {
        b.phones.push_back({u16(text), type, u16(comment)});
    };

    // 1: name hit "ромаш"; two branches; phones for the digit search.
    org("ООО «Ромашка»").adv = true;
    {
        auto& f1 = fil({1}, 1);  // fil 1
        f1.http = u"http://romashka.example";
        phone(f1, "9123456", 0, "круглосуточно");  // digits 2345 in a run
        phone(f1, "8 800 555-35-35", 1, "факс");
        // Address 8 does have a point, but the listing goes by the first address, so this branch
        // shows no coordinates. District 0 keeps it out of district searches.
        auto& f2 = fil({3, 8}, 0);  // fil 2: no map object on its first address
        f2.mailto = u"info@romashka.ru";
        phone(f2, "2-3-4-5");  // digits 2345 with separators between them
    }
    // 2: name hit without branches.
    org("Ромашкин двор");
    // 3: name near miss "Романов"; web/e-mail texts.
    m.orgs.push_back({});
    m.orgs.back().name = u"Романов и сыновья";
    // Pushed without org(), so the id is written out: 1003 is what org() would give the third row.
    m.orgs.back().id = 1003;
    m.orgs.back().ad_comment = u"Скидки";
    {
        auto& f3 = fil({2}, 1);  // fil 3
        f3.http = u"http://napoli.example";
        phone(f3, "23645");      // near miss of 2345
        auto& f4 = fil({5}, 2);  // fil 4: e-mail only holds the text
        f4.mailto = u"napoli@mail.example";
        phone(f4, "1112345");  // display 111-23-45 holds "23-45"
        phone(f4, "2345000");  // digits hold 2345, display 234-50-00 not "23-45"
    }
    // 4: rubric 1 on the organisation: listed with all branches.
    org("Шиномонтаж на Мира", {1}).ad_file = 2;
    m.orgs.back().ad_article = u"shina.htm";
    m.orgs.back().ad_level = 3;
    fil({6}, 2).ad_comment = u"У входа";  // fil 5 at the second address of oid 104
    fil({7}, 2);                          // fil 6
    // 5: rubric 1 on one branch only.
    org("Автоцентр «Колесо»", {3});
    phone(fil({1}, 1), "7654321", 2, "доставка");  // fil 7
    // The rubric sits on the branch alone: rubric 1 finds only branch 8 of this organisation,
    // while rubric 3, set on the organisation, finds both 7 and 8.
    fil({2}, 1).rubrics = {1};                     // fil 8
    // 6: rubric 2 only (near miss of rubric 1); branch comment gives ad_content 2.
    org("Мойка 24", {2}).ad_banner = 1;
    fil({4}, 1).ad_comment = u"Круглосуточно";  // fil 9 at an address outside the directory
    // 7: rubric 1 but no branch: in the rubric's index, never listed.
    org("Шины без адреса", {1});
    // 8: pizza, featured rubric 4; phone without digits matched by display form.
    org("Pizza Napoli", {4}).ad_listpos = 7;
    {
        auto& f10 = fil({8}, 3);  // fil 10
        f10.http = u"http://pizza.example";
        f10.mailto = u"order@pizza.example";
        phone(f10, "12");  // display "12", no hyphen
    }
    m.banner_main = {{8, sample_gif(6, 2, 3)}, {1, sample_bmp(4, 2, 4)}};
    m.back_splash = {{0, 2, u"back.htm", sample_gif(5, 5, 5)}};
    m.front_splash = {{8, 2, u"front.htm", sample_bmp(5, 5, 6)}, {1, 0, u"", sample_gif(2, 2, 7)}};
    m.firstpage = {1, 8, 4};
    m.orgs[0].ad_listpos = 5;
    return m;
}

}  // namespace org_fixture

namespace org_fixture {

// Expected rows are listed in ascending order. An organisation with an empty branch list, such as
// {2, {}}, can appear only when no criterion concerns branches; once one does, an organisation
// without a matching branch is left out.
std::vector<search_case> search_cases() {
    using org_oracle::area;
    using org_oracle::criteria;
    // Lets a case name just the fields it sets; the others keep their "not set" defaults.
    auto with = [](auto set) {
        criteria c;
        set(c);
        return c;
    };
    // Holds address 1 at (10,10) and misses address 2 at (20,10).
    const area near_first{false, 0, 0, 15, 15};
    // Five units to each side of (100,100), the point shared by addresses 5 and 6, so branches 4
    // and 5 are both found.
    const area building_104{false, 95, 95, 105, 105};
    // Address 2 at (20,10) is exactly 10 from the centre and counts as inside; address 4 at
    // (30,10) is 20 away.
    const area circle10{true, 0, 0, 0, 0, 10, 10, 10};
    return {
        {"no criterion",
         {},
         {{1, {1, 2}},
          {2, {}},
          {3, {3, 4}},
          {4, {5, 6}},
          {5, {7, 8}},
          {6, {9}},
          {7, {}},
          {8, {10}}}},
        {"name", with([](criteria& c) { c.name = u"ромаш"; }), {{1, {1, 2}}, {2, {}}}},
        {"name in another letter case",
         with([](criteria& c) { c.name = u"РОМА"; }),
         {{1, {1, 2}}, {2, {}}, {3, {3, 4}}}},
        {"name without a hit", with([](criteria& c) { c.name = u"ромашковый"; }), {}},
        {"rubric on the organisation or on a branch",
         with([](criteria& c) { c.rubric = 1; }),
         {{4, {5, 6}}, {5, {8}}}},
        {"another rubric", with([](criteria& c) { c.rubric = 2; }), {{6, {9}}}},
        {"rubric on the organisation: all its branches",
         with([](criteria& c) { c.rubric = 3; }),
         {{5, {7, 8}}}},
        {"rubric that does not exist", with([](criteria& c) { c.rubric = 99; }), {}},
        {"web", with([](criteria& c) { c.web = u"napoli"; }), {{3, {3}}}},
        {"e-mail", with([](criteria& c) { c.email = u"ROMASHKA"; }), {{1, {2}}}},
        {"web or e-mail", with([](criteria& c) { c.eaddr = u"napoli"; }), {{3, {3, 4}}}},
        {"web and web-or-e-mail: only the latter counts",
         with([](criteria& c) {
             // On its own this would find organisation 8; it must have no effect beside eaddr.
             c.web = u"pizza";
             c.eaddr = u"napoli";
         }),
         {{3, {3, 4}}}},
        {"phone digits", with([](criteria& c) { c.phone = u"2345"; }), {{1, {1, 2}}, {3, {4}}}},
        {"phone digits and pattern", with([](criteria& c) { c.phone = u"23-45"; }), {{3, {4}}}},
        {"phone without digits",
         with([](criteria& c) { c.phone = u"-"; }),
         {{1, {1, 2}}, {3, {3, 4}}, {5, {7}}}},
        {"street", with([](criteria& c) { c.street = 1; }), {{1, {1, 2}}, {3, {3}}, {5, {7, 8}}}},
        {"street without directory addresses", with([](criteria& c) { c.street = 9; }), {}},
        {"address", with([](criteria& c) { c.address = 2; }), {{3, {3}}, {5, {8}}}},
        {"district", with([](criteria& c) { c.district = 2; }), {{3, {4}}, {4, {5, 6}}}},
        {"area over a building with two addresses",
         with([&](criteria& c) { c.spatial = building_104; }),
         {{3, {4}}, {4, {5}}}},
        {"circle with a point on its edge",
         with([&](criteria& c) { c.spatial = circle10; }),
         {{1, {1}}, {3, {3}}, {5, {7, 8}}}},
        {"street and area",
         with([&](criteria& c) {
             // One address has to meet both conditions: address 2 is on the street but outside the
             // area, so branches 3 and 8 drop out.
             c.street = 1;
             c.spatial = near_first;
         }),
         {{1, {1}}, {5, {7}}}},
        {"address outside the area",
         with([&](criteria& c) {
             // Address 5 is at (100,100), beyond the limit of 15, so the branches there are not
             // found.
             c.address = 5;
             c.spatial = near_first;
         }),
         {}},
        {"address without a map object and an area",
         with([&](criteria& c) {
             // The stored (0,0) of address 3 lies within this rectangle, yet nothing is found
             // because it has no map object.
             c.address = 3;
             c.spatial = area{false, -100, -100, 100, 100};
         }),
         {}},
        {"address at the centre of a circle of radius 0",
         with([&](criteria& c) {
             // The distance is 0 and 0 <= 0 holds, so a circle of radius 0 still contains its
             // centre.
             c.address = 1;
             c.spatial = area{true, 0, 0, 0, 0, 10, 10, 0};
         }),
         {{1, {1}}, {5, {7}}}},
        {"district and name",
         with([](criteria& c) {
             // Organisation 2 matches the name as well, but has no branch that could be in the
             // district.
             c.district = 1;
             c.name = u"ром";
         }),
         {{1, {1}}, {3, {3}}}},
        {"rubric and district",
         with([](criteria& c) {
             // Branch 8 carries rubric 1 but lies in district 1, which removes organisation 5.
             c.rubric = 1;
             c.district = 2;
         }),
         {{4, {5, 6}}}},
        {"rubric and phone",
         with([](criteria& c) {
             // Rubric 1 leaves branches 5, 6 and 8, and none of them has a phone.
             c.rubric = 1;
             c.phone = u"2345";
         }),
         {}},
        {"organisation filter",
         with([](criteria& c) { c.org_filters.push_back([](uint32_t r) { return r % 2 == 0; }); }),
         {{2, {}}, {4, {5, 6}}, {6, {9}}, {8, {10}}}},
        {"branch filter",
         with([](criteria& c) { c.fil_filters.push_back([](uint32_t r) { return r % 2 == 1; }); }),
         {{1, {1}}, {3, {3}}, {4, {5}}, {5, {7}}, {6, {9}}}},
    };
}

}  // namespace org_fixture
