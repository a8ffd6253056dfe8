/*
 * Shows an application's shapes, callout tabs and building information on a COM map host. Styles
 * become host symbols once and are shared through a cache keyed by their parameters; shapes carry
 * the symbols, and a layer hands the shapes to the host. The host queries a layer by rectangle or
 * id, which fills the layer's result list, and then steps one shared cursor through it, so a new
 * query ends the walk before it. The callout controller and the information block forward host
 * calls to callbacks, which have to be cleared before their owner goes away. Texts are UTF-8
 * inside and BSTR at the interface.
 */
#include "sketch_map_kit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/com/ole_font.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

using namespace NorvCore;

namespace sketch_map {

// ---- texts

BSTR bstr_of_utf8(const std::string& s) {
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // These defaults stand for a byte that starts no complete sequence: it becomes one U+FFFD
        // and decoding resumes at the very next byte, so bad input cannot stall the loop or read
        // past the end.
        char32_t cp = 0xFFFD;
        std::size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 && i + 1 < s.size()) {
            cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
            n = 2;
        } else if ((c >> 4) == 14 && i + 2 < s.size()) {
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            n = 3;
        } else if ((c >> 3) == 30 && i + 3 < s.size()) {
            cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            n = 4;
        }
        i += n;
        // UTF-16 needs a surrogate pair here: U+1F600 less 0x10000 is 0xF600, whose upper ten bits
        // 0x3D give D83D and lower ten bits 0x200 give DE00.
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            // The four-byte form can carry values up to 0x1FFFFF, beyond Unicode's last code
            // point; those are replaced too.
            out += char16_t(cp > 0x10FFFF ? 0xFFFD : cp);
        }
    }
    return bstr_from(out);
}

std::string utf8_of_bstr(BSTR text) {
    std::u16string_view s = bstr_view(text);
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // Joins a high and a low surrogate into one code point, so D83D DE00 becomes U+1F600, and
        // skips the second unit. A surrogate without its partner has no UTF-8 form and becomes
        // U+FFFD below.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {

// The caller owns the returned string. Empty text normally gives null with S_FALSE; out is nulled
// first, so a failed allocation leaves null as well.
HRESULT give_text(const std::string& text, BSTR* out, bool empty_as_nul = false) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (text.empty()) {
        if (!empty_as_nul) return S_FALSE;
        // An empty caption or description is one U+0000, never null.
        *out = SysAllocStringLen(nullptr, 1);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    *out = bstr_of_utf8(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT give_bool(bool value, VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Gives a null pointer both for a null source and for a refused interface, so callers test the
// pointer instead of an HRESULT. The reference obtained belongs to the returned smart pointer.
template <class I, class From>
_com_ptr_t<I> query(From* from) {
    _com_ptr_t<I> p;
    if (from) from->QueryInterface(I::iid, reinterpret_cast<void**>(&p));
    return p;
}

// A one-dimensional SAFEARRAY described in place over memory the caller
// keeps: the host reads it during the call, nothing is copied.
struct ArrayInPlace {
    SAFEARRAY array{};
    // The bounds are filled for elements 0 to count - 1. The data has to stay alive and unmoved as
    // long as the array is in use.
    ArrayInPlace(void* data, uint32_t count, uint32_t element_size, VARTYPE type) {
        array.cDims = 1;
        array.fFeatures = 0;
        array.cbElements = element_size;
        array.cLocks = 0;
        array.pvData = data;
        array.vt = type;
        array.rgsabound[0].cElements = count;
        array.rgsabound[0].lLbound = 0;
    }
};

// Counts rasters the host really created, not attempts; a style taken from the cache adds nothing.
std::atomic<int> rasters_made{0};

// ---- the default pin as a PNG (stored deflate blocks, no compression)

uint32_t crc32_of(const uint8_t* p, std::size_t n, uint32_t crc = 0) {
    // Inverting on entry and again on return lets an earlier result be passed in as crc to
    // continue over more data.
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // The subtraction turns the low bit into a mask of all ones or all zeros, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG and the zlib checksum want the high byte first: 17 is written as 00 00 00 11.
void put32(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x >> 24));
    v.push_back(uint8_t(x >> 16));
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}

void chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    put32(png, uint32_t(data.size()));
    // The checksum covers the four type letters and the data but not the length, so those two are
    // gathered in one buffer first.
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put32(png, crc32_of(body.data(), body.size()));
}

std::vector<uint8_t> make_pin() {
    // 17 x 25 pixels: a red head with a dark rim over a point at the middle
    // of the bottom edge, where the hot spot (0.5, 1.0) puts the place.
    const int w = 17, h = 25;
    // Each row is a filter byte plus 17 pixels of 4 bytes, 69 in all; 25 rows make 1725 bytes.
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < w; ++x) {
            double dx = x - 8.0, dy = y - 8.0;
            double r = std::sqrt(dx * dx + dy * dy);
            uint8_t px[4] = {0, 0, 0, 0};
            // The tip narrows evenly below the head's centre: half is 7.5 at y = 9, 4 at y = 16
            // and 0 at y = 24, where just the middle pixel x = 8 is left.
            const double half = y > 8 ? 8.0 * (h - 1 - y) / (h - 9.0) : 0;  // the tip's half width
            bool tip = y > 8 && std::fabs(dx) <= half;
            // The red inside is tested before the rim, so the dark colour goes to what remains:
            // the ring between radius 6 and 8 and the outer pixel of the tip. Radius 2.5 and less
            // is painted over in white.
            if (r <= 6.0 || (tip && std::fabs(dx) < half - 1.0)) {
                px[0] = 0xE0, px[1] = 0x20, px[2] = 0x20, px[3] = 0xFF;
                if (r <= 2.5) px[0] = 0xFF, px[1] = 0xFF, px[2] = 0xFF;
            } else if (r <= 8.0 || tip) {
                px[0] = 0x70, px[1] = 0x00, px[2] = 0x00, px[3] = 0xFF;
            }
            raw.insert(raw.end(), px, px + 4);
        }
    }
    // The zlib header; the stored blocks and the checksum of the unpacked bytes have to follow in
    // this order.
    std::vector<uint8_t> z = {0x78, 0x01};
    for (std::size_t at = 0; at < raw.size();) {
        // A stored block holds at most 65535 bytes, since its length has 16 bits. The flag 1 marks
        // the last block; the length and its complement follow, low byte first. The 1725 bytes
        // here fit in one block, which starts 01 BD 06 42 F9.
        std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + n));
        at += n;
    }
    // Adler-32 over the raw rows, not over the block headers: a sums the bytes, b sums the running
    // values of a, both modulo 65521.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put32(ihdr, w);
    put32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    // IHDR has to be the first chunk and IEND the last.
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

