// The style libraries of generated cities: default_graphlib, the small
// library the style and drawing tests are written against, and
// city_graphlib, the library of the demo city's map (ids in
// default_styles.h).
//
// The small library:
// Symbols: 1 stop (filled circle), 2 square marker, 3 arrow (turned toward
// the next point).  Pens: 1 thin black, 2 street (2 mm grey), 3 dashed
// railway, 4 tram line decorated with cross ticks, 5 building outline.
// Brushes: 1 building (solid light brown, outlined with pen 5), 2 park
// (hatch 3 on green), 3 water (pattern picture of waves), 4 hollow.
// Fonts: 1 street label (Arial 2.5 mm), 2 district label (Times bold 4 mm),
// 3 small caption (Arial 1.8 mm italic).
#include "tools/citywriter/default_styles.h"
#include "tools/citywriter/graphlib_writer.h"
#include "tools/citywriter/map_tables_writer.h"

namespace citywriter {

namespace {

// Red goes in the lowest byte and blue in the third, as in a Windows COLORREF: rgb(200, 0, 0) is
// 0x0000C8 and rgb(0, 0, 128) is 0x800000.
constexpr uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) {
    return r | (g << 8) | (b << 16);
}

}  // namespace

// The first argument of w.add picks the table: 0 symbols, 1 pens, 2 brushes, 3 fonts. Ids count
// separately in each table, so symbol 1 and pen 1 do not clash. Widths and heights are in tenths
// of a millimetre: the 20 of pen 2 is 2 mm, the 25 of font 1 is 2.5 mm.
bytes default_graphlib() {
    graphlib_writer w;
    metafile_builder stop;
    stop.select(pen16{0, 3, 0, rgb(0, 0, 128)}, brush16{0, rgb(255, 255, 255), 0});
    // Opposite corners of the bounding box; the circle is centred on the origin and 40 units
    // across.
    stop.ellipse(-20, 20, 20, -20);
    w.add(0, symbol_style(1, "Stop", stop.build()));
    metafile_builder square;
    square.select(pen16{0, 2, 0, 0}, brush16{0, rgb(200, 0, 0), 0});
    square.rectangle({{-15, 15}, {15, 15}, {15, -15}, {-15, -15}});
    w.add(0, symbol_style(2, "Marker", square.build()));
    metafile_builder arrow;
    // Pen style 5 draws no line, so the triangle is fill only. Its tip lies at (20, 0), which
    // means the unturned arrow points along positive x.
    arrow.select(pen16{5, 0, 0, 0}, brush16{0, rgb(0, 100, 0), 0});
    arrow.polygon({{-20, 10}, {20, 0}, {-20, -10}});
    w.add(0, symbol_style(3, "Arrow", arrow.build()));

    w.add(1, pen_style(1, "Thin", pen16{0, 1, 0, 0}));
    w.add(1, pen_style(2, "Street", pen16{0, 20, 0, rgb(160, 160, 160)}));
    w.add(1, pen_style(3, "Railway", pen16{1, 1, 0, rgb(60, 60, 60)}));
    // The picture repeated along the tram line: header_pen draws the line itself, and every 60
    // units a tick runs from -15 to 15 across it. The pen has style 6, as the other pens with a
    // picture do.
    metafile_builder ticks;
    ticks.step = 60;
    ticks.header_pen = pen16{0, 5, 0, rgb(200, 0, 0)};
    ticks.select(pen16{0, 5, 0, rgb(200, 0, 0)}, std::nullopt);
    ticks.polyline({{0, -15}, {0, 15}});
    style_record tram = pen_style(4, "Tram", pen16{6, 5, 0, rgb(200, 0, 0)});
    tram.first = ticks.build();
    // The second picture has a header pen 1 unit wide and no strokes, a plain line in the same
    // red. Both pictures have to be in the record before it is added.
    metafile_builder simple;
    simple.header_pen = pen16{0, 1, 0, rgb(200, 0, 0)};
    tram.second = simple.build();
    w.add(1, tram);
    w.add(1, pen_style(5, "Building outline", pen16{0, 2, 0, rgb(120, 90, 60)}));

    // The fourth field of brush_data is the id of the outline pen in table 1, here pen 5.
    // Renumbering a pen means changing the brushes that name it.
    w.add(2, brush_style(1, "Building",
                         brush_data{0, 0, brush16{0, rgb(230, 210, 180), 0}, 5, 0x7FFF}));
    w.add(2,
          brush_style(2, "Park",
                      brush_data{0, rgb(220, 255, 220), brush16{3, rgb(0, 140, 0), 3}, 1, 0x7FFF}));
    // header_brush gives the light blue ground and the polyline one wave on it. The wave ends at x
    // = 30 while the step is 40, so 10 units stay free before the next one begins. The brush that
    // uses the picture has 1 in its first field, where the brushes without one have 0.
    metafile_builder waves;
    waves.step = 40;
    waves.header_brush = brush16{0, rgb(180, 210, 255), 0};
    waves.select(pen16{0, 1, 0, rgb(0, 60, 200)}, std::nullopt);
    waves.polyline({{0, 0}, {10, 5}, {20, 0}, {30, 5}});
    w.add(2, brush_style(3, "Water", brush_data{1, 0, brush16{3, rgb(0, 60, 200), 0}, 1, 0x7FFF},
                         waves.build()));
    // Nothing is filled, but the outline is still drawn, with pen 1.
    w.add(2, brush_style(4, "Hollow", brush_data{0, 0, brush16{1, 0, 0}, 1, 0x7FFF}));

    // Fields not set here keep the defaults of font_data; the district font is the one that
    // replaces weight and face.
    font_data street;
    street.height = 25;
    w.add(3, font_style(1, "Street label", street, rgb(0, 0, 0)));
    font_data district;
    district.height = 40;
    district.weight = 700;
    district.face = "Times New Roman";
    w.add(3, font_style(2, "District label", district, rgb(90, 0, 90)));
    font_data caption;
    caption.height = 18;
    caption.italic = 1;
    w.add(3, font_style(3, "Caption", caption, rgb(60, 60, 60)));
    return w.build();
}

