/*
 * Answers the layout engine's requests for measuring and painting with GDI calls. A font made by
 * create_font travels through the engine as an integer handle, comes back to text_width, draw_text
 * and draw_list_marker, and must be released by delete_font. Measuring uses the container's own
 * memory DC and a width cache shared by the process, while painting uses the DC passed to each
 * call. Clips instead act on the DC given to begin_draw, so drawing that clips has to run between
 * begin_draw and end_draw. Pictures are looked up by name at the moment they are measured or
 * painted.
 */
#include "platform/html/gdi_container.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/html/image_source.h"
#include "platform/win32/window.h"
#include "util/text.h"
#include "util/utf8.h"

namespace html {

namespace {

// In pixels, since create_font uses the size it is given as a pixel em height.
constexpr int kDefaultFontSize = 12;
constexpr char kDefaultFontName[] = "Tahoma";

// The first family of a CSS font-family list, generic families mapped to the
// Windows faces the drawing layer knows.
std::u16string first_family(const char* list) {
    // A null list becomes an empty one and ends up as the default face. For example, "'Segoe UI',
    // serif" is cut at the comma, loses its quotes and gives Segoe UI; the later families are not
    // tried.
    std::string all = list ? list : "";
    std::string first = all.substr(0, all.find(','));
    auto trim = [](std::string s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '"' || s.front() == '\''))
            s.erase(s.begin());
        while (!s.empty() && (s.back() == ' ' || s.back() == '"' || s.back() == '\'')) s.pop_back();
        return s;
    };
    first = trim(first);
    std::string key = first;
    // Only the comparison key is lowered, so a family that is not generic keeps the spelling of
    // the document.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (key == "sans-serif" || key == "cursive" || key == "fantasy" || key == "system-ui")
        first = "Arial";
    else if (key == "serif")
        first = "Times New Roman";
    else if (key == "monospace")
        first = "Courier New";
    else if (first.empty())
        first = kDefaultFontName;
    return unicore::from_utf8(first);
}

// Widths of texts per font, shared by every document of the process (a
// callout and its measuring copy lay out the same words); emptied when it
// holds too much.
struct width_cache {
    // Both limits are tested before an insertion, so the cache may pass them by one entry before
    // the next new text empties it.
    static constexpr std::size_t kMaxEntries = 200000;
    static constexpr std::size_t kMaxBytes = 16u << 20;
    std::mutex mutex;
    std::unordered_map<std::string, int> widths;
    std::size_t bytes = 0;
};

// The drawing layer keeps every face it is asked for; documents may name
// any number of them.  The first faces documents name are used as named,
// later new ones get the default face.
std::u16string bounded_face(std::u16string face) {
    // Names are compared in lower case, so "Arial" and "ARIAL" take one slot. After 64 different
    // names a new one gets the default face, while the names already seen keep working. The list
    // is static and never shrinks, so the limit holds for the whole process and not per document.
    constexpr std::size_t kMaxFaces = 64;
    static std::mutex mutex;
    static std::vector<std::u16string> seen;
    std::u16string key = unicore::to_lower_copy(face);
    // The lock covers both the search and the insertion; otherwise two threads could add the same
    // name twice or pass the limit.
    std::lock_guard<std::mutex> lock(mutex);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) return face;
    if (seen.size() >= kMaxFaces) return unicore::from_utf8(kDefaultFontName);
    seen.push_back(std::move(key));
    return face;
}
width_cache& widths() {
    static width_cache c;
    return c;
}

COLORREF colorref(const litehtml::web_color& c) {
    return RGB(c.red, c.green, c.blue);
}

// Positive k moves each channel towards white by that share of the remaining distance, negative k
// scales it towards black. A channel of 100 becomes 193 with k = 0.6 and 60 with k = -0.4.
COLORREF shade(COLORREF c, double k) {
    auto ch = [&](BYTE v) {
        double x = k >= 0 ? v + (255 - v) * k : v * (1 + k);
        return static_cast<BYTE>(std::clamp(x, 0.0, 255.0));
    };
    return RGB(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c)));
}

