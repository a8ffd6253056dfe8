/*
 * Shows the start-up splash of a city on a thread of its own while the caller loads that city.
 * Start reads the pictures and the list of other cities on the calling thread, then runs a
 * startup_window that shares an ExecutionParams with the caller. Progress comes in as window
 * messages, whose answer tells whether the user has picked another city; once loading has
 * finished, such a pick is signalled through the end event instead. Clicks on pictures with an
 * article go out through the relay. The chosen city and its changed flag are read and written
 * under the mutex.
 */
#include "shell/splash/startup_dlg.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "data/advertising_tables.h"
#include "platform/com/bstr_t.h"
#include "platform/gdi/picture_bitmap.h"
#include "platform/shell/crt_random.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/threading.h"
#include "shell/splash/article_relay.h"
#include "shell/splash/splash_host.h"
#include "shell/splash/splash_art.h"
#include "shell/splash/splash_controls.h"
#include "shell/splash/splash_dialog.h"
#include "shell/splash/startup_progress.h"
#include "shell/services/view_actions.h"
#include "shell/collection/base_reference.h"
#include "shell/collection/root_object.h"
#include "util/resource_string.h"

namespace NorvShell {

using namespace splash_ui;

namespace {

constexpr int kWidth = 558, kHeight = 438;
constexpr COLORREF kFrameColor = RGB(54, 99, 91);
constexpr COLORREF kTextColor = RGB(51, 102, 51);
constexpr RECT kProgressRect{163, 40, 455, 58};
constexpr RECT kStepRect{163, 62, 555, 76};
constexpr RECT kCityLabelRect{163, 12, 243, 29};
// The height of 225 includes the open list: the closed box takes 21, which leaves 204 below it,
// enough for 12 items of 16 pixels.
constexpr RECT kCityBoxRect{247, 10, 455, 235};
constexpr RECT kNextRect{465, 10, 546, 58};
constexpr RECT kLogoRect{10, 12, 160, 75};

// A negative height asks for that character height rather than a cell height. The caller owns the
// font and must delete it.
HFONT make_font(int height, int weight) {
    LOGFONTW f{};
    f.lfHeight = height;
    f.lfWeight = weight;
    std::u16string face = u"Arial";  // narrow enough for the labels' places
    // copy writes no terminator; the zeroed LOGFONTW supplies it.
    face.copy(f.lfFaceName, face.size());
    return CreateFontIndirectW(&f);
}

// The system's fonts as the splash uses them: the status-bar font, the
// message font (the button's, in bold) and the dialog's labels.
HFONT status_font() {
    return make_font(-11, 400);
}
HFONT bold_message_font() {
    return make_font(-12, 700);
}

// A vertical gradient from top colour to bottom colour over the rectangle.
void gradient(HDC dc, const RECT& r, COLORREF top, COLORREF bottom) {
    // Each row is filled with its own colour. The first has the top colour exactly and the last
    // stops just short of the bottom one: red from 219 to 172 over 78 rows gives 219 + (-47 * 77 /
    // 78) = 173 in row 77.
    int h = r.bottom - r.top;
    for (int y = 0; y < h; ++y) {
        auto mix = [&](int a, int b) {
            return static_cast<BYTE>(a + (b - a) * y / std::max(1, h));
        };
        SplashFill(
            dc, RECT{r.left, r.top + y, r.right, r.top + y + 1},
            RGB(mix(GetRValue(top), GetRValue(bottom)), mix(GetGValue(top), GetGValue(bottom)),
                mix(GetBValue(top), GetBValue(bottom))));
    }
}

// The text cut to the width, with an ellipsis at its end when it does not
// fit.
std::u16string fit(HDC dc, const std::u16string& text, int width) {
    SIZE s{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &s);
    if (s.cx <= width) return text;
    std::u16string cut = text;
    // Drops one character at a time and measures again with the ellipsis added, so the longest
    // beginning that fits is kept.
    while (!cut.empty()) {
        cut.pop_back();
        std::u16string t = cut + u"…";
        GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &s);
        if (s.cx <= width) return t;
    }
    // Reached when even the ellipsis alone is too wide.
    return u"…";
}

void draw_label(HDC dc, const std::u16string& text, const RECT& r, HFONT font) {
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kTextColor);
    // Must follow the selection of the font, because fit measures with the font that is in the DC.
    std::u16string t = fit(dc, text, r.right - r.left);
    RECT box = r;
    DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &box,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
}