// Icons larger than this are not read; the default pin stands for them.
constexpr std::streamoff kMaxIconBytes = 8 << 20;

// Every failure gives an empty vector, which the style cache takes as the sign to use the default
// pin.
std::vector<uint8_t> read_picture(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (path.empty()) return bytes;
    std::ifstream in(path, std::ios::binary);
    if (!in) return bytes;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // Also catches a failed tellg, which returns -1. A file of exactly 8 MiB is still read.
    if (size <= 0 || size > kMaxIconBytes) return bytes;
    in.seekg(0);
    bytes.resize(std::size_t(size));
    // A short read is discarded whole, so half a picture never reaches the host.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) bytes.clear();
    return bytes;
}

}  // namespace

const std::vector<uint8_t>& DefaultPinPicture() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<uint8_t> pin = make_pin();
    return pin;
}

std::string NewGuidText() {
    static std::mt19937_64 rng{std::random_device{}()};
    uint64_t a = rng(), b = rng();
    char buf[40];
    // The masks set the version and variant digits of a random GUID: low bits ABCD of a print as
    // 4BCD, and the fourth group starts with 8, 9, A or B. The text has 38 characters, which fit
    // the buffer with the terminator.
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%04X-%012llX}", unsigned(a >> 32), unsigned((a >> 16) & 0xFFFF),
                  unsigned((a & 0x0FFF) | 0x4000), unsigned(((b >> 48) & 0x3FFF) | 0x8000),
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return buf;
}

// ---- geometry

Bounds BoundsOfPoints(const std::vector<double>& xy) {
    // Less than one x, y pair gives default bounds.
    if (xy.size() < 2) return {};
    // Starts inside out, so the first point replaces all four limits, provided coordinates stay
    // within 1e14 of zero. A trailing x without its y is ignored by the loop.
    Bounds b{1e14, 1e14, -1e14, -1e14};
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2) {
        b.min_x = std::min(b.min_x, xy[i]);
        b.max_x = std::max(b.max_x, xy[i]);
        b.min_y = std::min(b.min_y, xy[i + 1]);
        b.max_y = std::max(b.max_y, xy[i + 1]);
    }
    return b;
}

// A missing rectangle, or one whose limits cannot be read, counts as no intersection, so the shape
// is left out of the query.
bool RectIntersects(const Bounds& b, IMapRect* rect) {
    if (!rect) return false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (FAILED(rect->get_MinX(&x0)) || FAILED(rect->get_MinY(&y0)) || FAILED(rect->get_MaxX(&x1)) ||
        FAILED(rect->get_MaxY(&y1)))
        return false;
    auto axis = [](double a0, double a1, double b0, double b1) {
        // Compares twice the distance of the centres with the sum of the lengths, which avoids
        // halving. For 0..4 and 3..9 it is 8 < 10, an overlap; for 0..4 and 4..10 it is 10 < 10,
        // so merely touching does not count. A single point, with length 0, still matches strictly
        // inside a rectangle.
        return std::fabs((a0 + a1) - (b0 + b1)) < (a1 - a0) + (b1 - b0);
    };
    return axis(b.min_x, b.max_x, x0, x1) && axis(b.min_y, b.max_y, y0, y1);
}

// ---- map

TVLMap::TVLMap(IMap* map, INorvObjectFactory* factory) : map_(map), factory_(factory) {
    // Stays null when the map lacks the device interface; DeviceToMapMeasure then fails, and point
    // bounds shrink to the bare place.
    device_ = query<IMapDevice>(map);
    // One point object serves as the input of every coordinate conversion, which saves creating
    // one per call.
    if (factory_) factory_->CreateMapPoint(0, 0, &scratch_);
}

HRESULT TVLMap::Invalidate(bool force) {
    return map_ ? map_->Invalidate(force ? VARIANT_TRUE : VARIANT_FALSE) : E_FAIL;
}

// The transformation is asked for on first use and just once: a refusal is remembered too, and
// later conversions then fail at once.
IMapCoordinateTransformationGeo* TVLMap::geo() {
    if (!geo_tried_ && map_) {
        geo_tried_ = true;
        _com_ptr_t<IUnknown> t;
        if (SUCCEEDED(map_->get_CoordinateTransformation(&t)) && t) geo_ = query<IMapCoordinateTransformationGeo>(t.GetInterfacePtr());
    }
    return geo_;
}