void fill(HDC dc, LONG l, LONG t, LONG r, LONG b, COLORREF c) {
    // Empty or inverted rectangles are dropped here, so callers may pass zero-width strips.
    // FillRect leaves out the right and bottom edges, which lets adjoining strips share a
    // coordinate without overlapping.
    if (l >= r || t >= b) return;
    RECT rc{l, t, r, b};
    HBRUSH br = CreateSolidBrush(c);
    FillRect(dc, &rc, br);
    DeleteObject(br);
}

enum class side { top, right, bottom, left };

// One side of a border, in its own rectangle.
void draw_side(HDC dc, const RECT& r, const litehtml::border& b, side s) {
    // The positive width is also what keeps the dash loops below moving, because their step is a
    // multiple of it.
    if (b.width <= 0 || b.color.alpha == 0) return;
    COLORREF c = colorref(b.color);
    bool horizontal = s == side::top || s == side::bottom;
    bool first = s == side::top || s == side::left;  // the light sides of an outset
    switch (b.style) {
        case litehtml::border_style_none:
        case litehtml::border_style_hidden:
            return;
        case litehtml::border_style_dotted:
        case litehtml::border_style_dashed: {
            // Dots are squares as long as the border is thick, dashes three times that, with gaps
            // of equal length. A width of 3 gives dots of 3 every 6 pixels and dashes of 9 every
            // 18; the last one is cut at the end of the side.
            int seg = b.style == litehtml::border_style_dotted ? b.width : 3 * b.width;
            if (horizontal) {
                for (LONG x = r.left; x < r.right; x += 2 * seg)
                    fill(dc, x, r.top, std::min<LONG>(x + seg, r.right), r.bottom, c);
            } else {
                for (LONG y = r.top; y < r.bottom; y += 2 * seg)
                    fill(dc, r.left, y, r.right, std::min<LONG>(y + seg, r.bottom), c);
            }
            return;
        }
        case litehtml::border_style_double: {
            int third = b.width / 3;
            // Borders of 1 or 2 pixels have no room for two lines and a gap, so they leave the
            // switch and are filled solid. A width of 5 gives two lines of 1 pixel with 3 between
            // them.
            if (third < 1) break;
            if (horizontal) {
                fill(dc, r.left, r.top, r.right, r.top + third, c);
                fill(dc, r.left, r.bottom - third, r.right, r.bottom, c);
            } else {
                fill(dc, r.left, r.top, r.left + third, r.bottom, c);
                fill(dc, r.right - third, r.top, r.right, r.bottom, c);
            }
            return;
        }
        case litehtml::border_style_inset:
        case litehtml::border_style_outset: {
            // An outset has light top and left sides and dark bottom and right ones. An inset
            // flips the comparison, and so the colours.
            bool light = (b.style == litehtml::border_style_outset) == first;
            fill(dc, r.left, r.top, r.right, r.bottom, light ? shade(c, 0.6) : shade(c, -0.4));
            return;
        }
        case litehtml::border_style_groove:
        case litehtml::border_style_ridge: {
            // Here a is the colour of the outer half and z that of the inner half. The outer half
            // comes first in coordinates on the top and left sides and last on the others, hence
            // the swap by first in the fills. A ridge is light outside at the top and dark outside
            // at the bottom; a groove is the reverse.
            bool outer_light = (b.style == litehtml::border_style_ridge) == first;
            COLORREF a = outer_light ? shade(c, 0.6) : shade(c, -0.4);
            COLORREF z = outer_light ? shade(c, -0.4) : shade(c, 0.6);
            if (horizontal) {
                LONG mid = r.top + (r.bottom - r.top) / 2;
                fill(dc, r.left, r.top, r.right, mid, first ? a : z);
                fill(dc, r.left, mid, r.right, r.bottom, first ? z : a);
            } else {
                LONG mid = r.left + (r.right - r.left) / 2;
                fill(dc, r.left, r.top, mid, r.bottom, first ? a : z);
                fill(dc, mid, r.top, r.right, r.bottom, first ? z : a);
            }
            return;
        }
        default:
            break;
    }
    fill(dc, r.left, r.top, r.right, r.bottom, c);
}