std::u16string window_title(const StartupContent& content) {
    return content.full_name + u" - " + unicore::load_resource_string(129);
}

// A picture as drawn: its place in the window and the article a click on it opens. An empty
// article means that the picture is no link.
struct hot_spot {
    std::uint32_t org = 0, file = 0;
    std::u16string article;
    RECT rect{};
};

// The dialog, on the splash thread.
class startup_window final : public SplashDialog {
public:
    // The object is made, run and destroyed on the splash thread, so its own fields need no lock;
    // what it shares with the caller is in params_.
    explicit startup_window(std::shared_ptr<StartUpDlg::ExecutionParams> params)
        : params_(std::move(params)) {}
    // Runs after RunModal has destroyed the window, so no control still uses the fonts or the icon
    // it was given.
    ~startup_window() override {
        if (bitmap_) DeleteObject(bitmap_);
        if (icon_) DeleteObject(icon_);
        for (HFONT f : {label_font_, button_font_, status_font_})
            if (f) DeleteObject(f);
    }

    // Runs the dialog to its end; its result (-1 when it could not start).
    int run() {
        // Centred on the screen, but not beyond its top left corner: a width of 1024 gives x =
        // 233, while a width of 500 would give -29 and is raised to 0.
        int x = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2);
        int y = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2);
        return RunModal(u"Norv_StartUpDlg", 0, WS_POPUP | WS_CAPTION | WS_SYSMENU,
                        RECT{x, y, x + kWidth, y + kHeight}, nullptr, u"");
    }

