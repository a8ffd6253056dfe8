/*
 * Loads skins from INI text and PNG resources, and paints toolbars, menus, edit fields, tool tips
 * and the ribbon with them. A theme holds the parsed INI entries and hands out colours and images
 * by name, decoding an image at its first request. The paint manager starts from built-in colours
 * and copies the theme's values over them in RefreshMetrics, which has to run after each load,
 * because its drawing methods mostly read the copied table. Ribbon colours skip that table and are
 * looked up in the theme on each call. The drawing methods fill first, then add borders, then
 * text, so later steps cover earlier ones.
 */
#include "platform/toolkit/paint_manager.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "platform/toolkit/draw.h"
#include "resources/builtin_resources.h"

using namespace xtp_draw;

// ---- images -------------------------------------------------------------------

CXTPResourceImage::CXTPResourceImage(imaging::picture p) : picture_(std::move(p)) {}

// The cached bitmaps belong to this object, so none of them may still be selected into a DC when
// it goes away.
CXTPResourceImage::~CXTPResourceImage() {
    for (auto& [c, b] : bitmaps_) DeleteObject(b);
}

// Images of a strip are stacked from top to bottom at equal height. A picture 60 high with a count
// of 3 gives index 1 the rows 20 to 40. An index out of range takes the nearest image, and a count
// of zero or less means the whole picture.
RECT CXTPResourceImage::GetSource(int index, int count) const {
    if (count <= 0) count = 1;
    int h = picture_.height / count;
    index = std::clamp(index, 0, count - 1);
    return RECT{0, index * h, picture_.width, (index + 1) * h};
}

// One bitmap is built per transparent colour and then reused. The caller must not delete it.
HBITMAP CXTPResourceImage::bitmap(COLORREF transparent) const {
    auto it = bitmaps_.find(transparent);
    if (it != bitmaps_.end()) return it->second;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = picture_.width;
    // A negative height makes the rows run from top to bottom, so the pixels can be copied in one
    // straight loop.
    bi.bmiHeader.biHeight = -picture_.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bmp && bits) {
        auto* out = static_cast<uint32_t*>(bits);
        // The pixels hold red in the high byte and a COLORREF holds it in the low one, so the key
        // is rebuilt: RGB(255, 0, 128) becomes 0xFF0080. For CLR_INVALID the key has its top byte
        // set, which no masked 24-bit pixel can equal, so nothing is keyed out.
        uint32_t key = transparent == CLR_INVALID
                           ? 0xFFFFFFFFu
                           : (uint32_t(GetRValue(transparent)) << 16) |
                                 (uint32_t(GetGValue(transparent)) << 8) | GetBValue(transparent);
        // The loop runs by the pixel count, which must not exceed width times height, the size of
        // the bitmap's memory.
        for (size_t i = 0; i < picture_.pixels.size(); ++i) {
            uint32_t p = picture_.pixels[i];
            uint32_t a = p >> 24;
            if ((p & 0xFFFFFF) == key) a = 0;
            // AlphaBlend with AC_SRC_ALPHA needs colours already multiplied by their alpha. Red
            // 255 at alpha 128 is stored as 128, and a keyed-out pixel becomes zero in all
            // channels.
            uint32_t r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255,
                     b = (p & 0xFF) * a / 255;
            out[i] = (a << 24) | (r << 16) | (g << 8) | b;
        }
        GdiFlush();
    }
    // A failed creation is stored as null too, so it is not tried again on every paint.
    bitmaps_[transparent] = bmp;
    return bmp;
}

