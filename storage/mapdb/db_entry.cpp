/*
 * Parses container entries from a stream: the fixed header first, then the tail fields in file
 * order. Each read passes through read_exact, and the && chains stop at the first short one. After
 * a success the stream stands at the first payload byte; after a failure, fields already read keep
 * their new values.
 */
#include "storage/mapdb/db_entry.h"

#include <cstring>
#include <vector>

namespace {

bool read_exact(IDataInputStream& in, void* dst, uint32_t n) { return in.read(dst, n) == n; }

bool read_u8(IDataInputStream& in, uint8_t& v) { return read_exact(in, &v, 1); }

bool read_u16(IDataInputStream& in, uint16_t& v) {
    uint8_t b[2];
    if (!read_exact(in, b, 2)) return false;
    // The low byte comes first whatever the host's byte order: 0x34 0x12 gives 0x1234.
    v = uint16_t(b[0] | b[1] << 8);
    return true;
}

bool read_u32(IDataInputStream& in, uint32_t& v) {
    uint8_t b[4];
    if (!read_exact(in, b, 4)) return false;
    v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

// u16 n (counting the zero byte), n bytes; the last byte is forced to 0 and
// the text is what precedes the first zero byte.
bool read_text(IDataInputStream& in, std::string& text) {
    uint16_t n;
    if (!read_u16(in, n)) return false;
    std::vector<char> buf(n);
    if (n && !read_exact(in, buf.data(), n)) return false;
    if (n) buf[n - 1] = 0;
    // With n of 0 the buffer is empty and has no zero byte to find, so strlen is skipped.
    text.assign(buf.data(), n ? std::strlen(buf.data()) : 0);
    return true;
}

}  // namespace

VLBaseEntry::VLBaseEntry() {
    std::memset(header_, 0, sizeof header_);
    header_[0] = 0x50, header_[1] = 0x4B, header_[2] = 0x03, header_[3] = 0x04;
}

bool VLBaseEntry::read_header(IDataInputStream& in) {
    if (!read_exact(in, header_, kEntryHeaderSize)) return false;
    // The 20 zero bytes that end a container read in full but give signature 0, so they fail here
    // and end a scan.
    return signature() == kEntrySignature;
}

bool VLBaseEntry::read(IDataInputStream& in) { return read_header(in); }

bool VLFileEntry::read(IDataInputStream& in) {
    return read_header(in) && read_text(in, name) && read_u16(in, kind);
}

bool VLFieldEntry::read(IDataInputStream& in) {
    // The parameter is signed but read as unsigned, so 65535 becomes -1. The comma expression
    // yields true, so a parameter of 0 does not break the chain.
    uint16_t p;
    return read_header(in) && read_u32(in, number) && read_text(in, name) &&
           read_text(in, alias) && read_text(in, compressor) && read_u16(in, p) &&
           (parameter = static_cast<int16_t>(p), true) && read_u16(in, type) &&
           read_u16(in, attribute_a) && read_u8(in, attribute_b) && read_u8(in, attribute_c);
}

bool VLMiniBlockEntry::read(IDataInputStream& in) {
    return read_header(in) && read_u32(in, record_count) && read_u8(in, flag);
}
