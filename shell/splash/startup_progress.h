// The progress of a city's start-up steps, reported to the start-up splash:
// each report sends WM_USER+1 with a progress record and then dispatches
// the main thread's waiting messages; an answer of 0 stops the start-up (so
// does a splash window that is not there: the message then answers 0).
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/window_types.h"

namespace NorvShell {

// Passed by address with WM_USER+1 for the time of one sent message.
struct StartUpProgressRecord {
    int percent = 0;
    std::u16string text;
    int final = 0;  // 1 only in the last report
};

// a * b / c rounded to the nearest, halves away from zero (Win32 MulDiv);
// -1 for c = 0.
int MulDiv(int a, int b, int c);

constexpr UINT kStartUpProgressMessage = 0x0400 + 1;    // WM_USER+1
constexpr UINT kStartUpNewContextMessage = 0x0400 + 2;  // WM_USER+2

class StartUpProgress {
public:
    explicit StartUpProgress(HWND splash) : splash_(splash) {}

    // The step's text from the string table; from and to clamped to 0..100.
    // Throws tstd::tmsgexception "initialization abort" when the splash
    // answers 0.
    void BeginStep(std::uint32_t string_id, int from, int to);
    // A sub-step at percent (0..100) of the current step.
    void SetSubStep(const std::u16string& text, int percent);
    void SetSubStep(std::uint32_t string_id, int percent);
    // The last report: 100 percent, the text, final; its answer is ignored.
    void Final(const std::u16string& text);

    int percent() const { return percent_; }
    const std::u16string& text() const { return current_text_; }

private:
    void report(bool final);
    HWND splash_;
    int from_ = 0, to_ = 100, percent_ = 0;
    std::u16string step_text_, current_text_;
};

}  // namespace NorvShell