// Takes the largest value that still fits, again and again; the subtractive pairs in the table
// make this give the usual form, so 1994 becomes m, cm, xc, iv. Numbers outside 1 to 3999 are
// clamped, so 0 prints as i.
std::string roman(int n, bool upper) {
    static const struct {
        int v;
        const char* s;
    } table[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                 {90, "xc"},  {50, "l"},   {40, "xl"}, {10, "x"},   {9, "ix"},
                 {5, "v"},    {4, "iv"},   {1, "i"}};
    std::string out;
    n = std::clamp(n, 1, 3999);
    for (const auto& e : table)
        while (n >= e.v) {
            out += e.s;
            n -= e.v;
        }
    if (upper)
        for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string alpha(int n, bool upper) {
    std::string out;
    n = std::max(n, 1);
    while (n > 0) {
        // The letters count from 1 and have no zero digit, so one is taken off before each
        // division. For 28: 27 % 26 gives b and leaves 1, then 0 gives a, so the result is "ab".
        // Without the step, 26 would not come out as z.
        --n;
        out.insert(out.begin(), static_cast<char>((upper ? 'A' : 'a') + n % 26));
        n /= 26;
    }
    return out;
}

}  // namespace

// Allocated by create_font and owned by whoever holds the handle until delete_font. The key leaves
// out underline and strikeout, so decorated and plain variants of a font share their cached
// widths.
struct gdi_container::font {
    HFONT handle = nullptr;
    std::string key;  // the LOGFONT fields, for the width cache
    int ascent = 0, descent = 0;
};

gdi_container::gdi_container() {
    measure_dc_ = CreateCompatibleDC(nullptr);
}

gdi_container::~gdi_container() {
    // The DC gets its original font back before it goes, so that no document font is still
    // selected in it.
    if (measure_old_font_) SelectObject(measure_dc_, measure_old_font_);
    DeleteDC(measure_dc_);
}

void gdi_container::set_images(std::shared_ptr<const image_source> images) {
    images_ = std::move(images);
    // The same name may mean another picture in the new source, so nothing kept for the old one
    // may remain.
    pictures_.clear();
}

std::shared_ptr<const imaging::picture> gdi_container::find_picture(const std::string& name) const {
    if (!images_ || name.empty()) return nullptr;
    return images_->find_image(name);
}

void gdi_container::begin_draw(HDC dc) {
    draw_dc_ = dc;
    clip_depth_ = 0;
}

// The clips must be undone while draw_dc_ is still set: del_clip returns without lowering the
// depth when there is no DC, and this loop would then not end.
void gdi_container::end_draw() {
    while (clip_depth_ > 0) del_clip();
    draw_dc_ = nullptr;
}

// Builds what draw_background takes apart. Mode 'E' with insets 3, 4, 5, 6 and the name "box"
// gives \x01, "E,3,4,5,6", \x01, "box". The leading control character is what tells a marker from
// a plain image name.
std::string gdi_container::background_marker(char mode, const int insets[4],
                                             const std::string& name) {
    std::string m = "\x01";
    m += mode;
    for (int i = 0; i < 4; ++i) {
        m += ',';
        m += std::to_string(insets[i]);
    }
    m += '\x01';
    m += name;
    return m;
}

