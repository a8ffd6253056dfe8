/*
 * Checks a parsed description file and converts it into the typed values that the town is planned
 * from. Small helpers each read one key or group of keys and report a bad value through the
 * section's fail, on which the code relies not to return. The main function first caps the number
 * of sections and then reads them in dependency order: avenues before the districts that name
 * them, settlements before roads, rubrics before the adverts for their organisations. References
 * that may point forward, and totals over several sections, are checked once everything they need
 * has been read.
 */
#include "tools/citywriter/demo_description.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>

namespace citywriter {
namespace {

using section = description_section;

// Pieces are trimmed of blanks and tabs, and empty ones are dropped, so "a; ;b" gives two words. A
// field therefore cannot be left blank to keep its position: "5,,3" has two parts and fails a
// caller that counts three.
std::vector<std::string> words_of(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    auto flush = [&] {
        std::size_t a = cur.find_first_not_of(" \t");
        std::size_t b = cur.find_last_not_of(" \t");
        if (a != std::string::npos) out.push_back(cur.substr(a, b - a + 1));
        cur.clear();
    };
    for (char c : s) {
        if (c == sep)
            flush();
        else
            cur += c;
    }
    flush();
    return out;
}

constexpr std::size_t kMaxWaves = 64;
constexpr int64_t kMostGenerated = 1000;       // generated organisations of one rubric
constexpr std::size_t kMostWordLength = 200;  // a word of the name lists, in characters

// A whole text as a finite number (no "nan", "inf" or trailing characters).
bool finite_number(const std::string& t, double& out) {
    // Without this test an empty text would pass as 0: strtod consumes nothing, so its end pointer
    // already equals the end of the text.
    if (t.empty()) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtod(t.c_str(), &end);
    // Each condition refuses something different: errno catches overflow such as "1e999", the end
    // pointer catches leftovers such as the m in "12m", and isfinite catches "nan" and "inf",
    // which strtod accepts.
    return errno == 0 && end == t.c_str() + t.size() && std::isfinite(out);
}

// Blanks separate waves and commas separate the parts of one, as in "120,3,40 60,5,0" for two
// waves. A blank after a comma therefore splits a wave and fails the count of three. A missing key
// means no waves.
std::vector<wave> waves_of(const section& s, const std::string& key) {
    std::vector<wave> out;
    if (!s.has(key)) return out;
    for (const std::string& item : words_of(s.text(key), ' ')) {
        // A handful of waves shape an edge; each is drawn at every step of it.
        if (out.size() >= kMaxWaves)
            s.fail(key, "at most " + std::to_string(kMaxWaves) + " waves");
        std::vector<std::string> v = words_of(item, ',');
        if (v.size() != 3) s.fail(key, "a wave is amplitude,count,phase");
        wave w;
        if (!finite_number(v[0], w.amplitude) || !finite_number(v[1], w.count) ||
            !finite_number(v[2], w.phase))
            s.fail(key, "\"" + item + "\" is not amplitude,count,phase");
        // Syntax is settled by now; this bounds the values, so that a well-formed but absurd wave
        // is refused too.
        if (std::fabs(w.amplitude) > 20000 || w.count < 0 || w.count > 360 ||
            std::fabs(w.phase) > 1000)
            s.fail(key, "\"" + item + "\": amplitude up to 20000 m, count 0 to 360, phase up to 1000");
        out.push_back(w);
    }
    return out;
}

// "Гагарина" (kind word first) or "Садовая/Садовый[/Садовое]" (adjective forms).
std::vector<street_name> street_names_of(const section& s, const std::string& key) {
    std::vector<street_name> out;
    if (!s.has(key)) return out;
    for (const std::u16string& item : s.wlist(key)) {
        street_name n;
        std::vector<std::u16string> forms;
        std::u16string cur;
        // Splits by hand instead of dropping empty parts as words_of does, so that a missing form
        // is noticed: "Садовая/" gives a second, empty form, which is refused below.
        for (char16_t c : item) {
            if (c == u'/') {
                forms.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        forms.push_back(cur);
        // The number of forms decides the type of name: a single form fills only genitive, while
        // two or three fill the adjective fields and leave genitive empty.
        if (forms.size() == 1) {
            n.genitive = forms[0];
        } else if (forms.size() == 2 || forms.size() == 3) {
            n.feminine = forms[0];
            n.masculine = forms[1];
            if (forms.size() == 3) {
                n.neuter = forms[2];
            } else {
                // With two forms the neuter is built from the masculine by its last two letters:
                // "Садовый" becomes "Садовое". A masculine without one of the listed endings is
                // taken over unchanged, and a third form in the description bypasses the rule.
                n.neuter = n.masculine;
                auto ends = [&](const std::u16string& e) {
                    // Strictly longer, so a word that consists of the ending alone is not
                    // rewritten, and the subtraction in the comparison cannot wrap.
                    return n.neuter.size() > e.size() &&
                           n.neuter.compare(n.neuter.size() - e.size(), e.size(), e) == 0;
                };
                if (ends(u"ый") || ends(u"ой"))
                    n.neuter.replace(n.neuter.size() - 2, 2, u"ое");
                else if (ends(u"ий"))
                    n.neuter.replace(n.neuter.size() - 2, 2, u"ее");
            }
            if (n.feminine.empty() || n.masculine.empty())
                s.fail(key, "an adjective name needs its forms");
        } else {
            s.fail(key, "a street name is a word or feminine/masculine[/neuter] forms");
        }
        out.push_back(n);
    }
    return out;
}

// The key is required and matched exactly, in lower case. No value is returned after the last
// line, so fail has to throw.
street_pattern pattern_of(const section& s, const std::string& key) {
    std::string p = s.text(key);
    if (p == "old") return street_pattern::old_town;
    if (p == "blocks") return street_pattern::blocks;
    if (p == "houses") return street_pattern::houses;
    if (p == "industry") return street_pattern::industry;
    s.fail(key, "a pattern is old, blocks, houses or industry");
}

vec2 pair_of(const section& s, const std::string& key) {
    std::vector<double> v = s.numbers(key);
    if (v.size() != 2) s.fail(key, "expected two numbers");
    return {v[0], v[1]};
}

// The street grid of a district or zone: its pattern, block sizes, angle
// and how irregular it is.
void street_grid_of(const section& s, street_pattern& pattern, vec2& grid, double& angle,
                    double& jitter) {
    // Writes straight into the caller's fields, so districts and zones share the same keys and
    // limits. Pattern and grid are required; angle and jitter default to 0.
    pattern = pattern_of(s, "pattern");
    grid = pair_of(s, "grid");
    if (grid.x < 30 || grid.y < 30) s.fail("grid", "blocks of at least 30 m");
    angle = s.number("grid_angle", 0);
    if (std::fabs(angle) > 360) s.fail("grid_angle", "-360 to 360 degrees");
    jitter = s.number("jitter", 0);
    if (jitter < 0 || jitter > 0.45) s.fail("jitter", "0 to 0.45");
}

building_kind building_kind_of(const section& s, const std::string& key) {
    // Built once, on the first call. The file's word "public" maps to public_, since the plain
    // word is reserved in C++.
    static const std::map<std::string, building_kind> kinds = {
        {"house", building_kind::house},           {"old", building_kind::old},
        {"flats", building_kind::flats},           {"public", building_kind::public_},
        {"school", building_kind::school},         {"kindergarten", building_kind::kindergarten},
        {"industrial", building_kind::industrial}, {"garage", building_kind::garage},
        {"church", building_kind::church},         {"station", building_kind::station},
        {"hospital", building_kind::hospital},     {"sports", building_kind::sports},
    };
    auto it = kinds.find(s.text(key));
    if (it == kinds.end()) s.fail(key, "unknown building kind");
    return it->second;
}

uint32_t colour_of(const section& s, const std::string& key, const std::string& hex) {
    // Checked before the conversion because stoul alone would accept a sign, leading blanks or
    // "0x", and would throw its own error on other text. The first two digits land in the highest
    // of the three bytes.
    if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        s.fail(key, "a colour is six hexadecimal digits");
    return uint32_t(std::stoul(hex, nullptr, 16));
}

// A missing key counts as no. Other spellings, such as "Yes" or "1", are refused rather than read
// as no.
bool flag_of(const section& s, const std::string& key) {
    std::string v = s.text(key, "no");
    if (v == "yes") return true;
    if (v == "no") return false;
    s.fail(key, "expected yes or no");
}

// Shared by the river and the streams, so both accept the same keys. The label falls back to the
// name, and the embankment keys are optional.
water_line water_of(const section& s) {
    water_line w;
    w.name = s.wtext("name");
    w.label = s.wtext("label", w.name);
    w.width = s.number("width");
    w.points = s.points("points");
    if (w.points.size() < 2 || w.points.size() > 1000)
        s.fail("points", "a course has 2 to 1000 points");
    w.north_embankment = s.wtext("north_embankment", u"");
    w.south_embankment = s.wtext("south_embankment", u"");
    w.embankment_from = s.number("embankment_from", 0);
    w.embankment_to = s.number("embankment_to", 0);
    if (w.width <= 0 || w.width > 1000) s.fail("width", "out of range");
    // Reads both keys again in a loop so that the message can name the one at fault. Negative
    // values are allowed, as only the distance from 0 is bounded.
    for (const char* key : {"embankment_from", "embankment_to"})
        if (std::fabs(s.number(key, 0)) > section::kMaxReach) s.fail(key, "out of range");
    return w;
}

// The planner's work grows with these; a description asking for more is
// refused rather than planned for hours.
void limit(const description_file& f, const std::string& section, std::size_t count,
           std::size_t most) {
    if (count > most)
        throw std::runtime_error(f.path + ": more than " + std::to_string(most) + " [" + section +
                                 "] sections");
}

}  // namespace

demo_description demo_description_of(const description_file& f) {
    demo_description d;
    // The most sections accepted of each repeatable kind. Town, river, railway and ring are
    // missing here because they are fetched with only.
    static const std::pair<const char*, std::size_t> most[] = {
        {"stream", 20},  {"avenue", 24},    {"district", 40},   {"zone", 100},
        {"block", 200},  {"landmark", 300}, {"settlement", 60}, {"road", 120},
        {"forest", 100}, {"rubric", 1000},  {"advert", 200},    {"names", 1},
    };
    // Runs before any section is converted, so an oversized description is refused without reading
    // its contents.
    for (auto [name, n] : most) limit(f, name, f.named(name).size(), n);
    {
        const section& s = f.only("town");
        d.town.name = s.wtext("name");
        d.town.caption = s.wtext("caption", d.town.name);
        d.town.seed = uint32_t(s.whole("seed", 0, 0xFFFFFFFF, 1));
        d.town.area_code = s.text("area_code");
        // The code stays text, so leading zeros survive; the digit check replaces the one a
        // numeric type would give.
        if (d.town.area_code.empty() ||
            d.town.area_code.find_first_not_of("0123456789") != std::string::npos)
            s.fail("area_code", "digits only");
        d.town.postcode = s.wtext("postcode");
        d.town.utm_zone = int(s.whole("utm_zone", 1, 60));
        d.town.centre_utm = pair_of(s, "centre");
        // A UTM easting and northing (the map's reference is kept in 32 bits).
        if (d.town.centre_utm.x < 100000 || d.town.centre_utm.x > 900000 ||
            d.town.centre_utm.y < 0 || d.town.centre_utm.y > 9999999)
            s.fail("centre", "a UTM easting from 100000 to 900000 and northing from 0 to 9999999");
        d.town.edge = s.number("edge");
        if (d.town.edge < 300 || d.town.edge > 20000) s.fail("edge", "out of range");
        d.town.edge_waves = waves_of(s, "edge_waves");
        d.town.square = s.wtext("square");
        d.town.square_radius = s.number("square_radius", 60);
        if (d.town.square_radius < 10 || d.town.square_radius > 500)
            s.fail("square_radius", "10 to 500 m");
        d.town.issue = uint32_t(s.whole("issue", 1, 2958465, 39400));
    }
    d.river = water_of(f.only("river"));
    for (const section* s : f.named("stream")) d.streams.push_back(water_of(*s));
    {
        const section& s = f.only("railway");
        d.railway.name = s.wtext("name");
        d.railway.points = s.points("points");
        if (d.railway.points.size() < 2 || d.railway.points.size() > 1000)
            s.fail("points", "a course has 2 to 1000 points");
        // The station key may be repeated, so errors carry the position of the faulty entry,
        // counted from 0.
        std::size_t index = 0;
        for (const std::string& v : s.all("station")) {
            const std::size_t k = index++;
            // An entry such as "North; 120,-340; main" splits at the semicolons first and then at
            // the comma of the place. With only two parts the station is not a main one.
            std::vector<std::string> parts = words_of(v, ';');
            if (parts.size() < 2 || parts.size() > 3)
                s.fail("station", k, "a station is name; x,y[; main]");
            railway_station st;
            st.name = checked_utf16(parts[0]);
            std::vector<std::string> xy = words_of(parts[1], ',');
            if (xy.size() != 2) s.fail("station", k, "a station is name; x,y[; main]");
            if (!finite_number(xy[0], st.at.x) || !finite_number(xy[1], st.at.y))
                s.fail("station", k, "the place is x,y");
            if (std::fabs(st.at.x) > section::kMaxReach || std::fabs(st.at.y) > section::kMaxReach)
                s.fail("station", k, "the place lies too far from the town centre");
            st.main = parts.size() == 3 && parts[2] == "main";
            d.railway.stations.push_back(st);
        }
    }
    for (const section* s : f.named("avenue")) {
        avenue_desc a;
        a.name = s->wtext("name");
        a.angle = s->number("angle");
        if (std::fabs(a.angle) > 360) s->fail("angle", "-360 to 360 degrees");
        a.wobble = s->number("wobble", 0);
        if (std::fabs(a.wobble) > 1000) s->fail("wobble", "at most 1000 m");
        a.highway = s->wtext("highway", u"");
        // The settlement is only stored here. Settlements have not been read yet, so the name is
        // checked after they have.
        a.settlement = s->wtext("to", u"");
        d.avenues.push_back(a);
    }
    if (d.avenues.size() < 2) throw std::runtime_error(f.path + ": at least two [avenue] sections");
    {
        const section& s = f.only("ring");
        d.ring.name = s.wtext("name");
        d.ring.radius = s.number("radius");
        if (d.ring.radius < 100 || d.ring.radius > 20000) s.fail("radius", "100 to 20000 m");
        d.ring.waves = waves_of(s, "waves");
    }
    // Must be filled after the last avenue and before the first district, whose sector bounds are
    // looked up in it.
    std::set<std::u16string> avenue_names;
    for (const auto& a : d.avenues) avenue_names.insert(a.name);
    for (const section* s : f.named("district")) {
        district_desc x;
        x.name = s->wtext("name");
        x.area = s->text("area");
        if (x.area != "centre" && x.area != "south" && x.area != "sector")
            s->fail("area", "an area is centre, south or sector");
        // The two bounding avenues are read only for a sector; a centre or south district leaves
        // both names empty.
        if (x.area == "sector") {
            x.from_avenue = s->wtext("from");
            x.to_avenue = s->wtext("to");
            if (!avenue_names.count(x.from_avenue)) s->fail("from", "no such avenue");
            if (!avenue_names.count(x.to_avenue)) s->fail("to", "no such avenue");
        }
        street_grid_of(*s, x.pattern, x.grid, x.grid_angle, x.jitter);
        x.postcode = s->wtext("postcode");
        std::string ex = s->text("exchange");
        // The size is tested first, so that an empty text is never indexed. The digit is kept as a
        // character, not as a number.
        if (ex.size() != 1 || ex[0] < '2' || ex[0] > '9') s->fail("exchange", "one digit 2 to 9");
        x.exchange = ex[0];
        x.streets = street_names_of(*s, "streets");
        d.districts.push_back(x);
    }
    if (d.districts.empty()) throw std::runtime_error(f.path + ": no [district] sections");
    for (const section* s : f.named("zone")) {
        zone_desc z;
        z.district = s->wtext("district", u"");
        street_grid_of(*s, z.pattern, z.grid, z.grid_angle, z.jitter);
        z.area = s->points("area");
        // Three points are the fewest that enclose an area.
        if (z.area.size() < 3 || z.area.size() > 1000)
            s->fail("area", "an area has 3 to 1000 points");
        z.streets = street_names_of(*s, "streets");
        d.zones.push_back(z);
    }
    for (const section* s : f.named("block")) {
        static const std::map<std::string, block_kind> kinds = {
            {"park", block_kind::park},       {"square", block_kind::square},
            {"forest", block_kind::forest},   {"cemetery", block_kind::cemetery},
            {"stadium", block_kind::stadium}, {"market", block_kind::market},
            {"garden", block_kind::garden},
        };
        block_desc b;
        auto it = kinds.find(s->text("kind"));
        if (it == kinds.end()) s->fail("kind", "unknown block kind");
        b.kind = it->second;
        b.name = s->wtext("name", u"");
        b.at = s->point("at");
        // The cells are read as floating-point numbers, so whole values have to be demanded before
        // the cast: "2.5,1" is refused instead of being cut down to 2 by 1.
        vec2 cells = pair_of(*s, "cells");
        if (cells.x < 1 || cells.y < 1 || cells.x > 6 || cells.y > 6 ||
            cells.x != std::floor(cells.x) || cells.y != std::floor(cells.y))
            s->fail("cells", "1 to 6 cells each way");
        b.cells_along = int(cells.x), b.cells_across = int(cells.y);
        d.blocks.push_back(b);
    }
    for (const section* s : f.named("landmark")) {
        landmark_desc l;
        l.kind = building_kind_of(*s, "kind");
        l.name = s->wtext("name", u"");
        l.purpose = s->wtext("purpose", u"");
        l.at = s->point("at");
        l.size = pair_of(*s, "size");
        if (l.size.x < 4 || l.size.y < 4 || l.size.x > 300 || l.size.y > 300)
            s->fail("size", "out of range");
        l.floors = int(s->whole("floors", 1, 40, 2));
        l.tag = s->text("tag", "");
        d.landmarks.push_back(l);
    }
    for (const section* s : f.named("settlement")) {
        settlement_desc t;
        t.name = s->wtext("name");
        t.kind = s->wtext("kind", u"");
        t.at = s->point("at");
        t.houses = int(s->whole("houses", 10, 2000, 100));
        t.streets = street_names_of(*s, "streets");
        // street_names_of accepts a missing key, so the need for at least one street is enforced
        // here.
        if (t.streets.empty()) s->fail("streets", "a settlement needs a street");
        t.postcode = s->wtext("postcode");
        d.settlements.push_back(t);
    }
    std::set<std::u16string> places;
    for (const auto& t : d.settlements) {
        // Roads and avenues refer to settlements by name, so a name must be unique. insert reports
        // false for a repeat. The town's own name is refused before it reaches the set, so a road
        // cannot use the town as an end.
        if (t.name == d.town.name || !places.insert(t.name).second)
            throw std::runtime_error(f.path + ": the settlement name " + utf8_of(t.name) +
                                     " is not unique");
    }
    for (const section* s : f.named("road")) {
        road_desc r;
        r.name = s->wtext("name");
        r.from = s->wtext("from");
        r.to = s->wtext("to");
        if (!places.count(r.from)) s->fail("from", "no such settlement");
        if (!places.count(r.to)) s->fail("to", "no such settlement");
        d.roads.push_back(r);
    }
    // The check postponed from the avenue sections. An empty name means the avenue leads to no
    // settlement.
    for (const auto& a : d.avenues)
        if (!a.settlement.empty() && !places.count(a.settlement))
            throw std::runtime_error(f.path + ": the avenue " + utf8_of(a.name) +
                                     " leads to an unknown settlement");
    for (const section* s : f.named("forest")) {
        d.forests.push_back(s->points("area"));
        if (d.forests.back().size() < 3 || d.forests.back().size() > 1000)
            s->fail("area", "an area has 3 to 1000 points");
    }
    for (const section* s : f.named("rubric")) {
        rubric_desc r;
        std::vector<std::u16string> path = s->wlist("path");
        if (path.size() != 3) s->fail("path", "a rubric path has three levels");
        r.rub1 = path[0], r.rub2 = path[1], r.rub3 = path[2];
        if (s->has("keywords")) r.keywords = s->wlist("keywords");
        r.place = s->text("place");
        r.logo = flag_of(*s, "logo");
        // The listed organisations; a rubric of generated ones may list none.
        const bool listed = s->has("orgs") || !s->has("generate");
        for (const std::u16string& item : listed ? s->wlist("orgs") : std::vector<std::u16string>{}) {
            org_desc o;
            o.name = item;
            // Searching for the last star lets a name contain one itself. "Bank *12" becomes the
            // name "Bank" with 12 branches; without a star, branches keeps its initial value.
            std::size_t star = item.rfind(u'*');
            if (star != std::u16string::npos) {
                std::u16string count = item.substr(star + 1);
                int n = 0;
                for (char16_t c : count) {
                    // The limit is tested before the next digit is added, so n never exceeds 100 *
                    // 10 + 9 = 1009 and cannot overflow, however many digits are given.
                    if (c < u'0' || c > u'9' || n > 100) s->fail("orgs", "a count is *digits");
                    n = n * 10 + (c - u'0');
                }
                // A star with nothing after it leaves n at 0 and is refused here.
                if (n < 1 || n > 60) s->fail("orgs", "1 to 60 branches");
                o.branches = n;
                // Cutting at the star leaves the blank before it, which would make "Bank " a
                // different name from the "Bank" that an advert refers to.
                o.name = item.substr(0, star);
                while (!o.name.empty() && o.name.back() == u' ') o.name.pop_back();
            }
            if (o.name.empty()) s->fail("orgs", "an empty name");
            r.orgs.push_back(o);
        }
        r.generate = int(s->whole("generate", 0, kMostGenerated, 0));
        // generate is the upper bound, so it has to be read first: chains are part of the
        // generated organisations, and without these the count must be 0.
        r.chains = int(s->whole("chains", 0, r.generate, 0));
        if (s->has("kinds")) r.kinds = s->wlist("kinds");
        if (s->has("names")) r.names = s->wlist("names");
        if (s->has("comments")) r.comments = s->wlist("comments");
        for (const char* key : {"kinds", "names", "comments"})
            if (s->has(key))
                for (const std::u16string& w : s->wlist(key))
                    if (w.empty() || w.size() > kMostWordLength)
                        s->fail(key, "words of 1 to " + std::to_string(kMostWordLength) +
                                         " characters");
        if (r.generate > 0 && r.kinds.empty()) s->fail("kinds", "generated organisations need kinds");
        // Catches a rubric with "generate" 0 and no list, since the presence of that key alone
        // makes the list optional.
        if (r.orgs.empty() && r.generate == 0) s->fail("generate", "a rubric needs organisations");
        r.persons = flag_of(*s, "persons");
        if (s->has("also")) {
            // Only the shape of the path is checked here; it may name a rubric that comes later in
            // the file.
            r.also = s->wlist("also");
            if (r.also.size() != 3) s->fail("also", "a rubric path has three levels");
        }
        d.rubrics.push_back(r);
    }
    {
        std::set<std::vector<std::u16string>> paths;
        for (const auto& r : d.rubrics) paths.insert({r.rub1, r.rub2, r.rub3});
        // Each rubric section added exactly one entry to d.rubrics, so counting along in the same
        // order pairs every section with its entry, and the error can be reported against the
        // right section.
        std::size_t k = 0;
        for (const section* s : f.named("rubric")) {
            const rubric_desc& r = d.rubrics[k++];
            if (!r.also.empty() && !paths.count(r.also)) s->fail("also", "no rubric of that path");
        }
    }
    for (const section* s : f.named("names")) {
        // Pairs each key with the list it fills, so the four share one length check. An absent key
        // leaves its list empty, which matters to the name checks further down.
        for (auto [key, list] : {std::pair<const char*, std::vector<std::u16string>*>{
                                     "proper", &d.names.proper},
                                 {"surnames", &d.names.surnames},
                                 {"initials", &d.names.initials},
                                 {"comments", &d.names.comments}}) {
            if (!s->has(key)) continue;
            *list = s->wlist(key);
            for (const std::u16string& w : *list)
                if (w.empty() || w.size() > kMostWordLength)
                    s->fail(key, "words of 1 to " + std::to_string(kMostWordLength) +
                                     " characters");
        }
    }
    // Adds up the most branches the directory could have. Generated organisations count once each,
    // and each chain adds the rest of its maximum: generate 10 with chains 2 counts as 8 single
    // ones and 2 full chains. It runs after the name lists are read because the same loop checks
    // them.
    std::size_t branches = 0;
    for (const auto& r : d.rubrics) {
        for (const auto& o : r.orgs) branches += std::size_t(o.branches);
        // A chain has at most kMostChainBranches branches.
        branches += std::size_t(r.generate) + std::size_t(r.chains) * (kMostChainBranches - 1);
        // Generated organisations need a source of names: the rubric's own list, the common proper
        // names, or persons' names, which the next check covers.
        if (r.generate > 0 && r.names.empty() && d.names.proper.empty() && !r.persons)
            throw std::runtime_error(f.path + ": generated organisations of " + utf8_of(r.rub3) +
                                     " need proper names ([names] proper or the rubric's names)");
        if (r.persons && (d.names.surnames.empty() || d.names.initials.empty()))
            throw std::runtime_error(f.path + ": persons' names need [names] surnames and initials");
    }
    if (branches > 20000) throw std::runtime_error(f.path + ": more than 20000 branches");
    // Holds listed organisations only. Generated ones have no names at this stage, so an advert
    // cannot refer to them.
    std::set<std::u16string> org_names;
    for (const auto& r : d.rubrics)
        for (const auto& o : r.orgs) org_names.insert(o.name);
    for (const section* s : f.named("advert")) {
        advert_desc a;
        a.org = s->wtext("org");
        if (!org_names.count(a.org)) s->fail("org", "no organisation of that name");
        a.level = uint32_t(s->whole("level", 0, 100, 1));
        a.slogan = s->wtext("slogan", u"");
        a.comment = s->wtext("comment", u"");
        for (const std::string& c : words_of(s->text("colours"), ';'))
            a.colours.push_back(colour_of(*s, "colours", c));
        // Order gives the colours their roles. words_of drops empty entries, so a colour left
        // blank shows up here as a wrong count.
        if (a.colours.size() != 3) s->fail("colours", "three colours: main; light; accent");
        a.emblem = s->text("emblem", "");
        // The words may come in any order and each sets its own flag, so a repeated word changes
        // nothing. Without the key no flag is set.
        for (const std::string& b : words_of(s->text("pictures", ""), ';')) {
            if (b == "main")
                a.main_banner = true;
            else if (b == "toolbar")
                a.toolbar_banner = true;
            else if (b == "card")
                a.org_banner = true;
            else if (b == "front")
                a.front_splash = true;
            else if (b == "back")
                a.back_splash = true;
            else if (b == "logo")
                a.logo = true;
            else
                s->fail("pictures", "pictures are main, toolbar, card, front, back or logo");
        }
        a.first_page = flag_of(*s, "first_page");
        a.article = s->wtext("article", u"");
        d.adverts.push_back(a);
    }
    return d;
}

}  // namespace citywriter
