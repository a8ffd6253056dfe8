// The open-city dialog "Открыть базу города": the compatible city files of
// the collection as an HTML table (a row per city name, a link per issue),
// and a button that opens a city file chosen in the file-open dialog.  A
// chosen city is opened through the root object in a window of its own (or
// its open window is brought up).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "api/norv.h"
#include "shell/dialogs/dialog_context.h"
#include "shell/dialogs/dialog_window.h"
#include "shell/dialogs/html_host_window.h"

namespace NorvShell {

class OpenBaseDialog : public DialogWindow, public IElementHTMLiteEventHandler {
public:
    // Ids of the dialog's controls.
    static constexpr int kOpenFromFile = 1;
    static constexpr int kClose = 2;
    static constexpr int kListPlaceholder = 1059;
    static constexpr int kSiteLink = 1066;
    static constexpr int kSiteLabel = 1067;
    static constexpr char16_t kTitle[] = u"Открыть базу города";

    // The list window: an HTML view of the collection's cities, whose
    // document is built when the window object is made.
    class BasesViewWindow : public HtmlHostWindow {
    public:
        BasesViewWindow(IDialogContext* context, IElementHTMLiteEventHandler* dialog,
                        std::vector<std::u16string>* paths);
        const std::u16string& Document() const { return document_; }

    private:
        std::u16string document_;
    };

    explicit OpenBaseDialog(IDialogContext* context);
    ~OpenBaseDialog() override;

    // The list document of the collection now, filling paths (a link's
    // number is an index into them).
    static std::u16string BuildListDocument(std::vector<std::u16string>& paths);

    const std::vector<std::u16string>& Paths() const { return paths_; }
    BasesViewWindow* List() { return list_.get(); }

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
    void OpenFromFile();
    // Opens the city in its window (maximised); false when it cannot.
    static bool OpenCity(NorvCore::IBaseReference* ref);

    IDialogContext* context_;
    std::vector<std::u16string> paths_;
    std::unique_ptr<BasesViewWindow> list_;
};

// The collection of the running program (through the root object, else the
// process's own); null when there is none.
NorvCore::IBaseCollectionPtr ProgramBaseCollection();

}  // namespace NorvShell
