/*
 * Turns tables held in memory, field by field, into the sub-files of a map database. The factories
 * tie a field's values to a compressor name, and that name later selects both the vector to count
 * and the codec to run. table_subfile cuts the fields into blocks of the same records, and
 * table_spidx repeats that cut to give a rectangle per block. The two ordering functions change
 * the table in place, so they have to run before add_table, which encodes the table as it stands.
 */
#include "tools/citywriter/mapdb_table_writer.h"

#include <cmath>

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

// The version travels in entry.parameter, from which encode_field_block takes it back for the
// shape writer.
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

// Counts the vector that the compressor name selects; a name other than these two falls through to
// texts.
std::size_t map_field::size() const {
    if (entry.compressor == "Shape") return shapes.size();
    if (entry.compressor == "Integer") return integers.size();
    return texts.size();
}

// Copies the records from first to first + count - 1 and hands them to the codec the compressor
// names. The range must lie within the field's values, and unpacked_size must not be null, as the
// Integer and Shape branches write through it.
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

// Guards table_subfile: records() is the first field's length, so a shorter field would be read
// past its end, and a block size of 0 would keep the block loop from advancing.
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
        // With 2500 records and a block size of 1000 the blocks hold 1000, 1000 and 500 records.
        // The bounds depend on the table alone, so block k covers the same records in every field.
        for (std::size_t first = 0; first < t.records(); first += t.block_size) {
            std::size_t count = std::min<std::size_t>(t.block_size, t.records() - first);
            uint32_t unpacked = 0;
            bytes payload = encode_field_block(f, first, count, &unpacked);
            blocks.add_block(static_cast<uint32_t>(count), payload, unpacked);
        }
        map_field_entry e = f.entry;
        // Fields are numbered from 0 by position, whatever number the entry held.
        e.number = number++;
        fields.add_field(e, blocks.finish());
    }
    return fields.finish();
}

bytes table_meta(const map_table& t) {
    bytes m;
    // The length counts itself: 4 + 16 + 4 + 4 = 28 bytes, then the caption and its zero byte. The
    // caption "Roads" gives 34.
    put_u32le(m, static_cast<uint32_t>(28 + t.caption.size() + 1));
    m.insert(m.end(), 16, 0);
    put_u32le(m, static_cast<uint32_t>(t.records()));
    m.insert(m.end(), 4, 0);
    put_bytes(m, t.caption.data(), t.caption.size());
    m.push_back(0);
    return m;
}

namespace {

// Applies the new order (order[i] = the record that becomes record i).
template <class T>
void permute(std::vector<T>& values, const std::vector<std::size_t>& order) {
    // Skips the vectors a field leaves empty. The moves below need order to name each record once,
    // since a second use would find a moved-from value.
    if (values.size() != order.size()) return;
    std::vector<T> out;
    out.reserve(values.size());
    for (std::size_t i : order) out.push_back(std::move(values[i]));
    values.swap(out);
}

void reorder(map_table& t, const std::vector<std::size_t>& order) {
    for (map_field& f : t.fields) {
        permute(f.integers, order);
        permute(f.texts, order);
        permute(f.shapes, order);
    }
}

const map_field* first_of_type(const map_table& t, uint16_t type) {
    for (const map_field& f : t.fields)
        if (f.entry.type == type) return &f;
    return nullptr;
}

// The distance along the Hilbert curve of order 16 of a point of the
// 65536 x 65536 grid.
uint64_t hilbert_index(uint32_t x, uint32_t y) {
    // Each step takes one bit of x and y, highest first, and adds the quadrant's place on the
    // curve times the s * s cells of a quadrant. The places are 0 for (0, 0), 1 for (0, 1), 2 for
    // (1, 1) and 3 for (1, 0). The point (65535, 0) meets place 3 sixteen times and gets 4^16 - 1,
    // the end of the curve.
    uint64_t d = 0;
    for (uint32_t s = 1u << 15; s > 0; s >>= 1) {
        uint32_t rx = (x & s) ? 1 : 0, ry = (y & s) ? 1 : 0;
        d += uint64_t(s) * s * ((3 * rx) ^ ry);
        // Rotate the quadrant so that the curve runs on within it.
        if (ry == 0) {
            if (rx == 1) {
                x = s - 1 - (x & (s - 1));
                y = s - 1 - (y & (s - 1));
            }
            std::swap(x, y);
        }
        x &= s - 1, y &= s - 1;
    }
    return d;
}

}  // namespace