litehtml::uint_ptr gdi_container::create_font(const char* face, int size, int weight,
                                              litehtml::font_style italic, unsigned int decoration,
                                              litehtml::font_metrics* fm) {
    LOGFONTW lf{};
    // A negative height asks GDI for the em height instead of the cell height. The lower clamp
    // matters because GDI takes a height of 0 as a request for its default size.
    lf.lfHeight = -std::clamp(size, 1, 2000);
    lf.lfWeight = std::clamp(weight, 100, 900);
    lf.lfItalic = italic == litehtml::fontStyleItalic ? 1 : 0;
    lf.lfUnderline = (decoration & litehtml::font_decoration_underline) ? 1 : 0;
    lf.lfStrikeOut = (decoration & litehtml::font_decoration_linethrough) ? 1 : 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::u16string family = bounded_face(first_family(face));
    // At most LF_FACESIZE - 1 characters are copied, so the zeroed structure keeps its terminator;
    // longer names are cut.
    for (std::size_t i = 0; i < family.size() && i + 1 < LF_FACESIZE; ++i)
        lf.lfFaceName[i] = family[i];
    auto* f = new font;
    f->handle = CreateFontIndirectW(&lf);
    f->key = unicore::to_utf8(family) + '/' + std::to_string(lf.lfHeight) + '/' +
             std::to_string(lf.lfWeight) + '/' + std::to_string(lf.lfItalic);
    HGDIOBJ old = SelectObject(measure_dc_, f->handle);
    // Only the first selection brings out the DC's original font; later ones return fonts of
    // documents, which must not be remembered as the one to restore.
    if (!measure_old_font_) measure_old_font_ = old;
    TEXTMETRICW tm{};
    GetTextMetricsW(measure_dc_, &tm);
    f->ascent = tm.tmAscent;
    f->descent = tm.tmDescent;
    if (fm) {
        fm->ascent = tm.tmAscent;
        fm->descent = tm.tmDescent;
        fm->height = tm.tmHeight;
        // The x-height is estimated as 0.52 of the ascent and never falls below 1. An ascent of 13
        // gives 6.76, rounded to 7.
        fm->x_height = std::max(1, static_cast<int>(std::lround(tm.tmAscent * 0.52)));
        // Spaces need drawing only when a line runs under or through them; otherwise they leave no
        // mark.
        fm->draw_spaces = lf.lfUnderline || lf.lfStrikeOut;
    }
    return reinterpret_cast<litehtml::uint_ptr>(f);
}

void gdi_container::delete_font(litehtml::uint_ptr handle) {
    auto* f = reinterpret_cast<font*>(handle);
    if (!f) return;
    // GDI does not delete a font that is selected in a DC, and this one may be the last that was
    // measured. The original font goes back first, and clearing the field makes the next selection
    // save it again.
    if (measure_old_font_) {
        SelectObject(measure_dc_, measure_old_font_);
        measure_old_font_ = nullptr;
    }
    DeleteObject(f->handle);
    delete f;
}

// Looks the text up under the font's key and measures only on a miss. The separator keeps the end
// of the font key apart from the start of the text. A null font or text and an empty text have
// width 0.
int gdi_container::text_width(const char* text, litehtml::uint_ptr handle) {
    auto* f = reinterpret_cast<font*>(handle);
    if (!f || !text || !*text) return 0;
    std::string key = f->key;
    key += '\x1f';
    key += text;
    width_cache& cache = widths();
    {
        // The lock is dropped while GDI measures, so other threads can use the cache meanwhile.
        // Two of them may measure the same text; emplace then keeps the entry that came first, and
        // both widths are the same. The lock guards the cache only, not this container's measuring
        // DC.
        std::lock_guard<std::mutex> lock(cache.mutex);
        auto it = cache.widths.find(key);
        if (it != cache.widths.end()) return it->second;
    }
    std::u16string w = unicore::from_utf8(text);
    HGDIOBJ old = SelectObject(measure_dc_, f->handle);
    if (!measure_old_font_) measure_old_font_ = old;
    SIZE sz{0, 0};
    GetTextExtentPoint32W(measure_dc_, w.data(), static_cast<int>(w.size()), &sz);
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (cache.widths.size() >= width_cache::kMaxEntries || cache.bytes >= width_cache::kMaxBytes) {
        cache.widths.clear();
        cache.bytes = 0;
    }
    // The size is an estimate: the key's length plus a fixed allowance for each entry.
    cache.bytes += key.size() + 32;
    cache.widths.emplace(std::move(key), sz.cx);
    return sz.cx;
}

