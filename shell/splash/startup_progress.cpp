/*
 * Scales progress within a step to an overall percentage and sends it synchronously to the splash
 * window. BeginStep sets the range and text prefix that later SetSubStep calls build on. Both end
 * in report, which may throw; Final sends its record directly, so it neither dispatches messages
 * nor throws.
 */
#include "shell/splash/startup_progress.h"

#include <algorithm>

#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "util/exception.h"
#include "util/resource_string.h"

namespace NorvShell {
namespace {

int clamp_percent(int v) {
    return std::clamp(v, 0, 100);
}

}  // namespace

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    long long p = static_cast<long long>(a) * b;
    long long q = p / c, r = p % c;
    // Division truncates toward zero, so the remainder decides the rounding: 5 * 1 / 2 gives q =
    // 2, r = 1, and 2 >= 2 moves q to 3.
    if (2 * (r < 0 ? -r : r) >= (c < 0 ? -c : c)) q += ((p < 0) != (c < 0)) ? -1 : 1;
    return static_cast<int>(q);
}

void StartUpProgress::BeginStep(std::uint32_t string_id, int from, int to) {
    step_text_ = unicore::load_resource_string(string_id);
    current_text_ = step_text_;
    from_ = clamp_percent(from);
    to_ = clamp_percent(to);
    percent_ = from_;
    report(false);
}

void StartUpProgress::SetSubStep(const std::u16string& text, int percent) {
    // For a step from 20 to 50, percent 25 gives 20 + 7.5 rounded to 8, so 28.
    percent_ = from_ + MulDiv(clamp_percent(percent), to_ - from_, 100);
    current_text_ = text.empty() ? step_text_ : step_text_ + u": " + text;
    report(false);
}

void StartUpProgress::SetSubStep(std::uint32_t string_id, int percent) {
    SetSubStep(unicore::load_resource_string(string_id), percent);
}

void StartUpProgress::Final(const std::u16string& text) {
    percent_ = 100;
    current_text_ = text;
    StartUpProgressRecord record{100, text, 1};
    SendMessageW(splash_, kStartUpProgressMessage, reinterpret_cast<WPARAM>(&record), 0);
}

void StartUpProgress::report(bool final) {
    // A splash that is not there (or gone) answers 0: the start-up stops.
    StartUpProgressRecord record{percent_, current_text_, final ? 1 : 0};
    LRESULT go_on =
        SendMessageW(splash_, kStartUpProgressMessage, reinterpret_cast<WPARAM>(&record), 0);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Reposted for the outer message loop; without the break this loop would fetch it
            // again endlessly.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (go_on == 0) throw tstd::tmsgexception(u"initialization abort");
}

}  // namespace NorvShell
