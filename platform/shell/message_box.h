// Message boxes: the program's errors, warnings and questions.
//
// This layer knows no windows.  Where a display shows windows, the window
// layer installs a presenter that shows a box as a modal window and returns
// the button the user chose; without one (headless) the text goes to
// standard error and the answer is the box's default button.  A hook (for
// tests) sees every box instead of the user and answers with the default
// button too.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// The buttons (the low four bits of the flags).
constexpr unsigned MB_OK = 0x0000, MB_OKCANCEL = 0x0001, MB_ABORTRETRYIGNORE = 0x0002,
                   MB_YESNOCANCEL = 0x0003, MB_YESNO = 0x0004, MB_RETRYCANCEL = 0x0005,
                   MB_CANCELTRYCONTINUE = 0x0006, MB_TYPEMASK = 0x000F;
// The icon.
constexpr unsigned MB_ICONHAND = 0x0010, MB_ICONERROR = 0x0010, MB_ICONSTOP = 0x0010,
                   MB_ICONQUESTION = 0x0020, MB_ICONEXCLAMATION = 0x0030,
                   MB_ICONWARNING = 0x0030, MB_ICONASTERISK = 0x0040,
                   MB_ICONINFORMATION = 0x0040, MB_ICONMASK = 0x00F0;
// The default button: the first unless one of these.
constexpr unsigned MB_DEFBUTTON1 = 0x0000, MB_DEFBUTTON2 = 0x0100, MB_DEFBUTTON3 = 0x0200,
                   MB_DEFBUTTON4 = 0x0300, MB_DEFMASK = 0x0F00;
// The modality: over the owner (application), or over every window of the
// calling thread when there is no owner (task).
constexpr unsigned MB_APPLMODAL = 0x0000, MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000;

// The answers: the button chosen.
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7,
              IDTRYAGAIN = 10, IDCONTINUE = 11;

// The buttons of the flags, in the order shown; the default button's
// answer.
std::vector<int> message_box_buttons(unsigned flags);
int message_box_default_answer(unsigned flags);

// A box to show.  Caption and text are UTF-8; owner is the window (an HWND
// of the window layer) the box is modal over, or null.
struct message_box_request {
    void* owner = nullptr;
    std::string caption;
    std::string text;
    unsigned flags = 0;
};

// Shows the box and returns the answer (the presenter's, or the default
// button's without one).
int message_box(const std::string& caption, const std::string& text, unsigned flags,
                void* owner = nullptr);

// The presenter of the window layer: shows the box on the calling thread
// and returns the answer, 0 when it could not show it (the box then goes to
// standard error).  Returns the previous one; an empty function removes it.
using message_box_presenter = std::function<int(const message_box_request&)>;
message_box_presenter set_message_box_presenter(message_box_presenter presenter);

// For tests: sees each box in place of the user (no window, no standard
// error).  An empty function removes it; returns the previous one.
using message_box_hook =
    std::function<void(const std::string& caption, const std::string& text, unsigned flags)>;
message_box_hook set_message_box_hook(message_box_hook hook);

}  // namespace platform
