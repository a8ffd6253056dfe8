// Advertising pictures of the demo city, drawn here with cairo: banners,
// splash pictures and map logos of advertisers (the organisation's name,
// slogan and phone on its colours, with a small emblem of its trade), and
// the icons of rubric logo layers.  Banners and splashes are GIF (a palette
// of the picture's own colours), logos BMP, as the readers of each expect.
#pragma once

#include <cstdint>
#include <string>

#include "tools/citywriter/packed_writer.h"

namespace citywriter {

struct ad_design {
    std::u16string name;  // the organisation
    std::u16string slogan;
    std::u16string phone;    // as shown: "(48534) 2-34-56"
    std::u16string address;  // "Соборная площадь, 3"
    uint32_t main = 0x333333, light = 0xF0F0F0, accent = 0xCC3333;  // 0xRRGGBB
    std::string emblem;  // cup, cross, columns, basket, gear, tooth, dumbbell, flower, house,
                         // globe, pizza, car; anything else draws a plain disc
};

// A banner of the given size: emblem, name, slogan, phone.
bytes banner_gif(const ad_design& d, int width, int height);
// A splash picture: the same laid out for a larger, squarer picture, with
// the address.
bytes splash_gif(const ad_design& d, int width, int height);
// A map logo: the emblem and a short name on the main colour, framed.
bytes logo_bmp(const ad_design& d, int width, int height);
// The icon of a rubric's logo layer: the emblem on a disc of the colour.
bytes rubric_icon_bmp(const std::string& emblem, uint32_t colour, int size);
// A picture for an advertising article (GIF): the banner at article size.
bytes article_gif(const ad_design& d, int width, int height);

}  // namespace citywriter
