/*
 * Packs each drawing call into a finished little-endian record and joins the records into one
 * picture. Every drawing method fills a body and ends in raw(), which puts the size and function
 * number in front and appends the result to records_. build() then writes the header and the
 * records in call order. Records are fixed once added, while step, header_pen and header_brush are
 * read only in build(), so they may be set at any time before it.
 */
#include "tools/citywriter/metafile_writer.h"

namespace citywriter {

namespace {

// Function numbers of the Windows metafile format.
constexpr uint16_t kSelectObject = 0x012D, kPolygon = 0x0324, kPolyline = 0x0325, kEllipse = 0x0418,
                   kRectangle = 0x041B, kArc = 0x0817, kPie = 0x081A, kChord = 0x0830,
                   kStretchBlt = 0x0B23;

// The cast keeps the two's complement bits, so -2 becomes 0xFFFE and is written as FE FF.
void put_i16(bytes& out, int16_t v) {
    put_u16le(out, static_cast<uint16_t>(v));
}

}  // namespace

void put_pen16(bytes& out, const pen16& p) {
    put_u16le(out, p.style);
    put_i16(out, p.width_x);
    put_i16(out, p.width_y);
    put_u32le(out, p.color);
}

// The 32-bit colour sits between style and hatch with no padding, which makes 2 + 4 + 2 = 8 bytes.
void put_brush16(bytes& out, const brush16& b) {
    put_u16le(out, b.style);
    put_u32le(out, b.color);
    put_i16(out, b.hatch);
}

metafile_builder& metafile_builder::raw(uint16_t function, const bytes& body) {
    bytes r;
    // Four bytes of size and two of function number count too: an ellipse has a body of 8 bytes
    // and a size of 14.
    put_u32le(r, static_cast<uint32_t>(6 + body.size()));
    put_u16le(r, function);
    put_bytes(r, body);
    records_.push_back(std::move(r));
    return *this;
}

metafile_builder& metafile_builder::select(std::optional<pen16> pen, std::optional<brush16> brush) {
    bytes body;
    // The selector tells which structures follow: 2 for both, 0 for a pen, 1 for a brush, 0xFFFF
    // for neither. With both, the pen comes first and the body is 2 + 10 + 8 = 20 bytes.
    put_u16le(body, pen && brush ? 2 : pen ? 0 : brush ? 1 : 0xFFFF);
    if (pen) put_pen16(body, *pen);
    if (brush) put_brush16(body, *brush);
    return raw(kSelectObject, body);
}

metafile_builder& metafile_builder::points_record(uint16_t function,
                                                  const std::vector<meta_point>& points) {
    bytes body;
    put_u16le(body, static_cast<uint16_t>(points.size()));
    for (const meta_point& p : points) {
        put_i16(body, p.x);
        put_i16(body, p.y);
    }
    return raw(function, body);
}

metafile_builder& metafile_builder::polygon(const std::vector<meta_point>& p) {
    return points_record(kPolygon, p);
}
metafile_builder& metafile_builder::polyline(const std::vector<meta_point>& p) {
    return points_record(kPolyline, p);
}
// Takes a counted point list like polygon(), whereas ellipse() writes four bare edges. The number
// of corners is not checked.
metafile_builder& metafile_builder::rectangle(const std::vector<meta_point>& p) {
    return points_record(kRectangle, p);
}

metafile_builder& metafile_builder::ellipse(int16_t l, int16_t t, int16_t r, int16_t b) {
    bytes body;
    for (int16_t v : {l, t, r, b}) put_i16(body, v);
    return raw(kEllipse, body);
}

metafile_builder& metafile_builder::arc_record(uint16_t function, int16_t l, int16_t t, int16_t r,
                                               int16_t b, meta_point s, meta_point e) {
    bytes body;
    for (int16_t v : {l, t, r, b, s.x, s.y, e.x, e.y}) put_i16(body, v);
    return raw(function, body);
}

metafile_builder& metafile_builder::arc(int16_t l, int16_t t, int16_t r, int16_t b, meta_point s,
                                        meta_point e) {
    return arc_record(kArc, l, t, r, b, s, e);
}
metafile_builder& metafile_builder::pie(int16_t l, int16_t t, int16_t r, int16_t b, meta_point s,
                                        meta_point e) {
    return arc_record(kPie, l, t, r, b, s, e);
}
metafile_builder& metafile_builder::chord(int16_t l, int16_t t, int16_t r, int16_t b, meta_point s,
                                          meta_point e) {
    return arc_record(kChord, l, t, r, b, s, e);
}

metafile_builder& metafile_builder::stretch_blt(const std::vector<meta_point>& corners,
                                                const bytes& bmp) {
    bytes body;
    put_u16le(body, 4);
    for (size_t i = 0; i < 4; ++i) {
        // The count above is fixed at 4, so missing corners are filled with (0, 0) and extra ones
        // are ignored.
        meta_point p = i < corners.size() ? corners[i] : meta_point{};
        put_i16(body, p.x);
        put_i16(body, p.y);
    }
    // This zero word ends the fixed part, so the bitmap starts at body offset 2 + 16 + 2 = 20.
    put_u16le(body, 0);
    put_bytes(body, bmp);
    return raw(kStretchBlt, body);
}

bytes metafile_builder::build() const {
    bytes out;
    put_u16le(out, static_cast<uint16_t>(records_.size()));
    put_u16le(out, step);
    put_pen16(out, header_pen);
    put_brush16(out, header_brush);
    for (const bytes& r : records_) put_bytes(out, r);
    return out;
}

}  // namespace citywriter
