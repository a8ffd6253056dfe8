/*
 * Converts one style record between its little-endian stream form and a TGraphObject. A record is
 * a frame (id, reserved word, name, blob length) around a blob that holds the kind, optional
 * pictures, the pen, brush or font data and a colour. Read and Write handle the frame and pass the
 * blob to ReadBlob and WriteBlob, while BlobSize tells Write the length in advance. The field
 * order and widths in these methods mirror each other, so a change to one needs the same change in
 * the others.
 */
#include "map/style/graph_object.h"

#include <algorithm>
#include <cstring>

#include "util/ansi.h"

using NorvMap::byte_reader;

namespace {

// Drops the pictures and the kind data but leaves id, name and kind, so a style that failed to
// read can still be filed under its id.
void clear_body(TGraphObject& o) {
    o.first.reset();
    o.second.reset();
    o.pen.reset();
    o.brush.reset();
    o.font.reset();
}

}  // namespace

int TGraphObject::Read(byte_reader& in) {
    id = in.i32();
    in.u32();  // reserved
    uint16_t n = in.u16();
    if (n != 0) {
        const uint8_t* text = in.bytes(n);
        if (text) name.assign(reinterpret_cast<const char*>(text), n);
    }
    uint16_t m = in.u16();
    // A record with an empty blob also returns 1, but the reader stays ok, so Load goes on to the
    // next record.
    if (!in.ok() || m == 0) return 1;
    const uint8_t* blob = in.bytes(m);
    if (!blob) return 1;
    // The blob gets a reader of its own, limited to its m bytes. The outer reader already stands
    // behind the blob, so damage inside it cannot shift the records that follow.
    byte_reader body(blob, m);
    try {
        ReadBlob(body);
    } catch (const metafile_error& e) {
        // The match is on the exact message text, so rewording it where it is thrown would silence
        // the report in Load.
        unknown_record = std::strcmp(e.what(), "Unknown metafile record type") == 0;
        clear_body(*this);
        return 1;
    }
    if (!body.ok()) {
        clear_body(*this);
        return 1;
    }
    return 0;
}

void TGraphObject::ReadBlob(byte_reader& in) {
    clear_body(*this);
    kind = in.u8();
    subkind = in.u8();
    uint8_t flags = in.u8();
    if (!in.ok()) return;
    if (flags & 1) {
        first = std::make_unique<TMetafile>();
        first->Read(in);
    }
    if (flags & 2) {
        second = std::make_unique<TMetafile>();
        second->Read(in);
    }
    switch (kind) {
        case kGraphPen: {
            LOGPEN p{};
            p.lopnStyle = in.u16();
            p.lopnWidth.x = in.i16();
            p.lopnWidth.y = in.i16();
            p.lopnColor = in.u32();
            pen = p;
            break;
        }
        case kGraphBrush: {
            BrushRecord b;
            b.transparent = in.u8();
            b.background = in.u32();
            b.brush.lbStyle = in.u16();
            b.brush.lbColor = in.u32();
            // The signed step extends the sign: bytes FF FF become -1 with all bits set, and
            // WriteBlob's cast to 16 bits gives FF FF back.
            b.brush.lbHatch = static_cast<uintptr_t>(static_cast<intptr_t>(in.i16()));
            b.outline_pen_id = in.i32();
            b.second_id = in.i32();
            brush = b;
            break;
        }
        case kGraphFont: {
            LOGFONTW f{};
            f.lfHeight = in.i16();
            f.lfWidth = in.i16();
            f.lfEscapement = in.i16();
            f.lfOrientation = in.i16();
            f.lfWeight = in.i16();
            f.lfItalic = in.u8();
            f.lfUnderline = in.u8();
            f.lfStrikeOut = in.u8();
            f.lfCharSet = in.u8();
            f.lfOutPrecision = in.u8();
            f.lfClipPrecision = in.u8();
            f.lfQuality = in.u8();
            f.lfPitchAndFamily = in.u8();
            const uint8_t* face = in.bytes(32);
            if (face) {
                // The bytes up to the terminator, or the whole field without one.
                size_t len = std::find(face, face + 32, 0) - face;
                std::u16string w = unicore::ansi_to_wide(
                    std::string_view(reinterpret_cast<const char*>(face), len));
                std::copy(w.begin(), w.begin() + std::min<size_t>(w.size(), LF_FACESIZE),
                          f.lfFaceName);
            }
            font = f;
            break;
        }
        default:
            break;
    }
    // Reads as 0 when the blob ended earlier; Read then sees the failed reader and clears the
    // body.
    color = in.u32();
}

