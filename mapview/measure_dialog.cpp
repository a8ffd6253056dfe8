/*
 * Runs the small tool window that shows what the map's measuring tools report. Its label, button,
 * check box and link are child windows painted here; the clickable ones send WM_COMMAND to the
 * dialog, whose OnCommand acts on the current tool or on the map's context. Values come in through
 * Update, which has FormatMeasure and WalkingTime turn them into text, while SetTool decides which
 * controls and which picture are shown. Create makes the window once and applies a tool that was
 * set earlier. The tool pointer is borrowed, and the handlers registered with the map's message
 * loop hold this object, so the destructor takes them out first.
 */
#include "mapview/measure_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "map/view/map_view.h"
#include "map/view/resource_manager.h"
#include "mapview/map_view_tools.h"
#include "mapview/tools/measure_tool.h"
#include "platform/gdi/picture_bitmap.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "ui/theme/norv_paint_manager.h"
#include "util/resource_string.h"

namespace NorvMap {

namespace {

std::u16string str(uint32_t id) {
    return unicore::load_resource_string(id);
}

// Widens byte by byte, so the input must be plain ASCII ending in a zero. The cast through
// unsigned char keeps a byte above 127 from being sign-extended into a different character.
std::u16string ascii(const char* s) {
    std::u16string out;
    for (; *s; ++s) out += static_cast<char16_t>(static_cast<unsigned char>(*s));
    return out;
}

// The format must take exactly one double. snprintf cuts the output at 63 characters, so a huge
// value shortens the text and does not overrun the buffer.
std::u16string number(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return ascii(buf);
}

std::u16string integer(long long v) {
    return ascii(std::to_string(v).c_str());
}

// Splits decimal hours and rounds down: 2.5 gives 2 hours and 30 minutes, 0.75 gives 45 minutes
// alone. From 8 hours on the minutes are dropped, so 8.75 gives just 8 hours.
std::u16string hours_and_minutes(double h) {
    const long long hours = static_cast<long long>(std::floor(h));
    const long long minutes = static_cast<long long>(std::floor((h - double(hours)) * 60));
    if (hours >= 8) return integer(hours) + u" " + str(502);
    if (hours >= 1)
        return integer(hours) + u" " + str(502) + u" " + integer(minutes) + u" " + str(501);
    return integer(minutes) + u" " + str(501);
}

}  // namespace

// ---- the dialog's controls --------------------------------------------------------------

enum class item_kind { label, button, check, link };

// A control of the dialog: a label, a push button with an icon, a check
// box, or a link; the last three tell the dialog WM_COMMAND (their id,
// BN_CLICKED) when clicked.
class MeasureDialogItem : public NorvUI::WindowImpl {
public:
    // Creates the child window at once, so the dialog's window must exist before its items. The id
    // is kept for the WM_COMMAND of a click and is also given to the window as its control id.
    MeasureDialogItem(item_kind kind, HWND parent, int id, const std::u16string& text,
                      const RECT& r)
        : kind_(kind), id_(id), text_(text) {
        NorvUI::WindowClassSpec cls;
        cls.name = u"Norv_MeasureDialogItem";
        cls.cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
        CreateWindowImpl(cls, 0, WS_CHILD | WS_VISIBLE, parent, r, text.c_str(),
                         static_cast<UINT>(id));
    }
    void SetText(const std::u16string& text) {
        text_ = text;
        if (HWND h = GetSafeHwnd()) {
            SetWindowTextW(h, text.c_str());
            InvalidateRect(h, nullptr, TRUE);
        }
    }
    const std::u16string& Text() const { return text_; }
    // The font is borrowed: the item draws with it but does not delete it, so it has to outlive
    // the item or be replaced first. Null means the stock GUI font.
    void SetFont(HFONT f) {
        font_ = f;
        if (HWND h = GetSafeHwnd()) InvalidateRect(h, nullptr, TRUE);
    }
    // Sets the state from the program and sends no WM_COMMAND, so the dialog can copy the tool's
    // state into the box without setting off its own handler.
    void SetChecked(bool on) {
        checked_ = on;
        if (HWND h = GetSafeHwnd()) InvalidateRect(h, nullptr, TRUE);
    }
    bool Checked() const { return checked_; }
    ~MeasureDialogItem() override {
        if (icon_) DeleteObject(icon_);
    }
    // Takes over the bitmap and deletes the one it replaces; the caller must not delete it
    // afterwards. No repaint is asked for here.
    void SetIcon(HBITMAP icon, int w, int h) {
        if (icon_) DeleteObject(icon_);
        icon_ = icon;
        icon_w_ = w, icon_h_ = h;
    }
    void SetColour(COLORREF c) { colour_ = c; }
    HFONT Font() const { return font_ ? font_ : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }
    // The width the text needs as paint draws it: measured with the font it
    // is drawn with, plus what comes before and after it.
    int TextWidth() const {
        // Measures on the screen's DC, so it works before the item is painted. The old font has to
        // go back before the DC is released.
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, Font());
        SIZE sz{0, 0};
        GetTextExtentPoint32W(dc, text_.c_str(), static_cast<int>(text_.size()), &sz);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        // These sums must match the offsets used in paint, or the text gets clipped. With a 16
        // pixel icon and 50 pixels of text a button needs 6 + 16 + 4 + 50 + 6 = 82, a check box 13
        // + 4 + 50 = 67.
        switch (kind_) {
            case item_kind::button:
                return kButtonPadding + (icon_ ? icon_w_ + kIconGap : 0) + sz.cx + kButtonPadding;
            case item_kind::check:
                return kCheckBox + kIconGap + sz.cx;
            default:
                return sz.cx;
        }
    }
    static constexpr int kButtonPadding = 6, kIconGap = 4, kCheckBox = 13;

protected:
    LRESULT HandleMessage(UINT msg, WPARAM, LPARAM lparam, bool& handled) override {
        HWND hwnd = GetSafeHwnd();
        switch (msg) {
            case WM_PAINT:
                paint(hwnd);
                return 0;
            // paint fills the whole client area itself; erasing first would only add flicker.
            case WM_ERASEBKGND:
                return 1;
            case WM_SETCURSOR:
                // Returning TRUE ends the handling of the cursor message, otherwise the class's
                // arrow would replace the hand.
                if (kind_ == item_kind::link) {
                    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_HAND)));
                    return TRUE;
                }
                break;
            case WM_LBUTTONDOWN:
                if (kind_ == item_kind::label) break;
                // The capture brings the button release here even when the mouse has left the
                // item, so pressed_ is reset in that case too.
                SetCapture(hwnd);
                pressed_ = true;
                InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
            case WM_LBUTTONUP: {
                // A release without a press that began on this item is not a click.
                if (!pressed_) break;
                pressed_ = false;
                if (GetCapture() == hwnd) ReleaseCapture();
                InvalidateRect(hwnd, nullptr, TRUE);
                RECT c;
                GetClientRect(hwnd, &c);
                POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
                // Letting go outside the item cancels the click: the item is redrawn as not
                // pressed, but the check mark stays as it was and no command is sent. With the
                // capture the coordinates may be negative, which the GET_X_LPARAM macros preserve.
                if (!PtInRect(&c, p)) return 0;
                // The mark changes before the command goes out, because the dialog reads the new
                // state through NodesChecked while SendMessageW is still running. The high word 0
                // is BN_CLICKED.
                if (kind_ == item_kind::check) checked_ = !checked_;
                SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id_), 0),
                             reinterpret_cast<LPARAM>(hwnd));
                return 0;
            }
            default:
                break;
        }
        handled = false;
        return 0;
    }