private:
    // Enter and Escape as the dialog manager turns them into commands
    // (unless the city list is open, which takes them itself).
    bool PreTranslate(const MSG& m) override {
        if (m.message != WM_KEYDOWN || !Hwnd()) return false;
        if (m.wParam != VK_RETURN && m.wParam != VK_ESCAPE) return false;
        if (DropListPopup(city_box_)) return false;
        // Keys for other windows of this thread are left alone.
        if (m.hwnd != Hwnd() && !IsChild(Hwnd(), m.hwnd)) return false;
        if (m.wParam == VK_RETURN && m.hwnd == next_) return false;  // the button's own click
        // Both commands end in request_close, so neither key does anything until the city is
        // ready.
        SendMessageW(Hwnd(), WM_COMMAND, m.wParam == VK_RETURN ? kIdOk : kIdCancel, 0);
        return true;
    }

    void InitDialog() override {
        finished_ = false;
        // The two labels keep their texts; the dialog draws them.
        step_label_ = make_label(StartUpDlg::kStepLabelId, kStepRect);
        city_label_ = make_label(StartUpDlg::kCityLabelId, kCityLabelRect);
        SetWindowTextW(city_label_, u"Выбрать город");
        // Two separate fonts of the same look: the destructor deletes each handle, so they must
        // not share one. Both must exist before compose, which draws the caption with
        // status_font_.
        label_font_ = status_font();
        status_font_ = status_font();
        compose();
        // The city box: the city being opened first (and chosen), then the
        // others when a change is allowed.
        city_box_ = CreateDropList(Hwnd(), StartUpDlg::kCityBoxId, kCityBoxRect);
        SendMessageW(city_box_, WM_SETFONT, reinterpret_cast<WPARAM>(label_font_), 0);
        const std::u16string& current = params_->content.full_name;
        SendMessageW(city_box_, kListAddString, 0, reinterpret_cast<LPARAM>(current.c_str()));
        SendMessageW(city_box_, kListSetCurSel, 0, 0);
        {
            std::lock_guard lock(params_->mutex);
            params_->chosen = current;
            params_->changed = false;
        }
        // The current city is already the first item, so it is skipped if the list of others names
        // it too.
        if (params_->allow_change)
            for (const std::u16string& city : params_->other_cities)
                if (city != current)
                    SendMessageW(city_box_, kListAddString, 0,
                                 reinterpret_cast<LPARAM>(city.c_str()));
        EnableWindow(city_box_, params_->allow_change ? TRUE : FALSE);
        // "Далее": a flat button with its icon and bold text, disabled until
        // the city is ready.
        next_ = CreateFlatButton(Hwnd(), StartUpDlg::kNextId, u"Далее", kNextRect);
        button_font_ = bold_message_font();
        SendMessageW(next_, WM_SETFONT, reinterpret_cast<WPARAM>(button_font_), 0);
        icon_ = CreateNextIcon();
        SendMessageW(next_, kButtonSetImage, 0, reinterpret_cast<LPARAM>(icon_));
        SendMessageW(next_, kButtonSetTextColor, kTextColor, 0);
        EnableWindow(next_, FALSE);
        progress_ = CreateProgressBar(Hwnd(), StartUpDlg::kProgressId, kProgressRect);
        SetWindowTextW(step_label_, u"");
        SetWindowTextW(Hwnd(), window_title(params_->content).c_str());
        pending_ = -1;
        ShowWindow(Hwnd(), SW_SHOW);
        // The handle is stored before the event is set, so that a starter woken by the event finds
        // it.
        params_->hwnd = Hwnd();
        SetEvent(params_->ready_event);
    }

    HWND make_label(int id, const RECT& r) {
        // The class is registered once for the process, at the first label made; later calls reuse
        // it.
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = &DefWindowProcW;
            wc.lpszClassName = u"Norv_SplashLabel";
            return RegisterClassExW(&wc) != 0;
        }();
        (void)registered;
        // Hidden: the label only keeps its text and place.
        return CreateWindowExW(0, u"Norv_SplashLabel", u"", WS_CHILD, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, Hwnd(),
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr,
                               nullptr);
    }

    // The picture of the city: background, logo, caption and the pictures.
    void compose() {
        // Draws everything that stays the same between progress steps into one bitmap, which paint
        // then copies. It runs at the start and again for each new city, and it also rebuilds
        // spots_ to match what was drawn.
        const StartupContent& content = params_->content;
        HDC screen = GetDC(Hwnd());
        // Made from the window's DC, because a new memory DC holds a monochrome bitmap and one
        // compatible with that would have no colours.
        HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
        ReleaseDC(Hwnd(), screen);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        gradient(dc, RECT{0, 0, kWidth, 78}, RGB(219, 241, 228), RGB(172, 211, 188));
        gradient(dc, RECT{0, 78, kWidth, kHeight}, RGB(156, 194, 171), RGB(172, 211, 188));
        HBRUSH frame = CreateSolidBrush(kFrameColor);
        RECT all{0, 0, kWidth, kHeight};
        FrameRect(dc, &all, frame);
        DrawSplashLogo(dc, kLogoRect);
        if (!content.cpt.empty()) {
            HGDIOBJ of = SelectObject(dc, status_font_);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, kTextColor);
            RECT box{9, 420, kWidth - 2, 438};
            DrawTextW(dc, content.cpt.c_str(), static_cast<int>(content.cpt.size()), &box,
                      DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            SelectObject(dc, of);
        }
        // The arrangement of the pictures: a shuffle of the first slots.
        std::size_t n = content.pictures.size();
        std::array<int, 4> position{0, 1, 2, 3};
        platform::crt_srand(GetTickCount());
        std::size_t shuffled = std::min<std::size_t>(n, 4);
        // Each position from the second on is swapped with a random one at or before it. With
        // random numbers 4, 7 and 2 the order goes 1 0 2 3, then 1 2 0 3, then 1 2 3 0, so picture
        // 0 lands in slot 1 and picture 3 in slot 0. A single picture stays in slot 0.
        for (std::size_t i = 1; i < shuffled; ++i)
            std::swap(position[i],
                      position[static_cast<std::size_t>(platform::crt_rand()) % (i + 1)]);
        spots_.clear();
        for (std::size_t i = 0; i < n && i < 4; ++i) {
            const StartupPicture& p = content.pictures[i];
            RECT slot = StartupPictureSlot(n, static_cast<std::size_t>(position[i]));
            // The frame lies one pixel outside the slot, so the picture drawn next does not cover
            // it.
            RECT outer{slot.left - 1, slot.top - 1, slot.right + 1, slot.bottom + 1};
            SplashFill(dc, outer, RGB(255, 255, 255));
            FrameRect(dc, &outer, frame);
            // Without a bitmap the slot stays white but still becomes a hot spot.
            if (HBITMAP pict = gdi::bitmap_from_picture(p.image)) {
                HDC src = CreateCompatibleDC(dc);
                HGDIOBJ os = SelectObject(src, pict);
                StretchBlt(dc, slot.left, slot.top, slot.right - slot.left, slot.bottom - slot.top,
                           src, 0, 0, p.image.width, p.image.height, SRCCOPY);
                SelectObject(src, os);
                DeleteDC(src);
                DeleteObject(pict);
            }
            // The spots keep the order of the pictures, not of the slots; the rectangle tells
            // where each one was put.
            spots_.push_back(hot_spot{p.org, p.ad_file, p.ad_file ? p.article : u"", slot});
        }
        DeleteObject(frame);
        // The bitmap must be out of the DC before it is used elsewhere, as paint selects it into
        // another one. The previous city's bitmap is deleted only after the new one is complete.
        SelectObject(dc, old);
        DeleteDC(dc);
        if (bitmap_) DeleteObject(bitmap_);
        bitmap_ = bitmap;
    }

    void OnEnd() override {
        // End calls this while the window still exists. Clearing the shared handle tells the
        // caller's side that there is no dialog left to send to.
        if (captured_) ReleaseCapture();
        params_->hwnd = nullptr;
    }

    // The user's ways of closing (button, Enter, Escape, close box, a click on the background)
    // meet here and are ignored while the city is loading. kEndMessage does not pass through here
    // and works at any time.
    void request_close() {
        if (finished_) End(0);
    }

    void show_article(const hot_spot& spot) {
        // The article is handed to the relay rather than opened here, since the city window
        // belongs to the main thread.
        if (params_->relay) params_->relay->Post(ArticleRequest{spot.file, spot.article});
    }

    int spot_at(POINT p) const {
        // PtInRect leaves out the right and bottom edges, so a click on the frame around a picture
        // counts as background.
        for (std::size_t i = 0; i < spots_.size(); ++i)
            if (PtInRect(&spots_[i].rect, p)) return static_cast<int>(i);
        return -1;
    }

    bool changed() {
        std::lock_guard lock(params_->mutex);
        return params_->changed;
    }

    LRESULT Handle(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override {
        switch (msg) {
            case StartUpDlg::kProgressMessage: {
                // The record belongs to the sender and is read through its pointer, so the message
                // must be sent, not posted. A null record changes nothing and just asks whether
                // another city was chosen.
                auto* record = reinterpret_cast<const StartUpProgressRecord*>(wparam);
                if (!record) return changed() ? 0 : 1;
                std::u16string text = record->text;
                if (record->final) {
                    finished_ = true;
                    EnableWindow(next_, TRUE);
                    ShowWindow(progress_, SW_HIDE);
                } else {
                    text += u"…";
                }
                SendMessageW(progress_, kProgressSetPos, static_cast<WPARAM>(record->percent), 0);
                SetWindowTextW(step_label_, text.c_str());
                InvalidateRect(Hwnd(), &kStepRect, FALSE);
                // A picture clicked during loading waits in pending_ until the next progress
                // message, final or not, and is then posted once. A click at 40 percent is thus
                // served by the record that follows.
                if (pending_ >= 0 && static_cast<std::size_t>(pending_) < spots_.size())
                    show_article(spots_[pending_]);
                pending_ = -1;
                // 0 once the user has chosen another city, 1 while the current one still stands.
                return changed() ? 0 : 1;
            }
            case StartUpDlg::kNewContextMessage: {
                // The caller fills next_content before it sends this message and must leave it
                // alone until the answer comes, as no lock guards it. The window then goes back to
                // its loading state with the new city's pictures.
                params_->content = std::move(params_->next_content);
                params_->next_content = StartupContent();
                compose();
                SetWindowTextW(step_label_, u"");
                EnableWindow(next_, FALSE);
                SetWindowTextW(Hwnd(), window_title(params_->content).c_str());
                SendMessageW(progress_, kProgressSetPos, 0, 0);
                ShowWindow(progress_, SW_SHOW);
                // The index referred to the previous city's spots, which compose has just
                // replaced.
                pending_ = -1;
                finished_ = false;
                {
                    // From here on progress messages are answered 1 again, until the next choice.
                    std::lock_guard lock(params_->mutex);
                    params_->changed = false;
                }
                InvalidateRect(Hwnd(), nullptr, FALSE);
                return 1;
            }
            case StartUpDlg::kEndMessage:
                End(static_cast<int>(wparam));
                return 0;
            case WM_COMMAND: {
                int id = LOWORD(static_cast<DWORD>(wparam));
                WORD code = HIWORD(static_cast<DWORD>(wparam));
                if (id == StartUpDlg::kCityBoxId && code == kListSelectionChange) {
                    city_changed();
                } else if (id == kIdOk || id == kIdCancel ||
                           (id == StartUpDlg::kNextId && code == kButtonClicked)) {
                    request_close();
                }
                return 0;
            }
            case WM_CLOSE:
                request_close();
                return 0;
            case WM_ERASEBKGND:
                // paint covers the background with the bitmap, so erasing it first would only
                // cause flicker.
                return 1;
            case WM_PAINT:
                paint();
                return 0;
            case WM_SETCURSOR:
                if (SplashLinkCursor(Hwnd(), wparam, lparam, [this](POINT p) {
                        int i = spot_at(p);
                        return i >= 0 && !spots_[i].article.empty();
                    }))
                    return TRUE;
                handled = false;
                return 0;
            case WM_LBUTTONDOWN:
                if (!captured_ && !changed()) {
                    // With the capture the release arrives here even if the mouse has left the
                    // window by then.
                    SetCapture(Hwnd());
                    captured_ = true;
                }
                return 0;
            case WM_LBUTTONUP: {
                if (!captured_ || changed()) return 0;
                captured_ = false;
                ReleaseCapture();
                POINT p = PointOf(lparam);
                int i = spot_at(p);
                // A release on a picture without an article, or outside the window, is treated
                // like one on the background and asks to close.
                if (i >= 0 && !spots_[i].article.empty()) {
                    if (finished_)
                        show_article(spots_[i]);
                    else
                        pending_ = i;
                } else {
                    request_close();
                }
                return 0;
            }
            case WM_CAPTURECHANGED:
                // The capture can also be taken away without a release; if the flag stayed set, no
                // later press would be accepted.
                captured_ = false;
                return 0;
            default:
                handled = false;
                return 0;
        }
    }

    void city_changed() {
        std::u16string selected = DropListSelectedText(city_box_);
        bool restart = false;
        {
            std::lock_guard lock(params_->mutex);
            // Picking the city that is already chosen is no change and must not start it again.
            if (selected.empty() || selected == params_->chosen) return;
            params_->chosen = selected;
            params_->changed = true;
            // While loading, the caller learns of the choice from the answer to its next progress
            // message. After the final record it is waiting on the end event, so that has to be
            // set here.
            restart = finished_;
        }
        if (restart) {
            // The window was ready: the caller, waiting for the end, starts
            // the chosen city instead.
            finished_ = false;
            SetEvent(params_->end_event);
        }
    }

    void paint() {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(Hwnd(), &ps);
        // The bitmap goes first: it wipes the old step text before the new one is drawn over it.
        SplashBlit(dc, bitmap_, kWidth, kHeight);
        draw_label(dc, text_of(step_label_), kStepRect, label_font_);
        draw_label(dc, text_of(city_label_), kCityLabelRect, label_font_);
        EndPaint(Hwnd(), &ps);
    }

    static std::u16string text_of(HWND w) {
        std::u16string t(GetWindowTextLengthW(w), u'\0');
        // The count includes the terminator, which lands on the string's own closing null.
        if (!t.empty()) GetWindowTextW(w, t.data(), static_cast<int>(t.size()) + 1);
        return t;
    }

    std::shared_ptr<StartUpDlg::ExecutionParams> params_;
    HWND step_label_ = nullptr, city_label_ = nullptr, city_box_ = nullptr, next_ = nullptr,
         progress_ = nullptr;
    HBITMAP bitmap_ = nullptr, icon_ = nullptr;
    HFONT label_font_ = nullptr, button_font_ = nullptr, status_font_ = nullptr;
    std::vector<hot_spot> spots_;
    // An index into spots_, or -1 when no click is waiting.
    int pending_ = -1;
    // finished_ is set by the final record and cleared by a new choice or a new city; captured_ is
    // set between the press and release of the mouse button.
    bool finished_ = false, captured_ = false;
};

}  // namespace