void gdi_container::draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr handle,
                              litehtml::web_color color, const litehtml::position& pos) {
    auto* f = reinterpret_cast<font*>(handle);
    HDC dc = reinterpret_cast<HDC>(hdc);
    if (!dc || !f || !text || color.alpha == 0) return;
    std::u16string w = unicore::from_utf8(text);
    if (w.empty()) return;
    HGDIOBJ old = SelectObject(dc, f->handle);
    COLORREF old_color = SetTextColor(dc, colorref(color));
    int old_mode = SetBkMode(dc, TRANSPARENT);
    UINT old_align = SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    // With baseline alignment, y is the baseline, which lies one descent above the bottom of the
    // box: a bottom of 20 and a descent of 4 put it at 16. The settings changed above are put back
    // afterwards because the DC belongs to the caller.
    TextOutW(dc, pos.x, pos.bottom() - f->descent, w.data(), static_cast<int>(w.size()));
    SetTextAlign(dc, old_align);
    SetBkMode(dc, old_mode);
    SetTextColor(dc, old_color);
    SelectObject(dc, old);
}

int gdi_container::pt_to_px(int pt) const {
    // A fixed 96 pixels per inch, the same resolution get_media_features reports, so 12pt is 16px
    // whatever the DC.
    return static_cast<int>(std::lround(pt * 96.0 / 72.0));
}

int gdi_container::get_default_font_size() const {
    return kDefaultFontSize;
}

const char* gdi_container::get_default_font_name() const {
    return kDefaultFontName;
}

void gdi_container::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
    HDC dc = reinterpret_cast<HDC>(hdc);
    if (!dc) return;
    const litehtml::position& p = marker.pos;
    if (!marker.image.empty()) {
        // A marker image is drawn at its natural size from the corner of the marker box. When no
        // surface can be had for it, the marker type below is used instead.
        if (cairo_surface_t* s = pictures_.surface(find_picture(marker.image))) {
            draw_picture(dc, s,
                         RECT{p.x, p.y, p.x + cairo_image_surface_get_width(s),
                              p.y + cairo_image_surface_get_height(s)});
            return;
        }
    }
    COLORREF c = colorref(marker.color);
    switch (marker.marker_type) {
        case litehtml::list_style_type_none:
            return;
        case litehtml::list_style_type_circle:
        case litehtml::list_style_type_disc: {
            HBRUSH b = marker.marker_type == litehtml::list_style_type_disc
                           ? CreateSolidBrush(c)
                           : static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
            HPEN pen = CreatePen(PS_SOLID, 1, c);
            HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, pen);
            Ellipse(dc, p.x, p.y, p.right(), p.bottom());
            // The old brush and pen go back before the deletions, since GDI objects must not be
            // deleted while selected. For a circle, b is a stock brush, on which DeleteObject has
            // no effect.
            SelectObject(dc, ob);
            SelectObject(dc, op);
            DeleteObject(pen);
            DeleteObject(b);
            return;
        }
        case litehtml::list_style_type_square:
            fill(dc, p.x, p.y, p.right(), p.bottom(), c);
            return;
        default:
            break;
    }
    // Numbered markers: the number and a dot, right-aligned before the item.
    std::string text;
    switch (marker.marker_type) {
        case litehtml::list_style_type_lower_alpha:
        case litehtml::list_style_type_lower_latin:
            text = alpha(marker.index, false);
            break;
        case litehtml::list_style_type_upper_alpha:
        case litehtml::list_style_type_upper_latin:
            text = alpha(marker.index, true);
            break;
        case litehtml::list_style_type_lower_roman:
            text = roman(marker.index, false);
            break;
        case litehtml::list_style_type_upper_roman:
            text = roman(marker.index, true);
            break;
        default:
            text = std::to_string(marker.index);
            break;
    }
    text += '.';
    // The metrics of the font are read directly below, so a marker without one ends here.
    if (!marker.font) return;
    int w = text_width(text.c_str(), marker.font);
    // The text ends half a marker width before the box's right edge: with right 40, width 10 and
    // text 12 wide it runs from 23 to 35.
    litehtml::position at(p.right() - w - p.width / 2, p.y, w, p.height);
    auto* f = reinterpret_cast<font*>(marker.font);
    at.height = f->ascent + f->descent;
    // Moves the box down by half the descent, so that draw_text puts the baseline about half a
    // descent above the marker's bottom. With bottom 20, ascent 12 and descent 4 the box runs from
    // 6 to 22 and the baseline is 18.
    at.y = p.bottom() - at.height + f->descent / 2;
    draw_text(hdc, text.c_str(), marker.font, marker.color, at);
}

