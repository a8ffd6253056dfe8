// The organisation-view counter file "org_view_new_<N>.bin": how often the
// cards of organisations were shown, opened and expanded, per city and issue
// date.  Integers are little-endian unless packed (the packed encodings of
// the city-file container).
//
//   offset  size   field
//   0       9      magic "#QZ:O:v1#" (no terminator)
//   9       4      u32 H: size of the header area (4 + size of the entries)
//   13      4      u32 D: total size of the data blocks
//   17      4      u32 CRC-32 of the header entries (the H - 4 bytes after it)
//   21      H - 4  header entries, one per data block, in block order:
//                  city name (packed wide string), issue-date text (packed
//                  narrow string), block size (packed unsigned, at least 4)
//   17 + H  D      the data blocks back to back in header order
//
// A data block: u32 CRC-32 of the rest of the block, then records of four
// packed unsigned integers (organisation id, shown, opened, expanded), by id
// ascending, each id once.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/stats/stat_folder.h"

namespace NorvShell {

// The counters of one organisation: 0 shown, 1 opened, 2 expanded.
using OrgCounters = std::array<uint32_t, 3>;
using OrgCounterMap = std::map<uint32_t, OrgCounters>;

inline constexpr char kOrgStatMagic[] = "#QZ:O:v1#";
inline constexpr std::size_t kOrgStatMagicSize = 9;
inline constexpr uint64_t kOrgStatFixedSize = 17;  // magic, H, D

class OrgStatFile {
public:
    struct DataBlock {
        std::u16string name;
        std::string date;
        uint64_t offset = 0;  // where the block was read (0: a new block)
        uint32_t size = 0;
        bool loaded = false;
        std::vector<uint8_t> data;
    };

    // Takes the open file and reads its header; an empty file has no blocks.
    // Throws std::runtime_error "OrgStatFile: invalid magic", "...: invalid
    // data", "...: invalid header", "...: invalid header data" or "read
    // beyond EOF" for a file that is not sound; the file is not changed.
    explicit OrgStatFile(std::unique_ptr<StatFile> file);

    const std::vector<DataBlock>& blocks() const { return blocks_; }
    bool HasBlock(const std::u16string& name, const std::string& date) const;
    uint64_t Size() const { return file_->Size(); }

    // Adds the counters to the block of (name, date), appended when missing.
    // Old records count only when the block's CRC holds.
    void Merge(const std::u16string& name, const std::string& date, const OrgCounterMap& counters);
    // Writes the whole file anew: header, then every block.
    void Write();

    // The records of a block's data: empty when the data is 4 bytes or less,
    // its CRC does not hold or its records do not decode.  Ids given twice
    // are added up, counts saturate.
    static OrgCounterMap DecodeRecords(const std::vector<uint8_t>& data);
    // A block's data: CRC, then the records.
    static std::vector<uint8_t> EncodeRecords(const OrgCounterMap& records);
    // The whole file's bytes for the given blocks (their data loaded).
    static std::vector<uint8_t> EncodeFile(const std::vector<DataBlock>& blocks);

private:
    void Load(DataBlock& block);

    std::unique_ptr<StatFile> file_;
    std::vector<DataBlock> blocks_;
};

// Packed encodings as the counter file writes them (the shortest forms).
void PutPackedUint(std::vector<uint8_t>& out, uint32_t value);
void PutPackedNarrow(std::vector<uint8_t>& out, const std::string& text);
void PutPackedWide(std::vector<uint8_t>& out, const std::u16string& text);

}  // namespace NorvShell
