// KMZ archives on libzip: unpacking a foreign archive into a private folder
// with every entry checked, and packing a document with the files listed for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sketch {

inline constexpr std::size_t kMaxKmzEntries = 10000;
inline constexpr std::uint64_t kMaxKmzEntryBytes = 128ull << 20;
inline constexpr std::uint64_t kMaxKmzTotalBytes = 256ull << 20;

// True when the file starts with the zip signature PK\3\4.
bool looks_like_zip(const std::string& path);

struct KmzLimits {
    std::size_t entries = kMaxKmzEntries;
    std::uint64_t entry_bytes = kMaxKmzEntryBytes;
    std::uint64_t total_bytes = kMaxKmzTotalBytes;
};

class TKMZHelper {
public:
    void set_limits(const KmzLimits& limits) { limits_ = limits; }
    // work_folder: a private folder the helper may fill and empty.
    explicit TKMZHelper(std::string work_folder);
    ~TKMZHelper();

    // Unpacks the archive: the document (doc.kml, else the first .kml at the
    // archive's root) to document_path(), every other file under its last
    // name into the work folder.  Refuses archives with unsafe entry names
    // (empty, ".", "..", absolute), symbolic links, more than kMaxKmzEntries
    // entries or more bytes than the caps.
    bool Unpack(const std::string& archive, std::string& why);
    // Packs document_path() as "doc.kml" and each listed file as
    // "files/" + its name into a new archive renamed over the target.
    bool Pack(const std::string& archive, std::string& why);
    void SetDocName(const std::string& name);
    // Copies a file into the work folder under name for the next Pack.
    bool AddFile(const std::string& source, const std::string& name);
    void Clear();

    const std::string& document_path() const { return doc_path_; }
    const std::string& work_folder() const { return work_; }
    // The unpacked file of that name, or empty.
    std::string unpacked(const std::string& name) const;

private:
    KmzLimits limits_;
    std::string work_;
    std::string doc_path_;
    std::vector<std::string> files_;  // names in the work folder
};

}  // namespace sketch