namespace {

// Style names are stored in the ANSI code page.
std::string an(const std::string& utf8) {
    // The literals are UTF-8 and go through UTF-16 to the code page. default_graphlib skips this
    // step because its names are plain ASCII.
    return ansi_bytes(u16(utf8));
}

pen16 solid(int16_t width, uint32_t colour) {
    return pen16{0, width, 0, colour};
}

// Plain fill with an outline pen given by id. For an area without an outline pass kNoPen, which is
// a real pen of the library, not a missing reference.
brush_data fill(uint32_t colour, int32_t outline) {
    return brush_data{0, 0, brush16{0, colour, 0}, uint32_t(outline), 0x7FFF};
}

// A pen drawn as a picture repeated along the line: a base line (the header
// pen) and one stroke of another pen every step.
style_record decorated_pen(int32_t id, const std::string& name, pen16 base, pen16 stroke,
                           uint16_t step, int16_t stroke_length) {
    // The stroke runs along the line, from 0 to stroke_length, and repeats every step, so step
    // minus stroke_length is the stretch where the base alone shows. This differs from the tram
    // pen of the small library, whose ticks lie across the line.
    metafile_builder m;
    m.step = step;
    m.header_pen = base;
    m.select(stroke, std::nullopt);
    m.polyline({{0, 0}, {stroke_length, 0}});
    style_record r = pen_style(id, name, pen16{6, base.width_x, 0, base.color});
    r.first = m.build();
    metafile_builder reduced;
    // The reduced form is one thin line. If the base is an invisible pen (style 5), its colour
    // means nothing, so the stroke's colour is used; the district boundary therefore stays purple
    // here and does not turn black.
    reduced.header_pen = pen16{0, 1, 0, base.style == 5 ? stroke.color : base.color};
    r.second = reduced.build();
    return r;
}

// Weight, italic and face can be left out only from the right, so an italic font in normal weight
// has to spell out the 400.
font_data font(int16_t height, int16_t weight = 400, bool italic = false,
               const char* face = "Arial") {
    font_data f;
    f.height = height;
    f.weight = weight;
    f.italic = italic ? 1 : 0;
    f.face = face;
    return f;
}

}  // namespace

