/*
 * Packs files into one help file held in memory. chm_file adds its own system and name-list files
 * to the caller's, checks the caller's paths, joins the data while noting each offset, and sorts
 * the directory entries by case-folded name. The sorted entries fill fixed-size listing chunks,
 * followed by an index chunk when there are several. The headers are built last because they need
 * the chunk counts and section lengths. The helpers ahead of chm_file encode the integers,
 * entries, chunks and the two added files.
 */
#include "tools/citywriter/chm_writer.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>

namespace citywriter {
namespace {

constexpr uint32_t kChunk = 0x1000;
constexpr uint32_t kDensity = 2;  // a quick-reference entry every 1 + 2^2 entries
constexpr uint32_t kHeaderLength = 0x60;
constexpr uint32_t kHeaderSection0Length = 0x18;
constexpr uint32_t kItspLength = 0x54;

void put_u64le(bytes& out, uint64_t v) {
    put_u32le(out, uint32_t(v));
    put_u32le(out, uint32_t(v >> 32));
}

// A GUID in its stored layout: u32, u16, u16, then eight bytes.
void put_guid(bytes& out, uint32_t a, uint16_t b, uint16_t c, const uint8_t (&d)[8]) {
    put_u32le(out, a);
    put_u16le(out, b);
    put_u16le(out, c);
    out.insert(out.end(), d, d + 8);
}

// Variable-length integer: seven bits a byte, most significant first, the
// high bit set on every byte but the last.
void put_encint(bytes& out, uint64_t v) {
    // Ten bytes hold a 64-bit value at seven bits each. Groups are collected lowest first and
    // written in reverse: 300 gives 0x2C, then 2, and is stored as 0x82 0x2C. The do loop makes
    // zero take one byte.
    uint8_t tmp[10];
    int n = 0;
    do {
        tmp[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v);
    for (int i = n - 1; i >= 0; --i) out.push_back(uint8_t(tmp[i] | (i ? 0x80 : 0)));
}

// One directory row; offset counts from the start of the content, not of the file.
struct dir_entry {
    std::string name;
    uint64_t section = 0, offset = 0, length = 0;
};

bytes entry_bytes(const dir_entry& e) {
    bytes b;
    put_encint(b, e.name.size());
    b.insert(b.end(), e.name.begin(), e.name.end());
    put_encint(b, e.section);
    put_encint(b, e.offset);
    put_encint(b, e.length);
    return b;
}

// Key for both the duplicate check and the directory order, so the two agree on which names are
// equal. The cast matters because tolower is undefined for the negative values that UTF-8 bytes
// have where char is signed.
std::string folded(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// One listing chunk with its quick-reference area.
bytes listing_chunk(const std::vector<bytes>& entries, int32_t prev, int32_t next) {
    bytes body;
    std::vector<uint16_t> quick;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // With a density of 2 the step is 5, so entries 5, 10, 15 and so on get an offset, counted
        // from the first entry's start. Entry 0 needs none, as its offset is zero.
        if (i > 0 && i % (1 + (1u << kDensity)) == 0) quick.push_back(uint16_t(body.size()));
        body.insert(body.end(), entries[i].begin(), entries[i].end());
    }
    bytes chunk;
    chunk.insert(chunk.end(), {'P', 'M', 'G', 'L'});
    // The free space includes the quick-reference area at the end of the chunk. The subtraction is
    // unsigned, so the body must fit; the packing loop in chm_file sees to that.
    uint32_t free_space = kChunk - 0x14 - uint32_t(body.size());
    put_u32le(chunk, free_space);
    put_u32le(chunk, 0);
    put_u32le(chunk, uint32_t(prev));
    put_u32le(chunk, uint32_t(next));
    chunk.insert(chunk.end(), body.begin(), body.end());
    chunk.resize(kChunk, 0);
    // Written backwards from the end: the entry count, then the offsets.
    std::size_t at = kChunk - 2;
    chunk[at] = uint8_t(entries.size()), chunk[at + 1] = uint8_t(entries.size() >> 8);
    for (uint16_t q : quick) {
        at -= 2;
        chunk[at] = uint8_t(q), chunk[at + 1] = uint8_t(q >> 8);
    }
    return chunk;
}

// Size of the area listing_chunk writes at the end: two bytes for the count and two per offset.
// For 11 entries, (11 - 1) / 5 = 2 offsets, so 6 bytes. It must follow the same step as
// listing_chunk, or offsets could overwrite entries.
std::size_t quick_bytes(std::size_t entries) {
    return 2 + 2 * (entries == 0 ? 0 : (entries - 1) / (1 + (1u << kDensity)));
}

bytes system_file(const chm_options& o) {
    bytes s;
    put_u32le(s, 3);  // version
    auto record = [&](uint16_t code, const bytes& data) {
        put_u16le(s, code);
        put_u16le(s, uint16_t(data.size()));
        s.insert(s.end(), data.begin(), data.end());
    };
    // The closing zero is part of the data, so the record length counts it.
    auto text = [](const std::string& t) {
        bytes b(t.begin(), t.end());
        b.push_back(0);
        return b;
    };
    record(2, text(o.default_topic));
    record(3, text(o.title));
    bytes lcid;
    put_u32le(lcid, o.language);
    for (int k = 0; k < 4; ++k) put_u32le(lcid, 0);  // no DBCS, full-text search, K- and A-links
    put_u64le(lcid, 0);                              // time stamp
    record(4, lcid);
    record(9, text("Norv citywriter"));
    return s;
}

bytes name_list() {
    // Sections: 0 "Uncompressed" only.  Length in 16-bit words, count, then
    // each name as its length, UTF-16 units and a zero.
    const std::u16string name = u"Uncompressed";
    bytes b;
    // The total includes this word itself: 2 + 1 + 12 + 1 = 16 words for the 12-letter name. The
    // name's own length, written below, leaves out its closing zero.
    put_u16le(b, uint16_t(2 + 1 + name.size() + 1));
    put_u16le(b, 1);
    put_u16le(b, uint16_t(name.size()));
    for (char16_t c : name) put_u16le(b, uint16_t(c));
    put_u16le(b, 0);
    return b;
}

}  // namespace

bytes chm_file(const std::vector<chm_entry>& files, const chm_options& o) {
    // The content: every file back to back in section 0.
    std::vector<chm_entry> all = files;
    all.push_back({"/#SYSTEM", system_file(o)});
    all.push_back({"::DataSpace/NameList", name_list()});
    std::set<std::string> seen;
    // Only the caller's files are checked, since the added name list does not begin with '/' and
    // would be refused. Paths that differ only in letter case, such as "/A.htm" and "/a.htm",
    // count as duplicates.
    for (const chm_entry& f : files) {
        if (f.path.size() < 2 || f.path[0] != '/' || f.path.size() > 1000 ||
            f.path.find('\0') != std::string::npos)
            throw std::invalid_argument("a help file path begins with '/' and names a file: \"" +
                                        f.path + "\"");
        if (f.path == "/#SYSTEM" || !seen.insert(folded(f.path)).second)
            throw std::invalid_argument("a help file path is given twice: " + f.path);
    }
    bytes content;
    std::vector<dir_entry> entries;
    entries.push_back({"/", 0, 0, 0});
    for (const chm_entry& f : all) {
        // The offset is taken before the data is appended. The content keeps this order even
        // though the entries are sorted afterwards.
        entries.push_back({f.path, 0, content.size(), f.data.size()});
        content.insert(content.end(), f.data.begin(), f.data.end());
    }
    // Readers look names up by case-insensitive comparison, so the entries must be in folded order
    // across all listing chunks.
    std::sort(entries.begin(), entries.end(), [](const dir_entry& a, const dir_entry& b) {
        return folded(a.name) < folded(b.name);
    });

    // Listing chunks.
    std::vector<std::vector<bytes>> chunks(1);
    std::vector<std::string> first_names;
    std::size_t used = 0;
    for (const dir_entry& e : entries) {
        bytes b = entry_bytes(e);
        // The + 1 counts the entry about to be added, whose arrival may also call for a new
        // quick-reference offset. The test for a non-empty chunk keeps the first entry from
        // leaving an empty chunk behind.
        if (!chunks.back().empty() &&
            0x14 + used + b.size() + quick_bytes(chunks.back().size() + 1) > kChunk) {
            chunks.emplace_back();
            used = 0;
        }
        if (chunks.back().empty()) first_names.push_back(e.name);
        chunks.back().push_back(b);
        used += b.size();
    }
    const int32_t listing = int32_t(chunks.size());
    bytes directory_chunks;
    for (int32_t k = 0; k < listing; ++k) {
        // The chunks form a doubly linked list by number; -1 marks both ends.
        bytes c = listing_chunk(chunks[k], k == 0 ? -1 : k - 1, k + 1 == listing ? -1 : k + 1);
        directory_chunks.insert(directory_chunks.end(), c.begin(), c.end());
    }
    // With a single listing chunk there is no index, which the header shows as root -1 and depth
    // 1.
    int32_t root = -1, depth = 1;
    if (listing > 1) {
        // One index chunk: the first name of every listing chunk.
        bytes body;
        for (int32_t k = 0; k < listing; ++k) {
            put_encint(body, first_names[k].size());
            body.insert(body.end(), first_names[k].begin(), first_names[k].end());
            put_encint(body, uint64_t(k));
        }
        // The 8-byte header, the names and the 2-byte count must share one chunk, as there is no
        // second index level. Passing this check also keeps the free space below from wrapping
        // around.
        if (8 + body.size() + 2 > kChunk)
            throw std::invalid_argument("too many files for a help file");
        bytes chunk{'P', 'M', 'G', 'I'};
        put_u32le(chunk, kChunk - 8 - uint32_t(body.size()));
        chunk.insert(chunk.end(), body.begin(), body.end());
        chunk.resize(kChunk, 0);
        chunk[kChunk - 2] = uint8_t(listing), chunk[kChunk - 1] = uint8_t(listing >> 8);
        directory_chunks.insert(directory_chunks.end(), chunk.begin(), chunk.end());
        // The index chunk follows the listing chunks, so its number equals their count.
        root = listing;
        depth = 2;
    }
    const uint32_t total_chunks = uint32_t(directory_chunks.size() / kChunk);

    bytes itsp{'I', 'T', 'S', 'P'};
    put_u32le(itsp, 1);
    put_u32le(itsp, kItspLength);
    put_u32le(itsp, 0x0A);
    put_u32le(itsp, kChunk);
    put_u32le(itsp, kDensity);
    put_u32le(itsp, uint32_t(depth));
    put_u32le(itsp, uint32_t(root));
    put_u32le(itsp, 0);                      // first listing chunk
    put_u32le(itsp, uint32_t(listing - 1));  // last listing chunk
    put_u32le(itsp, 0xFFFFFFFF);
    put_u32le(itsp, total_chunks);
    put_u32le(itsp, o.language);
    put_guid(itsp, 0x5D02926A, 0x212E, 0x11D0, {0x9D, 0xF9, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC});
    put_u32le(itsp, kItspLength);
    put_u32le(itsp, 0xFFFFFFFF);
    put_u32le(itsp, 0xFFFFFFFF);
    put_u32le(itsp, 0xFFFFFFFF);

    // These offsets must match the order in which the parts are appended below. With one listing
    // chunk the directory starts at 0x60 + 0x18 = 0x78, is 0x54 + 0x1000 = 0x1054 bytes long, and
    // the content starts at 0x10CC.
    const uint64_t section0_at = kHeaderLength;
    const uint64_t directory_at = section0_at + kHeaderSection0Length;
    const uint64_t directory_length = itsp.size() + directory_chunks.size();
    const uint64_t content_at = directory_at + directory_length;
    const uint64_t file_size = content_at + content.size();

    bytes out{'I', 'T', 'S', 'F'};
    put_u32le(out, 3);
    put_u32le(out, kHeaderLength);
    put_u32le(out, 1);
    put_u32le(out, o.timestamp);
    put_u32le(out, o.language);
    put_guid(out, 0x7C01FD10, 0x7BAA, 0x11D0, {0x9E, 0x0C, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC});
    put_guid(out, 0x7C01FD11, 0x7BAA, 0x11D0, {0x9E, 0x0C, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC});
    put_u64le(out, section0_at);
    put_u64le(out, kHeaderSection0Length);
    put_u64le(out, directory_at);
    put_u64le(out, directory_length);
    put_u64le(out, content_at);
    // Header section 0: the file's size.
    put_u32le(out, 0x01FE);
    put_u32le(out, 0);
    put_u64le(out, file_size);
    put_u32le(out, 0);
    put_u32le(out, 0);
    out.insert(out.end(), itsp.begin(), itsp.end());
    out.insert(out.end(), directory_chunks.begin(), directory_chunks.end());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

}  // namespace citywriter
