/*
 * Adds a name field and a save command to the folder listing of the open dialog. A file link only
 * fills the field; the button and Enter in the field both arrive as the command kSave, and Save
 * turns the typed name into a path through PathOfName. Save then either goes into a folder,
 * refuses and leaves the dialog open, or stores the path and ends with IDOK. Folder links,
 * cancelling and painting stay with FileOpenDialog.
 */
#include "shell/dialogs/file_save_dialog.h"

#include <filesystem>
#include <mutex>

#include "platform/shell/message_box.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "shell/dialogs/dialog_controls.h"
#include "util/utf8.h"

namespace NorvShell {

namespace {

std::mutex g_hook_mutex;
FileSaveHook g_hook;

FileOpenRequest listing_of(const FileSaveRequest& r) {
    FileOpenRequest o;
    o.default_extension = r.default_extension;
    o.filter = r.filter;
    o.initial_folder = r.initial_folder;
    // A file to be saved need not exist yet, so the listing part is not told to insist on it.
    o.flags = r.flags & ~OFN_FILEMUSTEXIST;
    return o;
}

// Strips blanks and tabs at the ends only: for "  a b " a is 2 and b is 4, so 3 characters remain,
// "a b". A text of nothing else gives an empty one, which Save ignores.
std::u16string trimmed(const std::u16string& s) {
    std::size_t a = s.find_first_not_of(u" \t");
    if (a == std::u16string::npos) return {};
    std::size_t b = s.find_last_not_of(u" \t");
    return s.substr(a, b - a + 1);
}

}  // namespace

FileSaveHook SetFileSaveHook(FileSaveHook hook) {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    std::swap(g_hook, hook);
    return hook;
}

bool ShowFileSaveDialog(HWND owner, const FileSaveRequest& request, std::u16string& path) {
    FileSaveHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hook_mutex);
        hook = g_hook;
    }
    // The hook runs on a copy, outside the lock, so it may replace the hook itself.
    if (hook) return hook(owner, request, path);
    FileSaveDialog dialog(request);
    if (dialog.DoModal(owner) != IDOK || dialog.Chosen().empty()) return false;
    path = dialog.Chosen();
    return true;
}

FileSaveDialog::FileSaveDialog(const FileSaveRequest& request)
    : FileOpenDialog(listing_of(request)), save_request_(request) {}

FileSaveDialog::~FileSaveDialog() = default;