void order_records_spatially(map_table& t) {
    const map_field* shapes = first_of_type(t, kMapFieldShape);
    if (!shapes) return;
    const std::size_t n = shapes->shapes.size();
    // Centres of the bounding boxes, and the box of all of them.
    std::vector<std::optional<std::pair<double, double>>> centre(n);
    double minx = INFINITY, miny = INFINITY, maxx = -INFINITY, maxy = -INFINITY;
    for (std::size_t r = 0; r < n; ++r) {
        if (!shapes->shapes[r]) continue;
        int64_t x1 = INT64_MAX, y1 = INT64_MAX, x2 = INT64_MIN, y2 = INT64_MIN;
        for (const shape_part& p : shapes->shapes[r]->parts)
            for (const map_point& q : p.points) {
                x1 = std::min<int64_t>(x1, q.x), x2 = std::max<int64_t>(x2, q.x);
                y1 = std::min<int64_t>(y1, q.y), y2 = std::max<int64_t>(y2, q.y);
            }
        // Without points the limits keep their start values, x1 above x2, and the record gets no
        // centre.
        if (x1 > x2) continue;
        double cx = (double(x1) + double(x2)) / 2, cy = (double(y1) + double(y2)) / 2;
        centre[r] = {cx, cy};
        minx = std::min(minx, cx), maxx = std::max(maxx, cx);
        miny = std::min(miny, cy), maxy = std::max(maxy, cy);
    }
    // The largest curve index is 4^16 - 1, so records left at this value sort last.
    std::vector<uint64_t> key(n, UINT64_MAX);
    for (std::size_t r = 0; r < n; ++r) {
        if (!centre[r]) continue;
        auto cell = [](double v, double lo, double hi) {
            // The largest centre would scale to 65536 and is cut to 65535. When the centres share
            // a coordinate, the width is 0 and the cell is 0, which avoids dividing by zero.
            return hi > lo ? uint32_t(std::min(65535.0, (v - lo) / (hi - lo) * 65536.0)) : 0u;
        };
        key[r] =
            hilbert_index(cell(centre[r]->first, minx, maxx), cell(centre[r]->second, miny, maxy));
    }
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return key[a] < key[b]; });
    reorder(t, order);
}

void order_records_by_oid(map_table& t) {
    const map_field* oids = first_of_type(t, kMapFieldOid);
    if (!oids) return;
    const auto& v = oids->integers;
    std::vector<std::size_t> order(v.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // A value comes before a missing one and two missing ones count as equal, which gives
        // stable_sort the strict ordering it needs and keeps an empty optional from being read.
        if (!v[a] || !v[b]) return v[a].has_value() && !v[b].has_value();
        return *v[a] < *v[b];
    });
    reorder(t, order);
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
        // These values stay when the block has no points, so its rectangle is INT32_MAX four
        // times.
        int32_t x1 = INT32_MAX, y1 = INT32_MAX, x2 = INT32_MAX, y2 = INT32_MAX;
        bool any = false;
        std::size_t end = std::min<std::size_t>(t.records(), (b + 1) * t.block_size);
        for (std::size_t r = b * t.block_size; r < end; ++r) {
            if (!shapes->shapes[r]) continue;
            for (const shape_part& p : shapes->shapes[r]->parts)
                for (const map_point& q : p.points) {
                    if (!any) {
                        // The first point sets all four limits, because x2 and y2 start at the
                        // maximum and std::max could not bring them down.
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
        // The result is empty when the table has no shape field, and then no entry is added. A
        // shape field without records still gives the count 0.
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
