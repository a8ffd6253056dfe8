// Golden pictures of the engine with the bundled font: a callout-like
// document, a table, pictures of the image map (a nine-sliced frame and an
// image) and a link under the mouse.  Compared with a tolerance, not byte
// for byte: a pixel counts as different when a channel is off by more than
// kChannelTolerance, and at most kDifferentShare of the pixels may be.
// NORV_UPDATE_GOLDEN=1 writes the pictures of this run as the new goldens;
// every run keeps them among the test artefacts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/platform/html/html_test_support.h"
#include "tests/support/xvfb.h"

namespace {

// The limit is exclusive: channel values 0x80 and 0xA8 differ by exactly 40 and still match, while
// 0x80 and 0xA9 make the pixel count as different.
constexpr int kChannelTolerance = 40;
constexpr double kDifferentShare = 0.01;

// A non-empty NORV_SOURCE_DIR wins. Otherwise the directory comes from __FILE__, the path the
// compiler was given, so the source tree must still be reachable there when the test runs.
std::string golden_path(const std::string& name) {
    const char* src = std::getenv("NORV_SOURCE_DIR");
    std::string base = src && *src ? std::string(src) + "/tests/platform/html"
                                   : std::filesystem::path(__FILE__).parent_path().string();
    return base + "/golden/" + name;
}

// A file that cannot be opened leaves the stream failed, the write then does nothing, and the
// result is false.
bool write_png(const imaging::picture& p, const std::string& path) {
    std::vector<uint8_t> png = imaging::encode_png(p);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(out);
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves this helper only, not the
// test that called it, so keep the call last in a test or check for failure afterwards.
void expect_golden(const imaging::picture& got, const std::string& name) {
    // Written before anything can fail, so a mismatch or a missing golden still leaves the picture
    // to look at. The result is ignored: a lost artefact does not fail the test.
    write_png(got, norv_test::artefact_path("html_" + name));
    std::string path = golden_path(name);
    const char* update = std::getenv("NORV_UPDATE_GOLDEN");
    // Only the exact value "1" updates. The new golden is then not compared with anything, so such
    // a run passes whatever was drawn.
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(write_png(got, path)) << path;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no golden picture " << path << " (NORV_UPDATE_GOLDEN=1 makes it)";
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    imaging::picture want;
    ASSERT_TRUE(
        imaging::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), want));
    // Both sizes must agree before the loop, which uses one index for both pixel arrays.
    ASSERT_EQ(got.width, want.width) << name;
    ASSERT_EQ(got.height, want.height) << name;
    int different = 0;
    for (std::size_t i = 0; i < got.pixels.size(); ++i) {
        uint32_t a = got.pixels[i], b = want.pixels[i];
        // Compares the three colour bytes and leaves out the top one, alpha. The break counts a
        // pixel once however many of its channels are off.
        for (int shift : {0, 8, 16}) {
            int d = std::abs(static_cast<int>((a >> shift) & 0xFF) -
                             static_cast<int>((b >> shift) & 0xFF));
            if (d > kChannelTolerance) {
                ++different;
                break;
            }
        }
    }
    // The cast rounds the allowance down: a 160 x 50 picture has 8000 pixels, so 80 may differ and
    // 81 fail.
    EXPECT_LE(different, static_cast<int>(got.pixels.size() * kDifferentShare))
        << name << ": " << different << " of " << got.pixels.size() << " pixels differ";
}

// The view is drawn over the canvas's default white, so transparent documents show white in their
// goldens. The picture is returned by value and outlives the canvas, which is destroyed here.
imaging::picture draw(html::view& v, int w, int h) {
    auto c = html_test::render(v, w, h);
    return c->picture();
}

TEST(HtmlGolden, CalloutLikeDocument) {
    html::view v;
    ASSERT_TRUE(
        v.load(u"<html><head><style>body {margin-top:0px; margin-bottom:0px; margin-left:0px; "
               u"margin-right:0px;}html {background-color: transparent; font-family:Tahoma; "
               u"font-size:11px;}.non_printable{}.printable{}</style></head><body>"
               u"<div style='padding:4px'><b>Кафе «Уют»</b><br>ул. Ленина, 12, офис 3<br>"
               u"<font color=#808080>Тел.: (3812) 25-25-25</font><br>"
               u"<a href='gbp:5'>Подробнее</a>&nbsp;|&nbsp;<a href='http://x.example/'>сайт</a>"
               u"</div></body></html>"));
    // The width goes first because the content height, used as the picture's height, depends on
    // where the text wraps.
    v.set_view_width(220);
    expect_golden(draw(v, 220, v.content_size().cy), "callout.png");
}