namespace {
// Converts one pair in either direction. The scratch point is overwritten each time, and the
// host's answer comes back in a new point.
HRESULT convert(IMapCoordinateTransformationGeo* geo, IMapPoint* scratch, bool to_geo, double a, double b,
                double& x, double& y) {
    if (!geo || !scratch) return E_FAIL;
    HRESULT hr = scratch->Set(a, b);
    if (FAILED(hr)) return hr;
    _com_ptr_t<IMapPoint> result;
    hr = to_geo ? geo->LocalToGeo(scratch, &result) : geo->GeoToLocal(scratch, &result);
    // A success code without a result point is turned into a failure, so callers need to check
    // nothing but the HRESULT.
    if (FAILED(hr) || !result) return FAILED(hr) ? hr : E_FAIL;
    double rx = 0, ry = 0;
    if (FAILED(hr = result->get_X(&rx)) || FAILED(hr = result->get_Y(&ry))) return hr;
    // Written after both reads have succeeded, so on failure the caller's values stay as they
    // were.
    x = rx;
    y = ry;
    return S_OK;
}
}  // namespace

HRESULT TVLMap::GeoToMap(double lon, double lat, double& x, double& y) {
    // Longitude goes in as the x of the point and latitude as the y; MapToGeo returns them in the
    // same order.
    return convert(geo(), scratch_, false, lon, lat, x, y);
}

HRESULT TVLMap::MapToGeo(double x, double y, double& lon, double& lat) {
    return convert(geo(), scratch_, true, x, y, lon, lat);
}

HRESULT TVLMap::DeviceToMapMeasure(int32_t pixels, double& length) {
    if (!device_) return E_FAIL;
    double v = 0;
    HRESULT hr = device_->DeviceToMapMeasure(pixels, &v);
    // The caller's length is left alone on failure.
    if (SUCCEEDED(hr)) length = v;
    return hr;
}

namespace {
// The variant owns the text, so VariantClear frees it; the name is a separate string with its own
// release. Both are freed whether or not the host accepted the criterion.
HRESULT add_criterion(IQuery* query, const char16_t* name, const std::string& text) {
    BSTR n = bstr_from(name);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = bstr_of_utf8(text);
    HRESULT hr = n && v.bstrVal ? query->AddCriterion(n, v) : E_OUTOFMEMORY;
    VariantClear(&v);
    SysFreeString(n);
    return hr;
}
}  // namespace

HRESULT TVLMap::FindBuilding(const std::string& city, const std::string& street, const std::string& number,
                             _com_ptr_t<IFeature>& feature) {
    feature = nullptr;
    // Queries are created through the factory's older interface; a factory without it ends the
    // search with E_NOINTERFACE.
    _com_ptr_t<INorvObjectFactoryDeprecated> old = query<INorvObjectFactoryDeprecated>(factory_.GetInterfacePtr());
    if (!old) return E_NOINTERFACE;
    _com_ptr_t<IQuery> q;
    BSTR type = bstr_from(u"map_building");
    HRESULT hr = type ? old->CreateQuery(type, &q) : E_OUTOFMEMORY;
    SysFreeString(type);
    if (FAILED(hr) || !q) return FAILED(hr) ? hr : E_FAIL;
    const std::pair<const char16_t*, const std::string*> criteria[] = {
        {u"city", &city}, {u"street", &street}, {u"number", &number}};
    // Empty parts are left out instead of being searched for as empty text.
    for (const auto& c : criteria)
        if (!c.second->empty() && FAILED(hr = add_criterion(q, c.first, *c.second))) return hr;
    // Without a number the host's query refuses to run: no building.
    if (FAILED(hr = q->Execute())) return hr;
    _com_ptr_t<IDataRow> row;
    // Takes the first row and ignores further matches. A row that is missing or is no feature
    // gives S_FALSE with a null feature, so callers should test the pointer or compare with S_OK.
    if (FAILED(hr = q->Fetch(&row))) return hr;
    feature = query<IFeature>(row.GetInterfacePtr());
    return feature ? S_OK : S_FALSE;
}

// The host may hand out different objects for one record, so unequal pointers are compared by row
// type and index. Two nulls are equal; a null and an object are not.
bool SameDataRow(IUnknown* a, IUnknown* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    _com_ptr_t<IDataRow> ra = query<IDataRow>(a), rb = query<IDataRow>(b);
    if (!ra || !rb) return false;
    BSTR ta = nullptr, tb = nullptr;
    int32_t ia = 0, ib = 0;
    // The chain stops at the first failure; ta and tb start as null, so both can be freed below
    // however far it got.
    bool same = SUCCEEDED(ra->get_Type(&ta)) && SUCCEEDED(rb->get_Type(&tb)) && SUCCEEDED(ra->get_Index(&ia)) &&
                SUCCEEDED(rb->get_Index(&ib)) && ia == ib;
    if (same) {
        std::u16string_view x = bstr_view(ta), y = bstr_view(tb);
        // Folds ASCII letters alone: "MAP_BUILDING" and "map_building" with the same index are the
        // same row.
        auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        same = x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(),
                                                  [&](char16_t p, char16_t q) { return lower(p) == lower(q); });
    }
    SysFreeString(ta);
    SysFreeString(tb);
    return same;
}

// ---- visibility

bool TVLMapVisibility::Check(int32_t scale, DeviceType type) const {
    // A limit of 0 means no limit, and both limits are inclusive: with 1000 and 5000, scales 1000
    // and 5000 pass and 5001 does not. A device type not named below is not restricted.
    if (!visible) return false;
    if (min_scale != 0 && scale < min_scale) return false;
    if (max_scale != 0 && scale > max_scale) return false;
    if (type == DeviceTypeWindow) return in_window;
    if (type == DeviceTypeOverview) return in_overview;
    if (type == DeviceTypePrinter) return in_printer;
    return true;
}

