// Fonts and text: LOGFONTW resolved through fontconfig, GDI's height rules,
// escapement, alignment, extents, metrics and DrawTextW.
//
// Height rules: a positive lfHeight is the cell height (ascent + descent), a
// negative one the em height, 0 a default of 12 units of em; both in logical
// units.  The escapement turns the baseline counter-clockwise on the screen
// in tenths of a degree, whatever the map mode.  Text ignores the ROP2 mode,
// as in GDI.
#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/gdi/font_substitute.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/recorder.h"
#include "util/ansi.h"
#include "util/utf8.h"

using namespace gdi;

namespace {

// The vertical design metrics of a face, in font units: the ascent and
// descent GDI uses for the character cell (the OS/2 table's Windows ascent and
// descent; the horizontal header's, then FreeType's, when that is missing)
// over the em square.
struct face_metrics {
    double ascent = 0.905;  // per em
    double descent = 0.212;
};

struct face_entry {
    cairo_font_face_t* face = nullptr;
    face_metrics metrics;
    // The face at one size, kept to ask which characters it has.
    cairo_scaled_font_t* probe = nullptr;
    std::string family;
    int slant = 0, weight = 0;
};

face_metrics measure_face(cairo_font_face_t* face) {
    face_metrics m;
    cairo_matrix_t size, ctm;
    cairo_matrix_init_scale(&size, 1000, 1000);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_scaled_font_t* sf = cairo_scaled_font_create(face, &size, &ctm, o);
    cairo_font_options_destroy(o);
    bool found = false;
    if (cairo_scaled_font_status(sf) == CAIRO_STATUS_SUCCESS &&
        cairo_scaled_font_get_type(sf) == CAIRO_FONT_TYPE_FT) {
        if (FT_Face ft = cairo_ft_scaled_font_lock_face(sf)) {
            double upem = ft->units_per_EM;
            auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
            auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
            double a = 0, d = 0;
            if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
                a = os2->usWinAscent;
                d = os2->usWinDescent;
            } else if (hhea && hhea->Ascender - hhea->Descender > 0) {
                a = hhea->Ascender;
                d = -hhea->Descender;
            } else {
                a = ft->ascender;
                d = -ft->descender;
            }
            if (upem > 0 && a + d > 0) {
                m.ascent = a / upem;
                m.descent = d / upem;
                found = true;
            }
            cairo_ft_scaled_font_unlock_face(sf);
        }
    }
    if (!found && cairo_scaled_font_status(sf) == CAIRO_STATUS_SUCCESS) {
        // Not a FreeType face: its unhinted extents at a large size.
        cairo_font_extents_t fe;
        cairo_scaled_font_extents(sf, &fe);
        if (fe.ascent + fe.descent > 0) {
            m.ascent = fe.ascent / 1000;
            m.descent = fe.descent / 1000;
        }
    }
    cairo_scaled_font_destroy(sf);
    return m;
}