private:
    void paint(HWND hwnd) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT c;
        GetClientRect(hwnd, &c);
        FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
        HGDIOBJ old_font = SelectObject(dc, font_ ? font_ : GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, kind_ == item_kind::link ? colour_ : RGB(0, 0, 0));
        RECT text = c;
        // DT_NOPREFIX draws an ampersand as it stands. TextWidth counts it as a character too, so
        // the measured and the drawn width agree.
        const UINT single = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
        switch (kind_) {
            case item_kind::label:
            case item_kind::link:
                DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &text,
                          single | DT_LEFT);
                break;
            case item_kind::button: {
                HGDIOBJ old_pen = SelectObject(dc, GetStockObject(BLACK_PEN));
                HGDIOBJ old_brush =
                    SelectObject(dc, GetStockObject(pressed_ ? LTGRAY_BRUSH : WHITE_BRUSH));
                Rectangle(dc, c.left, c.top, c.right, c.bottom);
                SelectObject(dc, old_brush);
                SelectObject(dc, old_pen);
                // The icon and the text are laid out from the left. Without an icon the text
                // starts right after the padding, as TextWidth assumes.
                int x = c.left + kButtonPadding;
                if (icon_) {
                    HDC src = CreateCompatibleDC(dc);
                    HGDIOBJ old = SelectObject(src, icon_);
                    BitBlt(dc, x, c.top + (c.bottom - c.top - icon_h_) / 2, icon_w_, icon_h_, src,
                           0, 0, SRCCOPY);
                    SelectObject(src, old);
                    DeleteDC(src);
                    x += icon_w_ + kIconGap;
                }
                text.left = x;
                DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &text,
                          single | DT_LEFT);
                break;
            }
            case item_kind::check: {
                // The box is centred in the height: in an item 18 pixels high it starts (18 - 13)
                // / 2 = 2 pixels from the top. The points of the check mark are relative to that
                // corner.
                const int s = kCheckBox, top = c.top + (c.bottom - c.top - s) / 2;
                HGDIOBJ old_pen = SelectObject(dc, GetStockObject(BLACK_PEN));
                HGDIOBJ old_brush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
                Rectangle(dc, c.left, top, c.left + s, top + s);
                if (checked_) {
                    MoveToEx(dc, c.left + 3, top + 6, nullptr);
                    LineTo(dc, c.left + 5, top + 9);
                    LineTo(dc, c.left + 10, top + 3);
                }
                SelectObject(dc, old_brush);
                SelectObject(dc, old_pen);
                text.left = c.left + s + kIconGap;
                DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &text,
                          single | DT_LEFT);
                break;
            }
        }
        // The font is borrowed, so it must be out of the DC before painting ends.
        SelectObject(dc, old_font);
        EndPaint(hwnd, &ps);
    }

    item_kind kind_;
    int id_;
    std::u16string text_;
    HFONT font_ = nullptr;
    bool checked_ = false;
    bool pressed_ = false;
    // Owned by the item, unlike font_; freed on replacement and in the destructor.
    HBITMAP icon_ = nullptr;
    int icon_w_ = 0, icon_h_ = 0;
    COLORREF colour_ = RGB(0, 0, 0);
};