bytes city_graphlib() {
    using namespace city_style;
    graphlib_writer w;

    // Shapes are painted in the order they are recorded, each with the pen and brush selected
    // last: first the blue disc of radius 17, then the white 14 by 16 rectangle on top of it.
    // Swapped, the disc would cover the rectangle.
    metafile_builder stop;
    stop.select(pen16{0, 4, 0, rgb(255, 255, 255)}, brush16{0, rgb(30, 90, 200), 0});
    stop.ellipse(-17, 17, 17, -17);
    stop.select(pen16{0, 3, 0, rgb(255, 255, 255)}, brush16{0, rgb(255, 255, 255), 0});
    stop.rectangle({{-7, 8}, {7, 8}, {7, -8}, {-7, -8}});
    w.add(0, symbol_style(kStopSymbol, an("Остановка"), stop.build()));

    // Has to exist as a pen because many brushes below name it as their outline.
    w.add(1, pen_style(kNoPen, an("Нет линии"), pen16{5, 0, 0, 0}));
    w.add(1, pen_style(kThinPen, an("Тонкая"), solid(1, rgb(0, 0, 0))));
    // The base is invisible, so the boundary appears as dashes 60 long with gaps of 40, 7 wide.
    w.add(1, decorated_pen(kDistrictBoundary, an("Граница района"), pen16{5, 0, 0, 0},
                           solid(7, rgb(150, 80, 170)), 100, 60));
    // Streets: a casing under a fill, by class (widths at symbol scale 1).
    struct road {
        // The casing is the wider pen, and half the difference shows on each side of the fill: a
        // highway has (15 - 9) / 2 = 3 units of edge, a lane (10 - 5) / 2 = 2.5. Keep casing_width
        // above fill_width when changing a class, or the edge disappears.
        int32_t casing, fill;
        int16_t casing_width, fill_width;
        uint32_t casing_colour, fill_colour;
        const char* name;
    };
    const road roads[] = {
        {kCasingHighway, kFillHighway, 15, 9, rgb(196, 146, 70), rgb(255, 213, 128), "Шоссе"},
        {kCasingAvenue, kFillAvenue, 18, 12, rgb(200, 160, 90), rgb(255, 234, 160), "Проспект"},
        {kCasingMain, kFillMain, 15, 10, rgb(190, 175, 150), rgb(255, 248, 214), "Главная улица"},
        {kCasingStreet, kFillStreet, 12, 7, rgb(180, 174, 166), rgb(255, 255, 255), "Улица"},
        {kCasingLane, kFillLane, 10, 5, rgb(190, 185, 178), rgb(255, 255, 255), "Переулок"},
        {kCasingSquare, kFillSquare, 12, 7, rgb(180, 174, 166), rgb(250, 250, 248), "Площадь"},
    };
    // Each class adds two pens under separate ids, so a map can draw all casings first and the
    // fills over them.
    for (const road& r : roads) {
        w.add(1, pen_style(r.casing, an(std::string(r.name) + ": край"),
                           solid(r.casing_width, r.casing_colour)));
        w.add(1, pen_style(r.fill, an(r.name), solid(r.fill_width, r.fill_colour)));
    }
    // At 20 units this is wider than the widest street casing, the avenue's 18, and so still shows
    // 1 unit on each side beneath it.
    w.add(1, pen_style(kCasingBridge, an("Мост: край"), solid(20, rgb(90, 90, 90))));
    w.add(1, decorated_pen(kRailway, an("Железная дорога"), solid(12, rgb(40, 40, 40)),
                           solid(6, rgb(255, 255, 255)), 100, 50));
    w.add(1, pen_style(kRouteLine, an("Маршрут"), solid(14, rgb(220, 40, 40))));
    // The outline pens from here on are named by the area brushes below.
    w.add(1, pen_style(kBuildingOutline, an("Контур здания"), solid(1, rgb(168, 148, 126))));
    w.add(1, pen_style(kParkOutline, an("Контур парка"), solid(1, rgb(140, 190, 120))));
    w.add(1, pen_style(kWaterOutline, an("Берег"), solid(2, rgb(110, 160, 210))));
    w.add(1, pen_style(kPlatformOutline, an("Контур платформы"), solid(1, rgb(90, 90, 90))));
    w.add(1, pen_style(kSquareOutline, an("Контур площади"), solid(1, rgb(200, 196, 188))));

    w.add(2, brush_style(kDistrictFill, an("Город"), fill(rgb(245, 243, 237), kNoPen)));
    // Brush style 1, the same as "Hollow" in the small library: the area gets its boundary line
    // and whatever lies beneath it stays visible.
    w.add(2, brush_style(kDistrictBoundaryArea, an("Граница района"),
                         brush_data{0, 0, brush16{1, 0, 0}, uint32_t(kDistrictBoundary), 0x7FFF}));
    w.add(2,
          brush_style(kSettlementFill, an("Населённый пункт"), fill(rgb(243, 238, 226), kNoPen)));
    w.add(2, brush_style(kPark, an("Парк"), fill(rgb(200, 232, 180), kParkOutline)));
    w.add(2, brush_style(kForest, an("Лес"), fill(rgb(190, 222, 170), kNoPen)));
    // Written out in full because fill() makes plain brushes only; this one sets a pattern in a
    // darker green over a light ground colour.
    w.add(2, brush_style(kCemetery, an("Кладбище"),
                         brush_data{0, rgb(214, 226, 204), brush16{3, rgb(150, 170, 140), 10},
                                    uint32_t(kParkOutline), 0x7FFF}));
    w.add(2, brush_style(kGarden, an("Сады"), fill(rgb(214, 236, 190), kParkOutline)));
    w.add(2, brush_style(kSquare, an("Площадь"), fill(rgb(236, 233, 228), kSquareOutline)));
    w.add(2, brush_style(kMarket, an("Рынок"), fill(rgb(240, 226, 214), kSquareOutline)));
    w.add(2, brush_style(kStadium, an("Стадион"), fill(rgb(176, 220, 160), kParkOutline)));
    w.add(2, brush_style(kIndustry, an("Промзона"), fill(rgb(232, 226, 236), kNoPen)));
    w.add(2, brush_style(kWater, an("Вода"), fill(rgb(166, 206, 240), kWaterOutline)));
    w.add(2, brush_style(kPlatform, an("Платформа"), fill(rgb(200, 200, 200), kPlatformOutline)));
    // The position in the list decides the id: the first entry gets kBlockFirst, "Микрорайон"
    // kBlockFirst + 1, the last kBlockFirst + 3. Reordering the entries gives existing ids other
    // colours, and a new entry at the end needs the next id to be free.
    const std::pair<const char*, uint32_t> blocks[] = {
        {"Квартал старой застройки", rgb(238, 230, 216)},
        {"Микрорайон", rgb(238, 236, 232)},
        {"Частный сектор", rgb(241, 238, 218)},
        {"Промышленная территория", rgb(232, 228, 238)},
    };
    int32_t block_id = kBlockFirst;
    for (const auto& [name, colour] : blocks)
        w.add(2, brush_style(block_id++, an(name), fill(colour, kNoPen)));
    // Buildings, in the order of building_kind.
    const std::pair<const char*, uint32_t> buildings[] = {
        {"Жилой дом", rgb(232, 214, 190)},
        {"Постройка", rgb(226, 222, 214)},
        {"Старый дом", rgb(226, 204, 176)},
        {"Многоэтажный дом", rgb(218, 210, 200)},
        {"Общественное здание", rgb(242, 204, 170)},
        {"Школа", rgb(240, 196, 196)},
        {"Детский сад", rgb(246, 214, 200)},
        {"Промышленное здание", rgb(206, 200, 214)},
        {"Гаражи", rgb(210, 208, 204)},
        {"Храм", rgb(246, 228, 160)},
        {"Вокзал", rgb(236, 190, 160)},
        {"Больница", rgb(236, 200, 206)},
        {"Спортивное сооружение", rgb(220, 210, 180)},
    };
    // Ids follow position here too: "Школа", the sixth entry, gets kBuildingFirst + 5, and the
    // thirteen entries take the ids up to kBuildingFirst + 12. An entry put in the middle would
    // shift the colours of all kinds after it.
    int32_t id = kBuildingFirst;
    for (const auto& [name, colour] : buildings)
        w.add(2, brush_style(id++, an(name), fill(colour, kBuildingOutline)));

    // Font heights use the same tenths of a millimetre, so 55 is 5.5 mm. Heights given by a
    // constant have to be changed where that constant is defined.
    w.add(3, font_style(kDistrictName, an("Название района"),
                        font(55, 700, false, "Times New Roman"), rgb(130, 90, 140)));
    w.add(3, font_style(kSettlementName, an("Населённый пункт"), font(38, 700), rgb(70, 60, 50)));
    w.add(3, font_style(kMainStreetTown, an("Главная улица (город)"),
                        font(kMainStreetTownHeight, 700), rgb(60, 50, 40)));
    w.add(3, font_style(kMainStreetDistrict, an("Главная улица (район)"),
                        font(kMainStreetDistrictHeight, 700), rgb(50, 50, 50)));
    // Both street fonts take this one colour and differ in height alone, so a street name keeps
    // its look when the larger font replaces the smaller.
    uint32_t street_name_colour = kStreetNameColour;
    w.add(3, font_style(kStreetClose, an("Улица"), font(kStreetCloseHeight), street_name_colour));
    w.add(3, font_style(kStreetCloser, an("Улица (крупно)"), font(kStreetCloserHeight),
                        street_name_colour));
    w.add(3,
          font_style(kHouseNumber, an("Номер дома"), font(kHouseNumberHeight), rgb(110, 86, 62)));
    w.add(3, font_style(kWaterName, an("Водоём"), font(kWaterNameHeight, 400, true),
                        rgb(40, 100, 170)));
    w.add(3, font_style(kWaterNameClose, an("Водоём (крупно)"),
                        font(kWaterNameCloseHeight, 400, true), rgb(40, 100, 170)));
    w.add(3, font_style(kParkName, an("Парк"), font(30, 400, true), rgb(50, 110, 40)));
    w.add(3, font_style(kStopName, an("Остановка"), font(kStopNameHeight), rgb(20, 60, 150)));
    w.add(3, font_style(kRailwayStationName, an("Станция"), font(30, 700), rgb(30, 30, 30)));
    return w.build();
}

}  // namespace citywriter
