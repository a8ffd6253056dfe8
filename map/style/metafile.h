// Metafile pictures: the point symbols, line decorations and fill patterns
// of the style library, as lists of drawing records with the function
// numbers of the Windows metafile format in a compact layout of our own.
//
// Serialisation, little-endian.  Picture header, 22 bytes:
//   uint16 record count, uint16 step,
//   header pen   (10 bytes: uint16 style, int16 width x, int16 width y, uint32 colour),
//   header brush (8 bytes: uint16 style, uint32 colour, int16 hatch).
// Each record: uint32 size (including this 6-byte head), uint16 function
// number, then the body:
//   select object  0x012D  uint16 selector (0 pen, 1 brush, 2 both, 0xFFFF
//                          neither), the pen (10 bytes), then the brush (8)
//   polygon        0x0324  uint16 n, n x (int16 x, int16 y)
//   polyline       0x0325  as polygon
//   rectangle      0x041B  as polygon (the four corners)
//   ellipse        0x0418  int16 left, top, right, bottom
//   arc, pie,      0x0817, 0x081A, 0x0830
//   chord                  int16 left, top, right, bottom, start x, y, end x, y
//   stretch-blit   0x0B23  uint16 4, 4 x (int16 x, int16 y), uint16 0, a BMP
//                          file of (size - 26) bytes
// A reader computes every record's length from its own layout; only the
// stretch-blit record takes its image length from the size field.  The
// writer of these bytes on the tools side is tools/citywriter/metafile_writer.
//
// Picture coordinates are tenths of a millimetre at style scale 1 with y
// pointing up; drawing scales them and flips y unless the map mode is
// MM_LOMETRIC or MM_HIMETRIC.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "map/style/byte_reader.h"
#include "platform/gdi/gdi.h"

// A picture that cannot be read: an unknown record type or a record that
// runs past the picture's bytes.
class metafile_error : public std::runtime_error {
public:
    explicit metafile_error(const std::string& what) : std::runtime_error(what) {}
};

// The message of an unknown record type, as the program shows it.
constexpr const char16_t* kUnknownMetaRecordText = u"Unknown metafile record type";
constexpr const char16_t* kUnknownMetaRecordCaption = u"Error";

struct MetaPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const MetaPoint& o) const { return x == o.x && y == o.y; }
};

// Drawing objects created by the records of one picture drawing; they are
// deleted (and the DC's previous pen and brush selected back) when the
// picture is done, so no record deletes an object that another still uses.
class meta_draw_context {
public:
    meta_draw_context(HDC hdc, double scale, bool background);
    ~meta_draw_context();
    meta_draw_context(const meta_draw_context&) = delete;
    meta_draw_context& operator=(const meta_draw_context&) = delete;

    HDC hdc;
    double scale;
    bool background;
    void select_pen(const LOGPEN& pen);
    void select_brush(const LOGBRUSH& brush);

private:
    HGDIOBJ old_pen_;
    HGDIOBJ old_brush_;
    std::vector<HGDIOBJ> created_;
};

class TMetaRecord {
public:
    virtual ~TMetaRecord() = default;
    virtual uint16_t Type() const = 0;
    virtual std::unique_ptr<TMetaRecord> Clone() const = 0;
    virtual uint32_t Size() const = 0;
    // Writes the record (head included); returns the position after it.
    virtual uint8_t* Write(uint8_t* out) const = 0;
    // Reads the body after the 6-byte head whose size field is given.
    virtual void Read(NorvMap::byte_reader& in, uint32_t size) = 0;
    // Box of the coordinates times scale (truncated); none without points.
    virtual std::optional<RECT> Bounds(double scale) const = 0;
    virtual void ClipHalfPlane(double x, double y, double dx, double dy) = 0;
    virtual void Offset(int32_t dx, int32_t dy) = 0;
    virtual void Rotate(double dx, double dy) = 0;
    virtual void Scale(double sx, double sy) = 0;
    virtual void Draw(meta_draw_context& ctx) const = 0;
    // Editing operations (interactive picture editing is not offered; they
    // expose the record's points).
    virtual int HandleCount() const { return 0; }
    virtual int Reserved() const { return -1; }
    virtual MetaPoint GetHandle(int) const { return {}; }
    virtual void MoveHandle(int, MetaPoint) {}
    virtual bool HitTest(MetaPoint p, int tolerance) const;
};

