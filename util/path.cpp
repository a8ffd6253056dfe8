/*
 * Keeps paths as UTF-16 text with '/' separators and runs directory operations on them. Text
 * enters through append, which splits it into names, checks each and joins them; the queries then
 * read the root, leaf and branch from the stored text alone. System calls receive the UTF-8 form,
 * and their errno values become Windows error codes, then categories, inside filesystem_error.
 * ensure_directory ties these together by parsing with windows_name and creating the missing
 * levels.
 */
#include "util/path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "util/utf8.h"

namespace unicore::fs {
namespace {

std::u16string quoted(std::u16string_view s) {
    std::u16string q = u"\"";
    q += s;
    q += u'"';
    return q;
}

// Copies one byte to one UTF-16 unit, which is right for ASCII only; system messages go through
// from_utf8 instead.
std::u16string widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

bool has_drive_prefix(const std::u16string& s) {
    return s.size() >= 3 && s[0] != u'/' && s[1] == u':';
}

bool is_share_without_directory(const std::u16string& s) {
    // "//share" matches and "//share/" does not, because the search for a further '/' starts after
    // the first two.
    return s.size() >= 2 && s[0] == u'/' && s[1] == u'/' && s.find(u'/', 2) == std::u16string::npos;
}

// The system's text for an errno value.
std::u16string system_message(int error_number) {
    char buf[256];
    // This form of strerror_r returns the text's address, which need not be buf, so the result has
    // to be read through text.
    const char* text = strerror_r(error_number, buf, sizeof buf);
    std::u16string wide = from_utf8(text ? text : "");
    while (!wide.empty() && (wide.back() == u'\r' || wide.back() == u'\n')) wide.pop_back();
    return wide;
}

}  // namespace

bool windows_name(const std::u16string& name) {
    if (name.empty()) return false;
    for (char16_t c : name) {
        if (c < 0x20) return false;
        switch (c) {
            case u'<':
            case u'>':
            case u':':
            case u'"':
            case u'/':
            case u'\\':
            case u'|':
                return false;
            default:
                break;
        }
    }
    if (name.back() == u' ') return false;
    // A trailing dot is refused except in the two directory names, so "a." fails while ".."
    // passes.
    if (name.back() == u'.' && name != u"." && name != u"..") return false;
    return true;
}

bool portable_posix_name(const std::u16string& name) {
    if (name.empty()) return false;
    for (char16_t c : name) {
        bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                  (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' || c == u'-';
        if (!ok) return false;
    }
    return true;
}

bool portable_name(const std::u16string& name) {
    // The empty name passes here although both checks below would refuse it.
    if (name.empty() || name == u"." || name == u"..") return true;
    return windows_name(name) && portable_posix_name(name) && name[0] != u'.' && name[0] != u'-';
}

bool no_check(const std::u16string&) {
    return true;
}

// Accepts what a POSIX system allows in a name, including ':' and '\', so folders reported by the
// system can be parsed.
bool native_name(const std::u16string& name) {
    return !name.empty() && name.find(u'/') == std::u16string::npos &&
           name.find(u'\0') == std::u16string::npos;
}

path::path(const std::u16string& text, name_check check) {
    append(text, check);
}

path::path(const char16_t* text, name_check check) {
    append(text ? std::u16string_view(text) : std::u16string_view(), check);
}

// Adds src to the stored text in three steps: an optional root name, an optional root directory,
// then the names one by one. A trailing separator leaves no trace, so "C:\dir\" under windows_name
// becomes "C:/dir". A refused name throws after earlier names have already been added to text_.
void path::append(std::u16string_view src, name_check check) {
    if (src.empty()) return;
    // The check doubles as a mode switch, compared by address: windows_name also splits at '\',
    // and only it and no_check recognise root names. A wrapper around either function would lose
    // that behaviour.
    const bool backslash = check == windows_name;
    const bool root_names = backslash || check == no_check;
    auto is_separator = [&](char16_t c) { return c == u'/' || (backslash && c == u'\\'); };
    std::u16string& m = text_;
    std::size_t i = 0;

    if (root_names && src.size() >= 2) {
        // Takes a drive such as "C:" or a device-like name ending in a colon, up to and including
        // the first colon.
        if (src[1] == u':' || src.back() == u':') {
            std::size_t colon = src.find(u':');
            m.append(src.substr(0, colon + 1));
            i = colon + 1;
        } else if (is_separator(src[0]) && is_separator(src[1])) {
            m += u"//";
            i = 2;
            while (i < src.size() && !is_separator(src[i])) m += src[i++];
        }
    }
    if (i < src.size() && is_separator(src[i])) {
        ++i;
        // The separator is stored only where it forms a root directory, as in "/", "C:/" or
        // "//share/". When src is appended to "a", its leading separator is dropped here and the
        // join below supplies one.
        if (m.empty() || m.back() == u':' || is_share_without_directory(m)) m += u'/';
    }
    auto element_is = [&](std::u16string_view e) {
        return src.compare(i, e.size(), e) == 0 &&
               (i + e.size() == src.size() || is_separator(src[i + e.size()]));
    };
    while (i < src.size()) {
        // A lone "." is only a placeholder for the current directory, so the next element replaces
        // it: "./a" becomes "a".
        if (m == u".") m.clear();
        if (element_is(u".")) {
            // Elsewhere a "." adds nothing, so "a/./b" is stored as "a/b".
            if (m.empty()) m += u'.';
            i += 1;
        } else {
            // After a root name's colon no '/' is put in, since "C:a" and "C:/a" differ. Under
            // native_name a colon is an ordinary character and the separator is added.
            if (!m.empty() && m.back() != u'/' && !(root_names && m.back() == u':')) m += u'/';
            // The two dot names are handled before the check, so a check does not get to refuse
            // them.
            if (element_is(u"..")) {
                m += u"..";
                i += 2;
            } else {
                std::size_t end = i;
                while (end < src.size() && !is_separator(src[end])) ++end;
                // Doubled separators give an empty name here, which windows_name and native_name
                // refuse and no_check lets through.
                std::u16string name(src.substr(i, end - i));
                if (!check(name)) {
                    throw filesystem_error(
                        "unicore::fs::path",
                        u"invalid name " + quoted(name) + u" in path: " + quoted(src),
                        category_path_syntax);
                }
                m += name;
                i = end;
            }
        }
        if (i < src.size()) {
            if (!is_separator(src[i])) {
                throw filesystem_error("unicore::fs::path", u"invalid path syntax: " + quoted(src),
                                       category_path_syntax);
            }
            ++i;
        }
    }
    // A root has no parent: "/../a" is "/a" and "C:/.." is "C:/".
    std::size_t root = has_drive_prefix(m) ? 2 : 0;
    // The character after ".." is tested so that a name like "..a" survives. In "/../a" three
    // characters go from position 1, leaving "/a"; in "C:/.." two go from position 3, leaving
    // "C:/". The loop repeats for further leading "..".
    while (m.compare(root, 3, u"/..") == 0 && (m.size() == root + 3 || m[root + 3] == u'/'))
        m.erase(root + 1, m.size() == root + 3 ? 2 : 3);
}

std::string path::os_string() const {
    return to_utf8(text_);
}

bool path::is_complete() const {
    const std::u16string& s = text_;
    if (s.size() > 2 && s[1] == u':' && s[2] == u'/') return true;
    if (!s.empty() && s[0] == u'/') return true;  // "//share" and, here, "/" roots
    // A name ending in a colon counts as complete, whereas "C:a" does not, as it lacks the root
    // directory.
    return !s.empty() && s.back() == u':';
}

bool path::has_root_name() const {
    const std::u16string& s = text_;
    return (s.size() >= 2 && s[1] == u':') || (!s.empty() && s.back() == u':') ||
           s.compare(0, 2, u"//") == 0;
}

bool path::has_root_directory() const {
    const std::u16string& s = text_;
    return (!s.empty() && s[0] == u'/') || (s.size() > 2 && s[1] == u':' && s[2] == u'/');
}

std::u16string path::root_name() const {
    const std::u16string& s = text_;
    std::size_t colon = s.find(u':');
    // Cuts after the first colon; a share is cut before its third '/', so "//share/dir" gives
    // "//share".
    if (colon != std::u16string::npos) return s.substr(0, colon + 1);
    if (s.size() > 2 && s.compare(0, 2, u"//") == 0) return s.substr(0, s.find(u'/', 2));
    return {};
}

// Returns where the last element starts; leaf and branch_path both cut here, so a change affects
// both. A final '/' is a leaf of its own, making the leaf of "C:/" its slash, and a share without
// a directory is one whole leaf.
std::size_t path::leaf_position() const {
    const std::u16string& s = text_;
    if (s.empty()) return 0;
    if (s.back() == u'/') return s.size() - 1;
    if (is_share_without_directory(s)) return 0;
    std::size_t slash = s.rfind(u'/');
    if (slash != std::u16string::npos) return slash + 1;
    if (s.size() >= 2) {
        // The search begins before the last character so that a name's final colon does not leave
        // an empty leaf; "C:a" is cut at 2.
        std::size_t colon = s.rfind(u':', s.size() - 2);
        if (colon != std::u16string::npos) return colon + 1;
    }
    return 0;
}

std::u16string path::leaf() const {
    return text_.substr(leaf_position());
}

// Returns the text before the leaf without the joining '/': "a/b" gives "a", "/a" gives "/" and
// "C:/a" gives "C:/". Repeated calls shorten the path until it is empty, through "C:/", "C:" and
// then nothing, which create_directories uses to climb.
path path::branch_path() const {
    const std::u16string& s = text_;
    std::size_t leaf = leaf_position();
    std::size_t end = leaf;
    if (end > 0 && s[end - 1] == u'/') {
        // Keep the '/' before the leaf only when it is a root directory.
        std::size_t slash = end - 1;
        bool root = slash == 0 || (slash == 2 && s[1] == u':') ||
                    (s.compare(0, 2, u"//") == 0 && s.find(u'/', 2) == slash);
        if (!root) end = slash;
    }
    path b;
    // Sets the text directly, so names accepted earlier are not parsed or checked again.
    b.text_ = s.substr(0, end);
    return b;
}

path& path::normalize() {
    // One pass with a stack of the kept names: each ".." takes away the name
    // before it (not another "..", not "." and not a root), so the cost stays
    // linear however many ".." a path from outside holds.
    const std::u16string& s = text_;
    const std::size_t prefix = has_drive_prefix(s) ? 2 : 0;
    std::size_t i = prefix;
    std::u16string root;
    if (prefix == 0 && s.compare(0, 2, u"//") == 0) {
        // The share name goes into root, outside the stack, so that ".." cannot remove it.
        i = s.find(u'/', 2);
        if (i == std::u16string::npos) i = s.size();
        root = s.substr(0, i);
        if (i < s.size()) root += u'/', ++i;
    } else if (i < s.size() && s[i] == u'/') {
        root = u"/";
        ++i;
    }
    std::vector<std::u16string_view> kept;
    while (i < s.size()) {
        std::size_t end = s.find(u'/', i);
        if (end == std::u16string::npos) end = s.size();
        std::u16string_view name = std::u16string_view(s).substr(i, end - i);
        i = end + 1;
        // Empty names come from doubled separators and are dropped, which joins "a//b" into "a/b".
        if (name.empty()) continue;
        if (name == u"..") {
            // In "a/b/../../../c" the first two ".." remove b and a; the third finds the stack
            // empty and is kept, giving "../c".
            if (!kept.empty() && kept.back() != u".." && kept.back() != u".") {
                kept.pop_back();
                continue;
            }
            // The parent of a root directory is the root itself.
            if (kept.empty() && root == u"/") continue;
        }
        kept.push_back(name);
    }
    std::u16string out = s.substr(0, prefix) + root;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (k) out += u'/';
        out += kept[k];
    }
    if (out.empty()) {
        // A relative path whose names all cancel, such as "a/..", becomes the current directory
        // and not an empty path.
        out = u".";
    } else if (out.size() - prefix > 1 && out.back() == u'/') {
        // A bare root keeps its slash, as "C:/" has just 3 - 2 = 1 character after the prefix;
        // "//share/" is longer and loses it.
        out.pop_back();
    }
    // The views in kept point into text_, so the text may be replaced only after out is complete.
    text_ = std::move(out);
    return *this;
}

path& path::operator/=(const path& other) {
    // The names in other passed whatever check it was built with; no_check avoids applying a
    // stricter one and still recognises a root name.
    append(other.text_, no_check);
    return *this;
}

path operator/(const path& a, const path& b) {
    path r = a;
    r /= b;
    return r;
}

// Expects the codes made by system_error_from_errno, not raw errno values: ENOENT must first
// become 2 to reach category_not_found. Codes without a case end in category_system, as the 87
// made from EINVAL does.
int category_of_system_error(int code) {
    switch (code) {
        case 0:
            return category_none;
        case 5:
        case 12:
        case 32:
        case 33:
        case 212:
        case 998:
            return category_security;
        case 19:
            return category_read_only;
        case 21:
        case 25:
        case 29:
        case 30:
        case 1011:
        case 1012:
        case 1013:
            return category_io;
        case 123:
        case 267:
            return category_path;
        case 2:
        case 3:
        case 55:
            return category_not_found;
        case 142:
        case 170:
        case 2401:
        case 2404:
            return category_busy;
        case 80:
        case 183:
            return category_already_exists;
        case 145:
            return category_not_empty;
        case 39:
        case 112:
            return category_out_of_space;
        case 8:
        case 14:
            return category_out_of_memory;
        case 4:
            return category_out_of_resources;
        default:
            return category_system;
    }
}

int system_error_from_errno(int e) {
    switch (e) {
        case 0:
            return 0;
        case ENOENT:
            return 2;
        case ENOTDIR:
            return 3;
        case EMFILE:
        case ENFILE:
            return 4;
        case EACCES:
        case EPERM:
            return 5;
        case EBADF:
            return 6;
        case ENOMEM:
            return 8;
        case EROFS:
            return 19;
        case EIO:
            return 30;
        case ETXTBSY:
            return 32;
        case EXDEV:
            return 17;
        case EINVAL:
            return 87;
        case ENOSPC:
        case EDQUOT:
            return 112;
        case ENAMETOOLONG:
            return 206;
        case EILSEQ:
            return 123;
        case ENOTEMPTY:
            return 145;
        case EBUSY:
            return 170;
        case EEXIST:
            return 183;
        case EFAULT:
            return 998;
        case ELOOP:
            return 1921;
        default:
            // Unlisted values are moved to a range of their own, so they cannot be mistaken for a
            // code above. On Linux EPIPE is 32 and becomes 0x20000020, distinct from the 32 that
            // ETXTBSY gives.
            return 0x20000000 + e;
    }
}

filesystem_error::filesystem_error(std::string who, std::u16string text, int category)
    : category_(category) {
    // The message is composed before the record is made, because who is moved into the record.
    std::u16string message = widen(who) + u": " + text;
    record_ = std::make_shared<record>(record{std::move(who), path(), path(), std::move(message)});
}

filesystem_error::filesystem_error(std::string who, const path& p, std::u16string text,
                                   int category)
    : category_(category) {
    std::u16string message = widen(who) + u": " + quoted(p.native()) + u": " + text;
    record_ = std::make_shared<record>(record{std::move(who), p, path(), std::move(message)});
}

// category_ is computed from system_error_, and members are initialised in declaration order, so
// the class has to declare system_error_ first. The text comes from the original errno value, not
// from the translated code.
filesystem_error::filesystem_error(std::string who, const path& p, int error_number)
    : system_error_(system_error_from_errno(error_number)),
      category_(category_of_system_error(system_error_)) {
    std::u16string message =
        widen(who) + u": " + quoted(p.native()) + u": " + system_message(error_number);
    record_ = std::make_shared<record>(record{std::move(who), p, path(), std::move(message)});
}

std::u16string filesystem_error::wide_message() const {
    return record_ ? record_->message : std::u16string();
}

// This accessor and the two below return references into the record, valid only while the record
// lives.
const std::string& filesystem_error::who() const {
    return record_->who;
}
const path& filesystem_error::path1() const {
    return record_->path1;
}
const path& filesystem_error::path2() const {
    return record_->path2;
}

// Changes separators and encoding only: names are not checked and dots are not resolved.
std::string os_path(std::u16string_view text) {
    std::u16string s(text);
    for (char16_t& c : s)
        if (c == u'\\') c = u'/';
    return to_utf8(s);
}

namespace {

// stat() of a path; 0 or the errno value.  A text that cannot be given to
// the system (invalid UTF-16, an embedded NUL) is an invalid name.
int stat_of(const path& p, struct stat& st) {
    std::string os = p.os_string();
    // An embedded NUL would end the C string early and make stat look at a shorter path. An empty
    // path counts as not found, while text that converts to nothing is an invalid name.
    if (os.empty() || os.find('\0') != std::string::npos) return p.empty() ? ENOENT : EILSEQ;
    // stat follows symbolic links, so a link whose target is missing is reported as ENOENT.
    return ::stat(os.c_str(), &st) == 0 ? 0 : errno;
}

}  // namespace

bool exists(const path& p) {
    struct stat st {};
    int e = stat_of(p, st);
    if (e == 0) return true;
    // Not found, path not found, invalid parameter and invalid name mean the
    // path is not there; any other failure means it is but cannot be read.
    return !(e == ENOENT || e == ENOTDIR || e == EINVAL || e == EILSEQ || e == ENAMETOOLONG);
}

bool is_directory(const path& p) {
    struct stat st {};
    // A missing path throws here and does not answer false, so callers that expect absence ask
    // exists first.
    if (int e = stat_of(p, st)) throw filesystem_error("unicore::fs::is_directory", p, e);
    return S_ISDIR(st.st_mode);
}

// Returns true when this call made the directory and false when one was already there. The parent
// has to exist, as mkdir makes a single level.
bool create_directory(const path& p) {
    std::string os = p.os_string();
    // This value is reported when the text is empty or holds a NUL, since mkdir is then not
    // called.
    int e = EILSEQ;
    if (!os.empty() && os.find('\0') == std::string::npos) {
        if (::mkdir(os.c_str(), 0777) == 0) return true;
        e = errno;
    }
    if (e == EEXIST) {
        // Another process may create the directory after a caller's exists test; that counts as
        // success, not as an error.
        if (is_directory(p)) return false;
        throw filesystem_error("unicore::fs::create_directory", p,
                               u"path exists and is not a directory", category_not_directory);
    }
    throw filesystem_error("unicore::fs::create_directory", p, e);
}

bool create_directories(const path& p) {
    if (p.empty()) return false;
    if (exists(p)) {
        if (is_directory(p)) return false;
        throw filesystem_error("unicore::fs::create_directories", p,
                               u"path exists and is not a directory", category_not_directory);
    }
    // The system takes no longer path: refused before walking its levels.
    if (p.os_string().size() >= PATH_MAX)
        throw filesystem_error("unicore::fs::create_directories", p, ENAMETOOLONG);
    // The missing ancestors, nearest first; made from the top down.  A loop
    // rather than recursion: a path from outside may have very many levels.
    std::vector<path> missing = {p};
    // With only "/a" present, "/a/b/c" collects itself and "/a/b", then stops at "/a". A relative
    // path ends the climb with an empty branch, and the length test ends it if a branch does not
    // get shorter.
    for (path b = p.branch_path(); !b.empty() && b.string().size() < missing.back().string().size();
         b = b.branch_path()) {
        if (exists(b)) {
            // exists also answers true for a path that cannot be read; is_directory then throws
            // the actual error.
            if (!is_directory(b)) {
                throw filesystem_error("unicore::fs::create_directories", b,
                                       u"path exists and is not a directory",
                                       category_not_directory);
            }
            break;
        }
        missing.push_back(b);
    }
    // Reverse order makes each parent before its child. The result of create_directory is ignored,
    // so a level that appeared meanwhile does no harm.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) create_directory(*it);
    return true;
}

// Two paths are equivalent when device, inode and size agree, so different spellings and links to
// one file match.
bool equivalent(const path& a, const path& b) {
    struct stat sa {
    }, sb{};
    int ea = stat_of(a, sa), eb = stat_of(b, sb);
    // An error is thrown only if both lookups fail, and it reports the first path; a single
    // failure means the paths differ.
    if (ea && eb) throw filesystem_error("unicore::fs::equivalent", a, ea);
    if (ea || eb) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && sa.st_size == sb.st_size;
}

path complete(const path& p, const path& base) {
    // An empty path stays empty and does not turn into base.
    if (p.empty() || p.is_complete()) return p;
    if (p.has_root_name()) return base / p;
    if (p.has_root_directory()) return path(base.root_name(), no_check) / p;
    return base / p;
}

path system_complete(const path& p) {
    if (p.empty()) return p;
    std::u16string full;
    if (p.string()[0] == u'/') {
        full = p.string();
    } else {
        std::vector<char> buf(4096);
        while (!::getcwd(buf.data(), buf.size())) {
            // Only ERANGE, a buffer too small, leads to a retry. The size doubles from 4096 up to
            // 2 MiB, after which the next failure throws; other errors throw at once.
            if (errno != ERANGE || buf.size() > (1u << 20))
                throw filesystem_error("unicore::fs::system_complete", std::u16string(u"size is 0"),
                                       category_path_syntax);
            buf.resize(buf.size() * 2);
        }
        full = from_utf8(buf.data());
        if (full.empty())
            throw filesystem_error("unicore::fs::system_complete", std::u16string(u"size is 0"),
                                   category_path_syntax);
        // In the root folder the text already ends with '/', and a second one would produce an
        // empty name that native_name refuses.
        if (full.back() != u'/') full += u'/';
        full += p.string();
    }
    // The full path name is made lexically, as the system does it: "." and
    // ".." are resolved without looking at the disk.  The folder is the
    // system's, with whatever names it holds.
    path r(full, native_name);
    r.normalize();
    return r;
}

}  // namespace unicore::fs

namespace unicore {

bool ensure_directory(const std::u16string& text) {
    // Parsing with windows_name accepts '\' as a separator and throws filesystem_error for a
    // refused name before anything is created. The result is false when the directory already
    // existed or the text is empty.
    return fs::create_directories(fs::path(text, fs::windows_name));
}

}  // namespace unicore
