// norv_resgen: writes the C++ source of the program's compiled-in resources.
//
//   norv_resgen OUT.cpp ICON_LIST ICON_THEME_DIR THEME_DIR
//
// Icons come from the icon theme (PNG files of the <size>x<size> folders),
// single or composed into horizontal strips, each re-encoded as PNG; the
// theme's INI text is copied; the theme's own images (frames of the map
// scale, panels, check boxes, info cards, tool bars), the route calculation
// window's animation (a GIF) and the transport cards' pictures are drawn
// here, so that
// the repository holds no binary pictures.  Any missing input stops the
// build with a message.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "platform/image/picture.h"

namespace fs = std::filesystem;

namespace {

struct output_entry {
    std::string type;
    uint32_t id = 0;
    std::string name;
    std::vector<uint8_t> bytes;
};

[[noreturn]] void fail(const std::string& text) {
    std::cerr << "norv_resgen: " << text << "\n";
    std::exit(1);
}

std::vector<uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) fail("cannot read " + p.string());
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// ---- icons ------------------------------------------------------------------

fs::path find_icon(const fs::path& theme, int size, const std::string& name) {
    fs::path dir = theme / (std::to_string(size) + "x" + std::to_string(size));
    if (fs::is_directory(dir)) {
        std::vector<fs::path> subs;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_directory()) subs.push_back(e.path());
        std::sort(subs.begin(), subs.end());
        for (const auto& s : subs) {
            fs::path f = s / (name + ".png");
            if (fs::exists(f)) return f;
        }
    }
    fail("icon " + name + " (" + std::to_string(size) + " px) not found in " + theme.string() +
         " (scripts/setup installs the icon theme)");
}

imaging::picture load_icon(const fs::path& theme, int size, const std::string& name) {
    auto bytes = read_file(find_icon(theme, size, name));
    imaging::picture p;
    std::string error;
    if (!imaging::decode(bytes.data(), bytes.size(), p, imaging::image_format::unknown, &error))
        fail("icon " + name + ": " + error);
    if (p.width != size || p.height != size)
        fail("icon " + name + " is not " + std::to_string(size) + " px");
    return p;
}

// A square icon scaled to `size` pixels, bilinear over colours weighted by
// their alpha (so that transparent pixels do not darken the edges).
imaging::picture scale_icon(const imaging::picture& in, int size) {
    imaging::picture out;
    out.width = out.height = size;
    out.has_alpha = true;
    out.pixels.assign(size_t(size) * size, 0);
    const double f = double(in.width) / size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double sx = std::clamp((x + 0.5) * f - 0.5, 0.0, in.width - 1.0),
                   sy = std::clamp((y + 0.5) * f - 0.5, 0.0, in.height - 1.0);
            int x0 = int(sx), y0 = int(sy), x1 = std::min(x0 + 1, in.width - 1),
                y1 = std::min(y0 + 1, in.height - 1);
            double fx = sx - x0, fy = sy - y0;
            double acc[4] = {0, 0, 0, 0};
            const int xs[2] = {x0, x1}, ys[2] = {y0, y1};
            const double wx[2] = {1 - fx, fx}, wy[2] = {1 - fy, fy};
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    uint32_t c = in.at(xs[i], ys[j]);
                    double w = wx[i] * wy[j], a = ((c >> 24) & 0xFF) * w;
                    acc[0] += a;
                    acc[1] += ((c >> 16) & 0xFF) * a;
                    acc[2] += ((c >> 8) & 0xFF) * a;
                    acc[3] += (c & 0xFF) * a;
                }
            uint32_t a = uint32_t(std::lround(acc[0]));
            uint32_t r = 0, g = 0, b = 0;
            if (acc[0] > 0) {
                r = uint32_t(std::lround(acc[1] / acc[0]));
                g = uint32_t(std::lround(acc[2] / acc[0]));
                b = uint32_t(std::lround(acc[3] / acc[0]));
            }
            out.pixels[size_t(y) * size + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    return out;
}