// One picture gets a slot of 536 x 331; any other count uses four slots of 265 x 162, numbered
// down the left column and then down the right, so slot 1 is bottom left. The remainder keeps the
// index in range.
RECT StartupPictureSlot(std::size_t count, std::size_t slot) {
    if (count == 1) return RECT{10, 88, 546, 419};
    static constexpr RECT four[] = {
        {9, 87, 274, 249}, {9, 258, 274, 420}, {283, 87, 548, 249}, {283, 258, 548, 420}};
    return four[slot % 4];
}

// Throws when the city has no splash table or the table does not hold exactly 1 or 4 rows. A full
// name that cannot be read is left empty instead.
StartupContent ReadStartupContent(SplashHost& context) {
    StartupContent content;
    NorvData::base_file& file = *context.GetBaseFile();
    if (NorvCore::IBaseReference* ref = context.GetBaseReference()) {
        _bstr_t name;
        if (SUCCEEDED(ref->get_FullName(name.GetAddress()))) content.full_name = name.view();
    }
    NorvData::tbl_front_splash* table = nullptr;
    try {
        content.cpt = file.header().cpt;
        table = file.quick_tables().get<NorvData::tbl_front_splash>();
    } catch (const std::exception&) {
        table = nullptr;
    }
    if (!table) throw std::runtime_error("something failed");
    std::size_t n = table->size();
    if (n != 1 && n != 4) throw std::runtime_error("something failed");
    // The slots of one arrangement are equal in size, so pictures scaled for slot 0 fit wherever
    // compose shuffles them.
    RECT slot = StartupPictureSlot(n, 0);
    auto query = table->new_query();
    for (bool ok = query->first(); ok && content.pictures.size() < n; ok = query->next()) {
        StartupPicture p;
        p.org = query->org();
        p.ad_file = query->ad_file();
        if (p.ad_file != 0) p.article = query->ad_article();
        const auto& bytes = query->pict();
        imaging::picture decoded;
        if (!bytes.empty()) imaging::decode(bytes.data(), bytes.size(), decoded);
        p.image = ScalePicture(decoded, slot.right - slot.left, slot.bottom - slot.top);
        content.pictures.push_back(std::move(p));
    }
    return content;
}