// Draws the part src of the picture. The margins m choose between a plain copy and a nine-part
// stretch, and alpha fades the whole result on top of each pixel's own alpha.
void CXTPResourceImage::DrawImage(HDC dc, const RECT& dst, const RECT& src, const RECT& m,
                                  COLORREF transparent, BYTE alpha) const {
    HBITMAP bmp = bitmap(transparent);
    if (!bmp) return;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bmp);
    BLENDFUNCTION bf{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
    int sw = src.right - src.left, sh = src.bottom - src.top;
    // A negative left margin means no stretching: the source is drawn at its own size from the top
    // left corner of dst, and the right and bottom of dst are not used.
    if (m.left < 0) {
        AlphaBlend(dc, dst.left, dst.top, sw, sh, mem, src.left, src.top, sw, sh, bf);
    } else {
        // Nine parts: corners unscaled, edges stretched along one axis, middle both.
        int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
        // The second margin gets only what the first leaves, so the two never overlap in the
        // source.
        int l = std::min<int>(m.left, sw), r = std::min<int>(m.right, sw - l);
        int t = std::min<int>(m.top, sh), b = std::min<int>(m.bottom, sh - t);
        // The same limit applies in the target. With margins of 3 and a target 4 wide, the left
        // part gets 3 pixels and the right part 1, squeezed to fit.
        int dl = std::min(l, dw), dr = std::min(r, dw - dl), dt = std::min(t, dh),
            db = std::min(b, dh - dt);
        // These are the cut lines in the source and the target. A source 10 wide with margins of 3
        // is cut at 0, 3, 7 and 10; in a target 50 wide the cuts lie at 0, 3, 47 and 50, so the
        // middle grows from 4 to 44.
        int xs[4] = {src.left, src.left + l, src.right - r, src.right};
        int ys[4] = {src.top, src.top + t, src.bottom - b, src.bottom};
        int xd[4] = {dst.left, dst.left + dl, dst.right - dr, dst.right};
        int yd[4] = {dst.top, dst.top + dt, dst.bottom - db, dst.bottom};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                int w = xd[j + 1] - xd[j], h = yd[i + 1] - yd[i];
                int w0 = xs[j + 1] - xs[j], h0 = ys[i + 1] - ys[i];
                // Parts without area are skipped, as zero margins or a small target produce them
                // and AlphaBlend rejects empty or negative sizes.
                if (w <= 0 || h <= 0 || w0 <= 0 || h0 <= 0) continue;
                AlphaBlend(dc, xd[j], yd[i], w, h, mem, xs[j], ys[i], w0, h0, bf);
            }
    }
    // The cached bitmap has to leave the memory DC before that is deleted, since a bitmap can be
    // selected into only one DC at a time and the next draw selects it again.
    SelectObject(mem, old);
    DeleteDC(mem);
}

// ---- the INI text -------------------------------------------------------------

std::string CXTPResourceTheme::key(std::string_view s) {
    // Only the ASCII letters a to z are raised, whatever the locale. Storing and looking up both
    // go through here, which is what makes section, key and image names ignore case.
    std::string out;
    for (char c : s) out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    return out;
}

namespace {

// Carriage returns count as blanks, so text with "\r\n" line ends parses the same as text with
// "\n". The result is a view into the caller's text.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

// Replaces the whole theme by the given text. A repeated key keeps its last value, and entries
// before the first section header are dropped.
void CXTPResourceTheme::LoadIni(std::string_view text) {
    sections_.clear();
    // The images came from the old entries. Dropping them makes every pointer handed out by
    // GetImage invalid, so callers must ask again after a load.
    images_.clear();
    std::string section;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = trim(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        // Comments are recognised only at the start of a line; a semicolon after a value stays
        // part of the value.
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            size_t end = line.find(']');
            // A header without its closing bracket is ignored, and the lines after it still go to
            // the section before.
            if (end == std::string_view::npos) continue;
            section = key(trim(line.substr(1, end - 1)));
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos || section.empty()) continue;
        // The split is at the first equals sign, so a value may contain more of them. Names and
        // values are copied, so the text need not outlive the call.
        sections_[section][key(trim(line.substr(0, eq)))] = std::string(trim(line.substr(eq + 1)));
    }
}

// When the resource is not found, the theme loaded before stays untouched.
bool CXTPResourceTheme::LoadResource(std::string_view ini_name) {
    auto r = norv_resources::find("TEXT", ini_name);
    if (!r) return false;
    LoadIni(std::string_view(reinterpret_cast<const char*>(r.data), r.size));
    return true;
}

// An absent section, an absent key and an empty value all give an empty string, so callers cannot
// tell them apart.
std::string CXTPResourceTheme::GetString(std::string_view section, std::string_view k) const {
    auto s = sections_.find(key(section));
    if (s == sections_.end()) return {};
    auto v = s->second.find(key(k));
    return v == s->second.end() ? std::string{} : v->second;
}

// Reads three numbers from 0 to 255 parted by blanks, such as "255 236 170". Text after the third
// number is ignored.
COLORREF CXTPResourceTheme::GetColor(std::string_view section, std::string_view k,
                                     COLORREF fallback) const {
    std::string v = GetString(section, k);
    if (v.empty()) return fallback;
    std::istringstream in(v);
    int r = -1, g = -1, b = -1;
    // A half-read value is never used: "255,0,0" stops at the first comma and yields the fallback,
    // as does any number out of range.
    if (!(in >> r >> g >> b) || r < 0 || g < 0 || b < 0 || r > 255 || g > 255 || b > 255)
        return fallback;
    return RGB(r, g, b);
}

