/*
 * Draws and hit-tests balloons: pictures set at a fixed screen distance from a map point and
 * joined to it by a leader. The outermost logo layer holds the pictures and their pixel sizes,
 * loaded once, and nested logo layers reach them through Outermost. Draw and HitTest widen their
 * rectangle with Inflate, query the table with it, and let LayerOf decide which layer's visibility
 * and scale rules apply to an object. BalloonPoints supplies the geometry to both, so a hit is
 * tested around the same centre that is drawn.
 */
#include "map/project/bullon_layer.h"

#include <cmath>

#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "map/style/graph_library.h"
#include "map/style/raster.h"
#include "storage/mapdb/database.h"
#include "storage/mapdb/vl_exception.h"

namespace {
// A logo picture is a small image; larger stated lengths mark a damaged file.
constexpr uint32_t kMaxPictureBytes = 16u << 20;
}  // namespace

// Requires a point as well as the four index bytes, because the callers go on to use the first
// point as anchor. On failure *index is left unchanged. The value may be negative or too large;
// Picture checks the range.
bool LogoIndexOf(const GeoComplex& part, int32_t* index) {
    if (part.Count() < 1 || part.DataSize() < 4 || !part.Data()) return false;
    *index = geo_bytes::get32(part.Data());
    return true;
}

// Climbs only while the direct parent is a logo layer; a parent of another kind, or none, ends the
// climb.
VLBullonLayerImpl* VLBullonLayerImpl::Outermost() {
    VLBullonLayerImpl* top = this;
    while (auto* up = dynamic_cast<VLBullonLayerImpl*>(top->GetParent())) top = up;
    return top;
}

// Reads the whole picture file into locals and stores them only at the end. A missing or damaged
// file throws and leaves the layer as it was, with loaded_ still false, so the next call tries
// again.
void VLBullonLayerImpl::LoadPictures() {
    if (loaded_) return;
    VLDatabase* db = project_ ? project_->Database() : nullptr;
    std::unique_ptr<VLLimitedInputStream> in;
    if (db && db->is_open() && !table_.empty()) in = db->open_file((table_ + "_LOGO").c_str());
    if (!in) throw vlcmp::VlException(std::string_view("Can not find Logotip data"));
    auto u32 = [&](uint32_t* v) {
        uint8_t b[4];
        if (in->read(b, 4) != 4) return false;
        *v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    };
    uint32_t count = 0;
    if (!u32(&count)) throw vlcmp::VlException(std::string_view("Damaged Logotip data"));
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    int32_t lw = 0, lh = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0, reserved = 0;
        // The length is checked against both the fixed limit and the bytes left before the buffer
        // is allocated, so a damaged length cannot cause a huge allocation.
        if (!u32(&length) || !u32(&reserved) || length > kMaxPictureBytes ||
            length > in->remaining())
            throw vlcmp::VlException(std::string_view("Damaged Logotip data"));
        std::vector<uint8_t> bytes(length);
        if (length && in->read(bytes.data(), length) != length)
            throw vlcmp::VlException(std::string_view("Damaged Logotip data"));
        CVLImage image;
        int32_t w = 0, h = 0;
        // A picture that cannot be decoded is still stored, with size 0 by 0, so that later
        // pictures keep their index and pictures_ and sizes_ stay the same length.
        if (image.LoadFromMemory(bytes.data(), bytes.size(), false)) {
            w = image.Width(), h = image.Height();
            lw = std::max(lw, w), lh = std::max(lh, h);
        }
        pictures.push_back(std::move(bytes));
        sizes.emplace_back(w, h);
    }
    pictures_ = std::move(pictures);
    sizes_ = std::move(sizes);
    largest_width_ = lw, largest_height_ = lh;
    loaded_ = true;
}

// Loads the pictures on first use, so it can throw. The pointer leads into the outermost layer's
// list and is valid as long as that layer lives.
const std::vector<uint8_t>* VLBullonLayerImpl::Picture(int32_t index) {
    VLBullonLayerImpl* top = Outermost();
    top->LoadPictures();
    if (index < 0 || static_cast<std::size_t>(index) >= top->pictures_.size()) return nullptr;
    return &top->pictures_[static_cast<std::size_t>(index)];
}

