/*
 * Shows a table's pictures in turn in a child window and turns a left click into a directory
 * search for the advertiser. The derived constructors pick the table and call Construct, which
 * chooses a starting row, creates the window and calls Next. From then on the timer and right
 * clicks arrive through HandleMessage and call Next again, which loads a row and invalidates the
 * window, and painting draws the loaded picture. The picture, its advertiser and the cached bitmap
 * are shared state that Next replaces and that painting and clicks read.
 */
#include "ui/banners/banner.h"

#include "ui/banners/banner_settings.h"

#include <stdexcept>

#include "data/advertising_tables.h"
#include "data/stored_picture.h"
#include "data/tbl_org.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/picture_bitmap.h"
#include "platform/shell/private_random.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "storage/base_file.h"
#include "util/markup.h"
#include "util/resource_string.h"
#include "util/text.h"

namespace NorvUI {

namespace {

// Strings of the search a click starts.
constexpr uint32_t kShowText = 558;       // "Показать"
constexpr uint32_t kCriterionText = 551;  // <criterion>"{name}"</criterion>

}  // namespace

Banner::Banner(BannerHost* host, const Kind& kind) : host_(host), kind_(kind) {}

// The window goes first, while HandleMessage of this class can still take its last messages; after
// that nothing can paint with the bitmap.
Banner::~Banner() {
    DestroyWindow();
    free_bitmap();
}

void Banner::free_bitmap() {
    if (bitmap_) DeleteObject(bitmap_);
    bitmap_ = nullptr;
}

// Runs from the derived constructors' bodies, not from Banner's own, because Next calls Period(),
// which is pure virtual until the derived part exists.
void Banner::Construct(HWND parent, NorvData::banner_table* table, bool read_last_row) {
    table_ = table;
    if (NorvData::base_file* file = host_ ? host_->GetBaseFile() : nullptr) {
        try {
            // This name selects the settings key of the remembered row. When it stays empty, the
            // row is neither read here nor written by ~ToolbarBanner.
            settings_section_ = file->header().name;
        } catch (const std::exception&) {
            settings_section_.clear();
        }
    }
    count_ = table_ ? table_->size() : 0;
    // A table without rows is treated as a missing one: an empty window.
    if (count_ == 0) table_ = nullptr;
    if (table_) {
        // Next steps forward before it loads, so this is the row before the first one shown. With
        // 5 rows, 0 to 4 leads to rows 1 to 5; a stored 2 leads to 3, and a stored 5, or a 9 cut
        // to 5, wraps to 1.
        current_ = platform::random_uniform(0, count_ - 1);
        if (read_last_row && !settings_section_.empty()) {
            uint32_t stored = 0;
            // A row beyond the table makes the next picture the first; no
            // stored row keeps the random one.
            if (ReadLastBannerRow(settings_section_, &stored))
                current_ = stored > count_ ? count_ : stored;
        }
    }
    WindowClassSpec cls;
    cls.name = kClassName;
    cls.cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_HAND));
    if (!CreateWindowImpl(cls, 0, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, parent,
                          RECT{0, 0, 0, 0}))
        throw std::runtime_error("Can't create banner window");
    // Must follow the window's creation: without a window handle Next would load the picture but
    // start no timer.
    if (table_) Next();
}

SIZE Banner::GetPictureSize() const {
    if (!picture_) return SIZE{0, 0};
    return SIZE{picture_->width, picture_->height};
}

void Banner::Next() {
    if (!table_ || count_ == 0) return;
    current_ = current_ >= count_ ? 1 : current_ + 1;
    HWND hwnd = GetSafeHwnd();
    if (hwnd) {
        // Restarting the timer gives a picture reached by right click its full period too. It is
        // done before the row is read, so a failed read leaves the rotation running and the next
        // tick tries the following row.
        if (timer_set_) KillTimer(hwnd, kind_.timer_id);
        timer_set_ = false;
        if (UINT period = Period())
            timer_set_ = SetTimer(hwnd, kind_.timer_id, period, nullptr) != 0;
    }
    auto query = table_->new_query();
    if (!query->seek(current_)) return;
    // Both columns are read before org_ or picture_ changes, so an exception from either leaves
    // the old picture together with its own advertiser.
    uint32_t org = query->org();
    std::shared_ptr<imaging::picture> picture = NorvData::image_from_blob(query->pict());
    org_ = org;
    if (picture) {
        picture_ = std::move(picture);
        // DrawPicture reuses an existing bitmap, so without this it would go on painting the
        // previous picture.
        free_bitmap();
    }
    if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

void Banner::DrawPicture(HDC dc, int x, int y) const {
    if (!picture_ || picture_->empty()) return;
    auto* self = const_cast<Banner*>(this);
    if (!self->bitmap_) self->bitmap_ = gdi::bitmap_from_picture(*picture_, true);
    if (!bitmap_) return;
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, bitmap_);
    BitBlt(dc, x, y, picture_->width, picture_->height, src, 0, 0, SRCCOPY);
    // GDI does not delete a bitmap that is still selected into a device context, so the old one
    // goes back in before free_bitmap can ever run.
    SelectObject(src, old);
    DeleteDC(src);
}