// Three bytes for kind, subkind and flags, four for the colour. The pen, brush, font order of the
// tests must match WriteBlob, since Write allocates exactly this many bytes.
uint32_t TGraphObject::BlobSize() const {
    uint32_t n = 3 + 4;
    if (first) n += first->Size();
    if (second) n += second->Size();
    if (pen)
        n += kPenSize;
    else if (brush)
        n += kBrushSize;
    else if (font)
        n += kFontSize;
    return n;
}

uint8_t* TGraphObject::WriteBlob(uint8_t* p) const {
    NorvMap::put_u8(p, kind);
    NorvMap::put_u8(p, subkind);
    // The flags are rebuilt from the pictures present, so other bits met on reading are not kept.
    NorvMap::put_u8(p, static_cast<uint8_t>((first ? 1 : 0) | (second ? 2 : 0)));
    if (first) p = first->Write(p);
    if (second) p = second->Write(p);
    if (pen) {
        NorvMap::put_u16(p, static_cast<uint16_t>(pen->lopnStyle));
        NorvMap::put_u16(p, static_cast<uint16_t>(pen->lopnWidth.x));
        NorvMap::put_u16(p, static_cast<uint16_t>(pen->lopnWidth.y));
        NorvMap::put_u32(p, pen->lopnColor);
    } else if (brush) {
        NorvMap::put_u8(p, brush->transparent);
        NorvMap::put_u32(p, brush->background);
        NorvMap::put_u16(p, static_cast<uint16_t>(brush->brush.lbStyle));
        NorvMap::put_u32(p, brush->brush.lbColor);
        NorvMap::put_u16(p, static_cast<uint16_t>(brush->brush.lbHatch));
        NorvMap::put_u32(p, static_cast<uint32_t>(brush->outline_pen_id));
        NorvMap::put_u32(p, static_cast<uint32_t>(brush->second_id));
    } else if (font) {
        for (LONG v : {font->lfHeight, font->lfWidth, font->lfEscapement, font->lfOrientation,
                       font->lfWeight})
            NorvMap::put_u16(p, static_cast<uint16_t>(v));
        for (BYTE v :
             {font->lfItalic, font->lfUnderline, font->lfStrikeOut, font->lfCharSet,
              font->lfOutPrecision, font->lfClipPrecision, font->lfQuality, font->lfPitchAndFamily})
            NorvMap::put_u8(p, v);
        const char16_t* f = font->lfFaceName;
        // The search stops at LF_FACESIZE, so a name that fills the whole array needs no
        // terminator.
        std::string face =
            unicore::wide_to_ansi(std::u16string_view(f, std::find(f, f + LF_FACESIZE, u'\0') - f));
        uint8_t field[32] = {};
        std::memcpy(field, face.data(), std::min<size_t>(face.size(), 32));
        std::memcpy(p, field, 32);
        p += 32;
    }
    NorvMap::put_u32(p, color);
    return p;
}

int TGraphObject::Write(std::vector<uint8_t>& out) const {
    uint32_t blob = BlobSize();
    // Both lengths are stored in 16 bits. Testing them before the resize leaves out untouched when
    // the record is refused.
    if (name.size() > 0xFFFF || blob > 0xFFFF) return 1;
    size_t at = out.size();
    out.resize(at + 4 + 4 + 2 + name.size() + 2 + blob);
    uint8_t* p = out.data() + at;
    NorvMap::put_u32(p, static_cast<uint32_t>(id));
    NorvMap::put_u32(p, 0);
    NorvMap::put_u16(p, static_cast<uint16_t>(name.size()));
    std::memcpy(p, name.data(), name.size());
    p += name.size();
    NorvMap::put_u16(p, static_cast<uint16_t>(blob));
    uint8_t* end = WriteBlob(p);
    // WriteBlob advances its own copy of p, so p still marks the start of the blob here.
    return end == p + blob ? 0 : 1;
}