const face_entry& face_for(const LOGFONTW& lf) {
    // Labels ask for the same few fonts glyph after glyph: the thread's last
    // answer is kept with its key (the face name as given, italic, bold).
    // Entries of the cache are never removed, so the pointer stays valid.
    struct last_answer {
        std::u16string name;
        bool italic = false, bold = false;
        const face_entry* entry = nullptr;
    };
    thread_local last_answer last;
    const char16_t* end = std::find(lf.lfFaceName, lf.lfFaceName + LF_FACESIZE, u'\0');
    bool italic = lf.lfItalic != 0, bold = lf.lfWeight >= 600;
    if (last.entry && last.italic == italic && last.bold == bold &&
        std::u16string_view(lf.lfFaceName, std::size_t(end - lf.lfFaceName)) == last.name)
        return *last.entry;
    static std::mutex mutex;
    static std::map<std::tuple<std::string, int, int>, face_entry> cache;
    std::u16string name(lf.lfFaceName, end);
    std::string family = substitute_face(unicore::to_utf8(name));
    int slant = italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL;
    int weight = bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL;
    std::lock_guard<std::mutex> lock(mutex);
    auto key = std::make_tuple(family, slant, weight);
    auto it = cache.find(key);
    if (it == cache.end()) {
        face_entry e;
        e.face = cairo_toy_font_face_create(family.c_str(), static_cast<cairo_font_slant_t>(slant),
                                            static_cast<cairo_font_weight_t>(weight));
        e.metrics = measure_face(e.face);
        cairo_matrix_t size, ctm;
        cairo_matrix_init_scale(&size, 1000, 1000);
        cairo_matrix_init_identity(&ctm);
        cairo_font_options_t* o = cairo_font_options_create();
        e.probe = cairo_scaled_font_create(e.face, &size, &ctm, o);
        cairo_font_options_destroy(o);
        if (cairo_scaled_font_status(e.probe) != CAIRO_STATUS_SUCCESS ||
            cairo_scaled_font_get_type(e.probe) != CAIRO_FONT_TYPE_FT) {
            cairo_scaled_font_destroy(e.probe);
            e.probe = nullptr;
        }
        e.family = family;
        e.slant = slant;
        e.weight = weight;
        it = cache.emplace(key, e).first;
    }
    last.name = std::move(name);
    last.italic = italic, last.bold = bold;
    last.entry = &it->second;
    return it->second;
}

// The face fontconfig gives for a character the chosen face lacks: the
// best match of the chosen family, slant and weight among the fonts that
// have the character; null when no font has it.  Answers are kept (faces
// are never freed).
cairo_font_face_t* fallback_face(const face_entry& chosen, char32_t c) {
    static std::mutex mutex;
    static std::map<std::tuple<std::string, int, int, char32_t>, cairo_font_face_t*> cache;
    auto key = std::make_tuple(chosen.family, chosen.slant, chosen.weight, c);
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    cairo_font_face_t* face = nullptr;
    FcPattern* want = FcPatternCreate();
    FcCharSet* chars = FcCharSetCreate();
    if (want && chars) {
        FcPatternAddString(want, FC_FAMILY,
                           reinterpret_cast<const FcChar8*>(chosen.family.c_str()));
        FcPatternAddInteger(
            want, FC_SLANT,
            chosen.slant == CAIRO_FONT_SLANT_ITALIC ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddInteger(
            want, FC_WEIGHT,
            chosen.weight == CAIRO_FONT_WEIGHT_BOLD ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcCharSetAddChar(chars, c);
        FcPatternAddCharSet(want, FC_CHARSET, chars);
        FcConfigSubstitute(nullptr, want, FcMatchPattern);
        FcDefaultSubstitute(want);
        FcResult result = FcResultNoMatch;
        FcFontSet* fonts = FcFontSort(nullptr, want, FcFalse, nullptr, &result);
        for (int i = 0; fonts && i < fonts->nfont && !face; ++i) {
            FcCharSet* has = nullptr;
            if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch ||
                !FcCharSetHasChar(has, c))
                continue;
            // The font's family in the chosen slant and weight, made as the
            // chosen face is made, so that it draws as that family does.
            FcChar8* family = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch ||
                !family)
                continue;
            face = cairo_toy_font_face_create(reinterpret_cast<const char*>(family),
                                              static_cast<cairo_font_slant_t>(chosen.slant),
                                              static_cast<cairo_font_weight_t>(chosen.weight));
            if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
                cairo_font_face_destroy(face);
                face = nullptr;
            }
        }
        if (fonts) FcFontSetDestroy(fonts);
    }
    if (chars) FcCharSetDestroy(chars);
    if (want) FcPatternDestroy(want);
    cache.emplace(key, face);
    return face;
}

// A piece of a text drawn with one face: the chosen one (null) or the
// fallback for characters the chosen face lacks.
struct text_run {
    cairo_font_face_t* face = nullptr;
    std::string utf8;
};