TEST(HtmlGolden, Table) {
    html::view v;
    ASSERT_TRUE(v.load(
        u"<html><body style='margin:4px;font-family:Arial;font-size:12px'>"
        u"<table width='100%' border=1 cellspacing=0 cellpadding=4>"
        u"<tr bgcolor=#E8E8E8><th>Маршрут</th><th align=right>Интервал</th></tr>"
        u"<tr><td>Автобус 12</td><td align=right>10 мин</td></tr>"
        u"<tr bgcolor=#E8E8E8><td>Трамвай 4</td><td align=right>7 мин</td></tr>"
        u"<tr><td colspan=2 style='color:#c02020'>Ночью не ходит</td></tr></table></body></html>"));
    v.set_view_width(240);
    expect_golden(draw(v, 240, v.content_size().cy), "table.png");
}

TEST(HtmlGolden, ImagesOfTheImageMap) {
    auto source = std::make_shared<html_test::images>();
    // A 16 x 16 frame: a dark 4-pixel rim around a light centre.
    auto frame = std::make_shared<imaging::picture>();
    frame->width = frame->height = 16;
    frame->pixels.resize(256);
    // The rim covers 0 to 3 and 12 to 15 on both axes, matching the 4px slices that the style
    // sheet below gives in background-position.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            frame->pixels[y * 16 + x] =
                (x < 4 || y < 4 || x >= 12 || y >= 12) ? 0xFF406080 : 0xFFF0F4F8;
    source->pictures["pageback"] = frame;
    // A round marker with soft edges.
    auto dot = std::make_shared<imaging::picture>();
    dot->width = dot->height = 20;
    dot->pixels.resize(400);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // 9.5 is the centre of pixels 0 to 19. Alpha is full within radius 8 and fades to zero
            // at 10: pixel (0, 9) lies about 9.51 away and gets 61. The colour bytes are not
            // scaled by alpha.
            double r = std::hypot(x - 9.5, y - 9.5);
            int a = r < 8 ? 255 : r < 10 ? static_cast<int>((10 - r) * 127) : 0;
            dot->pixels[y * 20 + x] = (static_cast<uint32_t>(a) << 24) | 0x00D02020;
        }
    dot->has_alpha = true;
    source->pictures["clean"] = dot;
    html::view v;
    v.set_image_source(source);
    ASSERT_TRUE(v.load(
        u"<html><head><style>html{background-color: transparent;background-image:url(pageback);"
        u"background-position:4px 4px 4px 4px;background-repeat:expand;}"
        u"body{ font-family:verdana,arial,sans-serif; font-size:9pt; overflow:visible; "
        u"border: none; width:max-intrinsic;padding: 6px 8px 6px 8px; margin: 0; }"
        u"a { color:#0000ff }</style></head><body><b>Поиск в радиусе</b> "
        u"<nobr><a href=doClear><img src=clean align=middle>Очистить</a>&nbsp;</nobr>"
        u"</body></html>"));
    // With no width offered, the picture's size comes from the content itself, so a change in the
    // measured width or height already fails the size check.
    v.set_view_width(0);
    SIZE s = v.content_size();
    expect_golden(draw(v, s.cx, s.cy), "image_map.png");
}

TEST(HtmlGolden, LinkUnderTheMouse) {
    html::register_standard_behaviors();
    html::view v;
    ASSERT_TRUE(
        v.load(u"<html><head><style>a{color:#006633} a:hover{color:red}</style></head>"
               u"<body style='margin:6px;font-family:Tahoma;font-size:13px'>"
               u"<a id=one href='gbp:0'><b>Новосибирск</b></a><br><a id=two href='gbp:1'>Омск</a>"
               u"</body></html>"));
    // This picture is thrown away. The call gives the view its size and draws it once, so that the
    // link's box can be asked for before the mouse moves.
    html_test::render(v, 160, 50);
    POINT m = html_test::middle(v, v.find_by_id(u"one"));
    // A move without buttons puts only the first link under the mouse; the second keeps its plain
    // colour in the same picture.
    v.on_mouse(html::mouse_event::move, m.x, m.y, 0, 0);
    expect_golden(draw(v, 160, 50), "link_hover.png");
}

}  // namespace