// Looks the name up in the [Images] section, finds the resource for that file and decodes it. The
// cache owns the result, and null means no usable image.
const CXTPResourceImage* CXTPResourceTheme::GetImage(std::string_view name) const {
    std::string k = key(name);
    auto it = images_.find(k);
    if (it != images_.end()) return it->second.get();
    std::unique_ptr<CXTPResourceImage> img;
    std::string file = GetString("Images", name);
    if (!file.empty()) {
        // "Folder\File.png" names the resource FOLDER_FILE_BMP.
        size_t slash = file.find_last_of("\\/");
        std::string folder = slash == std::string::npos ? std::string{} : file.substr(0, slash);
        std::string stem = slash == std::string::npos ? file : file.substr(slash + 1);
        if (size_t dot = stem.rfind('.'); dot != std::string::npos) stem.resize(dot);
        // The parts are raised to capitals and joined, so "Toolbar\Check.png" becomes
        // TOOLBAR_CHECK_BMP. A file without a folder gets no leading underscore. The name ends in
        // _BMP although the data is looked up as PNG.
        std::string res = (folder.empty() ? "" : key(folder) + "_") + key(stem) + "_BMP";
        auto r = norv_resources::find("PNG", res);
        imaging::picture p;
        if (r && imaging::decode(r.data, r.size, p))
            img = std::make_unique<CXTPResourceImage>(std::move(p));
    }
    auto* raw = img.get();
    // Failures are cached as null as well, so a missing or broken image costs one lookup until the
    // next LoadIni.
    images_[k] = std::move(img);
    return raw;
}

// ---- paint manager --------------------------------------------------------------

CXTPPaintManager::CXTPPaintManager() {
    // These colours hold until a theme replaces them, and they remain for keys that the first
    // loaded theme leaves out.
    colors_[XPCOLOR_TOOLBAR_FACE] = RGB(236, 244, 232);
    colors_[XPCOLOR_GRAYTEXT] = RGB(150, 150, 150);
    colors_[XPCOLOR_TOOLBAR_TEXT] = RGB(0, 0, 0);
    colors_[XPCOLOR_SEPARATOR] = RGB(170, 170, 170);
    colors_[XPCOLOR_HIGHLIGHT] = RGB(255, 236, 170);
    colors_[XPCOLOR_HIGHLIGHT_BORDER] = RGB(219, 176, 74);
    colors_[XPCOLOR_PUSHED] = RGB(251, 196, 108);
    colors_[XPCOLOR_PUSHED_BORDER] = RGB(180, 130, 60);
    colors_[XPCOLOR_CHECKED] = RGB(252, 211, 140);
    colors_[XPCOLOR_MENUBAR_FACE] = RGB(250, 250, 250);
    colors_[XPCOLOR_MENUBAR_BORDER] = RGB(120, 120, 120);
    colors_[XPCOLOR_MENU_TEXT] = RGB(0, 0, 0);
    colors_[XPCOLOR_MENU_SELECTION] = RGB(255, 231, 162);
    colors_[XPCOLOR_MENU_GUTTER] = RGB(233, 238, 238);
    colors_[XPCOLOR_EDIT_FACE] = RGB(255, 255, 255);
    colors_[XPCOLOR_EDIT_BORDER] = RGB(150, 150, 150);
    colors_[XPCOLOR_EDIT_TEXT] = RGB(0, 0, 0);
    colors_[XPCOLOR_PANEL_CAPTION_TEXT] = RGB(30, 30, 30);
    colors_[XPCOLOR_SELECTION_FACE] = RGB(51, 153, 255);
    colors_[XPCOLOR_SELECTION_TEXT] = RGB(255, 255, 255);
    colors_[XPCOLOR_HYPERLINK] = RGB(0, 0, 200);
    colors_[XPCOLOR_PANEL_CAPTION_BORDER] = RGB(130, 130, 130);
    colors_[XPCOLOR_PANEL_CAPTION_FACE] = RGB(220, 220, 220);
    colors_[XPCOLOR_TOOLTIP_FACE] = RGB(255, 255, 255);
    colors_[XPCOLOR_TOOLTIP_BORDER] = RGB(118, 118, 118);
    colors_[XPCOLOR_TOOLTIP_TITLE] = RGB(0, 0, 0);
    colors_[XPCOLOR_TOOLTIP_TEXT] = RGB(76, 76, 76);
    make_fonts();
}

