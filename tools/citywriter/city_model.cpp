#include "tools/citywriter/city_model.h"

#include <algorithm>
#include <cstdlib>

#include "tools/citywriter/packed_writer.h"
#include "tools/citywriter/random_source.h"
#include "tools/citywriter/transport_generator.h"

namespace citywriter {
namespace {

const char* const kStreetNames[] = {
    "Ленина",     "Мира",       "Садовая",    "Советская",  "Лесная",      "Школьная",
    "Набережная", "Молодёжная", "Полевая",    "Заречная",   "Гагарина",    "Пушкина",
    "Кирова",     "Чапаева",    "Строителей", "Победы",     "Октябрьская", "Береговая",
    "Луговая",    "Вокзальная", "Elm Road",   "Lake Drive", "Main Street", "Oak Lane",
};
const char* const kStreetKinds[] = {"улица", "проспект", "переулок", "бульвар"};
const char* const kCityNames[] = {
    "Заречье",    "Oakfield", "Красная Горка", "Сосновка", "Берёзовка",
    "Новоград-2", "Лесной",   "Pine Hill",     "Луговое",  "Речное",
};
const char* const kPurposes[] = {"Жилой дом", "Офисное здание", "School / Школа",
                                 "Магазин",   "Поликлиника",    "Склад"};
const char* const kBuildingNames[] = {"ТЦ «Мега»", "Tower One", "Бизнес-центр «Север»",
                                      "Дом культуры"};
const char* const kDistricts[] = {"Центральный", "Железнодорожный", "Old Town",
                                  "Заводской",   "Северный",        "Южный"};

template <std::size_t N>
std::u16string pick(const char* const (&list)[N], uint32_t i) {
    return u16(list[i % N]);
}

std::u16string number(uint32_t n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// The k-th name of a street within its city: the base names first, then the
// same names with an ordinal ("2-я Садовая"), so names repeat only across cities.
std::u16string street_name(uint32_t k, random_source& rnd) {
    constexpr uint32_t kBase = std::size(kStreetNames);
    std::u16string base = pick(kStreetNames, k);
    uint32_t round = k / kBase;
    std::u16string name = round == 0 ? base : number(round + 1) + u"-я " + base;
    if (rnd.one_in(4)) name = pick(kStreetKinds, rnd.below(4)) + u" " + name;
    return name;
}

// House numbers along a street: mostly odd numbers, with now and then a
// letter, a block or a corner form ("1а", "12к1", "4/2").
std::u16string house_number(uint32_t k, random_source& rnd) {
    uint32_t n = 2 * k + 1;
    switch (rnd.below(16)) {
        case 0:
            return number(n) + u"а";
        case 1:
            return number(n + 1) + u"к1";
        case 2:
            return number(n + 1) + u"/" + number(1 + rnd.below(9));
        default:
            return number(n);
    }
}

}  // namespace

std::vector<uint32_t> city_model::bld_info_order() const {
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < buildings.size(); ++i)
        if (buildings[i].has_info && buildings[i].map_oid != 0) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
        return buildings[a].map_oid < buildings[b].map_oid;
    });
    return order;
}

namespace {

// Inverts rows that each list keys: key -> the rows (from 1) listing it.
template <class Rows, class Keys>
index_map invert(const Rows& rows, Keys keys_of) {
    index_map m;
    for (uint32_t i = 0; i < rows.size(); ++i)
        for (uint32_t key : keys_of(rows[i]))
            if (key != 0) m[key].push_back(i + 1);
    for (auto& [key, list] : m) list.erase(std::unique(list.begin(), list.end()), list.end());
    return m;
}

// Row id -> the values a row lists (empty lists left out).
template <class Rows, class Values>
index_map forward(const Rows& rows, Values values_of) {
    index_map m;
    for (uint32_t i = 0; i < rows.size(); ++i) {
        std::vector<uint32_t> v = values_of(rows[i]);
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        if (!v.empty()) m[i + 1] = std::move(v);
    }
    return m;
}

}  // namespace

index_map city_model::map_to_street() const {
    return invert(streets, [](const street_row& s) { return s.map_oids; });
}
index_map city_model::street_to_map() const {
    return forward(streets, [](const street_row& s) { return s.map_oids; });
}
index_map city_model::map_to_building() const {
    return invert(buildings,
                  [](const building_row& b) { return std::vector<uint32_t>{b.map_oid}; });
}
index_map city_model::map_to_addrelem() const {
    return invert(addresses, [](const address_row& a) { return std::vector<uint32_t>{a.map_oid}; });
}
index_map city_model::map_to_district() const {
    return invert(districts, [](const map_entry& d) { return std::vector<uint32_t>{d.map_oid}; });
}
index_map city_model::map_to_jdstan() const {
    return invert(jdstans, [](const map_entry& d) { return std::vector<uint32_t>{d.map_oid}; });
}
index_map city_model::map_to_station() const {
    return invert(stations, [](const station_row& s) { return s.bays; });
}
index_map city_model::station_to_map() const {
    return forward(stations, [](const station_row& s) { return s.bays; });
}
index_map city_model::mapbay_to_route() const {
    index_map m;
    for (const segment_row& s : segments)
        if (s.endbay != 0 && s.route != 0) m[s.endbay].push_back(s.route);
    for (auto& [bay, list] : m) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    return m;
}
index_map city_model::segment_to_map() const {
    return forward(segments, [](const segment_row& s) { return s.line_oids; });
}

