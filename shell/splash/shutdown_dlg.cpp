/*
 * Shows a splash on a second thread while the main thread finishes closing a city. Start reads the
 * content on the main thread into a parameter block that both threads share, then runs a
 * shutdown_window on the new thread. InitDialog draws everything but the bar into one bitmap,
 * which WM_PAINT copies out. The window ends once the work is reported done and either the bar is
 * full or a close was requested. Finish comes after the closing work: it reports the end, waits
 * for the thread, runs outstanding article requests and only then drops the relay and the context.
 */
#include "shell/splash/shutdown_dlg.h"

#include <algorithm>
#include <stdexcept>

#include "data/advertising_tables.h"
#include "platform/gdi/picture_bitmap.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/threading.h"
#include "shell/splash/article_relay.h"
#include "shell/splash/splash_host.h"
#include "shell/help/help_service.h"
#include "shell/splash/splash_art.h"
#include "shell/splash/splash_controls.h"
#include "shell/splash/splash_dialog.h"
#include "shell/splash/startup_progress.h"
#include "shell/services/view_actions.h"
#include "util/date_ru.h"
#include "util/resource_string.h"

namespace NorvShell {

using namespace splash_ui;

namespace {

constexpr COLORREF kCityTextColor = RGB(0, 101, 71);

// The region of a picture: every pixel of the top-left pixel's colour cut
// away.
HRGN region_of(HDC dc, int width, int height) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    // The bitmap must already be selected into the DC, because both the key colour and the scan
    // are read through GetPixel.
    COLORREF key = GetPixel(dc, 0, 0);
    for (int y = 0; y < height; ++y) {
        int x = 0;
        // Each pass skips key pixels, then takes one run of other pixels. In a row of six pixels
        // where only 2, 3 and 4 differ from the key, start is 2 and x stops at 5, giving the
        // rectangle 2..5, whose right edge is exclusive. A row that ends in key pixels leaves x
        // equal to start and adds nothing.
        while (x < width) {
            while (x < width && GetPixel(dc, x, y) == key) ++x;
            int start = x;
            while (x < width && GetPixel(dc, x, y) != key) ++x;
            if (x > start) {
                HRGN run = CreateRectRgn(start, y, x, y + 1);
                // CombineRgn copies the run into the result, so the run can be deleted at once.
                // The finished region belongs to the caller.
                CombineRgn(region, region, run, RGN_OR);
                DeleteObject(run);
            }
        }
    }
    return region;
}

class shutdown_window final : public SplashDialog {
public:
    explicit shutdown_window(std::shared_ptr<ShutDownDlg::ExecutionParams> params)
        : params_(std::move(params)) {}
    ~shutdown_window() override {
        if (picture_) DeleteObject(picture_);
    }