// The code point at `i` of a UTF-8 text and its length in bytes (a damaged
// sequence counts as one byte of U+FFFD).
char32_t next_code_point(const std::string& s, std::size_t i, std::size_t* length) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
        *length = 1;
        return 0xFFFD;
    }
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            *length = 1;
            return 0xFFFD;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    *length = static_cast<std::size_t>(n);
    return c;
}

// The text cut where the face changes: characters the chosen face has (and
// those no font has) go with it, the others with their fallback face.  One
// run of the chosen face when it has every character.
std::vector<text_run> find_runs(const face_entry& chosen, const std::string& utf8) {
    std::vector<text_run> runs;
    FT_Face ft = chosen.probe ? cairo_ft_scaled_font_lock_face(chosen.probe) : nullptr;
    if (!ft) return {text_run{nullptr, utf8}};
    // Which characters the chosen face lacks (asked under the face's lock,
    // the fallbacks found after it).
    std::vector<std::pair<std::size_t, std::size_t>> pieces;  // offset, length
    std::vector<char32_t> missing;                            // 0 where present
    bool any = false;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t n = 1;
        char32_t c = next_code_point(utf8, i, &n);
        bool has = c < 0x20 || FT_Get_Char_Index(ft, c) != 0;
        pieces.emplace_back(i, n);
        missing.push_back(has ? 0 : c);
        any = any || !has;
        i += n;
    }
    cairo_ft_scaled_font_unlock_face(chosen.probe);
    if (!any) return {text_run{nullptr, utf8}};
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        cairo_font_face_t* face = missing[k] ? fallback_face(chosen, missing[k]) : nullptr;
        if (runs.empty() || runs.back().face != face) runs.push_back(text_run{face, {}});
        runs.back().utf8.append(utf8, pieces[k].first, pieces[k].second);
    }
    return runs;
}

// Runs found before, by face and text: labels cut the same few texts (often
// single glyphs along a line) over and over, and finding runs asks the face
// for every character under its lock.  At most kRunsKept texts are kept; the
// answer stays valid until the next call of the thread.
constexpr std::size_t kRunsKept = 8192;

const std::vector<text_run>& runs_of(const LOGFONTW& lf, const std::string& utf8) {
    const face_entry& chosen = face_for(lf);
    thread_local std::unordered_map<std::string, std::vector<text_run>> kept;
    thread_local std::string key;
    const face_entry* entry = &chosen;
    key.assign(reinterpret_cast<const char*>(&entry), sizeof entry);
    key += utf8;
    auto it = kept.find(key);
    if (it != kept.end()) return it->second;
    if (kept.size() >= kRunsKept) kept.clear();
    return kept.emplace(key, find_runs(chosen, utf8)).first->second;
}

// The selected font resolved for one DC, in device pixels.
struct resolved_font {
    LOGFONTW lf{};
    double em = 12;     // em size
    double xscale = 1;  // lfWidth stretch
    double ascent = 0, descent = 0;
    double angle = 0;  // radians, counter-clockwise on the screen
};

void apply_font(cairo_t* cr, const resolved_font& f, bool rotated) {
    cairo_set_font_face(cr, face_for(f.lf).face);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, f.em * f.xscale, f.em);
    if (rotated && f.angle != 0) {
        cairo_matrix_t r;
        cairo_matrix_init_rotate(&r, -f.angle);
        cairo_matrix_multiply(&m, &m, &r);
    }
    cairo_set_font_matrix(cr, &m);
    // The same options for every text; cairo copies them into the context.
    static cairo_font_options_t* const options = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        return o;
    }();
    cairo_set_font_options(cr, options);
}