void VLBullonLayerImpl::BalloonPoints(IVLScreen* screen, const GeoPoint* pts, int n, POINT out[2]) {
    GeoPoint a = pts[0];
    // With one point, or two equal ones, the balloon takes a fixed diagonal direction. This also
    // keeps len above zero for the division below.
    GeoPoint target{a.x + 2500, a.y - 2500};
    if (n >= 2 && !(pts[1] == a)) target = pts[1];
    double vx = double(target.x) - a.x, vy = double(target.y) - a.y;
    double len = std::hypot(vx, vy);
    // The second point gives only the direction; the distance is 70 pixels converted to map units.
    // If that is 100 units and the vector is (300, 400), len is 500 and the centre lies at (60,
    // 80) from the anchor.
    double l = screen->DeviceToMapLength(kBalloonPixels, -1);
    GeoPoint c{a.x + static_cast<int32_t>(vx * l / len), a.y + static_cast<int32_t>(vy * l / len)};
    GeoPoint both[2] = {a, c};
    screen->MapToDevice(both, out, 2);
}

std::optional<GeoRect> VLBullonLayerImpl::LogoRect(IVLScreen* screen, const GeoComplex& part) {
    int32_t index = 0;
    // The Picture call must come before sizes_ is read: it loads the lists and rejects an index
    // outside them.
    if (!LogoIndexOf(part, &index) || !Picture(index)) return std::nullopt;
    auto [w, h] = Outermost()->sizes_[static_cast<std::size_t>(index)];
    POINT d[2];
    BalloonPoints(screen, part.Points(), std::min(part.Count(), 2), d);
    RECT r{d[1].x - w / 2, d[1].y - h / 2, d[1].x + w / 2, d[1].y + h / 2};
    GeoRect out;
    screen->DeviceRectToMap(r, &out);
    return out;
}

// Until the pictures are loaded their sizes are unknown and r is returned unchanged. With a
// largest picture of 64 by 48 pixels, each side moves out by 134 pixels horizontally and 118
// vertically.
GeoRect VLBullonLayerImpl::Inflate(IVLScreen* screen, const GeoRect& r) {
    VLBullonLayerImpl* top = Outermost();
    if (!top->loaded_) return r;
    RECT d;
    screen->MapRectToDevice(r, &d);
    // The picture's centre lies kBalloonPixels from its anchor, so the
    // leader is added to the picture size: otherwise a balloon whose picture
    // is smaller than its leader would be missed whenever its anchor is
    // outside the rectangle.
    InflateRect(&d, top->largest_width_ + kBalloonPixels, top->largest_height_ + kBalloonPixels);
    GeoRect out;
    screen->DeviceRectToMap(d, &out);
    return out;
}

// Scale, mode and highlight colours must be set in the library beforehand; only the highlighted
// flag is passed on here. Parts without a usable index or picture are skipped, and the rest of the
// object is still drawn.
void VLBullonLayerImpl::DrawBalloon(const GeoObject& o, IVLScreen* screen, bool highlighted) {
    GraphLibrary* lib = project_->Library();
    for (int i = 0; i < o.PartCount(); ++i) {
        const GeoComplex* part = o.Part(i);
        int32_t index = 0;
        if (!LogoIndexOf(*part, &index)) continue;
        const std::vector<uint8_t>* picture = Picture(index);
        if (!picture) continue;
        POINT d[2];
        BalloonPoints(screen, part->Points(), part->Count(), d);
        lib->DrawLeaderAndImage(screen->GetDrawingDC(), d, 2, picture->data(), picture->size(), 2,
                                kLeaderColour, highlighted);
    }
}

// An object whose layer id is unknown is treated as this layer's own. One that belongs to a layer
// of another kind gives null, and the callers skip it.
IVLMapLayer* VLBullonLayerImpl::LayerOf(const GeoObject& o) {
    IVLMapLayer* layer = project_->GetLayerById(o.layer_id);
    if (!layer) return this;
    return dynamic_cast<VLBullonLayerImpl*>(layer) ? layer : nullptr;
}

