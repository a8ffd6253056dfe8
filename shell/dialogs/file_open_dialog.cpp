/*
 * Lists one folder as an HTML page of links and turns a click into either another folder or the
 * chosen path. The constructor parses the filter and calls Open, which fills folders_ and files_;
 * OnInitDialog later creates the controls and loads the page from BuildDocument. Links carry an
 * index into those two vectors, so each refill must be followed by a new page, which Open sees to
 * once the list exists. A chosen file is stored in chosen_ before the dialog ends with IDOK, and
 * ShowFileOpenDialog copies it out. An installed hook bypasses all of this.
 */
#include "shell/dialogs/file_open_dialog.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "platform/gdi/draw_util.h"
#include "platform/win32/input.h"
#include "platform/win32/paint.h"
#include "shell/dialogs/dialog_controls.h"
#include "ui/html/html_param_context.h"
#include "util/markup.h"
#include "util/text.h"
#include "util/utf8.h"

namespace NorvShell {

namespace {

std::mutex g_hook_mutex;
FileOpenHook g_hook;

// The save dialog finds the filter's label by the number 1102 as well, so the two must change
// together.
constexpr int kPathLabel = 1100, kList = 1101, kFilterLabel = 1102;

std::u16string wide(const std::string& s) {
    return unicore::from_utf8(s);
}

// "*.ext" against a name, without regard to case; "*" and "*.*" take all.
bool pattern_matches(std::u16string_view pattern, std::u16string_view name) {
    // Only the name is lowered below, so the pattern must come in lower case, as patterns_ holds
    // it. Only a leading star is a wildcard: "*.vldat" compares the tail ".vldat" and takes
    // "A.VLDAT", while a star further on stands for itself.
    if (pattern == u"*" || pattern == u"*.*") return true;
    if (pattern.size() < 2 || pattern[0] != u'*') return unicore::text_compare(pattern, name) == 0;
    std::u16string_view tail = pattern.substr(1);
    if (name.size() < tail.size()) return false;
    return unicore::to_lower_copy(name.substr(name.size() - tail.size())) == tail;
}

}  // namespace

FileOpenHook SetFileOpenHook(FileOpenHook hook) {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    // After the swap the parameter holds the previous hook, which goes back to the caller.
    std::swap(g_hook, hook);
    return hook;
}

bool ShowFileOpenDialog(HWND owner, const FileOpenRequest& request, std::u16string& path) {
    FileOpenHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hook_mutex);
        // Copied under the lock but called outside it, so that a hook may itself call
        // SetFileOpenHook without a deadlock.
        hook = g_hook;
    }
    if (hook) return hook(owner, request, path);
    FileOpenDialog dialog(request);
    // On cancel the caller's path stays untouched.
    if (dialog.DoModal(owner) != IDOK || dialog.Chosen().empty()) return false;
    path = dialog.Chosen();
    return true;
}

FileOpenDialog::FileOpenDialog(const FileOpenRequest& request) : request_(request) {
    // "Description|patterns|...": the first pair is the one shown.
    std::u16string f = request.filter;
    std::size_t bar = f.find(u'|');
    description_ = f.substr(0, bar);
    if (bar != std::u16string::npos) {
        // For "Files (*.x)|*.x;*.y|" the first bar is at 11 and the second at 19, so 19 - 11 - 1 =
        // 7 characters are taken: "*.x;*.y". With no second bar the count becomes huge and substr
        // stops at the end of the text.
        std::u16string patterns = f.substr(bar + 1, f.find(u'|', bar + 1) - bar - 1);
        std::size_t at = 0;
        // Position and size may be equal, after a closing semicolon or for an empty list; substr
        // then gives an empty piece, which is dropped.
        while (at <= patterns.size()) {
            std::size_t end = patterns.find(u';', at);
            std::u16string p = patterns.substr(at, end == std::u16string::npos ? end : end - at);
            if (!p.empty()) patterns_.push_back(unicore::to_lower_copy(p));
            if (end == std::u16string::npos) break;
            at = end + 1;
        }
    }
    // With neither patterns nor a default extension the list stays empty, and Matches then takes
    // every name.
    if (patterns_.empty() && !request.default_extension.empty())
        patterns_.push_back(u"*." + unicore::to_lower_copy(request.default_extension));
    std::string start = unicore::to_utf8(request.initial_folder);
    if (start.empty()) {
        std::error_code ec;
        start = std::filesystem::current_path(ec).string();
        if (ec) start.assign(1, '/');
    }
    // No control exists yet, so this only fills the vectors; OnInitDialog builds the first page
    // from them.
    Open(start);
}