// GDI's height rules on the face's design metrics: a positive height is the
// cell (ascent + descent), split between the two in the face's proportion; a
// negative height is the em, the cell then being the design ascent and
// descent at that em.  The metrics come from the face itself, never from a
// hinted tiny size (hinting rounds a 1-pixel em's ascent and descent to whole
// pixels and would make every cell-height font about half its size).
resolved_font resolve(HDC hdc) {
    resolved_font f;
    f.lf = hdc->s.font->lf;
    cairo_t* cr = hdc->context();
    double sy = std::fabs(hdc->sy()), sx = std::fabs(hdc->sx());
    const face_metrics m = face_for(f.lf).metrics;
    double cell = m.ascent + m.descent;
    if (f.lf.lfHeight > 0)
        f.em = f.lf.lfHeight * sy / cell;
    else if (f.lf.lfHeight < 0)
        f.em = -static_cast<double>(f.lf.lfHeight) * sy;
    else
        f.em = 12 * sy;
    if (f.em > 20000) f.em = 20000;
    f.ascent = m.ascent * f.em;
    f.descent = m.descent * f.em;
    if (f.lf.lfWidth > 0) {
        // lfWidth asks for an average character width; 'x' stands for it.
        cairo_save(cr);
        cairo_identity_matrix(cr);
        apply_font(cr, f, false);
        cairo_text_extents_t te;
        cairo_text_extents(cr, "x", &te);
        if (te.x_advance > 0) f.xscale = f.lf.lfWidth * sx / te.x_advance;
        cairo_restore(cr);
    }
    f.angle = f.lf.lfEscapement / 1800.0 * M_PI;
    return f;
}

// The cell in whole device pixels as GDI reports it: ascent and descent
// rounded apart; a cell height asked for is kept whole, the descent taking
// what the rounded ascent leaves.
void cell_pixels(const resolved_font& f, double* ascent, double* descent) {
    *ascent = std::round(f.ascent);
    if (f.lf.lfHeight > 0)
        *descent = std::max(0.0, std::round(f.ascent + f.descent) - *ascent);
    else
        *descent = std::round(f.descent);
}

// Sets the run's face over the font already applied (same size and matrix).
void apply_run(cairo_t* cr, const text_run& run, const resolved_font& f) {
    cairo_set_font_face(cr, run.face ? run.face : face_for(f.lf).face);
}

// The advance of the text in its runs of faces.
double advance_of_runs(HDC hdc, const resolved_font& f, const std::vector<text_run>& runs) {
    cairo_t* cr = hdc->context();
    cairo_save(cr);
    cairo_identity_matrix(cr);
    apply_font(cr, f, false);
    double w = 0;
    for (const text_run& run : runs) {
        apply_run(cr, run, f);
        cairo_text_extents_t te;
        cairo_text_extents(cr, run.utf8.c_str(), &te);
        w += te.x_advance;
    }
    cairo_restore(cr);
    return w;
}

// Advances measured before, by face, size and text: labels measure and draw
// the same few glyphs over and over.  At most kAdvancesKept are kept.
constexpr std::size_t kAdvancesKept = 8192;

// The key of a text's advance in a font (into key, whose storage is reused).
void advance_key(const resolved_font& f, const std::string& utf8, std::string* key) {
    const cairo_font_face_t* face = face_for(f.lf).face;
    key->resize(sizeof face + 2 * sizeof(double));
    std::memcpy(key->data(), &face, sizeof face);
    std::memcpy(key->data() + sizeof face, &f.em, sizeof(double));
    std::memcpy(key->data() + sizeof face + sizeof(double), &f.xscale, sizeof(double));
    *key += utf8;
}

// The advance of the text (runs: its runs of faces when known, else null).
double cached_advance(HDC hdc, const resolved_font& f, const std::string& utf8,
                      const std::vector<text_run>* runs) {
    if (utf8.empty()) return 0;
    thread_local std::unordered_map<std::string, double> advances;
    thread_local std::string key;
    advance_key(f, utf8, &key);
    auto it = advances.find(key);
    if (it != advances.end()) return it->second;
    double w = runs ? advance_of_runs(hdc, f, *runs) : advance_of_runs(hdc, f, runs_of(f.lf, utf8));
    if (advances.size() >= kAdvancesKept) advances.clear();
    advances.emplace(key, w);
    return w;
}

double advance(HDC hdc, const resolved_font& f, const std::string& utf8) {
    return cached_advance(hdc, f, utf8, nullptr);
}

