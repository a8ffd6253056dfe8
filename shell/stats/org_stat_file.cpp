/*
 * Reads, merges and rewrites the counter file in which several cities keep their blocks. The
 * constructor checks the header and notes where the blocks lie without reading their data. Merge
 * loads the one block it needs, decodes it, adds the new counters and encodes it again, in memory
 * only; Write then loads the remaining blocks, encodes the file and replaces it. Blocks that were
 * not merged are copied as raw bytes, so their contents pass through unchanged even if their CRC
 * does not hold.
 */
#include "shell/stats/org_stat_file.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#include "storage/file_view.h"

namespace NorvShell {
namespace {

uint32_t get_u32le(const uint8_t* p) {
    // The bytes are widened before the shift: as a plain int, a byte of 0x80 or more moved up by
    // 24 bits would reach the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put_u32le(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void set_u32le(std::vector<uint8_t>& out, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t crc_of(const uint8_t* data, std::size_t size) {
    NorvData::crc32 crc;
    crc.update(data, size);
    return crc.value();
}

uint32_t saturating_add(uint32_t a, uint32_t b) {
    // Compares before adding, since the sum itself could wrap round to a small number.
    return a > std::numeric_limits<uint32_t>::max() - b ? std::numeric_limits<uint32_t>::max()
                                                        : a + b;
}

void add_counters(OrgCounters& to, const OrgCounters& from) {
    for (int i = 0; i < 3; ++i) to[i] = saturating_add(to[i], from[i]);
}

}  // namespace

// The leading one bits of the first byte tell how many bytes follow, and the value's highest bits
// come first. For example 300 (0x12C) becomes 0x81 0x2C. From 0x10000000 on, the first byte is a
// bare 0xF0 and the whole value follows in four bytes.
void PutPackedUint(std::vector<uint8_t>& out, uint32_t v) {
    if (v < 0x80) {
        out.push_back(static_cast<uint8_t>(v));
    } else if (v < 0x4000) {
        out.push_back(static_cast<uint8_t>(0x80 | v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    } else if (v < 0x200000) {
        out.push_back(static_cast<uint8_t>(0xC0 | v >> 16));
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    } else if (v < 0x10000000) {
        out.push_back(static_cast<uint8_t>(0xE0 | v >> 24));
        out.push_back(static_cast<uint8_t>(v >> 16));
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    } else {
        out.push_back(0xF0);
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

void PutPackedNarrow(std::vector<uint8_t>& out, const std::string& text) {
    PutPackedUint(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Writes the body's size in bytes, then the body: character count, low bytes and, if some
// character is above 0xFF, the table of high bytes and its runs. U+0041 U+0416 gives the body 02
// 41 16 02 00 04 02 01, preceded by 08. The body is built apart because its size has to come
// first.
void PutPackedWide(std::vector<uint8_t>& out, const std::u16string& text) {
    if (text.empty()) {
        PutPackedUint(out, 0);
        return;
    }
    std::vector<uint8_t> body;
    PutPackedUint(body, static_cast<uint32_t>(text.size()));
    bool any_high = false;
    for (char16_t c : text) {
        body.push_back(static_cast<uint8_t>(c & 0xFF));
        any_high |= (c >> 8) != 0;
    }
    if (any_high) {
        // The high bytes in order of first appearance, then the runs of
        // characters sharing one: length * k + index, the last of length 0.
        std::vector<uint8_t> table;
        auto index_of = [&table](uint8_t high) {
            for (std::size_t i = 0; i < table.size(); ++i)
                if (table[i] == high) return i;
            table.push_back(high);
            return table.size() - 1;
        };
        std::vector<std::pair<uint32_t, uint32_t>> runs;  // (length, index)
        for (char16_t c : text) {
            uint32_t index = static_cast<uint32_t>(index_of(static_cast<uint8_t>(c >> 8)));
            if (!runs.empty() && runs.back().second == index)
                ++runs.back().first;
            else
                runs.emplace_back(1, index);
        }
        uint32_t k = static_cast<uint32_t>(table.size());
        PutPackedUint(body, k);
        body.insert(body.end(), table.begin(), table.end());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            // As index is below k, division by k gives back the length and the remainder the
            // index. The last run needs no length: it covers the characters that are left.
            uint32_t length = i + 1 == runs.size() ? 0 : runs[i].first;
            PutPackedUint(body, length * k + runs[i].second);
        }
    }
    PutPackedUint(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

OrgStatFile::OrgStatFile(std::unique_ptr<StatFile> file) : file_(std::move(file)) {
    const uint64_t size = file_->Size();
    if (size == 0) return;
    // Reads at most 17 bytes, so a shorter file fails the checks below instead of the read.
    std::vector<uint8_t> fixed = file_->Read(0, std::min<uint64_t>(size, kOrgStatFixedSize));
    if (fixed.size() < kOrgStatMagicSize ||
        std::memcmp(fixed.data(), kOrgStatMagic, kOrgStatMagicSize) != 0)
        throw std::runtime_error("OrgStatFile: invalid magic");
    if (fixed.size() < kOrgStatFixedSize) throw std::runtime_error("read beyond EOF");
    // H includes the 4 bytes of its CRC, hence the lower limit of 4 below. Bytes beyond 17 + H + D
    // are accepted here, but the next Write does not keep them.
    const uint64_t h = get_u32le(fixed.data() + 9);
    const uint64_t d = get_u32le(fixed.data() + 13);
    // In 64 bits: 17 + H + D cannot wrap round to a small number.
    if (h < 4 || size < d || size < h || size < kOrgStatFixedSize + h + d)
        throw std::runtime_error("OrgStatFile: invalid data");
    std::vector<uint8_t> header = file_->Read(kOrgStatFixedSize, static_cast<std::size_t>(h));
    if (crc_of(header.data() + 4, header.size() - 4) != get_u32le(header.data()))
        throw std::runtime_error("OrgStatFile: invalid header");
    // The reader sees the entry bytes alone: an entry cannot read past them.
    unicore::memory_reader entries(header.data() + 4, static_cast<uint32_t>(h - 4));
    // Stays at or below d, because a block larger than the rest is refused; so d - assigned cannot
    // wrap round.
    uint64_t assigned = 0;
    const uint64_t data_start = kOrgStatFixedSize + h;
    while (entries.remaining() > 0) {
        DataBlock block;
        block.name = unicore::read_packed_wstring(entries);
        std::vector<uint8_t> date = unicore::read_packed_bytes(entries);
        block.date.assign(date.begin(), date.end());
        uint32_t block_size = unicore::read_packed_uint(entries);
        if (block_size < 4 || block_size > d - assigned)
            throw std::runtime_error("OrgStatFile: invalid header data");
        // With H = 20 the first block starts at 37; if it has 12 bytes, the next starts at 49.
        block.offset = data_start + assigned;
        block.size = block_size;
        assigned += block_size;
        blocks_.push_back(std::move(block));
    }
    // The blocks must fill the data area exactly; a gap at its end means that sizes and D
    // disagree.
    if (assigned != d) throw std::runtime_error("OrgStatFile: invalid header data");
}

bool OrgStatFile::HasBlock(const std::u16string& name, const std::string& date) const {
    for (const DataBlock& b : blocks_)
        if (b.name == name && b.date == date) return true;
    return false;
}

void OrgStatFile::Load(DataBlock& block) {
    if (block.loaded) return;
    // Offset 0 can mark a new block because one read from a file starts at 21 or later.
    if (block.offset != 0) block.data = file_->Read(block.offset, block.size);
    block.loaded = true;
}

OrgCounterMap OrgStatFile::DecodeRecords(const std::vector<uint8_t>& data) {
    OrgCounterMap records;
    if (data.size() <= 4) return records;
    if (crc_of(data.data() + 4, data.size() - 4) != get_u32le(data.data())) return records;
    try {
        unicore::memory_reader r(data.data(), static_cast<uint32_t>(data.size()), 4);
        while (r.remaining() > 0) {
            uint32_t id = unicore::read_packed_uint(r);
            OrgCounters c{};
            for (auto& v : c) v = unicore::read_packed_uint(r);
            // A missing id starts with zero counters, so a first record and a repeated one take
            // the same path.
            add_counters(records[id], c);
        }
    } catch (const std::exception&) {
        // Records that do not decode though the CRC holds: the block starts
        // empty, as one whose CRC fails.
        records.clear();
    }
    return records;
}

std::vector<uint8_t> OrgStatFile::EncodeRecords(const OrgCounterMap& records) {
    // Holds the place of the CRC, which can be computed only once the records stand behind it.
    // Without records the block is these 4 bytes, the least size the constructor accepts.
    std::vector<uint8_t> out(4, 0);
    for (const auto& [id, c] : records) {
        PutPackedUint(out, id);
        for (uint32_t v : c) PutPackedUint(out, v);
    }
    set_u32le(out, 0, crc_of(out.data() + 4, out.size() - 4));
    return out;
}

void OrgStatFile::Merge(const std::u16string& name, const std::string& date,
                        const OrgCounterMap& counters) {
    DataBlock* block = nullptr;
    for (DataBlock& b : blocks_)
        if (b.name == name && b.date == date) {
            block = &b;
            break;
        }
    if (!block) {
        blocks_.push_back(DataBlock{name, date, 0, 0, true, {}});
        // Taken after push_back, which may move the vector's elements; nothing may be appended
        // while block is in use.
        block = &blocks_.back();
    }
    Load(*block);
    // Both sides ascend by id: std::map keeps the old records in order and
    // adds the new counters to the records of equal ids.
    OrgCounterMap merged = DecodeRecords(block->data);
    // Old 7: (3, 1, 0) with new 7: (1, 0, 0) and 9: (2, 0, 1) gives 7: (4, 1, 0) and 9: (2, 0, 1).
    for (const auto& [id, c] : counters) add_counters(merged[id], c);
    block->data = EncodeRecords(merged);
    block->size = static_cast<uint32_t>(block->data.size());
}

std::vector<uint8_t> OrgStatFile::EncodeFile(const std::vector<DataBlock>& blocks) {
    std::vector<uint8_t> entries;
    uint64_t data_size = 0;
    for (const DataBlock& b : blocks) {
        PutPackedWide(entries, b.name);
        PutPackedNarrow(entries, b.date);
        PutPackedUint(entries, static_cast<uint32_t>(b.data.size()));
        data_size += b.data.size();
    }
    // Keeps H and D within 32 bits, so the casts below lose nothing.
    if (4 + entries.size() + data_size > std::numeric_limits<uint32_t>::max())
        throw std::runtime_error("can't write data");
    std::vector<uint8_t> out(kOrgStatMagic, kOrgStatMagic + kOrgStatMagicSize);
    out.reserve(kOrgStatFixedSize + 4 + entries.size() + data_size);
    put_u32le(out, static_cast<uint32_t>(4 + entries.size()));
    put_u32le(out, static_cast<uint32_t>(data_size));
    put_u32le(out, crc_of(entries.data(), entries.size()));
    out.insert(out.end(), entries.begin(), entries.end());
    for (const DataBlock& b : blocks) out.insert(out.end(), b.data.begin(), b.data.end());
    return out;
}

void OrgStatFile::Write() {
    // Must come before Replace: afterwards file_ reads the new file, where the old offsets no
    // longer hold. A failing read throws here, with the file still unchanged.
    for (DataBlock& b : blocks_) Load(b);
    std::vector<uint8_t> bytes = EncodeFile(blocks_);
    file_->Replace(bytes.data(), bytes.size());
    // The blocks now stand where this write put them.
    uint64_t at = kOrgStatFixedSize + get_u32le(bytes.data() + 9);
    for (DataBlock& b : blocks_) {
        b.offset = at;
        b.size = static_cast<uint32_t>(b.data.size());
        at += b.size;
    }
}

}  // namespace NorvShell