CXTPPaintManager::~CXTPPaintManager() {
    for (HFONT f : {regular_, bold_, tab_font_})
        if (f) DeleteObject(f);
}

// Deletes and recreates all three fonts, so a font handle taken earlier is no longer valid
// afterwards.
void CXTPPaintManager::make_fonts() {
    for (HFONT* f : {&regular_, &bold_, &tab_font_})
        if (*f) DeleteObject(*f), *f = nullptr;
    auto make = [&](LONG weight) {
        LOGFONTW lf{};
        // A negative height asks for the character height, without the internal leading that a
        // positive cell height would include.
        lf.lfHeight = -font_height_;
        lf.lfWeight = weight;
        lf.lfCharSet = DEFAULT_CHARSET;
        // The face name is cut to leave room for the final zero, which the zeroed structure
        // already holds.
        size_t n = std::min<size_t>(face_.size(), LF_FACESIZE - 1);
        std::copy_n(face_.data(), n, lf.lfFaceName);
        return CreateFontIndirectW(&lf);
    };
    regular_ = make(FW_NORMAL);
    bold_ = make(FW_BOLD);
    tab_font_ = make(FW_NORMAL);
}

// The height is held between 6 and 72 pixels: 0 becomes 6 and 100 becomes 72.
void CXTPPaintManager::SetFontFace(const std::u16string& face, int pixel_height) {
    face_ = face;
    font_height_ = std::clamp(pixel_height, 6, 72);
    make_fonts();
}

// Index 0 is not a valid colour. It and any index out of range read as black, and SetXtremeColor
// ignores them.
COLORREF CXTPPaintManager::GetXtremeColor(int index) const {
    return index > 0 && index < XPCOLOR_COUNT ? colors_[index] : RGB(0, 0, 0);
}

void CXTPPaintManager::SetXtremeColor(int index, COLORREF c) {
    if (index > 0 && index < XPCOLOR_COUNT) colors_[index] = c;
}

// Copies the theme's colours into the table. The current colour serves as the fallback, so a key
// that is missing or malformed leaves its entry as it was. A colour given by SetXtremeColor is
// overwritten if the theme defines that entry.
void CXTPPaintManager::RefreshMetrics() {
    struct source {
        int index;
        const char* section;
        const char* key;
    };
    static const source table[] = {
        {XPCOLOR_TOOLBAR_FACE, "Toolbar", "Face"},
        {XPCOLOR_GRAYTEXT, "Toolbar", "TextDisabled"},
        {XPCOLOR_TOOLBAR_TEXT, "Toolbar", "Text"},
        {XPCOLOR_SEPARATOR, "Toolbar", "Separator"},
        {XPCOLOR_HIGHLIGHT, "Toolbar", "HighlightFace"},
        {XPCOLOR_HIGHLIGHT_BORDER, "Toolbar", "HighlightBorder"},
        {XPCOLOR_PUSHED, "Toolbar", "PressedFace"},
        {XPCOLOR_PUSHED_BORDER, "Toolbar", "PressedBorder"},
        {XPCOLOR_CHECKED, "Toolbar", "CheckedFace"},
        {XPCOLOR_MENUBAR_FACE, "Toolbar", "MenuFace"},
        {XPCOLOR_MENUBAR_BORDER, "Toolbar", "MenuBorder"},
        {XPCOLOR_MENU_TEXT, "Toolbar", "MenuText"},
        {XPCOLOR_MENU_SELECTION, "Toolbar", "MenuSelection"},
        {XPCOLOR_MENU_GUTTER, "Toolbar", "MenuGutter"},
        {XPCOLOR_EDIT_FACE, "Controls", "EditFace"},
        {XPCOLOR_EDIT_BORDER, "Controls", "EditBorder"},
        {XPCOLOR_EDIT_TEXT, "Controls", "EditText"},
        {XPCOLOR_PANEL_CAPTION_TEXT, "DockingPane", "CaptionText"},
        {XPCOLOR_SELECTION_FACE, "Controls", "SelectionFace"},
        {XPCOLOR_SELECTION_TEXT, "Controls", "SelectionText"},
        {XPCOLOR_HYPERLINK, "Controls", "Hyperlink"},
        {XPCOLOR_PANEL_CAPTION_BORDER, "DockingPane", "CaptionBorder"},
        {XPCOLOR_PANEL_CAPTION_FACE, "DockingPane", "CaptionFace"},
        {XPCOLOR_TOOLTIP_FACE, "PopupControl", "Face"},
        {XPCOLOR_TOOLTIP_BORDER, "PopupControl", "Border"},
        {XPCOLOR_TOOLTIP_TITLE, "PopupControl", "Title"},
        {XPCOLOR_TOOLTIP_TEXT, "PopupControl", "Text"},
    };
    for (const auto& s : table)
        colors_[s.index] = theme_.GetColor(s.section, s.key, colors_[s.index]);
}