void fill_quad(cairo_t* cr, const double* q, COLORREF c) {
    set_source_color(cr, c);
    cairo_move_to(cr, q[0], q[1]);
    for (int i = 1; i < 4; ++i) cairo_line_to(cr, q[2 * i], q[2 * i + 1]);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Draws text with its alignment point at device (ox, oy); returns the
// advance in device pixels.
double draw_text(HDC hdc, double ox, double oy, const std::string& utf8) {
    resolved_font f = resolve(hdc);
    // The runs of faces once, for the advance and the drawing.
    static const std::vector<text_run> none;
    const std::vector<text_run>& runs = utf8.empty() ? none : runs_of(f.lf, utf8);
    double w = cached_advance(hdc, f, utf8, &runs);
    double ascent, descent;
    cell_pixels(f, &ascent, &descent);
    UINT align = hdc->s.text_align;
    double along = (align & TA_CENTER) == TA_CENTER ? -w / 2 : (align & TA_RIGHT) ? -w : 0;
    double down = (align & TA_BASELINE) == TA_BASELINE ? 0
                  : (align & TA_BOTTOM)                ? -descent
                                                       : ascent;
    double c = std::cos(f.angle), s = std::sin(f.angle);
    // Direction of the baseline and the downward normal, on the screen.
    double ux = c, uy = -s, nx = s, ny = c;
    double bx = ox + along * ux + down * nx, by = oy + along * uy + down * ny;
    cairo_t* cr = hdc->context();
    auto corner = [&](double a, double d, double* out) {
        out[0] = bx + a * ux + d * nx;
        out[1] = by + a * uy + d * ny;
    };
    if (hdc->s.bk_mode == OPAQUE && w > 0) {
        double q[8];
        corner(0, -ascent, q);
        corner(w, -ascent, q + 2);
        corner(w, descent, q + 4);
        corner(0, descent, q + 6);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        fill_quad(cr, q, hdc->s.bk_color);
    }
    if (!utf8.empty()) {
        apply_font(cr, f, true);
        set_source_color(cr, hdc->s.text_color);
        cairo_move_to(cr, bx, by);
        // Each run advances the current point along the baseline.
        for (const text_run& run : runs) {
            apply_run(cr, run, f);
            cairo_show_text(cr, run.utf8.c_str());
        }
        cairo_new_path(cr);
    }
    double thick = std::max(1.0, std::round(f.em / 14));
    auto line_at = [&](double d) {
        double q[8];
        corner(0, d, q);
        corner(w, d, q + 2);
        corner(w, d + thick, q + 4);
        corner(0, d + thick, q + 6);
        fill_quad(cr, q, hdc->s.text_color);
    };
    if (f.lf.lfUnderline && w > 0) line_at(std::round(descent / 2));
    if (f.lf.lfStrikeOut && w > 0) line_at(-std::round(ascent / 3));
    return w;
}

}  // namespace

HFONT CreateFontIndirectW(const LOGFONTW* font) {
    if (!font) return nullptr;
    auto* f = new font_object;
    f->lf = *font;
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return f;
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strike, DWORD charset, DWORD out_precision,
                  DWORD clip_precision, DWORD quality, DWORD pitch, const char16_t* face) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strike);
    lf.lfCharSet = static_cast<BYTE>(charset);
    lf.lfOutPrecision = static_cast<BYTE>(out_precision);
    lf.lfClipPrecision = static_cast<BYTE>(clip_precision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitch);
    for (int i = 0; face && face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&lf);
}

BOOL TextOutW(HDC hdc, int x, int y, const char16_t* text, int count) {
    if (!hdc || (count > 0 && !text) || count < 0) return FALSE;
    std::u16string t(text ? text : u"", count);
    bool update = hdc->s.text_align & TA_UPDATECP;
    POINT at = update ? hdc->s.cur : POINT{x, y};
    record_call(hdc, "TextOutW", &at, 1, t);
    double w = draw_text(hdc, hdc->dev_x(at.x), hdc->dev_y(at.y), unicore::to_utf8(t));
    if (update) hdc->s.cur.x += static_cast<LONG>(std::lround(w / std::fabs(hdc->sx())));
    return TRUE;
}