class TMetaSelectObject : public TMetaRecord {
public:
    static constexpr uint16_t kType = 0x012D;
    std::optional<LOGPEN> pen;
    std::optional<LOGBRUSH> brush;

    uint16_t Type() const override { return kType; }
    std::unique_ptr<TMetaRecord> Clone() const override;
    uint32_t Size() const override;
    uint8_t* Write(uint8_t* out) const override;
    void Read(NorvMap::byte_reader& in, uint32_t size) override;
    std::optional<RECT> Bounds(double) const override { return std::nullopt; }
    void ClipHalfPlane(double, double, double, double) override {}
    void Offset(int32_t, int32_t) override {}
    void Rotate(double, double) override {}
    void Scale(double sx, double sy) override;
    void Draw(meta_draw_context& ctx) const override;
};

class TMetaPolyline : public TMetaRecord {
public:
    static constexpr uint16_t kType = 0x0325;
    std::vector<MetaPoint> points;

    uint16_t Type() const override { return kType; }
    std::unique_ptr<TMetaRecord> Clone() const override;
    uint32_t Size() const override;
    uint8_t* Write(uint8_t* out) const override;
    void Read(NorvMap::byte_reader& in, uint32_t size) override;
    std::optional<RECT> Bounds(double scale) const override;
    void ClipHalfPlane(double x, double y, double dx, double dy) override;
    void Offset(int32_t dx, int32_t dy) override;
    void Rotate(double dx, double dy) override;
    void Scale(double sx, double sy) override;
    void Draw(meta_draw_context& ctx) const override;
    int HandleCount() const override { return static_cast<int>(points.size()); }
    MetaPoint GetHandle(int i) const override;
    void MoveHandle(int i, MetaPoint p) override;

protected:
    virtual bool closed() const { return false; }
    // Points after the record's transform, merged where consecutive ones are equal.
    std::vector<POINT> device_points(double scale) const;
};

class TMetaPolygon : public TMetaPolyline {
public:
    static constexpr uint16_t kType = 0x0324;
    uint16_t Type() const override { return kType; }
    std::unique_ptr<TMetaRecord> Clone() const override;
    void Draw(meta_draw_context& ctx) const override;

protected:
    bool closed() const override { return true; }
};

class TMetaRectangle : public TMetaPolygon {
public:
    static constexpr uint16_t kType = 0x041B;
    uint16_t Type() const override { return kType; }
    std::unique_ptr<TMetaRecord> Clone() const override;
};

class TMetaStretchBlt : public TMetaPolyline {
public:
    static constexpr uint16_t kType = 0x0B23;
    std::vector<uint8_t> bmp;  // the BMP file

    uint16_t Type() const override { return kType; }
    std::unique_ptr<TMetaRecord> Clone() const override;
    uint32_t Size() const override;
    uint8_t* Write(uint8_t* out) const override;
    void Read(NorvMap::byte_reader& in, uint32_t size) override;
    void ClipHalfPlane(double, double, double, double) override {}
    void Draw(meta_draw_context& ctx) const override;
};

class TMetaEllipse : public TMetaRecord {
public:
    static constexpr uint16_t kType = 0x0418;
    RECT rect{};