FileOpenDialog::~FileOpenDialog() = default;

bool FileOpenDialog::Matches(const std::string& name) const {
    std::u16string w = wide(name);
    for (const auto& p : patterns_)
        if (pattern_matches(p, w)) return true;
    return patterns_.empty();
}

void FileOpenDialog::Open(const std::string& folder) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(folder, ec);
    if (ec) p = folder;
    folder_ = p.string();
    folders_.clear();
    files_.clear();
    truncated_ = false;
    // Errors go to ec instead of being thrown: a folder that cannot be read shows as an empty
    // list, and a failure midway ends the loop with the entries found so far.
    for (std::filesystem::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        // The limit counts listed entries in directory order, before sorting, so a cut list need
        // not hold the first names of the alphabet.
        if (folders_.size() + files_.size() >= kMaxEntries) {
            truncated_ = true;
            break;
        }
        // Kept apart from ec, so that one entry whose type cannot be read is passed over without
        // ending the loop.
        std::error_code kind;
        if (it->is_directory(kind))
            folders_.push_back(name);
        else if (it->is_regular_file(kind) && Matches(name))
            files_.push_back(name);
    }
    auto natural = [](const std::string& a, const std::string& b) {
        return unicore::text_compare_natural(wide(a), wide(b)) < 0;
    };
    // Sorting must come before BuildDocument, whose links hold positions in these vectors.
    std::sort(folders_.begin(), folders_.end(), natural);
    std::sort(files_.begin(), files_.end(), natural);
    if (list_) {
        list_->Load(BuildDocument());
        InvalidateRect(list_->GetHwnd(), nullptr, FALSE);
    }
    if (path_label_) SetWindowTextW(path_label_, wide(folder_).c_str());
}

std::u16string FileOpenDialog::BuildDocument() const {
    NorvUtil::HTMLParamContext params;
    std::u16string d = u"<html><head><style>html {font-family:" + params.GetFontFace() +
                       u";font-size:" + unicore::decimal_text(params.GetFontSize()) +
                       u"px;} body {margin:0px;} a {color:#000000;text-decoration:none;}"
                       u" a:hover {color:#0060c0;text-decoration:underline;}"
                       u" .dir {font-weight:bold;}</style></head><body>"
                       u"<table width='100%' border=0 cellspacing=0 cellpadding=3>";
    int row = 0;
    // Rows alternate from white, row 0, to grey, row 1. The text is escaped because file names may
    // hold markup characters; href needs no escaping, as it holds only a fixed prefix and a
    // number.
    auto line = [&](const std::u16string& href, const std::u16string& text, bool dir) {
        d += u"<tr bgcolor=";
        d += row++ % 2 ? u"#F0F0F0" : u"#FFFFFF";
        d += u"><td><a href=\"" + href + u"\"" + (dir ? u" class=dir" : u"") + u">" +
             unicore::html_escape(text) + u"</a></td></tr>";
    };
    // The root folder has no relative part and so gets no row leading up.
    if (std::filesystem::path(folder_).has_relative_path()) line(u"up:", u"..", true);
    for (std::size_t i = 0; i < folders_.size(); ++i)
        line(u"dir:" + unicore::decimal_text(static_cast<long long>(i)), wide(folders_[i]) + u"/",
             true);
    for (std::size_t i = 0; i < files_.size(); ++i)
        line(u"file:" + unicore::decimal_text(static_cast<long long>(i)), wide(files_[i]), false);
    if (truncated_) d += u"<tr><td>…</td></tr>";
    d += u"</table>" + params.GetFoot();
    return d;
}

