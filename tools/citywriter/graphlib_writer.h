// Writer of the graphic-style library stream "_GRAPHLIB".  The reader is
// map/style/graph_library.cpp with map/style/graph_object.cpp; nothing here calls them.
//
// Four sections (symbols, pens, brushes, fonts): uint32, uint32, uint16
// name length and name, 4 x uint16, int16 record count, 2 x uint16, then
// records: int32 id, uint32 reserved, uint16 name length, name, uint16 blob
// length, blob (uint8 kind, uint8 subkind, uint8 picture flags, pictures,
// kind data of 10 / 21 / 50 bytes for pens / brushes / fonts, uint32 colour).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tools/citywriter/metafile_writer.h"

namespace citywriter {

struct brush_data {
    uint8_t transparent = 0;
    uint32_t background = 0;
    brush16 brush;
    uint32_t outline_pen_id = 0x7FFF;
    uint32_t second_id = 0x7FFF;
};

struct font_data {
    int16_t height = 40, width = 0, escapement = 0, orientation = 0, weight = 400;
    uint8_t italic = 0, underline = 0, strike = 0, charset = 204, out_precision = 0,
            clip_precision = 0, quality = 0, pitch = 0;
    std::string face = "Arial";  // ANSI bytes, up to 32
};

struct style_record {
    int32_t id = 0;
    std::string name;  // ANSI bytes
    uint8_t kind = 0;
    uint8_t subkind = 0;
    std::optional<bytes> first;  // picture bytes (metafile_builder::build)
    std::optional<bytes> second;
    std::optional<pen16> pen;
    std::optional<brush_data> brush;
    std::optional<font_data> font;
    uint32_t color = 0;
    std::optional<bytes> blob;  // written instead of the fields above when set
};

bytes style_blob(const style_record& r);
void put_style_record(bytes& out, const style_record& r);

class graphlib_writer {
public:
    // Adds a record to the section of a kind (0 symbols, 1 pens, 2 brushes, 3 fonts).
    graphlib_writer& add(int section, style_record r);
    // Writes a different record count into a section's header (damaged fixtures).
    graphlib_writer& count_override(int section, int16_t count);
    bytes build() const;

private:
    std::array<std::vector<style_record>, 4> sections_;
    std::array<std::optional<int16_t>, 4> counts_;
};

// Style helpers for fixtures and the demo.
style_record symbol_style(int32_t id, const std::string& name, const bytes& picture);
style_record pen_style(int32_t id, const std::string& name, pen16 pen);
style_record brush_style(int32_t id, const std::string& name, brush_data brush,
                         std::optional<bytes> pattern = std::nullopt);
style_record font_style(int32_t id, const std::string& name, font_data font, uint32_t color);

// The small style library of the demo city: a few symbols, pens, brushes
// and fonts (see the ids in default_styles.cpp).
bytes default_graphlib();

}  // namespace citywriter