void gdi_container::load_image(const char*, const char*, bool) {
    // Images come from the image source when drawn; nothing is loaded.
}

void gdi_container::get_image_size(const char* src, const char*, litehtml::size& sz) {
    // The size is reset first, so an unknown or empty picture reports zero in both directions.
    sz = litehtml::size();
    auto p = find_picture(src ? src : "");
    if (p && !p->empty()) {
        sz.width = p->width;
        sz.height = p->height;
    }
}

// Paints the colour first and the picture over it. The image name may carry a marker made by
// background_marker, which selects nine-slice or stretched drawing; a plain name is tiled by the
// CSS repeat, position and size.
void gdi_container::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
    HDC dc = reinterpret_cast<HDC>(hdc);
    if (!dc) return;
    const litehtml::position& c = bg.clip_box;
    RECT area{c.x, c.y, c.right(), c.bottom()};
    if (bg.is_root) {
        // The root's background covers the whole visible canvas.
        RECT box;
        if (GetClipBox(dc, &box) != ERROR) UnionRect(&area, &area, &box);
    }
    if (bg.color.alpha > 0) fill_alpha(dc, area, colorref(bg.color), bg.color.alpha);
    if (bg.image.empty()) return;

    std::string name = bg.image;
    char mode = 0;
    int insets[4] = {0, 0, 0, 0};
    // A name that starts like a marker but has no second \x01 is left whole and treated as a plain
    // name.
    if (name.size() > 2 && name[0] == '\x01') {
        std::size_t end = name.find('\x01', 1);
        if (end != std::string::npos) {
            std::string repeat = name.substr(1, end - 1);
            mode = repeat.empty() ? 0 : repeat[0];
            std::size_t at = 1;
            // Each turn starts at a comma and reads up to the next one. For "E,3,4,5,6" the commas
            // are at 1, 3, 5 and 7; the last number has none after it and runs to the end. Insets
            // that are missing stay 0.
            for (int i = 0; i < 4 && at < repeat.size() && repeat[at] == ','; ++i) {
                std::size_t next = repeat.find(',', at + 1);
                insets[i] = std::atoi(repeat.substr(at + 1, next - at - 1).c_str());
                at = next == std::string::npos ? repeat.size() : next;
            }
            name = name.substr(end + 1);
        }
    }
    cairo_surface_t* s = pictures_.surface(find_picture(name));
    if (!s) return;
    // The save and restore are paired within this call, so the levels counted by set_clip stay in
    // step.
    SaveDC(dc);
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    // Expanded and stretched pictures fit the element's own box, even for a root whose area was
    // widened to the canvas above; tiles fill the widened area.
    RECT box{c.x, c.y, c.right(), c.bottom()};
    if (mode == 'E') {
        draw_picture_nine(dc, s, insets[0], insets[1], insets[2], insets[3], box);
    } else if (mode == 'S') {
        draw_picture(dc, s, box);
    } else {
        // Width and height fall back to the picture's natural size independently, each when the
        // engine gives no positive value.
        int w = bg.image_size.width > 0 ? bg.image_size.width : cairo_image_surface_get_width(s);
        int h = bg.image_size.height > 0 ? bg.image_size.height : cairo_image_surface_get_height(s);
        bool rx = bg.repeat == litehtml::background_repeat_repeat ||
                  bg.repeat == litehtml::background_repeat_repeat_x;
        bool ry = bg.repeat == litehtml::background_repeat_repeat ||
                  bg.repeat == litehtml::background_repeat_repeat_y;
        draw_picture_tiled(dc, s, bg.position_x, bg.position_y, w, h, rx, ry, area);
    }
    RestoreDC(dc, -1);
}

