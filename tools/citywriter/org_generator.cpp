/*
 * Builds a synthetic directory by drawing from a single random source seeded by the parameters.
 * Rubrics come first, then help files, organisations, branches, pictures and the first page,
 * because later stages refer to earlier rows by their 1-based numbers. Each draw moves the shared
 * source on, so adding, removing or reordering one changes what is drawn after it. The sample
 * pictures are the exception: their content depends only on the size and seed passed in.
 */
#include "tools/citywriter/org_generator.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tools/citywriter/picture_writer.h"
#include "tools/citywriter/random_source.h"

namespace citywriter {

namespace {

const std::vector<std::u16string> kSyllables = {
    u"ро",  u"ма",  u"шка", u"сер", u"вис", u"тех", u"ком", u"лад", u"бор", u"вит", u"ал", u"ин",
    u"гра", u"нит", u"мир", u"све", u"тла", u"ка",  u"зен", u"дор", u"пол", u"ус",  u"ти", u"ле",
};
const std::vector<std::u16string> kForms = {u"ООО «", u"ЗАО «",      u"ИП ",
                                            u"",      u"Компания «", u"Магазин «"};
const std::vector<std::u16string> kLatin = {u"alfa", u"beta", u"nord", u"sib", u"tech", u"mir",
                                            u"city", u"pro",  u"star", u"lux", u"net",  u"info"};
const std::vector<std::u16string> kComments = {u"круглосуточно", u"пн-пт 9-18", u"факс",
                                               u"приёмная", u"отдел продаж"};
const std::vector<std::u16string> kRub1 = {
    u"Автомобили",  u"Еда и напитки", u"Финансы",  u"Здоровье", u"Строительство",
    u"Образование", u"Отдых",         u"Торговля", u"Услуги",   u"Транспорт"};
const std::vector<std::u16string> kRubWords = {
    u"Шиномонтаж", u"Автомойки", u"Кафе",   u"Банки", u"Аптеки",   u"Школы",
    u"Гостиницы",  u"Магазины",  u"Ремонт", u"Такси", u"Пиццерии", u"Салоны"};
const std::vector<std::u16string> kKeywords = {u"шины",      u"мойка",    u"кофе",   u"кредит",
                                               u"лекарства", u"уроки",    u"номера", u"продукты",
                                               u"pizza",     u"car wash", u"ремонт", u"доставка"};

std::u16string number(uint32_t n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

std::u16string word(random_source& r, uint32_t syllables) {
    std::u16string w;
    for (uint32_t i = 0; i < syllables; ++i) w += r.pick(kSyllables);
    // Capitals lie 0x20 below the small letters in the range а to я: р is U+0440 and Р is U+0420.
    // The syllables are all in that range; the test for an empty word guards w[0].
    if (!w.empty()) w[0] = char16_t(w[0] >= u'а' && w[0] <= u'я' ? w[0] - 0x20 : w[0]);
    return w;
}

std::u16string org_name(random_source& r, uint32_t row) {
    std::u16string form = r.pick(kForms);
    std::u16string name = form + word(r, 2 + r.below(2));
    if (r.chance(40)) name += u" " + word(r, 1 + r.below(2));
    // Closes the quotation mark only for forms that opened one, so "ИП " and the empty form get
    // none. The size test comes first because back() must not be called on an empty string.
    if (form.size() > 1 && form.back() == u'«') name += u"»";
    if (r.chance(15)) name += u" №" + number(row % 97);
    return name;
}

std::u16string phone_text(random_source& r) {
    // The range 2000000 to 9999999 always gives seven digits, which the fixed substr() positions
    // below rely on.
    uint32_t n = 2000000 + r.below(8000000);
    std::u16string digits = number(n);
    // For 2223344 case 0 gives 2-22-33-44 and case 1 gives +7 (383) 222-33-44. Draws 2 and 3 both
    // fall to the default, so about half the phones stay plain digits.
    switch (r.below(4)) {
        case 0:  // 2-22-33-44
            return digits.substr(0, 1) + u"-" + digits.substr(1, 2) + u"-" + digits.substr(3, 2) +
                   u"-" + digits.substr(5, 2);
        case 1:
            return u"+7 (383) " + digits.substr(0, 3) + u"-" + digits.substr(3, 2) + u"-" +
                   digits.substr(5, 2);
        default:
            return digits;
    }
}

// Branch counts per organisation: a tenth have none, most have one, and the
// rest of the branches go to a few organisations with many.
std::vector<uint32_t> branch_counts(random_source& r, uint32_t orgs, uint32_t branches) {
    std::vector<uint32_t> counts(orgs, 0);
    if (orgs == 0) return counts;
    // Holding back a tenth leaves some organisations without a branch. For 200 organisations and
    // 320 branches this is min(320, 180) = 180, and 140 branches remain to be handed out. Below
    // ten organisations the tenth rounds to 0.
    uint32_t with = std::min(branches, orgs - orgs / 10);
    for (uint32_t i = 0; i < with; ++i) counts[i] = 1;
    // Shuffle which organisations have branches.
    for (uint32_t i = orgs; i > 1; --i) std::swap(counts[i - 1], counts[r.below(i)]);
    uint32_t left = branches - with;
    std::vector<uint32_t> many;
    for (uint32_t i = 0; i < orgs; ++i)
        if (counts[i] == 1 && r.chance(8)) many.push_back(i);
    // If the draw chose nobody, the first organisation that has a branch takes all the remaining
    // ones.
    if (many.empty())
        for (uint32_t i = 0; i < orgs && many.empty(); ++i)
            if (counts[i] == 1) many.push_back(i);
    // Reached only when no branches were asked for. left is then 0, so the loop below does not run
    // and organisation 0 gains nothing.
    if (many.empty()) many.push_back(0);
    while (left > 0) {
        // Hands out one to six at a time. The min() stops at what is left, so the counts add up to
        // exactly the number of branches.
        uint32_t take = std::min(left, 1 + r.below(6));
        counts[r.pick(many)] += take;
        left -= take;
    }
    return counts;
}

palette_picture bands(uint32_t width, uint32_t height, uint32_t seed) {
    palette_picture p;
    p.width = width;
    p.height = height;
    // Unsigned arithmetic wraps, and the shift leaves a 24-bit colour. The same seed therefore
    // gives the same four colours.
    for (uint32_t i = 0; i < 4; ++i) p.palette.push_back((seed * 2654435761u + i * 40503u) >> 8);
    // Integer division maps the rows to bands 0 to 3: a height of 5 gives 0, 0, 1, 2, 3. A height
    // of 3 gives 0, 1, 2 and leaves the last colour unused.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) p.indices.push_back(uint8_t(y * 4 / height));
    return p;
}

}  // namespace

bytes sample_gif(uint32_t width, uint32_t height, uint32_t seed) {
    return gif_bytes(bands(width, height, seed));
}

bytes sample_bmp(uint32_t width, uint32_t height, uint32_t seed) {
    return bmp24_bytes(bands(width, height, seed));
}

// With 1000 addresses this gives 500 organisations, 800 branches, 1500 phones and 16 rubrics. With
// no addresses the lower limits still give 10, 16, 30 and 12.
org_params org_params_for(const city_model& geo, uint32_t seed) {
    org_params p;
    p.seed = seed;
    uint32_t n = uint32_t(geo.addresses.size());
    p.orgs = std::max<uint32_t>(n / 2, 10);
    p.branches = p.orgs * 8 / 5;
    p.phones = p.orgs * 3;
    p.rubrics = std::clamp<uint32_t>(p.orgs / 30, 12, 1500);
    return p;
}

org_model generate_orgs(const city_model& geo, const org_params& p) {
    random_source r(p.seed);
    org_model m;

    // Rubric tree: level 1, then level 2 grouped by level 1, then level 3
    // grouped by level 2; every level-2 rubric gets at least one child.
    uint32_t n3 = std::max<uint32_t>(p.rubrics, 3);
    // The minimum of 3 for n3 keeps n1 <= n2 <= n3, so the bounds of both clamps are in order. The
    // default of 60 rubrics gives n1 = 3 and n2 = 10. The upper limit is the number of names in
    // kRub1, which is indexed directly below.
    uint32_t n1 = std::clamp<uint32_t>(n3 / 50, 3, uint32_t(kRub1.size()));
    uint32_t n2 = std::clamp<uint32_t>(n3 / 6, n1, n3);
    for (uint32_t i = 0; i < n1; ++i) m.rub1.push_back(kRub1[i]);
    // The parent row never falls as i grows, which gives the grouping by rub1 that the model asks
    // for. With n1 = 3 and n2 = 10 the parents are 1 four times, then 2 and 3 three times each.
    for (uint32_t i = 0; i < n2; ++i)
        m.rub2.push_back({r.pick(kRubWords) + u" " + number(i + 1), 1 + i * n1 / n2});
    for (uint32_t i = 0; i < n3; ++i) {
        rubric3_entry e;
        // The same even spread as for level 2: with 60 and 10 each parent gets six children.
        e.rub2 = 1 + i * n2 / n3;
        e.name = (r.chance(10) ? u" " : u"") + word(r, 2) + u" " + r.pick(kRubWords);
        e.logo_layer = r.chance(10) ? 1 + r.below(20) : 0;
        uint32_t k = r.below(3);
        // The suffix repeats every 13 rubrics, so different rubrics can end up with the same
        // keyword.
        for (uint32_t j = 0; j < k; ++j) e.keywords.push_back(r.pick(kKeywords) + number(i % 13));
        m.rub3.push_back(std::move(e));
    }

    // Help files: the program's own help (empty), then two article files.
    if (p.pictures) {
        // The empty entry takes row 1, so the two article files are rows 2 and 3. The ad_file
        // values used further down depend on this.
        m.chm_store.push_back({});
        for (uint32_t i = 0; i < 2; ++i) {
            bytes chm = {'I', 'T', 'S', 'F', 3, 0, 0, 0};
            for (uint32_t j = 0; j < 24; ++j) chm.push_back(uint8_t(r.below(256)));
            m.chm_store.push_back(chm);
        }
    }

    // Organisations.
    std::vector<uint32_t> counts = branch_counts(r, p.orgs, p.branches);
    for (uint32_t i = 0; i < p.orgs; ++i) {
        org_entry o;
        uint32_t row = i + 1;
        o.name = org_name(r, row);
        // About one in fifty repeats the id of an earlier organisation, which gives id_to_org keys
        // with several rows. The test i > 0 ensures that there is an earlier one.
        o.id = (i > 0 && r.chance(2)) ? m.orgs[r.below(i)].id : 1000 + row;
        o.adv = r.chance(12);
        if (r.chance(10)) o.ad_comment = u"Реклама: " + word(r, 2);
        // With pictures off the condition stops before chance(), so no number is drawn. The same
        // seed then gives a different directory from here on, not the same one without pictures.
        if (p.pictures && r.chance(5)) {
            o.ad_file = 2 + r.below(2);
            o.ad_article = u"art" + number(row) + u".htm";
        } else if (p.pictures && r.chance(2)) {
            o.ad_file = 2;  // a file without a topic: no article
        }
        if (p.pictures && r.chance(4)) {
            // The picture is stored first, so that the size read next is its 1-based row.
            m.org_banner.push_back(r.chance(50) ? sample_gif(8, 4, row) : sample_bmp(6, 3, row));
            o.ad_banner = uint32_t(m.org_banner.size());
        }
        o.ad_level = o.adv ? 1 + r.below(4) : 0;
        // About a tenth get no rubric. The others draw one to three, and a repeated draw is
        // dropped, so the list may be shorter than k.
        uint32_t k = r.below(100) < 10 ? 0 : 1 + r.below(3);
        for (uint32_t j = 0; j < k; ++j) {
            uint32_t rub = 1 + r.below(n3);
            if (std::find(o.rubrics.begin(), o.rubrics.end(), rub) == o.rubrics.end())
                o.rubrics.push_back(rub);
        }
        m.orgs.push_back(std::move(o));
    }

    // Branches at directory addresses.
    std::vector<uint32_t> places;  // address element rows
    for (uint32_t i = 0; i < geo.addresses.size(); ++i)
        if (geo.addresses[i].is_dir) places.push_back(i + 1);
    // A branch with several addresses has those of one building (a house
    // on a corner, with an address on each street), so every address of a
    // branch lies at its building and its first address shows where it is.
    std::map<uint32_t, std::vector<uint32_t>> places_of_building;  // map object -> rows
    // Addresses whose map_oid is 0 belong to no map object and are left out of the grouping.
    for (uint32_t a : places)
        if (uint32_t oid = geo.addresses[a - 1].map_oid) places_of_building[oid].push_back(a);
    std::vector<uint32_t> shared_places;  // at buildings with more than one of them
    for (const auto& [oid, rows] : places_of_building)
        if (rows.size() > 1) shared_places.insert(shared_places.end(), rows.begin(), rows.end());
    // The rows were gathered in order of map object id. Sorting them makes a pick independent of
    // how those ids are ordered.
    std::sort(shared_places.begin(), shared_places.end());
    uint32_t phones_left = p.phones;
    uint32_t branch_total = 0;
    for (uint32_t c : counts) branch_total += c;
    uint32_t branch_index = 0;
    for (uint32_t i = 0; i < p.orgs; ++i) {
        // Branches are appended organisation by organisation, which gives the grouping by org that
        // the model asks for. branch_index runs on across organisations for the phone shares.
        for (uint32_t j = 0; j < counts[i]; ++j, ++branch_index) {
            org_branch_entry b;
            b.org = i + 1;
            std::u16string site = r.pick(kLatin) + number(i % 50);
            if (r.chance(30)) b.http = u"http://" + site + u".example";
            if (r.chance(30)) b.mailto = u"info@" + site + (r.chance(50) ? u".ru" : u".example");
            if (r.chance(20)) b.office = u"офис " + number(1 + r.below(300));
            if (r.chance(5)) b.ad_comment = u"Скидки в филиале";
            if (!places.empty()) {
                uint32_t naddr = r.chance(15) ? 2 + r.below(2) : 1;
                // Without any shared building, a branch meant to have several addresses falls back
                // to one from the full list.
                bool several = naddr > 1 && !shared_places.empty();
                uint32_t first = r.pick(several ? shared_places : places);
                // One draw for each further address as before, so the rest
                // of the directory comes out the same for a seed.
                for (uint32_t k = 1; k < naddr; ++k) r.pick(places);
                // Others are taken from the same building until naddr is reached; a building with
                // only two addresses gives two even when naddr is 3.
                b.addresses.push_back(first);
                if (several)
                    for (uint32_t a : places_of_building[geo.addresses[first - 1].map_oid])
                        if (a != first && b.addresses.size() < naddr) b.addresses.push_back(a);
                // The model wants ascending rows, and the district must be read after sorting: if
                // 9 was picked and 4 joined it, the district is that of row 4.
                std::sort(b.addresses.begin(), b.addresses.end());
                b.district = geo.addresses[b.addresses[0] - 1].district;
            }
            // Spread the phones: every branch but the last takes a share.
            uint32_t remaining = branch_total - branch_index;
            // The bound is about twice the average still due, so shares average out near it: 600
            // phones over 320 branches gives 1200 / 320 + 2 = 5, a share of 0 to 4. The last
            // branch takes what is left, so the total is exact.
            uint32_t share = remaining <= 1
                                 ? phones_left
                                 : std::min(phones_left, r.below(2 * phones_left / remaining + 2));
            for (uint32_t k = 0; k < share; ++k) {
                org_phone_entry ph;
                ph.phone = phone_text(r);
                ph.type = r.chance(15) ? 1 : (r.chance(20) ? 2 : 0);
                if (r.chance(30)) ph.comment = r.pick(kComments);
                b.phones.push_back(std::move(ph));
            }
            phones_left -= share;
            // May repeat a rubric of the organisation itself; rub_to_org drops such duplicates.
            if (r.chance(10)) b.rubrics.push_back(1 + r.below(n3));
            // Logos: branches in a rubric that has a logo layer get a logo
            // id (the synthetic map draws its logos apart from the branches).
            for (uint32_t rub : m.orgs[i].rubrics) {
                // The first rubric of the organisation with a logo layer decides, and the branch's
                // own rubrics are not looked at. Rubric rows start at 1, hence the - 1.
                if (m.rub3[rub - 1].logo_layer == 0) continue;
                b.logo_oid = m.rub3[rub - 1].logo_layer;
                if (r.chance(30)) b.logoar_oid = b.logo_oid;
                break;
            }
            m.branches.push_back(std::move(b));
        }
    }

    // Advertising pictures.
    if (p.pictures && !m.orgs.empty()) {
        uint32_t n = uint32_t(m.orgs.size());
        for (uint32_t i = 0; i < 3; ++i)
            m.banner_main.push_back(
                {1 + r.below(n), i % 2 ? sample_bmp(12, 4, i) : sample_gif(16, 4, i)});
        for (uint32_t i = 0; i < 2; ++i)
            m.banner_toolbar.push_back({1 + r.below(n), sample_gif(8, 8, 10 + i)});
        // Back splashes carry no organisation, so org is 0. The second field is a help-store row:
        // 2 and 3 are the article files, and 0 means no article.
        m.back_splash.push_back({0, 2, u"back.htm", sample_gif(20, 10, 20)});
        m.back_splash.push_back({0, 0, u"", sample_bmp(10, 5, 21)});
        m.front_splash.push_back({1 + r.below(n), 3, u"front.htm", sample_bmp(10, 5, 22)});
        m.front_splash.push_back({1 + r.below(n), 0, u"", sample_gif(10, 5, 23)});
    }

    // First page: advertisers with list positions, some sharing one.
    for (uint32_t i = 0; i < m.orgs.size() && m.firstpage.size() < 12; ++i) {
        if (!m.orgs[i].adv) continue;
        // Up to twelve advertisers share four positions, so ties are likely. Organisations that
        // are not taken keep position 0.
        m.orgs[i].ad_listpos = r.below(4);
        m.firstpage.push_back(i + 1);
    }
    return m;
}

}  // namespace citywriter