// ---- styles

int TVLShapeStylePoint::RastersMade() { return rasters_made.load(); }

HRESULT TVLShapeStylePoint::CreateSymbol(INorvObjectFactory* factory) {
    if (!factory) return E_INVALIDARG;
    // The old symbol and raster are dropped first, so a failed rebuild leaves none instead of an
    // outdated one.
    symbol_ = nullptr;
    raster_ = nullptr;
    if (picture_.empty()) return E_INVALIDARG;
    // The picture's bytes are lent to the host for this call, not copied into the array.
    ArrayInPlace bytes(picture_.data(), uint32_t(picture_.size()), 1, VT_UI1);
    // The raster is kept as a member because GetBounds later asks it for its pixel size.
    HRESULT hr = factory->CreateRasterFromMemory(&bytes.array, &raster_);
    if (FAILED(hr) || !raster_) return FAILED(hr) ? hr : E_FAIL;
    ++rasters_made;
    _com_ptr_t<IRasterMarkerSymbol> marker;
    hr = factory->CreateRasterMarkerSymbol(raster_, scale_, &marker);
    if (FAILED(hr) || !marker) return FAILED(hr) ? hr : E_FAIL;
    marker->put_Angle(0);
    marker->SetHotSpot(hot_x_, hot_y_);
    symbol_ = query<ISymbol>(marker.GetInterfacePtr());
    return S_OK;
}

Bounds TVLShapeStylePoint::GetBounds(TVLMap* map, const std::vector<double>& xy) const {
    // Until the symbol exists, or if any size cannot be read, the bounds are the bare place
    // without the icon's extent.
    if (!map || xy.size() < 2 || !raster_ || !symbol_) return BoundsOfPoints(xy);
    _com_ptr_t<IDevSize> size;
    int32_t w = 0, h = 0;
    if (FAILED(raster_->get_Size(&size)) || !size || FAILED(size->get_Width(&w)) || FAILED(size->get_Height(&h)))
        return BoundsOfPoints(xy);
    double mw = 0, mh = 0;
    if (FAILED(map->DeviceToMapMeasure(w, mw)) || FAILED(map->DeviceToMapMeasure(h, mh))) return BoundsOfPoints(xy);
    Bounds b;
    // The hot spot is a fraction of the picture that lies on the place. With hot spot (0.5, 1.0),
    // place (100, 200) and a picture measuring 17 by 25 on the map, x runs from 91.5 to 108.5 and
    // y from 175 to 200.
    b.min_x = xy[0] - hot_x_ * mw;
    b.min_y = xy[1] - hot_y_ * mh;
    b.max_x = b.min_x + mw;
    b.max_y = b.min_y + mh;
    return b;
}

HRESULT TVLShapeStyleLine::CreateSymbol(INorvObjectFactory* factory) {
    if (!factory) return E_INVALIDARG;
    symbol_ = nullptr;
    _com_ptr_t<ISimpleLineSymbol> line;
    // The host takes widths of 0 to 40 mm: a wider line of a foreign file is
    // drawn at the widest, not left out.
    const double mm = std::clamp(WidthInMillimetres(width_), 0.0, 40.0);
    HRESULT hr = factory->CreateSimpleLineSymbol(style_, mm, color_, &line);
    if (FAILED(hr) || !line) return FAILED(hr) ? hr : E_FAIL;
    symbol_ = query<ISymbol>(line.GetInterfacePtr());
    return S_OK;
}

HRESULT TVLShapeStylePolygon::CreateSymbol(INorvObjectFactory* factory) {
    if (!factory) return E_INVALIDARG;
    symbol_ = nullptr;
    // The outline goes first because the fill symbol takes it as its border; if it fails, no
    // polygon symbol is made.
    HRESULT hr = outline_.CreateSymbol(factory);
    if (FAILED(hr)) return hr;
    _com_ptr_t<ILineSymbol> border = query<ILineSymbol>(outline_.GetSymbol());
    _com_ptr_t<ISimpleFillSymbol> fill;
    hr = factory->CreateSimpleFillSymbol(style_, fg_, bg_, border, &fill);
    if (FAILED(hr) || !fill) return FAILED(hr) ? hr : E_FAIL;
    symbol_ = query<ISymbol>(fill.GetInterfacePtr());
    return S_OK;
}

HRESULT TVLShapeStyleText::CreateSymbol(INorvObjectFactory* factory) {
    if (!factory) return E_INVALIDARG;
    symbol_ = nullptr;
    BSTR face = bstr_of_utf8(face_.empty() ? std::string("Arial") : face_);
    if (!face) return E_OUTOFMEMORY;
    FONTDESC desc;
    desc.lpstrName = face;
    // The sign is dropped, so -12 and 12 give the same font size. Weight 400 is the normal weight.
    desc.size = std::abs(size_);
    desc.sWeight = 400;
    _com_ptr_t<IFontDisp> font;
    // A size the font cannot take (a foreign file's scale) makes no font:
    // the label is not drawn.
    HRESULT hr = OleCreateFontIndirect(&desc, IFontDisp::iid, reinterpret_cast<void**>(&font));
    // Freed before the result is checked, so the failing path does not leak it.
    SysFreeString(face);
    if (FAILED(hr) || !font) return FAILED(hr) ? hr : E_FAIL;
    _com_ptr_t<ITextSymbol> text;
    hr = factory->CreateTextSymbol(font, color_, &text);
    if (FAILED(hr) || !text) return FAILED(hr) ? hr : E_FAIL;
    symbol_ = query<ISymbol>(text.GetInterfacePtr());
    return S_OK;
}

