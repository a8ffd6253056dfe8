// The reference of one city data file: reads the file's header once and
// answers its name, dates, full name and path.  After Load the state does
// not change any more (a repeated Load replaces it whole, under the lock),
// so references are used from any thread.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <string_view>

#include "api/base_collection.h"
#include "platform/com/com_object.h"
#include "platform/com/module_lock.h"
#include "platform/com/variant.h"

namespace NorvHidden {

// The program's own face of a city reference.
struct IBaseReferencePriv : NorvCore::IBaseReference {
    static constexpr IID iid = make_guid("{1BC50C75-5F56-4EC2-AC56-D4DBA2CF13F9}");
    using base = NorvCore::IBaseReference;
    // The oldest program issue date that may open the file.
    virtual HRESULT get_MinProgramDate(DATE* out) = 0;
    // The date of the file's format version.
    virtual HRESULT get_BaseVersionDate(DATE* out) = 0;
    // Reads the header: S_OK, or E_FAIL and the reference stays unloaded.
    virtual HRESULT Load() = 0;
    // Whether the key names this city (by name, full name, or as a path of
    // the same file): S_OK and true, or S_FALSE and false.
    virtual HRESULT IsMatch(BSTR key, VARIANT_BOOL* out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IBaseReferencePriv);

}  // namespace NorvHidden

namespace NorvShell {

// What identifies a file on disk: device, inode and size, as the file
// system's equivalence test compares them.
struct file_identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    bool valid = false;
    friend bool operator==(const file_identity& a, const file_identity& b) {
        return a.valid && b.valid && a.device == b.device && a.inode == b.inode && a.size == b.size;
    }
};
// The identity of the file a key names (a relative key is read against the
// current folder); invalid when nothing is there, it is a folder, or the key
// is no path at all.
file_identity identity_of_path(std::u16string_view key);

class BaseReference : public com_object<BaseReference, NorvHidden::IBaseReferencePriv> {
public:
    // The complete, normalised path; Load has not run yet.
    explicit BaseReference(std::u16string path);

    HRESULT get_Name(BSTR* out) override;
    HRESULT get_IssueDate(DATE* out) override;
    HRESULT get_FullName(BSTR* out) override;
    HRESULT get_FullPath(BSTR* out) override;
    HRESULT get_MinProgramDate(DATE* out) override;
    HRESULT get_BaseVersionDate(DATE* out) override;
    HRESULT Load() override;
    HRESULT IsMatch(BSTR key, VARIANT_BOOL* out) override;

    // IsMatch in two parts, so that a collection can look a key up in many
    // references with one look at the disk for the key.
    bool matches_name(std::u16string_view key) const;
    bool matches_file(std::u16string_view key, const file_identity& key_identity) const;

    // The loaded state, for the collection's ordering; false when unloaded.
    struct state {
        bool loaded = false;
        std::u16string path, name, full_name;
        DATE issue_date = 0, min_program_date = 0, base_version_date = 0;
        file_identity identity;
    };
    state snapshot() const;

private:
    template <class Fn>
    HRESULT read(Fn&& fn) const;

    module_lock module_;
    mutable std::mutex mutex_;
    state state_;
};

// A loaded reference of the file at path: the path normalised and completed
// against the current folder.  Throws unicore::exception "requested base
// file dose not exists" when nothing (or a folder) is there, "requested base
// file have invalid format" when the header cannot be loaded.
_com_ptr_t<BaseReference> CreateBaseReference(const std::u16string& path);

// Whether the program can open the file: its issue date not before 1
// December 2005, its minimum program date not after the program's issue
// date, its format not older than 2 January 2007.  False for null; raises
// _com_error when a date cannot be had (an unloaded or foreign reference).
bool IsBaseCompatible(NorvCore::IBaseReference* ref);

// "Name (month year)": the full name of a city file.
std::u16string base_full_name(const std::u16string& name, DATE issue_date);

}  // namespace NorvShell
