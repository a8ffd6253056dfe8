/*
 * Unpacks KMZ archives into a work folder and packs a document with its files into a new one. The
 * work folder, doc_path_ and files_ are the state both directions share, and Clear empties all of
 * it. Unpack checks the names of all entries before it writes anything, then extracts the document
 * and the other files under one running byte total. For packing, SetDocName comes first, then the
 * document is written to document_path() and files are added with AddFile, and Pack ends by
 * clearing everything.
 */
#include "sketchlayer/kmz_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "sketchlayer/file_safety.h"
#include "sketchlayer/kml_model.h"

namespace sketch {

namespace {

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

bool ends_with_kml(const std::string& name) {
    // The length must exceed 4, so a bare ".kml" with no stem does not count as a document.
    return name.size() > 4 && lower(name.substr(name.size() - 4)) == ".kml";
}

// A name that could leave the folder it is unpacked into, or names nothing.
bool unsafe_entry_name(const std::string& name) {
    if (name.empty()) return true;
    if (name[0] == '/' || name[0] == '\\') return true;
    // A colon in second place is a drive prefix such as "C:".
    if (name.size() >= 2 && name[1] == ':') return true;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = name.find_first_of("/\\", start);
        std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Whole parts are compared, so "a/../b" is refused while "a..b" passes.
        if (part == "." || part == "..") return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

bool is_symlink_entry(zip_t* z, zip_uint64_t i) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    if (zip_file_get_external_attributes(z, i, 0, &opsys, &attr) != 0) return false;
    if (opsys != ZIP_OPSYS_UNIX) return false;
    // For entries made on Unix the high 16 bits of the attributes hold the file mode, from which
    // the file type is taken.
    return ((attr >> 16) & S_IFMT) == S_IFLNK;
}

// Extracts one entry into a new file, counting the bytes really inflated.
bool extract(zip_t* z, zip_uint64_t i, const std::string& target, std::uint64_t& total, const KmzLimits& limits,
             std::string& why) {
    zip_file_t* f = zip_fopen_index(z, i, 0);
    if (!f) {
        why = std::string("cannot read an entry: ") + zip_strerror(z);
        return false;
    }
    ::unlink(target.c_str());  // a later entry of the same name replaces an earlier one
    // O_EXCL together with the unlink above makes sure the bytes go into a fresh file, and
    // O_NOFOLLOW keeps the open from following a link at that name.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        zip_fclose(f);
        why = target + ": " + std::strerror(errno);
        return false;
    }
    char buf[65536];
    std::uint64_t written = 0;
    bool ok = true;
    for (;;) {
        zip_int64_t n = zip_fread(f, buf, sizeof buf);
        if (n < 0) {
            why = "the archive is damaged";
            ok = false;
            break;
        }
        if (n == 0) break;
        written += std::uint64_t(n);
        total += std::uint64_t(n);
        // The check runs before the write, so the chunk that crosses a limit never reaches the
        // disk. With the default limits an entry of exactly 128 MiB passes and one byte more
        // fails. The sizes stated in the archive play no part.
        if (written > limits.entry_bytes || total > limits.total_bytes) {
            why = "the archive unpacks to more than its limit";
            ok = false;
            break;
        }
        // A short write counts as a failure too, since there is no loop to write the rest.
        if (::write(fd, buf, std::size_t(n)) != n) {
            why = target + ": " + std::strerror(errno);
            ok = false;
            break;
        }
    }
    zip_fclose(f);
    // close stands on the left of && so that it runs even after an earlier error; a failing close
    // also fails the entry.
    ok = (::close(fd) == 0) && ok;
    if (!ok) ::unlink(target.c_str());
    return ok;
}

}  // namespace

bool looks_like_zip(const std::string& path) {
    // O_NONBLOCK keeps the open from hanging on a pipe without a writer; the S_ISREG test then
    // turns such a file away. Files shorter than four bytes give false.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    char sig[4] = {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::read(fd, sig, 4) == 4 &&
              std::memcmp(sig, "PK\3\4", 4) == 0;
    ::close(fd);
    return ok;
}

TKMZHelper::TKMZHelper(std::string work_folder) : work_(std::move(work_folder)) { ensure_directory(work_); }

TKMZHelper::~TKMZHelper() { Clear(); }

void TKMZHelper::Clear() {
    // Files are removed by their listed names, so anything else in the work folder stays, as does
    // the folder itself.
    for (const auto& f : files_) ::unlink((work_ + "/" + f).c_str());
    files_.clear();
    if (!doc_path_.empty()) ::unlink(doc_path_.c_str());
    doc_path_.clear();
}

void TKMZHelper::SetDocName(const std::string& name) {
    Clear();
    doc_path_ = work_ + "/" + name;
}

bool TKMZHelper::AddFile(const std::string& source, const std::string& name) {
    // The name must be a single component, because it is joined to the work folder here and to
    // "files/" in Pack.
    if (name.empty() || unsafe_entry_name(name) || name.find_first_of("/\\") != std::string::npos) return false;
    std::string target = work_ + "/" + name;
    std::string why;
    if (!copy_file_replacing(source, target, kMaxKmzEntryBytes, why)) return false;
    // Adding a name again replaces the file's content but lists it once, so it is packed once.
    if (std::find(files_.begin(), files_.end(), name) == files_.end()) files_.push_back(name);
    return true;
}