// ---- the texts --------------------------------------------------------------------------

std::u16string WalkingTime(double metres) {
    // Written as a negated comparison so that NaN also ends here with an empty text, as do
    // negative distances and those under half a metre.
    if (!(metres >= 0.5) || !std::isfinite(metres)) return u"";
    // Hours at 3 and at 5 kilometres per hour. The slow time picks the form of the text: 200 m is
    // 4 minutes and gets the fixed short text, 1000 m gives 12 - 20 in minutes, 7500 m gives 1 h
    // 30 - 2 h 30, and 120000 m gives 1.0 - 1.7 in days.
    const double slow = metres / 3000, fast = metres / 5000;
    if (slow >= 24)
        return u" (" + number("%.1f", fast / 24) + u" - " + number("%.1f", slow / 24) + u" " +
               str(515) + u")";
    if (slow >= 1)
        return u" (" + hours_and_minutes(fast) + u" - " + hours_and_minutes(slow) + u" " +
               str(503) + u")";
    if (slow * 60 <= 5) return u" " + str(517);
    // Minutes are rounded to the nearest here, while hours_and_minutes rounds them down.
    return u" (" + integer(static_cast<long long>(std::floor(fast * 60 + 0.5))) + u" - " +
           integer(static_cast<long long>(std::floor(slow * 60 + 0.5))) + u" " + str(518) + u")";
}

MeasureText FormatMeasure(int tool_id, double value, double units_per_metre, bool has_points) {
    // Metres are the value over the map units of a metre (the tools report
    // map units and the project's units per metre).
    if (!(units_per_metre > 0) || !std::isfinite(units_per_metre)) units_per_metre = 1;
    // For example, 2500 units at 2 units per metre are 1250 m, shown as 1.25 with the larger unit.
    // A value that is not finite counts as 0.
    double metres = value / units_per_metre;
    if (!std::isfinite(metres)) metres = 0;
    MeasureText out;
    // The two tools ask for input on different grounds: the radius tool while the radius is 0, the
    // measure tool while it has no points. A measure line with one point therefore shows a
    // distance of 0 and not the prompt.
    if ((tool_id == 11 && metres == 0) || (tool_id == 5 && !has_points)) {
        out.text = str(tool_id == 11 ? 500 : 499);
        out.prompt = true;
        return out;
    }
    if (tool_id == 11)
        out.text = str(512) + u": ";
    else if (tool_id == 5)
        out.text = str(511) + u": ";
    if (metres < 1000)
        out.text += integer(static_cast<long long>(std::floor(metres + 0.5))) + u" " + str(513);
    else
        out.text += number("%.2f", metres / 1000) + u" " + str(514);
    out.text += WalkingTime(metres);
    return out;
}

