/*
 * Turns header values, option keys and ready-made blocks into the bytes of a city file and saves
 * them. Keys go into block directories, which are wrapped in checksummed sections;
 * city_file_writer joins these behind the signature and their sizes.
 */
#include "tools/citywriter/city_file_writer.h"

#include <cstdio>
#include <stdexcept>

namespace citywriter {

bytes option_keys::finish() const {
    block_directory_writer d;
    if (maaon) d.add_uint("maaon", *maaon);
    if (maalc) d.add_uint("maalc", *maalc);
    if (mp3d) d.add_uint("mp3d", *mp3d);
    if (dphcr) {
        bytes b;
        // The strings are stored as flat pairs with no count ahead of them.
        for (const auto& [first, second] : *dphcr) {
            put_packed_wstring(b, first);
            put_packed_wstring(b, second);
        }
        d.add("dphcr", b);
    }
    if (msref) {
        bytes b;
        put_packed_bytes(b, msref->text);
        for (int32_t v : msref->values) put_u32le(b, static_cast<uint32_t>(v));
        d.add("msref", b);
    }
    if (aaao) d.add_uint("aaao", *aaao);
    if (abtct) d.add_uint("abtct", *abtct);
    if (trchc) d.add_uint("trchc", *trchc);
    return d.finish();
}

bytes header_section(const header_keys& k) {
    block_directory_writer d;
    d.add_uint("bd", k.bd);
    if (k.bvd) d.add_uint("bvd", *k.bvd);
    d.add_uint("mpd", k.mpd);
    d.add("name", packed_wstring(k.name));
    bytes arch;
    put_u16le(arch, k.arch);
    d.add("arch", arch);
    if (k.ic16) d.add("ic16", *k.ic16);
    if (k.ic32) d.add("ic32", *k.ic32);
    if (k.cpt) d.add("cpt", packed_wstring(*k.cpt));
    bytes payload = {1, 0};
    // The checksums nest: the inner one covers the key directory, the outer one also covers the
    // two leading bytes and the inner checksum.
    put_bytes(payload, crc_section(d.finish()));
    return crc_section(payload);
}

bytes city_file_writer::finish() const {
    bytes head = header_section(header);
    bytes dir = crc_section(blocks.finish());
    bytes out = {0x07, 0x51, 0x54, 0x58, 0xEF};
    // Both sizes are those of the finished sections, so they include the packed checksum.
    put_u32le(out, static_cast<uint32_t>(head.size()));
    put_u32le(out, static_cast<uint32_t>(dir.size()));
    out.reserve(out.size() + head.size() + dir.size() + 4);
    put_bytes(out, head);
    put_bytes(out, dir);
    // Without quick data the file ends after the directory section; no zero size is written.
    if (quick) {
        bytes q = crc_section(quick->finish());
        put_u32le(out, static_cast<uint32_t>(q.size()));
        put_bytes(out, q);
    }
    return out;
}

// The bytes are built before the file is opened, so an exception from finish leaves an existing
// file untouched.
void city_file_writer::write(const std::string& path) const { write_file(path, finish()); }

void write_file(const std::string& path, const bytes& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot create " + path);
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose stands first so that it runs even after a failed write; it also reports errors in
    // flushing buffered data.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) throw std::runtime_error("cannot write " + path);
}

}  // namespace citywriter
