/*
 * Builds nested containers from one kind of entry. The add_ methods each compose a tail for their
 * level and hand it to add, which prefixes the header and appends the payload. The result of one
 * finish() can serve as the payload of an entry a level up.
 */
#include "tools/citywriter/mapdb_container_writer.h"

#include <stdexcept>

namespace citywriter {

bytes entry_header(uint32_t stored_size, uint32_t unpacked_size, uint16_t tail_length) {
    bytes h;
    put_u32le(h, 0x04034B50);
    put_u16le(h, 0);  // method: stored
    put_u32le(h, stored_size);
    put_u32le(h, unpacked_size);
    put_u16le(h, tail_length);
    put_u32le(h, 0);  // reserved
    return h;
}

void put_entry_text(bytes& out, const std::string& text) {
    // The length includes the closing zero and has 16 bits, so a text may hold at most 65534
    // bytes.
    put_u16le(out, static_cast<uint16_t>(text.size() + 1));
    put_bytes(out, text.data(), text.size());
    out.push_back(0);
}

void container_writer::add(const bytes& tail, const bytes& payload, uint32_t unpacked_size) {
    // A stored size of 0 would read as a window without an end.
    if (payload.empty()) throw std::invalid_argument("an entry payload must not be empty");
    // The header carries the tail length, so the tail must be complete before it is written.
    put_bytes(out_, entry_header(static_cast<uint32_t>(payload.size()), unpacked_size,
                                 static_cast<uint16_t>(tail.size())));
    put_bytes(out_, tail);
    put_bytes(out_, payload);
}

container_writer& container_writer::add_file(const std::string& name, uint16_t kind,
                                             const bytes& payload) {
    bytes tail;
    put_entry_text(tail, name);
    put_u16le(tail, kind);
    add(tail, payload, static_cast<uint32_t>(payload.size()));
    return *this;
}

container_writer& container_writer::add_field(const map_field_entry& f, const bytes& payload) {
    bytes tail;
    put_u32le(tail, f.number);
    put_entry_text(tail, f.name);
    put_entry_text(tail, f.alias);
    put_entry_text(tail, f.compressor);
    put_u16le(tail, static_cast<uint16_t>(f.parameter));
    put_u16le(tail, f.type);
    put_u16le(tail, f.attribute_a);
    tail.push_back(f.attribute_b);
    tail.push_back(f.attribute_c);
    add(tail, payload, static_cast<uint32_t>(payload.size()));
    return *this;
}

// Takes the unpacked size from the caller, because a block's payload may be encoded; files and
// fields give their payload size for both.
container_writer& container_writer::add_block(uint32_t record_count, const bytes& payload,
                                              uint32_t unpacked_size, uint8_t flag) {
    bytes tail;
    put_u32le(tail, record_count);
    tail.push_back(flag);
    add(tail, payload, unpacked_size);
    return *this;
}

container_writer& container_writer::add_raw(const bytes& data) {
    put_bytes(out_, data);
    return *this;
}

bytes container_writer::finish() const {
    bytes b = out_;
    // As long as one header, so the end marker is read in the place of a further entry. Working on
    // a copy lets entries be added after finish().
    b.insert(b.end(), 20, 0);
    return b;
}

}  // namespace citywriter