bool FileSaveDialog::OnInitDialog() {
    // The base goes first: it creates the list and the filter label that are resized below, and it
    // sets the focus, which the name field takes over at the end.
    if (!FileOpenDialog::OnInitDialog()) return false;
    HWND h = GetHwnd();
    // The list gives room to the name's row below it.
    if (List() && List()->GetHwnd()) {
        // The list now ends at 16 + 140 = 156 units instead of 176, which frees the row from 160
        // to 172 for the name.
        RECT r = UnitsRect(4, 16, 272, 140);
        MoveWindow(List()->GetHwnd(), r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
    // The filter's caption ends left of "Сохранить" (it would lie over it).
    constexpr int kFilterLabel = 1102;
    if (HWND filter = GetDlgItem(h, kFilterLabel)) {
        RECT r = UnitsRect(4, 183, 164, 10);
        MoveWindow(filter, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
    CreateDialogLabel(h, kNameLabel, u"Имя файла:", UnitsRect(4, 162, 44, 10));
    RECT field = UnitsRect(50, 160, 226, 12);
    name_.Create(h, field, kName);
    name_.SetLimit(kMaxName);
    name_.SetText(save_request_.initial_name.substr(0, kMaxName));
    // Posted rather than called, so that the field finishes handling its key before Save or
    // cancelling can destroy its window.
    name_.on_return = [h] { PostMessageW(h, WM_COMMAND, kSave, 0); };
    name_.on_escape = [h] { PostMessageW(h, WM_COMMAND, IDCANCEL, 0); };
    CreateDialogButton(h, kSave, u"Сохранить", UnitsRect(172, 180, 50, 14), true);
    SetFocus(name_.GetSafeHwnd());
    return true;
}

void FileSaveDialog::OnCommand(int id) {
    if (id == kSave) {
        Save();
        return;
    }
    // Cancelling, from the button, Escape or the window's closing, is handled by the base.
    FileOpenDialog::OnCommand(id);
}

std::u16string FileSaveDialog::PathOfName() const {
    std::u16string name = trimmed(name_.GetText());
    if (name.empty()) return {};
    std::filesystem::path typed(unicore::to_utf8(name));
    // An absolute name ignores the folder shown; a relative one is joined to it and normalised, so
    // "../b.txt" in /home/u becomes /home/b.txt.
    std::filesystem::path full = typed.is_absolute() ? typed : std::filesystem::path(Folder()) / typed;
    std::string text = full.lexically_normal().string();
    // A name without an extension gets the default one (a folder's does not).
    std::error_code ec;
    // Tested before the extension is added; otherwise the name of an existing folder would turn
    // into that of a new file.
    if (std::filesystem::is_directory(text, ec)) return unicore::from_utf8(text);
    std::string last = std::filesystem::path(text).filename().string();
    // A dot anywhere in the last part counts as an extension: with the default "vldat", "a"
    // becomes "a.vldat" but "v1.2" stays. A path ending in a slash has no last part and gets
    // nothing.
    if (!last.empty() && last.find('.') == std::string::npos && !save_request_.default_extension.empty())
        text += "." + unicore::to_utf8(save_request_.default_extension);
    return unicore::from_utf8(text);
}

void FileSaveDialog::Save() {
    const std::u16string path = PathOfName();
    if (path.empty()) return;
    namespace fs = std::filesystem;
    const fs::path p(unicore::to_utf8(path));
    const std::string shown = p.filename().string();
    HWND h = GetHwnd();
    std::error_code ec;
    // The name is empty for a path ending in a slash. If no such folder exists, nothing happens
    // and the dialog stays open.
    if (p.filename().empty() || fs::is_directory(p, ec)) {
        // A folder's name goes into the folder.
        if (fs::is_directory(p, ec)) {
            Open(p.string());
            name_.SetText(u"");
        }
        return;
    }
    // Checked before the file itself, so that a missing folder gets its own message.
    if ((save_request_.flags & OFN_PATHMUSTEXIST) && !fs::is_directory(p.parent_path(), ec)) {
        platform::message_box(unicore::to_utf8(Caption()),
                              p.parent_path().string() + "\nПуть не найден. Проверьте правильность пути.",
                              platform::MB_OK | platform::MB_ICONWARNING, h);
        return;
    }
    const fs::file_status st = fs::status(p, ec);
    if (fs::exists(st)) {
        // Something other than a regular file, such as a device or a pipe, cannot be replaced, so
        // the user is told instead of asked.
        if (!fs::is_regular_file(st)) {
            platform::message_box(unicore::to_utf8(Caption()), shown + "\nЭто имя занято и не может быть файлом.",
                                  platform::MB_OK | platform::MB_ICONWARNING, h);
            return;
        }
        // "No" is the default button, and an answer other than "Yes" returns to the dialog with
        // the typed name kept.
        if ((save_request_.flags & OFN_OVERWRITEPROMPT) &&
            platform::message_box(unicore::to_utf8(Caption()), shown + " уже существует.\nВы хотите заменить его?",
                                  platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2, h) !=
                platform::IDYES)
            return;
    }
    // Set before the dialog ends, because ShowFileSaveDialog takes an empty Chosen() for a cancel.
    SetChosen(path);
    EndDialog(IDOK);
}

void FileSaveDialog::OnLink(const std::u16string& url) {
    if (url.compare(0, 5, u"file:") != 0) {
        // Moving to another folder leaves the name field alone, so a typed name can be carried
        // along.
        FileOpenDialog::OnLink(url);
        return;
    }
    // A file's link names it in the field; "Сохранить" chooses it.
    std::u16string digits = url.substr(5);
    // Nine digits at most keep k from overflowing; a malformed or outdated number is ignored.
    if (digits.empty() || digits.size() > 9) return;
    std::size_t k = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9') return;
        k = k * 10 + std::size_t(c - u'0');
    }
    if (k >= Files().size()) return;
    name_.SetText(unicore::from_utf8(Files()[k]).substr(0, kMaxName));
    SetFocus(name_.GetSafeHwnd());
}

}  // namespace NorvShell