// ---- the style cache

TVLShapeStyle* StyleCache::keep(const std::string& key, std::unique_ptr<TVLShapeStyle> style) {
    // A host refusal leaves the style without a symbol: its shapes then
    // reach the host with none.
    if (map_) style->CreateSymbol(map_->factory());
    // The cache owns the style; callers get a plain pointer that lasts until the entry is removed.
    // The key must not be present yet, as emplace would then discard the new style and leave this
    // pointer dangling.
    TVLShapeStyle* s = style.get();
    styles_.emplace(key, std::move(style));
    return s;
}

TVLShapeStyle* StyleCache::Point(const std::string& icon_path, double hot_x, double hot_y) {
    char buf[64];
    // The first letter keeps the kinds of style apart, and 17 digits keep different hot spots from
    // sharing a key. The path comes last, so a separator inside it cannot blur the fields.
    std::snprintf(buf, sizeof buf, "p|%.17g|%.17g|", hot_x, hot_y);
    const std::string key = buf + icon_path;
    auto it = styles_.find(key);
    if (it != styles_.end()) return it->second.get();
    // The key was built from the requested path and hot spot, so the fallback is cached under
    // them: a missing icon is not looked for again on each call.
    std::vector<uint8_t> picture = read_picture(icon_path);
    if (picture.empty()) {
        // No readable icon: the default pin at its own hot spot.
        picture = DefaultPinPicture();
        hot_x = 0.5;
        hot_y = 1.0;
    }
    auto style = std::make_unique<TVLShapeStylePoint>(std::move(picture), hot_x, hot_y);
    TVLShapeStyle* s = keep(key, std::move(style));
    // A picture the host cannot read is drawn as the default pin.
    if (!s->GetSymbol() && map_) {
        // The failed entry has to go first, because keep cannot replace an existing key. This
        // destroys the style s points to, so s is assigned anew at once. Without a map no symbol
        // was attempted, and the style is left as it is.
        styles_.erase(key);
        s = keep(key, std::make_unique<TVLShapeStylePoint>(DefaultPinPicture(), 0.5, 1.0));
    }
    return s;
}

TVLShapeStyle* StyleCache::Line(int32_t width, uint32_t color) {
    const std::string key = "l|" + std::to_string(width) + "|" + std::to_string(color);
    auto it = styles_.find(key);
    if (it != styles_.end()) return it->second.get();
    return keep(key, std::make_unique<TVLShapeStyleLine>(SimpleLineStyleSolid, width, color));
}

TVLShapeStyle* StyleCache::Polygon(int32_t width, uint32_t line_color, uint32_t fill_color, int fill_type) {
    const std::string key = "a|" + std::to_string(width) + "|" + std::to_string(line_color) + "|" +
                            std::to_string(fill_color) + "|" + std::to_string(fill_type);
    auto it = styles_.find(key);
    if (it != styles_.end()) return it->second.get();
    // Type 0 draws the outline alone, type 2 the fill alone, and other values draw both.
    TVLShapeStyleLine outline(fill_type == 2 ? SimpleLineStyleNull : SimpleLineStyleSolid, width, line_color);
    return keep(key, std::make_unique<TVLShapeStylePolygon>(fill_type == 0 ? SimpleFillStyleNull : SimpleFillStyleSolid,
                                                            fill_color, fill_color, std::move(outline)));
}

TVLShapeStyle* StyleCache::Text(const std::string& face, int size, uint32_t color) {
    // The face name is free text and so stands last in the key.
    const std::string key = "t|" + std::to_string(size) + "|" + std::to_string(color) + "|" + face;
    auto it = styles_.find(key);
    if (it != styles_.end()) return it->second.get();
    return keep(key, std::make_unique<TVLShapeStyleText>(face, size, color));
}

// ---- cursor

HRESULT TVLPluginShapeCursor::Next(IShapeFill* fill, VARIANT_BOOL* ok) {
    if (!ok) return E_POINTER;
    *ok = VARIANT_FALSE;
    if (!fill) return E_INVALIDARG;
    // Each call takes the next shape from the layer's result list. The end is reported as S_OK
    // with ok left false, and the getters then have no current shape to answer for.
    current_ = layer_ ? layer_->NextResult() : nullptr;
    if (!current_) return S_OK;
    fill->SetOID(current_->id);
    VARIANT v;
    VariantInit(&v);
    // A shape without coordinates is still reported, with an empty variant in place of an array.
    if (current_->points.empty()) {
        fill->AddComponent(current_->dimension, v);
    } else {
        // The count is in numbers, not points: three points make six elements. The coordinates
        // stay the shape's own, so the variant is not cleared afterwards.
        ArrayInPlace xy(current_->points.data(), uint32_t(current_->points.size()), sizeof(double), VT_R8);
        v.vt = VT_ARRAY | VT_R8;
        v.parray = &xy.array;
        fill->AddComponent(current_->dimension, v);
    }
    *ok = VARIANT_TRUE;
    return S_OK;
}

HRESULT TVLPluginShapeCursor::get_ShapeInfo(BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!current_) return S_FALSE;
    // The request itself is the event: the owner's callback runs, and what it throws is swallowed
    // here, since an exception must not cross into the host.
    try {
        if (current_->on_info_request) current_->on_info_request();
    } catch (...) {
    }
    return S_FALSE;  // the text itself is empty: the owner shows the object
}

