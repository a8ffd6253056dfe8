/*
 * Draws advertisers' pictures in memory with cairo and returns them as GIF or BMP bytes. A picture
 * function makes a canvas, paints from back to front, reads the pixels and hands them to an
 * encoder; GIFs first pass through quantised to get a palette. The cairo context is shared state:
 * emblem and text draw in whatever source colour was set last, so colour must come before them,
 * and later shapes cover earlier ones. Positions are mostly fractions of the height, while text
 * shrinks to the width left over.
 */
#include "tools/citywriter/ad_pictures.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <stdexcept>

#include "tools/citywriter/bmp_writer.h"
#include "tools/citywriter/description_reader.h"
#include "tools/citywriter/picture_writer.h"

namespace citywriter {
namespace {

constexpr double kPi = 3.14159265358979323846;
// text() measures with the font cairo finds under this name, so another face changes the sizes it
// settles on.
constexpr const char kFace[] = "Liberation Sans";

// Owns the surface and its drawing context. Copying is deleted because two canvases would destroy
// the same pair of handles.
struct canvas {
    cairo_surface_t* surface;
    cairo_t* cr;
    int w, h;
    canvas(int width, int height) : w(width), h(height) {
        // Checked before anything is created: the destructor does not run when a constructor
        // throws, so a later throw here would leak the handles. Sizes from 1 to 2000 pass.
        if (width < 1 || height < 1 || width > 2000 || height > 2000)
            throw std::invalid_argument("picture size out of range");
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cr = cairo_create(surface);
    }
    ~canvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    canvas(const canvas&) = delete;
    canvas& operator=(const canvas&) = delete;

