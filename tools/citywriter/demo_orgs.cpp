// The organisation directory of the demo city: the rubric tree and the
// organisations of the description, each branch in a building that suits
// its rubric (shops on main streets and in the old town, schools in school
// buildings, services in industrial areas, village shops in the villages),
// phones of the town's exchanges, sites and e-mail of the organisation's
// own name, and the advertising: banners, splashes, logos on the map,
// articles in help files and the first page.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "tools/citywriter/ad_pictures.h"
#include "tools/citywriter/chm_writer.h"
#include "tools/citywriter/demo_parts.h"
#include "tools/citywriter/random_source.h"

namespace citywriter {
namespace {

// The decimal digits are plain ASCII, so widening each char to char16_t gives the right text.
std::u16string digits(uint32_t n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// Latin letters of a Russian name, for sites and e-mail addresses.
std::string transliterated(const std::u16string& text) {
    // One entry per letter from а to я, in alphabet order, because the loop indexes it by the
    // distance from а. The hard and soft signs map to an empty string and so vanish. An entry
    // added or dropped would shift the letters after it.
    static const char* const table[] = {
        "a", "b", "v", "g", "d", "e",  "zh", "z",  "i",  "y",    "k", "l", "m", "n", "o",  "p",
        "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "",  "y", "",  "e", "yu", "ya"};
    std::string out;
    for (char16_t c : text) {
        char16_t l = c;
        // Capitals stand 0x20 before their small letters, so one addition folds them. Ё and ё lie
        // outside both runs and need the separate test below.
        if (l >= u'А' && l <= u'Я') l = char16_t(l + 0x20);
        if (l == u'ё' || l == u'Ё') {
            out += "e";
        } else if (l >= u'а' && l <= u'я') {
            out += table[l - u'а'];
        } else if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            out += char(c);
        } else if (c >= u'A' && c <= u'Z') {
            out += char(c + 0x20);
        } else if (!out.empty() && out.back() != '-') {
            // A run of other characters gives one hyphen, and none at the start: "Вкус и Цвет"
            // becomes "vkus-i-tsvet". Trailing hyphens are trimmed after the loop, so a text
            // without letters or digits comes back empty, which callers must expect.
            out += '-';
        }
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

// The part of a name in guillemets ("Кафе «Уют»" -> "Уют"), else the name.
std::u16string proper_name(const std::u16string& name) {
    // The first mark of each sort counts. An empty pair «» fails the test b > a + 1, and the whole
    // name is used instead.
    std::size_t a = name.find(u'«'), b = name.find(u'»');
    if (a != std::u16string::npos && b != std::u16string::npos && b > a + 1)
        return name.substr(a + 1, b - a - 1);
    return name;
}

// Sorts the plan's buildings for the chooser. A building goes either under its tag or into the
// lists by kind, not both, and the values are indexes into plan.buildings, counted from 0.
struct place_index {
    // Building indexes by kind of place.
    std::map<std::string, std::vector<uint32_t>> by_place;
    std::map<std::string, uint32_t> by_tag;
};

// Judged by the street the building fronts. A negative front means no street, and must be ruled
// out before it is used as an index.
bool on_main_street(const town_plan& plan, const plan_building& b) {
    if (b.front < 0) return false;
    road_kind k = plan.streets[b.front].kind;
    return k == road_kind::avenue || k == road_kind::main || k == road_kind::square;
}

place_index places_of(const demo_city& c) {
    place_index p;
    const town_plan& plan = c.plan;
    for (uint32_t b = 0; b < plan.buildings.size(); ++b) {
        const plan_building& pb = plan.buildings[b];
        // A branch takes its address from the building's first address row, so a building without
        // addresses can't house one.
        if (pb.addresses.empty()) continue;
        if (!pb.tag.empty()) {
            // A tagged building is kept out of the general lists, so an organisation gets there
            // only by asking for that tag. If two buildings share a tag, the later one replaces
            // the earlier.
            p.by_tag[pb.tag] = b;
            continue;
        }
        bool town = pb.city == 0;
        // City 0 is the town itself; other numbers are settlements. Districts count from 1 and 0
        // means none, so pb.district is tested before the subtraction.
        bool centre =
            town && pb.district && c.description.districts[pb.district - 1].area == "centre";
        switch (pb.kind) {
            case building_kind::old:
            case building_kind::flats:
            case building_kind::public_:
                // Shops need a main street, or a street front in a central district. Offices take
                // old and public buildings anywhere in the town, but flats only on main streets.
                // One building can thus stand in several lists, and "any" also takes those outside
                // the town.
                if (town && (on_main_street(plan, pb) || (centre && pb.front >= 0)))
                    p.by_place["shop"].push_back(b);
                if (town && (pb.kind != building_kind::flats || on_main_street(plan, pb)))
                    p.by_place["office"].push_back(b);
                p.by_place["any"].push_back(b);
                break;
            case building_kind::school:
                p.by_place["school"].push_back(b);
                break;
            case building_kind::kindergarten:
                p.by_place["kindergarten"].push_back(b);
                break;
            case building_kind::industrial:
                // Industrial buildings outside the town go into no list.
                if (town) p.by_place["industry"].push_back(b);
                break;
            case building_kind::house:
                p.by_place[town ? "house" : "village"].push_back(b);
                break;
            default:
                break;
        }
    }
    return p;
}

// Hands out buildings to organisations. One chooser serves the whole directory, because the counts
// in use must carry over from one organisation to the next; it holds the city by reference and
// must not outlive it.
struct chooser {
    chooser(const demo_city& city, place_index p) : c(city), places(std::move(p)) {}
    const demo_city& c;
    place_index places;
    std::map<uint32_t, int> use;  // building -> branches in it
    // A source of its own with a fixed seed: choosing buildings draws nothing from the sources
    // used for names and phones, so changes there leave its sequence alone.
    random_source rnd{7};

    // Buildings for the n branches of one organisation: from the place's
    // list, spread over the town (villages: one in each settlement).
    std::vector<uint32_t> pick(const std::string& place, int n, int passes = 3) {
        std::vector<uint32_t> out;
        auto tag = places.by_tag.find(place);
        if (tag != places.by_tag.end()) {
            // A tag names one building, so the branches share it, and neither the capacity nor the
            // distance rules below apply.
            for (int k = 0; k < n; ++k) out.push_back(tag->second);
            return out;
        }
        // Reached only when no building has the hospital tag, so this ends in the office list. The
        // place changes on the way, which is why the two methods don't call each other endlessly.
        if (place == "hospital") return pick_tag_or("hospital", "office", n, passes);
        std::vector<uint32_t> list = places.by_place[place];
        // A place without buildings of its own falls back to the general list, but the capacity
        // below still follows the place asked for.
        if (list.empty()) list = places.by_place["any"];
        if (list.empty()) throw std::runtime_error("no building for the place " + place);
        // Branches one building may hold in the first pass; each later pass allows one more. An
        // office building takes 3, then 4, then 5 with the default three passes.
        int cap = place == "office" ? 3 : place == "shop" ? 2 : 1;
        std::set<uint32_t> cities;
        for (int pass = 0; pass < passes && int(out.size()) < n; ++pass) {
            // The draws are random and may keep hitting unsuitable buildings, so each pass gives
            // up after 400 tries and the next one, with looser rules, goes on from what was found.
            for (int tries = 0; tries < 400 && int(out.size()) < n; ++tries) {
                uint32_t b = list[rnd.below(uint32_t(list.size()))];
                const plan_building& pb = c.plan.buildings[b];
                if (use[b] >= cap + pass) continue;
                if (std::find(out.begin(), out.end(), b) != out.end()) continue;
                // For the first two passes a settlement gets at most one branch of the
                // organisation; from the third on it may get a second, so that more branches than
                // settlements can still be placed.
                if (place == "village" && pass < 2 && cities.count(pb.city)) continue;
                bool far = true;
                // A new branch must lie more than 600 map units from the organisation's earlier
                // ones in the first pass, and more than 150 in later ones. Other organisations
                // don't matter here, only the capacity.
                for (uint32_t o : out)
                    far = far && length(centroid(c.plan.buildings[o].ring) - centroid(pb.ring)) >
                                     (pass == 0 ? 600.0 : 150.0);
                if (!far) continue;
                out.push_back(b);
                cities.insert(pb.city);
                ++use[b];
            }
        }
        // A short list is an error and not a partial result, since the caller creates one branch
        // for each building returned.
        if (int(out.size()) < n)
            throw std::runtime_error("too few buildings for the place " + place);
        return out;
    }

    std::vector<uint32_t> pick_tag_or(const std::string& tag, const std::string& place, int n,
                                      int passes = 3) {
        auto it = places.by_tag.find(tag);
        if (it != places.by_tag.end()) return std::vector<uint32_t>(std::size_t(n), it->second);
        return pick(place, n, passes);
    }
};

// A local number of the town's format: the exchange's digit and four more.
std::u16string local_number(char exchange, random_source& r) {
    // For the exchange '3' and the draws 0, 4, 1, 7 this gives "30417".
    std::u16string n(1, char16_t(exchange));
    for (int k = 0; k < 4; ++k) n += char16_t(u'0' + r.below(10));
    return n;
}

std::u16string shown_phone(const std::string& area, const std::u16string& local) {
    // As the directory shows it: the area code, then the number grouped.
    std::u16string a(area.begin(), area.end());
    // Five digits are grouped 1-2-2, so "30417" with the area code 1234 is shown as "(1234)
    // 3-04-17". A number of another length is shown ungrouped.
    std::u16string g = local.size() == 5 ? local.substr(0, 1) + u"-" + local.substr(1, 2) + u"-" +
                                               local.substr(3, 2)
                                         : local;
    return u"(" + a + u") " + g;
}

// A generated organisation: its name and number of branches.
struct generated_org {
    std::u16string name;
    int branches = 1;
};

// The generated organisations of one rubric: a trade word and a proper name
// ("Салон «Виктория»") or a person ("ИП Петров А. С."), unique in the whole
// directory; the first ones of a rubric with chains get 2 to 5 branches.
std::vector<generated_org> generated_orgs(const rubric_desc& r, const name_words& w,
                                          std::set<std::u16string>& taken, random_source& rnd) {
    std::vector<generated_org> out;
    for (int k = 0; k < r.generate; ++k) {
        auto one = [&]() -> std::u16string {
            const std::u16string& kind = rnd.pick(r.kinds);
            if (r.persons) {
                return kind + u" " + rnd.pick(w.surnames) + u" " + rnd.pick(w.initials) + u". " +
                       rnd.pick(w.initials) + u".";
            }
            // With both word lists filled, two draws in three use the rubric's own names and the
            // rest the common ones. If only one list has words, that one is used.
            bool own = !r.names.empty() && (w.proper.empty() || rnd.below(3) < 2);
            return kind + u" «" + (own ? rnd.pick(r.names) : rnd.pick(w.proper)) + u"»";
        };
        std::u16string name;
        // Twelve tries for a free plain name. The name stays empty while each candidate is taken,
        // and that is what sends control to the numbered loop.
        for (int attempt = 0; attempt < 12 && name.empty(); ++attempt) {
            std::u16string n = one();
            if (!taken.count(n)) name = n;
        }
        // Word lists too short for the rubric: a numbered name keeps it unique.
        for (uint32_t number = 2; name.empty(); ++number) {
            // The number goes inside the guillemets, "Салон «Уют-2»", so proper_name carries it
            // into the site name too; a person becomes "ИП Петров А. С. (2)". It grows with each
            // failed try, so the loop reaches a free name in the end.
            std::u16string n = one();
            if (!n.empty() && n.back() == u'»')
                n.insert(n.size() - 1, u"-" + digits(number));
            else
                n += u" (" + digits(number) + u")";
            if (!taken.count(n)) name = n;
        }
        taken.insert(name);
        generated_org o;
        o.name = name;
        // The draw runs from 0 to kMostChainBranches - 2, so a chain has from 2 to
        // kMostChainBranches branches. Organisations past the chains make no draw and keep the
        // single branch.
        if (k < r.chains) o.branches = 2 + int(rnd.below(uint32_t(kMostChainBranches - 1)));
        out.push_back(o);
    }
    return out;
}

const std::vector<std::u16string> kPhoneComments = {u"приёмная",    u"справочная", u"администратор",
                                                    u"бухгалтерия", u"директор",   u"заказ"};

}  // namespace

// Builds the directory in steps that depend on each other: rubrics, organisations with branches,
// adverts, then logos on the map. The city's addresses, streets and building oids must be filled
// before the call. Besides the returned model it changes the city, adding logo pictures, layers
// and rows and taking new oids. Row numbers in the model count from 1, hence the many "- 1" at
// lookups. Throws when places, adverts or splash pictures don't fit the description.
org_model demo_orgs(demo_city& c) {
    const demo_description& d = c.description;
    const town_plan& plan = c.plan;
    org_model m;
    chooser pick(c, places_of(c));

    // Address rows of each building, its main address first.
    std::map<uint32_t, std::vector<uint32_t>> rows_of_oid;
    // A map_oid of 0 ties the address to no building, so it is skipped.
    for (uint32_t i = 0; i < c.model.addresses.size(); ++i) {
        const auto& a = c.model.addresses[i];
        if (a.map_oid) rows_of_oid[a.map_oid].push_back(i + 1);
    }
    for (auto& [oid, rows] : rows_of_oid)
        std::stable_sort(rows.begin(), rows.end(), [&](uint32_t x, uint32_t y) {
            // The lowest priority value comes first, and equal ones keep their table order.
            // Branches later take the front row as their address.
            return c.model.addresses[x - 1].priority < c.model.addresses[y - 1].priority;
        });

    // The rubric tree.
    std::map<std::u16string, uint32_t> rub1_of, rub2_of, rub3_of;
    std::vector<uint32_t> rub3_of_section;
    for (const rubric_desc& r : d.rubrics) {
        // emplace keeps the old number when the rubric is known and otherwise stores the next one,
        // so sections may repeat a rubric without adding a second row.
        auto [i1, n1] = rub1_of.emplace(r.rub1, uint32_t(rub1_of.size() + 1));
        if (n1) m.rub1.push_back(r.rub1);
        // The key is the whole path, so rubrics of the same name under different parents stay
        // separate.
        std::u16string k2 = r.rub1 + u"/" + r.rub2;
        auto [i2, n2] = rub2_of.emplace(k2, uint32_t(rub2_of.size() + 1));
        if (n2) m.rub2.push_back({r.rub2, i1->second});
        std::u16string k3 = k2 + u"/" + r.rub3;
        auto [i3, n3] = rub3_of.emplace(k3, uint32_t(rub3_of.size() + 1));
        if (n3) m.rub3.push_back({r.rub3, i2->second, 0, {}});
        // Sections that share a third-level rubric pool their keywords, each word once.
        for (const std::u16string& k : r.keywords) {
            auto& kw = m.rub3[i3->second - 1].keywords;
            if (std::find(kw.begin(), kw.end(), k) == kw.end()) kw.push_back(k);
        }
        rub3_of_section.push_back(i3->second);
    }
    // Rows of the lower levels grouped by their parent, as the readers expect.
    {
        // Sorting moves rows, so whatever points at them must be renumbered. With second-level
        // parents 1, 2, 1 the order is rows 0, 2, 1, and new2 becomes 1, 3, 2: the old second row
        // is now the third.
        std::vector<uint32_t> order2(m.rub2.size()), order3(m.rub3.size());
        for (uint32_t i = 0; i < order2.size(); ++i) order2[i] = i;
        std::stable_sort(order2.begin(), order2.end(),
                         [&](uint32_t a, uint32_t b) { return m.rub2[a].rub1 < m.rub2[b].rub1; });
        std::vector<uint32_t> new2(m.rub2.size());
        std::vector<rubric2_entry> r2;
        for (uint32_t k = 0; k < order2.size(); ++k)
            new2[order2[k]] = k + 1, r2.push_back(m.rub2[order2[k]]);
        // The parents must be renumbered before the third level is sorted, because that sort
        // compares the new numbers.
        for (auto& r : m.rub3) r.rub2 = new2[r.rub2 - 1];
        m.rub2 = r2;
        for (uint32_t i = 0; i < order3.size(); ++i) order3[i] = i;
        std::stable_sort(order3.begin(), order3.end(),
                         [&](uint32_t a, uint32_t b) { return m.rub3[a].rub2 < m.rub3[b].rub2; });
        std::vector<uint32_t> new3(m.rub3.size());
        std::vector<rubric3_entry> r3;
        for (uint32_t k = 0; k < order3.size(); ++k)
            new3[order3[k]] = k + 1, r3.push_back(m.rub3[order3[k]]);
        m.rub3 = r3;
        // The sections still hold the old third-level numbers, and organisations are filed by them
        // below.
        for (auto& r : rub3_of_section) r = new3[r - 1];
    }

    // Organisations and branches.
    std::map<std::u16string, uint32_t> org_of_name;
    // Runs parallel to m.branches, entry for entry; the logo steps find a branch's building by the
    // same index.
    std::vector<std::vector<uint32_t>> branch_buildings;  // per branch
    std::vector<char> branch_exchange;
    random_source listed_rnd(d.town.seed * 31 + 7);
    // The listed organisations first, then (with a random source of their
    // own, so that the listed ones stay as they were) the generated ones.
    std::set<std::u16string> taken;
    // The listed names of the whole description are reserved before anything is generated, so a
    // generated name can't repeat one from a later rubric.
    for (const rubric_desc& r : d.rubrics)
        for (const org_desc& od : r.orgs) taken.insert(od.name);
    random_source gen(d.town.seed * 131 + 3);
    // Finds the row of a second rubric given as a path of three names. A path that matches no
    // section makes at() throw.
    std::map<std::vector<std::u16string>, uint32_t> rub3_of_path;
    std::map<std::string, int> site_uses;  // site name -> organisations with it
    for (std::size_t s = 0; s < d.rubrics.size(); ++s)
        rub3_of_path[{d.rubrics[s].rub1, d.rubrics[s].rub2, d.rubrics[s].rub3}] =
            rub3_of_section[s];
    // Two full passes over the rubrics, not two steps within each: the listed organisations thus
    // get the first rows and ids and the first choice of buildings.
    for (int stage = 0; stage < 2; ++stage)
    for (std::size_t s = 0; s < d.rubrics.size(); ++s) {
        const rubric_desc& r = d.rubrics[s];
        uint32_t rub3 = rub3_of_section[s];
        const bool generated = stage == 1;
        std::vector<org_desc> orgs;
        if (!generated) {
            orgs = r.orgs;
        } else {
            for (const generated_org& g : generated_orgs(r, d.names, taken, gen))
                orgs.push_back({g.name, g.branches});
        }
        random_source& rnd = generated ? gen : listed_rnd;
        const std::vector<std::u16string>& comments =
            r.comments.empty() ? d.names.comments : r.comments;
        uint32_t index = 0;
        for (const org_desc& od : orgs) {
            org_entry o;
            o.name = od.name;
            uint32_t row = uint32_t(m.orgs.size() + 1);
            // Ids follow the row, so the first organisation is 10001.
            o.id = 10000 + row;
            o.rubrics = {rub3};
            // Every third generated one is in a second rubric too.
            if (generated && !r.also.empty() && index % 3 == 0) {
                // Taken for the first, fourth, seventh and so on of the section. The comparison
                // below keeps an organisation from standing in the same rubric twice.
                uint32_t other = rub3_of_path.at(r.also);
                if (other != rub3) o.rubrics.push_back(other);
            }
            ++index;
            m.orgs.push_back(o);
            org_of_name[od.name] = row;
            // Generated organisations come last and find many buildings full, so they get twelve
            // passes, in which the capacity of a building rises by up to 11.
            std::vector<uint32_t> where = pick.pick(r.place, od.branches, generated ? 12 : 3);
            // The draw comes before the village test, so it is made for villages too and the
            // random sequence doesn't depend on the place.
            bool has_site = rnd.below(100) < 55 && r.place != "village";
            std::string site = transliterated(proper_name(od.name));
            // The cut may leave a hyphen at the end, which is trimmed again. A number for a
            // repeated name is added afterwards, so the result can be a little longer than 24.
            if (site.size() > 24) site = site.substr(0, 24);
            while (!site.empty() && site.back() == '-') site.pop_back();
            // Sites under the reserved test domain, never a real one.
            // One site per organisation: a name used before gets a number.
            if (!site.empty() && ++site_uses[site] > 1) site += "-" + std::to_string(site_uses[site]);
            std::u16string domain =
                u16(site) + u"." + u16(transliterated(d.town.name)) + u".example";
            // A name with no letter or digit to transliterate can't form a domain, so the draw for
            // a site is overruled.
            if (site.empty()) has_site = false;
            for (uint32_t b : where) {
                const plan_building& pb = plan.buildings[b];
                org_branch_entry br;
                br.org = row;
                // The front row is the main address, thanks to the sort above. The chosen building
                // must have at least one row in the address table.
                br.addresses = {rows_of_oid[c.building_oid[b]].front()};
                br.district = pb.city == 0 ? pb.district : 0;
                // Inside a town district the number starts with that district's exchange digit;
                // elsewhere, villages included, with 7.
                char exchange =
                    pb.city == 0 && pb.district ? plan.districts[pb.district - 1].exchange : '7';
                uint32_t phones = 1 + rnd.below(3);
                for (uint32_t k = 0; k < phones; ++k) {
                    org_phone_entry ph;
                    ph.phone = local_number(exchange, rnd);
                    // The first phone stays type 0 without a draw; each further one has a chance
                    // of one in five to be type 1. Comments go only to type 0 phones of a branch
                    // with several, where they tell the numbers apart.
                    ph.type = k > 0 && rnd.below(5) == 0 ? 1 : 0;
                    if (phones > 1 && ph.type == 0)
                        ph.comment = kPhoneComments[rnd.below(uint32_t(kPhoneComments.size()))];
                    br.phones.push_back(ph);
                }
                if (has_site) {
                    br.http = domain;
                    br.mailto = u"info@" + domain;
                }
                if ((pb.kind == building_kind::public_ || pb.kind == building_kind::old) &&
                    r.place == "office" && rnd.below(3) == 0)
                    br.office = u"офис " + digits(1 + rnd.below(40));
                if (pb.kind == building_kind::flats && rnd.below(3) == 0) br.office = u"1 этаж";
                // Only fills an office still empty after the two rules above, and the floor drawn
                // is at most the building's height or 9, whichever is less.
                if (generated && br.office.empty() && pb.floors > 1 &&
                    (pb.kind == building_kind::public_ || pb.kind == building_kind::old) &&
                    rnd.below(3) == 0)
                    br.office = digits(1 + rnd.below(uint32_t(std::min(pb.floors, 9)))) + u" этаж";
                if (generated && !comments.empty() && rnd.below(4) == 0)
                    br.ad_comment = rnd.pick(comments);
                m.branches.push_back(br);
                branch_buildings.push_back({b});
            }
        }
    }

    // Advertising.
    const std::string& area = d.town.area_code;
    // Holding row 1 means that article files start at row 2, and an ad_file of 0 is free to mean
    // no file.
    m.chm_store.push_back({});  // row 1: the program's own help
    std::vector<uint32_t> rubric_of_org(m.orgs.size() + 1, 0);
    for (uint32_t i = 0; i < m.orgs.size(); ++i) rubric_of_org[i + 1] = m.orgs[i].rubrics[0];
    std::map<uint32_t, uint32_t> logo_index;  // org row -> its logo picture
    uint32_t front = 0;
    for (const advert_desc& a : d.adverts) {
        // An advert for an organisation that isn't in the directory stops the run here, as at()
        // throws.
        uint32_t row = org_of_name.at(a.org);
        org_entry& o = m.orgs[row - 1];
        o.adv = true;
        o.ad_level = a.level;
        o.ad_comment = a.comment;
        // Its first branch gives the picture's phone and address.
        const org_branch_entry* first = nullptr;
        // The pointer stays valid through this round, since no branch is added while adverts are
        // handled.
        for (const auto& b : m.branches)
            if (b.org == row) {
                first = &b;
                break;
            }
        ad_design design;
        design.name = a.org;
        design.slogan = a.slogan;
        design.main = a.colours[0], design.light = a.colours[1], design.accent = a.colours[2];
        design.emblem = a.emblem;
        if (first) {
            design.phone = shown_phone(area, first->phones.front().phone);
            const auto& ar = c.model.addresses[first->addresses.front() - 1];
            design.address = c.model.streets[ar.street - 1].name + u", " + ar.building;
        }
        std::string topic = transliterated(proper_name(a.org)) + ".htm";
        if (!a.article.empty()) {
            // The article's help file: the article, a page of addresses and
            // phones, and its picture.
            std::string title = ansi_bytes(a.org);
            std::u16string contacts = u"<h1>Адреса и телефоны</h1><ul>";
            for (const auto& b : m.branches) {
                if (b.org != row) continue;
                const auto& ar = c.model.addresses[b.addresses.front() - 1];
                contacts += u"<li>" + c.model.streets[ar.street - 1].name + u", " + ar.building;
                for (const auto& ph : b.phones)
                    contacts += u", тел. " + shown_phone(area, ph.phone);
                contacts += u"</li>";
            }
            contacts += u"</ul>";
            auto page = [&](const std::u16string& body) {
                std::string html =
                    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                    "charset=windows-1251\"><title>" +
                    title + "</title></head><body>" + ansi_bytes(body) + "</body></html>";
                return bytes(html.begin(), html.end());
            };
            // The links here must match the entry names in the list below, which carry a leading
            // slash: banner.gif is stored as /banner.gif.
            std::u16string body = u"<p><img src=\"banner.gif\" alt=\"\"></p>" + a.article +
                                  u"<p><a href=\"contacts.htm\">Адреса и телефоны</a></p>";
            std::vector<chm_entry> files = {
                {"/" + topic, page(body)},
                {"/contacts.htm", page(contacts)},
                {"/banner.gif", article_gif(design, 360, 120)},
            };
            chm_options opt;
            opt.title = title;
            opt.default_topic = topic;
            // A constant instead of the clock, so the time of the run doesn't get into the help
            // file.
            opt.timestamp = 0x47000000;
            m.chm_store.push_back(chm_file(files, opt));
            // The size after the push is the row just added. The splashes further down copy
            // ad_file and ad_article, so the article has to be handled before them.
            o.ad_file = uint32_t(m.chm_store.size());
            o.ad_article = u16(topic);
        }
        if (a.org_banner) {
            m.org_banner.push_back(banner_gif(design, 240, 60));
            o.ad_banner = uint32_t(m.org_banner.size());
        }
        if (a.main_banner) m.banner_main.push_back({row, banner_gif(design, 280, 90)});
        if (a.toolbar_banner) m.banner_toolbar.push_back({row, banner_gif(design, 200, 44)});
        // Only the first four are kept and later ones are passed over, so the check after the loop
        // fails just when there are fewer than four.
        if (a.front_splash) {
            if (front < 4)
                m.front_splash.push_back(
                    {row, o.ad_file, o.ad_file ? o.ad_article : u"", splash_gif(design, 265, 162)});
            ++front;
        }
        if (a.back_splash)
            m.back_splash.push_back(
                {0, o.ad_file, o.ad_file ? o.ad_article : u"", splash_gif(design, 265, 162)});
        if (a.logo) {
            // The index is taken before the push and counts from 0, unlike the rows of the model.
            logo_index[row] = uint32_t(c.logo_pictures.size());
            c.logo_pictures.push_back(logo_bmp(design, 56, 36));
        }
        if (a.first_page) {
            o.ad_listpos = a.level;
            m.firstpage.push_back(row);
        }
    }
    if (m.front_splash.size() != 4)
        throw std::runtime_error(
            "the start-up shows exactly four front splash pictures; the "
            "description has " +
            std::to_string(m.front_splash.size()));
    if (m.back_splash.empty()) throw std::runtime_error("no back splash picture");

    // Logos on the map: a balloon at each branch of an advertiser with a
    // logo; and on the rubric layers, one at every branch of the rubric.
    auto balloon = [&](int32_t layer, uint32_t picture, uint32_t building) {
        // The balloon has two points: the middle of the building and a point 30 units off along
        // both axes.
        vec2 at = centroid(plan.buildings[building].ring);
        shape g;
        g.layer = layer;
        shape_part p;
        p.kind = 4;
        p.points = {demo_map_point(at), demo_map_point(at + vec2{30, 30})};
        // The picture number as four bytes, lowest first: 300 is stored as 2C 01 00 00.
        p.attributes = {uint8_t(picture), uint8_t(picture >> 8), uint8_t(picture >> 16),
                        uint8_t(picture >> 24)};
        g.parts.push_back(p);
        return g;
    };
    for (uint32_t i = 0; i < m.branches.size(); ++i) {
        org_branch_entry& br = m.branches[i];
        auto li = logo_index.find(br.org);
        if (li == logo_index.end()) continue;
        // The same new oid goes into the map row and the branch, and is what ties the two
        // together.
        uint32_t oid = c.model.new_oid();
        c.logo_rows.push_back({oid, balloon(demo_layer::kLogos, li->second, branch_buildings[i][0]),
                               m.orgs[br.org - 1].name});
        br.logo_oid = oid;
    }
    {
        // One icon per rubric layer, then the advertisers' own logos.
        static const std::map<std::u16string, std::pair<std::string, uint32_t>> icons = {
            {u"Супермаркеты и универсамы", {"basket", 0xB3202C}},
            {u"Кафе", {"cup", 0x7A2E1B}},
            {u"Аптеки", {"cross", 0x1B6E3A}},
            {u"Банки", {"columns", 0x163A6B}},
            {u"АЗС", {"pump", 0xD05A12}},
        };
        std::map<uint32_t, uint32_t> icon_of_rub3;
        int32_t next_layer = demo_layer::kFirstRubricLogo;
        for (std::size_t s = 0; s < d.rubrics.size(); ++s) {
            if (!d.rubrics[s].logo) continue;
            uint32_t rub3 = rub3_of_section[s];
            // Sections that share a rubric share one icon and one layer; a second visit would
            // overwrite both.
            if (icon_of_rub3.count(rub3)) continue;
            // The table goes by the third-level name alone. A rubric not found in it gets the
            // fallback colour and no icon name.
            auto it = icons.find(d.rubrics[s].rub3);
            std::pair<std::string, uint32_t> icon =
                it != icons.end() ? it->second : std::pair<std::string, uint32_t>{"", 0x555555};
            icon_of_rub3[rub3] = uint32_t(c.rubric_logo_pictures.size());
            c.rubric_logo_pictures.push_back(rubric_icon_bmp(icon.first, icon.second, 28));
            m.rub3[rub3 - 1].logo_layer = uint32_t(next_layer);
            c.rubric_logo_layers.push_back(next_layer++);
        }
        // Balloons on the rubric layers number their pictures within the rubric list, so the
        // advertisers' logos are copied there and get new indexes after the icons.
        std::map<uint32_t, uint32_t> own;  // org -> picture in the rubric file
        for (auto [org, index] : logo_index) {
            own[org] = uint32_t(c.rubric_logo_pictures.size());
            c.rubric_logo_pictures.push_back(c.logo_pictures[index]);
        }
        for (uint32_t i = 0; i < m.branches.size(); ++i) {
            org_branch_entry& br = m.branches[i];
            // Only the organisation's first rubric counts here, so a branch gets at most one
            // rubric balloon even when it is listed in two rubrics.
            uint32_t rub3 = rubric_of_org[br.org];
            auto ic = icon_of_rub3.find(rub3);
            if (ic == icon_of_rub3.end()) continue;
            // An advertiser's own logo takes the place of the rubric's icon.
            uint32_t picture = own.count(br.org) ? own[br.org] : ic->second;
            uint32_t oid = c.model.new_oid();
            c.rubric_logo_rows.push_back(
                {oid,
                 balloon(int32_t(m.rub3[rub3 - 1].logo_layer), picture, branch_buildings[i][0]),
                 m.orgs[br.org - 1].name});
            // Kept apart from logo_oid, since a branch of an advertiser can have a balloon of both
            // sorts, each with its own oid.
            br.logoar_oid = oid;
        }
    }
    return m;
}

}  // namespace citywriter
