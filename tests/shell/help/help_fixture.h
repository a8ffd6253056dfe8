// Help files for the help tests, written with the city writer: an article
// with a picture, a style sheet and a script, a second topic it links to,
// and a city file whose help-file store holds them.
#pragma once

#include <string>
#include <vector>

#include "tools/citywriter/chm_writer.h"
#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/column_writer.h"
#include "tools/citywriter/picture_writer.h"
#include "tools/citywriter/table_writer.h"
#include "util/ansi.h"

namespace help_test {

// A GIF of 8x4 pixels: the left half red, the right half blue.
inline citywriter::bytes red_blue_gif() {
    citywriter::palette_picture p;
    p.width = 8;
    p.height = 4;
    p.palette = {0xFF0000, 0x0000FF};
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x) p.indices.push_back(x < 4 ? 0 : 1);
    return citywriter::gif_bytes(p);
}

inline citywriter::bytes text(const std::string& s) {
    return citywriter::bytes(s.begin(), s.end());
}

// The article's files.
inline std::vector<citywriter::chm_entry> article_files() {
    return {
        {"/article.htm",
         text("<html><head><title>Реклама</title><link rel=\"stylesheet\" href=\"css/style.css\">"
              "<script>document.write('<p id=injected>x</p>');</script></head>"
              "<body><h1 id=\"head\">Пекарня «Утро»</h1><p>Свежий хлеб каждый день.</p>"
              "<img id=\"logo\" src=\"img/logo.gif\" width=\"80\" height=\"40\">"
              "<p><a id=\"more\" href=\"more.htm#prices\">Цены</a> "
              "<a id=\"web\" href=\"http://www.example.com/\">Сайт</a> "
              "<a id=\"js\" href=\"javascript:alert(1)\">js</a> "
              "<a id=\"up\" href=\"../../etc/passwd\">up</a> "
              "<img id=\"outside\" src=\"file:///usr/share/pixmaps/debian-logo.png\"></p>"
              "</body></html>")},
        {"/more.htm", text("<html><body><h2>Ещё</h2><div style=\"height:2000px\"></div>"
                           "<p id=\"prices\">Цены</p></body></html>")},
        {"/css/style.css", text("h1 { color: #FF0000; } body { background: #FFFFFF; }")},
        {"/img/logo.gif", red_blue_gif()},
    };
}

// The title as help files hold it: bytes of the program's code page.
inline citywriter::bytes article_chm(const std::u16string& title = u"Пекарня") {
    citywriter::chm_options o;
    o.title = unicore::wide_to_ansi(title);
    o.default_topic = "article.htm";
    return citywriter::chm_file(article_files(), o);
}

// A city file whose help store holds the given files (rows from 1).
inline void write_city_with_help_store(const std::string& path,
                                       const std::vector<citywriter::bytes>& files) {
    citywriter::city_file_writer w;
    w.header.name = u"Справкоград";
    citywriter::block_directory_writer data;
    citywriter::table_writer t;
    t.add(citywriter::column::byte_vectors("data", files));
    data.add("chm_store", t.finish());
    w.blocks.add("map", citywriter::bytes{});
    w.blocks.add("data", data.finish());
    w.blocks.add("opt", citywriter::option_keys().finish());
    w.write(path);
}

}  // namespace help_test