// Walks the collection and returns full names, leaving out incompatible files and cities already
// open. If the collection cannot be reached the list is empty, which is no error.
std::vector<std::u16string> ListOtherCities(const SplashHost& context) {
    std::vector<std::u16string> cities;
    NorvCore::INorvPtr root = GetRootObject();
    NorvCore::IBaseCollectionPtr collection;
    if (!root || FAILED(root->get_BaseCollection(&collection)) || !collection) return cities;
    NorvCore::IBaseIteratorPtr it;
    if (FAILED(collection->GetBaseIterator(&it)) || !it) return cities;
    std::u16string previous;
    bool have_previous = false;
    for (;;) {
        NorvCore::IBaseReferencePtr ref;
        if (it->GetNext(&ref) != S_OK || !ref) break;
        try {
            if (!IsBaseCompatible(ref)) continue;
            _bstr_t name, full_name;
            if (FAILED(ref->get_Name(name.GetAddress()))) continue;
            std::u16string n(name.view());
            // Compares with the entry just before, so files of one city are merged when they
            // follow each other: A, A, B gives A and B. The name is remembered before the open
            // check, so if the first A is open the second is skipped too.
            bool same_city = have_previous && n == previous;
            previous = n;
            have_previous = true;
            if (same_city) continue;
            if (FAILED(ref->get_FullName(full_name.GetAddress()))) continue;
            std::u16string f(full_name.view());
            if (context.IsCityOpen(f)) continue;
            cities.push_back(std::move(f));
        } catch (const std::exception&) {
            // A file that cannot be read is left out.
        }
    }
    return cities;
}