    // 0x00RRGGBB, top row first.
    std::vector<uint32_t> pixels() {
        // Completes pending drawing before the memory is read directly.
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        std::vector<uint32_t> out;
        out.reserve(std::size_t(w) * h);
        // Rows are stride bytes apart, which may be more than 4 * w. The mask clears the unused
        // top byte of RGB24; otherwise equal colours could count as different ones in quantised.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out.push_back(reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF);
        return out;
    }
};

// Cairo wants channels from 0 to 1: 0xCC becomes 204 / 255 = 0.8. The source stays set until the
// next call that changes it.
void colour(cairo_t* cr, uint32_t rgb, double alpha = 1) {
    cairo_set_source_rgba(cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0,
                          (rgb & 255) / 255.0, alpha);
}

// Scales each channel and truncates: 0xCC3333 with k = 0.85 gives 173, 43, 43, which is 0xAD2B2B.
// The clamp keeps a channel from spilling into its neighbour when k is above 1.
uint32_t darker(uint32_t rgb, double k) {
    auto ch = [&](int s) { return uint32_t(std::clamp(((rgb >> s) & 255) * k, 0.0, 255.0)) << s; };
    return ch(16) | ch(8) | ch(0);
}

// Leaves a closed path for the caller to fill or stroke. Cairo joins the four corner arcs with
// straight sides, and the new sub-path avoids a line from an earlier current point. The radius
// should not exceed half of either side.
void rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// The emblem of a trade, drawn in the current colour into the square at
// (x, y) of side s.
void emblem(cairo_t* cr, const std::string& kind, double x, double y, double s) {
    // The save and the restore at the end keep the scale, line width and caps from leaking into
    // the caller's drawing.
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // The shapes below use a 100 by 100 grid with y pointing down. Line widths scale too: at s =
    // 32 the width 7 is drawn about 2.2 pixels wide.
    cairo_scale(cr, s / 100.0, s / 100.0);
    cairo_set_line_width(cr, 7);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (kind == "cup") {
        cairo_move_to(cr, 18, 42);
        cairo_line_to(cr, 70, 42);
        cairo_curve_to(cr, 70, 78, 60, 88, 44, 88);
        cairo_curve_to(cr, 28, 88, 18, 78, 18, 42);
        cairo_fill(cr);
        cairo_arc(cr, 74, 56, 11, -kPi / 2, kPi / 2);
        cairo_stroke(cr);
        for (int k = 0; k < 3; ++k) {
            double sx = 30 + k * 14;
            cairo_move_to(cr, sx, 34);
            cairo_curve_to(cr, sx - 6, 26, sx + 6, 20, sx, 12);
            cairo_stroke(cr);
        }
    } else if (kind == "cross") {
        cairo_rectangle(cr, 38, 12, 24, 76);
        cairo_rectangle(cr, 12, 38, 76, 24);
        cairo_fill(cr);
    } else if (kind == "columns") {
        cairo_move_to(cr, 10, 34);
        cairo_line_to(cr, 50, 10);
        cairo_line_to(cr, 90, 34);
        cairo_close_path(cr);
        cairo_fill(cr);
        // The columns start at 18, 37, 56 and 75, so the last ends at 85, inside the base that
        // spans 10 to 90.
        for (int k = 0; k < 4; ++k) cairo_rectangle(cr, 18 + k * 19, 40, 10, 38);
        cairo_rectangle(cr, 10, 82, 80, 9);
        cairo_fill(cr);
    } else if (kind == "basket") {
        cairo_move_to(cr, 10, 40);
        cairo_line_to(cr, 90, 40);
        cairo_line_to(cr, 78, 86);
        cairo_line_to(cr, 22, 86);
        cairo_close_path(cr);
        cairo_fill(cr);
        // With y pointing down, the arc from pi to 2 pi is the upper half, so the handle rises
        // above the rim.
        cairo_arc(cr, 50, 40, 26, kPi, 2 * kPi);
        cairo_stroke(cr);
    } else if (kind == "gear") {
        // Sixteen steps of 22.5 degrees alternate between radius 44 and 32, which makes eight
        // teeth.
        for (int k = 0; k < 16; ++k) {
            double a = k * kPi / 8, r = k % 2 ? 32 : 44;
            double a2 = a + kPi / 8;
            if (k == 0) cairo_move_to(cr, 50 + r * std::cos(a), 50 + r * std::sin(a));
            cairo_line_to(cr, 50 + r * std::cos(a), 50 + r * std::sin(a));
            cairo_line_to(cr, 50 + r * std::cos(a2), 50 + r * std::sin(a2));
        }
        cairo_close_path(cr);
        cairo_new_sub_path(cr);
        // The hole runs against the direction of the outline, so under cairo's default winding
        // rule the two cancel and the middle stays unfilled. An arc in the same direction would be
        // filled over.
        cairo_arc_negative(cr, 50, 50, 14, 2 * kPi, 0);
        cairo_fill(cr);
    } else if (kind == "tooth") {
        cairo_move_to(cr, 50, 22);
        cairo_curve_to(cr, 66, 8, 90, 16, 86, 40);
        cairo_curve_to(cr, 84, 60, 74, 64, 70, 90);
        cairo_curve_to(cr, 64, 94, 60, 70, 50, 66);
        cairo_curve_to(cr, 40, 70, 36, 94, 30, 90);
        cairo_curve_to(cr, 26, 64, 16, 60, 14, 40);
        cairo_curve_to(cr, 10, 16, 34, 8, 50, 22);
        cairo_fill(cr);
    } else if (kind == "dumbbell") {
        cairo_rectangle(cr, 20, 44, 60, 12);
        cairo_rectangle(cr, 8, 26, 14, 48);
        cairo_rectangle(cr, 78, 26, 14, 48);
        cairo_rectangle(cr, 24, 32, 8, 36);
        cairo_rectangle(cr, 68, 32, 8, 36);
        cairo_fill(cr);
    } else if (kind == "flower") {
        // The petals start at the top and overlap their neighbours. Their centres lie 24 from the
        // middle and their radius is 18, so a small centre of radius 6 stays open.
        for (int k = 0; k < 5; ++k) {
            double a = k * 2 * kPi / 5 - kPi / 2;
            cairo_new_sub_path(cr);
            cairo_arc(cr, 50 + 24 * std::cos(a), 50 + 24 * std::sin(a), 18, 0, 2 * kPi);
        }
        cairo_fill(cr);
    } else if (kind == "house") {
        cairo_move_to(cr, 8, 48);
        cairo_line_to(cr, 50, 10);
        cairo_line_to(cr, 92, 48);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_rectangle(cr, 20, 46, 60, 44);
        cairo_fill(cr);
    } else if (kind == "globe") {
        cairo_arc(cr, 50, 50, 38, 0, 2 * kPi);
        cairo_stroke(cr);
        cairo_save(cr);
        cairo_scale(cr, 0.45, 1);
        // Dividing by 0.45 cancels the horizontal scale, so the ellipse is centred on x = 50. The
        // scale is restored before the stroke; otherwise the line itself would be squeezed and
        // uneven.
        cairo_arc(cr, 50 / 0.45, 50, 38, 0, 2 * kPi);
        cairo_restore(cr);
        cairo_stroke(cr);
        cairo_move_to(cr, 12, 50);
        cairo_line_to(cr, 88, 50);
        cairo_move_to(cr, 20, 30);
        cairo_line_to(cr, 80, 30);
        cairo_move_to(cr, 20, 70);
        cairo_line_to(cr, 80, 70);
        cairo_stroke(cr);
    } else if (kind == "pizza") {
        cairo_move_to(cr, 50, 50);
        // Runs clockwise from the top through 306 degrees, leaving a 54-degree slice missing at
        // the upper left.
        cairo_arc(cr, 50, 50, 40, -kPi / 2, kPi * 1.2);
        cairo_close_path(cr);
        cairo_fill(cr);
    } else if (kind == "car") {
        cairo_move_to(cr, 8, 70);
        cairo_line_to(cr, 8, 52);
        cairo_line_to(cr, 24, 48);
        cairo_line_to(cr, 36, 30);
        cairo_line_to(cr, 68, 30);
        cairo_line_to(cr, 80, 48);
        cairo_line_to(cr, 92, 52);
        cairo_line_to(cr, 92, 70);
        cairo_close_path(cr);
        cairo_fill(cr);
        // Without a new sub-path before each wheel, cairo would draw a line to it from the
        // previous point.
        cairo_new_sub_path(cr);
        cairo_arc(cr, 28, 72, 11, 0, 2 * kPi);
        cairo_new_sub_path(cr);
        cairo_arc(cr, 72, 72, 11, 0, 2 * kPi);
        cairo_fill(cr);
    } else if (kind == "pump") {
        cairo_rectangle(cr, 20, 14, 42, 76);
        cairo_fill(cr);
        cairo_move_to(cr, 62, 30);
        cairo_line_to(cr, 80, 40);
        cairo_line_to(cr, 80, 78);
        cairo_stroke(cr);
    } else {
        // An unknown or empty kind ends up here and gives a plain disc.
        cairo_arc(cr, 50, 50, 36, 0, 2 * kPi);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// Draws a line of text at (x, baseline y), its size shrunk until it fits
// the width; returns the size used.
double text(cairo_t* cr, const std::u16string& t, double x, double y, double size, double max_width,
            bool bold, bool centred = false) {
    std::string u = utf8_of(t);
    cairo_select_font_face(cr, kFace, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_text_extents_t e;
    // Steps down by half a unit until the text fits or the size is 6 or less. From 7.7 the last
    // try is 5.7, and that size is used even if the text is still too wide.
    for (;; size -= 0.5) {
        cairo_set_font_size(cr, size);
        cairo_text_extents(cr, u.c_str(), &e);
        if (e.x_advance <= max_width || size <= 6) break;
    }
    // When centred, x is the middle of the line, so half the measured advance is taken off.
    cairo_move_to(cr, centred ? x - e.x_advance / 2 : x, y);
    cairo_show_text(cr, u.c_str());
    return size;
}

// A palette of the picture's own colours: all of them when there are no
// more than 256, else the most frequent shades (5 bits a channel) and every
// pixel mapped to the nearest.
palette_picture quantised(const std::vector<uint32_t>& px, int w, int h) {
    palette_picture p;
    p.width = uint32_t(w), p.height = uint32_t(h);
    std::map<uint32_t, uint32_t> count;
    for (uint32_t c : px) ++count[c];
    std::vector<uint32_t> palette;
    if (count.size() <= 256) {
        // With few enough colours the palette is exact, and the search below finds each one at
        // distance 0.
        for (auto& [c, n] : count) palette.push_back(c);
    } else {
        std::map<uint32_t, std::pair<uint64_t, std::array<uint64_t, 3>>> buckets;
        for (auto& [c, n] : count) {
            // Joins the top five bits of each channel into a 15-bit key: 0xCC3333 gives 25, 6, 6,
            // that is 25798. Colours that differ only in the low three bits share a bucket.
            uint32_t key = ((c >> 19) & 31) << 10 | ((c >> 11) & 31) << 5 | ((c >> 3) & 31);
            auto& b = buckets[key];
            b.first += n;
            b.second[0] += uint64_t((c >> 16) & 255) * n;
            b.second[1] += uint64_t((c >> 8) & 255) * n;
            b.second[2] += uint64_t(c & 255) * n;
        }
        std::vector<std::pair<uint64_t, uint32_t>> order;
        for (auto& [key, b] : buckets) {
            // The shade is the average of the bucket weighted by pixel count, so it need not occur
            // in the picture itself.
            uint32_t c = uint32_t(b.second[0] / b.first) << 16 |
                         uint32_t(b.second[1] / b.first) << 8 | uint32_t(b.second[2] / b.first);
            order.emplace_back(b.first, c);
        }
        std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first > b.first; });
        for (std::size_t i = 0; i < order.size() && i < 256; ++i)
            palette.push_back(order[i].second);
    }
    // Remembers the answer for each colour, so the palette is searched once per distinct colour
    // and not once per pixel.
    std::map<uint32_t, uint8_t> index;
    for (uint32_t c : px) {
        auto it = index.find(c);
        if (it == index.end()) {
            int best = 0;
            long best_d = 1L << 40;
            for (std::size_t i = 0; i < palette.size(); ++i) {
                long dr = long((c >> 16) & 255) - long((palette[i] >> 16) & 255);
                long dg = long((c >> 8) & 255) - long((palette[i] >> 8) & 255);
                long db = long(c & 255) - long(palette[i] & 255);
                long dd = dr * dr + dg * dg + db * db;
                // The strict comparison keeps the earlier entry on a tie, which in a reduced
                // palette is the one at least as frequent.
                if (dd < best_d) best_d = dd, best = int(i);
            }
            it = index.emplace(c, uint8_t(best)).first;
        }
        p.indices.push_back(it->second);
    }
    // GIF colour tables have a power of two entries, at least 2: five colours grow to eight. The
    // black padding is added after the mapping, so no pixel refers to it.
    std::size_t size = 2;
    while (size < palette.size()) size *= 2;
    palette.resize(size, 0);
    p.palette = palette;
    return p;
}

bytes as_gif(canvas& c) {
    return gif_bytes(quantised(c.pixels(), c.w, c.h));
}

void background(canvas& c, const ad_design& d) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, c.h);
    auto stop = [&](double at, uint32_t rgb) {
        cairo_pattern_add_color_stop_rgb(g, at, ((rgb >> 16) & 255) / 255.0,
                                         ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0);
    };
    stop(0, 0xFFFFFF);
    stop(1, d.light);
    cairo_set_source(c.cr, g);
    cairo_paint(c.cr);
    // The context holds its own reference to the gradient, so ours can go. The gradient remains
    // the source until colour is called.
    cairo_pattern_destroy(g);
}

void frame(canvas& c, uint32_t rgb) {
    colour(c.cr, rgb);
    cairo_set_line_width(c.cr, 2);
    // The 2-pixel line is centred on its path, so an inset of 1 puts it wholly inside the picture.
    cairo_rectangle(c.cr, 1, 1, c.w - 2, c.h - 2);
    cairo_stroke(c.cr);
}

}  // namespace

