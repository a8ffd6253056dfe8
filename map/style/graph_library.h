// The graphic-style library of a city map and the drawing context that
// turns its styles into GDI pens, brushes, fonts and picture drawing.
//
// Stream "_GRAPHLIB", little-endian: four sections in kind order (symbols,
// pens, brushes, fonts), each:
//   uint32 value 1, uint32 value 2, uint16 name length n, n bytes of name,
//   4 x uint16 values 3 to 6, int16 record count (0 or less: no records),
//   2 x uint16 values 7 and 8, then the records (map/style/graph_object.h).
// The values and the section name carry nothing the drawing uses.
//
// Invariants: the library owns every object; the four defaults (id 0x7FFF)
// exist from construction to destruction; a style stays current (its GDI
// objects reused) across consecutive non-highlighted calls with the same id.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "map/style/graph_object.h"

class GraphLibrary {
public:
    static constexpr int32_t kDefaultId = 0x7FFF;

    GraphLibrary();
    ~GraphLibrary();
    GraphLibrary(const GraphLibrary&) = delete;
    GraphLibrary& operator=(const GraphLibrary&) = delete;

    // ---- the library -------------------------------------------------------
    // Clears, then reads the four sections.  A damaged picture makes its
    // style fail to read (it is filed without pictures and kind data); an
    // unknown picture record is reported once per load through the error
    // reporter.  Returns false when the stream ended before all four
    // sections were read (what was read stays).
    bool Load(const uint8_t* data, size_t size);
    void Clear();
    // The style of a kind and id: a negative id gives the kind's default;
    // an absent id gives null and leaves an empty entry for it.
    TGraphObject* Find(int kind, int32_t id);
    const TGraphObject& Default(int kind) const { return *defaults_[kind]; }
    // The ids of one kind in order, with their objects (null for entries
    // left by lookups of absent ids).
    const std::map<int32_t, std::unique_ptr<TGraphObject>>& Objects(int kind) const {
        return objects_[kind];
    }

    // Where "Unknown metafile record type" goes (the program shows a warning
    // box titled "Error"); the default writes to standard error.
    using error_reporter =
        std::function<void(const std::u16string& text, const std::u16string& caption)>;
    static void SetErrorReporter(error_reporter reporter);

    // ---- drawing state -----------------------------------------------------
    void SetScale(double factor, HDC hdc);
    double GetScale() const { return scale_; }
    int SetMode(int mode);
    int GetMode() const { return mode_; }
    void SetHighlight(COLORREF highlight, COLORREF xor_color, bool hollow);
    void SetVertexMarks(bool on, int radius = 4) {
        vertex_marks_ = on;
        vertex_radius_ = radius;
    }
    // Drawing into the double-size anti-aliasing buffer: pens twice as wide
    // (so that the averaged picture has the lines of the plain one), pictures
    // and images twice as large.  A change makes the next primitive select
    // its style afresh: the objects made for the other size do not fit.
    void SetDoubleSize(bool on) {
        if (on != double_size_) brush_id_ = pen_id_ = symbol_id_ = font_id_ = -1;
        double_size_ = on;
    }
    bool GetDoubleSize() const { return double_size_; }
    void ResetGdi(HDC hdc);
    void Select(HDC hdc, int kind, int32_t id, bool highlight);

    // ---- primitives (logical coordinates of the DC) --------------------------
    void FillArea(HDC hdc, const POINT* points, const INT* counts, int parts, int32_t brush_id,
                  bool highlight);
    void DrawPolyline(HDC hdc, const POINT* points, int count, int32_t pen_id, bool highlight);
    void DrawSymbols(HDC hdc, const POINT* points, int count, int32_t symbol_id, bool highlight,
                     int orientation);
    // text is 8-bit in the ANSI code page.
    void DrawText(HDC hdc, const POINT* points, int count, const std::string& text, int32_t font_id,
                  bool highlight, int placement);
    bool DrawBitmap(HDC hdc, POINT point, const uint8_t* bmp, size_t length, bool frame);
    void DrawLeaderAndImage(HDC hdc, const POINT* points, int count, const uint8_t* bmp,
                            size_t length, int pen_width, COLORREF color, bool highlight);
    // Device extent of a symbol; false when the style does not exist.
    bool GetSymbolExtent(int32_t symbol_id, RECT& extent);
    // How far (device pixels at the current scale, not doubled) a style's
    // drawing may reach past the points it is drawn at: half its pen's
    // width, its pictures' extents and their pens.
    int StyleReach(int kind, int32_t id);
    // The extent of a text in a font style at the current scale, measured
    // without changing what is selected (in the DC and here).
    SIZE TextExtent(HDC hdc, int32_t font_id, const std::string& text);
    void DrawVertexMarks(HDC hdc, const POINT* points, int count);

    // Current ids (for tests and the layers' bookkeeping).
    int32_t CurrentPenId() const { return pen_id_; }
    int32_t CurrentBrushId() const { return brush_id_; }
    int32_t CurrentSymbolId() const { return symbol_id_; }
    int32_t CurrentFontId() const { return font_id_; }

private:
    LOGPEN MakeScaledPen(const LOGPEN& pen, bool highlight) const;
    void select_created_pen(HDC hdc, HPEN pen);
    void select_symbol(HDC hdc, int32_t id, bool highlight);

    std::array<std::map<int32_t, std::unique_ptr<TGraphObject>>, 4> objects_;
    std::array<std::unique_ptr<TGraphObject>, 4> defaults_;

    int32_t brush_id_ = -1, pen_id_ = -1, symbol_id_ = -1, font_id_ = -1;
    HPEN pen_ = nullptr;
    HBRUSH brush_ = nullptr;
    HFONT font_ = nullptr;
    const TMetafile* picture_ = nullptr;         // decoration of the current pen
    const TMetafile* symbol_picture_ = nullptr;  // picture of the current symbol
    const TMetafile* pattern_ = nullptr;
    bool hollow_selection_ = false;
    double scale_ = 1.0;
    int mode_ = 1;
    COLORREF highlight_ = 0;
    COLORREF xor_color_ = 0;
    bool hollow_highlight_ = false;
    bool vertex_marks_ = false;
    int vertex_radius_ = 4;
    bool double_size_ = false;

    // A pen width of the plain map as drawn now: doubled in the buffer.
    int BufferWidth(int width) const { return double_size_ ? 2 * width : width; }
};

// Logical units per tenth of a millimetre on a DC.
double UnitsPerTenthMm(HDC hdc);

// The 46 monochrome 8 x 8 patterns of hatched style brushes (entry 0 unused).
extern const uint8_t HatchPatterns[46][8];

// A pattern brush of HatchPatterns[n]; a solid RGB(0, 255, 0) brush when the
// pattern bitmap cannot be made.
HBRUSH MakeHatchBrush(int n);