// ---- the dialog -------------------------------------------------------------------------

MesuareDlg::MesuareDlg(MapView& map) : map_(map) {
    MapCityContext* context = map_.GetContext();
    // The loop pointer is borrowed and used again in the destructor, so the loop must outlive the
    // dialog. Without a context there is no loop, and neither the highlight timeout nor the Escape
    // handling is set up.
    loop_ = context ? context->GetMessageLoop() : nullptr;
    if (loop_) {
        // The highlighted search group goes back to normal after a while.
        idle_id_ = loop_->add_idle_handler([this](long) {
            // Checked when the loop is idle, so the highlight ends on the first such pass more
            // than 1200 ms after the click. The flag is cleared before the host is called, so one
            // highlight is removed once.
            if (highlighted_ && GetTickCount64() - highlighted_at_ > kHighlightTime) {
                highlighted_ = false;
                if (auto* host = dynamic_cast<IRadiusSearchHost*>(map_.GetContext()))
                    host->RemoveSearchHighlight();
            }
            return false;
        });
        filter_id_ = loop_->add_filter([this](MSG& m) { return Filter(m); });
    }
}

MesuareDlg::~MesuareDlg() {
    if (loop_) {
        // Both handlers captured this and must be gone before any other part of the dialog is.
        loop_->remove_idle_handler(idle_id_);
        loop_->remove_filter(filter_id_);
    }
    // The timeout can no longer run, so a highlight that is still on is taken back here.
    if (highlighted_)
        if (auto* host = dynamic_cast<IRadiusSearchHost*>(map_.GetContext()))
            host->RemoveSearchHighlight();
    for (auto& i : items_) i.reset();
    DestroyWindow();
    // Deleted last, after the items that may have been drawing with it.
    if (italic_) DeleteObject(italic_);
}

MeasureDialogItem* MesuareDlg::ItemObject(int id) const {
    // The order of the ids is the order of the slots filled in Create; change both together. The
    // result is null for another id and before Create has made the items.
    const int ids[5] = {kValue, kClear, kNodes, kLinkPlace, kLink};
    for (int i = 0; i < 5; ++i)
        if (ids[i] == id) return items_[i].get();
    return nullptr;
}

HWND MesuareDlg::Item(int id) const {
    MeasureDialogItem* i = ItemObject(id);
    return i ? i->GetSafeHwnd() : nullptr;
}

std::u16string MesuareDlg::ValueText() const {
    MeasureDialogItem* i = ItemObject(kValue);
    return i ? i->Text() : u"";
}

bool MesuareDlg::NodesChecked() const {
    MeasureDialogItem* i = ItemObject(kNodes);
    return i && i->Checked();
}

bool MesuareDlg::IsVisibleWindow() {
    return GetSafeHwnd() && IsWindowVisible(GetSafeHwnd());
}

// The theme's fonts come first and stay the theme's. The italic fallback is derived from the stock
// font on first need, kept in italic_ for later calls and deleted by the destructor; the stock
// font needs no deleting.
HFONT MesuareDlg::Font(bool italic) {
    if (NorvPaintManager* theme = ThemeOf(map_)) {
        HFONT f = italic ? theme->GetItalicFont() : theme->GetRegularFont();
        if (f) return f;
    }
    HFONT regular = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    if (!italic) return regular;
    if (!italic_) {
        LOGFONTW lf{};
        GetObjectW(regular, sizeof lf, &lf);
        lf.lfItalic = 1;
        italic_ = CreateFontIndirectW(&lf);
    }
    return italic_;
}

