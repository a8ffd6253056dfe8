// One style of the graphic-style library: a point symbol, a line pen, an
// area brush or a label font, with its pictures.
//
// Record layout in the "_GRAPHLIB" stream, little-endian:
//   int32 id, uint32 reserved, uint16 name length n, n bytes of name (ANSI,
//   no terminator), uint16 blob length m, m bytes of blob.
// Blob: uint8 kind, uint8 subkind, uint8 flags (bit 0 first picture, bit 1
// second picture), the pictures (map/style/metafile.h), the kind data, uint32 colour.
// Kind data: pen (kind 1) 10 bytes: uint16 style, int16 width x, int16 width
// y, uint32 colour; brush (kind 2) 21 bytes: uint8 transparent flag, uint32
// background, uint16 style, uint32 colour, int16 hatch, uint32 outline pen
// id, uint32 second id; font (kind 3) 50 bytes: int16 height, width,
// escapement, orientation, weight, then uint8 italic, underline, strike-out,
// charset, output precision, clip precision, quality, pitch and family, and
// 32 bytes of face name in the ANSI code page.  Kind 0 and any other value
// have no kind data.  The writer is tools/citywriter/graphlib_writer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "map/style/byte_reader.h"
#include "map/style/metafile.h"

enum GraphKind : uint8_t { kGraphSymbol = 0, kGraphPen = 1, kGraphBrush = 2, kGraphFont = 3 };

struct BrushRecord {
    uint8_t transparent = 0;  // non-zero: hatches on a transparent background
    COLORREF background = 0;
    LOGBRUSH brush{BS_SOLID, 0, 0};
    int32_t outline_pen_id = 0x7FFF;
    int32_t second_id = 0x7FFF;
};

class TGraphObject {
public:
    static constexpr uint32_t kPenSize = 10, kBrushSize = 21, kFontSize = 50;

    TGraphObject() = default;
    virtual ~TGraphObject() = default;

    virtual int32_t GetId() const { return id; }
    // Reads one record into an empty object: 0 on success, 1 on failure (a
    // short or empty blob, or a damaged picture); a failed object keeps its
    // id and name but no pictures and no kind data.
    virtual int Read(NorvMap::byte_reader& in);
    // Appends the record; 0 when the whole blob was written, else 1.
    virtual int Write(std::vector<uint8_t>& out) const;
    virtual uint32_t BlobSize() const;
    virtual uint8_t* WriteBlob(uint8_t* out) const;
    // Reads a blob, replacing pictures and kind data; throws metafile_error
    // for a damaged picture and reports a short blob through in.ok().
    virtual void ReadBlob(NorvMap::byte_reader& in);

    bool has_kind_data() const { return pen || brush || font; }
    // Set by Read when a picture held an unknown record type.
    bool unknown_record = false;

    int32_t id = 0;
    uint8_t kind = 0;
    uint8_t subkind = 0;
    std::unique_ptr<TMetafile> first;
    std::unique_ptr<TMetafile> second;
    COLORREF color = 0;
    std::optional<LOGPEN> pen;
    std::optional<BrushRecord> brush;
    std::optional<LOGFONTW> font;
    std::string name;  // ANSI code page
};