HRESULT TVLPluginShapeCursor::get_Label(BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!current_ || !current_->show_label) return S_FALSE;
    return give_text(current_->label, out);
}

HRESULT TVLPluginShapeCursor::get_LabelAnchor(IMapPoint** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // S_FALSE with null means there is nothing to place. Otherwise the anchor gets an extra
    // reference, which the caller releases.
    if (!current_ || !current_->show_label || !current_->label_anchor) return S_FALSE;
    *out = current_->label_anchor;
    (*out)->AddRef();
    return S_OK;
}

HRESULT TVLPluginShapeCursor::get_TextSymbol(ITextSymbol** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!current_ || !current_->show_label || !current_->text_symbol) return S_FALSE;
    *out = current_->text_symbol;
    (*out)->AddRef();
    return S_OK;
}

// A shape has a single symbol, and the host asks for it as marker, line or fill. The kind it does
// not support answers S_FALSE, which is not an error. Detach passes the reference from the query
// to the caller, so no further AddRef is needed.
template <class I>
HRESULT TVLPluginShapeCursor::symbol_as(I** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!current_ || !current_->symbol) return S_FALSE;
    _com_ptr_t<I> p = query<I>(current_->symbol.GetInterfacePtr());
    if (!p) return S_FALSE;
    *out = p.Detach();
    return S_OK;
}

HRESULT TVLPluginShapeCursor::get_MarkerSymbol(IMarkerSymbol** out) { return symbol_as(out); }
HRESULT TVLPluginShapeCursor::get_LineSymbol(ILineSymbol** out) { return symbol_as(out); }
HRESULT TVLPluginShapeCursor::get_FillSymbol(IFillSymbol** out) { return symbol_as(out); }

// ---- layer

TVLStdShapeLayer::TVLStdShapeLayer(std::string tag, std::string caption, std::string description,
                                   std::string placement)
    : tag_(std::move(tag)), caption_(std::move(caption)), description_(std::move(description)),
      placement_(std::move(placement)) {
    // One cursor is made for the layer's whole life and handed out by every query.
    cursor_ = TVLPluginShapeCursor::create<TVLPluginShapeCursor>(this);
}

TVLStdShapeLayer::~TVLStdShapeLayer() {
    results_.clear();
    // The host may still hold a reference to the cursor, so its link to the layer is cut before
    // the layer gives up its own.
    cursor_->Detach();
    cursor_->Release();
}

HRESULT TVLStdShapeLayer::AddToMap(IMap* map) {
    if (!map) return E_INVALIDARG;
    // A layer is on one map at a time: adding it again first takes it off the previous one.
    RemoveFromMap();
    _com_ptr_t<ILayerCollection> layers;
    HRESULT hr = map->get_Layers(&layers);
    if (FAILED(hr) || !layers) return FAILED(hr) ? hr : E_FAIL;
    hr = layers->AddLayer(static_cast<ILayer*>(this));
    // Only S_OK counts as added. After any other result map_ and layers_ stay null, and
    // RemoveFromMap has nothing to take back.
    if (hr == S_OK) {
        map_ = map;
        layers_ = layers;
    }
    return hr;
}

void TVLStdShapeLayer::RemoveFromMap() {
    // The results are dropped first, so a cursor the host still holds finds no more shapes.
    // Calling this for a layer that is on no map does no harm.
    results_.clear();
    position_ = 0;
    if (layers_) layers_->RemoveLayer(static_cast<ILayer*>(this));
    layers_ = nullptr;
    map_ = nullptr;
}

void TVLStdShapeLayer::AddShape(TVLShape* shape) {
    if (!shape) return;
    // The layer stores the bare pointer and does not own the shape, which has to live until
    // RemoveShape. Ids count upwards and are not reused after a removal.
    shapes_.push_back(shape);
    shape->id = ++last_id_;
}

void TVLStdShapeLayer::RemoveShape(TVLShape* shape) {
    shapes_.erase(std::remove(shapes_.begin(), shapes_.end(), shape), shapes_.end());
    // A running walk must lose the shape too, or NextResult would hand out a pointer its owner may
    // have freed. The position is then held within the shortened list.
    results_.erase(std::remove(results_.begin(), results_.end(), shape), results_.end());
    position_ = std::min(position_, results_.size());
}

TVLShape* TVLStdShapeLayer::NextResult() {
    if (position_ < results_.size()) return results_[position_++];
    // Reaching the end empties the list, so further calls keep returning null until the next
    // query.
    results_.clear();
    position_ = 0;
    return nullptr;
}

HRESULT TVLStdShapeLayer::get_VisibleState(VARIANT_BOOL* out) { return give_bool(visible_state, out); }

HRESULT TVLStdShapeLayer::put_VisibleState(VARIANT_BOOL value) {
    visible_state = value != VARIANT_FALSE;
    return S_OK;
}

HRESULT TVLStdShapeLayer::CheckVisible(int32_t scale, DeviceType type, VARIANT_BOOL* out) {
    return give_bool(visibility.Check(scale, type), out);
}

HRESULT TVLStdShapeLayer::CheckLabelVisible(int32_t scale, DeviceType type, VARIANT_BOOL* out) {
    // Labels have limits of their own, so they can disappear at scales where the shapes still
    // show.
    return give_bool(label_visibility.Check(scale, type), out);
}

HRESULT TVLStdShapeLayer::get_Selectable(VARIANT_BOOL* out) { return give_bool(true, out); }
HRESULT TVLStdShapeLayer::get_ScalableSymbol(VARIANT_BOOL* out) { return give_bool(false, out); }

