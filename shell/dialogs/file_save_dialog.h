// The file-save dialog of the shell, the counterpart of the file-open
// dialog: the folders and the files of a filter in one folder as links, a
// field for the file's name and "Сохранить".  A folder link goes into the
// folder, a file link puts its name into the field.  The name typed gets
// the default extension when it has none; a name may also be a path
// (absolute, or relative to the folder shown).  The folder must exist, a
// folder cannot be chosen, and an existing file is replaced only when the
// user says so (with OFN_OVERWRITEPROMPT); each refusal is a message box
// and the dialog stays open.
//
// An installed hook replaces the dialog (the tests answer it so).
#pragma once

#include <functional>
#include <string>

#include "platform/toolkit/edit_window.h"
#include "shell/dialogs/file_open_dialog.h"

namespace NorvShell {

constexpr unsigned OFN_OVERWRITEPROMPT = 0x0002;
constexpr unsigned OFN_PATHMUSTEXIST = 0x0800;

struct FileSaveRequest {
    std::u16string default_extension;  // without the dot, e.g. "kmz"
    // Pairs of a description and patterns ("Files (*.x)|*.x|").
    std::u16string filter;
    std::u16string initial_folder;  // empty: the current folder
    std::u16string initial_name;    // the name the field starts with
    unsigned flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
};

using FileSaveHook = std::function<bool(HWND owner, const FileSaveRequest& request, std::u16string& path)>;
// Installs the hook (an empty function removes it); returns the previous one.
FileSaveHook SetFileSaveHook(FileSaveHook hook);

// Shows the dialog modally; true with the chosen path.
bool ShowFileSaveDialog(HWND owner, const FileSaveRequest& request, std::u16string& path);

class FileSaveDialog : public FileOpenDialog {
public:
    enum : int { kNameLabel = 1110, kName, kSave };
    // The longest name or path the field takes.
    static constexpr std::size_t kMaxName = 1023;

    explicit FileSaveDialog(const FileSaveRequest& request);
    ~FileSaveDialog() override;

    CXTPEditWindow& NameEdit() { return name_; }
    // The path the field's text names in the folder shown (the default
    // extension added to a name without one that is no folder); empty for
    // an empty field.
    std::u16string PathOfName() const;
    // "Сохранить": checks the path and, when it may be written, ends the
    // dialog with it.
    void Save();

    void OnLink(const std::u16string& url) override;

protected:
    std::u16string Caption() const override { return u"Сохранить как"; }
    bool OnInitDialog() override;
    void OnCommand(int id) override;

private:
    FileSaveRequest save_request_;
    CXTPEditWindow name_;
};

}  // namespace NorvShell