// BeginPaint and EndPaint run even without a picture: they validate the update region, and Windows
// would otherwise keep sending WM_PAINT.
void Banner::on_paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(GetSafeHwnd(), &ps);
    DrawPicture(dc, 0, 0);
    EndPaint(GetSafeHwnd(), &ps);
}

void Banner::on_click_up(POINT p) {
    if (org_ == 0 || !host_) return;
    RECT client;
    GetClientRect(GetSafeHwnd(), &client);
    // Capture delivers the release even when the mouse has left the banner; letting go outside
    // cancels the click.
    if (!PtInRect(&client, p)) return;
    NorvData::base_file* file = host_->GetBaseFile();
    if (!file) return;
    NorvData::tbl_org* orgs = file->tables().get<NorvData::tbl_org>();
    std::u16string name = orgs ? orgs->name_of(org_) : std::u16string();
    std::u16string criterion = unicore::load_resource_string(kCriterionText);
    // The name is placed inside markup, so its special characters are escaped first. Without an
    // organisation table the name is empty and the search still runs by org_.
    unicore::replace_all(criterion, u"{name}", unicore::html_escape(name));
    std::u16string description =
        u"<description>" + unicore::load_resource_string(kShowText) + u"</description>" + criterion;
    host_->SearchWithCriteria(org_, true, unicore::load_resource_string(kind_.caption_id),
                              description);
}

// `handled` arrives as true from window_proc. A case that returns has consumed the message; one
// that breaks reaches the end, which clears the flag and passes the message to the default
// procedure.
LRESULT Banner::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
    switch (msg) {
        case WM_PAINT:
            on_paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_SETCURSOR:
            if (kind_.cursor_client_only && LOWORD(lparam) != HTCLIENT) break;
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_HAND)));
            return 1;
        case WM_TIMER:
            if (wparam != kind_.timer_id) break;
            try {
                Next();
            } catch (...) {
                // The banner keeps its picture.
            }
            return 0;
        case WM_LBUTTONDOWN:
            if (!pressed_) SetCapture(GetSafeHwnd());
            pressed_ = true;
            return 0;
        case WM_LBUTTONUP:
            // A release counts only after a press in this window that still holds the capture.
            // ReleaseCapture itself sends WM_CAPTURECHANGED, which clears pressed_ during the
            // call, so the flag is tested beforehand.
            if (pressed_) {
                ReleaseCapture();
                pressed_ = false;
                try {
                    on_click_up(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
                } catch (...) {
                    // A failed search changes nothing.
                }
            }
            return 0;
        case WM_RBUTTONDOWN:
            if (Period() != 0) {
                try {
                    Next();
                } catch (...) {
                }
            }
            return 0;
        case WM_RBUTTONUP:
            // The default procedure would turn this message into WM_CONTEXTMENU, which travels on
            // to the parent window.
            if (kind_.eats_right_button_up) return 0;
            break;
        case WM_CAPTURECHANGED:
            // Another window took the capture, so a later release here must not count as a click.
            pressed_ = false;
            break;
        default:
            break;
    }
    handled = false;
    return 0;
}

MainBanner::MainBanner(HWND parent, BannerHost* host)
    : Banner(host, Kind{kTimerId, 357, false, false}) {
    NorvData::base_file* file = host ? host->GetBaseFile() : nullptr;
    NorvData::banner_table* table =
        file ? file->tables().get<NorvData::tbl_banner_main>() : nullptr;
    Construct(parent, table, false);
}

MainBanner::~MainBanner() {
    if (HWND hwnd = GetSafeHwnd()) KillTimer(hwnd, kTimerId);
}

ToolbarBanner::ToolbarBanner(HWND parent, BannerHost* host)
    : Banner(host, Kind{kTimerId, 358, true, true}) {
    NorvData::base_file* file = host ? host->GetBaseFile() : nullptr;
    NorvData::banner_table* table = nullptr;
    if (file) {
        table = file->tables().get<NorvData::tbl_banner_toolbar>();
        try {
            // Has to be set before Construct, whose call to Next already asks for the period. A
            // zero period, also the result of unreadable options, turns off both the timer and the
            // right-click step.
            period_ = file->options().abtct;
        } catch (const std::exception&) {
            period_ = 0;
        }
    }
    Construct(parent, table, true);
}

ToolbarBanner::~ToolbarBanner() {
    // table_ is null for an empty table too, so a row is written only when there were rows to
    // show.
    if (table_ && !settings_section_.empty()) {
        // When it cannot be kept, the next start picks a row of its own.
        WriteLastBannerRow(settings_section_, GetCurrentRow());
    }
    if (HWND hwnd = GetSafeHwnd()) KillTimer(hwnd, kTimerId);
}

void ToolbarBanner::SetPosition(int x, int y) {
    // The size is that of the picture shown at this moment, 0 x 0 without one; Next does not
    // resize the window.
    SIZE size = GetSize();
    if (HWND hwnd = GetSafeHwnd())
        SetWindowPos(hwnd, nullptr, x, y, size.cx, size.cy,
                     SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_SHOWWINDOW);
}

}  // namespace NorvUI
