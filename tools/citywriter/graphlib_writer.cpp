/*
 * Serialises styles into one byte stream. The helpers at the end fill a style_record for one kind,
 * add() files it under a section, and build() writes the four sections in fixed order with their
 * records in the order added. Each record carries its content as a length-prefixed blob, made by
 * style_blob. build() changes nothing in the writer, so it can be called repeatedly.
 */
#include "tools/citywriter/graphlib_writer.h"

namespace citywriter {

namespace {

void put_i16(bytes& out, int16_t v) {
    put_u16le(out, static_cast<uint16_t>(v));
}

}  // namespace

bytes style_blob(const style_record& r) {
    // A ready-made blob goes out unchanged; kind, pictures and colour are then ignored.
    if (r.blob) return *r.blob;
    bytes b;
    b.push_back(r.kind);
    b.push_back(r.subkind);
    // Bit 0 announces the first picture and bit 1 the second, so a record with only the second has
    // flags 2.
    b.push_back(static_cast<uint8_t>((r.first ? 1 : 0) | (r.second ? 2 : 0)));
    if (r.first) put_bytes(b, *r.first);
    if (r.second) put_bytes(b, *r.second);
    // Kind data is written only when kind and the filled optional agree; otherwise the colour
    // follows the pictures directly.
    if (r.kind == 1 && r.pen) put_pen16(b, *r.pen);
    if (r.kind == 2 && r.brush) {
        b.push_back(r.brush->transparent);
        put_u32le(b, r.brush->background);
        put_brush16(b, r.brush->brush);
        put_u32le(b, r.brush->outline_pen_id);
        put_u32le(b, r.brush->second_id);
    }
    if (r.kind == 3 && r.font) {
        const font_data& f = *r.font;
        for (int16_t v : {f.height, f.width, f.escapement, f.orientation, f.weight}) put_i16(b, v);
        for (uint8_t v : {f.italic, f.underline, f.strike, f.charset, f.out_precision,
                          f.clip_precision, f.quality, f.pitch})
            b.push_back(v);
        // The face name takes a fixed 32 bytes: a shorter name is padded with zeros, a longer one
        // is cut, and one of exactly 32 bytes has no closing zero.
        bytes face(32, 0);
        for (size_t i = 0; i < f.face.size() && i < 32; ++i)
            face[i] = static_cast<uint8_t>(f.face[i]);
        put_bytes(b, face);
    }
    put_u32le(b, r.color);
    return b;
}

void put_style_record(bytes& out, const style_record& r) {
    put_u32le(out, static_cast<uint32_t>(r.id));
    put_u32le(out, 0);  // reserved
    put_u16le(out, static_cast<uint16_t>(r.name.size()));
    put_bytes(out, r.name.data(), r.name.size());
    // The blob is built before anything of it is written because its length comes first. That
    // length and the name's are 16-bit fields, so each must stay below 65536 bytes.
    bytes blob = style_blob(r);
    put_u16le(out, static_cast<uint16_t>(blob.size()));
    put_bytes(out, blob);
}

// A section outside 0 to 3 throws std::out_of_range. The record's kind is not compared with the
// section.
graphlib_writer& graphlib_writer::add(int section, style_record r) {
    sections_.at(section).push_back(std::move(r));
    return *this;
}

// Only the number in the header changes; build() still writes each record that was added.
graphlib_writer& graphlib_writer::count_override(int section, int16_t count) {
    counts_.at(section) = count;
    return *this;
}

bytes graphlib_writer::build() const {
    static const char* names[4] = {"Symbols", "Pens", "Brushes", "Fonts"};
    bytes out;
    for (int s = 0; s < 4; ++s) {
        put_u32le(out, 1);  // values 1 and 2: free for the writer
        put_u32le(out, static_cast<uint32_t>(s));
        std::string name = names[s];
        put_u16le(out, static_cast<uint16_t>(name.size()));
        put_bytes(out, name.data(), name.size());
        for (int i = 0; i < 4; ++i) put_u16le(out, 0);
        int16_t count = counts_[s] ? *counts_[s] : static_cast<int16_t>(sections_[s].size());
        put_u16le(out, static_cast<uint16_t>(count));
        put_u16le(out, 0);
        put_u16le(out, 0);
        for (const style_record& r : sections_[s]) put_style_record(out, r);
    }
    return out;
}

style_record symbol_style(int32_t id, const std::string& name, const bytes& picture) {
    style_record r;
    r.id = id;
    r.name = name;
    r.kind = 0;
    r.first = picture;
    return r;
}

// The pen's colour is stored twice, within the pen data and as the record's closing colour.
style_record pen_style(int32_t id, const std::string& name, pen16 pen) {
    style_record r;
    r.id = id;
    r.name = name;
    r.kind = 1;
    r.pen = pen;
    r.color = pen.color;
    return r;
}

// The pattern goes into the second picture and the first stays unset, so the flags are 2 with a
// pattern and 0 without.
style_record brush_style(int32_t id, const std::string& name, brush_data brush,
                         std::optional<bytes> pattern) {
    style_record r;
    r.id = id;
    r.name = name;
    r.kind = 2;
    r.brush = brush;
    r.second = std::move(pattern);
    r.color = brush.brush.color;
    return r;
}

style_record font_style(int32_t id, const std::string& name, font_data font, uint32_t color) {
    style_record r;
    r.id = id;
    r.name = name;
    r.kind = 3;
    r.font = std::move(font);
    r.color = color;
    return r;
}

}  // namespace citywriter