SIZE FileOpenDialog::InitialSize() const {
    return SIZE{UnitsX(280), UnitsY(200)};
}

bool FileOpenDialog::OnInitDialog() {
    HWND h = GetHwnd();
    path_label_ = CreateDialogLabel(h, kPathLabel, wide(folder_), UnitsRect(4, 4, 272, 10));
    list_ = std::make_unique<HtmlHostWindow>(this, RGB(255, 255, 255));
    list_->Create(h, UnitsRect(4, 16, 272, 160), kList);
    list_->Load(BuildDocument());
    CreateDialogLabel(h, kFilterLabel, description_, UnitsRect(4, 183, 200, 10));
    CreateDialogButton(h, IDCANCEL, u"Отмена", UnitsRect(226, 180, 50, 14), true);
    // The dialog itself takes the focus so that Escape reaches its OnMessage.
    SetFocus(h);
    CenterOverOwner();
    return true;
}

void FileOpenDialog::OnCommand(int id) {
    if (id == IDCANCEL) EndDialog(IDCANCEL);
}

LRESULT FileOpenDialog::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
    if (message == WM_PAINT) {
        handled = true;
        // Paints the background only; the controls are child windows that draw themselves.
        PaintBuffered(GetHwnd());
        return 0;
    }
    if (message == WM_KEYDOWN && wparam == VK_RETURN) {
        handled = true;  // nothing is selected: Enter chooses nothing
        return 0;
    }
    return DialogWindow::OnMessage(message, wparam, lparam, handled);
}

void FileOpenDialog::OnLink(const std::u16string& url) {
    // Reads the decimal number after the prefix, or gives -1 if it is malformed or not below
    // count: "dir:12" gives 12 among 20 folders but -1 among 12. At most nine digits are taken, so
    // k cannot overflow.
    auto index = [&](std::size_t prefix, std::size_t count) -> long long {
        std::u16string digits = url.substr(prefix);
        if (digits.empty() || digits.size() > 9) return -1;
        long long k = 0;
        for (char16_t c : digits) {
            if (c < u'0' || c > u'9') return -1;
            k = k * 10 + (c - u'0');
        }
        return k < static_cast<long long>(count) ? k : -1;
    };
    if (url == u"up:") {
        Open(std::filesystem::path(folder_).parent_path().string());
    } else if (url.compare(0, 4, u"dir:") == 0) {
        long long k = index(4, folders_.size());
        // The joined path is a new string, which matters because Open clears folders_ while still
        // using its argument.
        if (k >= 0) Open((std::filesystem::path(folder_) / folders_[k]).string());
    } else if (url.compare(0, 5, u"file:") == 0) {
        long long k = index(5, files_.size());
        if (k < 0) return;
        std::filesystem::path p = std::filesystem::path(folder_) / files_[k];
        std::error_code ec;
        // The file may have vanished since it was listed; the dialog then stays open.
        if ((request_.flags & OFN_FILEMUSTEXIST) && !std::filesystem::is_regular_file(p, ec))
            return;
        chosen_ = wide(p.string());
        // This destroys the list's window from within its own link event, but the object in list_
        // lives until the dialog object goes.
        EndDialog(IDOK);
    }
}

void FileOpenDialog::OnInvalidate(const RECT& rect) {
    // The rectangle is passed on unchanged, in the coordinates of the list's window. Nothing is
    // done while there is no such window.
    if (list_ && list_->GetHwnd()) InvalidateRect(list_->GetHwnd(), &rect, FALSE);
}

}  // namespace NorvShell