    int run() {
        // The class is registered once per process, on the first splash. The result is kept, so
        // after a failure later calls also return -1 without trying again.
        static const bool registered = [] {
            WNDCLASSEXW owner{};
            owner.cbSize = sizeof owner;
            owner.lpfnWndProc = &DefWindowProcW;
            owner.lpszClassName = u"Norv_HiddenOwner";
            return RegisterClassExW(&owner) != 0;
        }();
        if (!registered) return -1;
        std::u16string title = unicore::load_resource_string(128);
        // An invisible owner carries the title, so the splash shows in no
        // task list of its own.
        HWND owner = CreateWindowExW(0, u"Norv_HiddenOwner", title.c_str(), WS_POPUP, 0, 0, 1, 1,
                                     nullptr, nullptr, nullptr, nullptr);
        // The 10 x 10 rectangle only gets the window created; InitDialog sets the real size from
        // the background bitmap.
        int result = RunModal(u"Norv_ShutDownDlg", WS_EX_TOOLWINDOW, WS_POPUP, RECT{0, 0, 10, 10},
                              owner, title);
        if (owner) DestroyWindow(owner);
        return result;
    }

private:
    void InitDialog() override {
        const ShutDownContent& content = params_->content;
        // The picture: the background, the city's name and month, the
        // closing picture.
        picture_ = CreateShutDownBackground();
        BITMAP info{};
        // The window and its region take their size from the bitmap, so a background of another
        // size needs no change here. The text band and the picture rectangle are fixed coordinates
        // and do.
        GetObjectW(picture_, sizeof info, &info);
        width_ = info.bmWidth;
        height_ = info.bmHeight;
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, picture_);
        // The shape is taken before the text and the picture are drawn, so a key-coloured pixel in
        // either cannot cut a hole in the window. SetWindowRgn takes ownership of the region,
        // which is why it is not deleted here.
        SetWindowRgn(Hwnd(), region_of(dc, width_, height_), FALSE);
        LOGFONTW lf{};
        lf.lfHeight = -12;
        lf.lfWeight = 700;
        std::u16string face = u"DejaVu Sans";
        // The copy writes no terminator; the zeroed LOGFONTW supplies it.
        face.copy(lf.lfFaceName, face.size());
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ old_font = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, kCityTextColor);
        std::u16string text = content.city + u"\r\n" + content.issue;
        RECT measure{0, 0, 0, 0};
        // DT_CALCRECT only measures and draws nothing. DT_NOPREFIX must be given in both calls, or
        // an ampersand in a city name would be taken as an underline mark.
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measure,
                  DT_CALCRECT | DT_NOPREFIX);
        int text_height = measure.bottom - measure.top;
        // Centres the two lines in the 33-pixel band that starts at y = 57. A text 28 pixels high
        // gets the top 57 + 5 / 2 = 59 and the bottom 87.
        RECT place{12, 57 + (33 - text_height) / 2, 12 + (measure.right - measure.left),
                   57 + (33 - text_height) / 2 + text_height};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &place, DT_NOCLIP | DT_NOPREFIX);
        SelectObject(dc, old_font);
        DeleteObject(font);
        const RECT& pr = ShutDownDlg::kPictureRect;
        // Without a bitmap the slot keeps the background. The image was already scaled to this
        // rectangle by read_content, so the stretch is one to one at 265 x 162.
        if (HBITMAP pict = gdi::bitmap_from_picture(content.image)) {
            HDC src = CreateCompatibleDC(dc);
            HGDIOBJ os = SelectObject(src, pict);
            StretchBlt(dc, pr.left, pr.top, pr.right - pr.left, pr.bottom - pr.top, src, 0, 0,
                       content.image.width, content.image.height, SRCCOPY);
            SelectObject(src, os);
            DeleteDC(src);
            DeleteObject(pict);
        }
        // A bitmap can be selected into only one DC at a time, so it is released here before
        // WM_PAINT uses it.
        SelectObject(dc, old);
        DeleteDC(dc);
        progress_ = CreateProgressBar(Hwnd(), ShutDownDlg::kProgressId, ShutDownDlg::kProgressRect);
        // Centres the window on the primary screen: a width of 300 on 1920 gives x = 810. The
        // lower bound of 0 keeps the top-left corner visible on a screen smaller than the splash.
        int x = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - width_) / 2);
        int y = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - height_) / 2);
        SetWindowPos(Hwnd(), nullptr, x, y, width_, height_, SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(Hwnd(), nullptr, FALSE);
        elapsed_ = 0;
        SetTimer(Hwnd(), ShutDownDlg::kTimerId, ShutDownDlg::kTimerPeriod, nullptr);
        ShowWindow(Hwnd(), SW_SHOW);
        // The handle is stored before the event is set, so a thread woken by the event already
        // finds it.
        params_->hwnd = Hwnd();
        SetEvent(params_->ready_event);
    }

    void OnEnd() override {
        if (captured_) ReleaseCapture();
        if (Hwnd()) KillTimer(Hwnd(), ShutDownDlg::kTimerId);
        // From here on Finish finds no handle and skips its work-done message.
        params_->hwnd = nullptr;
    }

    // A request made before the work is done is only remembered; kWorkDoneMessage picks it up
    // later. After the work is done it ends the window at once, even if the bar is not full.
    void request_close() {
        if (finished_)
            End(0);
        else
            close_requested_ = true;
    }

    bool has_article() const { return !params_->content.article.empty(); }
    static bool in_picture(POINT p) { return PtInRect(&ShutDownDlg::kPictureRect, p); }

    LRESULT Handle(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override {
        switch (msg) {
            case WM_TIMER: {
                if (wparam != ShutDownDlg::kTimerId) break;
                // Time is counted in timer ticks, not read from a clock. After 16 ticks elapsed_
                // is 4800 and the bar shows 96; the 17th would give 5100, is capped at 5000 and
                // shows 100. The timer keeps running at 100, so a later tick can still notice that
                // the work has finished.
                elapsed_ = std::min(elapsed_ + static_cast<int>(ShutDownDlg::kTimerPeriod),
                                    ShutDownDlg::kMinimumShown);
                int progress = MulDiv(elapsed_, 100, ShutDownDlg::kMinimumShown);
                SendMessageW(progress_, kProgressSetPos, static_cast<WPARAM>(progress), 0);
                // A full bar before the work is done changes nothing.
                if (progress == 100 && finished_) End(0);
                return 0;
            }
            case ShutDownDlg::kWorkDoneMessage:
                // Finish sends this from the main thread, but it is handled on the window's own
                // thread like the other messages, so the flags need no lock.
                finished_ = true;
                if (close_requested_) SendMessageW(Hwnd(), WM_CLOSE, 0, 0);
                return 0;
            case WM_CLOSE:
                request_close();
                return 0;
            case WM_COMMAND: {
                int id = LOWORD(static_cast<DWORD>(wparam));
                if (id == kIdOk || id == kIdCancel) request_close();
                return 0;
            }
            case WM_KEYDOWN:
                if (wparam == VK_ESCAPE) request_close();
                if (wparam == VK_RETURN) request_close();
                return 0;
            case WM_ERASEBKGND:
                // Reports the background as erased, because WM_PAINT covers the window with the
                // finished bitmap; a separate erase would flicker.
                return 1;
            case WM_PAINT: {
                PAINTSTRUCT ps;
                SplashBlit(BeginPaint(Hwnd(), &ps), picture_, width_, height_);
                EndPaint(Hwnd(), &ps);
                return 0;
            }
            case WM_SETCURSOR:
                if (has_article() && SplashLinkCursor(Hwnd(), wparam, lparam,
                                                      [](POINT p) { return in_picture(p); }))
                    return TRUE;
                break;
            case WM_LBUTTONDOWN:
                if (!has_article()) return 0;
                // With the capture the release arrives here even when the mouse has left the
                // window.
                SetCapture(Hwnd());
                captured_ = true;
                return 0;
            case WM_LBUTTONUP: {
                if (!has_article() || !captured_) return 0;
                // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED before it returns.
                captured_ = false;
                ReleaseCapture();
                POINT p = PointOf(lparam);
                if (!in_picture(p)) return 0;
                // The article opens on the main thread, which owns the
                // city's services; then the splash may close.
                if (params_->relay)
                    params_->relay->Post(
                        ArticleRequest{params_->content.ad_file, params_->content.article});
                request_close();
                return 0;
            }
            case WM_CAPTURECHANGED:
                // Another window took the capture, so the click is abandoned and a later release
                // is ignored.
                captured_ = false;
                return 0;
            default:
                break;
        }
        // Messages that broke out of the switch, such as a foreign timer or the cursor outside the
        // picture, are handed back as unhandled.
        handled = false;
        return 0;
    }

    // Shared with the main thread, so the content stays valid for whichever side lets go last.
    std::shared_ptr<ShutDownDlg::ExecutionParams> params_;
    HWND progress_ = nullptr;
    HBITMAP picture_ = nullptr;
    int width_ = 0, height_ = 0;
    int elapsed_ = 0;
    bool finished_ = false, close_requested_ = false, captured_ = false;
};