// Null when no thread could be started; an exception from reading the content passes to the caller
// before any thread exists. A result that is not null does not promise a dialog: the caller must
// check hwnd.
std::shared_ptr<StartUpDlg::ExecutionParams> StartUpDlg::Start(SplashHost& context,
                                                               bool allow_change) {
    auto params = std::make_shared<ExecutionParams>();
    params->allow_change = allow_change;
    params->context = &context;
    params->other_cities = ListOtherCities(context);
    params->content = ReadStartupContent(context);  // throws: no dialog
    // The relay belongs to params, so its callback holds a plain pointer; a shared one would make
    // a cycle and params would not be freed. Once context is null, requests are dropped.
    params->relay = std::make_unique<ArticleRelay>([p = params.get()](const ArticleRequest& r) {
        if (!p->context) return;
        // An article the city file cannot give is not shown; the splash goes on.
        try {
            p->context->GetViewActions()->ShowChmTopic(r.file, r.article);
        } catch (const std::exception&) {
        }
    });
    bool started = params->SplashThread::Start(params, [params]() -> int {
        std::size_t n = params->content.pictures.size();
        // The query may have given fewer rows than the table's size promised. The exception ends
        // up as result -1 in splash_thread.
        if (n != 1 && n != 4) throw std::runtime_error("something failed");
        startup_window dialog(params);
        return dialog.run();
    });
    if (!started) return nullptr;
    return params;
}

}  // namespace NorvShell