void MesuareDlg::Create(HWND parent) {
    // A second call keeps the existing window and its items.
    if (GetSafeHwnd()) return;
    // 280 x 28 dialog units of the dialog font ("MS Shell Dlg" 8).
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    // A horizontal dialog unit is a quarter of the average character width, a vertical one an
    // eighth of the height. With a character of 6 x 13 the size is 280 * 6 / 4 = 420 by 28 * 13 /
    // 8, rounded to 46. The lower limit of 1 covers metrics that could not be read.
    const int ux = std::max<int>(tm.tmAveCharWidth, 1), uy = std::max<int>(tm.tmHeight, 1);
    const int w = MulDiv(280, ux, 4), h = std::max(MulDiv(28, uy, 8), 46);
    NorvUI::WindowClassSpec cls;
    cls.name = u"Norv_MesuareDlg";
    cls.background = COLOR_BTNFACE + 1;
    cls.cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    if (!CreateWindowImpl(cls, WS_EX_TOOLWINDOW, WS_POPUP | WS_CAPTION | WS_SYSMENU, parent,
                          RECT{0, 0, w, h}))
        return;
    HWND hwnd = GetSafeHwnd();
    auto add = [&](int slot, item_kind kind, int id, const std::u16string& text, const RECT& r) {
        items_[slot] = std::make_unique<MeasureDialogItem>(kind, hwnd, id, text, r);
    };
    // Ends the text 6 pixels before the button, which starts at w - 94. The last three items share
    // one rectangle in the second row, as the tool decides which of them is visible.
    const int right = w - 100;
    // The value line clear of the top edge, the second row under it.
    add(0, item_kind::label, kValue, u"223,568231", RECT{42, 5, right, 23});
    add(1, item_kind::button, kClear, u"Очистить", RECT{w - 94, 10, w - 8, 34});
    add(2, item_kind::check, kNodes, u"Отображать узлы", RECT{42, 24, right, 42});
    add(3, item_kind::label, kLinkPlace, u"If you can see this text, there is error in program",
        RECT{42, 24, right, 42});
    add(4, item_kind::link, kLink, str(589), RECT{42, 24, right, 42});
    // Comes after the items, since it fills, measures and moves them.
    OnInitDialog();
}

