/*
 * Draws advertisements with GDI, encodes them as BMP files and stores them as picture tables in a
 * city file. write_splash_city turns a list of ads into one table, drawing each ad on the way, and
 * puts it in the block "data" or in the quick data. The sample lists are the default content, and
 * the optional streets are tied to the map object numbers that the header declares for the tests.
 */
#include "tests/support/splash_city.h"

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/gdi/picture_bitmap.h"
#include "tools/citywriter/bmp_writer.h"
#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/city_tables_writer.h"
#include "tools/citywriter/map_tables_writer.h"
#include "tools/citywriter/table_writer.h"

namespace norv_test {
namespace {

// A city window opens only over a map it can read: a generated one of a few
// streets, made once per test program.
const citywriter::bytes& splash_city_map() {
    static const citywriter::bytes map = [] {
        citywriter::city_params params;
        params.seed = 3;
        params.size = 20;
        citywriter::city_model model = citywriter::city_model_of(params);
        citywriter::arrange_city_grid(model);
        return citywriter::city_map_of(model, false).database();
    }();
    return map;
}

// COLORREF keeps red in the low byte, the reverse of 0xRRGGBB: 0xA0522D comes out as 0x2D52A0. The
// casts cut each shifted value to its own eight bits.
COLORREF colour(uint32_t rgb) {
    return RGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb));
}

// The caller owns the font and has to delete it. A negative height asks for a character height,
// not a line cell height.
HFONT font(int height, int weight) {
    LOGFONTW f{};
    f.lfHeight = height;
    f.lfWeight = weight;
    std::u16string face = u"DejaVu Sans";
    // copy writes no terminator; the zero-filled LOGFONTW already holds the one that ends the
    // name.
    face.copy(f.lfFaceName, face.size());
    return CreateFontIndirectW(&f);
}

void text_in(HDC dc, const std::u16string& t, RECT r, int height, int weight, COLORREF c) {
    HFONT f = font(height, weight);
    HGDIOBJ old = SelectObject(dc, f);
    SetTextColor(dc, c);
    SetBkMode(dc, TRANSPARENT);
    // DT_VCENTER works only together with DT_SINGLELINE, and DT_NOPREFIX keeps an ampersand in a
    // firm's name as a plain character.
    DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The font must leave the context before it is deleted, and the context gets back what it held
    // for the next call.
    SelectObject(dc, old);
    DeleteObject(f);
}

}  // namespace

// The layout follows from the size. For 265 x 162 the band is 162 * 2 / 5 = 64 high, the slogan
// takes rows 64 to 113 and the phone number 113 to 158, with font heights of 16, 13 and 20 for
// name, slogan and phone.
std::vector<uint8_t> advertisement_bmp(const splash_ad& ad, int width, int height) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(width, height, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    COLORREF back = colour(ad.background), accent = colour(ad.accent);
    HBRUSH b = CreateSolidBrush(back);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, b);
    DeleteObject(b);
    // A band of the firm's colour with its emblem and name.
    int band = height * 2 / 5;
    HBRUSH a = CreateSolidBrush(accent);
    RECT top{0, 0, width, band};
    FillRect(dc, &top, a);
    // The ellipse is filled with the band's own colour, so only this 3-wide outline in the
    // background colour shows, as a ring.
    HPEN pen = CreatePen(0, 3, back);
    HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, a);
    // A band of 64 gives r = 21 and a circle from 11 to 53 both ways, inside the square left of
    // the name, which starts at x = band.
    int r = band / 3;
    Ellipse(dc, band / 2 - r, band / 2 - r, band / 2 + r, band / 2 + r);
    SelectObject(dc, op);
    SelectObject(dc, ob);
    DeleteObject(pen);
    DeleteObject(a);
    text_in(dc, ad.name, RECT{band, 0, width - 4, band}, -(band / 4), 700, back);
    text_in(dc, ad.slogan, RECT{4, band, width - 4, band + (height - band) / 2}, -(height / 12),
            400, accent);
    text_in(dc, ad.phone, RECT{4, band + (height - band) / 2, width - 4, height - 4}, -(height / 8),
            700, accent);
    HBRUSH frame = CreateSolidBrush(accent);
    // Drawn last so that the fills and the band don't cover the border.
    FrameRect(dc, &all, frame);
    DeleteObject(frame);
    // The bitmap leaves the context before its pixels are taken, and is deleted only after that.
    SelectObject(dc, old);
    DeleteDC(dc);
    imaging::picture p = gdi::picture_from_bitmap(bitmap);
    DeleteObject(bitmap);
    std::vector<uint32_t> pixels(p.pixels.size());
    // Clears the top byte, which a 24-bit file has no room for: 0xFF1E8449 becomes 0x1E8449.
    std::transform(p.pixels.begin(), p.pixels.end(), pixels.begin(),
                   [](uint32_t v) { return v & 0xFFFFFF; });
    return citywriter::bmp_file(p.width, p.height, 24, pixels);
}