void read_icon_list(const fs::path& list, const fs::path& theme, std::vector<output_entry>& out) {
    std::ifstream in(list);
    if (!in) fail("cannot read " + list.string());
    std::string line;
    int line_no = 0;
    while (std::getline(in, line)) {
        ++line_no;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        uint32_t id = 0;
        int size = 0;
        std::vector<std::string> names;
        std::string w;
        if (!(words >> id >> size)) fail(list.string() + ":" + std::to_string(line_no) + ": bad line");
        while (words >> w) names.push_back(w);
        if (names.empty() || (size != 16 && size != 32 && size != 48))
            fail(list.string() + ":" + std::to_string(line_no) + ": bad line");
        imaging::picture strip;
        strip.width = size * static_cast<int>(names.size());
        strip.height = size;
        strip.pixels.assign(static_cast<size_t>(strip.width) * size, 0);
        strip.has_alpha = true;
        for (size_t i = 0; i < names.size(); ++i) {
            // The theme has no 48-pixel pictures: those are its 32-pixel
            // ones scaled.
            imaging::picture icon =
                size == 48 ? scale_icon(load_icon(theme, 32, names[i]), 48)
                           : load_icon(theme, size, names[i]);
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    strip.pixels[static_cast<size_t>(y) * strip.width + i * size + x] =
                        icon.at(x, y);
        }
        output_entry e;
        e.type = "PNG";
        e.id = id;
        e.bytes = imaging::encode_png(strip);
        if (e.bytes.empty()) fail("cannot encode icon " + std::to_string(id));
        out.push_back(std::move(e));
    }
}

// ---- drawn theme images -------------------------------------------------------

struct canvas {
    int w, h;
    std::vector<uint32_t> px;  // 0xAARRGGBB
    canvas(int width, int height, uint32_t fill = 0) : w(width), h(height), px(size_t(w) * h, fill) {}
    void set(int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = c;
    }
    void fill(int l, int t, int r, int b, uint32_t c) {
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) set(x, y, c);
    }
    // Vertical gradient from c1 (top) to c2 (bottom).
    void vgradient(int l, int t, int r, int b, uint32_t c1, uint32_t c2) {
        for (int y = t; y < b; ++y) {
            double f = b - t > 1 ? double(y - t) / (b - t - 1) : 0;
            fill(l, y, r, y + 1, mix(c1, c2, f));
        }
    }
    void frame(int l, int t, int r, int b, uint32_t c) {
        fill(l, t, r, t + 1, c);
        fill(l, b - 1, r, b, c);
        fill(l, t, l + 1, b, c);
        fill(r - 1, t, r, b, c);
    }
    // Clears the three outer corner pixels of a rounded frame to `c`.
    void round_corners(int l, int t, int r, int b, uint32_t c) {
        for (auto [x, y] : {std::pair{l, t}, {r - 1, t}, {l, b - 1}, {r - 1, b - 1}}) set(x, y, c);
    }
    static uint32_t mix(uint32_t a, uint32_t b, double f) {
        auto ch = [&](int s) {
            double x = ((a >> s) & 0xFF) * (1 - f) + ((b >> s) & 0xFF) * f;
            return uint32_t(std::lround(x)) << s;
        };
        return ch(24) | ch(16) | ch(8) | ch(0);
    }
    imaging::picture picture() const {
        imaging::picture p;
        p.width = w;
        p.height = h;
        p.pixels = px;
        p.has_alpha = std::any_of(px.begin(), px.end(), [](uint32_t c) { return (c >> 24) != 0xFF; });
        return p;
    }
};

constexpr uint32_t opaque(uint32_t rgb) { return 0xFF000000u | rgb; }
constexpr uint32_t kMagenta = opaque(0xFF00FF);
// The green of the theme, from dark to light.
constexpr uint32_t kGreenDark = opaque(0x2F6B2A), kGreen = opaque(0x4E8F3E),
                   kGreenMid = opaque(0x7EA572), kGreenLight = opaque(0xC8E0BE),
                   kGreenPale = opaque(0xE8F3E2), kWhite = opaque(0xFFFFFF),
                   kGrey = opaque(0x666666), kBorder = opaque(0x8DB07F);

// The map scale: a groove with four ticks (house, street, district, city).
canvas draw_scale() {
    canvas c(22, 172);
    c.fill(9, 2, 13, 168, kGreenDark);
    c.fill(10, 3, 12, 167, kGreenLight);
    for (int i = 0; i < 4; ++i) {
        int y = 14 + i * 49;
        c.fill(4, y, 18, y + 2, kGreenDark);
    }
    return c;
}

