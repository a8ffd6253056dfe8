// A compiled HTML help file (CHM) opened for reading with chmlib: its topics,
// pictures and style sheets by name, and the default topic and title of its
// "/#SYSTEM" object.
//
// Help files come from city files, so every size is checked before it is
// used: an object larger than kMaxChmObjectSize is not read, and names are
// resolved inside the file only (a reference cannot leave the file's root).
// One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct chmFile;

namespace NorvShell {

constexpr std::size_t kMaxChmObjectSize = 16u << 20;

class ChmFile {
public:
    // Opens the file; throws std::runtime_error "can't open help file" when
    // it is missing, not a regular file or not a help file.
    explicit ChmFile(const std::string& path);
    ~ChmFile();
    ChmFile(const ChmFile&) = delete;
    ChmFile& operator=(const ChmFile&) = delete;

    // Whether the object exists ("/page.htm"; see ObjectName).
    bool Has(const std::string& name) const;
    // The object's bytes; nothing when it is missing, larger than
    // kMaxChmObjectSize or cannot be read whole.
    std::optional<std::string> Read(const std::string& name) const;
    // The names of the file's own objects (not those of the help system,
    // which begin with "/#", "/$" or "::"), in the file's order.
    std::vector<std::string> Names() const;

    // From "/#SYSTEM": the default topic (as the file names it) and the
    // title; empty when absent.
    const std::string& DefaultTopic() const { return default_topic_; }
    const std::string& Title() const { return title_; }

private:
    void ReadSystem();
    bool SoundCompression(uint64_t file_size) const;

    chmFile* file_ = nullptr;
    std::string default_topic_;
    std::string title_;
};

// The object name of a topic or reference: "page.htm", "/dir/page.htm",
// "x.chm::/page.htm", "ms-its:x.chm::/page.htm" and "page.htm#part" name
// "/page.htm" (or "/dir/page.htm"); a relative reference is taken from the
// folder of `from` (an object name).  ".." never leaves the root; "\" counts
// as "/".  Empty for addresses that leave the file (a scheme such as
// "http:", "mailto:", "javascript:") and for empty references.
std::string ChmObjectName(std::string_view reference, std::string_view from = "/");

// The fragment of a reference ("part" of "page.htm#part"), empty when none.
std::string ChmFragment(std::string_view reference);

}  // namespace NorvShell