void MesuareDlg::OnInitDialog() {
    // Replaces the value line's placeholder text before the window is shown.
    Update(0, 1.0);
    if (MeasureDialogItem* clear = items_[1].get()) {
        IVLMapView* view = map_.GetEngineView();
        IVLResourceManager* r = view ? view->GetResourceManager() : nullptr;
        // A picture that cannot be loaded leaves the button with its text alone and does not stop
        // the dialog from opening.
        try {
            std::shared_ptr<IVLRaster> icon = r ? r->GetImage(kClearIcon) : nullptr;
            std::shared_ptr<VLImage> pic = icon ? icon->GetImage() : nullptr;
            if (pic && !pic->empty())
                clear->SetIcon(gdi::bitmap_from_picture(*pic, true), pic->width, pic->height);
        } catch (const std::exception&) {
        }
    }
    RECT me;
    GetWindowRect(GetSafeHwnd(), &me);
    height_ = me.bottom - me.top;
    if (HWND owner = map_.GetSafeHwnd()) {
        RECT o;
        GetWindowRect(owner, &o);
        // Starts centred over the map window, 33 pixels below its top: a dialog 420 wide over a
        // map 1000 wide gets the offset 290, 33.
        offset_ = POINT{((o.right - o.left) - (me.right - me.left)) / 2, 33};
        SetWindowPos(GetSafeHwnd(), nullptr, o.left + offset_.x, o.top + offset_.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(Item(kLinkPlace), SW_HIDE);
    // A COLORREF keeps blue in its high byte, so this is pure blue.
    if (MeasureDialogItem* link = items_[4].get()) link->SetColour(0xFF0000);
    // One font for every item, the value line's; the button as wide as its
    // icon and text need in it.
    for (auto& item : items_)
        if (item) item->SetFont(Font(false));
    if (MeasureDialogItem* clear = items_[1].get()) {
        RECT c;
        GetClientRect(GetSafeHwnd(), &c);
        RECT b;
        GetWindowRect(clear->GetSafeHwnd(), &b);
        MapWindowPoints(nullptr, GetSafeHwnd(), reinterpret_cast<POINT*>(&b), 2);
        // The button may grow but not shrink. The icon and the font have to be set by now, as
        // TextWidth counts both.
        const int need = std::max<int>(clear->TextWidth(), b.right - b.left);
        // The right edge stays 8 pixels from the border and the button grows to the left. In a
        // client area 420 wide a need of 110 gives 302 to 412, and the other items are then cut to
        // end at 296.
        const int right = c.right - 8, left = right - need;
        MoveWindow(clear->GetSafeHwnd(), left, b.top, need, b.bottom - b.top, FALSE);
        for (int slot : {0, 2, 3, 4})
            if (MeasureDialogItem* i = items_[slot].get()) {
                RECT r;
                GetWindowRect(i->GetSafeHwnd(), &r);
                MapWindowPoints(nullptr, GetSafeHwnd(), reinterpret_cast<POINT*>(&r), 2);
                if (r.right > left - 6)
                    MoveWindow(i->GetSafeHwnd(), r.left, r.top, std::max(0L, long(left - 6 - r.left)),
                               r.bottom - r.top, FALSE);
            }
    }
    // SetTool may have been called before the window existed, when it could just store the tool;
    // the controls catch up here.
    RefreshTool();
}

HFONT MesuareDlg::ItemFont(int id) const {
    MeasureDialogItem* i = ItemObject(id);
    return i ? i->Font() : nullptr;
}

int MesuareDlg::ItemTextWidth(int id) const {
    MeasureDialogItem* i = ItemObject(id);
    return i ? i->TextWidth() : 0;
}

// A caption set before Create is lost, because it is not stored.
void MesuareDlg::SetCaption(const std::u16string& caption) {
    if (GetSafeHwnd()) SetWindowTextW(GetSafeHwnd(), caption.c_str());
}

void MesuareDlg::SetTool(IVLTool* tool) {
    // Kept without ownership and used later by Update and OnCommand, so the tool must stay alive
    // until another one, or null, is set.
    tool_ = tool;
    RefreshTool();
}

void MesuareDlg::RefreshTool() {
    HWND hwnd = GetSafeHwnd();
    if (!hwnd) return;
    if (!tool_) {
        ShowWindow(hwnd, SW_HIDE);
        return;
    }
    const int id = tool_->GetId();
    if (id == 5) {
        picture_ = kMeasurePicture;
        ShowWindow(Item(kLinkPlace), SW_HIDE);
        ShowWindow(Item(kLink), SW_HIDE);
        ShowWindow(Item(kNodes), SW_SHOW);
        // The box takes its state from the tool, so the two agree when the tool comes back.
        if (MeasureDialogItem* nodes = items_[2].get())
            if (auto* m = dynamic_cast<VLToolMeaser*>(tool_))
                nodes->SetChecked(m->GetLabelEveryVertex());
    } else if (id == 11) {
        picture_ = kRadiusPicture;
        ShowWindow(Item(kNodes), SW_HIDE);
        ShowWindow(Item(kLinkPlace), SW_HIDE);
        // Hidden until Update reports a radius other than zero; there is no circle to search in
        // before that.
        ShowWindow(Item(kLink), SW_HIDE);
    } else {
        picture_ = 0;
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    Reposition();
    // Shown without activation, so the keyboard stays with the map while the user measures.
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
}

void MesuareDlg::Update(double value, double factor) {
    const int id = tool_ ? tool_->GetId() : 0;
    bool has_points = false;
    if (auto* m = dynamic_cast<VLToolMeaser*>(tool_)) has_points = !m->Points().empty();
    // The negated comparison catches NaN as well as zero and negative factors; the value then
    // counts as metres.
    if (!(factor > 0) || !std::isfinite(factor)) factor = 1;
    metres_ = value / factor;
    MeasureText t = FormatMeasure(id, value, factor, has_points);
    prompt_ = t.prompt;
    if (MeasureDialogItem* v = items_[0].get()) {
        // The prompt is drawn in italics, so the font changes together with the text.
        v->SetFont(Font(t.prompt));
        v->SetText(t.text);
    }
    if (HWND link = Item(kLink)) ShowWindow(link, id == 11 && !t.prompt ? SW_SHOW : SW_HIDE);
}

void MesuareDlg::Show(bool show) {
    if (GetSafeHwnd()) ShowWindow(GetSafeHwnd(), show ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void MesuareDlg::Reposition() {
    HWND hwnd = GetSafeHwnd(), owner = map_.GetSafeHwnd();
    if (!hwnd || !owner) return;
    RECT o, me;
    GetWindowRect(owner, &o);
    GetWindowRect(hwnd, &me);
    const int w = me.right - me.left, h = me.bottom - me.top;
    // Follows the map window at the kept offset but stays on the screen: at x = 1700 a dialog 420
    // wide would pass the edge of a screen 1920 wide, so it goes to 1500. A dialog larger than the
    // screen starts at 0.
    int x = std::max<int>(0, o.left + offset_.x), y = std::max<int>(0, o.top + offset_.y);
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    if (x + w > sw) x = std::max(0, sw - w);
    if (y + h > sh) y = std::max(0, sh - h);
    SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MesuareDlg::KeepOffset() {
    HWND hwnd = GetSafeHwnd(), owner = map_.GetSafeHwnd();
    if (!hwnd || !owner) return;
    RECT o, me;
    GetWindowRect(owner, &o);
    GetWindowRect(hwnd, &me);
    offset_ = POINT{me.left - o.left, me.top - o.top};
}

void MesuareDlg::OnCommand(int id) {
    switch (id) {
        case kClear:
            if (tool_) tool_->Clear();
            // With the tool emptied, the zero value brings back the prompt and hides the radius
            // link.
            Update(0, 1.0);
            // The click gave the dialog the focus; the map gets it back so that its keys work
            // again.
            if (HWND owner = map_.GetSafeHwnd()) SetFocus(owner);
            break;
        case kNodes:
            if (auto* m = dynamic_cast<VLToolMeaser*>(tool_))
                m->SetLabelEveryVertex(NodesChecked());
            break;
        case kLink:
            if (auto* host = dynamic_cast<IRadiusSearchHost*>(map_.GetContext())) {
                if (host->HighlightSearchGroup()) {
                    highlighted_ = true;
                    // Noted before the search starts, so the time limit counts from the click and
                    // not from the end of the search.
                    highlighted_at_ = GetTickCount64();
                    host->StartGroupSearch();
                }
            }
            break;
        default:
            break;
    }
}

bool MesuareDlg::Filter(MSG& m) {
    HWND hwnd = GetSafeHwnd();
    if (!hwnd || m.message != WM_KEYDOWN || m.wParam != VK_ESCAPE) return false;
    // The focus may be on one of the items, so messages to child windows count as well. Escape for
    // other windows passes through.
    if (m.hwnd != hwnd && !IsChild(hwnd, m.hwnd)) return false;
    // Escape in the dialog is the map's: it ends what the tool does there.
    if (HWND owner = map_.GetSafeHwnd()) {
        PostMessageW(owner, WM_KEYDOWN, VK_ESCAPE, m.lParam);
        SetFocus(owner);
    }
    return true;
}

void MesuareDlg::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(GetSafeHwnd(), &ps);
    RECT c;
    GetClientRect(GetSafeHwnd(), &c);
    FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
    IVLMapView* view = map_.GetEngineView();
    IVLResourceManager* r = view ? view->GetResourceManager() : nullptr;
    // Without a picture number or a resource manager just the background is painted.
    if (picture_ && r) {
        try {
            std::shared_ptr<IVLRaster> raster = r->GetImage(picture_);
            std::shared_ptr<VLImage> pic = raster ? raster->GetImage() : nullptr;
            if (pic && !pic->empty()) {
                HBITMAP b = gdi::bitmap_from_picture(*pic, true);
                HDC src = CreateCompatibleDC(dc);
                HGDIOBJ old = SelectObject(src, b);
                // Any picture size is scaled to 32 x 32. It ends at x = 37, clear of the items,
                // which start at 42.
                StretchBlt(dc, 5, 5, 32, 32, src, 0, 0, pic->width, pic->height, SRCCOPY);
                SelectObject(src, old);
                DeleteDC(src);
                DeleteObject(b);
            }
        } catch (const std::exception&) {
        }
    }
    EndPaint(GetSafeHwnd(), &ps);
}

LRESULT MesuareDlg::HandleMessage(UINT msg, WPARAM wparam, LPARAM, bool& handled) {
    switch (msg) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_COMMAND:
            // The low word is the id of the item that was clicked.
            OnCommand(LOWORD(static_cast<DWORD>(wparam)));
            return 0;
        case WM_MOVE:
            // When the user drags the dialog, the new distance from the map window is the one
            // Reposition uses later.
            KeepOffset();
            return 0;
        case WM_CLOSE:
            KeepOffset();
            // Closing ends the measuring and hides the window without destroying it, so the same
            // window and items serve the next time.
            map_.SelectDefaultTool(true);
            ShowWindow(GetSafeHwnd(), SW_HIDE);
            return 0;
        default:
            break;
    }
    handled = false;
    return 0;
}

}  // namespace NorvMap