// The slider thumb in three states: normal, hot, pressed.
canvas draw_thumb() {
    const int fw = 22, fh = 12;
    canvas c(fw, fh * 3);
    uint32_t faces[3][2] = {{kGreenPale, kGreenMid}, {kWhite, kGreenLight}, {kGreenMid, kGreen}};
    for (int f = 0; f < 3; ++f) {
        int t = f * fh;
        c.vgradient(1, t + 1, fw - 1, t + fh - 1, faces[f][0], faces[f][1]);
        c.frame(0, t, fw, t + fh, kGreenDark);
        c.round_corners(0, t, fw, t + fh, 0);
        c.fill(6, t + 5, fw - 6, t + 7, kGreenDark);
    }
    return c;
}

// A panel frame: border, light face; `radius` rounds the corners.
canvas draw_panel(int w, int h, uint32_t border, uint32_t top, uint32_t bottom) {
    canvas c(w, h);
    c.vgradient(1, 1, w - 1, h - 1, top, bottom);
    c.frame(0, 0, w, h, border);
    c.round_corners(0, 0, w, h, 0);
    return c;
}

// Directory page titles: six frames (normal, hot, pressed; then the same active).
canvas draw_directory_title() {
    const int fw = 24, fh = 24;
    canvas c(fw, fh * 6);
    uint32_t tops[6] = {kGreenPale, kWhite, kGreenLight, kGreenLight, kGreenPale, kGreenMid};
    uint32_t bottoms[6] = {kGreenLight, kGreenPale, kGreenMid, kGreenMid, kGreenLight, kGreen};
    for (int f = 0; f < 6; ++f) {
        int t = f * fh;
        c.vgradient(1, t + 1, fw - 1, t + fh - 1, tops[f], bottoms[f]);
        c.frame(0, t, fw, t + fh, f >= 3 ? kGreenDark : kBorder);
    }
    return c;
}

// Tree and ribbon check boxes: unchecked, checked, mixed; 13 px frames with
// transparent corners (32 bits per pixel).
canvas draw_check_boxes() {
    const int s = 13;
    canvas c(s, s * 3);
    for (int f = 0; f < 3; ++f) {
        int t = f * s;
        c.vgradient(1, t + 1, s - 1, t + s - 1, kWhite, kGreenPale);
        c.frame(0, t, s, t + s, kGreenDark);
        c.round_corners(0, t, s, t + s, 0);
    }
    // The check mark of frame 1.
    const int mark[][2] = {{3, 6}, {4, 7}, {5, 8}, {6, 7}, {7, 6}, {8, 5}, {9, 4}};
    for (auto [x, y] : mark) {
        c.set(x, s + y, kGreenDark);
        c.set(x, s + y - 1, kGreenDark);
    }
    // The square of frame 2.
    c.fill(3, 2 * s + 3, s - 3, 2 * s + s - 3, kGreen);
    return c;
}

// Info-card frame corners and centre: two frames (inactive, active).
canvas draw_card_part(int w, int h, bool left, bool right) {
    canvas c(w, h * 2);
    for (int f = 0; f < 2; ++f) {
        int t = f * h;
        c.vgradient(0, t, w, t + h, f ? kGreenLight : kGreenPale, f ? kGreenMid : kGreenLight);
        c.fill(0, t, w, t + 1, kGrey);
        if (left) c.fill(0, t, 1, t + h, kGrey);
        if (right) c.fill(w - 1, t, w, t + h, kGrey);
    }
    return c;
}

// Tabs of an info card: six frames on a transparent (magenta) background.
canvas draw_card_tabs() {
    const int fw = 20, fh = 20;
    canvas c(fw, fh * 6, kMagenta);
    for (int f = 0; f < 6; ++f) {
        int t = f * fh;
        c.vgradient(1, t + 1, fw - 1, t + fh, f % 3 == 2 ? kWhite : kGreenPale,
                    f % 3 == 0 ? kGreenLight : kWhite);
        c.fill(0, t + 1, 1, t + fh, kGrey);
        c.fill(fw - 1, t + 1, fw, t + fh, kGrey);
        c.fill(1, t, fw - 1, t + 1, kGrey);
    }
    return c;
}

canvas draw_quick_access_button() {
    const int fw = 14, fh = 14;
    canvas c(fw, fh * 4, kMagenta);
    for (int f = 0; f < 4; ++f) {
        int t = f * fh;
        if (f) c.vgradient(1, t + 1, fw - 1, t + fh - 1, kWhite, f == 3 ? kGreenMid : kGreenLight);
        for (int i = 0; i < 3; ++i) c.fill(4 + i, t + 6 + i, fw - 4 - i, t + 7 + i, kGreenDark);
    }
    return c;
}

