// Entries of the map database containers.
//
// A container is its entries back to back, ended by 20 zero bytes.  An entry
// is a 20-byte header, a tail whose layout depends on the container level,
// then the payload:
//   0  u32 signature 0x04034B50 ("PK\3\4")
//   4  u16 method (0 = stored; never tested)
//   6  u32 stored size: bytes of the payload
//   10 u32 unpacked size: bytes of the decoded content
//   14 u16 tail length (written, not consulted)
//   16 u32 reserved (0)
// Tails (a text is u16 n counting its zero byte, then n bytes):
//   VLFileEntry      (top level)       name; u16 kind (1 = table)
//   VLFieldEntry     (table sub-file)  u32 field number; name; alias; compressor;
//                                      i16 parameter; u16 type; u16 A; u8 B; u8 C
//   VLMiniBlockEntry (field sub-file)  u32 record count; u8 flag (unused)
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "storage/mapdb/data_stream.h"

constexpr uint32_t kEntrySignature = 0x04034B50;
constexpr uint32_t kEntryHeaderSize = 20;

class VLBaseEntry {
public:
    VLBaseEntry();
    virtual ~VLBaseEntry() = default;
    virtual uint16_t tail_length() const { return 0; }
    // Reads the header and, when the signature matches, the tail; false when
    // the header is short or its signature differs, or the tail is cut off.
    virtual bool read(IDataInputStream& in);

    uint32_t signature() const { return u32(0); }
    uint16_t method() const { return u16(4); }
    uint32_t stored_size() const { return u32(6); }
    uint32_t unpacked_size() const { return u32(10); }
    const uint8_t* header() const { return header_; }

    uint32_t payload_position = 0;

protected:
    bool read_header(IDataInputStream& in);
    uint32_t u32(int at) const {
        return uint32_t(header_[at]) | uint32_t(header_[at + 1]) << 8 |
               uint32_t(header_[at + 2]) << 16 | uint32_t(header_[at + 3]) << 24;
    }
    uint16_t u16(int at) const { return uint16_t(header_[at] | header_[at + 1] << 8); }

    uint8_t header_[kEntryHeaderSize];
};

class VLFileEntry : public VLBaseEntry {
public:
    uint16_t tail_length() const override { return uint16_t(name.size() + 5); }
    bool read(IDataInputStream& in) override;

    std::string name;
    uint16_t kind = 0;
};

class VLFieldEntry : public VLBaseEntry {
public:
    uint16_t tail_length() const override {
        return uint16_t(name.size() + alias.size() + compressor.size() + 21);
    }
    bool read(IDataInputStream& in) override;

    uint32_t number = 0;
    std::string name = "field";
    std::string alias = "alias field";
    std::string compressor = "unknown";
    int16_t parameter = 0;
    uint16_t type = 0;
    uint16_t attribute_a = 0;
    uint8_t attribute_b = 0;
    uint8_t attribute_c = 0;
};

class VLMiniBlockEntry : public VLBaseEntry {
public:
    uint16_t tail_length() const override { return 5; }
    bool read(IDataInputStream& in) override;

    uint32_t record_count = 0;
    uint8_t flag = 0;
};