void VLBullonLayerImpl::Draw(IVLScreen* screen, intptr_t, int mode, INotifyDrawing* progress) {
    if (mode != kDrawScreen || project_->IsAnimating()) return;
    // The pictures must be loaded before Inflate, which needs their largest size to find balloons
    // anchored outside the drawing rectangle.
    LoadPictures();
    GeoRect r = Inflate(screen, screen->GetDrawingRect());
    VLTable* table = LayerTableOf(this);
    if (!table) return;
    table->open();
    if (!table->is_open()) return;
    table->set_rect_query(r, -1);
    int32_t s = static_cast<TScreen*>(screen)->GetScale();
    GraphLibrary* lib = project_->Library();
    ISelectionSet* selections = project_->GetSelectionSet();
    uint32_t oid = 0, counter = 1;
    while (GeoObject* o = table->next_in_rect(&oid, -1)) {
        IVLMapLayer* L = LayerOf(*o);
        if (!L || L->GetVisible(false) != 1 || !L->IsVisibleAtScale(s, o->oid, kDrawScreen, false))
            continue;
        // A balloon reaches as far as its leader and picture do.
        if (screen->IsReachProbed(*o)) screen->ReportUnknownReach();
        double f = L->GetSymbolScale(s);
        lib->SetMode(f >= 0.2 ? 1 : 0);
        lib->SetScale(f, screen->GetDrawingDC());
        bool highlighted = false;
        // The identified object is tested first, so its colours win when it is also part of a
        // selection.
        if (selections->IsHighlighted(o->layer_id, o->oid)) {
            lib->SetHighlight(project_->GetOption(kOptIdentifyColour),
                              project_->GetOption(kOptIdentifyXor), false);
            highlighted = true;
        } else if (selections->FindObject(o->layer_id, o->oid, nullptr)) {
            lib->SetHighlight(project_->GetOption(kOptSelectionColour),
                              project_->GetOption(kOptSelectionXor), false);
            highlighted = true;
        }
        DrawBalloon(*o, screen, highlighted);
        // A stop request is checked after each drawn balloon, while progress is reported at every
        // thousandth. Objects skipped above do not count.
        if (progress) {
            if (progress->ShouldStop()) break;
            if (counter > 999 && counter % 1000 == 0) progress->Progress();
        }
        ++counter;
    }
}

// Kind 2 uses the identify colours, kind 1 the selection colours, and other values draw the object
// plainly. Without shrink the object is not drawn below full size: a symbol scale of 0.1 becomes 1
// with mode 1, while with shrink it stays 0.1 with mode 0.
int VLBullonLayerImpl::DrawHighlighted(const GeoObject* o, IVLScreen* screen, int kind,
                                       bool shrink) {
    GraphLibrary* lib = project_->Library();
    double f = GetSymbolScale(static_cast<TScreen*>(screen)->GetScale());
    double factor = shrink ? f : (f >= 1 ? f : 1);
    lib->SetMode(shrink ? (f >= 0.2 ? 1 : 0) : 1);
    lib->SetScale(factor, screen->GetDrawingDC());
    bool highlighted = true;
    if (kind == 2) {
        lib->SetHighlight(project_->GetOption(kOptIdentifyColour),
                          project_->GetOption(kOptIdentifyXor), false);
    } else if (kind == 1) {
        lib->SetHighlight(project_->GetOption(kOptSelectionColour),
                          project_->GetOption(kOptSelectionXor), false);
    } else {
        lib->SetHighlight(0, 0, false);
        highlighted = false;
    }
    DrawBalloon(*o, screen, highlighted);
    return 1;
}

// Hits are written from results[start] on, and capacity is the size of the whole array, not the
// room left. Returns the number added by this call.
int VLBullonLayerImpl::HitTest(IVLScreen* screen, GeoPoint p, double tolerance, HitResult* results,
                               int capacity, int start, bool, bool) {
    VLTable* table = LayerTableOf(this);
    if (!table) return 0;
    table->open();
    if (!table->is_open()) return 0;
    int32_t s = static_cast<TScreen*>(screen)->GetScale();
    int32_t t = GeoHitTolerance(tolerance);
    // The tolerance only widens the query; the final test asks whether p itself lies inside the
    // picture's rectangle.
    table->set_rect_query(Inflate(screen, GeoRectAround(p, t, t)), -1);
    int written = 0;
    uint32_t oid = 0;
    while (start + written < capacity) {
        GeoObject* o = table->next_in_rect(&oid, -1);
        if (!o) break;
        IVLMapLayer* L = LayerOf(*o);
        if (!L || L->GetVisible(false) != 1 || !L->IsSelectable() ||
            !L->IsVisibleAtScale(s, o->oid, kDrawScreen, false))
            continue;
        for (int i = 0; i < o->PartCount(); ++i) {
            std::optional<GeoRect> r = LogoRect(screen, *o->Part(i));
            if (!r || !r->ContainsPoint(p)) continue;
            // The part number is never 0 and its sign carries the orientation: part 2 is reported
            // as 3, or as -3 when its orientation is -1. The break limits an object to one hit,
            // its first matching part.
            int32_t part = o->Part(i)->Orientation() == -1 ? ~i : i + 1;
            results[start + written++] = {L->GetId(), o->oid, part};
            break;
        }
    }
    return written;
}