std::vector<splash_ad> sample_front_ads(int count) {
    std::vector<splash_ad> all = {
        {u"Хлебный дом", u"Свежий хлеб каждое утро", u"т. 22-10-15", 0xFFF4D6, 0xA0522D, 11, 1,
         u"bakery.htm"},
        {u"Аптека «Здоровье»", u"Круглосуточно, без выходных", u"т. 24-03-03", 0xE8F6EE, 0x1E8449,
         12, 2, u"pharmacy.htm"},
        {u"Автосервис «Мотор»", u"Ремонт любой сложности", u"т. 55-40-77", 0xE8EEF8, 0x1F4E9A, 13,
         0, u""},
        {u"Кафе «Встреча»", u"Обеды и банкеты", u"т. 31-19-19", 0xFDEDEC, 0xB03A2E, 14, 0, u""},
    };
    // A smaller count cuts the list and a larger one repeats the last ad: 6 gives two more with
    // org 14. A negative count gives an empty list.
    all.resize(static_cast<size_t>(std::max(0, count)), all.back());
    return all;
}

std::vector<splash_ad> sample_back_ads(int count) {
    std::vector<splash_ad> all = {
        {u"Книжный мир", u"Все новинки года", u"т. 40-11-22", 0xF4ECF7, 0x6C3483, 21, 3,
         u"books.htm"},
        {u"Стройдвор", u"Всё для ремонта", u"т. 77-70-70", 0xFEF5E7, 0xB9770E, 22, 0, u""},
        {u"Фитнес «Сила»", u"Первое занятие бесплатно", u"т. 66-12-34", 0xE8F8F5, 0x117864, 23, 0,
         u""},
    };
    // Same rule as for the front ads; a count of 5 repeats the ad with org 23 twice.
    all.resize(static_cast<size_t>(std::max(0, count)), all.back());
    return all;
}

void write_splash_city(const std::string& path, const splash_city& city) {
    citywriter::city_file_writer w;
    w.header.name = city.base.name;
    w.header.bd = city.base.bd;
    w.header.mpd = city.base.mpd;
    w.header.bvd = city.base.bvd;
    w.header.arch = city.base.arch;
    w.header.cpt = city.base.cpt;
    // Makes one row per ad. The vectors grow in step, so an index means the same ad in every
    // column; with_org false leaves the "org" column out, as the closing pictures do.
    auto splash_table = [](const std::vector<splash_ad>& ads, bool with_org, int width,
                           int height) {
        std::vector<uint32_t> org, file;
        std::vector<std::u16string> article;
        std::vector<citywriter::bytes> pict;
        for (const splash_ad& ad : ads) {
            org.push_back(ad.org);
            file.push_back(ad.ad_file);
            article.push_back(ad.article);
            pict.push_back(advertisement_bmp(ad, width, height));
        }
        citywriter::table_writer t;
        if (with_org) t.add(citywriter::column::unsigned_values("org", org, 256));
        t.add(citywriter::column::unsigned_values("ad_file", file, 256));
        t.add(citywriter::column::text("ad_article", article, 256));
        t.add(citywriter::column::byte_vectors("pict", pict));
        return t.finish();
    };
    citywriter::block_directory_writer data;
    if (city.with_streets) {
        citywriter::city_model m;
        m.name = city.base.name;
        m.cities = {u"Заречный"};
        // The first field is 0 for the city itself and 1 for the settlement in m.cities.
        m.streets = {{0, u"Ленина", true, true, {100}},
                     {0, u"Мира", true, true, {101}},
                     {1, u"Ленина", true, true, {102}}};
        // The first field numbers the streets above from 1, so 3 puts that house on the
        // settlement's street, not on the city's street of the same name.
        m.addresses = {{1, u"1", 0, kLenina1, true, true, 1000, 2000, 0},
                       {1, u"2", 0, kLenina2, true, true, 1100, 2000, 0},
                       {2, u"5", 0, kMira5, true, true, 3000, 2500, 0},
                       {3, u"1", 0, kZarechnyLenina1, true, true, 9000, 9000, 0}};
        // Each object number used by an address gets a building with the same number.
        for (uint32_t oid : {kLenina1, kLenina2, kZarechnyLenina1, kMira5})
            m.buildings.push_back({oid, u"", 0, 0, false, 1, 0});
        // Above the numbers already taken here: 10 to 30 by the houses, 100 to 102 by the streets.
        m.next_oid = 200;
        citywriter::add_sections(data, citywriter::geography_sections(m));
    }
    // An empty list adds no table, not a table without rows.
    if (!city.back.empty()) data.add("back_splash", splash_table(city.back, false, 265, 162));
    if (!city.front.empty() && !city.front_in_quick)
        data.add("front_splash", splash_table(city.front, true, 265, 162));
    w.blocks.add("map", splash_city_map());
    w.blocks.add("data", data.finish());
    citywriter::option_keys options;
    // 0 is passed on as a value; only a negative maaon leaves the option unset.
    if (city.maaon >= 0) options.maaon = static_cast<uint32_t>(city.maaon);
    w.blocks.add("opt", options.finish());
    if (!city.front.empty() && city.front_in_quick) {
        // One large picture has the single slot's proportions.
        bool one = city.front.size() == 1;
        citywriter::block_directory_writer quick_data;
        // A single ad is drawn at 536 x 331, two or more at 265 x 162 each. The table sits in a
        // directory nested under "data", the same names that lead to it when it is not in the
        // quick data.
        quick_data.add("front_splash",
                       splash_table(city.front, true, one ? 536 : 265, one ? 331 : 162));
        citywriter::block_directory_writer quick;
        quick.add("data", quick_data.finish());
        w.quick = quick;
    }
    w.write(path);
}

}  // namespace norv_test
