// The fixture's window helpers, apart from the registry helpers.
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "tests/shell/app/app_fixture.h"

namespace app_test {

void drain() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

std::u16string title_of(HWND h) {
    std::u16string t(GetWindowTextLengthW(h), u'\0');
    GetWindowTextW(h, t.data(), static_cast<int>(t.size()) + 1);
    return t;
}

}  // namespace app_test
