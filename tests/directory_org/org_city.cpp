/*
 * Builds a small city in memory, writes it to a temporary file and opens that file as a base_file,
 * so tests read stored data instead of mocks. The constructor takes the map side from geography()
 * and the organisations from directory(), joins their sections into one "data" block and writes it
 * before opening. Records refer to one another by row number, counted from 1 in the order they are
 * pushed. Inserting one in the middle therefore shifts the later rows, the references to them and
 * the numbers the tests expect.
 */
#include "tests/directory_org/org_city.h"

#include <cstdio>

#include "tools/citywriter/ad_pictures.h"
#include "tools/citywriter/block_directory_writer.h"
#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/city_model.h"
#include "tools/citywriter/city_tables_writer.h"
#include "tools/citywriter/org_model.h"
#include "tools/citywriter/org_sections_writer.h"

namespace org_test {

namespace {

citywriter::city_model geography() {
    citywriter::city_model m;
    m.name = u"Карточный";
    m.streets.push_back({0, u"Ленина", true, true, {11}});
    m.streets.push_back({0, u"Мира", true, true, {12}});
    m.streets.push_back({0, u"Садовая", true, true, {13}});
    // An oid of 0 makes an address without a map object. Otherwise both coordinates follow from
    // it: 101 gives the point (1010, 1010).
    auto house = [&](uint32_t street, const char16_t* number, uint32_t oid) {
        citywriter::city_model::address_row a;
        a.street = street;
        a.building = number;
        a.map_oid = oid;
        a.is_map = oid != 0;
        a.is_dir = true;
        a.x = int32_t(oid) * 10;
        a.y = int32_t(oid) * 10;
        m.addresses.push_back(a);
    };
    house(1, u"1", 101);
    house(2, u"7", 102);
    house(2, u"9", 0);
    // A building whose address is not in the directory.
    house(3, u"3", 103);
    // Must directly follow the call for this building, because it changes whichever address was
    // added last.
    m.addresses.back().is_dir = false;
    m.next_oid = 10000;
    return m;
}

// The extra organisations and then the hostile ones go after the three fixed ones, so rows 1 to 3
// stay the same for any arguments. With extra 0 the hostile ones are organisations 4 and 5.
citywriter::org_model directory(int extra, bool hostile) {
    citywriter::org_model m;
    m.rub1 = {u"Услуги"};
    m.rub2 = {{u"Всё", 1}};
    m.rub3 = {{u"Аптеки", 1, 0, {}}, {u"Кафе", 1, 0, {}}, {u"Бар 'У Ёлки'", 1, 0, {}}};
    citywriter::ad_design design;
    design.name = u"Аптека";
    m.org_banner.push_back(citywriter::banner_gif(design, 120, 40));
    m.chm_store.push_back({});

    citywriter::org_entry a;
    a.name = u"Аптека <Здоровье> & \"Ко\" 'Плюс'";
    a.id = 501;
    a.ad_listpos = 20;  // first on the first page
    a.adv = true;
    a.ad_file = 1;
    a.ad_article = u"apteka.htm";
    a.ad_banner = 1;
    a.ad_level = 2;
    a.rubrics = {1};
    m.orgs.push_back(a);
    citywriter::org_branch_entry a1;
    a1.org = 1;
    a1.addresses = {1};
    a1.http = u"a.ru/?q=\"x\">y";
    a1.mailto = u"info@a.ru";
    a1.phones = {{u"234567", 0, u"круглосуточно"}, {u"234568", 1, u""}};
    m.branches.push_back(a1);

    citywriter::org_entry b;
    b.name = u"Кофейня";
    b.id = 502;
    b.rubrics = {2};
    m.orgs.push_back(b);
    citywriter::org_branch_entry b1, b2, b3;
    // Branch rows run through the whole file: the pharmacy has row 1, so these three become 2, 3
    // and 4.
    b1.org = b2.org = b3.org = 2;
    b1.addresses = {1};
    b1.office = u"офис 12";
    b1.phones = {{u"111111", 0, u""}};
    b3.addresses = {3};
    b3.rubrics = {3};
    b3.http = u"coffee.ru";
    m.branches.push_back(b1);
    m.branches.push_back(b2);
    m.branches.push_back(b3);

    citywriter::org_entry c;
    c.name = u"Кофе с собой";
    c.id = 503;
    c.ad_listpos = 10;
    c.ad_comment = u"Свежая обжарка";
    c.rubrics = {2};
    m.orgs.push_back(c);
    citywriter::org_branch_entry c1;
    c1.org = 3;
    c1.addresses = {2};
    c1.mailto = u"cup@coffee.ru";
    m.branches.push_back(c1);

    for (int i = 1; i <= extra; ++i) {
        char name[32];
        // Four digits are copied below, so names stay distinct up to 9999: 7 gives "Кафе 0007".
        std::snprintf(name, sizeof name, "%04d", i);
        citywriter::org_entry e;
        e.name = u"Кафе " + std::u16string(name, name + 4);
        e.id = 1000 + i;
        e.rubrics = {2};
        m.orgs.push_back(e);
        citywriter::org_branch_entry f;
        // The size just after the push is the new organisation's own row: 4 for the first extra
        // one.
        f.org = static_cast<uint32_t>(m.orgs.size());
        f.addresses = {2};
        m.branches.push_back(f);
    }
    if (hostile) {
        citywriter::org_entry big;
        big.name = std::u16string(65536, u'Я') + u"<b>";
        big.id = 9001;
        m.orgs.push_back(big);
        citywriter::org_branch_entry lost;
        lost.org = static_cast<uint32_t>(m.orgs.size());
        lost.addresses = {999};
        lost.rubrics = {77};
        m.branches.push_back(lost);
        citywriter::org_entry chain;
        chain.name = u"Сеть";
        chain.id = 9002;
        m.orgs.push_back(chain);
        for (int i = 0; i < 10000; ++i) {
            citywriter::org_branch_entry f;
            f.org = static_cast<uint32_t>(m.orgs.size());
            f.addresses = {1};
            m.branches.push_back(f);
        }
    }
    // Organisation rows, not ids.
    m.firstpage = {1, 3};
    return m;
}

}  // namespace

org_city::org_city(int extra, bool hostile) {
    citywriter::city_model geo = geography();
    citywriter::named_sections sections = citywriter::geography_sections(geo);
    for (auto& s : citywriter::org_sections(directory(extra, hostile), geo)) sections.push_back(std::move(s));
    citywriter::city_file_writer w;
    w.header.name = geo.name;
    citywriter::block_directory_writer data;
    citywriter::add_sections(data, sections);
    w.blocks.add("data", data.finish());
    file_.write(w.finish());
    // The file must be complete by now, since it is opened by its path.
    base_ = std::make_unique<NorvData::base_file>(file_.wpath());
}

}  // namespace org_test