bytes banner_gif(const ad_design& d, int w, int h) {
    canvas c(w, h);
    background(c, d);
    double s = h - 12;
    colour(c.cr, d.main);
    cairo_arc(c.cr, 6 + s / 2, h / 2.0, s / 2, 0, 2 * kPi);
    cairo_fill(c.cr);
    colour(c.cr, 0xFFFFFF);
    // The emblem's square is 0.64 of the disc's diameter. Its half-diagonal is about 0.45 of the
    // diameter, less than the radius of 0.5, so the corners stay on the disc.
    emblem(c.cr, d.emblem, 6 + s * 0.18, h / 2.0 - s * 0.32, s * 0.64);
    // The disc ends at 6 + s, so text starts 8 pixels after it and stops 8 before the right edge.
    // For h = 60, s is 48 and x is 62.
    double x = s + 14, room = w - x - 8;
    // Lower banners have two lines instead of three, and the slogan shows there only when there is
    // no phone.
    if (h >= 70) {
        colour(c.cr, d.main);
        text(c.cr, d.name, x, h * 0.36, h * 0.25, room, true);
        colour(c.cr, 0x404040);
        text(c.cr, d.slogan, x, h * 0.62, h * 0.16, room, false);
        colour(c.cr, d.accent);
        text(c.cr, d.phone, x, h * 0.86, h * 0.17, room, true);
    } else {
        colour(c.cr, d.main);
        text(c.cr, d.name, x, h * 0.48, h * 0.33, room, true);
        colour(c.cr, darker(d.accent, 0.85));
        text(c.cr, d.phone.empty() ? d.slogan : d.phone, x, h * 0.84, h * 0.25, room, true);
    }
    frame(c, d.main);
    return as_gif(c);
}

