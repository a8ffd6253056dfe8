/*
 * Keeps the points in one vector and finds them through two indexes that hold positions in it: by
 * oid for lookups, and by z-order for painting from lowest to highest and, walked backwards, for
 * hit tests. Points are appended and stay in place until Clear empties the vector and both indexes
 * together, so stored positions remain valid. Drawing and GetObject turn a point into a map object
 * in the shared work_, which the next conversion overwrites.
 */
#include "map/project/dynamic_layer.h"

#include <cmath>

#include "map/layers/map_project.h"
#include "map/screen/screen.h"

VLDynamicFeatureLayerImpl::VLDynamicFeatureLayerImpl(IVLMapProject* project, int32_t id)
    : VLBaseObjLayerImpl(project, nullptr) {
    SetId(id);
    AddFlags(kAlwaysDraw | 0x01);
    work_.layer_id = id;
}

void VLDynamicFeatureLayerImpl::Clear() {
    points_.clear();
    by_oid_.clear();
    by_z_.clear();
    if (project_) project_->GetSelectionSet()->RemoveObject(GetId(), -1);
}

void VLDynamicFeatureLayerImpl::AddPoint(int32_t oid, int32_t x, int32_t y, int32_t image,
                                         int32_t highlighted_image, int32_t z) {
    std::size_t index = points_.size();
    points_.push_back({oid, x, y, image, highlighted_image, z});
    // emplace keeps the first entry, so for a repeated oid lookups go on reaching the first point.
    by_oid_.emplace(oid, index);
    by_z_.emplace(z, index);
}

bool VLDynamicFeatureLayerImpl::SetImages(int32_t oid, int32_t image, int32_t highlighted) {
    auto it = by_oid_.find(oid);
    if (it == by_oid_.end()) return false;
    points_[it->second].image = image;
    points_[it->second].highlighted_image = highlighted;
    return true;
}

// The half sizes centre a picture on its point: a 16 by 16 icon at device point (100, 50) is drawn
// from (92, 42). They are taken once here and the pointer is kept, so the list must outlive its
// use by the layer.
void VLDynamicFeatureLayerImpl::SetImageList(const ImageList* list) {
    images_ = list;
    half_width_ = list ? list->icon_width / 2 : 0;
    half_height_ = list ? list->icon_height / 2 : 0;
}

void VLDynamicFeatureLayerImpl::SetZOrder(int32_t oid, int32_t z) {
    auto it = by_oid_.find(oid);
    if (it == by_oid_.end()) return;
    std::size_t index = it->second;
    auto range = by_z_.equal_range(points_[index].z_order);
    // Points may share a z-order, so the entry is told apart by its position in points_. The new
    // entry goes behind equal ones, which puts the point on top of them.
    for (auto e = range.first; e != range.second; ++e) {
        if (e->second == index) {
            by_z_.erase(e);
            break;
        }
    }
    by_z_.emplace(z, index);
    points_[index].z_order = z;
}

GeoObject* VLDynamicFeatureLayerImpl::PointObject(const DynamicPoint& p) {
    work_.Clear();
    work_.oid = p.oid;
    work_.layer_id = GetId();
    GeoPoint pt{p.x, p.y};
    work_.AddPart(new GeoComplex(0, &pt, 1, 0, true), false);
    return &work_;
}

GeoObject* VLDynamicFeatureLayerImpl::GetObject(int32_t oid, bool copy) {
    auto it = by_oid_.find(oid);
    if (it == by_oid_.end()) return nullptr;
    GeoObject* o = PointObject(points_[it->second]);
    // Without copy the caller gets work_ itself, valid until the next GetObject or Draw.
    return copy ? new GeoObject(*o) : o;
}

void VLDynamicFeatureLayerImpl::DrawImage(IVLScreen* screen, const GeoObject& o, int32_t image) {
    if (!images_ || !images_->draw) return;
    if (image < 0) image = 0;
    for (int i = 0; i < o.PartCount(); ++i) {
        const GeoComplex* part = o.Part(i);
        if (part->Kind() != 0) continue;
        for (int k = 0; k < part->Count(); ++k) {
            POINT d;
            screen->MapToDevice(&part->Points()[k], &d, 1);
            images_->draw(screen->GetDrawingDC(), image, d.x - half_width_, d.y - half_height_);
        }
    }
}

void VLDynamicFeatureLayerImpl::Draw(IVLScreen* screen, intptr_t, int, INotifyDrawing*) {
    GeoRect r = screen->GetDrawingRect();
    for (const auto& [z, index] : by_z_) {
        const DynamicPoint& p = points_[index];
        if (!r.ContainsPoint({p.x, p.y})) continue;
        DrawImage(screen, *PointObject(p), p.image);
    }
}

int VLDynamicFeatureLayerImpl::DrawHighlighted(const GeoObject* o, IVLScreen* screen, int kind,
                                               bool) {
    if (!images_) return 0;
    auto it = by_oid_.find(o->oid);
    if (it == by_oid_.end()) return 0;
    const DynamicPoint& p = points_[it->second];
    DrawImage(screen, *o, kind != 0 ? p.highlighted_image : p.image);
    return 1;
}

int VLDynamicFeatureLayerImpl::HitTest(IVLScreen* screen, GeoPoint p, double tolerance,
                                       HitResult* results, int capacity, int start, bool, bool) {
    auto length = [&](double pixels) {
        double v = screen->DeviceToMapLength(pixels, -1);
        // Clamped before the cast, since converting a double outside the int32_t range is
        // undefined.
        return v < 2147483647.0 ? (v > 0 ? static_cast<int32_t>(v) : 0) : INT32_MAX;
    };
    int32_t hw = length(half_width_), hh = length(half_height_);
    int32_t t = GeoHitTolerance(tolerance);
    hw = std::max(hw, t);
    hh = std::max(hh, t);
    GeoRect test = GeoRectAround(p, hw, hh);
    int written = 0;
    // Topmost first, so a full results array loses the lowest points. start counts the entries
    // already there: with capacity 10 and start 8, two more fit.
    for (auto it = by_z_.rbegin(); it != by_z_.rend(); ++it) {
        if (start + written >= capacity) break;
        const DynamicPoint& d = points_[it->second];
        if (test.ContainsPoint({d.x, d.y})) results[start + written++] = {GetId(), d.oid, 1};
    }
    return written;
}
