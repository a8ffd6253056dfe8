#include "shell/help/chm_file.h"

#include <chm_lib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace NorvShell {
namespace {

bool is_scheme_char(char c, bool first) {
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return alpha;
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Whether the reference begins with "scheme:" (a letter, then letters,
// digits, '+', '-' or '.'); a drive letter "c:" counts as a scheme too.
bool has_scheme(std::string_view r) {
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (r[i] == ':') return i > 0;
        if (!is_scheme_char(r[i], i == 0)) return false;
    }
    return false;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decoded(std::string_view r) {
    std::string out;
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (r[i] == '%' && i + 2 < r.size()) {
            int hi = hex_value(r[i + 1]), lo = hex_value(r[i + 2]);
            if (hi >= 0 && lo >= 0) {
                char c = static_cast<char>(hi * 16 + lo);
                // An encoded separator or zero stays as it was written.
                if (c != '\0') {
                    out.push_back(c);
                    i += 2;
                    continue;
                }
            }
        }
        out.push_back(r[i]);
    }
    return out;
}

struct Enumeration {
    std::vector<std::string>* names;
};

int collect_name(chmFile*, chmUnitInfo* ui, void* context) {
    auto* e = static_cast<Enumeration*>(context);
    std::string_view n = ui->path;
    if (n.size() > 1 && n[0] == '/' && n[1] != '#' && n[1] != '$' && n.back() != '/')
        e->names->emplace_back(n);
    return CHM_ENUMERATOR_CONTINUE;
}

uint32_t le32(const std::string& s, std::size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
           uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

uint64_t le64(const std::string& s, std::size_t at) {
    return uint64_t(le32(s, at)) | uint64_t(le32(s, at + 4)) << 32;
}

// Directory chunks and compressed blocks of sound help files are a few
// kilobytes; the reader allocates one of each size that the file names.
constexpr uint64_t kMaxChunkSize = 64u << 10;
constexpr uint64_t kMaxCompressedBlock = 1u << 20;

std::string read_at(int fd, uint64_t offset, std::size_t count) {
    std::string out(count, '\0');
    ssize_t n = pread(fd, out.data(), count, static_cast<off_t>(offset));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

// A number of the directory: 7 bits a byte, most significant first, the
// last byte below 0x80 (wrapping as the reader's does); false when it runs
// past the end or over ten bytes.
bool directory_number(const std::string& b, std::size_t& i, uint64_t* out) {
    uint64_t v = 0;
    for (int n = 0; n < 10 && i < b.size(); ++n) {
        uint8_t c = static_cast<uint8_t>(b[i++]);
        v = (v << 7) + (c & 0x7F);
        if (c < 0x80) {
            *out = v;
            return true;
        }
    }
    return false;
}

constexpr char kControlData[] = "::DataSpace/Storage/MSCompressed/ControlData";
constexpr char kResetTable[] =
    "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/"
    "InstanceData/ResetTable";
constexpr char kContent[] = "::DataSpace/Storage/MSCompressed/Content";

// The control data of a compressed section, as the reader takes it: u32
// size, "LZXC", u32 version, reset interval, window size (both in 32 KiB
// units from version 2 on, multiplied in 32 bits), windows per reset.
// Sound when the reader can divide by what it derives: half the window and
// the blocks between resets.
bool sound_control_values(const std::string& c) {
    if (c.size() < 0x18 || c.compare(4, 4, "LZXC") != 0) return false;
    uint32_t version = le32(c, 8), interval = le32(c, 12), window = le32(c, 16),
             per_reset = le32(c, 20);
    if (version == 2) {
        interval *= 0x8000u;
        window *= 0x8000u;
    }
    if (window / 2 == 0 || interval == 0) return false;
    return interval / (window / 2) * per_reset != 0;
}

// Whether a name as the reader compares it (up to its first NUL, without
// regard to case) is `wanted`.
bool same_name(std::string_view name, const char* wanted) {
    if (std::size_t zero = name.find('\0'); zero != std::string_view::npos)
        name = name.substr(0, zero);
    std::size_t n = std::char_traits<char>::length(wanted);
    if (name.size() != n) return false;
    for (std::size_t k = 0; k < n; ++k) {
        char c = name[k], w = wanted[k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (w >= 'A' && w <= 'Z') w = static_cast<char>(w - 'A' + 'a');
        if (c != w) return false;
    }
    return true;
}

// One entry of a listing chunk as the reader takes it.
struct listing_entry {
    std::string_view name;
    uint64_t section = 0, offset = 0, length = 0;
};

// The entries of every directory chunk, checked as the reader will read
// them: the reader walks a chunk's entries up to its free space with no
// bound of its own (names are copied by the length they give, numbers read
// until a byte below 0x80), so each entry must lie whole inside the used
// part of its chunk, and a name must fit the reader's buffer.  Then the
// entries the reader opens the compressed section by: the reset table and
// the content must be in section 0 (uncompressed) or 1 (compressed, which
// turns compression off); in any other section the reader would take them
// as compressed and divide by the block length of a reset table it never
// read.  Control data in section 0 must hold values the reader can divide
// by (it divides while it opens the file, also when they did not read).
bool sound_entries(int fd, uint64_t size, uint64_t data_offset, uint64_t chunks_at,
                   uint64_t chunk, uint64_t count) {
    for (uint64_t page = 0; page < count; ++page) {
        std::string c = read_at(fd, chunks_at + page * chunk, static_cast<std::size_t>(chunk));
        if (c.size() != chunk) return false;
        const bool listing = c.compare(0, 4, "PMGL") == 0;
        const bool index = c.compare(0, 4, "PMGI") == 0;
        if (!listing && !index) continue;  // the reader takes neither kind
        const std::size_t head = listing ? 0x14 : 0x08;
        const uint64_t free_space = le32(c, 4);
        if (free_space > chunk - head) return false;
        const std::size_t end = static_cast<std::size_t>(chunk - free_space);
        std::string used = c.substr(0, end);
        std::size_t i = head;
        while (i < end) {
            uint64_t length = 0;
            if (!directory_number(used, i, &length)) return false;
            if (length > CHM_MAX_PATHLEN || length > end - i) return false;
            listing_entry e;
            e.name = std::string_view(used).substr(i, static_cast<std::size_t>(length));
            i += static_cast<std::size_t>(length);
            if (index) {
                uint64_t next = 0;
                if (!directory_number(used, i, &next)) return false;
                continue;
            }
            if (!directory_number(used, i, &e.section) || !directory_number(used, i, &e.offset) ||
                !directory_number(used, i, &e.length))
                return false;
            const bool control = same_name(e.name, kControlData);
            if (same_name(e.name, kResetTable) || same_name(e.name, kContent) || control) {
                if (e.section > 1) return false;
            }
            if (control && e.section == 0) {
                if ((e.length != 0x18 && e.length != 0x1C) || e.offset > size ||
                    data_offset > size - e.offset || e.length > size - e.offset - data_offset)
                    return false;
                if (!sound_control_values(read_at(fd, data_offset + e.offset,
                                                  static_cast<std::size_t>(e.length))))
                    return false;
            }
        }
    }
    return true;
}

// The directory's chunks as the reader walks them: the listing chunks
// ("PMGL") from the first one along their links to the next (listing every
// object), and the index chunks ("PMGI") from the root down to a listing
// chunk (finding one).  The reader follows the links as they are, so
// damaged ones could keep it going round for ever: every link must name a
// chunk of the directory (or -1, the end), and no walk may come back to a
// chunk it has passed.
bool sound_directory(int fd, uint64_t chunks_at, uint64_t chunk, uint64_t count, int32_t root,
                     int32_t head) {
    auto read_chunk = [&](int64_t page) { return read_at(fd, chunks_at + page * chunk, chunk); };
    auto inside = [&](int64_t page) { return page >= 0 && static_cast<uint64_t>(page) < count; };
    // The listing chain.
    std::vector<bool> passed(count, false);
    for (int64_t page = head; page != -1;) {
        if (!inside(page) || passed[page]) return false;
        passed[page] = true;
        std::string c = read_chunk(page);
        if (c.size() < 0x14 || c.compare(0, 4, "PMGL") != 0) break;  // the reader stops here
        page = static_cast<int32_t>(le32(c, 0x10));
    }
    // The index tree: depth first, a chunk on the way down met again is a
    // circle.
    enum : uint8_t { unseen, open, done };
    std::vector<uint8_t> state(count, unseen);
    struct step {
        int64_t page;
        std::vector<int64_t> next;
    };
    std::vector<step> path;
    auto enter = [&](int64_t page) {
        if (page == -1) return true;
        if (!inside(page) || state[page] == open) return false;
        if (state[page] == done) return true;
        state[page] = open;
        step st{page, {}};
        std::string c = read_chunk(page);
        if (c.size() >= 8 && c.compare(0, 4, "PMGI") == 0) {
            uint64_t free_space = le32(c, 4);
            if (free_space <= c.size() - 8) {
                std::size_t end = c.size() - free_space, i = 8;
                while (i < end) {
                    uint64_t length = 0, next = 0;
                    if (!directory_number(c, i, &length)) return false;
                    if (length > CHM_MAX_PATHLEN) break;  // the reader stops here
                    if (length > c.size() - i) return false;
                    i += length;
                    if (!directory_number(c, i, &next)) return false;
                    st.next.push_back(static_cast<int32_t>(next));
                }
            }
        }
        path.push_back(std::move(st));
        return true;
    };
    if (!enter(root <= -1 ? head : root)) return false;
    while (!path.empty()) {
        step& top = path.back();
        if (top.next.empty()) {
            state[top.page] = done;
            path.pop_back();
            continue;
        }
        int64_t next = top.next.back();
        top.next.pop_back();
        if (!enter(next)) return false;
    }
    return true;
}

// The headers that the reader trusts for its allocations, checked against
// the file before the reader sees them: the file header ("ITSF") and the
// directory header ("ITSP") with its chunk size and count; and the control
// data that it divides by while it opens the file.
bool sound_headers(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const uint64_t size = ok ? static_cast<uint64_t>(st.st_size) : 0;
    std::string itsf = ok ? read_at(fd, 0, 0x60) : std::string();
    ok = ok && itsf.size() >= 0x58 && itsf.compare(0, 4, "ITSF") == 0;
    uint64_t dir_offset = 0, dir_length = 0;
    if (ok) {
        uint32_t version = le32(itsf, 4);
        dir_offset = le64(itsf, 0x48);
        dir_length = le64(itsf, 0x50);
        ok =
            (version == 2 || version == 3) && dir_offset <= size && dir_length <= size - dir_offset;
        if (ok && version == 3) ok = itsf.size() >= 0x60 && le64(itsf, 0x58) <= size;
    }
    // Content starts after the directory, or where version 3 says.
    uint64_t data_offset = ok && itsf.size() >= 0x60 && le32(itsf, 4) == 3
                               ? le64(itsf, 0x58)
                               : dir_offset + dir_length;
    std::string itsp = ok ? read_at(fd, dir_offset, 0x54) : std::string();
    ok = ok && itsp.size() == 0x54 && itsp.compare(0, 4, "ITSP") == 0 && dir_length >= 0x54;
    if (ok) {
        uint64_t header = le32(itsp, 8);
        uint64_t chunk = le32(itsp, 0x10);
        uint64_t chunks = le32(itsp, 0x2C);
        ok = header >= 0x54 && header <= dir_length && chunk >= 0x20 && chunk <= kMaxChunkSize &&
             chunks <= (dir_length - header) / chunk;
        ok = ok && sound_directory(fd, dir_offset + header, chunk, (dir_length - header) / chunk,
                                   static_cast<int32_t>(le32(itsp, 0x1C)),
                                   static_cast<int32_t>(le32(itsp, 0x20)));
        ok = ok && sound_entries(fd, size, data_offset, dir_offset + header, chunk,
                                 (dir_length - header) / chunk);
    }
    close(fd);
    return ok;
}

}  // namespace

std::string ChmFragment(std::string_view reference) {
    std::size_t hash = reference.find('#');
    return hash == std::string_view::npos ? std::string() : std::string(reference.substr(hash + 1));
}

std::string ChmObjectName(std::string_view reference, std::string_view from) {
    std::string_view r = reference;
    if (std::size_t hash = r.find('#'); hash != std::string_view::npos) r = r.substr(0, hash);
    if (std::size_t query = r.find('?'); query != std::string_view::npos) r = r.substr(0, query);
    // "x.chm::/page.htm", "ms-its:x.chm::/page.htm": the part inside the file.
    if (std::size_t inside = r.find("::"); inside != std::string_view::npos)
        r = r.substr(inside + 2);
    else if (has_scheme(r))
        return {};
    std::string text = percent_decoded(r);
    for (char& c : text)
        if (c == '\\') c = '/';
    if (text.empty()) return {};
    std::string joined;
    if (text[0] == '/') {
        joined = text;
    } else {
        std::string_view dir = from;
        std::size_t slash = dir.rfind('/');
        joined = std::string(slash == std::string_view::npos ? std::string_view("/")
                                                             : dir.substr(0, slash + 1)) +
                 text;
    }
    // Segments: "." and empty ones go, ".." takes one back but never above
    // the root.
    std::vector<std::string_view> parts;
    std::string_view rest = joined;
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    if (parts.empty()) return {};
    std::string out;
    for (std::string_view p : parts) {
        out += '/';
        out += p;
    }
    return out;
}

ChmFile::ChmFile(const std::string& path) {
    // chmlib opens by name: make sure the name is a regular file first, so
    // that a FIFO or a device cannot stop or feed the reader.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw std::runtime_error("can't open help file");
    if (!sound_headers(path)) throw std::runtime_error("can't open help file");
    file_ = chm_open(path.c_str());
    if (!file_) throw std::runtime_error("can't open help file");
    if (!SoundCompression(static_cast<uint64_t>(st.st_size))) {
        chm_close(file_);
        file_ = nullptr;
        throw std::runtime_error("can't open help file");
    }
    ReadSystem();
}

ChmFile::~ChmFile() {
    if (file_) chm_close(file_);
}

bool ChmFile::Has(const std::string& name) const {
    if (name.empty() || name.size() > CHM_MAX_PATHLEN) return false;
    chmUnitInfo ui{};
    return chm_resolve_object(file_, name.c_str(), &ui) == CHM_RESOLVE_SUCCESS;
}

std::optional<std::string> ChmFile::Read(const std::string& name) const {
    if (name.empty() || name.size() > CHM_MAX_PATHLEN) return std::nullopt;
    chmUnitInfo ui{};
    if (chm_resolve_object(file_, name.c_str(), &ui) != CHM_RESOLVE_SUCCESS) return std::nullopt;
    if (ui.length > kMaxChmObjectSize) return std::nullopt;
    std::string out;
    // Filled as it is read, so a length the content does not back costs
    // no more than what was read.
    constexpr std::size_t kStep = 64u << 10;
    while (out.size() < ui.length) {
        std::size_t step = std::min<std::size_t>(kStep, ui.length - out.size());
        std::size_t at = out.size();
        out.resize(at + step);
        LONGINT64 n = chm_retrieve_object(file_, &ui, reinterpret_cast<unsigned char*>(&out[at]),
                                          at, static_cast<LONGINT64>(step));
        if (n <= 0) return std::nullopt;
        out.resize(at + static_cast<std::size_t>(n));
    }
    return out;
}

std::vector<std::string> ChmFile::Names() const {
    std::vector<std::string> names;
    Enumeration e{&names};
    chm_enumerate(file_, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, collect_name, &e);
    return names;
}

bool ChmFile::SoundCompression(uint64_t file_size) const {
    // The compressed section's reset table and control data (both stored
    // uncompressed) size the blocks and the window of the decompressor.
    chmUnitInfo reset{}, control{};
    bool has_reset = chm_resolve_object(file_, kResetTable, &reset) == CHM_RESOLVE_SUCCESS;
    bool has_control = chm_resolve_object(file_, kControlData, &control) == CHM_RESOLVE_SUCCESS;
    if (!has_reset && !has_control) return true;  // no compressed section
    if (!has_reset || !has_control || reset.space != CHM_UNCOMPRESSED ||
        control.space != CHM_UNCOMPRESSED || reset.length < 0x28 || control.length < 0x18 ||
        reset.length > file_size || control.length > file_size)
        return false;
    std::string r(0x28, '\0'), c(0x18, '\0');
    if (chm_retrieve_object(file_, &reset, reinterpret_cast<unsigned char*>(r.data()), 0, 0x28) !=
            0x28 ||
        chm_retrieve_object(file_, &control, reinterpret_cast<unsigned char*>(c.data()), 0, 0x18) !=
            0x18)
        return false;
    uint64_t block = le64(r, 0x20);
    uint64_t blocks = le32(r, 4);
    uint64_t compressed = le64(r, 0x18);
    if (block == 0 || block > kMaxCompressedBlock || compressed > file_size ||
        blocks > reset.length / 8)
        return false;
    // "LZXC", then the reset interval and the window size, in units of
    // 32 KiB from version 2 on; windows of 32 KiB to 2 MiB.
    if (c.compare(4, 4, "LZXC") != 0) return false;
    uint32_t version = le32(c, 8);
    uint64_t interval = le32(c, 12), window = le32(c, 16);
    if (version == 2) {
        interval *= 0x8000;
        window *= 0x8000;
    }
    if (window < 0x8000 || window > 0x200000 || (window & (window - 1)) != 0) return false;
    // The values as the decompressor has them (32 bits) divide too.
    if (!sound_control_values(c)) return false;
    return interval != 0 && interval % (block ? block : 1) == 0 && interval / block <= 0x10000;
}

void ChmFile::ReadSystem() {
    // "/#SYSTEM": u32 version, then records of u16 code, u16 length, data;
    // code 2 is the default topic and 3 the title, both ending with a zero.
    std::optional<std::string> system = Read("/#SYSTEM");
    if (!system || system->size() < 4) return;
    const std::string& s = *system;
    std::size_t at = 4;
    while (at + 4 <= s.size()) {
        uint32_t head = le32(s, at);
        uint16_t code = static_cast<uint16_t>(head & 0xFFFF);
        std::size_t length = head >> 16;
        at += 4;
        if (length > s.size() - at) break;
        std::string value = s.substr(at, length);
        if (std::size_t zero = value.find('\0'); zero != std::string::npos) value.resize(zero);
        if (code == 2) default_topic_ = value;
        if (code == 3) title_ = value;
        at += length;
    }
}

}  // namespace NorvShell