bytes splash_gif(const ad_design& d, int w, int h) {
    canvas c(w, h);
    background(c, d);
    double band = h * 0.3;
    colour(c.cr, d.main);
    cairo_rectangle(c.cr, 0, 0, w, band);
    cairo_fill(c.cr);
    colour(c.cr, 0xFFFFFF);
    text(c.cr, d.name, w / 2.0, band * 0.66, band * 0.46, w - 16, true, true);
    // The disc fills the part below the band with 10 pixels above it and 12 below: for h = 200 the
    // band is 60 and s is 118.
    double s = h - band - 22;
    colour(c.cr, d.accent);
    cairo_arc(c.cr, 10 + s / 2, band + 10 + s / 2, s / 2, 0, 2 * kPi);
    cairo_fill(c.cr);
    colour(c.cr, 0xFFFFFF);
    emblem(c.cr, d.emblem, 10 + s * 0.18, band + 10 + s * 0.18, s * 0.64);
    double x = s + 20, room = w - x - 8;
    colour(c.cr, 0x333333);
    text(c.cr, d.slogan, x, band + h * 0.17, h * 0.085, room, false);
    colour(c.cr, 0x555555);
    text(c.cr, d.address, x, band + h * 0.33, h * 0.075, room, false);
    colour(c.cr, darker(d.main, 0.9));
    text(c.cr, d.phone, x, band + h * 0.52, h * 0.11, room, true);
    frame(c, darker(d.main, 0.8));
    return as_gif(c);
}

