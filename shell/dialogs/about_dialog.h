// The about dialog "О программе": one HTML document with the program icon,
// the maker's site and mail, the legal notice, the program's issue date,
// the city of the window and the plug-in catalogue.  The window takes the
// document's preferred size; its links open their targets through the
// outside-link policy (NorvUtil::OpenExternalLink).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "map/style/raster.h"
#include "shell/dialogs/dialog_context.h"
#include "shell/dialogs/dialog_window.h"
#include "ui/html/element_htmlite.h"

namespace NorvShell {

// The program's icon (resource 223) as a picture; the application installs
// where it comes from.  Without one the dialog shows no icon.
using ProgramIconProvider = std::function<std::shared_ptr<VLImage>()>;
ProgramIconProvider SetProgramIconProvider(ProgramIconProvider provider);

class CAboutDlg : public DialogWindow, public IElementHTMLiteEventHandler {
public:
    static constexpr char16_t kTitle[] = u"О программе";
    static constexpr char16_t kIconName[] = u"norv_icon";

    explicit CAboutDlg(IDialogContext* context);
    ~CAboutDlg() override;

    // The dialog's document.
    const std::u16string& Document() const { return document_; }
    ElementHTMLite& View() { return view_; }
    // The target of a link code; empty for a code that is not in the table.
    static std::u16string LinkTarget(const std::u16string& code);

    // IElementHTMLiteEventHandler
    void OnLink(const std::u16string& url) override;
    void OnInvalidate(const RECT& rect) override;

protected:
    std::u16string Caption() const override { return kTitle; }
    SIZE InitialSize() const override;
    bool OnInitDialog() override;
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void OnCommand(int id) override;

private:
    std::u16string BuildDocument();
    void Paint();

    IDialogContext* context_;
    std::shared_ptr<ImageMap> images_;
    ElementHTMLite view_;
    std::u16string document_;
};

}  // namespace NorvShell
