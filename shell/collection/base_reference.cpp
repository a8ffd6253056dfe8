/*
 * Represents one city data file by its path and by the name and dates in its header. Load reads
 * the header into a fresh state and puts it in place under the mutex; the getters go through read,
 * which fails while nothing is loaded. A key matches by name, by full name or as a path to the
 * same file, judged by device, inode and size. CreateBaseReference turns a path into a loaded
 * reference or throws, and IsBaseCompatible weighs the dates against the program's limits.
 */
#include "shell/collection/base_reference.h"

#include <sys/stat.h>

#include "platform/com/com_error.h"
#include "platform/com/com_guard.h"
#include "shell/collection/program_dates.h"
#include "storage/base_file.h"
#include "util/date_ru.h"
#include "util/exception.h"
#include "util/path.h"
#include "util/text.h"
#include "util/utf8.h"

namespace NorvShell {
namespace {

// The header's flag that marks a file as a complete, valid city file.
constexpr unsigned kValidFileFlag = 2;

// stat follows symbolic links, so a link and its target get the same identity. A missing file or a
// directory gives an identity that is not valid.
file_identity identity_of_os_path(const std::string& os) {
    file_identity id;
    struct stat st {};
    if (os.empty() || stat(os.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.valid = true;
    return id;
}

}  // namespace

// For "data\omsk.vldat" a file with that whole name, backslash included, is tried first; only when
// there is none is the backslash read as a separator.
file_identity identity_of_path(std::u16string_view key) {
    // The key as the system reads a path (any name it takes), else in the
    // Windows form a program may give ('\' between names).
    file_identity id = identity_of_os_path(unicore::to_utf8(key));
    if (id.valid) return id;
    try {
        unicore::fs::path p{std::u16string(key)};
        return identity_of_os_path(p.os_string());
    } catch (const std::exception&) {
        return {};  // not a path this system takes
    }
}

// matches_name compares keys with this text, so a change of its form also changes which full names
// are found.
std::u16string base_full_name(const std::u16string& name, DATE issue_date) {
    return name + u" (" + unicore::format_date_ru(issue_date, true) + u")";
}

BaseReference::BaseReference(std::u16string path) {
    state_.path = std::move(path);
}

BaseReference::state BaseReference::snapshot() const {
    std::lock_guard lock(mutex_);
    return state_;
}

// fn runs with the mutex held, so it should only copy values out and not call back into the
// reference.
template <class Fn>
HRESULT BaseReference::read(Fn&& fn) const {
    return com_guarded([&]() -> HRESULT {
        std::lock_guard lock(mutex_);
        if (!state_.loaded) return E_FAIL;
        return fn(state_);
    });
}

HRESULT BaseReference::get_Name(BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return read([&](const state& s) {
        *out = bstr_from(s.name);
        return S_OK;
    });
}

// A failure leaves *out unwritten, unlike in the text getters, which set it to null first. The
// caller should initialise it.
HRESULT BaseReference::get_IssueDate(DATE* out) {
    if (!out) return E_POINTER;
    return read([&](const state& s) {
        *out = s.issue_date;
        return S_OK;
    });
}

HRESULT BaseReference::get_FullName(BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return read([&](const state& s) {
        *out = bstr_from(s.full_name);
        return S_OK;
    });
}

HRESULT BaseReference::get_FullPath(BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return read([&](const state& s) {
        *out = bstr_from(s.path);
        return S_OK;
    });
}

HRESULT BaseReference::get_MinProgramDate(DATE* out) {
    if (!out) return E_POINTER;
    return read([&](const state& s) {
        *out = s.min_program_date;
        return S_OK;
    });
}

HRESULT BaseReference::get_BaseVersionDate(DATE* out) {
    if (!out) return E_POINTER;
    return read([&](const state& s) {
        *out = s.base_version_date;
        return S_OK;
    });
}

HRESULT BaseReference::Load() {
    std::u16string path;
    {
        std::lock_guard lock(mutex_);
        // Cleared before the file is read: during a reload, and after one that fails, the getters
        // return E_FAIL and do not give old values. The path is kept, so Load can be tried again.
        state_.loaded = false;
        path = state_.path;
    }
    return com_guarded([&]() -> HRESULT {
        state fresh;
        fresh.path = path;
        {
            NorvData::base_file file(path);
            const NorvData::base_header& h = file.header();
            // Only this bit counts: an arch of 3 passes, an arch of 1 is refused.
            if (!(h.arch & kValidFileFlag)) return E_FAIL;
            fresh.name = h.name;
            fresh.issue_date = h.bd;
            fresh.min_program_date = h.mpd;
            fresh.base_version_date = h.bvd;
        }
        fresh.full_name = base_full_name(fresh.name, fresh.issue_date);
        fresh.identity = identity_of_os_path(unicore::to_utf8(path));
        fresh.loaded = true;
        // The lock is taken only now, with the state complete, so file reading holds up no other
        // thread and none sees a half-filled state.
        std::lock_guard lock(mutex_);
        state_ = std::move(fresh);
        return S_OK;
    });
}

bool BaseReference::matches_name(std::u16string_view key) const {
    std::lock_guard lock(mutex_);
    if (!state_.loaded) return false;
    return unicore::text_compare(key, state_.name) == 0 ||
           unicore::text_compare(key, state_.full_name) == 0;
}

bool BaseReference::matches_file(std::u16string_view key, const file_identity& key_identity) const {
    if (!key_identity.valid) return false;
    // Works on a copy, so the file system is asked without the lock. If the loaded file was
    // renamed and another put at its old path, a key for the renamed file agrees with the stored
    // identity but fails the check of the path, and does not match.
    state s = snapshot();
    if (!s.loaded) return false;
    // The key is this very path, and a file is there.
    if (key == s.path) return true;
    // Another path of the same file: the identity seen at loading agrees,
    // and the file at this path is that file still.
    return key_identity == s.identity &&
           identity_of_os_path(unicore::to_utf8(s.path)) == key_identity;
}

HRESULT BaseReference::IsMatch(BSTR key, VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    *out = VARIANT_FALSE;
    if (!key) return E_INVALIDARG;
    return com_guarded([&]() -> HRESULT {
        std::u16string_view k = bstr_view(key);
        // The name goes first, which spares the file lookup when it matches. A miss is S_FALSE, a
        // success code, so callers must look at *out or compare with S_OK.
        bool match = matches_name(k) || matches_file(k, identity_of_path(k));
        *out = match ? VARIANT_TRUE : VARIANT_FALSE;
        return match ? S_OK : S_FALSE;
    });
}

_com_ptr_t<BaseReference> CreateBaseReference(const std::u16string& path_text) {
    // Read as the file system reads it: names that Windows refuses (':',
    // '"', '\', trailing dots and spaces) are names here like any other.
    unicore::fs::path p(path_text, unicore::fs::native_name);
    p.normalize();
    if (!unicore::fs::exists(p) || unicore::fs::is_directory(p))
        throw unicore::exception("requested base file dose not exists");
    // The stored path must not depend on a later change of the current directory. The second
    // normalize is for a leading "..": "../omsk.vldat" seen from /data/run becomes
    // /data/omsk.vldat.
    if (!p.is_complete()) {
        p = unicore::fs::system_complete(p);
        p.normalize();
    }
    // The false makes the pointer take over the reference that create returns, without a second
    // AddRef that nobody would release.
    _com_ptr_t<BaseReference> ref(BaseReference::create<BaseReference>(p.string()), false);
    if (FAILED(ref->Load())) throw unicore::exception("requested base file have invalid format");
    return ref;
}

bool IsBaseCompatible(NorvCore::IBaseReference* ref) {
    if (!ref) return false;
    NorvHidden::IBaseReferencePrivPtr priv(ref);
    if (!priv) _com_issue_error(E_NOINTERFACE);
    DATE issue = 0, min_program = 0, version = 0;
    // A reference that is not loaded raises an error here and is not reported as incompatible.
    check_hresult(ref->get_IssueDate(&issue));
    check_hresult(priv->get_MinProgramDate(&min_program));
    check_hresult(priv->get_BaseVersionDate(&version));
    // The limits are inclusive: a file whose minimum program date equals kProgramIssueDate is
    // still compatible, one that asks for a later program is not.
    return issue >= kMinBaseDate && min_program <= kProgramIssueDate &&
           version >= kMinBaseVersionDate;
}

}  // namespace NorvShell