canvas draw_gripper() {
    canvas c(8, 8, kMagenta);
    for (int i = 0; i < 3; ++i) c.fill(5 - 2 * i, 5, 7 - 2 * i, 7, kGrey);
    return c;
}

canvas draw_toolbar_face() {
    canvas c(16, 26);
    c.vgradient(0, 0, 16, 26, opaque(0xF4F9F1), opaque(0xD6E8CE));
    c.fill(0, 25, 16, 26, kBorder);
    return c;
}

void add_image(std::vector<output_entry>& out, const std::string& name, const canvas& c) {
    output_entry e;
    e.type = "PNG";
    e.name = "NORVGREEN_" + name + "_BMP";
    e.bytes = imaging::encode_png(c.picture());
    if (e.bytes.empty()) fail("cannot encode " + name);
    out.push_back(std::move(e));
}

void add_theme(const fs::path& dir, std::vector<output_entry>& out) {
    output_entry ini;
    ini.type = "TEXT";
    ini.name = "NORVGREEN.INI";
    ini.bytes = read_file(dir / "NorvGreen.ini");
    out.push_back(std::move(ini));

    add_image(out, "VELMAPSCALE", draw_scale());
    add_image(out, "VELMAPSCALETODDLER", draw_thumb());
    add_image(out, "VELMAPONMAPFRAME", draw_panel(16, 16, kGreenDark, kWhite, kGreenPale));
    add_image(out, "VELMAPCRITERIALINE", draw_panel(12, 12, kGreenMid, kGreen, kGreenDark));
    add_image(out, "VELMAPDIRECTORYTITLE", draw_directory_title());
    add_image(out, "VELMAPTREEVIEWCHECKBOX", draw_check_boxes());
    add_image(out, "VELMAPINFOCARDFRAMETOPLEFT", draw_card_part(8, 24, true, false));
    add_image(out, "VELMAPINFOCARDFRAMETOPRIGHT", draw_card_part(8, 24, false, true));
    add_image(out, "VELMAPINFOCARDFRAMETOPCENTER", draw_card_part(12, 24, false, false));
    add_image(out, "VELMAPINFOCARDRIBBONTAB", draw_card_tabs());
    add_image(out, "VELMAPINFOCARDRIBBONGROUPS",
              draw_panel(20, 20, kBorder, opaque(0xF7FBF5), opaque(0xE4F0DE)));
    add_image(out, "VELMAPINFOCARDRIBBONQUICKACCESSBUTTON", draw_quick_access_button());
    add_image(out, "VELMAPINFOCARDPOPUPBARRESIZEGRIPPERWIDTH", draw_gripper());
    add_image(out, "TOOLBARFACEHORIZONTAL", draw_toolbar_face());
}

// ---- the route search's animation ---------------------------------------------