HRESULT TVLStdShapeLayer::get_ReferenceScale(int32_t* out) {
    if (!out) return E_POINTER;
    *out = 1;
    return S_OK;
}

HRESULT TVLStdShapeLayer::QueryShapes(IMapRect* rect, IPluginShapeCursor** out) {
    // Reset before the arguments are checked, so even a refused query ends the previous walk.
    results_.clear();
    position_ = 0;
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!rect) return E_INVALIDARG;
    // Results keep the order in which the shapes were added. Shapes switched off are skipped here,
    // while QueryShapeById finds them as well.
    for (TVLShape* s : shapes_)
        if (s->visible && RectIntersects(s->bounds, rect)) results_.push_back(s);
    // Nothing found is S_FALSE with a null cursor, not a cursor without shapes.
    if (results_.empty()) return S_FALSE;
    cursor_->AddRef();
    *out = cursor_;
    return S_OK;
}

HRESULT TVLStdShapeLayer::QueryShapeById(int32_t id, IPluginShapeCursor** out) {
    results_.clear();
    position_ = 0;
    if (!out) return E_POINTER;
    *out = nullptr;
    for (TVLShape* s : shapes_)
        if (s->id == id) {
            results_.push_back(s);
            // Makes the shape current at once, so the cursor's getters answer before Next is
            // called. It is also in the result list, so one Next returns it and the following one
            // reports the end.
            cursor_->SetCurrent(s);
            cursor_->AddRef();
            *out = cursor_;
            return S_OK;
        }
    return S_FALSE;
}

HRESULT TVLStdShapeLayer::get_Tag(BSTR* out) { return give_text(tag_, out); }
HRESULT TVLStdShapeLayer::get_Caption(BSTR* out) { return give_text(caption_, out, true); }
HRESULT TVLStdShapeLayer::get_Description(BSTR* out) { return give_text(description_, out, true); }

HRESULT TVLStdShapeLayer::get_Icon(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_FALSE;
}

HRESULT TVLStdShapeLayer::get_PlacementCode(BSTR* out) { return give_text(placement_, out); }

// ---- the callout-tab controller

HRESULT TVLMapInfoController::AddToMap(IMap* map) {
    if (!map) return E_INVALIDARG;
    RemoveFromMap();
    _com_ptr_t<IMapInfoControllers> controllers;
    HRESULT hr = map->get_MapInfoControllers(&controllers);
    if (FAILED(hr) || !controllers) return FAILED(hr) ? hr : E_FAIL;
    hr = controllers->AddController(this);
    // Remembered only after S_OK, since RemoveFromMap uses map_ as the sign that there is a
    // registration to undo.
    if (hr == S_OK) map_ = map;
    return hr;
}

void TVLMapInfoController::RemoveFromMap() {
    if (!map_) return;
    _com_ptr_t<IMapInfoControllers> controllers;
    // The collection is fetched afresh for the removal; map_ is forgotten even if the host no
    // longer gives one.
    if (SUCCEEDED(map_->get_MapInfoControllers(&controllers)) && controllers) controllers->RemoveController(this);
    map_ = nullptr;
}

// The callbacks may refer to an owner that goes away while the host still holds this controller.
// Once cleared, Check answers E_NOTIMPL and OnTabAction does nothing.
void TVLMapInfoController::ClearEvents() {
    on_check = nullptr;
    on_fill = nullptr;
    on_action = nullptr;
    shell_open = nullptr;
}

HRESULT TVLMapInfoController::Check(IFeature* feature, VARIANT_BOOL* ok) {
    if (!ok) return E_POINTER;
    *ok = VARIANT_FALSE;
    if (!feature) return E_INVALIDARG;
    if (!on_check) return E_NOTIMPL;
    // A callback that throws counts as a no: ok is still false from above, and the host sees S_OK.
    try {
        *ok = on_check(feature) ? VARIANT_TRUE : VARIANT_FALSE;
    } catch (...) {
    }
    return S_OK;
}

HRESULT TVLMapInfoController::get_Title(BSTR* out) { return give_text(default_title, out); }

HRESULT TVLMapInfoController::Fill(IFeature* feature, ICalloutTab* tab) {
    if (!feature || !tab) return E_INVALIDARG;
    try {
        // A fill callback takes precedence over the fixed text, even if it writes nothing. With
        // neither, the tab is left untouched.
        if (on_fill) {
            on_fill(feature, tab);
        } else if (!default_text.empty()) {
            BSTR text = bstr_of_utf8(default_text);
            tab->put_Text(text);
            SysFreeString(text);
        }
    } catch (...) {
    }
    return S_OK;
}

HRESULT TVLMapInfoController::OnTabAction(ICalloutTab* tab, BSTR action) {
    if (!tab) return E_INVALIDARG;
    const std::string id = utf8_of_bstr(action);
    bool handled = false;
    try {
        if (on_action) handled = on_action(tab, id);
        // The shell is the fallback for an action nobody handled. If on_action throws, this line
        // is skipped as well, since both share one try block.
        if (!handled && use_shell_actions && shell_open) shell_open(id);
    } catch (...) {
    }
    return S_OK;
}

// ---- the information block