std::string TKMZHelper::unpacked(const std::string& name) const {
    if (std::find(files_.begin(), files_.end(), name) == files_.end()) return {};
    return work_ + "/" + name;
}

bool TKMZHelper::Unpack(const std::string& archive, std::string& why) {
    Clear();
    int err = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &err);
    if (!z) {
        // When zip_open fails there is no archive handle to ask, so the message is built from the
        // error code.
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        why = std::string("not a KMZ archive (") + zip_error_strerror(&ze) + ")";
        zip_error_fini(&ze);
        return false;
    }
    zip_int64_t count = zip_get_num_entries(z, 0);
    if (count < 0 || std::uint64_t(count) > limits_.entries) {
        zip_discard(z);
        why = "the archive holds too many entries";
        return false;
    }
    // First pass: every name is checked and the document chosen.
    zip_int64_t doc = -1, first_root_kml = -1;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* n = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        // An entry whose name cannot be read becomes an empty name, which is refused below.
        std::string name = n ? n : "";
        std::string trimmed = name;
        if (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();  // folder entries
        if (unsafe_entry_name(trimmed)) {
            zip_discard(z);
            why = "the archive holds an unsafe entry name \"" + name + "\"";
            return false;
        }
        if (is_symlink_entry(z, zip_uint64_t(i))) {
            zip_discard(z);
            why = "the archive holds a symbolic link \"" + name + "\"";
            return false;
        }
        bool at_root = name.find_first_of("/\\") == std::string::npos;
        // The first root "doc.kml" in any letter case wins, wherever it stands among the entries;
        // the first other root .kml is just remembered as the fallback.
        if (at_root && lower(name) == "doc.kml" && doc < 0) doc = i;
        if (at_root && ends_with_kml(name) && first_root_kml < 0) first_root_kml = i;
    }
    if (doc < 0) doc = first_root_kml;
    if (doc < 0) {
        zip_discard(z);
        why = "the archive holds no KML document";
        return false;
    }
    doc_path_ = work_ + "/doc-of-archive.kml";
    // One total runs through the document and all the other entries, so many small files meet the
    // same cap as one large one.
    std::uint64_t total = 0;
    bool ok = extract(z, zip_uint64_t(doc), doc_path_, total, limits_, why);
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        if (i == doc) continue;
        const char* n = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        std::string name = KMZEntryFileName(n ? n : "");
        // An entry with the document's own working name is passed over, or it would overwrite the
        // document already extracted.
        if (name.empty() || name == "doc-of-archive.kml") continue;
        if (!extract(z, zip_uint64_t(i), work_ + "/" + name, total, limits_, why)) {
            ok = false;
            break;
        }
        // Entries are flattened to their last name, so "a/pin.png" and "b/pin.png" meet in one
        // file: the later one stays and the name is listed once.
        if (std::find(files_.begin(), files_.end(), name) == files_.end()) files_.push_back(name);
    }
    zip_discard(z);
    // extract has removed its own partial file; Clear removes the files and the document unpacked
    // before it.
    if (!ok) Clear();
    return ok;
}

bool TKMZHelper::Pack(const std::string& archive, std::string& why) {
    bool ok = false;
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    // The temporary file lies beside the target because rename works within one file system.
    // ZIP_EXCL refuses a name that is already taken.
    std::string tmp = archive + ".tmp" + std::to_string(rng() % 1000000000ull);
    int err = 0;
    zip_t* z = zip_open(tmp.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
    if (!z) {
        why = archive + ": cannot create the archive";
    } else {
        ok = true;
        auto add = [&](const std::string& path, const std::string& entry) {
            // libzip reads the source files when the archive is closed, so the work folder must
            // stay filled until zip_close has returned.
            zip_source_t* src = zip_source_file(z, path.c_str(), 0, -1);
            zip_int64_t index = src ? zip_file_add(z, entry.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
            if (index < 0) {
                // The archive takes over the source when the add succeeds; after a failed add it
                // is still ours to free.
                if (src) zip_source_free(src);
                why = archive + ": " + zip_strerror(z);
                ok = false;
                return;
            }
            // The fastest deflate: layer files are repetitive text that packs
            // well at any level, and a large one must save within a second.
            zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
        };
        add(doc_path_, "doc.kml");
        for (const auto& f : files_)
            if (ok) add(work_ + "/" + f, "files/" + f);
        // zip_close does the actual writing. When it fails the handle stays open and is discarded
        // below; after success it is gone and must not be touched.
        if (ok && zip_close(z) != 0) {
            why = archive + ": " + zip_strerror(z);
            ok = false;
        }
        if (!ok) zip_discard(z);
        // The rename swaps the finished archive in at one stroke, so a save that fails before it
        // leaves the old target as it was.
        if (ok && ::rename(tmp.c_str(), archive.c_str()) != 0) {
            why = archive + ": " + std::strerror(errno);
            ok = false;
        }
        if (!ok) ::unlink(tmp.c_str());
    }
    // After success and failure alike the document path and the file list are gone, so the next
    // Pack needs SetDocName and AddFile again.
    Clear();
    return ok;
}

}  // namespace sketch