city_model generate_city_model(const city_model_params& params) {
    random_source rnd(params.seed);
    city_model m;
    m.name = params.name;
    const uint32_t n_addresses = params.addresses;
    const uint32_t n_streets = std::max<uint32_t>(4, n_addresses / 20);

    // Satellite cities; the base city itself has no row.
    const uint32_t n_cities = std::min<uint32_t>(2 + n_streets / 200, 40);
    for (uint32_t c = 0; c < n_cities; ++c) {
        std::u16string name = pick(kCityNames, c);
        if (c >= std::size(kCityNames)) name += u" " + number(c / std::size(kCityNames) + 1);
        m.cities.push_back(name);
    }
    for (const char* p : kPurposes) m.bld_purposes.push_back(u16(p));
    for (const char* n : kBuildingNames) m.bld_names.push_back(u16(n));

    // Districts split the base city's grid into vertical bands.
    const uint32_t n_districts = std::min<uint32_t>(3 + n_streets / 500, 12);
    for (uint32_t d = 0; d < n_districts; ++d) {
        std::u16string name = pick(kDistricts, d);
        if (d >= std::size(kDistricts)) name += u"-" + number(d / std::size(kDistricts) + 1);
        m.districts.push_back({name, m.new_oid()});
    }
    const uint32_t n_jdstan = 1 + n_streets / 1000;
    for (uint32_t j = 0; j < n_jdstan; ++j)
        m.jdstans.push_back({u16("Платформа ") + number(j + 1) + u16(" км"), m.new_oid()});

    // Streets: three in four belong to the base city; each satellite city
    // gets a share of the rest.  Street s runs along y = 200 * (its number in
    // its city), houses every 50 units along x.
    std::vector<uint32_t> per_city(n_cities + 1, 0);
    const int32_t width = 50 * int32_t(n_addresses / n_streets + 2);
    for (uint32_t s = 0; s < n_streets; ++s) {
        city_model::street_row st;
        st.city = (s % 4 == 3) ? 1 + (s / 4) % n_cities : 0;
        st.name = street_name(per_city[st.city]++, rnd);
        st.is_map = !rnd.one_in(20);
        st.is_dir = !rnd.one_in(20);
        uint32_t pieces = st.is_map ? 1 + rnd.below(3) : 0;
        for (uint32_t p = 0; p < pieces; ++p) st.map_oids.push_back(m.new_oid());
        m.streets.push_back(std::move(st));
    }
    // Now and then a crossing object draws two streets.
    for (uint32_t s = 0; s + 1 < n_streets; ++s)
        if (!m.streets[s].map_oids.empty() && m.streets[s + 1].is_map && rnd.one_in(10))
            m.streets[s + 1].map_oids.insert(m.streets[s + 1].map_oids.begin(),
                                             m.streets[s].map_oids.back());
    for (auto& st : m.streets) std::sort(st.map_oids.begin(), st.map_oids.end());

    // Addresses: the same share for every street, grouped by street.  Most
    // houses are buildings of their own; some share the building of the house
    // before (a second, lower-ranked address) and some have no map object.
    std::vector<uint32_t> street_index_in_city(n_streets);
    {
        std::vector<uint32_t> seen(n_cities + 1, 0);
        for (uint32_t s = 0; s < n_streets; ++s)
            street_index_in_city[s] = seen[m.streets[s].city]++;
    }
    for (uint32_t s = 0; s < n_streets; ++s) {
        const city_model::street_row& st = m.streets[s];
        uint32_t count = n_addresses / n_streets + (s < n_addresses % n_streets ? 1 : 0);
        int32_t y = 200 * int32_t(street_index_in_city[s] + 1) + int32_t(st.city) * 1000000;
        uint32_t last_building = 0;  // index + 1 into buildings of the house before
        uint32_t rank = 0;
        for (uint32_t k = 0; k < count; ++k) {
            city_model::address_row a;
            a.street = s + 1;
            a.building = house_number(k, rnd);
            a.is_dir = st.is_dir && !rnd.one_in(30);
            int32_t x = 50 * int32_t(k + 1);
            if (!st.is_map || rnd.one_in(25)) {
                a.is_map = false;
                last_building = 0;
            } else if (last_building != 0 && rnd.one_in(7)) {
                a.map_oid = m.buildings[last_building - 1].map_oid;
                a.priority = ++rank;
                x -= 25;
            } else {
                city_model::building_row b;
                b.map_oid = m.new_oid();
                b.purpose = rnd.one_in(5) ? 0 : 1 + rnd.below(m.bld_purposes.size());
                b.name = rnd.one_in(10) ? 1 + rnd.below(m.bld_names.size()) : 0;
                b.has_info = !rnd.one_in(10);
                b.elev_min = 1 + rnd.below(16);
                b.elev_add = rnd.one_in(4) ? 1 + rnd.below(5) : 0;
                m.buildings.push_back(b);
                last_building = m.buildings.size();
                a.map_oid = b.map_oid;
                rank = 0;
            }
            if (a.map_oid != 0) {
                a.x = x;
                a.y = y;
                if (st.city == 0)
                    a.district = 1 + std::min<uint32_t>(uint32_t(x) * n_districts / uint32_t(width),
                                                        n_districts - 1);
            }
            m.addresses.push_back(std::move(a));
        }
    }
    // Post indexes follow the district of the building's first address.
    {
        std::map<uint32_t, uint32_t> district_of_oid;
        for (const auto& a : m.addresses)
            if (a.map_oid != 0) district_of_oid.emplace(a.map_oid, a.district);
        for (auto& b : m.buildings) {
            uint32_t d = district_of_oid[b.map_oid];
            b.post_index = rnd.one_in(20) ? u"" : u"630" + number(100 + d);
        }
    }

    // Transport: its own street grid over the city (transport_generator.h).
    generate_transport(m, params.stations ? params.stations : default_station_count(n_addresses),
                       rnd);
    return m;
}

}  // namespace citywriter
