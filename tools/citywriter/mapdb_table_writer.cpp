#include "tools/citywriter/mapdb_table_writer.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace citywriter {

map_field map_field::integer_field(const std::string& name,
                                   std::vector<std::optional<int32_t>> values,
                                   integer_options options) {
    map_field f;
    f.entry.name = name;
    f.entry.alias = name;
    f.entry.compressor = "Integer";
    f.entry.type = kMapFieldInteger;
    f.integers = std::move(values);
    f.integer = options;
    return f;
}

map_field map_field::oid_field(std::vector<std::optional<int32_t>> values,
                               integer_options options) {
    map_field f = integer_field("OID", std::move(values), options);
    f.entry.type = kMapFieldOid;
    return f;
}

map_field map_field::text_field(const std::string& name, std::vector<std::string> values,
                                const std::string& compressor, text_options options) {
    map_field f;
    f.entry.name = name;
    f.entry.alias = name;
    f.entry.compressor = compressor;
    f.entry.type = kMapFieldText;
    f.texts = std::move(values);
    f.text = options;
    return f;
}

map_field map_field::shape_field(const std::string& name, std::vector<std::optional<shape>> values,
                                 int version) {
    map_field f;
    f.entry.name = name;
    f.entry.alias = name;
    f.entry.compressor = "Shape";
    f.entry.parameter = static_cast<int16_t>(version);
    f.entry.type = kMapFieldShape;
    f.shapes = std::move(values);
    return f;
}

std::size_t map_field::size() const {
    if (entry.compressor == "Shape") return shapes.size();
    if (entry.compressor == "Integer") return integers.size();
    return texts.size();
}

bytes encode_field_block(const map_field& f, std::size_t first, std::size_t count,
                         uint32_t* unpacked_size) {
    const std::string& c = f.entry.compressor;
    if (c == "Integer") {
        std::vector<std::optional<int32_t>> v(f.integers.begin() + first,
                                              f.integers.begin() + first + count);
        *unpacked_size = static_cast<uint32_t>(4 * count);
        return encode_integer_block(v, f.integer);
    }
    if (c == "CharWord" || c == "CharString") {
        std::vector<std::string> v(f.texts.begin() + first, f.texts.begin() + first + count);
        return c == "CharWord" ? encode_charword_block(v, f.text, unpacked_size)
                               : encode_charstring_block(v, f.text, unpacked_size);
    }
    if (c == "Shape") {
        std::vector<std::optional<shape>> v(f.shapes.begin() + first,
                                            f.shapes.begin() + first + count);
        // The decoded values of a shape block are one object reference each.
        *unpacked_size = static_cast<uint32_t>(4 * count);
        shape_options o;
        o.version = f.entry.parameter;
        return encode_shape_block(v, o);
    }
    throw std::invalid_argument("no writer for compressor " + c);
}

namespace {

void check_sizes(const map_table& t) {
    for (const map_field& f : t.fields)
        if (f.size() != t.records())
            throw std::invalid_argument("fields of table " + t.name + " differ in length");
    if (t.block_size == 0) throw std::invalid_argument("block size 0");
}

}  // namespace

bytes table_subfile(const map_table& t) {
    check_sizes(t);
    container_writer fields;
    uint32_t number = 0;
    for (const map_field& f : t.fields) {
        container_writer blocks;
        for (std::size_t first = 0; first < t.records(); first += t.block_size) {
            std::size_t count = std::min<std::size_t>(t.block_size, t.records() - first);
            uint32_t unpacked = 0;
            bytes payload = encode_field_block(f, first, count, &unpacked);
            blocks.add_block(static_cast<uint32_t>(count), payload, unpacked);
        }
        map_field_entry e = f.entry;
        e.number = number++;
        fields.add_field(e, blocks.finish());
    }
    return fields.finish();
}

bytes table_meta(const map_table& t) {
    bytes m;
    put_u32le(m, static_cast<uint32_t>(28 + t.caption.size() + 1));
    m.insert(m.end(), 16, 0);
    put_u32le(m, static_cast<uint32_t>(t.records()));
    m.insert(m.end(), 4, 0);
    put_bytes(m, t.caption.data(), t.caption.size());
    m.push_back(0);
    return m;
}

bytes table_spidx(const map_table& t) {
    const map_field* shapes = nullptr;
    for (const map_field& f : t.fields)
        if (f.entry.type == kMapFieldShape) {
            shapes = &f;
            break;
        }
    bytes out;
    if (!shapes) return out;
    std::size_t blocks = (t.records() + t.block_size - 1) / t.block_size;
    put_u32le(out, static_cast<uint32_t>(blocks));
    for (std::size_t b = 0; b < blocks; ++b) {
        int32_t x1 = INT32_MAX, y1 = INT32_MAX, x2 = INT32_MAX, y2 = INT32_MAX;
        bool any = false;
        std::size_t end = std::min<std::size_t>(t.records(), (b + 1) * t.block_size);
        for (std::size_t r = b * t.block_size; r < end; ++r) {
            if (!shapes->shapes[r]) continue;
            for (const shape_part& p : shapes->shapes[r]->parts)
                for (const map_point& q : p.points) {
                    if (!any) {
                        x1 = x2 = q.x, y1 = y2 = q.y;
                        any = true;
                    }
                    x1 = std::min(x1, q.x), x2 = std::max(x2, q.x);
                    y1 = std::min(y1, q.y), y2 = std::max(y2, q.y);
                }
        }
        put_u32le(out, static_cast<uint32_t>(x1));
        put_u32le(out, static_cast<uint32_t>(y1));
        put_u32le(out, static_cast<uint32_t>(x2));
        put_u32le(out, static_cast<uint32_t>(y2));
    }
    return out;
}

map_database_writer& map_database_writer::add_table(const map_table& t) {
    top_.add_file(t.name, 1, table_subfile(t));
    if (t.write_meta) top_.add_file(t.name + ".meta", 0, table_meta(t));
    if (t.write_spidx) {
        bytes s = table_spidx(t);
        if (!s.empty()) top_.add_file(t.name + ".spidx", 0, s);
    }
    return *this;
}

map_database_writer& map_database_writer::add_file(const std::string& name, const bytes& payload,
                                                   uint16_t kind) {
    top_.add_file(name, kind, payload);
    return *this;
}

}  // namespace citywriter
