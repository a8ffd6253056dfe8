// unicore::fs: a small path library over UTF-16 texts, and the file-system
// operations the program needs.
//
// A path holds one text in generic form: an optional root name (a drive or
// device ending in ':', or a share "//server"), an optional root directory
// '/', then names separated by single '/'.  "." stands only for an otherwise
// empty path and ".." for the parent.  On this system the native form is the
// generic form, and a path beginning with '/' is complete (absolute).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "util/exception.h"

namespace unicore::fs {

// A name check: whether one name may stand in a path.
using name_check = bool (*)(const std::u16string& name);

// Not empty; none of U+0000-U+001F < > : " / \ |; not ending in a space, nor
// in '.' unless the name is "." or "..".  The check every caller uses; with
// it '\' is a separator too and root names are accepted.
bool windows_name(const std::u16string& name);
// Not empty; only A-Z a-z 0-9 . _ -
bool portable_posix_name(const std::u16string& name);
// Empty, ".", "..", or both checks above and not beginning with '.' or '-'.
bool portable_name(const std::u16string& name);
// Any name; root names are accepted, only '/' separates.
bool no_check(const std::u16string& name);
// A name as this system's file system takes it: not empty, no '/' and no
// U+0000 (':', '"', '\', control characters and trailing spaces or dots are
// ordinary).  Paths read with it have no root names and only '/' separates:
// the paths users and the system give.
bool native_name(const std::u16string& name);

class path {
public:
    path() = default;
    // Throws filesystem_error (category 2) for a rejected name or bad syntax.
    path(const std::u16string& text, name_check check = windows_name);
    path(const char16_t* text, name_check check = windows_name);

    const std::u16string& string() const { return text_; }
    // The form the system takes: the generic form here.
    const std::u16string& native() const { return text_; }
    // The UTF-8 text for system calls (empty when the text is not valid UTF-16).
    std::string os_string() const;
    bool empty() const { return text_.empty(); }

    bool is_complete() const;
    bool has_root_name() const;
    bool has_root_directory() const;
    std::u16string root_name() const;
    // Everything before the leaf, keeping a root directory.
    path branch_path() const;
    // The last element ("/" for a path ending in '/').
    std::u16string leaf() const;

    // Removes each name followed by "..", a trailing '/', and gives "." for
    // nothing.
    path& normalize();

    // Appends other's text (no name check).
    path& operator/=(const path& other);

    friend bool operator==(const path& a, const path& b) { return a.text_ == b.text_; }

private:
    void append(std::u16string_view source, name_check check);
    std::size_t leaf_position() const;

    std::u16string text_;
};

path operator/(const path& a, const path& b);

// Error categories of filesystem_error.
enum error_category : int {
    category_none = 0,
    category_system = 1,  // a system error not listed below
    category_path_syntax = 2,
    category_security = 3,
    category_read_only = 4,
    category_io = 5,
    category_path = 6,
    category_not_found = 7,
    category_not_directory = 8,  // "path exists and is not a directory"
    category_busy = 9,
    category_already_exists = 10,
    category_not_empty = 11,
    category_out_of_space = 13,
    category_out_of_memory = 14,
    category_out_of_resources = 15,
};

// The category of a system error code (the Windows numbering that the
// program's errors carry).
int category_of_system_error(int code);
// The Windows numbering of an errno value: ENOENT 2, ENOTDIR 3, EACCES 5 and
// so on; values without an equivalent become 0x20000000 + errno.
int system_error_from_errno(int error);

class filesystem_error : public tstd::texception {
public:
    // "who: text" (the path constructor's errors).
    filesystem_error(std::string who, std::u16string text, int category);
    // "who: "path": message".
    filesystem_error(std::string who, const path& p, std::u16string message, int category);
    // "who: "path": <the system's text for errno>", with the system error code.
    filesystem_error(std::string who, const path& p, int error_number);

    std::u16string wide_message() const override;
    const std::string& who() const;
    const path& path1() const;
    const path& path2() const;
    // The system error code (Windows numbering), 0 when none.
    int system_error() const { return system_error_; }
    int category() const { return category_; }

private:
    struct record {
        std::string who;
        path path1, path2;
        std::u16string message;
    };
    std::shared_ptr<const record> record_;
    int system_error_ = 0;
    int category_ = 0;
};

bool exists(const path& p);
bool is_directory(const path& p);
bool create_directory(const path& p);
bool create_directories(const path& p);
bool equivalent(const path& a, const path& b);
path complete(const path& p, const path& base);
path system_complete(const path& p);

// UTF-8 for a system call from a path text of the program, in which '\' may
// stand as a separator (texts built with the Windows conventions).
std::string os_path(std::u16string_view text);

}  // namespace unicore::fs

namespace unicore {
// Builds a path with the Windows-name check and creates it with every missing
// parent.
bool ensure_directory(const std::u16string& text);
}  // namespace unicore