// The picture of the route calculation window: 48 x 48 pixels, 29 frames
// with the stored delay 10, a ring of twelve dots whose dark head goes once
// round in the 29 frames, the trail fading behind it.  Frames are drawn in a
// palette of 64 shades from the window's face colour to the theme's dark
// green, each pixel's shade the coverage of the dots (4 x 4 samples).
std::vector<uint8_t> draw_route_animation() {
    constexpr int kSize = 48, kFrames = 29, kDots = 12, kShades = 64;
    constexpr uint32_t kFace = 0xF0F0F0, kInk = 0x2F6B2A;
    const double pi = std::acos(-1.0);
    std::vector<GifColorType> colours(kShades);
    for (int i = 0; i < kShades; ++i) {
        double f = double(i) / (kShades - 1);
        auto ch = [&](int shift) {
            double a = (kFace >> shift) & 0xFF, b = (kInk >> shift) & 0xFF;
            return static_cast<GifByteType>(std::lround(a + (b - a) * f));
        };
        colours[i] = GifColorType{ch(16), ch(8), ch(0)};
    }
    std::vector<uint8_t> bytes;
    auto write = [](GifFileType* g, const GifByteType* data, int n) {
        auto* out = static_cast<std::vector<uint8_t>*>(g->UserData);
        out->insert(out->end(), data, data + n);
        return n;
    };
    int err = 0;
    GifFileType* gif = EGifOpen(&bytes, write, &err);
    if (!gif) fail("cannot start the animation");
    ColorMapObject* map = GifMakeMapObject(kShades, colours.data());
    EGifSetGifVersion(gif, true);
    bool ok = map && EGifPutScreenDesc(gif, kSize, kSize, 8, 0, map) != GIF_ERROR;
    // Loops for ever (the application extension of browsers).
    const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    const GifByteType loop[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
         EGifPutExtensionBlock(gif, sizeof app, app) != GIF_ERROR &&
         EGifPutExtensionBlock(gif, sizeof loop, loop) != GIF_ERROR &&
         EGifPutExtensionTrailer(gif) != GIF_ERROR;
    for (int f = 0; ok && f < kFrames; ++f) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.DelayTime = 10;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_ERROR &&
             EGifPutImageDesc(gif, 0, 0, kSize, kSize, false, nullptr) != GIF_ERROR;
        const double head = 2 * pi * f / kFrames;
        std::vector<GifByteType> row(kSize);
        for (int y = 0; ok && y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                // Each sample takes the strongest dot over it; the pixel
                // the mean of its 16 samples.
                double shade = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) {
                        double px = x + (sx + 0.5) / 4 - kSize / 2.0,
                               py = y + (sy + 0.5) / 4 - kSize / 2.0, best = 0;
                        for (int d = 0; d < kDots; ++d) {
                            double a = head - 2 * pi * d / kDots;
                            double cx = 17 * std::sin(a), cy = -17 * std::cos(a);
                            double r = 4.6 - 0.22 * d;
                            if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r)
                                best = std::max(best, 1.0 - double(d) / kDots);
                        }
                        shade += best / 16;
                    }
                row[x] = static_cast<GifByteType>(
                    std::min(kShades - 1, int(std::lround(shade * (kShades - 1)))));
            }
            ok = EGifPutLine(gif, row.data(), kSize) != GIF_ERROR;
        }
    }
    if (map) GifFreeMapObject(map);
    if (EGifCloseFile(gif, &err) == GIF_ERROR) ok = false;
    if (!ok || bytes.empty()) fail("cannot encode the animation");
    return bytes;
}

// ---- the transport cards' pictures ---------------------------------------------

// A vehicle seen from the side: a body of `body` colour with a row of
// windows and two wheels; 16 pixels (or 32: the same drawn twice as large).
canvas draw_vehicle(int size, uint32_t body, bool poles, bool pantograph, bool checker) {
    const int k = size / 16;
    canvas c(size, size);
    auto box = [&](int l, int t, int r, int b, uint32_t col) { c.fill(l * k, t * k, r * k, b * k, col); };
    const uint32_t dark = opaque(0x202020), glass = opaque(0xDDEEFF);
    box(1, 5, 15, 13, body);
    c.frame(1 * k, 5 * k, 15 * k, 13 * k, dark);
    c.round_corners(1 * k, 5 * k, 15 * k, 13 * k, 0);
    for (int x = 3; x < 13; x += 3) box(x, 7, x + 2, 9, glass);
    box(3, 12, 6, 15, dark);
    box(10, 12, 13, 15, dark);
    if (poles)
        for (int i = 0; i < 5; ++i) {
            box(6 + i, 4 - i, 7 + i, 5 - i, dark);
            box(8 + i, 4 - i, 9 + i, 5 - i, dark);
        }
    if (pantograph) {
        box(5, 4, 11, 5, dark);
        box(7, 2, 9, 4, dark);
        box(4, 1, 12, 2, dark);
    }
    if (checker)
        for (int x = 5; x < 11; ++x) box(x, 3, x + 1, 5, (x + 3) % 2 ? dark : opaque(0xFFFFFF));
    return c;
}

// The underground: a red "M" on white in a red ring.
canvas draw_metro() {
    canvas c(16, 16);
    const uint32_t red = opaque(0xD52B1E), white = opaque(0xFFFFFF);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            double d = std::hypot(x + 0.5 - 8, y + 0.5 - 8);
            if (d <= 7.6) c.set(x, y, d >= 6.2 ? red : white);
        }
    c.fill(4, 4, 6, 12, red);
    c.fill(10, 4, 12, 12, red);
    for (int i = 0; i < 3; ++i) {
        c.fill(6 + i, 5 + i, 7 + i, 7 + i, red);
        c.fill(9 - i, 5 + i, 10 - i, 7 + i, red);
    }
    return c;
}

