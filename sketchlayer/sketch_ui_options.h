// The plug-in's options dialog "Дополнительные слои: Настройки": how
// downloads connect to the internet (no proxy, the system's proxy, or a
// server and port of the user's) and the two backup buttons of the layer
// files.  The caller fills the values before and reads them after the
// dialog, however it was closed (it has only "Закрыть"); the backup buttons
// call the caller and leave the dialog open.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/toolkit/edit_window.h"
#include "shell/dialogs/dialog_window.h"

namespace sketch {

struct SketchOptionValues {
    int proxy_type = 1;  // 0 none, 1 the system's proxy, 2 the server below
    std::u16string server = u"127.0.0.1";
    std::u16string port = u"8080";
};

class SketchOptionsDialog : public NorvShell::DialogWindow {
public:
    enum : int {
        kNoProxy = 1001,
        kSystemProxy,
        kCustomProxy,
        kServerLabel,
        kServer,
        kPortLabel,
        kPort,
        kProxyGroup,
        kLoadCopy,
        kSaveCopy,
        kCopyGroup,
        kClose,
    };

    SketchOptionValues values;
    std::function<void()> on_restore, on_save;

    // Shows the dialog modally over the owner; returns when it closes.
    void Execute(HWND owner, std::function<void()> restore, std::function<void()> save);

    // The edit fields (for the caller's tests).
    CXTPEditWindow& server_edit() { return server_; }
    CXTPEditWindow& port_edit() { return port_; }

protected:
    std::u16string Caption() const override;
    SIZE InitialSize() const override { return SIZE{269, 299}; }
    bool OnInitDialog() override;
    void OnCommand(int id) override;

private:
    void read_values();
    CXTPEditWindow server_, port_;
};

}  // namespace sketch
