/*
 * Builds the options dialog from the values the caller set, and writes what the controls show back
 * into the same values when it closes. Execute stores the two backup callbacks and runs the dialog
 * modally; OnInitDialog creates and fills the controls, and OnCommand answers the buttons. The
 * values must be set before Execute, because the controls take them over only while the dialog is
 * being set up.
 */
#include "sketchlayer/sketch_ui_options.h"

#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "shell/dialogs/dialog_controls.h"
#include "shell/dialogs/option_controls.h"

namespace sketch {

using namespace NorvShell;

void SketchOptionsDialog::Execute(HWND owner, std::function<void()> restore, std::function<void()> save) {
    on_restore = std::move(restore);
    on_save = std::move(save);
    DoModal(owner);
}

std::u16string SketchOptionsDialog::Caption() const {
    return u"Дополнительные слои: Настройки";
}

bool SketchOptionsDialog::OnInitDialog() {
    HWND h = GetHwnd();
    // Controls first, their group boxes after them (so the boxes lie below).
    HWND none = CreateDialogRadioButton(h, kNoProxy, u"Не использовать Proxy", RECT{18, 26, 250, 44}, true);
    HWND system = CreateDialogRadioButton(h, kSystemProxy, u"Получить из Internet Explorer", RECT{18, 46, 250, 64}, false);
    HWND custom = CreateDialogRadioButton(h, kCustomProxy, u"Настроить Proxy вручную", RECT{18, 66, 250, 84}, false);
    // Types other than 0 and 2 check the system button, so a stored 7 shows as the system's proxy
    // and is read back as 1.
    HWND checked = values.proxy_type == 0 ? none : values.proxy_type == 2 ? custom : system;
    SendMessageW(checked, BM_SETCHECK, BST_CHECKED, 0);
    CreateDialogLabel(h, kServerLabel, u"Сервер", RECT{36, 92, 84, 108});
    server_.Create(h, RECT{88, 89, 250, 109}, kServer);
    server_.SetText(values.server);
    CreateDialogLabel(h, kPortLabel, u"Порт", RECT{36, 116, 84, 132});
    port_.Create(h, RECT{88, 113, 160, 133}, kPort);
    port_.SetText(values.port);
    CreateDialogGroupBox(h, kProxyGroup, u"Соединение с интернет", RECT{8, 8, 261, 142});

    CreateDialogButton(h, kLoadCopy, u"Восстановить из резервной копии", RECT{18, 170, 251, 196}, false);
    CreateDialogButton(h, kSaveCopy, u"Создать резервную копию", RECT{18, 204, 251, 230}, false);
    CreateDialogGroupBox(h, kCopyGroup, u"Резервная копия", RECT{8, 150, 261, 242});

    CreateDialogButton(h, kClose, u"Закрыть", RECT{181, 262, 261, 288}, true);
    // Esc in a field closes the dialog too, once the field's key is handled.
    auto close = [h] { PostMessageW(h, WM_COMMAND, IDCANCEL, 0); };
    server_.on_escape = close;
    port_.on_escape = close;
    CenterOverOwner();
    SetFocus(none);
    return true;
}

void SketchOptionsDialog::read_values() {
    HWND h = GetHwnd();
    auto on = [&](int id) { return SendMessageW(GetDlgItem(h, id), BM_GETCHECK, 0, 0) == BST_CHECKED; };
    // The system's proxy is the fallback here as well: with neither of the other two buttons
    // checked the type becomes 1.
    values.proxy_type = on(kNoProxy) ? 0 : on(kCustomProxy) ? 2 : 1;
    values.server = server_.GetText();
    values.port = port_.GetText();
}

void SketchOptionsDialog::OnCommand(int id) {
    switch (id) {
        case kLoadCopy:
            if (on_restore) on_restore();
            break;
        case kSaveCopy:
            if (on_save) on_save();
            break;
        case kClose:
        case IDOK:
        case IDCANCEL:
            // However it closes, what the dialog shows goes back to the caller.
            read_values();
            // The values are read first, while the controls still exist. The result is IDOK even
            // for IDCANCEL, as there is no way to discard changes.
            EndDialog(IDOK);
            break;
        default:
            break;
    }
}

}  // namespace sketch