// "Show on the map": a route line with three stops.
canvas draw_show_route() {
    canvas c(16, 16);
    const uint32_t line = opaque(0x8000FF), stop = opaque(0x076239);
    const int pts[][2] = {{2, 13}, {6, 9}, {10, 10}, {14, 3}};
    for (int i = 0; i + 1 < 4; ++i)
        for (int t = 0; t <= 20; ++t) {
            double x = pts[i][0] + (pts[i + 1][0] - pts[i][0]) * t / 20.0,
                   y = pts[i][1] + (pts[i + 1][1] - pts[i][1]) * t / 20.0;
            c.fill(int(x), int(y), int(x) + 2, int(y) + 2, line);
        }
    for (auto& p : {pts[0], pts[1], pts[3]}) c.fill(p[0] - 1, p[1] - 1, p[0] + 2, p[1] + 2, stop);
    return c;
}

// The head of a journey: a green dot of 8 pixels.
canvas draw_transport_point() {
    canvas c(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (std::hypot(x + 0.5 - 4, y + 0.5 - 4) <= 3.6) c.set(x, y, opaque(0x076239));
    return c;
}

// The direction blocks' arrows, 9 pixels: open (down) and closed (right).
canvas draw_block_arrow(bool open) {
    canvas c(9, 9);
    const uint32_t ink = opaque(0x0066CC);
    for (int i = 0; i < 4; ++i) {
        if (open)
            c.fill(1 + i, 2 + i, 8 - i, 3 + i, ink);
        else
            c.fill(2 + i, 1 + i, 3 + i, 8 - i, ink);
    }
    return c;
}

void add_png(std::vector<output_entry>& out, uint32_t id, const canvas& c) {
    output_entry e;
    e.type = "PNG";
    e.id = id;
    e.bytes = imaging::encode_png(c.picture());
    if (e.bytes.empty()) fail("cannot encode picture " + std::to_string(id));
    out.push_back(std::move(e));
}

void add_transport_pictures(std::vector<output_entry>& out) {
    const uint32_t bus = opaque(0x2E6DB4), trolley = opaque(0x3C9A3C), tram = opaque(0xC8372D),
                   taxi = opaque(0xF2C12E);
    add_png(out, 383, draw_vehicle(16, bus, false, false, false));
    add_png(out, 388, draw_vehicle(16, trolley, true, false, false));
    add_png(out, 387, draw_vehicle(16, tram, false, true, false));
    add_png(out, 386, draw_vehicle(16, taxi, false, false, true));
    add_png(out, 384, draw_metro());
    add_png(out, 385, draw_show_route());
    add_png(out, 536, draw_transport_point());
    add_png(out, 379, draw_block_arrow(true));
    add_png(out, 382, draw_block_arrow(false));
    // The transport page's icon at 16 and 32 pixels.
    add_png(out, 377, draw_vehicle(16, bus, false, false, false));
    add_png(out, 378, draw_vehicle(32, bus, false, false, false));
}

// ---- output -----------------------------------------------------------------

void write_source(const fs::path& path, const std::vector<output_entry>& entries) {
    std::ostringstream s;
    s << "// Generated by norv_resgen; do not edit.\n"
         "#include \"resources/builtin_resources.h\"\n\nnamespace norv_resources {\n\nnamespace {\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        s << "const unsigned char r" << i << "[] = {";
        const auto& b = entries[i].bytes;
        for (size_t k = 0; k < b.size(); ++k) {
            if (k % 24 == 0) s << "\n";
            s << unsigned(b[k]) << ",";
        }
        s << "};\n";
    }
    s << "const entry entries[] = {\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        s << "    {\"" << e.type << "\", " << e.id << "u, ";
        if (e.name.empty())
            s << "nullptr";
        else
            s << "\"" << e.name << "\"";
        s << ", r" << i << ", sizeof r" << i << "},\n";
    }
    s << "};\n}  // namespace\n\nconst entry* table(size_t* count) {\n"
         "    *count = sizeof entries / sizeof entries[0];\n    return entries;\n}\n\n"
         "}  // namespace norv_resources\n";
    std::string text = s.str();
    // Rewrite only on change, so that a rebuild does not recompile the table.
    std::ifstream old(path, std::ios::binary);
    if (old) {
        std::string prev((std::istreambuf_iterator<char>(old)), {});
        if (prev == text) return;
    }
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) fail("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) fail("usage: norv_resgen OUT.cpp ICON_LIST ICON_THEME_DIR THEME_DIR");
    std::vector<output_entry> entries;
    read_icon_list(argv[2], argv[3], entries);
    add_theme(argv[4], entries);
    entries.push_back(output_entry{"GIF", 210, {}, draw_route_animation()});
    add_transport_pictures(entries);
    write_source(argv[1], entries);
    return 0;
}