// Reads what the splash shows (main thread); false when the file has no
// closing pictures.
bool read_content(SplashHost& context, ShutDownContent& out) {
    NorvData::base_file& file = *context.GetBaseFile();
    auto* table = file.tables().get<NorvData::tbl_back_splash>();
    if (!table || table->size() == 0) return false;
    const NorvData::base_header& header = file.header();
    out.city = header.name;
    out.issue = unicore::format_date_ru(header.bd, true);
    std::uint32_t n = table->size();
    // The start is 0 .. n - 1 and the result is one more, so the record is 1 .. n. With n = 5, a
    // stored 5 gives 1, and a city without a value and a start of 2 gives 3. The choice is written
    // back here, before the record is read, so a record that fails to load still uses up its turn.
    out.picture = NextShutDownPicture(header.name, n, RandomShutDownStart(n));
    auto query = table->new_query();
    imaging::picture decoded;
    if (query->seek(out.picture)) {
        out.ad_file = query->ad_file();
        // An article is taken only together with a file number; has_article tests the article text
        // alone and relies on this.
        if (out.ad_file != 0) out.article = query->ad_article();
        const auto& bytes = query->pict();
        if (!bytes.empty()) imaging::decode(bytes.data(), bytes.size(), decoded);
    }
    const RECT& pr = ShutDownDlg::kPictureRect;
    // If the record is not found or has no picture bytes, decoded stays empty and the slot becomes
    // plain white; the splash is still shown.
    out.image = ScalePicture(decoded, pr.right - pr.left, pr.bottom - pr.top);
    return true;
}

}  // namespace