bytes logo_bmp(const ad_design& d, int w, int h) {
    canvas c(w, h);
    colour(c.cr, 0xFFFFFF);
    // A new image surface starts out black, so without this the area outside the rounded corners
    // would be black.
    cairo_paint(c.cr);
    colour(c.cr, d.main);
    rounded(c.cr, 1, 1, w - 2, h - 2, 5);
    cairo_fill(c.cr);
    colour(c.cr, 0xFFFFFF);
    double s = h - 10;
    emblem(c.cr, d.emblem, 4, 5, s);
    std::u16string short_name = d.name;
    std::size_t a = short_name.find(u'«'), b = short_name.find(u'»');
    // Takes the part between the quotes when both are there in the right order: Кафе «Волга» has
    // them at 5 and 11, so substr(6, 5) gives Волга. Otherwise the full name is used.
    if (a != std::u16string::npos && b != std::u16string::npos && b > a)
        short_name = short_name.substr(a + 1, b - a - 1);
    text(c.cr, short_name, s + 6, h * 0.62, h * 0.34, w - s - 9, true);
    return bmp_file(w, h, 24, c.pixels());
}

bytes rubric_icon_bmp(const std::string& kind, uint32_t rgb, int size) {
    canvas c(size, size);
    colour(c.cr, 0xFFFFFF);
    cairo_paint(c.cr);
    colour(c.cr, rgb);
    // The radius is one less than half the size, which leaves a white margin of one pixel.
    cairo_arc(c.cr, size / 2.0, size / 2.0, size / 2.0 - 1, 0, 2 * kPi);
    cairo_fill(c.cr);
    colour(c.cr, 0xFFFFFF);
    emblem(c.cr, kind, size * 0.2, size * 0.2, size * 0.6);
    return bmp_file(size, size, 24, c.pixels());
}

bytes article_gif(const ad_design& d, int w, int h) {
    return banner_gif(d, w, h);
}

}  // namespace citywriter