TVLMapInfoLayerBlockEx::TVLMapInfoLayerBlockEx(std::string tag, std::string caption, std::string placement)
    : tag_(std::move(tag)), caption_(std::move(caption)), placement_(std::move(placement)) {
    controller_ = TVLMapInfoController::create<TVLMapInfoController>();
    // The tab's title is the block's caption, its text the block's.
    controller_->default_title = caption_;
    // The callbacks below hold a plain pointer to the block and no reference, so the destructor
    // has to clear them before it releases the controller. They read the block's members at call
    // time, so a handler or text changed later takes effect.
    TVLMapInfoLayerBlockEx* self = this;
    controller_->on_check = [self](IFeature* feature) { return self->on_check && self->on_check(feature); };
    controller_->on_fill = [self](IFeature*, ICalloutTab* tab) {
        // Empty text is sent as one U+0000, as for captions. A failed allocation leaves the tab
        // alone.
        BSTR text = self->info_text.empty() ? SysAllocStringLen(nullptr, 1) : bstr_of_utf8(self->info_text);
        if (text) tab->put_Text(text);
        SysFreeString(text);
    };
    controller_->on_action = [self](ICalloutTab* tab, const std::string& id) {
        return self->on_action && self->on_action(tab, id);
    };
}

TVLMapInfoLayerBlockEx::~TVLMapInfoLayerBlockEx() {
    // The host can keep the controller alive beyond this block, so its callbacks go before the
    // reference does.
    controller_->ClearEvents();
    controller_->Release();
}

// Goes from the map to its layers, finds the layer with the fixed tag and asks for the information
// layer that belongs to it. Failure at any step gives null.
_com_ptr_t<IMapInfoLayer> TVLMapInfoLayerBlockEx::FindBuildingsInfoLayer(IMap* map) {
    _com_ptr_t<IMapInfoLayer> out;
    if (!map) return out;
    _com_ptr_t<ILayerCollection> layers;
    if (FAILED(map->get_Layers(&layers)) || !layers) return out;
    _com_ptr_t<ILayer> houses;
    BSTR tag = bstr_from(u"Norv_Map_UMLRHOUS");
    HRESULT hr = tag ? layers->FindLayer(tag, &houses) : E_OUTOFMEMORY;
    SysFreeString(tag);
    if (FAILED(hr) || !houses) return out;
    _com_ptr_t<INorvLayer> norv = query<INorvLayer>(houses.GetInterfacePtr());
    // The result is reset on failure, so a pointer left behind by a failed call is not passed on.
    if (!norv || FAILED(layers->get_MapInfoLayer(norv, &out))) out = nullptr;
    return out;
}

HRESULT TVLMapInfoLayerBlockEx::Register(IMap* map) {
    if (!map) return E_INVALIDARG;
    Unregister();
    _com_ptr_t<IMapInfoLayer> info = FindBuildingsInfoLayer(map);
    // A map without that information layer is not an error: S_FALSE tells the caller that the
    // block was not registered.
    if (!info) return S_FALSE;
    HRESULT hr = info->Register(static_cast<IMapInfoLayerBlock*>(this));
    if (hr == S_OK) map_ = map;
    return hr;
}

void TVLMapInfoLayerBlockEx::Unregister() {
    // The features are removed while the block is still registered and has its filler; both links
    // are dropped at the end.
    if (filler_) filler_->RemoveAll();
    if (map_) {
        // The information layer is looked up again instead of being kept, so nothing is
        // unregistered if the map no longer has it.
        _com_ptr_t<IMapInfoLayer> info = FindBuildingsInfoLayer(map_);
        if (info) info->Unregister(static_cast<IMapInfoLayerBlock*>(this));
    }
    map_ = nullptr;
    filler_ = nullptr;
}

HRESULT TVLMapInfoLayerBlockEx::AddFeature(IFeature* feature) {
    // Features can be added only between the host's SetFiller and Unregister; outside that time
    // the call does nothing and returns S_FALSE.
    if (!filler_ || !feature) return S_FALSE;
    return filler_->AddByFeature(feature);
}

void TVLMapInfoLayerBlockEx::ClearEvents() {
    on_check = nullptr;
    on_action = nullptr;
    // This also drops the forwarding set up in the constructor, which nothing here restores:
    // handlers assigned to the block later are no longer reached through the controller.
    controller_->ClearEvents();
}

HRESULT TVLMapInfoLayerBlockEx::CheckVisible(int32_t scale, DeviceType type, VARIANT_BOOL* out) {
    return give_bool(visibility.Check(scale, type), out);
}

HRESULT TVLMapInfoLayerBlockEx::SetFiller(IMapInfoLayerFiller* filler) {
    filler_ = filler;
    return S_OK;
}

HRESULT TVLMapInfoLayerBlockEx::get_MapInfoController(IMapInfoController** out) {
    if (!out) return E_POINTER;
    *out = controller_;
    // The block keeps its own reference; this one is for the caller.
    controller_->AddRef();
    return S_OK;
}

HRESULT TVLMapInfoLayerBlockEx::get_VisibleState(VARIANT_BOOL* out) { return give_bool(visible_state, out); }

HRESULT TVLMapInfoLayerBlockEx::put_VisibleState(VARIANT_BOOL value) {
    visible_state = value != VARIANT_FALSE;
    return S_OK;
}

HRESULT TVLMapInfoLayerBlockEx::get_Tag(BSTR* out) { return give_text(tag_, out); }
HRESULT TVLMapInfoLayerBlockEx::get_Caption(BSTR* out) { return give_text(caption_, out, true); }
// The block has no separate description, so the caption is given for both.
HRESULT TVLMapInfoLayerBlockEx::get_Description(BSTR* out) { return give_text(caption_, out, true); }

HRESULT TVLMapInfoLayerBlockEx::get_Icon(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!icon) return S_FALSE;
    *out = icon;
    (*out)->AddRef();
    return S_OK;
}

HRESULT TVLMapInfoLayerBlockEx::get_PlacementCode(BSTR* out) { return give_text(placement_, out); }

}  // namespace sketch_map