void gdi_container::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b,
                                 const litehtml::position& p, bool) {
    HDC dc = reinterpret_cast<HDC>(hdc);
    if (!dc) return;
    int t = std::max(0, b.top.width), bt = std::max(0, b.bottom.width);
    int l = std::max(0, b.left.width), r = std::max(0, b.right.width);
    // The top and bottom sides take the full width, corners included, and the left and right ones
    // fill the height between them, so no pixel is painted twice at the corners. In a box 50 high
    // with 2-pixel borders the left side runs from 2 to 48.
    draw_side(dc, RECT{p.x, p.y, p.right(), p.y + t}, b.top, side::top);
    draw_side(dc, RECT{p.x, p.bottom() - bt, p.right(), p.bottom()}, b.bottom, side::bottom);
    draw_side(dc, RECT{p.x, p.y + t, p.x + l, p.bottom() - bt}, b.left, side::left);
    draw_side(dc, RECT{p.right() - r, p.y + t, p.right(), p.bottom() - bt}, b.right, side::right);
}

void gdi_container::set_caption(const char*) {}
void gdi_container::set_base_url(const char*) {}
void gdi_container::link(const std::shared_ptr<litehtml::document>&,
                         const litehtml::element::ptr&) {}

void gdi_container::on_anchor_click(const char*, const litehtml::element::ptr&) {
    // Clicks are resolved by the view from its own element tree (behaviours).
}

void gdi_container::set_cursor(const char* cursor) {
    if (on_cursor) on_cursor(cursor ? cursor : "auto");
}

// Capitalizing changes the first UTF-16 unit only and leaves the rest as written. Other transforms
// return before the text is converted back.
void gdi_container::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
    std::u16string w = unicore::from_utf8(text);
    if (w.empty()) return;
    switch (tt) {
        case litehtml::text_transform_uppercase:
            w = unicore::to_upper_copy(w);
            break;
        case litehtml::text_transform_lowercase:
            w = unicore::to_lower_copy(w);
            break;
        case litehtml::text_transform_capitalize:
            w[0] = unicore::to_upper_char(w[0]);
            break;
        default:
            return;
    }
    text = unicore::to_utf8(w);
}

void gdi_container::import_css(litehtml::tstring& text, const litehtml::tstring&,
                               litehtml::tstring&) {
    // Style sheets are never fetched.
    text.clear();
}

void gdi_container::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&,
                             bool valid_x, bool valid_y) {
    if (!draw_dc_) return;
    // Each clip saves the DC state first, because IntersectClipRect can only narrow the region;
    // restoring that state is how del_clip widens it again. Clips therefore nest and are undone
    // last to first.
    SaveDC(draw_dc_);
    ++clip_depth_;
    // Stands for no limit on an axis the engine marks as not valid, so only the other axis is
    // clipped. The clip is a plain rectangle; the radii are not used.
    constexpr int kFar = 1 << 24;
    IntersectClipRect(draw_dc_, valid_x ? pos.x : -kFar, valid_y ? pos.y : -kFar,
                      valid_x ? pos.right() : kFar, valid_y ? pos.bottom() : kFar);
}

void gdi_container::del_clip() {
    if (!draw_dc_ || clip_depth_ <= 0) return;
    RestoreDC(draw_dc_, -1);
    --clip_depth_;
}

void gdi_container::get_client_rect(litehtml::position& client) const {
    client = litehtml::position(0, 0, std::max(0, view_w_), std::max(0, view_h_));
}

std::shared_ptr<litehtml::element> gdi_container::create_element(
    const char*, const litehtml::string_map&, const std::shared_ptr<litehtml::document>&) {
    // Null tells the engine to make its own element for the tag.
    return nullptr;
}

void gdi_container::get_media_features(litehtml::media_features& media) const {
    media.type = print_ ? litehtml::media_type_print : litehtml::media_type_screen;
    media.width = view_w_;
    media.height = view_h_;
    // On paper the viewport serves as the device too, so media queries about the device do not
    // depend on the screen.
    media.device_width = print_ ? view_w_ : GetSystemMetrics(SM_CXSCREEN);
    media.device_height = print_ ? view_h_ : GetSystemMetrics(SM_CYSCREEN);
    media.color = 8;
    media.color_index = 0;
    media.monochrome = 0;
    media.resolution = 96;
}

void gdi_container::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
    language = "ru";
    culture = "RU";
}

}  // namespace html