std::shared_ptr<ShutDownDlg::ExecutionParams> ShutDownDlg::Start(SplashHost& context) {
    try {
        auto params = std::make_shared<ExecutionParams>();
        params->context = &context;
        if (!read_content(context, params->content)) return nullptr;
        // The handler captures a plain pointer because params owns the relay. A shared_ptr here
        // would make the block own itself and it would never be freed.
        params->relay = std::make_unique<ArticleRelay>([p = params.get()](const ArticleRequest& r) {
            if (!p->context) return;
            // An article the city file cannot give is not shown; the window
            // goes on closing.
            try {
                p->context->GetViewActions()->ShowChmTopic(r.file, r.article);
            } catch (const std::exception&) {
            }
            p->context->GetHelpService()->HoldLastWindow();
        });
        // The thread's function holds its own shared_ptr, so the block outlives the dialog even if
        // the caller drops the returned pointer. The dialog object is built inside the function,
        // which makes the new thread the owner of the window and its messages.
        if (!params->SplashThread::Start(params, [params] {
                shutdown_window dialog(params);
                return dialog.run();
            }))
            return nullptr;
        if (HWND h = params->hwnd.load()) SetForegroundWindow(h);
        return params;
    } catch (const std::exception&) {
        return nullptr;
    }
}

void ShutDownDlg::Finish(ExecutionParams& params) {
    // SendMessageW returns only after the splash thread has handled the message. If a close was
    // already requested, the window is told to end during this call.
    if (HWND h = params.hwnd.load()) SendMessageW(h, kWorkDoneMessage, 0, 0);
    // Two ways out: the splash signals its end, or its thread is gone without having done so. The
    // second test keeps a thread that stopped early from blocking the shut-down for good.
    for (;;) {
        if (wait_dispatching(params.end_event, 100) != WAIT_TIMEOUT) break;
        if (WaitForSingleObject(params.thread, 0) == WAIT_OBJECT_0) break;
    }
    // The end event can come before the thread has returned, so the thread itself is awaited too.
    // Only a timeout repeats the loop; a failed wait leaves it.
    while (WaitForSingleObject(params.thread, 0) == WAIT_TIMEOUT)
        wait_dispatching(params.thread, 100);
    // An article asked for just before the end still opens.
    if (params.relay) params.relay->Flush();
    // The order matters: the thread is over, so nothing can post any more, and the flush has run
    // its requests, which still needed the context. Clearing the context comes last.
    params.relay.reset();
    params.context = nullptr;
}

}  // namespace NorvShell