BOOL TextOutA(HDC hdc, int x, int y, const char* text, int count) {
    if (count < 0 || (count > 0 && !text)) return FALSE;
    std::u16string w = unicore::ansi_to_wide(std::string_view(text ? text : "", count));
    return TextOutW(hdc, x, y, w.data(), static_cast<int>(w.size()));
}

BOOL GetTextExtentPoint32W(HDC hdc, const char16_t* text, int count, SIZE* size) {
    if (!hdc || !size || count < 0 || (count > 0 && !text)) return FALSE;
    resolved_font f = resolve(hdc);
    double w = advance(hdc, f, unicore::to_utf8(std::u16string_view(text ? text : u"", count)));
    size->cx = static_cast<LONG>(std::lround(w / std::fabs(hdc->sx())));
    double a, d;
    cell_pixels(f, &a, &d);
    size->cy = static_cast<LONG>(std::lround((a + d) / std::fabs(hdc->sy())));
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC hdc, const char* text, int count, SIZE* size) {
    if (count < 0 || (count > 0 && !text)) return FALSE;
    std::u16string w = unicore::ansi_to_wide(std::string_view(text ? text : "", count));
    return GetTextExtentPoint32W(hdc, w.data(), static_cast<int>(w.size()), size);
}

BOOL GetTextExtentExPointW(HDC hdc, const char16_t* text, int count, int max_extent, INT* fit,
                           INT* dx, SIZE* size) {
    if (!hdc || count < 0 || (count > 0 && !text)) return FALSE;
    std::u16string_view t(text ? text : u"", count);
    resolved_font f = resolve(hdc);
    double sx = std::fabs(hdc->sx());
    // One pass over the glyphs: their origins are the prefix extents (the
    // toy font API maps each code point to one glyph, without shaping).
    std::vector<double> ends;
    std::string utf8 = unicore::to_utf8(t);
    if (!utf8.empty()) {
        cairo_t* cr = hdc->context();
        cairo_save(cr);
        cairo_identity_matrix(cr);
        apply_font(cr, f, false);
        double start = 0;
        for (const text_run& run : runs_of(f.lf, utf8)) {
            apply_run(cr, run, f);
            cairo_scaled_font_t* sf = cairo_get_scaled_font(cr);
            cairo_glyph_t* glyphs = nullptr;
            int n = 0;
            if (cairo_scaled_font_text_to_glyphs(
                    sf, 0, 0, run.utf8.data(), static_cast<int>(run.utf8.size()), &glyphs, &n,
                    nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS) {
                cairo_text_extents_t te;
                cairo_scaled_font_glyph_extents(sf, glyphs, n, &te);
                for (int i = 1; i < n; ++i) ends.push_back(start + glyphs[i].x);
                ends.push_back(start + te.x_advance);
                start += te.x_advance;
                cairo_glyph_free(glyphs);
            }
        }
        cairo_restore(cr);
    }
    // Code points to UTF-16 units: both halves of a pair end where the pair does.
    int at = 0, fits = 0;
    for (int i = 0; i < count; ++i) {
        bool lead = t[i] >= 0xD800 && t[i] <= 0xDBFF && i + 1 < count;
        double e = at < static_cast<int>(ends.size()) ? ends[at] : (ends.empty() ? 0 : ends.back());
        INT v = static_cast<INT>(std::lround(e / sx));
        if (dx) dx[i] = v;
        if (lead && dx) dx[i + 1] = v;
        if (max_extent < 0 || v <= max_extent) fits = i + (lead ? 2 : 1);
        if (lead) ++i;
        ++at;
    }
    if (fit) *fit = fits;
    if (size) return GetTextExtentPoint32W(hdc, text, count, size);
    return TRUE;
}

BOOL GetTextExtentExPointA(HDC hdc, const char* text, int count, int max_extent, INT* fit, INT* dx,
                           SIZE* size) {
    if (count < 0 || (count > 0 && !text)) return FALSE;
    // Windows-1251 maps every byte to one UTF-16 unit.
    std::u16string w = unicore::ansi_to_wide(std::string_view(text ? text : "", count));
    return GetTextExtentExPointW(hdc, w.data(), static_cast<int>(w.size()), max_extent, fit, dx,
                                 size);
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm) {
    if (!hdc || !tm) return FALSE;
    resolved_font f = resolve(hdc);
    double sy = std::fabs(hdc->sy()), sx = std::fabs(hdc->sx());
    auto ly = [&](double v) { return static_cast<LONG>(std::lround(v / sy)); };
    *tm = TEXTMETRICW{};
    double a, d;
    cell_pixels(f, &a, &d);
    tm->tmAscent = ly(a);
    tm->tmHeight = ly(a + d);
    tm->tmDescent = tm->tmHeight - tm->tmAscent;
    tm->tmInternalLeading = std::max<LONG>(0, tm->tmHeight - ly(f.em));
    tm->tmAveCharWidth = static_cast<LONG>(std::lround(advance(hdc, f, "x") / sx));
    tm->tmMaxCharWidth = static_cast<LONG>(std::lround(advance(hdc, f, "W") / sx));
    tm->tmWeight = f.lf.lfWeight ? f.lf.lfWeight : FW_NORMAL;
    tm->tmItalic = f.lf.lfItalic;
    tm->tmUnderlined = f.lf.lfUnderline;
    tm->tmStruckOut = f.lf.lfStrikeOut;
    tm->tmCharSet = f.lf.lfCharSet;
    return TRUE;
}

int DrawTextW(HDC hdc, const char16_t* text, int count, RECT* rect, UINT format) {
    if (!hdc || !rect || (!text && count != 0)) return 0;
    std::u16string all =
        count < 0 ? std::u16string(text) : std::u16string(text ? text : u"", count);
    POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    record_call(hdc, "DrawTextW", corners, 2, all);
    // '&' marks a mnemonic and "&&" is a plain '&' unless DT_NOPREFIX.
    if (!(format & DT_NOPREFIX)) {
        std::u16string out;
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i] == u'&' && i + 1 < all.size())
                ++i;
            else if (all[i] == u'&')
                continue;
            out += all[i];
        }
        all = out;
    }
    std::vector<std::u16string> lines;
    if (format & DT_SINGLELINE) {
        std::u16string one;
        for (char16_t c : all)
            if (c != u'\n' && c != u'\r') one += c;
        lines.push_back(one);
    } else {
        std::u16string cur;
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i] == u'\r') continue;
            if (all[i] == u'\n') {
                lines.push_back(cur);
                cur.clear();
            } else {
                cur += all[i];
            }
        }
        lines.push_back(cur);
    }
    TEXTMETRICW tm;
    GetTextMetricsW(hdc, &tm);
    int line_h = tm.tmHeight;
    int total_h = line_h * static_cast<int>(lines.size());
    int max_w = 0;
    std::vector<int> widths;
    for (auto& l : lines) {
        SIZE sz{0, 0};
        GetTextExtentPoint32W(hdc, l.data(), static_cast<int>(l.size()), &sz);
        widths.push_back(sz.cx);
        max_w = std::max(max_w, static_cast<int>(sz.cx));
    }
    if (format & DT_CALCRECT) {
        rect->right = rect->left + max_w;
        rect->bottom = rect->top + total_h;
        return total_h;
    }
    int y = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - line_h) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - line_h;
    }
    SaveDC(hdc);
    if (!(format & DT_NOCLIP))
        IntersectClipRect(hdc, rect->left, rect->top, rect->right, rect->bottom);
    SetTextAlign(hdc, TA_TOP | TA_LEFT);
    for (size_t i = 0; i < lines.size(); ++i) {
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (rect->right - rect->left - widths[i]) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - widths[i];
        double ox = hdc->dev_x(x), oy = hdc->dev_y(y);
        draw_text(hdc, ox, oy, unicore::to_utf8(lines[i]));
        y += line_h;
    }
    RestoreDC(hdc, -1);
    return total_h;
}