    uint16_t Type() const override { return kType; }
    std::unique_ptr<TMetaRecord> Clone() const override;
    uint32_t Size() const override { return 14; }
    uint8_t* Write(uint8_t* out) const override;
    void Read(NorvMap::byte_reader& in, uint32_t size) override;
    std::optional<RECT> Bounds(double scale) const override;
    void ClipHalfPlane(double x, double y, double dx, double dy) override;
    void Offset(int32_t dx, int32_t dy) override;
    void Rotate(double dx, double dy) override;
    void Scale(double sx, double sy) override;
    void Draw(meta_draw_context& ctx) const override;
    int HandleCount() const override { return 2; }
    MetaPoint GetHandle(int i) const override;
    void MoveHandle(int i, MetaPoint p) override;

protected:
    virtual void call(HDC hdc, const RECT& r, double scale) const;
};

// Arc, pie and chord: an ellipse with start and end points.
class TMetaArc : public TMetaEllipse {
public:
    static constexpr uint16_t kType = 0x0817;
    MetaPoint start, end;

    uint16_t Type() const override { return kType; }
    std::unique_ptr<TMetaRecord> Clone() const override;
    uint32_t Size() const override { return 22; }
    uint8_t* Write(uint8_t* out) const override;
    void Read(NorvMap::byte_reader& in, uint32_t size) override;
    std::optional<RECT> Bounds(double scale) const override;
    void Offset(int32_t dx, int32_t dy) override;
    void Rotate(double dx, double dy) override;
    void Scale(double sx, double sy) override;

protected:
    void call(HDC hdc, const RECT& r, double scale) const override;
    virtual BOOL shape(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) const {
        return Arc(hdc, l, t, r, b, xs, ys, xe, ye);
    }
};

class TMetaPie : public TMetaArc {
public:
    static constexpr uint16_t kType = 0x081A;
    uint16_t Type() const override { return kType; }
    std::unique_ptr<TMetaRecord> Clone() const override;

protected:
    BOOL shape(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) const override {
        return Pie(hdc, l, t, r, b, xs, ys, xe, ye);
    }
};

class TMetaChord : public TMetaArc {
public:
    static constexpr uint16_t kType = 0x0830;
    uint16_t Type() const override { return kType; }
    std::unique_ptr<TMetaRecord> Clone() const override;

protected:
    BOOL shape(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) const override {
        return Chord(hdc, l, t, r, b, xs, ys, xe, ye);
    }
};

// An empty record of the class of a function number, or null.
std::unique_ptr<TMetaRecord> CreateMetaRecord(uint16_t function);

class TMetafile {
public:
    static constexpr uint32_t kHeaderSize = 22;

    TMetafile();
    TMetafile(const TMetafile& other);
    TMetafile& operator=(const TMetafile& other);
    virtual ~TMetafile() = default;

    std::vector<std::unique_ptr<TMetaRecord>> records;
    uint16_t step = 100;
    LOGPEN header_pen{PS_NULL, {0, 0}, 0};
    LOGBRUSH header_brush{BS_HOLLOW, 0, 0};

    virtual uint32_t Size() const;
    virtual uint8_t* Write(uint8_t* out) const;
    // Reads a picture, replacing the records.  Throws metafile_error for an
    // unknown record type or a record past the end; the records read before
    // it stay.
    virtual void Read(NorvMap::byte_reader& in);
    void Clear() { records.clear(); }

    // Box of every record at the scale (none without any point), and the
    // widest pen of the picture at that scale.
    std::optional<RECT> Bounds(double scale) const;
    int WidestPen(double scale) const;

    void DrawAlongLine(HDC hdc, const POINT* points, int count, bool background,
                       double scale) const;
    void DrawAtPoints(HDC hdc, const POINT* points, int count, bool background, double scale,
                      int orientation) const;
    void FillPattern(HDC hdc, const POINT* points, const INT* counts, int parts, bool background,
                     double scale) const;
};

// The direction of the cutting line at vertex i of a polyline (the corner's
// bisector for inner vertices); (0, 0) for polylines of fewer than 2 points.
void VertexNormal(const POINT* points, int count, int i, double& nx, double& ny);
