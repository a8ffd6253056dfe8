// The file-open dialog of the shell: the folders and the files of a filter
// in one folder, as links in an HTML list; a folder link goes into the
// folder, a file link chooses the file.  Only existing files can be chosen
// (hidden entries, those whose names begin with a dot, are not listed).
//
// An installed hook replaces the dialog (the tests answer it so).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/dialogs/dialog_window.h"
#include "shell/dialogs/html_host_window.h"

namespace NorvShell {

constexpr unsigned OFN_HIDEREADONLY = 0x0004;
constexpr unsigned OFN_FILEMUSTEXIST = 0x1000;

struct FileOpenRequest {
    std::u16string default_extension;  // without the dot, e.g. "vldat"
    // Pairs of a description and patterns ("Files (*.x)|*.x;*.y|"), as the
    // string table gives them.
    std::u16string filter;
    std::u16string initial_folder;  // empty: the current folder
    unsigned flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
};

using FileOpenHook =
    std::function<bool(HWND owner, const FileOpenRequest& request, std::u16string& path)>;
// Installs the hook (an empty function removes it); returns the previous one.
FileOpenHook SetFileOpenHook(FileOpenHook hook);

// Shows the dialog modally; true with the chosen file's path.
bool ShowFileOpenDialog(HWND owner, const FileOpenRequest& request, std::u16string& path);

class FileOpenDialog : public DialogWindow, public IElementHTMLiteEventHandler {
public:
    static constexpr std::size_t kMaxEntries = 5000;

    explicit FileOpenDialog(const FileOpenRequest& request);
    ~FileOpenDialog() override;

    // The folder shown and its listed entries (names).
    const std::string& Folder() const { return folder_; }
    const std::vector<std::string>& Folders() const { return folders_; }
    const std::vector<std::string>& Files() const { return files_; }
    // The chosen file (empty until one is chosen).
    const std::u16string& Chosen() const { return chosen_; }
    HtmlHostWindow* List() { return list_.get(); }
    // Shows another folder.
    void Open(const std::string& folder);

    void OnLink(const std::u16string& url) override;
    void OnInvalidate(const RECT& rect) override;

protected:
    std::u16string Caption() const override { return u"Открыть"; }
    SIZE InitialSize() const override;
    bool OnInitDialog() override;
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void OnCommand(int id) override;
    void SetChosen(std::u16string path) { chosen_ = std::move(path); }

private:
    std::u16string BuildDocument() const;
    bool Matches(const std::string& name) const;

    FileOpenRequest request_;
    std::vector<std::u16string> patterns_;  // lower case, e.g. "*.vldat"
    std::u16string description_;
    std::string folder_;
    std::vector<std::string> folders_, files_;
    bool truncated_ = false;
    std::u16string chosen_;
    std::unique_ptr<HtmlHostWindow> list_;
    HWND path_label_ = nullptr;
};

}  // namespace NorvShell