void CXTPPaintManager::FillCommandBarEntry(HDC dc, CXTPCommandBar* bar) {
    // Bars fill themselves through FillPopupBar or with the face colour; the
    // caller passes its client rectangle through the DC's clip box.
    RECT r;
    GetClipBox(dc, &r);
    fill(dc, r, colors_[XPCOLOR_TOOLBAR_FACE]);
}

// The gutter strip starts one pixel inside the edge, leaving room for the border; a gutter of zero
// or less draws no strip.
void CXTPPaintManager::FillPopupBar(HDC dc, const RECT& r, int gutter) {
    fill(dc, r, colors_[XPCOLOR_MENUBAR_FACE]);
    if (gutter > 0)
        fill(dc, RECT{r.left + 1, r.top + 1, r.left + 1 + gutter, r.bottom - 1},
             colors_[XPCOLOR_MENU_GUTTER]);
    frame(dc, r, colors_[XPCOLOR_MENUBAR_BORDER]);
}

// The states are tested by rank: disabled, pressed, checked, then highlighted. A checked button
// under the mouse takes the pressed face, so it still reacts.
void CXTPPaintManager::DrawButtonBackground(HDC dc, const RECT& r, int state) {
    if (!(state & xtpStateEnabled)) {
        // A disabled button shows only an outline when checked, which keeps its state visible
        // without looking clickable.
        if (state & xtpStateChecked) rounded_frame(dc, r, colors_[XPCOLOR_SEPARATOR]);
        return;
    }
    COLORREF face, border;
    if (state & xtpStatePressed) {
        face = colors_[XPCOLOR_PUSHED];
        border = colors_[XPCOLOR_PUSHED_BORDER];
    } else if (state & xtpStateChecked) {
        face = (state & xtpStateHighlighted) ? colors_[XPCOLOR_PUSHED] : colors_[XPCOLOR_CHECKED];
        border = colors_[XPCOLOR_PUSHED_BORDER];
    } else if (state & xtpStateHighlighted) {
        face = colors_[XPCOLOR_HIGHLIGHT];
        border = colors_[XPCOLOR_HIGHLIGHT_BORDER];
    } else {
        // A button at rest paints nothing, so the bar behind it shows through.
        return;
    }
    RECT in{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    gradient(dc, in, blend(face, RGB(255, 255, 255), 45), face);
    rounded_frame(dc, r, border);
}

// A disabled item still shows the highlight, in a duller mix, so that the selection remains
// visible as it passes over it.
void CXTPPaintManager::DrawMenuItemBackground(HDC dc, const RECT& r, int state) {
    if (!(state & xtpStateHighlighted)) return;
    RECT in{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    fill(dc, in,
         (state & xtpStateEnabled)
             ? colors_[XPCOLOR_MENU_SELECTION]
             : blend(colors_[XPCOLOR_MENUBAR_FACE], colors_[XPCOLOR_SEPARATOR], 30));
    rounded_frame(dc, r, colors_[XPCOLOR_HIGHLIGHT_BORDER]);
}

// A dark line with a white one beside it looks engraved. The vertical form sits at the left edge
// of r and stops short of its ends, while the horizontal form is centred in the height.
void CXTPPaintManager::DrawCommandBarSeparator(HDC dc, const RECT& r, bool vertical) {
    if (vertical) {
        int x = r.left;
        vline(dc, x, r.top + 3, r.bottom - 3, colors_[XPCOLOR_SEPARATOR]);
        vline(dc, x + 1, r.top + 3, r.bottom - 3, RGB(255, 255, 255));
    } else {
        int y = (r.top + r.bottom) / 2;
        hline(dc, r.left, r.right, y, colors_[XPCOLOR_SEPARATOR]);
        hline(dc, r.left, r.right, y + 1, RGB(255, 255, 255));
    }
}

void CXTPPaintManager::DrawCheckMark(HDC dc, const RECT& r, bool enabled) {
    COLORREF c = enabled ? colors_[XPCOLOR_TOOLBAR_TEXT] : colors_[XPCOLOR_GRAYTEXT];
    int x = (r.left + r.right) / 2 - 4, y = (r.top + r.bottom) / 2;
    // Each pair is one column of the tick, two pixels high, with y growing downwards. In a box
    // from 0 to 13 the columns are 2 to 8, and the lowest point is at column 4, rows 7 and 8.
    const int pts[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {4, 0}, {5, -1}, {6, -2}};
    for (auto [dx, dy] : pts) {
        fill(dc, RECT{x + dx, y + dy - 1, x + dx + 1, y + dy + 1}, c);
    }
}

// A check of 1 draws the tick and 2 a filled square for the undecided state; other values leave
// the box empty.
void CXTPPaintManager::DrawCheckBoxGlyph(HDC dc, const RECT& r, int check, bool enabled) {
    RECT in{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    fill(dc, in, enabled ? colors_[XPCOLOR_EDIT_FACE] : colors_[XPCOLOR_TOOLBAR_FACE]);
    frame(dc, r, enabled ? colors_[XPCOLOR_EDIT_BORDER] : colors_[XPCOLOR_GRAYTEXT]);
    if (check == 1) DrawCheckMark(dc, r, enabled);
    if (check == 2)
        fill(dc, RECT{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3},
             enabled ? colors_[XPCOLOR_TOOLBAR_TEXT] : colors_[XPCOLOR_GRAYTEXT]);
}

void CXTPPaintManager::DrawEditFrame(HDC dc, const RECT& r, bool enabled, bool highlighted) {
    fill(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1},
         enabled ? colors_[XPCOLOR_EDIT_FACE] : colors_[XPCOLOR_TOOLBAR_FACE]);
    frame(dc, r, highlighted ? colors_[XPCOLOR_HIGHLIGHT_BORDER] : colors_[XPCOLOR_EDIT_BORDER]);
}

void CXTPPaintManager::DrawDropDownButton(HDC dc, const RECT& r, int state) {
    // At rest only the arrow is drawn, so the button blends into the field around it.
    if (state & (xtpStateHighlighted | xtpStatePressed)) DrawButtonBackground(dc, r, state);
    arrow(dc, r,
          (state & xtpStateEnabled) ? colors_[XPCOLOR_TOOLBAR_TEXT] : colors_[XPCOLOR_GRAYTEXT], 0);
}

void CXTPPaintManager::DrawControlComboBox(HDC dc, CXTPControlComboBox* combo) {
    // The combo box calls back into DrawEditFrame and DrawDropDownButton
    // (control.cpp), so that a derived theme can draw over them here.
}

COLORREF CXTPPaintManager::GetControlTextColor(int state) const {
    return (state & xtpStateEnabled) ? colors_[XPCOLOR_TOOLBAR_TEXT] : colors_[XPCOLOR_GRAYTEXT];
}

// The sizes added here must match the insets in DrawToolTip: 6 at each side, 5 above and below,
// and with a title an indent of 8 and a gap of 6 for the text. A title of 80 by 14 over a text of
// 100 by 26 gives 120 by 56.
SIZE CXTPPaintManager::MeasureToolTip(HDC dc, const std::u16string& title,
                                      const std::u16string& text, int max_width) {
    SIZE total{0, 0};
    if (!title.empty()) {
        SIZE t = text_size(dc, title, bold_, true);
        total.cx = t.cx;
        total.cy = t.cy;
    }
    if (!text.empty()) {
        RECT r{0, 0, max_width, 0};
        HGDIOBJ old = SelectObject(dc, regular_);
        // DT_CALCRECT only adjusts r to the size of the text and draws nothing. The font must be
        // selected first, as the result depends on it.
        DrawTextW(dc, text.data(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX);
        SelectObject(dc, old);
        total.cx = std::max<LONG>(total.cx, r.right - r.left + (title.empty() ? 0 : 8));
        total.cy += r.bottom - r.top + (title.empty() ? 0 : 6);
    }
    total.cx += 12;
    total.cy += 10;
    return total;
}

void CXTPPaintManager::DrawToolTip(HDC dc, const RECT& r, const std::u16string& title,
                                   const std::u16string& text) {
    // The lower colour is read straight from the theme. Without it both ends are the same colour
    // and the face looks flat.
    gradient(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1},
             colors_[XPCOLOR_TOOLTIP_FACE],
             theme_.GetColor("PopupControl", "FaceBottom", colors_[XPCOLOR_TOOLTIP_FACE]));
    frame(dc, r, colors_[XPCOLOR_TOOLTIP_BORDER]);
    RECT inner{r.left + 6, r.top + 5, r.right - 6, r.bottom - 5};
    if (!title.empty()) {
        SIZE t = text_size(dc, title, bold_, true);
        // The full name is needed because the parameter called text hides the drawing function.
        xtp_draw::text(dc, title, inner, DT_SINGLELINE | DT_NOPREFIX, bold_,
                       colors_[XPCOLOR_TOOLTIP_TITLE]);
        inner.top += t.cy + 6;
        inner.left += 8;
    }
    if (!text.empty())
        xtp_draw::text(
            dc, text, inner, DT_NOPREFIX, regular_,
            title.empty() ? colors_[XPCOLOR_TOOLTIP_TITLE] : colors_[XPCOLOR_TOOLTIP_TEXT]);
}

// ---- ribbon theme -------------------------------------------------------------------

CXTPRibbonTheme::CXTPRibbonTheme() = default;

// Returns false and leaves colours and theme alone when the resource does not exist.
bool CXTPRibbonTheme::SetThemeResource(std::string_view ini_name) {
    if (!theme_.LoadResource(ini_name)) return false;
    RefreshMetrics();
    return true;
}

void CXTPRibbonTheme::SetThemeText(std::string_view ini_text) {
    theme_.LoadIni(ini_text);
    RefreshMetrics();
}

void CXTPRibbonTheme::RefreshMetrics() {
    CXTPPaintManager::RefreshMetrics();
}

// The built-in default is found by exact spelling, while the theme lookup ignores case. A name in
// neither place gives light grey. The entry is parsed on every call, so a newly loaded theme takes
// effect at the next paint.
COLORREF CXTPRibbonTheme::GetRibbonColor(std::string_view k) const {
    struct def {
        const char* key;
        COLORREF c;
    };
    static const def defaults[] = {
        {"Face", RGB(200, 224, 190)},
        {"TabRowFace", RGB(191, 219, 179)},
        {"TabNormalText", RGB(30, 60, 25)},
        {"TabSelectedText", RGB(20, 40, 15)},
        {"TabHighlightFace", RGB(224, 240, 216)},
        {"TabSelectedFace", RGB(244, 250, 241)},
        {"TabSelectedBorder", RGB(120, 160, 105)},
        {"GroupsFace", RGB(238, 246, 234)},
        {"GroupsFaceBottom", RGB(214, 234, 205)},
        {"GroupsBorder", RGB(130, 170, 115)},
        {"GroupFace", RGB(232, 243, 227)},
        {"GroupFaceBottom", RGB(210, 230, 200)},
        {"GroupBorder", RGB(165, 198, 150)},
        {"GroupHighlightFace", RGB(246, 251, 243)},
        {"GroupCaptionFace", RGB(182, 214, 168)},
        {"GroupCaptionText", RGB(30, 70, 25)},
        {"ControlText", RGB(20, 45, 15)},
        {"AppButtonFace", RGB(78, 143, 62)},
        {"AppButtonFaceBottom", RGB(47, 107, 42)},
        {"AppButtonBorder", RGB(35, 80, 30)},
        {"QuickAccessFace", RGB(211, 232, 202)},
    };
    COLORREF fallback = RGB(200, 200, 200);
    for (const auto& d : defaults)
        if (k == d.key) fallback = d.c;
    return theme_.GetColor("Ribbon", k, fallback);
}

void CXTPRibbonTheme::FillTabRow(HDC dc, const RECT& r) {
    fill(dc, r, GetRibbonColor("TabRowFace"));
}

void CXTPRibbonTheme::FillQuickAccess(HDC dc, const RECT& r) {
    fill(dc, r, GetRibbonColor("QuickAccessFace"));
}

void CXTPRibbonTheme::DrawTab(HDC dc, const RECT& r, const std::u16string& caption, bool selected,
                              bool highlighted, bool focused) {
    if (selected) {
        // The fill reaches the bottom edge, and no line is drawn there. It ends in the GroupsFace
        // colour with which FillGroupsArea begins, so the selected tab runs into the area below
        // it.
        RECT in{r.left + 1, r.top + 1, r.right - 1, r.bottom};
        gradient(dc, in, GetRibbonColor("TabSelectedFace"), GetRibbonColor("GroupsFace"));
        COLORREF b = GetRibbonColor("TabSelectedBorder");
        hline(dc, r.left + 1, r.right - 1, r.top, b);
        vline(dc, r.left, r.top + 1, r.bottom, b);
        vline(dc, r.right - 1, r.top + 1, r.bottom, b);
    } else if (highlighted) {
        RECT in{r.left + 1, r.top + 1, r.right - 1, r.bottom};
        // Fading into the row's own colour lets the highlight end without a visible edge.
        gradient(dc, in, GetRibbonColor("TabHighlightFace"), GetRibbonColor("TabRowFace"));
    }
    if (focused) {
        frame(dc, RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 1},
              colors_[XPCOLOR_HIGHLIGHT_BORDER]);
    }
    text(dc, caption, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, tab_font_,
         GetRibbonColor(selected ? "TabSelectedText" : "TabNormalText"));
}

void CXTPRibbonTheme::FillGroupsArea(HDC dc, const RECT& r) {
    // The last row of pixels is left for the border line.
    gradient(dc, RECT{r.left, r.top, r.right, r.bottom - 1}, GetRibbonColor("GroupsFace"),
             GetRibbonColor("GroupsFaceBottom"));
    hline(dc, r.left, r.right, r.bottom - 1, GetRibbonColor("GroupsBorder"));
}

void CXTPRibbonTheme::DrawGroupFrame(HDC dc, const RECT& r, const std::u16string& caption,
                                     bool highlighted) {
    // The caption strip takes this height from the bottom, and the body ends exactly where it
    // starts.
    int ch = GetGroupCaptionHeight();
    RECT body{r.left + 1, r.top + 1, r.right - 1, r.bottom - ch};
    gradient(dc, body,
             highlighted ? GetRibbonColor("GroupHighlightFace") : GetRibbonColor("GroupFace"),
             GetRibbonColor("GroupFaceBottom"));
    RECT cap{r.left + 1, r.bottom - ch, r.right - 1, r.bottom - 1};
    fill(dc, cap, GetRibbonColor("GroupCaptionFace"));
    rounded_frame(dc, r, GetRibbonColor("GroupBorder"));
    RECT tr{cap.left + 4, cap.top, cap.right - 4, cap.bottom};
    // The caption is shortened with the same font that draws it; measuring with another would make
    // it overflow or be cut too early.
    std::u16string c = ellipsis(dc, strip_access_key(caption), tr.right - tr.left, regular_);
    text(dc, c, tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, regular_,
         GetRibbonColor("GroupCaptionText"));
}

void CXTPRibbonTheme::DrawGroupOptionButton(HDC dc, const RECT& r, int state) {
    DrawButtonBackground(dc, r, state);
    // The arrow keeps the caption colour in every state, and its offsets are fixed pixels: the
    // diagonal runs from 4 to 8 right of and below the corner.
    COLORREF c = GetRibbonColor("GroupCaptionText");
    // A small corner arrow.
    hline(dc, r.left + 3, r.left + 7, r.top + 3, c);
    vline(dc, r.left + 3, r.top + 3, r.top + 7, c);
    for (int i = 0; i < 5; ++i)
        fill(dc, RECT{r.left + 4 + i, r.top + 4 + i, r.left + 5 + i, r.top + 5 + i}, c);
}

void CXTPRibbonTheme::DrawApplicationButton(HDC dc, const RECT& r, int state) {
    COLORREF face = GetRibbonColor("AppButtonFace"), bottom = GetRibbonColor("AppButtonFaceBottom");
    // Pressing swaps the two colours, so the upper shine turns dark and the button looks pushed
    // in. The highlight is not applied on top of that.
    if (state & (xtpStatePressed | xtpStateChecked))
        std::swap(face, bottom);
    else if (state & xtpStateHighlighted)
        face = blend(face, RGB(255, 255, 255), 25);
    HBRUSH br = CreateSolidBrush(bottom);
    HPEN pen = CreatePen(PS_SOLID, 1, GetRibbonColor("AppButtonBorder"));
    HGDIOBJ ob = SelectObject(dc, br), op = SelectObject(dc, pen);
    Ellipse(dc, r.left, r.top, r.right, r.bottom);
    // The old brush goes back before the delete, because a GDI object must not be deleted while it
    // is selected.
    SelectObject(dc, ob);
    DeleteObject(br);
    br = CreateSolidBrush(face);
    SelectObject(dc, br);
    // The shine is a second ellipse without an outline. For a button 40 high it spans from 2 to 24
    // below the top, just past the middle.
    SelectObject(dc, GetStockObject(NULL_PEN));
    int h = r.bottom - r.top;
    Ellipse(dc, r.left + 3, r.top + 2, r.right - 3, r.top + h / 2 + 4);
    SelectObject(dc, ob);
    // The original pen must be back in the DC before the border pen is deleted. The stock pen
    // needs no deletion.
    SelectObject(dc, op);
    DeleteObject(br);
    DeleteObject(pen);
}
