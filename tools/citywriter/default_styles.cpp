// The default style library of the demo city.
//
// Symbols: 1 stop (filled circle), 2 square marker, 3 arrow (turned toward
// the next point).  Pens: 1 thin black, 2 street (2 mm grey), 3 dashed
// railway, 4 tram line decorated with cross ticks, 5 building outline.
// Brushes: 1 building (solid light brown, outlined with pen 5), 2 park
// (hatch 3 on green), 3 water (pattern picture of waves), 4 hollow.
// Fonts: 1 street label (Arial 2.5 mm), 2 district label (Times bold 4 mm),
// 3 small caption (Arial 1.8 mm italic).
#include "tools/citywriter/graphlib_writer.h"

namespace citywriter {

namespace {

constexpr uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) {
    return r | (g << 8) | (b << 16);
}

}  // namespace

bytes default_graphlib() {
    graphlib_writer w;
    metafile_builder stop;
    stop.select(pen16{0, 3, 0, rgb(0, 0, 128)}, brush16{0, rgb(255, 255, 255), 0});
    stop.ellipse(-20, 20, 20, -20);
    w.add(0, symbol_style(1, "Stop", stop.build()));
    metafile_builder square;
    square.select(pen16{0, 2, 0, 0}, brush16{0, rgb(200, 0, 0), 0});
    square.rectangle({{-15, 15}, {15, 15}, {15, -15}, {-15, -15}});
    w.add(0, symbol_style(2, "Marker", square.build()));
    metafile_builder arrow;
    arrow.select(pen16{5, 0, 0, 0}, brush16{0, rgb(0, 100, 0), 0});
    arrow.polygon({{-20, 10}, {20, 0}, {-20, -10}});
    w.add(0, symbol_style(3, "Arrow", arrow.build()));

    w.add(1, pen_style(1, "Thin", pen16{0, 1, 0, 0}));
    w.add(1, pen_style(2, "Street", pen16{0, 20, 0, rgb(160, 160, 160)}));
    w.add(1, pen_style(3, "Railway", pen16{1, 1, 0, rgb(60, 60, 60)}));
    metafile_builder ticks;
    ticks.step = 60;
    ticks.header_pen = pen16{0, 5, 0, rgb(200, 0, 0)};
    ticks.select(pen16{0, 5, 0, rgb(200, 0, 0)}, std::nullopt);
    ticks.polyline({{0, -15}, {0, 15}});
    style_record tram = pen_style(4, "Tram", pen16{6, 5, 0, rgb(200, 0, 0)});
    tram.first = ticks.build();
    metafile_builder simple;
    simple.header_pen = pen16{0, 1, 0, rgb(200, 0, 0)};
    tram.second = simple.build();
    w.add(1, tram);
    w.add(1, pen_style(5, "Building outline", pen16{0, 2, 0, rgb(120, 90, 60)}));

    w.add(2, brush_style(1, "Building",
                         brush_data{0, 0, brush16{0, rgb(230, 210, 180), 0}, 5, 0x7FFF}));
    w.add(2,
          brush_style(2, "Park",
                      brush_data{0, rgb(220, 255, 220), brush16{3, rgb(0, 140, 0), 3}, 1, 0x7FFF}));
    metafile_builder waves;
    waves.step = 40;
    waves.header_brush = brush16{0, rgb(180, 210, 255), 0};
    waves.select(pen16{0, 1, 0, rgb(0, 60, 200)}, std::nullopt);
    waves.polyline({{0, 0}, {10, 5}, {20, 0}, {30, 5}});
    w.add(2, brush_style(3, "Water", brush_data{1, 0, brush16{3, rgb(0, 60, 200), 0}, 1, 0x7FFF},
                         waves.build()));
    w.add(2, brush_style(4, "Hollow", brush_data{0, 0, brush16{1, 0, 0}, 1, 0x7FFF}));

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

}  // namespace citywriter
